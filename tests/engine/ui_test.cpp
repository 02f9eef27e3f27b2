#include "engine/ui/touch_targets.h"
#include "engine/ui/ui.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/physics/collider.h"
#include "engine/platform/input.h"
#include "engine/platform/window.h"
#include "engine/render/camera.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/sprite_lookup.h"
#include "engine/render/texture_store.h"
#include "engine/scene/fields.h"
#include "engine/scene/prefab.h"
#include "engine/scene/scene.h"
#include "engine/text/font.h"
#include "engine/text/utf8.h"
#include "engine/time/tween.h"
#include "engine/ui/compact_rect.h"
#include "engine/ui/interface_scale.h"
#include "support/temp_dir.h"

namespace {

namespace pe = eng::pointer_events;
using eng::Button;
using eng::Canvas;
using eng::CanvasGroup;
using eng::Color;
using eng::DrawList;
using eng::DrawQuad;
using eng::Image;
using eng::ImageType;
using eng::Key;
using eng::Label;
using eng::Node;
using eng::PointerEventData;
using eng::Rect;
using eng::RectLayout;
using eng::Vec2;
using eng::Vec3;

using Journal = std::vector<std::string>;
constexpr float kFrame = 1.0f / 60;

// Sprite frames of our own over one texture, looked up as atlas "test".
class TestSprites : public eng::SpriteLookup {
public:
    std::map<std::string, eng::SpriteView, std::less<>> frames;
    std::optional<eng::SpriteView> find(std::string_view atlas,
                                        std::string_view name) const override {
        if (atlas != "test") return std::nullopt;
        auto it = frames.find(name);
        if (it == frames.end()) return std::nullopt;
        return it->second;
    }
};

// Writes down the pointer events its node gets, "name:event", and keeps what they said.
class Probe : public eng::Component, public eng::PointerHandler {
public:
    Journal* journal = nullptr;
    std::string name;
    unsigned events = pe::all;
    std::vector<std::pair<std::string, PointerEventData>> seen;

    unsigned pointerEvents() const override { return events; }
    void onPointerDown(PointerEventData& e) override { note("down", e); }
    void onPointerUp(PointerEventData& e) override { note("up", e); }
    void onPointerClick(PointerEventData& e) override { note("click", e); }
    void onBeginDrag(PointerEventData& e) override { note("begin", e); }
    void onDrag(PointerEventData& e) override { note("drag", e); }
    void onEndDrag(PointerEventData& e) override { note("end", e); }

private:
    void note(const char* what, const PointerEventData& e) {
        seen.push_back({what, e});
        if (journal) journal->push_back(name + ":" + what);
    }
};

// Consecutive "drag" entries as one, so paths of any step count compare alike.
Journal squeezed(const Journal& j) {
    Journal out;
    for (const auto& line : j)
        if (out.empty() || out.back() != line || line.find(":drag") == std::string::npos)
            out.push_back(line);
    return out;
}

Rect screenRect(const DrawList& list, const DrawQuad& q) {
    const Vec2 a = list.toScreen.apply(q.v[0].position), b = list.toScreen.apply(q.v[2].position);
    return {a.x, a.y, b.x - a.x, b.y - a.y};
}

Rect listRect(const DrawQuad& q) {
    return {q.v[0].position.x, q.v[0].position.y, q.v[2].position.x - q.v[0].position.x,
            q.v[2].position.y - q.v[0].position.y};
}

float area(const DrawQuad& q) {
    float twice = 0;
    for (int i = 0; i < 4; ++i) twice += eng::cross(q.v[i].position, q.v[(i + 1) % 4].position);
    return std::abs(twice) / 2;
}

class UiTest : public ::testing::Test {
protected:
    Journal journal;
    eng::Input input;
    eng::TextureStore textures;
    eng::Font font{textures};
    TestSprites sprites;
    eng::Camera camera;
    eng::Scene scene{3};
    eng::EventSystem events{scene};  // after the scene: it goes first

    UiTest() {
        scene.setService<eng::Input>(&input);
        scene.setService<eng::TextureStore>(&textures);
        scene.setService<eng::SpriteLookup>(&sprites);
        scene.setService<eng::Font>(&font);
        scene.setService<eng::Camera>(&camera);
        font.openUnifont();
        // A 64x64 sheet: "panel" is its 16x16 cell at (32, 16) with 4-pixel borders; "bar" is
        // 32x8 at the top-left.
        const eng::TextureId sheet =
            textures.add(64, 64, std::vector<std::uint8_t>(64 * 64 * 4, 255));
        eng::SpriteView panel;
        panel.texture = sheet;
        panel.uv = {0.5f, 0.25f, 0.25f, 0.25f};
        panel.size = {16, 16};
        for (float& b : panel.border) b = 4;
        sprites.frames["panel"] = panel;
        eng::SpriteView bar;
        bar.texture = sheet;
        bar.uv = {0, 0, 0.5f, 0.125f};
        bar.size = {32, 8};
        sprites.frames["bar"] = bar;
    }

