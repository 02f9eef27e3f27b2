// What a player sees on the screen, read off the scene: every button they could press (shown,
// pressable and not covered by anything), where the soldiers and the statue stand, and a few
// things the interface shows (fill bars, sprites). The bot decides from this and nothing else.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/math.h"

namespace eng {
class EventSystem;
class Node;
class Scene;
}  // namespace eng

namespace bot {

struct Pressable {
    eng::Handle<eng::Node> node;
    std::string path;     // node names from the scene root, joined by "/"
    eng::Vec2 centre{};   // screen pixels, origin bottom left
    eng::Vec2 size{};     // screen pixels
    bool named(std::string_view name) const;       // the node's own name
    bool within(std::string_view ancestor) const;  // a node of that name is above it
};

struct ScreenView {
    eng::Vec2 screen{1280, 720};
    std::vector<Pressable> pressables;  // in drawing order: later ones lie on top
    std::vector<eng::Vec2> enemies;     // screen points of the soldiers on the field that stand
    std::vector<eng::Vec2> marked;      // those of them that carry a name: elites, bosses, passers-by
    std::vector<float> markedHealth;    // their bars' fill, 0..1 (1 while no bar is shown)
    int down = 0;                       // soldiers whose bar shows them down, waiting to rise
    std::vector<eng::Vec2> allies;      // the figures of an ally offer
    std::optional<eng::Vec2> statue;
    bool battle = false;                // a battle's interface is up
    // The stick's pad, when it is shown: its centre, and its half size, in screen pixels.
    std::optional<eng::Vec2> stickCentre;
    eng::Vec2 stickHalf{};
    bool guide = false;                 // the tutorial's overlay is up

    const Pressable* find(std::string_view name) const;
    const Pressable* find(std::string_view ancestor, std::string_view name) const;
    bool onField(eng::Vec2 screenPoint) const;
    // Whether a tap at that point reaches the battlefield (no interface lies over it there).
    // Valid until the scene's next frame.
    std::function<bool(eng::Vec2)> reachesField;

    // The node at that name path if it is shown: from the scene root, else from the battle's
    // interface ("handSkillTips").
    const eng::Node* shown(std::string_view path) const;

    // Handles: a look is read again while the scene goes on, and a battle may end in between.
    eng::Handle<eng::Node> root;
    eng::Handle<eng::Node> battleInterface;
};

class ScreenReader {
public:
    ScreenReader(eng::Scene& scene, eng::EventSystem& events);
    ScreenView read(eng::Vec2 screen);

    // Helpers the policy uses to read what a shown node displays.
    static float fillOf(const eng::Node* n);                // an image's fill, 0 when none
    static std::string spriteOf(const eng::Node* n);        // an image's sprite name
    static std::string textOf(const eng::Node* n);          // a label's text
    static bool toggleOn(const eng::Node* n);               // a toggle's state

private:
    void readInterface(ScreenView& view);
    void readField(ScreenView& view);
    static std::optional<eng::Vec2> visiblePart(const ScreenView& view, eng::Vec2 feet, eng::Vec2 head);
    void readStick(ScreenView& view);
    // Soldiers whose bar shows them down (riders waiting to be brought back) are no target; the
    // named ones are marked.
    void sortSoldiers(ScreenView& view, const std::vector<eng::Vec2>& soldiers);

    eng::Scene& scene_;
    eng::EventSystem& events_;
};

}  // namespace bot
