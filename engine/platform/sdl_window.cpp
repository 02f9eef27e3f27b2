// The desktop window: SDL2 with an OpenGL ES 2 context.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/platform/window.h"

namespace eng {
namespace {

// Named keys go through the switch; letters and digits are computed, which relies on Key keeping
// a..z and n0..n9 in unbroken runs. Whatever is left becomes Key::other, so an unknown key still
// makes an event.
Key keyOf(SDL_Keycode k) {
    switch (k) {
        case SDLK_ESCAPE:
        // Android's back button acts as Escape.
        case SDLK_AC_BACK: return Key::escape;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return Key::enter;
        case SDLK_BACKSPACE: return Key::backspace;
        case SDLK_DELETE: return Key::del;
        case SDLK_LEFT: return Key::left;
        case SDLK_RIGHT: return Key::right;
        case SDLK_HOME: return Key::home;
        case SDLK_END: return Key::end;
        case SDLK_TAB: return Key::tab;
        case SDLK_F11: return Key::f11;
        case SDLK_UP: return Key::up;
        case SDLK_DOWN: return Key::down;
        case SDLK_SPACE: return Key::space;
        default: break;
    }
    // SDLK_c lies 2 after SDLK_a, so it becomes Key::a + 2, which is Key::c.
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::a) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return static_cast<Key>(static_cast<int>(Key::n0) + (k - SDLK_0));
    // SDL numbers the keypad's 0 after its 9, so the run starts at 1 and zero is handled by
    // itself. Keypad digits become the same keys as the top row's.
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return static_cast<Key>(static_cast<int>(Key::n1) + (k - SDLK_KP_1));
    if (k == SDLK_KP_0) return Key::n0;
    return Key::other;
}

// Buttons without a Key, such as the guide button, give Key::none, which pumpEvents drops. The
// triggers are missing here because SDL reports them as axes; padAxis turns them into keys.
Key padKeyOf(Uint8 button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A: return Key::padA;
        case SDL_CONTROLLER_BUTTON_B: return Key::padB;
        case SDL_CONTROLLER_BUTTON_X: return Key::padX;
        case SDL_CONTROLLER_BUTTON_Y: return Key::padY;
        case SDL_CONTROLLER_BUTTON_BACK: return Key::padBack;
        case SDL_CONTROLLER_BUTTON_START: return Key::padStart;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return Key::padLeftShoulder;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return Key::padRightShoulder;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return Key::padUp;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return Key::padDown;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return Key::padLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return Key::padRight;
        default: return Key::none;
    }
}

void pushKey(Input& input, Key key, bool down) {
    InputEvent e;
    e.kind = InputEvent::Kind::key;
    e.key = key;
    e.pressed = down;
    input.push(std::move(e));
}