    Node& canvas(int order = 0, const std::string& name = "canvas") {
        Node& n = scene.createNode(name);
        n.addComponent<Canvas>().sortingOrder = order;
        return n;
    }
    // An interface node by its lower-left corner and size in the parent, with an image.
    Node& box(Node& parent, const std::string& name, Rect r, bool image = true) {
        Node& n = parent.createChild(name);
        RectLayout l;
        l.anchorMin = l.anchorMax = {0, 0};
        l.pivot = {0, 0};
        l.anchoredPosition = {r.x, r.y};
        l.size = {r.width, r.height};
        n.setRect(l);
        if (image) n.addComponent<Image>();
        return n;
    }
    Node& fill(Node& parent, const std::string& name) {
        Node& n = parent.createChild(name);
        RectLayout l;
        l.anchorMin = {0, 0};
        l.anchorMax = {1, 1};
        l.size = {0, 0};
        n.setRect(l);
        return n;
    }
    Probe& probe(Node& n, unsigned what = pe::all) {
        auto& p = n.addComponent<Probe>();
        p.journal = &journal;
        p.name = n.name();
        p.events = what;
        return p;
    }
    void frame(int n = 1) {
        for (int i = 0; i < n; ++i) scene.frame(kFrame);
    }
    void tap(Vec2 at, int pointer = 0) {
        input.pointerDown(at, pointer);
        input.pointerUp(at, pointer);
        frame();
    }
    // Down at the first point, through the others, up at the last; a frame per step.
    void path(const std::vector<Vec2>& points, int pointer = 0) {
        input.pointerDown(points.front(), pointer);
        frame();
        for (std::size_t i = 1; i < points.size(); ++i) {
            input.pointerMove(points[i], pointer);
            frame();
        }
        input.pointerUp(points.back(), pointer);
        frame();
    }
    void key(Key k, std::string text = {}) {
        eng::InputEvent e;
        e.kind = eng::InputEvent::Kind::key;
        e.key = k;
        e.pressed = true;
        e.text = std::move(text);
        input.push(e);
        frame();
    }
    // Lays the node's canvas out now and gives the node's rectangle.
    Rect placed(Node& n) {
        Canvas* c = n.getComponentInParent<Canvas>();
        c->layout(input.screenSize());
        return c->placementOf(n)->rect;
    }
    const DrawList& draw(Node& canvasNode) {
        return canvasNode.getComponent<Canvas>()->build(input.screenSize());
    }
};

// --- Routing ---------------------------------------------------------------------------------

TEST_F(UiTest, TopmostTargetWinsWithinAndBetweenCanvases) {
    // The higher canvas comes first in the tree: its sorting order, not the tree, puts it on top.
    Node& high = canvas(5, "high");
    Node& low = canvas(0, "low");
    Node& back = box(low, "back", {0, 0, 400, 400});
    box(back, "backChild", {0, 0, 50, 50});
    box(low, "front", {100, 100, 200, 200});
    box(high, "popup", {250, 250, 200, 200});
    box(high, "label", {250, 0, 100, 50}, false).addComponent<Label>().text = "no target";
    low.forEach([&](Node& n) {
        if (n.getComponent<Image>()) probe(n);
    });
    probe(*high.child("popup"));
    probe(*high.child("label"));

    struct Case {
        Vec2 at;
        const char* winner;  // nullptr: nothing
    };
    const Case cases[] = {
        {{25, 25}, "backChild"},                       // a child over its parent
        {{150, 150}, "front"},                         // a later sibling over an earlier one
        {{280, 280}, "popup"},                         // the higher canvas over both
        {{350, 150}, "back"},    {{260, 10}, "back"},  // labels let the pointer through by default
        {{700, 700}, nullptr},
    };
    for (const auto& c : cases) {
        journal.clear();
        tap(c.at);
        const Journal expected =
            c.winner ? Journal{std::string(c.winner) + ":down", std::string(c.winner) + ":up",
                               std::string(c.winner) + ":click"}
                     : Journal{};
        EXPECT_EQ(journal, expected) << c.at.x << "," << c.at.y;
    }
}

TEST_F(UiTest, ReleaseOrderAndSlideOff) {
    Node& root = canvas();
    probe(box(root, "A", {0, 0, 100, 100}), pe::down | pe::up | pe::click);
    probe(box(root, "B", {200, 0, 100, 100}), pe::down | pe::up | pe::click);
    struct Case {
        const char* name;
        std::vector<Vec2> points;
        Journal journal;
    };
    const Case cases[] = {
        {"tap", {{50, 50}}, {"A:down", "A:up", "A:click"}},
        {"slide off onto another target", {{50, 50}, {250, 50}}, {"A:down", "A:up"}},
        {"slide off onto nothing", {{50, 50}, {150, 50}}, {"A:down", "A:up"}},
        {"slide off and back", {{50, 50}, {250, 50}, {60, 50}}, {"A:down", "A:up", "A:click"}},
        {"press on nothing, release on A", {{150, 50}, {50, 50}}, {}},
    };
    for (const auto& c : cases) {
        journal.clear();
        path(c.points);
        EXPECT_EQ(journal, c.journal) << c.name;
    }
}

TEST_F(UiTest, EachEventGoesToTheNearestHandlerForIt) {
    Node& root = canvas();
    Node& list = box(root, "list", {0, 0, 600, 600});
    Node& item = box(list, "item", {100, 100, 200, 100});
    box(item, "icon", {10, 10, 50, 50});  // hit, but takes nothing itself
    probe(list, pe::dragging);
    probe(item, pe::down | pe::up | pe::click);

    tap({130, 130});
    EXPECT_EQ(journal, (Journal{"item:down", "item:up", "item:click"}));

    // Dragging from the icon: the list drags, and the item lets go as the drag starts.
    journal.clear();
    path({{130, 130}, {130, 150}, {130, 250}});
    EXPECT_EQ(squeezed(journal),
              (Journal{"item:down", "item:up", "list:begin", "list:drag", "list:end"}));
}

TEST_F(UiTest, DragStartsPastTheThresholdAtEveryScreenSize) {
    struct Case {
        Vec2 screen;
        float move;  // screen pixels
        bool drags;
    };
    // 10 canvas units: 10, 15 and 5 screen pixels.
    const Case cases[] = {
        {{1280, 720}, 9, false},  {{1280, 720}, 11, true}, {{1920, 1080}, 14, false},
        {{1920, 1080}, 16, true}, {{640, 360}, 4, false},  {{640, 360}, 6, true},
    };
    Node& root = canvas();
    Node& area = fill(root, "area");
    area.addComponent<Image>();
    Probe& p = probe(area);
    for (const auto& c : cases) {
        input.setScreenSize(c.screen);
        journal.clear();
        p.seen.clear();
        const Vec2 from{c.screen.x / 4, c.screen.y / 4};
        path({from, from + Vec2{c.move, 0}});
        const Journal expected =
            c.drags ? Journal{"area:down", "area:begin", "area:drag", "area:up", "area:end"}
                    : Journal{"area:down", "area:up", "area:click"};
        EXPECT_EQ(journal, expected) << c.screen.x << " move " << c.move;
        if (c.drags) {
            const PointerEventData& d = p.seen[2].second;
            EXPECT_EQ(d.pressPosition, from);
            EXPECT_EQ(d.position, (from + Vec2{c.move, 0}));
            EXPECT_EQ(d.delta, (Vec2{c.move, 0}));
            EXPECT_TRUE(d.dragging);
            EXPECT_EQ(d.pressed.get(), &area);
            EXPECT_FLOAT_EQ(d.canvasScale, c.screen.y / 720);
        }
    }
}

TEST_F(UiTest, OpacityGroupsBlockOrPassThePointer) {
    struct Case {
        bool blocksRaycasts, interactable;
        bool underGetsIt, buttonClicks;
    };
    const Case cases[] = {
        {true, true, false, true},
        {false, true, true, false},   // the pointer passes through the whole group
        {true, false, false, false},  // the button is dead, and still covers what is below
        {false, false, true, false},
    };
    for (const auto& c : cases) {
        Node& root = canvas();
        probe(box(root, "under", {0, 0, 400, 400}));
        Node& group = fill(root, "group");
        auto& g = group.addComponent<CanvasGroup>();
        g.blocksRaycasts = c.blocksRaycasts;
        g.interactable = c.interactable;
        Node& buttonNode = box(group, "button", {100, 100, 200, 100});
        int clicks = 0;
        Button& button = buttonNode.addComponent<Button>();
        button.addListener([&] { ++clicks; });
        journal.clear();
        tap({150, 150});
        EXPECT_EQ(!journal.empty(), c.underGetsIt) << c.blocksRaycasts << c.interactable;
        EXPECT_EQ(clicks, c.buttonClicks ? 1 : 0) << c.blocksRaycasts << c.interactable;
        // A group that says non-interactable gives its buttons the disabled look.
        EXPECT_EQ(buttonNode.getComponent<Image>()->stateTint(),
                  (c.interactable ? Color{1, 1, 1, 1} : button.disabledColor));
        scene.destroy(root);
        frame();
    }
}

TEST_F(UiTest, ButtonLooksPressedWhileHeldAndDeadWhenNotInteractable) {
    Node& root = canvas();
    Node& b = box(root, "button", {100, 100, 200, 80});
    Node& caption = box(b, "caption", {20, 20, 160, 40});
    caption.getComponent<Image>()->raycast = false;
    Button& button = b.addComponent<Button>();
    int clicks = 0;
    button.addListener([&] { ++clicks; });

    auto look = [&] {
        const DrawList& l = draw(root);
        EXPECT_EQ(l.quads().size(), 2u);
        return std::pair<Color, Rect>{l.quads()[0].v[0].color, listRect(l.quads()[1])};
    };
    EXPECT_EQ(look(), (std::pair<Color, Rect>{{1, 1, 1, 1}, {120, 120, 160, 40}}));
    input.pointerDown({150, 120});
    frame();
    EXPECT_TRUE(button.pressed());
    EXPECT_EQ(look(),
              (std::pair<Color, Rect>{button.pressedColor, {120, 118, 160, 40}}));  // nudged down
    input.pointerUp({150, 120});
    frame();
    EXPECT_EQ(look(), (std::pair<Color, Rect>{{1, 1, 1, 1}, {120, 120, 160, 40}}));
    EXPECT_EQ(clicks, 1);

    button.interactable = false;
    journal.clear();
    probe(box(root, "behind", {0, 0, 400, 400}));
    b.setSiblingIndex(1);  // the button over "behind"
    input.pointerDown({150, 120});
    frame();
    EXPECT_FALSE(button.pressed());
    const DrawList& l = draw(root);
    EXPECT_EQ(l.quads()[1].v[0].color, button.disabledColor);
    EXPECT_EQ(listRect(l.quads()[2]), (Rect{120, 120, 160, 40}));  // no nudge
    input.pointerUp({150, 120});
    frame();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(journal.empty());  // a dead button still covers what is behind it

    button.removeAllListeners();
    button.interactable = true;
    tap({150, 120});
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, FingersAreFollowedApart) {
    Node& root = canvas();
    Node& sliderNode = box(root, "slider", {100, 100, 400, 40});
    auto& slider = sliderNode.addComponent<eng::Slider>();
    Node& buttonNode = box(root, "button", {700, 100, 200, 80});
    Button& button = buttonNode.addComponent<Button>();
    int clicks = 0;
    button.addListener([&] { ++clicks; });

    // One finger drags the slider while another taps the button.
    input.pointerDown({200, 120}, 1);
    input.pointerDown({800, 140}, 2);
    frame();
    EXPECT_FLOAT_EQ(slider.value(), 0.25f);
    EXPECT_TRUE(button.pressed());
    input.pointerMove({400, 120}, 1);
    input.pointerUp({800, 140}, 2);
    frame();
    EXPECT_FLOAT_EQ(slider.value(), 0.75f);
    EXPECT_EQ(clicks, 1);
    input.pointerUp({400, 120}, 1);
    frame();

    // Two fingers on one button: the one that slides off gives no click, the other still does.
    input.pointerDown({750, 140}, 3);
    input.pointerDown({850, 140}, 4);
    frame();
    input.pointerMove({850, 400}, 4);
    input.pointerUp({850, 400}, 4);
    frame();
    EXPECT_TRUE(button.pressed());
    EXPECT_EQ(clicks, 1);
    input.pointerUp({750, 140}, 3);
    frame();
    EXPECT_FALSE(button.pressed());
    EXPECT_EQ(clicks, 2);
}

TEST_F(UiTest, WorldTapsReachColliderHandlersWhenNoWidgetIsHit) {
    // 720 pixels show 24 units: 30 pixels a unit, world (0, 0) at the screen's centre.
    camera.position = {0, 0, -10};
    camera.size = 12;
    Node& ally = scene.createNode("ally");
    ally.setPosition({2, 1, 0});
    ally.addComponent<eng::BoxCollider>().size = {1, 1};
    probe(ally);
    // An attack range over the ally and nearer the viewer: a trigger, not a tap target.
    Node& range = scene.createNode("range");
    range.setPosition({2, 1, -1});
    range.addComponent<eng::CircleCollider>().radius = 3;
    // An ally under an interface panel.
    Node& hidden = scene.createNode("hidden");
    hidden.setPosition({(100 - 640) / 30.0f, (100 - 360) / 30.0f, 0});
    hidden.addComponent<eng::BoxCollider>().size = {1, 1};
    probe(hidden);
    Node& root = canvas();
    probe(box(root, "panel", {0, 0, 200, 200}));

    tap({700, 390});
    ASSERT_EQ(journal, (Journal{"ally:down", "ally:up", "ally:click"}));
    const PointerEventData& d = ally.getComponent<Probe>()->seen.back().second;
    EXPECT_TRUE(d.world);
    EXPECT_NEAR(d.worldPosition.x, 2, 1e-4);
    EXPECT_NEAR(d.worldPosition.y, 1, 1e-4);

    journal.clear();
    input.pointerDown({100, 100});
    frame();
    EXPECT_TRUE(events.pointerOverInterface(0));  // the game leaves the battlefield alone
    input.pointerUp({100, 100});
    frame();
    EXPECT_EQ(journal, (Journal{"panel:down", "panel:up", "panel:click"}));

    journal.clear();
    tap({760, 390});  // inside the range only
    ally.setActive(false);
    tap({700, 390});
    EXPECT_TRUE(journal.empty());
}

// --- Canvas ----------------------------------------------------------------------------------

TEST_F(UiTest, CanvasScalesFromTheReferenceByScreenHeight) {
    struct Case {
        Vec2 screen;
        float scale;
        Rect corner, bar;  // screen pixels
    };
    const Case cases[] = {
        {{1280, 720}, 1, {1170, 660, 100, 50}, {20, 20, 1240, 30}},
        {{1920, 1080}, 1.5f, {1755, 990, 150, 75}, {30, 30, 1860, 45}},
        {{640, 360}, 0.5f, {585, 330, 50, 25}, {10, 10, 620, 15}},
    };
    Node& root = canvas();
    // 100 x 50, 10 units in from the top-right corner.
    Node& corner = root.createChild("corner");
    RectLayout cl;
    cl.anchorMin = cl.anchorMax = cl.pivot = {1, 1};
    cl.anchoredPosition = {-10, -10};
    cl.size = {100, 50};
    corner.setRect(cl);
    corner.addComponent<Image>();
    probe(corner);
    // Along the bottom, 20 units in from each side and from the bottom.
    Node& bar = root.createChild("bar");
    RectLayout bl;
    bl.anchorMin = {0, 0};
    bl.anchorMax = {1, 0};
    bl.pivot = {0.5f, 0};
    bl.anchoredPosition = {0, 20};
    bl.size = {-40, 30};
    bar.setRect(bl);
    bar.addComponent<Image>();
    for (const auto& c : cases) {
        input.setScreenSize(c.screen);
        const DrawList& l = draw(root);
        EXPECT_FLOAT_EQ(root.getComponent<Canvas>()->scale(), c.scale);
        EXPECT_EQ(root.getComponent<Canvas>()->rect(), (Rect{0, 0, 1280, 720}));
        ASSERT_EQ(l.quads().size(), 2u);
        EXPECT_EQ(screenRect(l, l.quads()[0]), c.corner) << c.screen.x;
        EXPECT_EQ(screenRect(l, l.quads()[1]), c.bar) << c.screen.x;
        journal.clear();
        tap(c.corner.center());
        EXPECT_EQ(journal.size(), 3u) << "the corner is hit where it is drawn at " << c.screen.x;
    }
}

// Bitmap text only at whole screen pixels per font pixel: scaled down (a name over a unit),
// at a picture between two whole scales (1706x960, 4/3 pixel a unit) or scaled up, every
// glyph starts on a whole pixel and is a whole multiple of its bitmap wide and high, never
// smaller than the bitmap; centred text stays centred in its box.
TEST_F(UiTest, TextIsDrawnAtWholePixelsPerFontPixel) {
    struct Case {
        Vec2 screen;
        float nodeScale;
        int fontSize;
        int expected;  // screen pixels per font pixel
    };
    const Case cases[] = {
        {{1280, 720}, 1, 16, 1},   {{1280, 720}, 0.6f, 16, 1}, {{1706, 960}, 1, 16, 1},
        {{1706, 960}, 1, 32, 2},   {{1706, 960}, 0.6f, 32, 1}, {{2560, 1440}, 1, 16, 2},
        {{1920, 1080}, 1, 16, 1},  {{1280, 720}, 1.5f, 32, 3},
    };
    for (const auto& c : cases) {
        Node& root = canvas();
        Node& holder = box(root, "holder", {100.3f, 200.7f, 400, 60}, false);
        holder.setLocalScale({c.nodeScale, c.nodeScale, 1});
        Label& l = fill(holder, "text").addComponent<Label>();
        l.text = "召唤师 Summoner";
        l.fontSize = c.fontSize;
        l.horizontal = eng::HAlign::center;
        l.vertical = eng::VAlign::middle;
        input.setScreenSize(c.screen);
        const DrawList& list = draw(root);
        ASSERT_FALSE(list.quads().empty());
        float left = 1e9f, right = -1e9f;
        const auto& glyphs = l.layout().glyphs;
        ASSERT_EQ(glyphs.size(), list.quads().size());
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            const Rect r = screenRect(list, list.quads()[i]);
            const std::string at = std::to_string(c.screen.x) + " scale " + std::to_string(c.nodeScale);
            EXPECT_NEAR(r.x, std::round(r.x), 1e-2f) << at;
            EXPECT_NEAR(r.y, std::round(r.y), 1e-2f) << at;
            EXPECT_NEAR(r.width, static_cast<float>(glyphs[i].glyph.width * c.expected), 1e-2f) << at;
            EXPECT_NEAR(r.height, static_cast<float>(glyphs[i].glyph.height * c.expected), 1e-2f) << at;
            left = std::min(left, r.x);
            right = std::max(right, r.x + r.width);
        }
        const eng::UiPlacement* at = root.getComponent<Canvas>()->placementOf(holder);
        const float scale = root.getComponent<Canvas>()->scale();
        const Vec2 centre = at->toCanvas.apply(at->rect.center()) * scale;
        EXPECT_NEAR((left + right) / 2, centre.x, 2.0f * c.expected) << "still centred at " << c.screen.x;
        scene.destroy(root);
        frame();
    }
}

