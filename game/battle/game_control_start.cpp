// The battle's start-up: a new run or the run kept in the save.
#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/scene/scene.h"
#include "engine/time/routine.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/battle/game_control.h"
#include "game/battle/statue_obj.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"
#include "game/persistence/saved_bounds.h"
#include "game/powers/button_event.h"
#include "game/powers/contact_kind.h"
#include "game/powers/warning_control.h"

namespace game {

namespace {

// Undoes intList from the saving code.
std::vector<int> toInts(const eng::IntList& l) { return {l.values.begin(), l.values.end()}; }

// Accepts inner lists of any length: a missing number becomes 0 and extra ones are dropped, so {7}
// is read as {7, 0} and {1, 2, 3} as {1, 2}.
std::vector<std::array<int, 2>> toPairs(const eng::IntArrayList& l) {
    std::vector<std::array<int, 2>> out;
    for (const auto& v : l.values) out.push_back({v.size() > 0 ? v[0] : 0, v.size() > 1 ? v[1] : 0});
    return out;
}

// Elite waves are those leaving 3 by five: 3, 8, 13, ...
int eliteWavesUpTo(int wave) {
    // Adding 2 makes the division step up exactly at an elite wave: wave 2 gives 0, wave 3 gives
    // 1, wave 7 still 1, wave 8 gives 2. The max keeps a negative wave number at 0.
    return std::max(wave + 2, 0) / 5;
}

}  // namespace

// The order matters: the hub and the statue must exist before the run is resumed or started, since
// both paths use them, and newWave comes after the wiring because it saves the run and announces
// the next wave. Without a hub or a seat the method logs the error and leaves before any run state
// is set.
void gameControl::initGame(startControl* home, const std::vector<std::array<int, 2>>& startSkill, int mode,
                           bool load) {
    sc = home;
    // The scene's root is the battle node's grandparent. If it is absent or carries no hub, the
    // shared Tools::tools is used instead.
    eng::Node* root = node().parent() ? node().parent()->parent() : nullptr;
    tools = root ? root->getComponent<Tools>() : nullptr;
    if (!tools) tools = Tools::tools;
    if (!tools) {
        eng::log::error("initGame: the battle is not under the scene's root with its hub");
        return;
    }
    if (root) groundParent = root->child("groundBattle") ? root->child("groundBattle")->handle() : eng::Handle<eng::Node>();

    // The statue gets a fresh component for every run.
    eng::Node* seat = root ? root->child("seat") : scene().find("seat");
    if (!seat) {
        eng::log::error("initGame: the scene has no \"seat\" for the statue");
        return;
    }
    // The old component goes before the new one is added, so nothing of the former run's statue
    // carries over and the seat is not left with two.
    if (auto* old = seat->getComponent<statueObj>()) scene().destroy(*old);
    statueNow = seat->addComponent<statueObj>().handleAs<statueObj>();
    setUpContactRules(scene().physics());

    // Resuming is tried only when asked for. resumeRun returns false before it has changed any
    // field, so a refused save falls through to a new run with nothing half loaded.
    if (!(load && resumeRun())) startNewRun(startSkill, mode);

    changeAttackEnergy(3, 0);
    showWaveCounter();
    weatherNow = {false, false, false};
    setUpMissionLogo();
    if (eng::Node* marker = commonAttackWarningNode.get())
        if (auto* warning = marker->getComponent<warningControl>())
            warning->initWarning(tools->selfSkillConfig.at(0).areaTarget);
    showRockerControls();
    wireAttackControls();
    wireWaveStart();
    wireBackButton();
    wireBlessButtons();
    // Raises the wave number itself: a new run goes from 0 to wave 1, and a run saved with wave 7
    // finished announces wave 8.
    newWave();

    // The tutorial's changes come after newWave, which for wave 1 has already closed the
    // announcement and begun the fight.
    if (sc && sc->guideStep == 0) {
        if (eng::Node* ui = UIParent.get()) ui->setActive(false);
        guideAttackCount = 5;
        startRoutine(introductoryBattleTalk());
    } else if (sc && sc->guideStep == 1) {
        // Hiding the back button also keeps a loss of window focus from opening the settings
        // panel, since pauseForFocusLoss requires the button to be visible.
        if (eng::Node* back = backButton.get()) back->setActive(false);
        tools->goGuide(200);
        startRoutine(tutorialBattleStart());
    }
}

// Works in two passes, first checking the keys and then reading them, so that a false result
// leaves the run untouched for startNewRun. The hub and statueNow must be set beforehand.
bool gameControl::resumeRun() {
    const auto* store = scene().service<eng::Store>();
    if (!store) return false;
    // Every key of a saved run must be there with its type; otherwise the run starts anew.
    static constexpr std::pair<const char*, eng::StoreType> kRunKeys[] = {
        {"gameMode", eng::StoreType::int32},        {"battleTalentLevel", eng::StoreType::intList},
        {"battleScullLevel", eng::StoreType::intList}, {"weatherEnergy", eng::StoreType::floatArray},
        {"bloodNow", eng::StoreType::int32},        {"bloodMax", eng::StoreType::int32},
        {"handSkillPack", eng::StoreType::intArrayList}, {"statueSkillPack", eng::StoreType::intArrayList},
        {"blessSkillPack", eng::StoreType::intArrayList}, {"ringNum", eng::StoreType::int32},
        {"coinNum", eng::StoreType::int32},         {"expNumGame", eng::StoreType::int32},
        {"extraMission", eng::StoreType::intArrayList}, {"challenge", eng::StoreType::intList},
        {"rushType", eng::StoreType::intList},      {"elite", eng::StoreType::intList},
        {"enemyBlessPool", eng::StoreType::intList}, {"enemyBless", eng::StoreType::intList},
        {"wave5Boss", eng::StoreType::int32},       {"waveNum", eng::StoreType::int32}};
    for (const auto& [key, type] : kRunKeys) {
        if (store->typeOf(key) != type) {
            eng::log::error("the saved run cannot be resumed: the save's \"", key,
                            store->exists(key) ? "\" has another type" : "\" is missing", "; a new run starts");
            return false;
        }
    }

    gameMode = store->load<std::int32_t>("gameMode");
    battleTalentLevel = toInts(store->load<eng::IntList>("battleTalentLevel"));
    battleScullLevel = toInts(store->load<eng::IntList>("battleScullLevel"));
    const auto energy = store->load<eng::FloatArray>("weatherEnergy").values;
    // The field has three places whatever the stored array holds: missing values become 0 and
    // extra ones are ignored.
    for (std::size_t i = 0; i < 3; ++i) weatherEnergy[i] = i < energy.size() ? energy[i] : 0;
    handSkillPack = toPairs(store->load<eng::IntArrayList>("handSkillPack"));
    statueSkillPack = toPairs(store->load<eng::IntArrayList>("statueSkillPack"));
    blessSkillPack = toPairs(store->load<eng::IntArrayList>("blessSkillPack"));
    extraMission = toPairs(store->load<eng::IntArrayList>("extraMission"));
    challenge = toInts(store->load<eng::IntList>("challenge"));
    rushType = toInts(store->load<eng::IntList>("rushType"));
    elite = toInts(store->load<eng::IntList>("elite"));
    enemyBlessPool = toInts(store->load<eng::IntList>("enemyBlessPool"));
    enemyBless = toInts(store->load<eng::IntList>("enemyBless"));
    wave5Boss = store->load<std::int32_t>("wave5Boss");
    waveNum = store->load<std::int32_t>("waveNum");
    // A save is a file anyone can change: what it holds is kept to what the tables allow.
    saved::keepRunInBounds(*this, *tools);

    for (int i = 0; i < 3; ++i) changeWeatherEnergy(i, weatherEnergy[static_cast<std::size_t>(i)], true);
    // The maximum is bounded first because it is the upper limit for the current health: with a
    // maximum of 500, a stored 620 falls outside the range 1 to 500.
    const int bloodMax = saved::within("bloodMax", store->load<std::int32_t>("bloodMax"), 1, saved::kMostOfACurrency);
    statueNow->initStatue(this, saved::within("bloodNow", store->load<std::int32_t>("bloodNow"), 1, bloodMax), bloodMax);
    ringNum += saved::within("ringNum", store->load<std::int32_t>("ringNum"), 0, saved::kMostOfACurrency);
    changeCoin(2, saved::within("coinNum", store->load<std::int32_t>("coinNum"), 0, saved::kMostOfACurrency));
    getExp(saved::within("expNumGame", store->load<std::int32_t>("expNumGame"), 0, saved::kMostOfACurrency), false);
    // The stored wave is the last finished one, so 7 gives index 1 and 8 gives 2. The index is
    // worked out here because it has no key of its own in the save.
    eliteIndexNow = eliteWavesUpTo(waveNum);  // each finished elite wave used one
    // A run saved before the end screen told kills and coins has none counted yet.
    for (auto [key, count] : {std::pair{"runKills", &runKills}, std::pair{"runCoins", &runCoins}})
        if (store->typeOf(key) == eng::StoreType::int32) *count = store->load<std::int32_t>(key);
    return true;
}

// Sets up everything resumeRun would have read from the save. The talent and curse levels come
// first, since the starting health, the bonuses and the enemies' blessings are worked out from
// them.
void gameControl::startNewRun(const std::vector<std::array<int, 2>>& startSkill, int mode) {
    if (sc) sc->haveReborn = false;
    // Cleared in the store as well as in memory, so the former run's value is not read back later.
    storeSave("haveReborn", false);
    gameMode = mode;
    if (gameMode == 1 || !sc) {
        // Talents and curses do not act in endless runs.
        battleTalentLevel.assign(tools->talentConfig.size(), 0);
        battleScullLevel.assign(tools->curseConfig.size(), 0);
    } else {
        battleTalentLevel = sc->talentLevel;
        battleScullLevel = sc->scullLevel;
    }
    weatherEnergy = {1000, 1000, 1000};
    // The inner loop includes the level itself, so a level of 0 grants the skill once and a level
    // of 2 grants it three times.
    for (const auto& [id, level] : startSkill)
        for (int i = 0; i <= level; ++i) getASkill(id, std::nullopt, 0);

    // Single precision, truncated toward zero, as the bonus always was.
    const float healthFactor = tools->talentConfig.at(3).dataPerLevel * static_cast<float>(battleTalentLevel.at(3)) + 1;
    // With 0.25 per level and talent 3 at level 2 the factor is 1.5 and the statue starts with
    // 750; with no levels it starts with 500.
    const int health = static_cast<int>(healthFactor * 500.0f);
    statueNow->initStatue(this, health, health);
    // In an endless run the talent levels were set to zero above, so both bonuses come to 0.
    ringNum += static_cast<int>(talentBonus(10));
    changeCoin(2, static_cast<int>(talentBonus(11)));
    if (eng::Label* label = expText.get()) label->setText("0");

    makeRunPlan(*tools);
    // A curse strength of 2.5 draws three blessings, 2.0 two, 0 none.
    const float blessings = curseStrength(11);
    for (int h = 0; blessings > static_cast<float>(h); ++h) enemyGetBless();
    // No wave is finished yet; newWave saves this 0 and then counts up to the first wave.
    waveNum = 0;
}

// An endless run shows the bare wave number and swaps the cup picture, as it has no last wave;
// other runs show the number out of 21.
void gameControl::showWaveCounter() {
    eng::Label* label = waveText.get();
    const std::string num = tools->getLocalString("num") + std::to_string(waveNum);
    if (gameMode == 1) {
        if (label) label->setText(num + tools->getLocalString("wave"));
        if (eng::Node* ui = UIParent.get())
            if (eng::Node* cup = ui->child("cup"))
                if (auto* image = cup->getComponent<eng::Image>()) image->sprite = "cup_endless";
    } else if (label) {
        label->setText(num + "/21" + tools->getLocalString("wave"));
    }
}

// An existing button component is reused, so a call for a later run does not add a second one to
// the logo.
void gameControl::setUpMissionLogo() {
    eng::Image* logo = missionLogo.get();
    if (!logo) return;
    auto* press = logo->node().getComponent<buttonEvent>();
    if (!press) press = &logo->node().addComponent<buttonEvent>();
    // The callbacks hold the hub and a panel handle rather than this object, so they do not reach
    // into the controller when the logo is pressed.
    Tools* hub = tools;
    eng::Handle<eng::Node> panel = missionNode;
    // Holding the logo shows the mission while the game runs at a tenth of its speed.
    press->initButton(
        false, 0, [] {},
        [hub, panel] {
            // Press and release must pass the same amount with opposite signs, or part of the
            // slow-down would stay after the logo is let go.
            hub->changePause(0.9f);
            if (panel) panel->setActive(true);
        },
        [hub, panel] {
            hub->changePause(-0.9f);
            if (panel) panel->setActive(false);
        },
        true);
}

// Old listeners are removed first, so wiring again still leaves one action per press.
void gameControl::wireWaveStart() {
    eng::Node* tips = newWaveTipsNode.get();
    eng::Node* start = tips ? tips->child("startButton") : nullptr;
    auto* button = start ? start->getComponent<eng::Button>() : nullptr;
    if (!button) return;
    button->removeAllListeners();
    eng::Handle<gameControl> self = handleAs<gameControl>();
    button->addListener([self] {
        // Once the fight is on, a further press is ignored; otherwise it would set up the same
        // wave's enemies again.
        if (!self || self->inBattle) return;
        self->tools->playAudio("click");
        self->closeNewWaveTips();
    });
}

// Both nodes follow the one answer from rockerShown, so the stick and its aiming marker appear
// together. It is called again when the setting or the controller in use changes, and at each
// wave's start, because endWave hides both.
void gameControl::showRockerControls() {
    const bool show = rockerShown();
    if (eng::Node* n = controlParent.get()) n->setActive(show);
    if (eng::Node* n = commonAttackWarningNode.get()) n->setActive(show);
}

// The talk closes by itself after 7 seconds, so its "next" button is hidden. The home object and
// its talk box are looked up anew after the wait instead of being kept across it.
eng::Routine gameControl::introductoryBattleTalk() {
    co_await eng::wait(5);
    if (sc) {
        sc->showTalkNode("pastSoldier", tools->getLocalString("pastSoldier"), tools->getLocalString("guidePastSoldierTalk0"),
                         false, [] {});
        if (eng::Node* box = sc->talkNode.get())
            if (eng::Node* next = box->child("next")) next->setActive(false);
    }
    co_await eng::wait(7);
    if (sc)
        if (eng::Node* box = sc->talkNode.get()) box->setActive(false);
}

eng::Routine gameControl::tutorialBattleStart() {
    co_await eng::wait(1.5f);
    // The pause waits for the tutorial's first steps to end. A player who has read through
    // them already would be left paused with nothing to release it, so then there is none.
    if (tools->guideNow() != -1) tools->changePause(1);
    // Scaled time: these 8 s only run once the tutorial steps have released the pause.
    co_await eng::wait(8);
    // The game is held again while step 300 is shown, and the two skills are handed over during
    // that pause.
    tools->changePause(1);
    tools->goGuide(300);
    getASkill(1006, std::nullopt, 0);
    getASkill(3009, std::nullopt, 0);
}

// Returns 0 when there is no hub, no such talent or no stored level, so callers can add the result
// without a check. With 5 per level and level 3 it gives 15.
float gameControl::talentBonus(int k) const {
    if (!tools) return 0;
    const auto it = tools->talentConfig.find(k);
    if (it == tools->talentConfig.end()) return 0;
    // The sign is tested before the cast, because a negative number turned into an unsigned index
    // would become huge.
    const bool known = k >= 0 && static_cast<std::size_t>(k) < battleTalentLevel.size();
    const int level = known ? battleTalentLevel[static_cast<std::size_t>(k)] : 0;
    return it->second.dataPerLevel * static_cast<float>(level);
}

// A curse beyond the end of the list counts as level 0, so a level list shorter than the curse
// table is harmless.
int gameControl::scullLevel(int k) const {
    return k >= 0 && static_cast<std::size_t>(k) < battleScullLevel.size() ? battleScullLevel[static_cast<std::size_t>(k)] : 0;
}

// The result is a bonus and not a factor: callers that scale something add 1 themselves, so a
// curse at level 0 leaves their value as it was.
float gameControl::curseStrength(int k) const {
    if (!tools) return 0;
    const auto it = tools->curseConfig.find(k);
    return it == tools->curseConfig.end() ? 0 : it->second.dataEveryLevel * static_cast<float>(scullLevel(k));
}

}  // namespace game
