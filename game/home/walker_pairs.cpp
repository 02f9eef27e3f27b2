#include "game/home/walker_pairs.h"

#include <cmath>

#include "engine/render/sprite_renderer.h"
#include "engine/scene/scene.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"
#include "game/units/enemy_obj.h"
#include "game/units/run_npc_control.h"

namespace game {

const std::vector<std::string> selfNPCPrefab = {
    "architect", "believer_kangkai", "architect_kangkai", "believer_linse", "businessman",
    "future",    "gabriel",          "hellGuider",        "michael",        "raphael",
    "teacher",   "transport_kangkai", "transport_linse",  "uriel",          "weather"};

const std::vector<std::string> enemyWeakNPCPrefab = {
    "architect_enemy", "axe",        "believer_enemy", "bow",        "future_enemy", "magic",
    "spy_enemy",       "teacher_enemy", "transport_enemy", "weather_enemy", "vanguard0", "vanguard1",
    "vanguard2",       "vanguard3",  "vanguard4",      "vanguard5",  "vanguard6",    "vanguard7",
    "vanguard8",       "vanguard9",  "vanguard10"};

const std::vector<std::string> enemyStrongNPCPrefab = {
    "boss00", "boss01", "boss02", "boss10", "boss20", "boss21", "boss22", "boss30",
    "boss31", "boss32", "boss33", "elite0", "elite1", "elite2", "elite3", "elite4",
    "elite5", "elite6", "elite7", "elite8", "elite9", "elite10"};

const std::vector<std::string> walkerEscortPrefab = {"axe", "bow", "magic"};

namespace {

// Where a chase starts, in world units from the middle: the side that flees just beyond the
// screen's edge, where walkers also leave (runNPCControl::kExitX), the chaser further out.
constexpr float kStartIn = runNPCControl::kExitX;
constexpr float kStartOut = kStartIn + 4;
// Escorts follow the boss at this spacing.
constexpr float kEscortGap = 2;
// Feet between these heights: above the start button, and low enough that a bubble on a
// soldier's head stays under the title.
constexpr float kLowestFeet = -5;
constexpr float kHighestFeet = -1.5f;
constexpr float kSelfScale = 1.3f;
constexpr float kStrongEnemyScale = 1.8f;

const std::string& pick(const std::vector<std::string>& names, eng::Rng& random) {
    return names[static_cast<std::size_t>(random.range(0, static_cast<int>(names.size())))];
}

// The height is drawn in hundredths over the band, as a whole number like the other draws.
float drawFeetHeight(eng::Rng& random) {
    const int steps = 350;
    return kLowestFeet + (kHighestFeet - kLowestFeet) * static_cast<float>(random.range(0, steps)) / steps;
}

runNPCControl* placeWalker(const std::string& name, eng::Node& container, eng::Vec2 at, float size, bool onLeft) {
    Tools* tools = Tools::tools;
    if (!tools) return nullptr;
    eng::Node* walker = tools->setAObject(tools->loadResource("Rigmo/Rigmo_Units/" + name), container, at);
    if (!walker) return nullptr;
    // Rigs look left; those starting on the left run right.
    walker->setLocalScale({onLeft ? -size : size, size, 1});
    // Walkers keep their height, so the draw order of the battlefield's rule is set once.
    if (auto* group = walker->getComponentInChildren<eng::SortingGroup>(true))
        group->sortingOrder = kDepthOrderBase - static_cast<int>(std::lround(at.y * kDepthOrderPerUnit));
    return &walker->addComponent<runNPCControl>();
}

void destroyChildren(eng::Scene& scene, eng::Node* parent) {
    if (!parent) return;
    for (const auto& child : parent->children()) scene.destroy(*child);
}

}  // namespace

void updateWalkerPairs(startControl& sc, float dt) {
    sc.setRunGroupCount += dt;
    if (sc.setRunGroupCount < kWalkerPairEvery) return;
    sc.setRunGroupCount = 0;
    createWalkerPair(sc, sc.scene().random());
}

void clearWalkers(startControl& sc) {
    destroyChildren(sc.scene(), sc.runNPCContainer.get());
    destroyChildren(sc.scene(), sc.runNPCBubbleContainer.get());
}

void createWalkerPair(startControl& sc, eng::Rng& random) {
    eng::Node* container = sc.runNPCContainer.get();
    if (!container) return;
    const bool strong = random.range(0, 100) >= 50;
    const bool onLeft = random.range(0, 100) < 50;
    const float y = drawFeetHeight(random);
    const std::string& selfName = pick(selfNPCPrefab, random);
    const std::string& enemyName = pick(strong ? enemyStrongNPCPrefab : enemyWeakNPCPrefab, random);

    const float out = onLeft ? -kStartOut : kStartOut;
    const float in = onLeft ? -kStartIn : kStartIn;
    runNPCControl* own = placeWalker(selfName, *container, {strong ? in : out, y}, kSelfScale, onLeft);
    runNPCControl* enemy =
        placeWalker(enemyName, *container, {strong ? out : in, y}, strong ? kStrongEnemyScale : 1.0f, onLeft);

    if (strong && enemyName.find("boss") != std::string::npos) {
        const float behind = onLeft ? -kEscortGap : kEscortGap;
        for (int i = 1; i < random.range(5, 10); ++i)
            if (runNPCControl* escort = placeWalker(pick(walkerEscortPrefab, random), *container,
                                                    {out + behind * static_cast<float>(i), y}, 1, onLeft))
                escort->initNPC(false, true, &sc, 0, false);
    }

    const int talkGroup = strong ? random.range(100, 110) : random.range(0, 10);
    if (own) own->initNPC(true, !strong, &sc, talkGroup, true);
    if (enemy) enemy->initNPC(false, strong, &sc, talkGroup, true);
}

}  // namespace game