// A label drawn before one whose new characters double the font's atlas page: its glyph still
// samples its own pixels in the picture (it took the page's old height, and a panel's first
// picture lost its title and garbled its labels).
TEST_F(UiTest, GlyphsDrawnBeforeTheirPageGrowsStillFindTheirPixels) {
    Node& root = canvas();
    Label& first = box(root, "first", {10, 600, 200, 40}, false).addComponent<Label>();
    first.text = "A";
    Label& many = box(root, "many", {10, 10, 1200, 500}, false).addComponent<Label>();
    for (char32_t c = 0x4e00; c < 0x4e00 + 200; ++c) eng::appendUtf8(many.text, c);  // more than a first page holds
    const std::size_t pages = font.pageCount();
    const std::uint64_t grown = font.pageGrowths();
    const auto lists = eng::buildCanvasDrawLists(scene, input.screenSize());
    ASSERT_GT(font.pageGrowths(), grown) << "the test needs a page to grow while drawing";
    EXPECT_EQ(font.pageCount(), std::max<std::size_t>(pages, 1));
    ASSERT_EQ(lists.size(), 1u);
    const DrawQuad& a = lists[0].list->quads().front();
    const Rect uv = font.uvOf(font.glyph('A', eng::FontFace::standard));
    EXPECT_NEAR(a.v[3].uv.y, uv.y, 1e-6f);  // the top-left corner's row
    EXPECT_NEAR(a.v[0].uv.y, uv.y + uv.height, 1e-6f);
}

