#include "app/bot/screen_view.h"

#include <cmath>

#include "engine/render/camera.h"
#include "engine/scene/scene.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"

namespace bot {
namespace {

// Soldiers and the allies' figures carry these tags on their root nodes.
constexpr std::string_view kEnemyTag = "enemy";
constexpr std::string_view kAllyTag = "npc";
// The depth of the ground plane the camera looks at.
constexpr float kGroundDepth = 0;

bool isAbove(const eng::Node& ancestor, const eng::Node* n) {
    for (; n; n = n->parent())
        if (n == &ancestor) return true;
    return false;
}

std::string pathOf(const eng::Node& n) {
    std::vector<const eng::Node*> chain;
    for (const eng::Node* p = &n; p && p->parent(); p = p->parent()) chain.push_back(p);
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!out.empty()) out += '/';
        out += (*it)->name();
    }
    return out;
}

}  // namespace

bool Pressable::named(std::string_view name) const {
    const auto slash = path.rfind('/');
    return std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1) == name;
}

bool Pressable::within(std::string_view ancestor) const {
    std::string_view rest(path);
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        if (slash == std::string_view::npos) return false;  // the last name is the node itself
        if (rest.substr(0, slash) == ancestor) return true;
        rest.remove_prefix(slash + 1);
    }
    return false;
}

const Pressable* ScreenView::find(std::string_view name) const {
    for (const auto& p : pressables)
        if (p.named(name)) return &p;
    return nullptr;
}

const Pressable* ScreenView::find(std::string_view ancestor, std::string_view name) const {
    for (const auto& p : pressables)
        if (p.named(name) && p.within(ancestor)) return &p;
    return nullptr;
}

bool ScreenView::onField(eng::Vec2 p) const {
    return p.x >= 0 && p.y >= 0 && p.x <= screen.x && p.y <= screen.y;
}

const eng::Node* ScreenView::shown(std::string_view path) const {
    for (const eng::Node* from : {root.get(), battleInterface.get()}) {
        const eng::Node* n = from ? from->find(path) : nullptr;
        if (n && n->activeInHierarchy()) return n;
    }
    return nullptr;
}

ScreenReader::ScreenReader(eng::Scene& scene, eng::EventSystem& events) : scene_(scene), events_(events) {}

ScreenView ScreenReader::read(eng::Vec2 screen) {
    ScreenView view;
    view.screen = screen;
    view.root = scene_.root().handle();
    if (eng::Node* ui = scene_.find("gameParent/mainGame/battleCanvas/UIParent")) view.battleInterface = ui->handle();
    readInterface(view);
    readField(view);
    readStick(view);
    eng::EventSystem* events = &events_;
    view.reachesField = [events, screen = view.screen](eng::Vec2 p) {
        if (p.x < 0 || p.y < 0 || p.x > screen.x || p.y > screen.y) return false;
        // The battle's touch layer lies under every other part of its interface.
        const eng::Node* top = events->raycastInterface(p);
        return !top || top->name() == "touchSkillNode";
    };
    return view;
}

void ScreenReader::readInterface(ScreenView& view) {
    std::vector<Pressable> candidates;
    std::vector<eng::Vec2> centres;
    for (eng::Canvas* canvas : eng::canvasesInTree(scene_)) {
        canvas->layout(view.screen);
        if (canvas->node().name() == "battleCanvas") view.battle = true;
        canvas->node().forEach(
            [&](eng::Node& n) {
                if (n.name() == "guideNode") view.guide = true;
                // What a tap presses: buttons and toggles.
                const eng::Selectable* widget = n.getComponent<eng::Button>();
                if (!widget) widget = n.getComponent<eng::Toggle>();
                if (!widget || !widget->isInteractable()) return;
                const eng::UiPlacement* at = canvas->placementOf(n);
                if (!at) return;
                const eng::Vec2 centre = canvas->canvasToScreen(at->toCanvas.apply(at->rect.center()));
                // A finger cannot press what lies off the screen.
                if (!view.onField(centre)) return;
                const eng::Vec2 size = canvas->canvasToScreen({at->rect.width, at->rect.height});
                candidates.push_back({n.handle(), pathOf(n), centre, size});
                centres.push_back(centre);
            },
            false);
    }
    // Only what a finger there would really press: nothing lies over it.
    const std::vector<eng::Node*> hits = events_.raycastInterface(centres);
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (eng::Node* n = candidates[i].node.get(); n && isAbove(*n, hits[i]))
            view.pressables.push_back(std::move(candidates[i]));
}

// Where a player sees a soldier: its feet, or, when they are past the screen's edge (a big
// soldier thrown back below the statue), the nearest point of its body toward its head that is
// on the screen. A soldier wholly off the screen is not seen.
std::optional<eng::Vec2> ScreenReader::visiblePart(const ScreenView& view, eng::Vec2 feet, eng::Vec2 head) {
    if (view.onField(feet)) return feet;
    constexpr float kInset = 16;  // screen pixels inside the edge: a finger does not tap the rim
    constexpr int kSteps = 16;
    for (int i = 1; i <= kSteps; ++i) {
        const eng::Vec2 p = feet + (head - feet) * (static_cast<float>(i) / kSteps);
        if (p.x >= kInset && p.y >= kInset && p.x <= view.screen.x - kInset && p.y <= view.screen.y - kInset) return p;
    }
    return std::nullopt;
}

