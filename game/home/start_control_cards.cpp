// Skill cards: the icon with its level colour, the detail card, its description built from a
// template, and the one shared card that long presses show.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "engine/scene/scene.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "game/core/level_colors.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"

namespace game {

namespace {

eng::Image* imageOf(eng::Node* n) { return n ? n->getComponent<eng::Image>() : nullptr; }

void setChildLabel(eng::Node& parent, const char* child, const std::string& text) {
    if (eng::Node* n = parent.find(child))
        if (auto* label = n->getComponent<eng::Label>()) label->setText(text);
}

void setSprite(eng::Image* image, const char* atlas, const std::string& sprite) {
    if (!image) return;
    image->atlas = atlas;
    image->sprite = sprite;
}

// Numbers as the cards print them: at most 7 significant digits, no trailing zeros.
std::string generalFormat(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.7g", static_cast<double>(v));
    return text;
}

std::optional<float> last(const std::vector<std::vector<float>>& rows, std::size_t row) {
    if (row >= rows.size() || rows[row].empty()) return std::nullopt;
    return rows[row].back();
}

std::optional<float> at(const std::vector<std::vector<float>>& rows, std::size_t row, std::size_t i) {
    if (row >= rows.size() || i >= rows[row].size()) return std::nullopt;
    return rows[row][i];
}

// The value of one placeholder code of the description of `skill` at `level`; nothing for an
// unknown code, and for a number the record does not have (a short effect row, a called skill
// the table lacks), so a data slip shows a gap instead of stopping the game.
std::optional<float> placeholderValue(const Tools& hub, const selfSkillMeta& skill, int level,
                                      const std::string& code, bool percent) {
    const float levels = static_cast<float>(level + 1);
    auto asPercent = [percent](std::optional<float> v) -> std::optional<float> {
        if (v && percent) return std::fabs(*v * 100.0f);
        return v;
    };
    // X: the skill that the first effect row calls by the id in its last number.
    auto called = [&]() -> const selfSkillMeta* {
        const auto id = last(skill.effect, 0);
        if (!id) return nullptr;
        const auto found = hub.selfSkillConfig.find(static_cast<int>(*id));
        return found == hub.selfSkillConfig.end() ? nullptr : &found->second;
    };
    if (code == "0") return static_cast<float>(skill.activeRatio);
    if (code == "1") return static_cast<float>(skill.startTimes + (skill.upgradeAttr == 3 ? level : 0));
    if (code == "2") return skill.upgradeAttr == 2 ? levels : 1.0f;
    if (code == "3") {
        auto v = last(skill.effect, 0);
        if (v && skill.upgradeAttr == 1) *v *= levels;
        return asPercent(v);
    }
    if (code == "4") return asPercent(last(skill.effect, 1));
    if (code == "5") return skill.bulletLifeTime;
    if (code == "6") return at(skill.effect, 0, 3);
    if (code == "7") {
        const selfSkillMeta* x = called();
        if (!x) return std::nullopt;
        auto v = last(x->effect, 0);
        if (v && skill.upgradeAttr == 1) *v *= levels;
        return asPercent(v);
    }
    if (code == "8") return at(skill.effect, 0, 4);
    if (code == "9") {
        const selfSkillMeta* x = called();
        if (!x) return std::nullopt;
        return x->upgradeAttr == 2 ? levels : 1.0f;
    }
    if (code == "10") {
        const selfSkillMeta* x = called();
        if (!x) return std::nullopt;
        return x->bulletLifeTime;
    }
    return std::nullopt;
}

const char* typeMark(int type) {
    switch (type) {
        case 1:
            return "statueSkill";
        case 2:
            return "blessIcon";
        case 3:
            return "cup";  // the experience card
        default:
            return "mission0";
    }
}

// Where the last layout put a node's centre, in canvas units (its own canvas's, which has the
// same units as every full-screen canvas).
eng::Vec2 canvasCentre(const eng::Node& n) {
    if (const auto* canvas = n.getComponent<eng::Canvas>()) return canvas->rect().center();
    const auto* ui = n.getComponent<eng::UiBehaviour>();
    const eng::Canvas* canvas = ui ? ui->canvas() : n.getComponentInParent<eng::Canvas>();
    if (const eng::UiPlacement* placed = canvas ? canvas->placementOf(n) : nullptr)
        return placed->toCanvas.apply(placed->rect.center());
    if (ui) {
        const eng::UiPlacement placed = ui->placement();
        return placed.toCanvas.apply(placed.rect.center());
    }
    return {eng::Canvas::kReferenceWidth / 2, eng::Canvas::kReferenceHeight / 2};
}

float halfHeight(const eng::Node& n) {
    const auto* ui = n.getComponent<eng::UiBehaviour>();
    const eng::Canvas* canvas = ui ? ui->canvas() : n.getComponentInParent<eng::Canvas>();
    if (const eng::UiPlacement* placed = canvas ? canvas->placementOf(n) : nullptr)
        return placed->rect.height / 2;
    return n.hasRect() ? n.rect().size.y / 2 : 0;
}

}  // namespace

void startControl::renewSkillButton(eng::Node& parent, const std::array<int, 2>& skill) {
    const auto found = tools->selfSkillConfig.find(skill[0]);
    if (eng::Image* image = imageOf(&parent); image && found != tools->selfSkillConfig.end()) {
        setSprite(image, "image/skill/skill", found->second.icon);
        image->color = {1, 1, 1, 1};
    }
    if (eng::Image* back = imageOf(parent.child("back"))) back->color = levelColor(skill[1]);
}

void startControl::setSkillCard(eng::Node& trans, const std::array<int, 2>& showSkill) {
    const int id = showSkill[0], level = showSkill[1];
    for (const char* back : {"levelBack0", "levelBack1"})
        if (eng::Image* image = imageOf(trans.find(back))) image->color = levelColor(level);
    static constexpr const char* kLevelMarks[] = {"", "+1", "+2"};
    const std::string mark = level >= 0 && level <= 2 ? kLevelMarks[level] : "";
    setChildLabel(trans, "name", tools->getLocalString("skillName" + std::to_string(id)) + mark);
    const auto found = tools->selfSkillConfig.find(id);
    const int type = found != tools->selfSkillConfig.end() ? found->second.type : 0;
    if (found != tools->selfSkillConfig.end())
        setSprite(imageOf(trans.find("image")), "image/skill/skill", found->second.icon);
    setChildLabel(trans, "type", tools->getLocalString("skillType" + std::to_string(type)));
    setChildLabel(trans, "des", changeSkillDes(id, level));
    setSprite(imageOf(trans.find("typeImage")), "image/ui/ui", typeMark(type));
}

std::string startControl::changeSkillDes(int id, int level) const {
    const std::string text = tools->getLocalString("skillDes" + std::to_string(id));
    if (text.empty()) return "";
    const auto found = tools->selfSkillConfig.find(id);
    std::string result;
    std::size_t begin = 0;
    while (begin <= text.size()) {
        const std::size_t end = std::min(text.find_first_of("{}", begin), text.size());
        const std::string piece = text.substr(begin, end - begin);
        const std::size_t bar = piece.find('|');
        if (bar == std::string::npos) {
            result += piece;
        } else if (found != tools->selfSkillConfig.end()) {
            const std::string code = piece.substr(0, bar);
            const std::string flag = piece.substr(bar + 1, piece.find('|', bar + 1) - bar - 1);
            if (const auto value = placeholderValue(*tools, found->second, level, code, flag == "1"))
                result += generalFormat(*value);
        }
        begin = end + 1;
    }
    return result;
}

eng::Node* startControl::placeSkillTips(const eng::Node& near, eng::Vec2 offset) {
    eng::Node* card = skillTipsNode.get();
    if (!card) return nullptr;
    card->setActive(true);
    if (!card->hasRect()) return card;
    const eng::Vec2 half = card->rect().size / 2;
    // The canvas's own size: 1280x720 units on a desktop, fewer on a phone.
    const eng::Canvas* on = card->getComponentInParent<eng::Canvas>();
    const float width = on ? on->rect().width : eng::Canvas::kReferenceWidth;
    const float height = on ? on->rect().height : eng::Canvas::kReferenceHeight;
    const eng::Vec2 nearCentre = canvasCentre(near);
    eng::Vec2 centre = nearCentre + offset;
    // A card that would hang below the screen (an icon on the bottom bar) opens above the
    // icon instead, so it never hides what is pressed.
    if (centre.y - half.y < 0) centre.y = nearCentre.y + halfHeight(near) + half.y + 10;
    // Kept whole on the screen: a card beside an icon at the edge slides inward.
    centre.x = std::clamp(centre.x, half.x, std::max(half.x, width - half.x));
    centre.y = std::clamp(centre.y, half.y, std::max(half.y, height - half.y));
    const eng::Vec2 parentCentre =
        card->parent() ? canvasCentre(*card->parent()) : eng::Vec2{width / 2, height / 2};
    card->setAnchoredPosition(centre - parentCentre);
    return card;
}

eng::Node* startControl::showSkillTips(const eng::Node& near, const std::array<int, 2>& skill, eng::Vec2 offset) {
    eng::Node* card = placeSkillTips(near, offset);
    if (card) setSkillCard(*card, skill);
    return card;
}

void startControl::hideSkillTips() {
    if (eng::Node* card = skillTipsNode.get()) card->setActive(false);
}

}  // namespace game