// On a phone a finger finds a small control within 44 CSS pixels around its centre, over a
// large target below it (the battlefield's layer), never over a small control hit exactly;
// between two small ones the nearer centre wins. Elsewhere controls are hit as drawn.
TEST_F(UiTest, SmallControlsTakeAFingerWithinAPhonesTouchSize) {
    EXPECT_FLOAT_EQ(eng::touchTargetsFor({844, 390}, 3).minimumPixels, 132);
    EXPECT_FLOAT_EQ(eng::touchTargetsFor({1280, 720}, 1).minimumPixels, 0);
    EXPECT_FLOAT_EQ(eng::touchTargetsFor({2532, 1170}, 1).minimumPixels, 0) << "a large desktop window";
    eng::TouchTargets touch;
    scene.setService<eng::TouchTargets>(&touch);
    input.setScreenSize({1280, 720});
    Node& root = canvas();
    Node& field = fill(root, "field");
    field.addComponent<Image>();
    probe(field);
    Node& a = box(root, "a", {100, 100, 20, 20});
    probe(a);
    Node& b = box(root, "b", {130, 100, 20, 20});
    probe(b);
    box(a, "aIcon", {4, 4, 12, 12});  // a's icon: belongs to a
    Node& icon = box(root, "icon", {400, 100, 20, 20});  // drawn, takes no pointer
    struct Case {
        float minimum;
        Vec2 at;
        const char* hit;
    };
    const Case cases[] = {
        {0, {101, 101}, "a"},      {0, {95, 110}, "field"},  {44, {95, 110}, "a"},
        {44, {110, 128}, "a"},     {44, {110, 140}, "field"}, {44, {122, 110}, "a"},
        {44, {128, 110}, "b"},     {44, {131, 110}, "b"},     {44, {405, 110}, "icon"},
        {44, {395, 110}, "field"}, {44, {160, 110}, "b"},
        {44, {119, 110}, "a"},  // inside a, and inside b's reach above it: a is hit exactly
        {60, {115, 110}, "aIcon"},  // a's icon, inside b's reach: the tap stays a's
    };
    for (const auto& c : cases) {
        touch.minimumPixels = c.minimum;
        root.getComponent<Canvas>()->layout(input.screenSize());
        const Node* hit = root.getComponent<Canvas>()->raycast(c.at);
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->name(), c.hit) << c.minimum << " at " << c.at.x << "," << c.at.y;
    }
    (void)icon;
    scene.setService<eng::TouchTargets>(nullptr);
}

TEST_F(UiTest, CanvasesAreDrawnAndHitInOrder) {
    auto make = [&](const char* name, eng::CanvasMode mode, int layer, int order) {
        auto& c = *canvas(order, name).getComponent<Canvas>();
        c.mode = mode;
        c.sortingLayer = layer;
        return &c;
    };
    Canvas* a = make("a", eng::CanvasMode::overlay, 0, 5);
    Canvas* b = make("b", eng::CanvasMode::overlay, 0, -1);
    Canvas* c = make("c", eng::CanvasMode::camera, 2, 0);
    Canvas* d = make("d", eng::CanvasMode::camera, 1, 9);
    make("off", eng::CanvasMode::overlay, 0, 100)->node().setActive(false);
    const auto lists = eng::buildCanvasDrawLists(scene, {1280, 720});
    std::vector<const Canvas*> drawn;
    for (const auto& l : lists) drawn.push_back(l.canvas);
    EXPECT_EQ(drawn, (std::vector<const Canvas*>{d, c, b, a}));
    EXPECT_EQ(eng::canvasesInHitOrder(scene), (std::vector<Canvas*>{a, b, c, d}));
}

TEST_F(UiTest, CanvasesAreFoundInTreeOrderWhereverTheyMove) {
    // Nested, moved among their siblings, hidden, disabled, in another scene or in none.
    Node& first = scene.createNode("first");
    Node& second = scene.createNode("second");
    Canvas* outer = &first.addComponent<Canvas>();
    Node& inner = first.createChild("holder").createChild("inner");
    Canvas* deep = &inner.addComponent<Canvas>();
    Canvas* twin = &inner.addComponent<Canvas>();
    Canvas* late = &second.addComponent<Canvas>();
    Node& hidden = scene.createNode("hidden");
    hidden.createChild("under").addComponent<Canvas>();
    hidden.setActive(false);
    eng::Scene other{3};
    other.createNode("elsewhere").addComponent<Canvas>();
    Node loose("loose");
    loose.addComponent<Canvas>();

    EXPECT_EQ(eng::canvasesInTree(scene), (std::vector<Canvas*>{outer, deep, twin, late}));
    second.setSiblingIndex(0);
    EXPECT_EQ(eng::canvasesInTree(scene), (std::vector<Canvas*>{late, outer, deep, twin}));
    // A disabled canvas is still in the tree, but takes no hits; at a tie in order the later
    // in the tree is hit first.
    deep->setEnabled(false);
    EXPECT_EQ(eng::canvasesInTree(scene), (std::vector<Canvas*>{late, outer, deep, twin}));
    EXPECT_EQ(eng::canvasesInHitOrder(scene), (std::vector<Canvas*>{twin, outer, late}));
    first.removeComponent(*outer);
    EXPECT_EQ(eng::canvasesInTree(scene), (std::vector<Canvas*>{late, deep, twin}));
    hidden.setActive(true);
    EXPECT_EQ(eng::canvasesInTree(scene).size(), 4u);
    EXPECT_EQ(eng::canvasesInTree(other).size(), 1u);
}

TEST_F(UiTest, OpacityGroupsMultiplyAndFade) {
    Node& root = canvas();
    Node& outer = fill(root, "outer");
    outer.addComponent<CanvasGroup>().alpha = 0.5f;
    Node& inner = fill(outer, "inner");
    auto& innerGroup = inner.addComponent<CanvasGroup>();
    innerGroup.alpha = 0.5f;
    Image& image = *box(inner, "image", {0, 0, 10, 10}).getComponent<Image>();
    image.color = {1, 0, 0, 0.8f};
    EXPECT_FLOAT_EQ(draw(root).quads()[0].v[0].color.a, 0.2f);
    // Tweens fade groups and images alike, through Tintable.
    eng::tween::fade(innerGroup, 0, 0.1f);
    eng::tween::fade(image, 0.25f, 0.1f);
    frame(10);
    EXPECT_FLOAT_EQ(innerGroup.alpha, 0);
    EXPECT_FLOAT_EQ(image.color.a, 0.25f);
}

TEST_F(UiTest, ImageGeometryInTheDrawList) {
    struct Case {
        const char* name;
        const char* sprite;  // "" for a solid colour
        ImageType type;
        eng::FillMethod method = eng::FillMethod::horizontal;
        eng::FillOrigin origin = eng::FillOrigin::left;
        float amount = 1;
        bool clockwise = true;
        bool center = true;
        bool preserveAspect = false;
        Vec2 size{100, 100};
        std::size_t quads;
        float area;
        std::optional<Rect> first = std::nullopt;  // the first quad, relative to the image's corner
        std::optional<Rect> firstUv = std::nullopt;  // x, top y, width, height in texture space
    };
    // "panel": 16 x 16 art pixels at uv (0.5, 0.25) size 0.25, borders of 4 (12 canvas units).
    const float tenth = 50.0f * 50.0f * std::tan(0.2f * eng::kPi) / 2;
    const Case cases[] = {
        {"sliced",
         "panel",
         ImageType::sliced,
         {},
         {},
         1,
         true,
         true,
         false,
         {90, 60},
         9,
         5400,
         Rect{0, 0, 12, 12},
         Rect{0.5f, 0.4375f, 0.0625f, 0.0625f}},
        {"sliced without its middle",
         "panel",
         ImageType::sliced,
         {},
         {},
         1,
         true,
         false,
         false,
         {90, 60},
         8,
         5400 - 66 * 36},
        {"sliced smaller than its corners",
         "panel",
         ImageType::sliced,
         {},
         {},
         1,
         true,
         true,
         false,
         {18, 18},
         4,
         324,
         Rect{0, 0, 9, 9}},
        {"filled from the left",
         "bar",
         ImageType::filled,
         eng::FillMethod::horizontal,
         eng::FillOrigin::left,
         0.25f,
         true,
         true,
         false,
         {200, 20},
         1,
         1000,
         Rect{0, 0, 50, 20},
         Rect{0, 0, 0.125f, 0.125f}},
        {"filled from the right",
         "bar",
         ImageType::filled,
         eng::FillMethod::horizontal,
         eng::FillOrigin::right,
         0.25f,
         true,
         true,
         false,
         {200, 20},
         1,
         1000,
         Rect{150, 0, 50, 20},
         Rect{0.375f, 0, 0.125f, 0.125f}},
        {"filled to nothing",
         "bar",
         ImageType::filled,
         {},
         {},
         0,
         true,
         true,
         false,
         {200, 20},
         0,
         0},
        {"a quarter turn",
         "",
         ImageType::filled,
         eng::FillMethod::radial360,
         {},
         0.25f,
         true,
         true,
         false,
         {100, 100},
         2,
         2500},
        // A tenth of a turn (36 degrees) of a square covers less than a tenth of it.
        {"a tenth",
         "",
         ImageType::filled,
         eng::FillMethod::radial360,
         {},
         0.1f,
         true,
         true,
         false,
         {100, 100},
         1,
         tenth},
        {"most of a turn the other way",
         "",
         ImageType::filled,
         eng::FillMethod::radial360,
         {},
         0.6f,
         false,
         true,
         false,
         {100, 100},
         3,
         5000 + tenth},
        {"a whole turn",
         "",
         ImageType::filled,
         eng::FillMethod::radial360,
         {},
         1,
         true,
         true,
         false,
         {100, 50},
         5,
         5000},
        {"keeping the sprite's shape",
         "bar",
         ImageType::simple,
         {},
         {},
         1,
         true,
         true,
         true,
         {100, 100},
         1,
         2500,
         Rect{0, 37.5f, 100, 25}},
    };
    Node& root = canvas();
    for (const auto& c : cases) {
        Node& n = box(root, c.name, {200, 100, c.size.x, c.size.y});
        Image& image = *n.getComponent<Image>();
        if (*c.sprite) image.setSprite("test", c.sprite);
        image.type = c.type;
        image.fillMethod = c.method;
        image.fillOrigin = c.origin;
        image.fillAmount = c.amount;
        image.clockwise = c.clockwise;
        image.fillCenter = c.center;
        image.preserveAspect = c.preserveAspect;
        const DrawList& l = draw(root);
        ASSERT_EQ(l.quads().size(), c.quads) << c.name;
        float total = 0;
        for (const auto& q : l.quads()) total += area(q);
        EXPECT_NEAR(total, c.area, 0.05f) << c.name;
        if (c.first) {
            const Rect r = listRect(l.quads()[0]);
            EXPECT_EQ((Rect{r.x - 200, r.y - 100, r.width, r.height}), *c.first) << c.name;
        }
        if (c.firstUv) {
            // The quad's bottom-left vertex takes the cell's bottom, its top-right the top.
            const auto& q = l.quads()[0];
            EXPECT_NEAR(q.v[0].uv.x, c.firstUv->x, 1e-6) << c.name;
            EXPECT_NEAR(q.v[0].uv.y, c.firstUv->y + c.firstUv->height, 1e-6) << c.name;
            EXPECT_NEAR(q.v[2].uv.x, c.firstUv->x + c.firstUv->width, 1e-6) << c.name;
            EXPECT_NEAR(q.v[2].uv.y, c.firstUv->y, 1e-6) << c.name;
        }
        if (c.type == ImageType::filled && c.method == eng::FillMethod::radial360 &&
            c.amount <= 0.5f) {
            // Clockwise from 12 o'clock: the first half turn stays right of the centre.
            for (const auto& q : l.quads())
                for (const auto& v : q.v)
                    EXPECT_GE(v.position.x, 200 + c.size.x / 2 - 1e-3) << c.name;
        }
        if (c.type == ImageType::filled && c.method == eng::FillMethod::radial360 && !c.clockwise) {
            // The other way round starts on the left.
            EXPECT_LT(l.quads()[0].v[2].position.x, 200 + c.size.x / 2) << c.name;
        }
        scene.destroy(n);
        frame();
    }
}