// Owns the SDL window, its GL context and the opened controllers. pumpEvents hands each SDL event
// to a helper that turns it into InputEvents; the members remember what was last reported, so that
// sticks, triggers and focus are sent only when they change.
class SdlWindow final : public Window {
public:
    SdlWindow(SDL_Window* window, SDL_GLContext context, float askedRatio, bool offscreen)
        : window_(window), context_(context), askedRatio_(askedRatio), offscreen_(offscreen) {}
    ~SdlWindow() override {
        // Controllers and context go before the window, since the context was made for that
        // window.
        for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad);
        SDL_GL_DeleteContext(context_);
        SDL_DestroyWindow(window_);
    }

    // Empties SDL's queue into the frame's input. The result turns false once a quit request is
    // met, yet the events queued behind it are still delivered.
    bool pumpEvents(Input& input) override {
        input.setScreenSize({viewport().width, viewport().height});
        SDL_Event e;
        bool open = true;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
                case SDL_QUIT: open = false; break;
                case SDL_MOUSEBUTTONDOWN:
                // Only the left button acts as pointer 0; other buttons make no event.
                case SDL_MOUSEBUTTONUP:
                    // Touches also arrive as synthetic mouse events; the finger events count.
                    if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
                    pointer(input,
                            e.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Kind::pointerDown
                                                          : InputEvent::Kind::pointerUp,
                            0, windowToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
                    break;
                case SDL_MOUSEMOTION:
                    if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                    pointer(input, InputEvent::Kind::pointerMove, 0,
                            windowToScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
                    break;
                case SDL_FINGERDOWN:
                case SDL_FINGERUP:
                case SDL_FINGERMOTION: finger(input, e.tfinger, e.type); break;
                case SDL_KEYDOWN:
                case SDL_KEYUP: key(input, e.key); break;
                // SDL's "which" is a device index when a controller is added but an instance id
                // when it is removed, hence the different parameter types of openPad and closePad.
                case SDL_CONTROLLERDEVICEADDED: openPad(e.cdevice.which); break;
                case SDL_CONTROLLERDEVICEREMOVED: closePad(e.cdevice.which); break;
                case SDL_CONTROLLERBUTTONDOWN:
                case SDL_CONTROLLERBUTTONUP:
                    if (const Key k = padKeyOf(e.cbutton.button); k != Key::none)
                        pushKey(input, k, e.type == SDL_CONTROLLERBUTTONDOWN);
                    break;
                case SDL_CONTROLLERAXISMOTION: padAxis(input, e.caxis); break;
                case SDL_WINDOWEVENT: windowEvent(input, e.window.event); break;
                case SDL_TEXTINPUT: {
                    InputEvent t;
                    t.kind = InputEvent::Kind::text;
                    // The text sits in a buffer inside the SDL event, which the next poll
                    // overwrites, so it is copied into a string here.
                    t.text = e.text.text;
                    input.push(std::move(t));
                    break;
                }
                default: break;
            }
        }
        return open;
    }

    void present() override { SDL_GL_SwapWindow(window_); }

    // Measured in real pixels, which on a high-density display outnumber the window's points.
    Vec2 drawableSize() const override {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        return {static_cast<float>(w), static_cast<float>(h)};
    }

    // The display's own density times the asked ratio: 2560 pixels across 1280 points is 2, and
    // with an asked ratio of 1.5 the result is 3. A window of zero width counts as density 1 to
    // avoid dividing by zero.
    float pixelRatio() const override {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        const float display = ww > 0 ? drawableSize().x / static_cast<float>(ww) : 1.0f;
        return display * askedRatio_;
    }

    void setFullscreen(bool on) override {
        // The desktop kind of fullscreen keeps the display's resolution instead of switching its
        // mode; 0 goes back to a window.
        SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
    bool fullscreen() const override {
        return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    }

    void setTextInput(bool on) override {
        // Repeated requests stop here, so SDL is told only about changes.
        if (on == textInput_) return;
        textInput_ = on;
        if (on)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
    }

private:
    // Window points (top-left origin) to picture pixels (bottom-left origin).
    Vec2 windowToScreen(float x, float y) const {
        // Scales points to drawable pixels, flips y, then subtracts the picture's corner. With
        // 640x400 points, a 1280x800 drawable and a viewport of 1280x720 at (0, 40), the point
        // (100, 50) becomes (200, 700) and then (200, 660). A point in a letterbox bar lands below
        // 0 or past the picture's size; it is not clamped.
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        const Vec2 d = drawableSize();
        const float sx = ww > 0 ? d.x / static_cast<float>(ww) : 1, sy = wh > 0 ? d.y / static_cast<float>(wh) : 1;
        const Rect v = viewport();
        const float px = x * sx, py = d.y - y * sy;
        return {px - v.x, py - v.y};
    }

    static void pointer(Input& input, InputEvent::Kind kind, int id, Vec2 at) {
        InputEvent e;
        e.kind = kind;
        e.pointer = id;
        e.position = at;
        input.push(std::move(e));
    }

    void finger(Input& input, const SDL_TouchFingerEvent& f, Uint32 type) {
        // Fingers get small stable ids from 1 up, the mouse being 0.
        auto it = fingers_.find(f.fingerId);
        // A finger not seen before takes the lowest free number, whatever its first event is. With
        // 1 and 2 down, lifting 1 frees it, and the next finger becomes 1 while the other stays 2.
        if (it == fingers_.end()) {
            int id = 1;
            while (std::any_of(fingers_.begin(), fingers_.end(), [id](const auto& f2) { return f2.second == id; }))
                ++id;
            it = fingers_.emplace(f.fingerId, id).first;
        }
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        // SDL gives touch positions as fractions of the window, so they become window points
        // first: 0.5 of a 640-point width is 320.
        const Vec2 at = windowToScreen(f.x * static_cast<float>(ww), f.y * static_cast<float>(wh));
        const int id = it->second;
        if (type == SDL_FINGERDOWN) pointer(input, InputEvent::Kind::pointerDown, id, at);
        if (type == SDL_FINGERMOTION) pointer(input, InputEvent::Kind::pointerMove, id, at);
        if (type == SDL_FINGERUP) {
            pointer(input, InputEvent::Kind::pointerUp, id, at);
            // Forgetting the finger frees its number for reuse. The iterator is dead after this,
            // which is why the id was copied out before.
            fingers_.erase(it);
        }
    }

    void key(Input& input, const SDL_KeyboardEvent& k) {
        const bool down = k.type == SDL_KEYDOWN;
        // Auto-repeat is left out, or holding F11 would flip the mode again and again. The key
        // event itself still goes to the game below, as do repeats of other keys.
        if (down && k.keysym.sym == SDLK_F11 && !k.repeat) setFullscreen(!fullscreen());
        InputEvent e;
        e.kind = InputEvent::Kind::key;
        e.pressed = down;
        e.key = keyOf(k.keysym.sym);
        // Ctrl+V arrives as Key::paste in place of the letter, with the clipboard's text in the
        // same event. If SDL returns no text, the paste is still sent, with its text empty.
        if (down && k.keysym.sym == SDLK_v && (k.keysym.mod & KMOD_CTRL)) {
            e.key = Key::paste;
            if (char* clip = SDL_GetClipboardText()) {
                e.text = clip;
                // SDL allocated the copy, so SDL must free it.
                SDL_free(clip);
            }
        }
        input.push(std::move(e));
    }

    void openPad(int deviceIndex) {
        if (offscreen_) return;  // a headless run plays by its script alone
        SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
        if (!pad) return;
        // Controllers are stored by instance id, which stays the same while one is connected and
        // is what the removal event carries; the device index can shift as others come and go.
        const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
        // SDL counts the opens of a controller. Closing here gives back the extra one, so that the
        // map holds exactly one per controller and a single close releases it.
        if (pads_.count(id)) {
            SDL_GameControllerClose(pad);
            return;
        }
        pads_[id] = pad;
        log::info("game controller: ", SDL_GameControllerName(pad) ? SDL_GameControllerName(pad) : "unnamed");
    }

    void closePad(SDL_JoystickID id) {
        auto it = pads_.find(id);
        // Devices that were never opened, or failed to open, have nothing to close.
        if (it == pads_.end()) return;
        SDL_GameControllerClose(it->second);
        pads_.erase(it);
    }

    // Sticks in steps of 1/64 (the input a frame needs, without a flood of tiny moves); the
    // triggers as buttons, pressed past half way and let go under a third.
    void padAxis(Input& input, const SDL_ControllerAxisEvent& a) {
        // SDL's axis runs from -32768 to 32767, so the lowest value would come out just past -1
        // without the clamp.
        const float value = std::clamp(static_cast<float>(a.value) / 32767.0f, -1.0f, 1.0f);
        if (a.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || a.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
            const bool left = a.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT;
            bool& held = left ? leftTrigger_ : rightTrigger_;
            // The gap between the two limits keeps a trigger resting near one of them from
            // flickering. Rising to 0.4 does nothing, 0.6 presses, falling back to 0.4 still
            // holds, and 0.3 releases.
            const bool now = held ? value > 0.33f : value > 0.5f;
            if (now != held) pushKey(input, left ? Key::padLeftTrigger : Key::padRightTrigger, now);
            held = now;
            return;
        }
        PadAxis axis = PadAxis::leftX;
        float v = value;
        switch (a.axis) {
            case SDL_CONTROLLER_AXIS_LEFTX: axis = PadAxis::leftX; break;
            case SDL_CONTROLLER_AXIS_LEFTY: axis = PadAxis::leftY; v = -value; break;  // SDL's y points down
            case SDL_CONTROLLER_AXIS_RIGHTX: axis = PadAxis::rightX; break;
            case SDL_CONTROLLER_AXIS_RIGHTY: axis = PadAxis::rightY; v = -value; break;
            default: return;
        }
        // A value of 0.3 becomes 19/64, and moving on to 0.302 gives 19/64 again, so no event
        // follows. Jitter smaller than 1/128 around the centre rounds to 0.
        const float stepped = std::round(v * 64) / 64;
        float& last = axes_[static_cast<std::size_t>(axis)];
        if (stepped == last) return;
        last = stepped;
        input.padAxis(axis, stepped);
    }

    // Another window in front, or the window minimised: the game is told once each way.
    void windowEvent(Input& input, Uint8 event) {
        // A hidden window's focus must not reach a scripted run.
        if (offscreen_) return;
        switch (event) {
            case SDL_WINDOWEVENT_FOCUS_LOST: unfocused_ = true; break;
            case SDL_WINDOWEVENT_MINIMIZED: minimised_ = true; break;
            case SDL_WINDOWEVENT_FOCUS_GAINED: unfocused_ = false; break;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_SHOWN: minimised_ = false; break;
            default: return;
        }
        // Focus and minimising are tracked apart because SDL may report both for one action.
        // Minimising can bring two events but tells the game once; it hears of the return only
        // when both flags have cleared.
        const bool has = !unfocused_ && !minimised_;
        if (has == toldFocus_) return;
        toldFocus_ = has;
        input.focus(has);
    }

    SDL_Window* window_;
    SDL_GLContext context_;
    // Fingers now touching, by SDL's id, with the pointer number the game sees.
    std::unordered_map<SDL_FingerID, int> fingers_;
    float askedRatio_ = 1;   // the options' stand-in for a phone page's devicePixelRatio
    bool textInput_ = true;  // SDL starts with text input on
    bool offscreen_ = false;
    std::unordered_map<SDL_JoystickID, SDL_GameController*> pads_;
    // The last stick positions sent, indexed by PadAxis, so that enum's order and count must match
    // this array.
    std::array<float, 4> axes_{};
    bool leftTrigger_ = false, rightTrigger_ = false;
    // toldFocus_ is what the game last heard. It starts true, so the focus gained when the window
    // opens makes no event.
    bool unfocused_ = false, minimised_ = false, toldFocus_ = true;
};

}  // namespace

