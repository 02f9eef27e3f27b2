// The browser's window: the page's canvas "#canvas" with a WebGL 1 context (OpenGL ES 2 to our
// renderer), its mouse, touch and key events through emscripten's html5.h. The canvas fills the
// page; the picture letterboxes inside it exactly as in a desktop window.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/window.h"

namespace eng {
namespace {

constexpr const char* kCanvas = "#canvas";

// Fullscreen and, where the phone allows it then, landscape. Browsers grant both only inside an
// input event's handler; a refusal is answered by a promise, caught so it is no console error.
EM_JS(void, idolguard_request_fullscreen, (), {
    var page = document.documentElement;
    if (document.fullscreenElement || !page.requestFullscreen) return;
    page.requestFullscreen({navigationUI: "hide"}).then(function() {
        if (screen.orientation && screen.orientation.lock) return screen.orientation.lock("landscape");
    }).catch(function(e) { out("fullscreen: " + e); });
});

EM_JS(void, idolguard_exit_fullscreen, (), {
    if (document.fullscreenElement && document.exitFullscreen) document.exitFullscreen().catch(function() {});
});

EM_JS(int, idolguard_is_fullscreen, (), { return document.fullscreenElement ? 1 : 0; });

// Typed text comes from a hidden text entry of the page (#text-entry): its focus is what opens
// a phone's on-screen keyboard, and its input events carry what any keyboard typed, composed
// characters and pastes included.
EM_JS(void, idolguard_text_entry_focus, (int on), {
    var entry = document.getElementById("text-entry");
    if (!entry) return;
    if (on) entry.focus({preventScroll: true}); else entry.blur();
});

EM_JS(void, idolguard_text_entry_listen, (void* window), {
    var entry = document.getElementById("text-entry");
    if (!entry) return;
    entry.addEventListener("input", function() {
        var text = entry.value;
        entry.value = "";
        if (text) Module.ccall("idolguard_window_text", null, ["number", "string"], [window, text]);
    });
});

Key keyOf(const char* key) {
    struct Name {
        const char* name;
        Key key;
    };
    static constexpr Name names[] = {
        {"Escape", Key::escape}, {"Enter", Key::enter},   {"Backspace", Key::backspace},
        {"Delete", Key::del},    {"ArrowLeft", Key::left}, {"ArrowRight", Key::right},
        {"Home", Key::home},     {"End", Key::end},       {"Tab", Key::tab},
        {"F11", Key::f11},       {"ArrowUp", Key::up},    {"ArrowDown", Key::down},
        {" ", Key::space},
    };
    for (const auto& n : names)
        if (std::strcmp(n.name, key) == 0) return n.key;
    if (key[0] != 0 && key[1] == 0) {  // one character: a letter or a digit
        const char c = key[0];
        if (c >= 'a' && c <= 'z') return static_cast<Key>(static_cast<int>(Key::a) + (c - 'a'));
        if (c >= 'A' && c <= 'Z') return static_cast<Key>(static_cast<int>(Key::a) + (c - 'A'));
        if (c >= '0' && c <= '9') return static_cast<Key>(static_cast<int>(Key::n0) + (c - '0'));
    }
    return Key::other;
}

// The buttons of the browser's "standard" controller layout, by their index there.
constexpr Key kPadButtons[] = {
    Key::padA,     Key::padB,          Key::padX,           Key::padY,   Key::padLeftShoulder, Key::padRightShoulder,
    Key::padLeftTrigger, Key::padRightTrigger, Key::padBack, Key::padStart, Key::none,          Key::none,
    Key::padUp,    Key::padDown,       Key::padLeft,        Key::padRight,
};
constexpr int kPadButtonCount = static_cast<int>(sizeof(kPadButtons) / sizeof(kPadButtons[0]));
constexpr int kPads = 4;

class Html5Window final : public Window {
public:
    explicit Html5Window(EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context) : context_(context) {}
    ~Html5Window() override {
        emscripten_html5_remove_all_event_listeners();
        emscripten_webgl_destroy_context(context_);
    }

    void listen() {
        emscripten_set_mousedown_callback(kCanvas, this, true, &Html5Window::onMouse);
        emscripten_set_mouseup_callback(kCanvas, this, true, &Html5Window::onMouse);
        emscripten_set_mousemove_callback(kCanvas, this, true, &Html5Window::onMouse);
        emscripten_set_touchstart_callback(kCanvas, this, true, &Html5Window::onTouch);
        emscripten_set_touchend_callback(kCanvas, this, true, &Html5Window::onTouch);
        emscripten_set_touchmove_callback(kCanvas, this, true, &Html5Window::onTouch);
        emscripten_set_touchcancel_callback(kCanvas, this, true, &Html5Window::onTouch);
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, true, &Html5Window::onKey);
        emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, true, &Html5Window::onKey);
        emscripten_set_visibilitychange_callback(this, true, &Html5Window::onVisibility);
        idolguard_text_entry_listen(this);
        fitCanvas();
    }