TEST_F(UiTest, ClippedChildrenAreNeitherDrawnOutsideNorHit) {
    Node& root = canvas();
    Node& view = box(root, "view", {100, 100, 300, 200});
    view.addComponent<eng::RectMask>();
    probe(view);
    Node& inside = box(view, "inside", {0, -100, 100, 150});  // half below the view
    probe(inside);
    const DrawList& l = draw(root);
    ASSERT_EQ(l.clips().size(), 1u);
    EXPECT_EQ(l.clips()[0], (Rect{100, 100, 300, 200}));
    EXPECT_EQ(l.quads()[0].clip, -1);  // the view itself is not clipped
    EXPECT_EQ(l.quads()[1].clip, 0);
    tap({150, 120});
    EXPECT_EQ(journal.front(), "inside:down");
    journal.clear();
    tap({150, 50});  // where the child would be, outside the view
    EXPECT_TRUE(journal.empty());
}

// --- Widgets ---------------------------------------------------------------------------------

TEST_F(UiTest, SliderFollowsTapsAndDrags) {
    Node& root = canvas();
    Node& s = box(root, "slider", {100, 100, 400, 40});
    auto& slider = s.addComponent<eng::Slider>();
    Node& handle = s.createChild("handle");
    RectLayout hl;
    hl.anchorMin = {0, 0};
    hl.anchorMax = {0, 1};
    hl.size = {20, 0};
    handle.setRect(hl);
    handle.addComponent<Image>();
    Node& fillNode = fill(s, "fill");
    fillNode.addComponent<Image>().raycast = false;
    std::vector<float> told;
    slider.onValueChanged.add([&](float v) { told.push_back(v); });
    frame();

    tap({200, 120});  // a quarter along the track
    EXPECT_FLOAT_EQ(slider.value(), 0.25f);
    EXPECT_EQ(told, (std::vector<float>{0.25f}));
    EXPECT_EQ(placed(handle), (Rect{190, 100, 20, 40}));
    EXPECT_EQ(placed(fillNode), (Rect{100, 100, 100, 40}));

    // Grabbed 5 units right of its centre: no jump, then it follows the finger.
    input.pointerDown({205, 120});
    frame();
    EXPECT_FLOAT_EQ(slider.value(), 0.25f);
    input.pointerMove({305, 120});
    frame();
    EXPECT_NEAR(slider.value(), 0.5f, 1e-5);
    input.pointerMove({900, 120});
    frame();
    EXPECT_FLOAT_EQ(slider.value(), 1.0f);
    input.pointerUp({900, 120});
    frame();
    EXPECT_EQ(told.size(), 3u);

    slider.interactable = false;
    tap({150, 120});
    EXPECT_FLOAT_EQ(slider.value(), 1.0f);
    slider.setValue(0.5f, false);
    EXPECT_EQ(told.size(), 3u);
}

TEST_F(UiTest, ToggleFlipsAndShowsItsCheckmark) {
    Node& root = canvas();
    Node& t = box(root, "toggle", {100, 100, 40, 40});
    auto& toggle = t.addComponent<eng::Toggle>();
    Node& mark = box(t, "checkmark", {8, 8, 24, 24});
    std::vector<bool> told;
    toggle.onValueChanged.add([&](bool on) { told.push_back(on); });
    frame();
    EXPECT_FALSE(mark.activeSelf());
    tap({120, 120});
    EXPECT_TRUE(toggle.isOn());
    EXPECT_TRUE(mark.activeSelf());
    tap({110, 130});  // on the checkmark: still the toggle
    EXPECT_FALSE(toggle.isOn());
    EXPECT_FALSE(mark.activeSelf());
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    toggle.setIsOn(true, false);
    EXPECT_TRUE(mark.activeSelf());
    EXPECT_EQ(told.size(), 2u);
}

TEST_F(UiTest, DropdownOpensWhereThereIsRoomAndClosesOnAnyOtherTap) {
    Node& root = canvas();
    probe(box(root, "other", {800, 500, 200, 200}));
    Node& d = box(root, "dropdown", {100, 400, 200, 40});
    auto& dropdown = d.addComponent<eng::Dropdown>();
    dropdown.options = {"Easy", "Normal", "Hard"};
    Label& caption = fill(d, "caption").addComponent<Label>();
    std::vector<int> told;
    dropdown.onValueChanged.add([&](int v) { told.push_back(v); });
    frame();
    EXPECT_EQ(caption.text, "Easy");

    tap({200, 420});
    ASSERT_TRUE(dropdown.isOpen());
    EXPECT_EQ(placed(*dropdown.listNode()), (Rect{100, 280, 200, 120}));  // below
    tap({200, 300});                                                      // the third option
    EXPECT_FALSE(dropdown.isOpen());
    EXPECT_EQ(dropdown.value(), 2);
    EXPECT_EQ(caption.text, "Hard");
    EXPECT_EQ(told, (std::vector<int>{2}));
    frame();
    EXPECT_EQ(root.child("dropdownList"), nullptr);

    // Near the bottom there is no room below: it opens above.
    d.setAnchoredPosition({100, 40});
    tap({200, 60});
    ASSERT_TRUE(dropdown.isOpen());
    EXPECT_EQ(placed(*dropdown.listNode()), (Rect{100, 80, 200, 120}));
    // A tap elsewhere closes it and goes no further.
    tap({900, 600});
    EXPECT_FALSE(dropdown.isOpen());
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(dropdown.value(), 2);
    // So does escape.
    tap({200, 60});
    ASSERT_TRUE(dropdown.isOpen());
    key(Key::escape);
    EXPECT_FALSE(dropdown.isOpen());
    EXPECT_EQ(told.size(), 1u);
}

class InputFieldTest : public UiTest {
protected:
    Node* root = nullptr;
    Node* fieldNode = nullptr;
    eng::InputField* field = nullptr;
    Label* text = nullptr;
    Node* placeholder = nullptr;
    std::vector<std::string> changes, submits, ends;

    void SetUp() override {
        root = &canvas();
        fieldNode = &box(*root, "field", {100, 100, 300, 40});
        field = &fieldNode->addComponent<eng::InputField>();
        text = &fill(*fieldNode, "text").addComponent<Label>();
        placeholder = &fill(*fieldNode, "placeholder");
        placeholder->addComponent<Label>().text = "Name";
        box(*root, "elsewhere", {600, 100, 100, 100});
        field->onValueChanged.add([&](const std::string& s) { changes.push_back(s); });
        field->onSubmit.add([&](const std::string& s) { submits.push_back(s); });
        field->onEndEdit.add([&](const std::string& s) { ends.push_back(s); });
        frame();
    }
    // The listeners write to members that go before the scene: end the editing while they live.
    void TearDown() override { events.setFocus(nullptr); }
    void focusAtEnd() { tap({395, 120}); }
};

