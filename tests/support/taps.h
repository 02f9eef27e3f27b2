// A player's finger on the real screen: where an interface node lies on it, and a tap that
// reaches a node only when the node is on the screen and nothing covers it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/app.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"

namespace test {

inline eng::Vec2 screenSize(app::App& game) {
    return game.input().screenSize();
}

// Lays out every canvas for the screen, as a frame's input does.
inline void layOut(app::App& game) {
    for (eng::Canvas* c : eng::canvasesInHitOrder(game.scene())) c->layout(screenSize(game));
}

// The node's rectangle in screen pixels (origin bottom-left), after a fresh layout; an empty
// rectangle when it is not shown.
inline eng::Rect onScreen(app::App& game, const eng::Node& n) {
    layOut(game);
    const auto* canvas = n.getComponentInParent<eng::Canvas>();
    const eng::UiPlacement* at = canvas && n.activeInHierarchy() ? canvas->placementOf(n) : nullptr;
    if (!at) return {};
    const eng::Rect& r = at->rect;
    const eng::Vec2 corners[4] = {
        {r.x, r.y}, {r.x + r.width, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}};
    eng::Vec2 low = canvas->canvasToScreen(at->toCanvas.apply(corners[0])), high = low;
    for (const eng::Vec2& c : corners) {
        const eng::Vec2 p = canvas->canvasToScreen(at->toCanvas.apply(c));
        low = {std::min(low.x, p.x), std::min(low.y, p.y)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y)};
    }
    return {low.x, low.y, high.x - low.x, high.y - low.y};
}

inline bool inside(const eng::Rect& outer, const eng::Rect& r, float slack = 0.5f) {
    return r.x >= outer.x - slack && r.y >= outer.y - slack &&
           r.x + r.width <= outer.x + outer.width + slack &&
           r.y + r.height <= outer.y + outer.height + slack;
}

inline bool overlap(const eng::Rect& a, const eng::Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

inline bool wholeOnScreen(app::App& game, const eng::Rect& r) {
    const eng::Vec2 s = screenSize(game);
    return r.width > 0 && r.height > 0 && inside({0, 0, s.x, s.y}, r);
}

// What a tap in the middle of the node would reach: whether it is the node (or a part of it);
// `why` says what is in the way when it is not.
inline bool reachable(app::App& game, const eng::Node& n, std::string* why = nullptr) {
    const eng::Rect r = onScreen(game, n);
    const eng::Vec2 at = r.center();
    const eng::Vec2 s = screenSize(game);
    if (r.width <= 0 || at.x < 0 || at.y < 0 || at.x > s.x || at.y > s.y) {
        if (why)
            *why = "is not on the screen (" + std::to_string(r.x) + ", " + std::to_string(r.y) +
                   ", " + std::to_string(r.width) + " x " + std::to_string(r.height) + ")";
        return false;
    }
    auto* events = game.scene().service<eng::EventSystem>();
    eng::Node* hit = events ? events->raycastInterface(at) : nullptr;
    if (hit != &n && !(hit && n.isAncestorOf(*hit))) {
        if (why)
            *why = "is covered by " + (hit ? hit->path() : std::string("nothing that takes a tap"));
        return false;
    }
    return true;
}

// A tap in the middle of the node, pressed and released one frame apart, as a finger does.
// It fails (and taps nothing) when the node is off the screen or something else takes the tap.
inline bool tap(app::App& game, const eng::Node& n, const std::string& what) {
    std::string why;
    if (!reachable(game, n, &why)) {
        ADD_FAILURE() << what << " " << why;
        return false;
    }
    const eng::Vec2 at = onScreen(game, n).center();
    game.input().pointerDown(at);
    game.frame(app::App::kHeadlessFrameTime);
    game.input().pointerUp(at);
    game.frame(app::App::kHeadlessFrameTime);
    return true;
}

}  // namespace test