    bool pumpEvents(Input& input) override {
        fitCanvas();
        input.setScreenSize({viewport().width, viewport().height});
        samplePads();
        for (auto& e : pending_) input.push(std::move(e));
        pending_.clear();
        return true;
    }

    // The browser shows the frame when the animation-frame callback returns.
    void present() override {}

    Vec2 drawableSize() const override { return drawable_; }
    float pixelRatio() const override { return cssToDrawable_ > 0 ? cssToDrawable_ : 1.0f; }

    void setFullscreen(bool on) override {
        if (on)
            idolguard_request_fullscreen();
        else
            idolguard_exit_fullscreen();
    }
    bool fullscreen() const override { return idolguard_is_fullscreen() != 0; }

    void setTextInput(bool on) override {
        if (on == textInput_) return;
        textInput_ = on;
        idolguard_text_entry_focus(on ? 1 : 0);
    }

    void typed(const char* text) {
        if (!textInput_) return;
        InputEvent e;
        e.kind = InputEvent::Kind::text;
        e.text = text;
        pending_.push_back(std::move(e));
    }

private:
    // The canvas's drawing buffer follows its size on the page in device pixels, so the picture
    // stays sharp on a phone's dense screen.
    void fitCanvas() {
        double cssWidth = 0, cssHeight = 0;
        emscripten_get_element_css_size(kCanvas, &cssWidth, &cssHeight);
        const double ratio = emscripten_get_device_pixel_ratio();
        const int width = std::max(1, static_cast<int>(std::lround(cssWidth * ratio)));
        const int height = std::max(1, static_cast<int>(std::lround(cssHeight * ratio)));
        int current = 0, currentHeight = 0;
        emscripten_get_canvas_element_size(kCanvas, &current, &currentHeight);
        if (current != width || currentHeight != height) emscripten_set_canvas_element_size(kCanvas, width, height);
        drawable_ = {static_cast<float>(width), static_cast<float>(height)};
        cssToDrawable_ = cssWidth > 0 ? static_cast<float>(width / cssWidth) : 1.0f;
    }

    // Canvas points (CSS pixels, top-left origin) to picture pixels (bottom-left origin).
    Vec2 canvasToScreen(long x, long y) const {
        const Rect v = viewport();
        const float px = static_cast<float>(x) * cssToDrawable_;
        const float py = drawable_.y - static_cast<float>(y) * cssToDrawable_;
        return {px - v.x, py - v.y};
    }

    void pointer(InputEvent::Kind kind, int id, Vec2 at) {
        InputEvent e;
        e.kind = kind;
        e.pointer = id;
        e.position = at;
        pending_.push_back(std::move(e));
    }