TEST_F(InputFieldTest, FocusComesWithATapAndGoesWithATapElsewhere) {
    EXPECT_TRUE(placeholder->activeSelf());
    input.typeText("x");  // nothing has focus yet
    frame();
    EXPECT_EQ(field->text(), "");
    focusAtEnd();
    EXPECT_TRUE(field->focused());
    EXPECT_TRUE(events.wantsTextInput());
    input.typeText("ab");
    input.typeText("守护");
    frame();
    EXPECT_EQ(field->text(), "ab守护");
    EXPECT_EQ(field->caret(), 4);
    EXPECT_EQ(text->text, "ab守护");
    EXPECT_FALSE(placeholder->activeSelf());
    EXPECT_EQ(changes, (std::vector<std::string>{"ab", "ab守护"}));
    tap({650, 150});
    EXPECT_FALSE(field->focused());
    EXPECT_EQ(ends, (std::vector<std::string>{"ab守护"}));
    input.typeText("z");
    frame();
    EXPECT_EQ(field->text(), "ab守护");
}

TEST_F(InputFieldTest, EditsAtTheCaret) {
    struct Step {
        Key key = Key::none;  // none: type `text`
        std::string text = {};
    };
    struct Case {
        std::string start;
        int limit;
        std::vector<Step> steps;
        std::string text;
        int caret;
    };
    const Case cases[] = {
        {"abc", 0, {{Key::left}, {Key::backspace}}, "ac", 1},
        {"abc", 0, {{Key::home}, {Key::del}}, "bc", 0},
        {"abc", 0, {{Key::home}, {Key::right}, {Key::none, "X"}}, "aXbc", 2},
        {"abc", 0, {{Key::home}, {Key::end}, {Key::backspace}, {Key::backspace}}, "a", 1},
        {"", 0, {{Key::backspace}, {Key::del}, {Key::left}}, "", 0},
        {"ab", 0, {{Key::paste, "cd\nef"}}, "abcdef", 6},  // one line: the newline stays out
        {"", 0, {{Key::none, "<b>"}}, "<b>", 3},
        {"", 5, {{Key::none, "abcdefg"}}, "abcde", 5},
        {"abcde", 5, {{Key::paste, "xyz"}}, "abcde", 5},
        {"", 3, {{Key::none, "守护神像"}}, "守护神", 3},  // the limit counts characters, not bytes
        {"神像", 0, {{Key::left}, {Key::backspace}}, "像", 0},
    };
    for (const auto& c : cases) {
        field->characterLimit = c.limit;
        field->setText(c.start);
        focusAtEnd();
        ASSERT_EQ(field->caret(), static_cast<int>(eng::decodeUtf8(c.start).size())) << c.start;
        for (const auto& s : c.steps) {
            if (s.key == Key::none) {
                input.typeText(s.text);
                frame();
            } else {
                key(s.key, s.text);
            }
        }
        EXPECT_EQ(field->text(), c.text) << c.start;
        EXPECT_EQ(field->caret(), c.caret) << c.start;
        EXPECT_EQ(text->text, c.text);
        EXPECT_FALSE(text->richText);  // typed '<' is shown as it is
        events.setFocus(nullptr);
    }
}

TEST_F(InputFieldTest, EnterSubmitsAndEscapeOnlyEndsTheEditing) {
    int backs = 0;
    events.addBackHandler([&] {
        ++backs;
        return true;
    });
    focusAtEnd();
    input.typeText("Rin");
    frame();
    key(Key::enter);
    EXPECT_EQ(submits, (std::vector<std::string>{"Rin"}));
    EXPECT_FALSE(field->focused());
    focusAtEnd();
    key(Key::escape);
    EXPECT_FALSE(field->focused());
    EXPECT_EQ(backs, 0);
    key(Key::escape);
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(ends.size(), 2u);
}

TEST_F(InputFieldTest, CaretBlinksAtTheCaretPosition) {
    field->setText("abc");
    tap({100 + 8 + 3, 120});  // nearest the boundary after "a"
    EXPECT_EQ(field->caret(), 1);
    auto caretQuad = [&]() -> std::optional<Rect> {
        // The caret: a solid quad as wide as the caret, over the text.
        for (const DrawQuad& q : draw(*root).quads())
            if (q.texture == eng::kWhiteTexture && listRect(q).width == field->caretWidth)
                return listRect(q);
        return std::nullopt;
    };
    const auto on = caretQuad();
    ASSERT_TRUE(on.has_value());
    EXPECT_EQ(*on, (Rect{108, 124, 2, 16}));  // after the 8-unit "a", as tall as the line
    frame(static_cast<int>(field->caretBlinkRate / kFrame) + 2);
    EXPECT_FALSE(caretQuad().has_value());
}

TEST_F(UiTest, ScrollViewDragsWithinItsContentAndKeepsSomeSpeed) {
    Node& root = canvas();
    Node& view = box(root, "view", {100, 100, 300, 200});
    auto& scroll = view.addComponent<eng::ScrollView>();
    Node& content = view.createChild("content");
    RectLayout cl;
    cl.anchorMin = {0, 1};
    cl.anchorMax = {1, 1};
    cl.pivot = {0.5f, 1};
    cl.size = {0, 600};
    content.setRect(cl);
    std::vector<int> clicks(6, 0);
    for (int i = 0; i < 6; ++i) {
        Node& item = content.createChild("item" + std::to_string(i));
        RectLayout il = cl;
        il.anchoredPosition = {0, -100.0f * static_cast<float>(i)};
        il.size = {0, 100};
        item.setRect(il);
        item.addComponent<Image>();
        item.addComponent<Button>().addListener(
            [&clicks, i] { ++clicks[static_cast<std::size_t>(i)]; });
    }
    frame();
    auto y = [&] { return content.rect().anchoredPosition.y; };
    EXPECT_EQ(y(), 0);
    scroll.inertia = false;  // first where drags alone put it

    // The drag counts from where it started, past the threshold: no jump.
    path({{250, 150}, {250, 161}, {250, 311}});
    EXPECT_NEAR(y(), 150, 1e-3);
    EXPECT_EQ(clicks, std::vector<int>(6, 0));  // the pressed item let go as the list moved
    EXPECT_FALSE(content.child("item1")->getComponent<Button>()->pressed());

    struct Case {
        float by;  // pointer movement
        float y;   // where the content ends
    };
    // 600 of content in a 200 view: 0 (top) to 400 (bottom).
    for (const Case c : {Case{1000, 400}, Case{-1000, 0}, Case{120, 120}, Case{-500, 0}}) {
        const float from = c.by > 0 ? 110.0f : 290.0f;
        path({{250, from},
              {250, from + (c.by > 0 ? 11.0f : -11.0f)},
              {250, from + (c.by > 0 ? 11.0f : -11.0f) + c.by}});
        EXPECT_NEAR(y(), c.y, 1e-3) << c.by;
    }

    // A flick keeps going after the release, slows, and never passes the end.
    scroll.inertia = true;
    scroll.setNormalizedPosition({0, 1});
    input.pointerDown({250, 110});
    frame();
    for (int i = 1; i <= 5; ++i) {
        input.pointerMove({250, 110 + 20.0f * static_cast<float>(i)});
        frame();
    }
    input.pointerUp({250, 210});
    frame();
    const float released = y();
    EXPECT_GT(scroll.velocity().y, 0);
    frame(10);
    EXPECT_GT(y(), released);
    frame(600);
    EXPECT_EQ(scroll.velocity(), Vec2{});
    EXPECT_LE(y(), 400);
    const float settled = y();
    frame(5);
    EXPECT_EQ(y(), settled);

    // Items take taps where they show, and not where the view clips them.
    scroll.setNormalizedPosition({0, 1});
    tap({250, 250});
    EXPECT_EQ(clicks[0], 1);
    tap({250, 50});  // item2's place, below the view
    EXPECT_EQ(clicks[2], 0);
    EXPECT_NEAR(scroll.normalizedPosition().y, 1, 1e-6);
}

TEST_F(UiTest, ScrollViewWithoutInertiaStopsAtTheReleaseAndShowsItsPlace) {
    Node& root = canvas();
    Node& view = box(root, "view", {100, 100, 300, 200});
    auto& scroll = view.addComponent<eng::ScrollView>();
    scroll.inertia = false;
    Node& content = view.createChild("content");
    RectLayout cl;
    cl.anchorMin = {0, 1};
    cl.anchorMax = {1, 1};
    cl.pivot = {0.5f, 1};
    cl.size = {0, 600};
    content.setRect(cl);
    Node& bar = fill(view, "bar");
    bar.addComponent<Image>().raycast = false;
    scroll.scrollbar = bar.handle();
    frame();
    // A third of the content shows: the bar is a third of the track, at the top.
    EXPECT_NEAR(bar.rect().anchorMin.y, 2.0f / 3, 1e-5);
    EXPECT_NEAR(bar.rect().anchorMax.y, 1, 1e-5);

    path({{250, 110}, {250, 130}, {250, 160}, {250, 190}});
    const float released = content.rect().anchoredPosition.y;
    EXPECT_NEAR(released, 60, 1e-3);
    frame(10);
    EXPECT_EQ(content.rect().anchoredPosition.y, released);

    scroll.setNormalizedPosition({0, 0});  // the bottom
    EXPECT_EQ(content.rect().anchoredPosition.y, 400);
    EXPECT_NEAR(bar.rect().anchorMin.y, 0, 1e-5);
    EXPECT_NEAR(bar.rect().anchorMax.y, 1.0f / 3, 1e-5);
}

