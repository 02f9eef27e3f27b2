#include "game/home/walker_pairs.h"

#include "engine/scene/scene.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"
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

constexpr float kStartOut = 15;   // the chaser's start, beyond the edge
constexpr float kStartIn = 13;    // the fleeing side's start
constexpr float kSelfScale = 1.3f;
constexpr float kStrongEnemyScale = 1.8f;

const std::string& pick(const std::vector<std::string>& names, eng::Rng& random) {
    return names[static_cast<std::size_t>(random.range(0, static_cast<int>(names.size())))];
}

runNPCControl* placeWalker(const std::string& name, eng::Node& container, eng::Vec2 at, float size, bool onLeft) {
    Tools* tools = Tools::tools;
    if (!tools) return nullptr;
    eng::Node* walker = tools->setAObject(tools->loadResource("Rigmo/Rigmo_Units/" + name), container, at);
    if (!walker) return nullptr;
    // Rigs look left; those starting on the left run right.
    walker->setLocalScale({onLeft ? -size : size, size, 1});
    return &walker->addComponent<runNPCControl>();
}

}  // namespace

eng::Node* walkerContainer(const startControl& sc) { return sc.node().child("runNPCContainer"); }

eng::Node* walkerBubbleContainer(const startControl& sc) {
    eng::Node* home = sc.UIParent.get();
    return home ? home->child("runNPCBubbleContainer") : nullptr;
}

void createWalkerPair(startControl& sc, eng::Rng& random) {
    eng::Node* container = walkerContainer(sc);
    if (!container) return;
    const bool strong = random.range(0, 100) >= 50;
    const bool onLeft = random.range(0, 100) < 50;
    const float y = static_cast<float>(random.range(-250, 100)) / 100;
    const std::string& selfName = pick(selfNPCPrefab, random);
    const std::string& enemyName = pick(strong ? enemyStrongNPCPrefab : enemyWeakNPCPrefab, random);

    const float out = onLeft ? -kStartOut : kStartOut;
    const float in = onLeft ? -kStartIn : kStartIn;
    runNPCControl* own = placeWalker(selfName, *container, {strong ? in : out, y}, kSelfScale, onLeft);
    runNPCControl* enemy =
        placeWalker(enemyName, *container, {strong ? out : in, y}, strong ? kStrongEnemyScale : 1.0f, onLeft);

    if (strong && enemyName.find("boss") != std::string::npos) {
        const float behind = onLeft ? -1.0f : 1.0f;
        for (int i = 1; i < random.range(5, 10); ++i)
            if (runNPCControl* escort =
                    placeWalker(pick(walkerEscortPrefab, random), *container, {out + behind * static_cast<float>(i), y}, 1, onLeft))
                escort->initNPC(false, true, &sc, 0, false);
    }

    const int talkGroup = strong ? random.range(100, 110) : random.range(0, 10);
    if (own) own->initNPC(true, !strong, &sc, talkGroup, true);
    if (enemy) enemy->initNPC(false, strong, &sc, talkGroup, true);
}

}  // namespace game