    static EM_BOOL onMouse(int type, const EmscriptenMouseEvent* m, void* self) {
        auto& w = *static_cast<Html5Window*>(self);
        const Vec2 at = w.canvasToScreen(m->targetX, m->targetY);
        if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
            w.pointer(InputEvent::Kind::pointerMove, 0, at);
            return false;
        }
        if (m->button != 0) return false;
        w.pointer(type == EMSCRIPTEN_EVENT_MOUSEDOWN ? InputEvent::Kind::pointerDown : InputEvent::Kind::pointerUp,
                  0, at);
        return false;
    }

    // Fingers get small stable ids from 1 up, the mouse being 0, as on the desktop.
    int fingerId(long identifier) {
        auto it = fingers_.find(identifier);
        if (it != fingers_.end()) return it->second;
        int id = 1;
        while (std::any_of(fingers_.begin(), fingers_.end(), [id](const auto& f) { return f.second == id; })) ++id;
        fingers_.emplace(identifier, id);
        return id;
    }

    static EM_BOOL onTouch(int type, const EmscriptenTouchEvent* t, void* self) {
        auto& w = *static_cast<Html5Window*>(self);
        const bool ends = type == EMSCRIPTEN_EVENT_TOUCHEND || type == EMSCRIPTEN_EVENT_TOUCHCANCEL;
        for (int i = 0; i < t->numTouches; ++i) {
            const EmscriptenTouchPoint& p = t->touches[i];
            if (!p.isChanged) continue;
            const int id = w.fingerId(p.identifier);
            const Vec2 at = w.canvasToScreen(p.targetX, p.targetY);
            if (type == EMSCRIPTEN_EVENT_TOUCHSTART) w.pointer(InputEvent::Kind::pointerDown, id, at);
            if (type == EMSCRIPTEN_EVENT_TOUCHMOVE) w.pointer(InputEvent::Kind::pointerMove, id, at);
            if (ends) {
                w.pointer(InputEvent::Kind::pointerUp, id, at);
                w.fingers_.erase(p.identifier);
            }
        }
        // The end of a tap is an input event's handler, the one moment the browser grants
        // fullscreen, and the moment a text entry's focus opens the on-screen keyboard.
        if (type == EMSCRIPTEN_EVENT_TOUCHEND) {
            if (!w.tapped_) idolguard_request_fullscreen();
            w.tapped_ = true;
            if (w.textInput_) idolguard_text_entry_focus(1);
        }
        // Handled: no scrolling, zooming or copied mouse events.
        return true;
    }

    // The page hidden (another app in front, the screen locked, another tab) or shown again.
    static EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* v, void* self) {
        auto& w = *static_cast<Html5Window*>(self);
        InputEvent e;
        e.kind = InputEvent::Kind::focus;
        e.pressed = !v->hidden;
        w.pending_.push_back(std::move(e));
        return false;
    }

    // The Gamepad API is read, not told: each frame the pads' buttons and sticks are compared
    // with the last frame's, and what changed becomes events.
    void samplePads() {
        if (emscripten_sample_gamepad_data() != EMSCRIPTEN_RESULT_SUCCESS) return;
        const int count = std::min(emscripten_get_num_gamepads(), kPads);
        for (int i = 0; i < count; ++i) {
            EmscriptenGamepadEvent state;
            if (emscripten_get_gamepad_status(i, &state) != EMSCRIPTEN_RESULT_SUCCESS || !state.connected) continue;
            PadState& last = pads_[static_cast<std::size_t>(i)];
            for (int b = 0; b < std::min(state.numButtons, kPadButtonCount); ++b) {
                const Key key = kPadButtons[b];
                const bool held = last.buttons[static_cast<std::size_t>(b)];
                // Triggers are analog: pulled past half way, let go under a third. A browser
                // without analog values gives 0 for a pressed button.
                double pull = state.analogButton[b];
                if (state.digitalButton[b] && pull <= 0) pull = 1;
                const bool now = held ? pull > 0.33 : pull > 0.5;
                if (key == Key::none || now == held) continue;
                last.buttons[static_cast<std::size_t>(b)] = now;
                InputEvent e;
                e.kind = InputEvent::Kind::key;
                e.key = key;
                e.pressed = now;
                pending_.push_back(std::move(e));
            }
            constexpr PadAxis axes[] = {PadAxis::leftX, PadAxis::leftY, PadAxis::rightX, PadAxis::rightY};
            for (int a = 0; a < std::min(state.numAxes, 4); ++a) {
                // The page's y points down; steps of 1/64 as on the desktop.
                const double raw = a % 2 == 1 ? -state.axis[a] : state.axis[a];
                const float value = std::round(static_cast<float>(std::clamp(raw, -1.0, 1.0)) * 64) / 64;
                float& was = last.axes[static_cast<std::size_t>(a)];
                if (value == was) continue;
                was = value;
                InputEvent e;
                e.kind = InputEvent::Kind::padAxis;
                e.axis = axes[a];
                e.value = value;
                pending_.push_back(std::move(e));
            }
        }
    }

    static EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* k, void* self) {
        auto& w = *static_cast<Html5Window*>(self);
        InputEvent e;
        e.kind = InputEvent::Kind::key;
        e.pressed = type == EMSCRIPTEN_EVENT_KEYDOWN;
        e.key = keyOf(k->key);
        // Keys go on to the page, so text still reaches the text entry; Tab alone would move
        // the page's focus away from it. Outside typing, the game's own keys (space, the
        // arrows) do not scroll the page either.
        const bool gameKey = e.key == Key::space || e.key == Key::up || e.key == Key::down ||
                             e.key == Key::left || e.key == Key::right;
        const bool handled = e.key == Key::tab || (gameKey && !w.textInput_);
        w.pending_.push_back(std::move(e));
        return handled;
    }

    struct PadState {
        std::array<bool, kPadButtonCount> buttons{};
        std::array<float, 4> axes{};
    };
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context_;
    std::array<PadState, kPads> pads_{};
    std::vector<InputEvent> pending_;
    std::unordered_map<long, int> fingers_;
    Vec2 drawable_{1, 1};
    float cssToDrawable_ = 1;
    bool textInput_ = false;
    bool tapped_ = false;
};

}  // namespace

std::unique_ptr<Window> openWindow(const WindowOptions& options) {
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.alpha = false;
    attributes.depth = false;
    attributes.stencil = false;
    attributes.antialias = false;
    attributes.majorVersion = 1;
    attributes.minorVersion = 0;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(kCanvas, &attributes);
    if (context <= 0) {
        log::error("no window: the browser gave no WebGL context (error ", static_cast<long>(context), ")");
        return nullptr;
    }
    emscripten_webgl_make_context_current(context);
    (void)options;  // the page decides the canvas's size; there is no title bar or vsync setting
    auto window = std::make_unique<Html5Window>(context);
    window->listen();
    return window;
}

}  // namespace eng

extern "C" EMSCRIPTEN_KEEPALIVE void idolguard_window_text(void* window, const char* text) {
    static_cast<eng::Html5Window*>(window)->typed(text);
}
