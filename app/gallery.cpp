/*
 * Runs a showcase scene from a single component. On start it may resize the camera, hooks the
 * widgets' events and launches looping routines for rig states, weather and effects, each waking
 * on its own timer, while the per-frame update moves two fills. What the widgets report ends up in
 * one status label. A part whose handle is empty is passed over, so a scene can leave it out.
 */
#include "app/gallery.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine/audio/audio_system.h"
#include "engine/fx/rain_effect.h"
#include "engine/fx/snow_effect.h"
#include "engine/render/camera.h"
#include "engine/rig/rig.h"
#include "engine/scene/fields.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui.h"

namespace app {
namespace {

// Drives the gallery: plays every state of its rigs in turn, switches between rain and snow,
// animates the fills, says what the widgets report and plays the effects again and again.
class GalleryControl : public eng::Component {
public:
    static constexpr const char* kTypeName = "GalleryControl";
    std::vector<eng::Handle<eng::Rig>> rigs;
    std::vector<std::string> states{"idle", "run", "attack", "debuff_stun", "death"};
    float secondsPerState = 2.0f;
    float secondsPerWeather = 6.0f;
    eng::Handle<eng::Node> effects;  // once-through effects hide at their end; they come back
    float secondsPerReplay = 1.0f;
    // Half the view's height in world units; 0 keeps the battle camera's. A whole number of
    // screen pixels per art pixel keeps the art crisp: 18 draws every art pixel as 2x2.
    float cameraSize = 0;
    eng::Handle<eng::RainEffect> rain;
    eng::Handle<eng::SnowEffect> snow;
    eng::Handle<eng::Button> soundButton;
    eng::Handle<eng::Slider> slider;
    eng::Handle<eng::Toggle> toggle;
    eng::Handle<eng::Dropdown> dropdown;
    eng::Handle<eng::InputField> input;
    eng::Handle<eng::Image> cooldown;
    eng::Handle<eng::Image> health;
    eng::Handle<eng::Label> status;
    eng::Handle<eng::Label> stateLabel;

    // Each string is the key under which a visitor sees the member, so a new setting needs a line
    // here, and a renamed key no longer meets data written with the old one.
    void fields(eng::FieldVisitor& f) override {
        f("rigs", rigs);
        f("states", states);
        f("secondsPerState", secondsPerState);
        f("secondsPerWeather", secondsPerWeather);
        f("effects", effects);
        f("secondsPerReplay", secondsPerReplay);
        f("cameraSize", cameraSize);
        f("rain", rain);
        f("snow", snow);
        f("soundButton", soundButton);
        f("slider", slider);
        f("toggle", toggle);
        f("dropdown", dropdown);
        f("input", input);
        f("cooldown", cooldown);
        f("health", health);
        f("status", status);
        f("stateLabel", stateLabel);
    }

    void start() override {
        if (auto* camera = scene().service<eng::Camera>(); camera && cameraSize > 0) camera->size = cameraSize;
        listen();
        // An empty list must not start the routine: it reads states[0] and takes a remainder by
        // the list's size, which would divide by zero.
        if (!states.empty()) startRoutine(cycleStates());
        startRoutine(cycleWeather());
        if (effects) startRoutine(replayEffects());
    }

    void update() override {
        clock_ += deltaTime();
        // Climbs from 0 to 1 every 3 seconds and drops back: at 4.5 s, 4.5 / 3 = 1.5, whose
        // remainder is 0.5.
        if (cooldown) cooldown->fillAmount = std::fmod(clock_ / 3.0f, 1.0f);
        // Swings between 0.20 and 0.90, so the bar is never quite empty or full; one swing takes
        // about 7.9 s (2 pi / 0.8).
        if (health) health->fillAmount = 0.55f + 0.35f * std::sin(clock_ * 0.8f);
    }

private:
    void say(const std::string& text) {
        if (status) status->setText(text);
    }

    void listen() {
        if (soundButton)
            soundButton->addListener([this] {
                eng::playSound(scene(), "voice/click");
                say("button: click played");
            });
        if (slider)
            slider->onValueChanged.add([this](float v) { say("slider: " + std::to_string(static_cast<int>(v * 100)) + "%"); });
        if (toggle) toggle->onValueChanged.add([this](bool on) { say(on ? "toggle: on" : "toggle: off"); });
        if (dropdown)
            dropdown->onValueChanged.add([this](int i) {
                // The sign is tested before the cast, since a negative index would turn into a
                // huge unsigned one; an index outside the options shows "?".
                say("dropdown: " + (i >= 0 && static_cast<std::size_t>(i) < dropdown->options.size()
                                        ? dropdown->options[static_cast<std::size_t>(i)]
                                        : std::string("?")));
            });
        if (input) input->onSubmit.add([this](const std::string& text) { say("typed: " + text); });
    }

    eng::Routine cycleStates() {
        // The remainder brings the index back to 0 after the last state: with the five defaults at
        // 2 s each, the round takes 10 s.
        for (std::size_t i = 0;; i = (i + 1) % states.size()) {
            for (auto& rig : rigs)
                if (rig) rig->play(states[i], true);
            if (stateLabel) stateLabel->setText("rig state: <color=#ffcd75>" + states[i] + "</color>");
            co_await eng::wait(secondsPerState);
        }
    }

    eng::Routine cycleWeather() {
        // The two masters are set as opposites, rain first; at the default 6 s each, rain returns
        // every 12 s.
        for (bool raining = true;; raining = !raining) {
            if (rain) rain->master = raining ? 1.0f : 0.0f;
            if (snow) snow->master = raining ? 0.0f : 1.0f;
            co_await eng::wait(secondsPerWeather);
        }
    }

    eng::Routine replayEffects() {
        for (;;) {
            co_await eng::wait(secondsPerReplay);
            // Tested again after every wait, because the node may have gone in the meantime; the
            // routine then ends.
            if (!effects) co_return;
            effects->forEach([](eng::Node& n) {
                // Only hidden effects are switched on, so one still playing isn't disturbed. An
                // effect that hides 0.3 s after a look stays hidden until the next one.
                if (!n.activeSelf()) n.setActive(true);
            });
        }
    }

    float clock_ = 0;
};

}  // namespace

void registerAppComponents(eng::ComponentRegistry& registry) { registry.add<GalleryControl>(); }

}  // namespace app