// On a phone the content scrolls in its own phone layout (its CompactRect): a list of rows laid
// out over the desktop's panel (content as large as the view: nothing to scroll) is a taller
// column there, dragged in that layout, while the desktop's stays as it was.
TEST_F(UiTest, ScrollViewScrollsAContentLaidOutForThePhoneInThatLayout) {
    eng::InterfaceScale phone;
    phone.compact = true;
    phone.referenceHeight = eng::kCompactReferenceHeight;
    scene.setService<eng::InterfaceScale>(&phone);
    input.setScreenSize({569, 320});  // one pixel a unit
    Node& root = canvas();
    Node& view = box(root, "view", {100, 100, 300, 200});
    auto& scroll = view.addComponent<eng::ScrollView>();
    scroll.inertia = false;
    Node& content = fill(view, "content");
    auto& tall = content.addComponent<eng::CompactRect>();
    tall.layout.anchorMin = {0, 1};
    tall.layout.anchorMax = {1, 1};
    tall.layout.pivot = {0.5f, 1};
    tall.layout.size = {0, 600};
    frame();
    EXPECT_EQ(placed(content), (Rect{100, -300, 300, 600}));  // its top at the view's

    path({{250, 110}, {250, 130}, {250, 160}, {250, 190}});
    EXPECT_NEAR(tall.layout.anchoredPosition.y, 60, 1e-3);
    EXPECT_EQ(content.rect().anchoredPosition, Vec2{});  // the desktop's layout untouched
    EXPECT_NEAR(placed(content).y, -240, 1e-3);
    scroll.setNormalizedPosition({0, 0});
    EXPECT_NEAR(tall.layout.anchoredPosition.y, 400, 1e-3);
    EXPECT_NEAR(scroll.normalizedPosition().y, 0, 1e-6);

    phone.compact = false;  // the same list on a desktop: as large as its view, it stays put
    phone.referenceHeight = eng::Canvas::kReferenceHeight;
    input.setScreenSize({1280, 720});
    frame();
    path({{250, 110}, {250, 130}, {250, 160}, {250, 190}});
    EXPECT_EQ(content.rect().anchoredPosition, Vec2{});
    EXPECT_EQ(placed(content), (Rect{100, 100, 300, 200}));
}

// --- Back and templates ----------------------------------------------------------------------

TEST_F(UiTest, EscapeGoesToTheNewestBackHandlerThatTakesIt) {
    Journal said;
    const int a = events.addBackHandler([&] {
        said.push_back("a");
        return true;
    });
    const int b = events.addBackHandler([&] {
        said.push_back("b");
        return false;  // not its business: the next one down
    });
    const int c = events.addBackHandler([&] {
        said.push_back("c");
        return true;
    });
    key(Key::escape);
    EXPECT_EQ(said, (Journal{"c"}));
    events.removeBackHandler(c);
    key(Key::escape);
    EXPECT_EQ(said, (Journal{"c", "b", "a"}));
    events.removeBackHandler(a);
    events.removeBackHandler(b);
    key(Key::escape);
    EXPECT_EQ(said.size(), 3u);
}

TEST_F(UiTest, TemplatesBuildInterfacesByName) {
    test::TempDir dir;
    dir.write("prefab/menu.json", R"({
      "name": "menu",
      "components": [ { "type": "Canvas", "sortingOrder": 3 } ],
      "children": [
        { "name": "play",
          "rect": { "anchorMin": [0.5, 0], "anchorMax": [0.5, 0], "pivot": [0.5, 0],
                    "anchoredPosition": [0, 40], "size": [240, 60] },
          "components": [
            { "type": "Image", "atlas": "test", "sprite": "panel", "imageType": "sliced" },
            { "type": "Button", "pressOffset": 3 } ],
          "children": [
            { "name": "caption", "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0] },
              "components": [ { "type": "Label", "text": "<color=#ffd700>Play</color>", "fontSize": 32,
                                "horizontal": "center", "vertical": "middle", "effect": "outline" } ] } ] }
      ]
    })");
    eng::Assets assets(dir.path());
    eng::ComponentRegistry registry;
    eng::addUiTypes(registry);
    for (const char* name : {"Canvas", "CanvasGroup", "RectMask", "Image", "Label", "Button",
                             "Slider", "Toggle", "Dropdown", "InputField", "ScrollView"})
        EXPECT_TRUE(registry.has(name)) << name;
    eng::PrefabLibrary prefabs(assets, registry);
    eng::PrefabRef menu = prefabs.load("prefab/menu");
    ASSERT_TRUE(menu);
    Node& built = menu->instantiate(scene.root());
    EXPECT_EQ(built.getComponent<Canvas>()->sortingOrder, 3);
    Label& caption = *built.find("play/caption")->getComponent<Label>();
    EXPECT_EQ(caption.horizontal, eng::HAlign::center);
    EXPECT_EQ(caption.effect, eng::TextEffect::outline);
    EXPECT_EQ(built.find("play")->getComponent<Button>()->pressOffset, 3);

    Image& image = *built.find("play")->getComponent<Image>();
    EXPECT_EQ(image.type, ImageType::sliced);
    EXPECT_TRUE(eng::readFields(
                    image, eng::Json::parse(R"({"fillMethod": "radial360", "fillOrigin": 1})"), {})
                    .empty());
    EXPECT_EQ(image.fillMethod, eng::FillMethod::radial360);
    EXPECT_EQ(image.fillOrigin, eng::FillOrigin::right);  // numbers still do
    EXPECT_EQ(eng::writeFields(image)["imageType"], "sliced");
    const auto faults =
        eng::readFields(caption, eng::Json::parse(R"({"horizontal": "centre"})"), {});
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("center"), std::string::npos) << faults[0];  // says what would do

    // Drawn: a sliced panel and outlined gold text.
    const DrawList& l = draw(built);
    EXPECT_EQ(l.quads().size(),
              9u + 4 * 9);  // 9 slices; 4 letters, each 8 outline copies and itself
    EXPECT_EQ(l.quads().back().v[0].color, (Color{1, 215.0f / 255, 0, 1}));
}

// --- Seeing it -------------------------------------------------------------------------------

