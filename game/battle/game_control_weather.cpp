// The three weathers, the player's field-wide powers: rain, snow and wind. Each has its own bar
// of energy that drains while it is on; this file switches them, keeps their bars and buttons,
// shows their tips, runs their step of the frame and offers the refill screen between waves.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/log.h"
#include "engine/scene/scene.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/battle/game_control.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"
#include "game/powers/button_event.h"

namespace game {

namespace {

constexpr int kWeathers = 3;
constexpr float kFullEnergy = 1000;
constexpr float kDrainPerSecond = 75;
constexpr float kStrikeSeconds = 0.5f;
constexpr float kTipLongPress = 0.5f;
// The tip opens this many canvas units above its button.
constexpr float kTipLift = 200;
// The least room it keeps from the screen's edges.
constexpr float kTipMargin = 8;
// Codes of the home controller's ambience: 101 + index starts a weather, -(index + 1) stops it.
constexpr int kAmbienceOn = 101;

constexpr eng::Color kWeatherOnColor{1, 1, 0, 1};
constexpr eng::Color kWeatherOffColor{77 / 255.0f, 189 / 255.0f, 1, 1};

// The weathers' names: their buttons' node names and the keys of their texts.
constexpr const char* kWeatherName[kWeathers] = {"rain", "snow", "wind"};

bool validWeather(int index) {
    return index >= 0 && index < kWeathers;
}

std::string weatherSprite(int index, bool on) {
    return "weather" + std::to_string(index) + (on ? "1" : "0");
}

eng::Image* childImage(eng::Node* parent, std::string_view path) {
    eng::Node* n = parent ? parent->find(path) : nullptr;
    return n ? n->getComponent<eng::Image>() : nullptr;
}

void setChildText(eng::Node* parent, std::string_view path, const std::string& text) {
    eng::Node* n = parent ? parent->find(path) : nullptr;
    if (auto* label = n ? n->getComponent<eng::Label>() : nullptr) label->setText(text);
}

buttonEvent& pressOf(eng::Node& n) {
    auto* press = n.getComponent<buttonEvent>();
    return press ? *press : n.addComponent<buttonEvent>();
}

// The node's rectangle at the last layout, in canvas units; empty before the first layout.
std::optional<eng::Rect> canvasRect(const eng::Node& n) {
    const auto* ui = n.getComponent<eng::UiBehaviour>();
    const eng::Canvas* canvas = ui ? ui->canvas() : n.getComponentInParent<eng::Canvas>();
    const eng::UiPlacement* at = canvas ? canvas->placementOf(n) : nullptr;
    if (!at) return std::nullopt;
    const eng::Vec2 low = at->toCanvas.apply({at->rect.x, at->rect.y});
    const eng::Vec2 high =
        at->toCanvas.apply({at->rect.x + at->rect.width, at->rect.y + at->rect.height});
    return eng::Rect{std::min(low.x, high.x), std::min(low.y, high.y), std::abs(high.x - low.x),
                     std::abs(high.y - low.y)};
}

}  // namespace

eng::Node* gameControl::weatherButtonNode(int index) const {
    const auto i = static_cast<std::size_t>(index);
    return validWeather(index) && i < weatherButton.size() ? weatherButton[i].get() : nullptr;
}

void gameControl::showWeatherLook(int index) {
    if (!validWeather(index)) return;
    const auto i = static_cast<std::size_t>(index);
    eng::Node* button = weatherButtonNode(index);
    if (eng::Image* progress = childImage(button, "progress")) {
        progress->color = weatherNow[i] ? kWeatherOnColor : kWeatherOffColor;
        progress->fillAmount = weatherEnergy[i] / kFullEnergy;
    }
    if (eng::Image* icon = childImage(button, "icon"))
        icon->sprite = weatherSprite(index, weatherNow[i]);
}

void gameControl::switchWeatherOff(int index) {
    if (!validWeather(index)) return;
    weatherNow[static_cast<std::size_t>(index)] = false;
    showWeatherLook(index);
    if (sc) sc->changeWeatherEffect(-(index + 1));
}

void gameControl::setWeather(int index) {
    if (!inBattle || !validWeather(index)) return;
    const auto i = static_cast<std::size_t>(index);
    if (weatherNow[i]) {
        switchWeatherOff(index);
        return;
    }
    // An empty bar may be switched on; the next drain switches it off again.
    weatherNow[i] = true;
    showWeatherLook(index);
    if (sc) sc->changeWeatherEffect(kAmbienceOn + index);
}

void gameControl::changeWeatherEnergy(int index, float num, bool set) {
    if (!validWeather(index)) return;
    const auto i = static_cast<std::size_t>(index);
    weatherEnergy[i] = set ? num : weatherEnergy[i] + num;
    weatherEnergy[i] = std::min(weatherEnergy[i], kFullEnergy);
    if (weatherEnergy[i] < 0) {
        // Exactly 0 keeps the weather on; below 0 it has run dry.
        weatherEnergy[i] = 0;
        switchWeatherOff(index);
    }
    showWeatherLook(index);
}

void gameControl::advanceWeathers(float dt) {
    for (int i = 0; i < kWeathers; ++i) {
        if (!weatherNow[static_cast<std::size_t>(i)]) continue;
        changeWeatherEnergy(i, -kDrainPerSecond * dt * (1 + curseStrength(9)), false);
        // The counters only run while their weather is on, and switching never resets them.
        if (i == 0) {
            weatherRainDamageCount -= dt;
            if (weatherRainDamageCount <= 0) {
                weatherRainDamageCount = kStrikeSeconds;
                rainStrike();
            }
        } else if (i == 2) {
            weatherWindDamageCount -= dt;
            if (weatherWindDamageCount <= 0) {
                weatherWindDamageCount = kStrikeSeconds;
                windStrike();
            }
        }
        // Snow does its work on the enemies' side: they read weatherNow[1] and stand frozen.
    }
}

void gameControl::switchAllWeathersOff() {
    for (int i = 0; i < kWeathers; ++i) switchWeatherOff(i);
}

void gameControl::renewWeatherButton() {
    // A tip held open now loses its end with the old set-up: close it here.
    hideWeatherTips();
    const bool battle = inBattle;
    eng::Handle<gameControl> self = handleAs<gameControl>();
    for (int i = 0; i < kWeathers; ++i) {
        showWeatherLook(i);
        eng::Node* button = weatherButtonNode(i);
        if (!button) continue;
        pressOf(*button).initButton(
            battle, kTipLongPress,
            [self, i] {
                if (self) self->setWeather(i);
            },
            [self, i, battle] {
                if (self) self->showWeatherTips(i, battle);
            },
            [self] {
                if (self) self->hideWeatherTips();
            },
            true);
    }
}

void gameControl::showWeatherTips(int index, bool battle) {
    eng::Node* tips = weatherTipsNode.get();
    if (!tips || !validWeather(index)) return;
    tips->setActive(true);
    // Only the slow-down this tip started is released with it: a press held across a wave's
    // start or end must not release someone else's pause.
    if (battle && !weatherTipsSlowing_) {
        tools->changePause(0.9f);
        weatherTipsSlowing_ = true;
    }
    const std::string name = kWeatherName[index];
    setChildText(tips, "name", tools->getLocalString(name));
    setChildText(tips, "des", tools->getLocalString(name + "Des"));
    if (eng::Image* image = childImage(tips, "image")) {
        image->atlas = "image/ui/ui";
        image->sprite = weatherSprite(index, false);
    }
    placeWeatherTips(*tips, index);
}

void gameControl::placeWeatherTips(eng::Node& tips, int index) {
    eng::Node* button = weatherButtonNode(index);
    eng::Node* parent = tips.parent();
    if (!button || !parent || !tips.hasRect()) return;
    const auto at = canvasRect(*button);
    const auto area = canvasRect(*parent);
    if (!at || !area) return;
    eng::RectLayout& r = tips.rect();
    // Pinned to the parent's lower-left corner, so the anchored position is in canvas units
    // from there; kept whole inside the parent, as the buttons sit at the screen's edge.
    r.anchorMin = r.anchorMax = {0, 0};
    const eng::Vec2 size = r.size;
    eng::Vec2 pos = at->center() + eng::Vec2{0, kTipLift} - eng::Vec2{area->x, area->y};
    const float left = size.x * r.pivot.x + kTipMargin,
                right = size.x * (1 - r.pivot.x) + kTipMargin;
    const float below = size.y * r.pivot.y + kTipMargin,
                above = size.y * (1 - r.pivot.y) + kTipMargin;
    pos.x = std::clamp(pos.x, left, std::max(left, area->width - right));
    pos.y = std::clamp(pos.y, below, std::max(below, area->height - above));
    tips.setAnchoredPosition(pos);
}

void gameControl::hideWeatherTips() {
    if (eng::Node* tips = weatherTipsNode.get()) tips->setActive(false);
    if (weatherTipsSlowing_) {
        weatherTipsSlowing_ = false;
        tools->changePause(-0.9f);
    }
}

void gameControl::setChooseWeatherNode(noFactorCall callback) {
    eng::Node* parent = chooseWeatherParent.get();
    eng::Node* screen = parent ? tools->setAObject(tools->loadPrefab("chooseWeather"), *parent,
                                                   parent->position().xy())
                               : nullptr;
    if (!screen) {
        // Without its screen the refill cannot be chosen; the flow that asked for it goes on.
        eng::log::error(
            "setChooseWeatherNode: no \"chooseWeather\" screen under chooseWeatherParent");
        if (callback) callback();
        return;
    }
    parent->setActive(true);
    tools->changePause(1);
    setChildText(screen, "title", tools->getLocalString("uiChooseWeather"));

    Tools* hub = tools;
    eng::Handle<gameControl> self = handleAs<gameControl>();
    eng::Handle<eng::Node> handle = screen->handle();
    // A screen is chosen from once: two clicks in one frame still refill one weather.
    auto chosen = std::make_shared<bool>(false);
    for (int i = 0; i < kWeathers; ++i) {
        eng::Node* option = screen->find("weather" + std::to_string(i));
        if (!option) {
            eng::log::error("chooseWeather: no option \"weather", i, "\"");
            continue;
        }
        const std::string name = kWeatherName[i];
        setChildText(option, "name", tools->getLocalString(name));
        if (eng::Image* icon = childImage(option, "icon")) icon->sprite = weatherSprite(i, false);
        if (eng::Image* bar = childImage(option, "energy/fill"))
            bar->fillAmount = weatherEnergy[static_cast<std::size_t>(i)] / kFullEnergy;
        auto* button = option->getComponent<eng::Button>();
        if (!button) continue;
        button->removeAllListeners();
        button->addListener([hub, self, handle, callback, chosen, i] {
            if (*chosen) return;
            *chosen = true;
            hub->changePause(-1);
            hub->playAudio("click");
            if (self) self->changeWeatherEnergy(i, kFullEnergy, false);
            if (callback) callback();
            if (handle) handle->scene()->destroy(*handle);
        });
    }
}

}  // namespace game