// Builds up in steps: video, GL attributes, window, context. A failure in one of them logs the
// reason, undoes the window and video steps before it and returns null; missing vsync or
// controllers are only logged.
std::unique_ptr<Window> openWindow(const WindowOptions& options) {
    // SDL picks its video driver when the subsystem starts, so this hint has to come first.
    if (options.offscreen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    // The picture stays sharp on high-density screens; input maps through the drawable size.
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        log::error("no window: ", SDL_GetError());
        return nullptr;
    }
    // One extra hold on the GL driver, never released: the driver stays loaded until the
    // process ends, so its own leftovers stay attributable to it (and to the leak checker's
    // suppressions) instead of to unloaded memory.
    static const bool driverHeld = SDL_GL_LoadLibrary(nullptr) == 0;
    (void)driverHeld;
    // SDL reads these attributes when it creates the window and the context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.offscreen) flags |= SDL_WINDOW_HIDDEN;
    // Ratios below 1 count as 1. Asking for 1280x720 at 1.5 opens a window of 1920x1080, and
    // pixelRatio later reports the 1.5 as part of its result.
    const float ratio = std::max(1.0f, options.pixelRatio);
    const int width = static_cast<int>(std::lround(static_cast<float>(options.width) * ratio));
    const int height = static_cast<int>(std::lround(static_cast<float>(options.height) * ratio));
    SDL_Window* window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          width, height, flags);
    if (!window) {
        log::error("no window: ", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        log::error("no OpenGL ES 2 context: ", SDL_GetError());
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_SetWindowMinimumSize(window, 320, 180);
    // The swap interval applies to the current context, which SDL_GL_CreateContext has just made
    // this one.
    if (options.vsync && SDL_GL_SetSwapInterval(1) != 0) log::info("no vsync: ", SDL_GetError());
    // Controllers plugged in before the start arrive as "added" events too.
    if (!options.offscreen && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        log::info("no game controllers: ", SDL_GetError());
    // From here the object owns the window and context, and its destructor releases them.
    auto result = std::make_unique<SdlWindow>(window, context, ratio, options.offscreen);
    // Typing stays off until it is asked for. textInput_ starts true to match SDL, so this call
    // gets past the check for repeats and really stops it.
    result->setTextInput(false);
    return result;
}

}  // namespace eng