// Renders a screen of every widget through the GL renderer and keeps the picture in the test
// directory (ui_showcase.png), for people to look at; checks a few pixels.
TEST_F(UiTest, ShowcaseRendersThroughTheRenderer) {
    eng::WindowOptions options;
    options.offscreen = true;
    options.vsync = false;
    auto window = eng::openWindow(options);
    if (!window) GTEST_SKIP() << "no GL on this machine";

    // A small pixel-art frame: a 12x12 panel with a 3-pixel light border and dark middle.
    std::vector<std::uint8_t> px(12 * 12 * 4);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool edge = x < 3 || y < 3 || x >= 9 || y >= 9;
            const bool rim = x == 0 || y == 0 || x == 11 || y == 11;
            const std::size_t i = static_cast<std::size_t>(y * 12 + x) * 4;
            const std::uint8_t v = rim ? 40 : edge ? 200 : 70;
            px[i] = v;
            px[i + 1] = static_cast<std::uint8_t>(edge && !rim ? 170 : v);
            px[i + 2] = static_cast<std::uint8_t>(rim ? 60 : edge ? 110 : 90);
            px[i + 3] = 255;
        }
    eng::SpriteView frameSprite;
    frameSprite.texture = textures.add(12, 12, px);
    frameSprite.size = {12, 12};
    for (float& b : frameSprite.border) b = 3;
    sprites.frames["frame"] = frameSprite;

    Node& root = canvas();
    auto label = [&](Node& parent, const std::string& name, Rect r, const std::string& t,
                     int size = 16) -> Label& {
        Label& l = box(parent, name, r, false).addComponent<Label>();
        l.text = t;
        l.fontSize = size;
        return l;
    };
    auto sliced = [&](Node& parent, const std::string& name, Rect r) -> Node& {
        Node& n = box(parent, name, r);
        n.getComponent<Image>()->setSprite("test", "frame");
        n.getComponent<Image>()->type = ImageType::sliced;
        return n;
    };
    box(root, "sky", {0, 0, 1280, 720}).getComponent<Image>()->color = {0.2f, 0.2f, 0.4f, 1};
    Node& panel = sliced(root, "panel", {40, 40, 600, 640});
    Label& title =
        label(panel, "title", {20, 560, 560, 60}, "<color=#ffd700>Idolguard</color> 守护神像", 32);
    title.horizontal = eng::HAlign::center;
    title.vertical = eng::VAlign::middle;
    title.effect = eng::TextEffect::outline;
    label(panel, "zhHant", {30, 520, 540, 20}, "繁體：守護神像，擊退敵人！");
    label(panel, "ja", {30, 496, 540, 20}, "日本語：神像をまもれ！骨と直の字形").language = "ja";
    label(panel, "wrap", {30, 400, 540, 90},
          "Word wrap keeps Latin words whole across lines, while 中文在任意两个字之间换行，"
          "<color=#ff7070>colour</color> and <size=32>size</size> tags mix in.");

    Node& play = sliced(panel, "play", {30, 320, 250, 60});
    play.addComponent<Button>();
    Label& playText = label(play, "caption", {0, 0, 250, 60}, "Play 开始", 32);
    playText.horizontal = eng::HAlign::center;
    playText.vertical = eng::VAlign::middle;
    Node& locked = sliced(panel, "locked", {310, 320, 250, 60});
    locked.addComponent<Button>().interactable = false;
    Label& lockedText = label(locked, "caption", {0, 0, 250, 60}, "Locked", 32);
    lockedText.horizontal = eng::HAlign::center;
    lockedText.vertical = eng::VAlign::middle;

    Node& s = box(panel, "slider", {30, 270, 300, 24});
    s.getComponent<Image>()->color = {0.1f, 0.1f, 0.12f, 1};
    auto& slider = s.addComponent<eng::Slider>();
    Node& sfill = fill(s, "fill");
    sfill.addComponent<Image>().color = {0.4f, 0.8f, 0.4f, 1};
    Node& handle = s.createChild("handle");
    RectLayout hl;
    hl.anchorMin = {0, 0};
    hl.anchorMax = {0, 1};
    hl.size = {18, 12};
    handle.setRect(hl);
    handle.addComponent<Image>().color = {0.95f, 0.95f, 0.9f, 1};
    slider.setValue(0.6f, false);
    label(panel, "volume", {350, 272, 200, 20}, "Volume 音量 60%");

    Node& t = sliced(panel, "toggle", {30, 210, 40, 40});
    t.addComponent<eng::Toggle>();
    box(t, "checkmark", {12, 12, 16, 16}).getComponent<Image>()->color = {0.4f, 0.9f, 0.4f, 1};
    t.getComponent<eng::Toggle>()->setIsOn(true, false);
    label(panel, "toggleText", {80, 220, 300, 20}, "Auto battle 自動戰鬥");

    Node& f = sliced(panel, "field", {30, 140, 300, 48});
    auto& field = f.addComponent<eng::InputField>();
    Node& ft = f.createChild("text");
    ft.setRect(eng::RectLayout{{0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {-24, 0}});
    ft.addComponent<Label>().vertical = eng::VAlign::middle;
    field.setText("Rin 凛");

    Node& cooldown = box(panel, "cooldown", {380, 130, 60, 60});
    cooldown.getComponent<Image>()->color = {0.25f, 0.25f, 0.3f, 1};
    Image& sweep = *box(cooldown, "sweep", {0, 0, 60, 60}).getComponent<Image>();
    sweep.type = ImageType::filled;
    sweep.fillMethod = eng::FillMethod::radial360;
    sweep.fillAmount = 0.35f;
    sweep.color = {0.9f, 0.6f, 0.2f, 1};
    Image& hp = *box(panel, "hp", {460, 150, 120, 20}).getComponent<Image>();
    hp.type = ImageType::filled;
    hp.fillAmount = 0.7f;
    hp.color = {0.8f, 0.2f, 0.2f, 1};

    Node& d = sliced(root, "dropdown", {680, 190, 300, 48});
    auto& dropdown = d.addComponent<eng::Dropdown>();
    dropdown.options = {"简体中文", "繁體中文", "English", "日本語"};
    dropdown.itemHeight = 40;
    Label& dl = label(d, "caption", {16, 0, 268, 48}, "");
    dl.vertical = eng::VAlign::middle;

    // The scroll view inside its frame, so rows never cover the frame's border.
    Node& listFrame = sliced(root, "listFrame", {680, 300, 560, 380});
    Node& view = listFrame.createChild("list");
    view.setRect(eng::RectLayout{{0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {-18, -18}});
    auto& scroll = view.addComponent<eng::ScrollView>();
    scroll.inertia = false;
    Node& content = view.createChild("content");
    content.setRect(eng::RectLayout{{0, 1}, {1, 1}, {0.5f, 1}, {}, {-12, 12 * 64.0f + 6}});
    for (int i = 0; i < 12; ++i) {
        Node& row = content.createChild("row" + std::to_string(i));
        row.setRect(eng::RectLayout{
            {0, 1}, {1, 1}, {0.5f, 1}, {0, -64.0f * static_cast<float>(i) - 6}, {0, 58}});
        row.addComponent<Image>().color =
            i % 2 ? Color{0.3f, 0.3f, 0.38f, 1} : Color{0.36f, 0.36f, 0.46f, 1};
        Label& rl =
            label(row, "text", {12, 0, 500, 56}, "Ally " + std::to_string(i + 1) + "  盟友 味方");
        rl.vertical = eng::VAlign::middle;
        rl.effect = eng::TextEffect::shadow;
    }
    label(root, "over", {680, 250, 560, 40}, "Tap 点击 タップ", 32).effect =
        eng::TextEffect::outline;
    frame();

    // Held, scrolled, open and focused, so every look shows.
    input.pointerDown({155, 390}, 1);  // a finger holds the play button
    frame();
    path({{900, 400}, {900, 415}, {900, 520}});  // scroll the list up a little
    tap({830, 214});                             // open the dropdown
    ASSERT_TRUE(dropdown.isOpen());
    events.setFocus(&field);  // a tap would close the list
    frame();

    eng::GlRenderer renderer(textures);
    ASSERT_TRUE(renderer.init());
    std::vector<const DrawList*> lists;
    for (const auto& c : eng::buildCanvasDrawLists(scene, input.screenSize()))
        lists.push_back(c.list);
    const Rect viewport{0, 0, 1280, 720};
    renderer.draw(lists, viewport, {1280, 720}, {0, 0, 0, 1});
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba;
    ASSERT_TRUE(renderer.readPixels(viewport, w, h, rgba));
    const char* base = std::getenv("IDOLGUARD_TEST_TMP");
    const std::filesystem::path out =
        std::filesystem::path(base && *base ? base
                                            : std::filesystem::temp_directory_path().string()) /
        "ui_showcase.png";
    std::filesystem::create_directories(out.parent_path());
    EXPECT_TRUE(eng::writePng(out.string(), w, h, rgba));

    auto at = [&](int x, int y) {
        const std::size_t i = (static_cast<std::size_t>(h - 1 - y) * static_cast<std::size_t>(w) +
                               static_cast<std::size_t>(x)) *
                              4;
        return std::array<int, 3>{rgba[i], rgba[i + 1], rgba[i + 2]};
    };
    EXPECT_EQ(at(5, 5), (std::array<int, 3>{51, 51, 102}));  // the sky
    // The health bar: red to 70 %, then the panel.
    EXPECT_EQ(at(40 + 460 + 60, 40 + 160), (std::array<int, 3>{204, 51, 51}));
    EXPECT_NE(at(40 + 460 + 110, 40 + 160), (std::array<int, 3>{204, 51, 51}));
    // Gold ink in the title's box.
    int gold = 0;
    for (int y = 40 + 560; y < 40 + 620; ++y)
        for (int x = 60; x < 620; ++x)
            if (at(x, y) == std::array<int, 3>{255, 215, 0}) ++gold;
    EXPECT_GT(gold, 100);
}

}  // namespace

#include "engine/render/sprite_renderer.h"
#include "engine/render/world_pass.h"
#include "engine/ui/sprite_portrait.h"

namespace {

// A rig's picture in a panel: the canvas draws the world sprites below a portrait, standing on
// the bottom centre of its rectangle, and the world pass leaves them alone.
TEST_F(UiTest, PortraitsDrawTheirWorldSpritesInsideTheInterface) {
    Node& root = canvas();
    Node& frame = box(root, "frame", {100, 50, 200, 100}, false);
    frame.addComponent<eng::SpritePortrait>().unitScale = 10;
    Node& unit = frame.createChild("unit");
    unit.setLocalScale({-2, 2, 1});  // turned and doubled, as a preview is
    auto& sprite = unit.createChild("body").addComponent<eng::SpriteRenderer>();
    sprite.atlas = "test";
    sprite.sprite = "bar";  // 32x8 art pixels: 3.2 x 0.8 units

    const DrawList& list = draw(root);
    ASSERT_EQ(list.quads().size(), 1u);
    const Rect r = listRect(list.quads()[0]);
    // Centred on x = 200, standing on y = 50; 3.2 x 2 x 10 = 64 wide, 16 high; mirrored.
    EXPECT_NEAR(std::min(r.x, r.x + r.width), 168, 1e-3);
    EXPECT_NEAR(std::abs(r.width), 64, 1e-3);
    EXPECT_NEAR(std::abs(r.height), 16, 1e-3);

    eng::WorldPass pass;
    eng::DrawList world;
    eng::DrawContext context{&sprites, &camera, {1280, 720}};
    pass.build(scene, context, world);
    EXPECT_TRUE(world.quads().empty());
}

}  // namespace