void ScreenReader::readField(ScreenView& view) {
    const eng::Camera* camera = scene_.service<eng::Camera>();
    if (!camera) return;
    auto toScreen = [&](const eng::Node& n) {
        const eng::Vec3 w = n.position();
        return camera->worldToScreen({w.x, w.y, kGroundDepth}, view.screen).xy();
    };
    if (eng::Node* seat = scene_.find("seat"); seat && seat->activeInHierarchy()) view.statue = toScreen(*seat);
    eng::Node* battle = scene_.find("gameParent/mainGame/enemyParent");
    if (!battle || !battle->activeInHierarchy()) return;
    std::vector<eng::Vec2> soldiers;
    for (const auto& child : battle->children()) {
        if (!child->activeInHierarchy()) continue;
        const eng::Vec2 at = toScreen(*child);
        if (child->tag() == kAllyTag) view.allies.push_back(at);
        if (child->tag() != kEnemyTag) continue;
        const eng::Node* head = child->child("node_blood");
        if (const auto seen = visiblePart(view, at, head ? toScreen(*head) : at)) soldiers.push_back(*seen);
    }
    sortSoldiers(view, soldiers);
}

namespace {

// A soldier's bar and name float over its head: the nearest of them above its feet is its own.
constexpr float kOverHeadReach = 900;  // screen pixels up from the feet (the boss of wave 15 is taller than the screen)
constexpr float kOverHeadSide = 70;    // screen pixels to either side

struct OverHead {
    eng::Vec2 at;
    float health = 1;  // the bar's fill
    bool taken = false;
    // Down means none at all: a fallen rider's bar is cut to nothing, while a boss's flag with
    // 2 of its 2,142 left still stands, and its wave waits for it (a run once went round its
    // boss for 900 s, the bot leaving the flag be).
    bool empty() const { return health <= 0; }
};

std::optional<eng::Vec2> screenCentre(const eng::Node& n) {
    const auto* canvas = n.getComponentInParent<eng::Canvas>();
    const eng::UiPlacement* at = canvas ? canvas->placementOf(n) : nullptr;
    if (!at) return std::nullopt;
    return canvas->canvasToScreen(at->toCanvas.apply(at->rect.center()));
}

OverHead* nearestOverHead(std::vector<OverHead>& marks, eng::Vec2 feet) {
    OverHead* best = nullptr;
    for (OverHead& m : marks) {
        const float up = m.at.y - feet.y;
        if (m.taken || up < 0 || up > kOverHeadReach || std::abs(m.at.x - feet.x) > kOverHeadSide) continue;
        if (!best || up < best->at.y - feet.y) best = &m;
    }
    return best;
}

}  // namespace

void ScreenReader::sortSoldiers(ScreenView& view, const std::vector<eng::Vec2>& soldiers) {
    std::vector<OverHead> bars, names;
    if (const eng::Node* parent = view.shown("bloodBarParent"))
        for (const auto& child : parent->children()) {
            if (!child->activeInHierarchy()) continue;
            const std::optional<eng::Vec2> at = screenCentre(*child);
            if (!at) continue;
            if (child->name() == "npcNameText") names.push_back({*at});
            if (child->name() != "bloodBar") continue;
            const eng::Node* progress = child->child("progress");
            const float full = child->rect().size.x;
            bars.push_back({*at, progress && full > 0 ? progress->rect().size.x / full : 1});
        }
    for (const eng::Vec2 feet : soldiers) {
        OverHead* bar = nearestOverHead(bars, feet);
        if (bar) bar->taken = true;
        OverHead* name = nearestOverHead(names, feet);
        // An empty bar is one that waits: a rider lying down until it rises, a boss behind its
        // flags. A bar with any health at all stands and fights on, however little it shows
        // (a boss of 28,800 with one left, a flag with two).
        if (bar && bar->empty()) {
            ++view.down;
            continue;
        }
        view.enemies.push_back(feet);
        if (name) {
            name->taken = true;
            view.marked.push_back(feet);
            view.markedHealth.push_back(bar ? bar->health : 1);
        }
    }
}

void ScreenReader::readStick(ScreenView& view) {
    const eng::Node* pad = view.shown("controlParent/pad");
    const auto* canvas = pad ? pad->getComponentInParent<eng::Canvas>() : nullptr;
    const eng::UiPlacement* at = canvas ? canvas->placementOf(*pad) : nullptr;
    if (!at) return;
    view.stickCentre = canvas->canvasToScreen(at->toCanvas.apply(at->rect.center()));
    view.stickHalf = canvas->canvasToScreen({at->rect.width / 2, at->rect.height / 2});
}

bool ScreenReader::toggleOn(const eng::Node* n) {
    const auto* toggle = n ? n->getComponent<eng::Toggle>() : nullptr;
    return toggle && toggle->isOn();
}

float ScreenReader::fillOf(const eng::Node* n) {
    const auto* image = n ? n->getComponent<eng::Image>() : nullptr;
    return image ? image->fillAmount : 0;
}

std::string ScreenReader::spriteOf(const eng::Node* n) {
    const auto* image = n ? n->getComponent<eng::Image>() : nullptr;
    return image ? image->sprite : std::string();
}

std::string ScreenReader::textOf(const eng::Node* n) {
    const auto* label = n ? n->getComponent<eng::Label>() : nullptr;
    return label ? label->text : std::string();
}

}  // namespace bot
