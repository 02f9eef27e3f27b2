/*
 * Runs the home screen: starts the profile, opens the menu, leads a press on the start button
 * through to a battle, and brings the player back afterwards. That press goes through startGame,
 * startRun and createBattle, with a question, a choice of start skills or a fade between them as
 * the case needs. createBattle puts this controller's node to sleep and resetStart wakes it. The
 * shared guideStep picks the branch: 0 is the introductory battle, 1 and 2 are tutorial stages,
 * and above 2 is ordinary play. Talks share one box, and those that find it busy wait in a queue.
 */
#include "game/home/start_control.h"

#include "build_config.h"
#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "engine/scene/fields.h"
#include "engine/scene/scene.h"
#include "engine/store/store.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/battle/game_control.h"
#include "game/battle/statue_obj.h"
#include "game/core/tools.h"
#include "game/home/walker_pairs.h"
#include "game/home/weather_loop.h"
#include "game/persistence/profile_store.h"
#include "game/persistence/save_notice.h"

namespace game {

namespace {

// Accepts a null parent, so the result of a find() can be passed straight in. Looks at the named
// child only for a Label, and does nothing when either is absent.
void setLabel(eng::Node* parent, const char* child, const std::string& text) {
    eng::Node* n = parent ? parent->child(child) : nullptr;
    if (auto* label = n ? n->getComponent<eng::Label>() : nullptr) label->setText(text);
}

}  // namespace

int startControl::packageType = build::packageType;

// Hands the visitor each listed member under its name. Working state such as startedUp_, the
// waiting talks and the stored home view is left out, so a visitor does not see it.
void startControl::fields(eng::FieldVisitor& f) {
    f("saveState", saveState);
    f("guideStep", guideStep);
    f("bgmVolume", bgmVolume);
    f("sfxVolume", sfxVolume);
    f("showRocker", showRocker);
    f("codeDoneList", codeDoneList);
    f("isCode", isCode);
    f("adsStoneTimes", adsStoneTimes);
    f("haveReborn", haveReborn);
    f("UIParent", UIParent);
    f("gameParent", gameParent);
    f("statueNode", statueNode);
    f("talkNode", talkNode);
    f("shareParent", shareParent);
    f("titleGroup", titleGroup);
    f("talentLevel", talentLevel);
    f("scullNum", scullNum);
    f("hardSetNow", hardSetNow);
    f("hardCompleteNow", hardCompleteNow);
    f("expNum", expNum);
    f("scullLevel", scullLevel);
    f("startSkillPack", startSkillPack);
    f("stoneNum", stoneNum);
    f("gameMode", gameMode);
    f("endlessHigh", endlessHigh);
    f("versionSave", versionSave);
    f("numCount", numCount);
    f("playerId", playerId);
    f("bgm", bgm);
    f("ground", ground);
    f("groundBattle", groundBattle);
    f("achieveRed", achieveRed);
    f("rainNode", rainNode);
    f("snowNode", snowNode);
    f("windNode", windNode);
    f("rainSfx", rainSfx);
    f("windSfx", windSfx);
    f("skillTipsNode", skillTipsNode);
    f("setRunGroupCount", setRunGroupCount);
    f("runNPCContainer", runNPCContainer);
    f("runNPCBubbleContainer", runNPCBubbleContainer);
}

// The hub may not be there yet at this point, so startUp and createBattle look again when this
// left a null pointer.
void startControl::created() { tools = Tools::tools; }

// Skips the start when startUp has already been called directly, so a caller that passed openHome
// as false does not get the home screen opened over its own choice.
void startControl::start() {
    if (!startedUp_) startUp(true);
}

void startControl::update() { updateWalkerPairs(*this, deltaTime()); }

void startControl::startUp(bool openHome) {
    // Set before the checks below, so a start that fails for want of the hub or the save is not
    // tried a second time by start().
    startedUp_ = true;
    if (!tools) tools = Tools::tools;
    auto* store = scene().service<eng::Store>();
    if (!tools || !store) {
        eng::log::error("the home screen needs the hub and the save");
        return;
    }
    // Comes before the volumes, the buttons and the home screen, since those steps work from the
    // controller's fields, such as bgmVolume and guideStep.
    startProfile(*this, *tools, *store, versionNumber(build::version), scene().random());
    applyVolumes();
    wireHomeButtons();
    LoadExpressRewardAd();
    if (openHome) openHomeScreen();
    // Over whatever opened: a start that cannot keep the player's progress says so.
    showSaveNotice(*tools, *store);
    // Last, whichever way the game opened: nothing runs until the player is admitted.
    if (packageType != 0) startCompliance();
}

void startControl::openHomeScreen() {
    auto* store = scene().service<eng::Store>();
    // Adding 0 leaves the total as it is; the call is made for its side effects, which are saving
    // the total and refreshing the talent button.
    changeExpNum(1, 0, false);
    if (eng::Node* ui = UIParent.get()) {
        setLabel(ui->find("hardButton"), "text", tools->getLocalString("hard") + std::to_string(hardSetNow + 1));
        ui->setActive(true);
    }
    gameMode = 0;
    changeGameMode(true);
    if (eng::Node* ui = UIParent.get())
        if (eng::Node* left = ui->child("leftButton")) left->setActive(false);

    checkAchieveRed();
    if (guideStep == 1) {
        // With the flag cleared, the next press on start goes to a new run instead of asking about
        // a saved one.
        store->save("haveSaveData", false);
        tools->goGuide(100);
    } else if (guideStep == 0) {
        // A new profile begins with the introductory battle, before any home screen.
        if (eng::AudioSource* music = bgm.get()) music->stop();
        if (eng::Node* ui = UIParent.get()) ui->setActive(false);
        // The camera moves first because startGame, at guideStep 0 and with no saved run, creates
        // the battle within the same call, without a fade to hide the change of view.
        lookAtTheIntroductoryBattle();
        startGame();
        store->save("haveSaveData", false);
        // Leaves here because the music and title choices below belong to the home screen, which
        // this path has just hidden.
        return;
    } else if (guideStep == 2) {
        tools->goGuide(600);
    }
    if (eng::AudioSource* music = bgm.get()) music->stop();
    // Past the tutorial the title animation plays; during steps 1 and 2 the home music starts at
    // once and the title is hidden, leaving the screen to the guide.
    if (guideStep > 2) {
        playTitleAnimation();
    } else {
        playHomeMusic();
        if (eng::Node* title = titleGroup.get()) title->setActive(false);
    }
}

// Keeps the current view for lookAtTheHome before changing it. Call it once per introduction: a
// second call before the restore would store the battle's view as the home one. Without a camera
// nothing is stored, and the restore then does nothing.
void startControl::lookAtTheIntroductoryBattle() {
    auto* camera = scene().service<eng::Camera>();
    if (!camera) return;
    homeViewSize_ = camera->size;
    homeViewAt_ = camera->position;
    camera->size = kIntroductoryViewSize;
    // Half the height shows a quarter of the field: the camera looks down at the statue, whose
    // feet then stand just above the talk box, with the soldiers coming at it from above.
    camera->position = {0, kIntroductoryViewHeight, homeViewAt_.z};
}

void startControl::lookAtTheHome() {
    auto* camera = scene().service<eng::Camera>();
    // A stored size of 0 or less means that no home view is being held, so there is nothing to put
    // back.
    if (!camera || homeViewSize_ <= 0) return;
    camera->size = homeViewSize_;
    camera->position = homeViewAt_;
    // Marks the stored view as used, so a later call cannot move the camera again.
    homeViewSize_ = 0;
}

void startControl::playHomeMusic() {
    if (eng::AudioSource* music = bgm.get()) {
        music->setClip("voice/mainBgm");
        music->play();
    }
}

// Changes the step in memory and in the store together, so that the next launch resumes at the
// same step. Without a store only the running game knows of it.
void startControl::setGuideStep(int step) {
    guideStep = step;
    if (auto* store = scene().service<eng::Store>()) store->save("guideStep", std::int32_t{step});
}

void startControl::applyVolumes() {
    if (eng::AudioSource* music = bgm.get()) music->setVolume(bgmVolume);
    applyWeatherLoopVolume();
}

// Where a source has a weatherLoop beside it, the setting goes to that component's volume field
// and the source itself is left alone; only a source without one is set directly.
void startControl::applyWeatherLoopVolume() {
    for (const auto& loop : {rainSfx, windSfx})
        if (eng::AudioSource* source = loop.get()) {
            if (auto* follower = source->node().getComponent<weatherLoop>()) follower->volume = sfxVolume;
            else source->setVolume(sfxVolume);
        }
}

void startControl::wireHomeButtons() {
    eng::Node* ui = UIParent.get();
    if (!ui) return;
    // The listeners hold a handle rather than a raw pointer, so a press that comes after the
    // controller is gone does nothing.
    eng::Handle<startControl> self = handleAs<startControl>();
    auto wire = [&](const char* path, std::function<void(startControl&)> action) {
        eng::Node* n = ui->find(path);
        auto* button = n ? n->getComponent<eng::Button>() : nullptr;
        if (!button) return;
        // Clearing first keeps a repeated wiring from running an action twice for one press. It
        // also removes listeners added elsewhere, so others must be added after this call.
        button->removeAllListeners();
        button->addListener([self, action] {
            if (self) action(*self);
        });
    };
    wire("startButton", [](startControl& sc) { sc.startGame(); });
    wire("talentButton", [](startControl& sc) { sc.showTalent(); });
    wire("hardButton", [](startControl& sc) { sc.showCurse(); });
    wire("achieveButton", [](startControl& sc) { sc.showAchieve(); });
    wire("settingButton", [](startControl& sc) { sc.showSettingButton(); });
    wire("leftButton", [](startControl& sc) {
        sc.tools->playAudio("click");
        sc.changeGameMode(true);
    });
    wire("rightButton", [](startControl& sc) {
        sc.tools->playAudio("click");
        sc.changeGameMode(false);
    });
}

// Left is mode 0, with the hard level and its best result; right is mode 1, with the endless
// record. Only the arrow that leads to the other mode is shown. The mode is set even when there is
// no UI to update.
void startControl::changeGameMode(bool left) {
    gameMode = left ? 0 : 1;
    eng::Node* ui = UIParent.get();
    if (!ui) return;
    auto show = [ui](const char* path, bool visible) {
        if (eng::Node* n = ui->find(path)) n->setActive(visible);
    };
    show("leftButton", !left);
    show("rightButton", left);
    show("endlessTips", !left);
    show("hardButton", left);
    show("startButton/back/bestHard", left);
    show("startButton/back/bestCup", !left);
    setLabel(ui->find("startButton"), "text", tools->getLocalString(left ? "gameMode0" : "gameMode1"));
    if (left) {
        // Levels count from 0 inside and from 1 on screen: a hardCompleteNow of 0 shows as 1 and 4
        // shows as 5, while -1 means none completed and gets its own text.
        setLabel(ui->find("startButton/back"), "bestHard",
                 hardCompleteNow == -1 ? tools->getLocalString("noHardHigh")
                                       : tools->getLocalString("hardHigh") + std::to_string(hardCompleteNow + 1));
    } else {
        setLabel(ui->find("startButton/back/bestCup"), "num", std::to_string(endlessHigh));
    }
}

// Type 0 spends and any other type adds. The result is true only for a spend that went through, so
// adding returns false too. Spending the exact balance is allowed and leaves 0; a larger price
// shows a tip and takes nothing.
bool startControl::changeExpNum(int type, int num, bool useRatio) {
    bool result = false;
    if (type != 0) {
        const auto& bonus = tools->constConfig.at(0).hardExpAddRatio;
        // Level 0 earns no bonus, so level n reads entry n - 1. With hardSetNow 2 and a second
        // entry of 0.5, 5 becomes 7.5 and is cut to 7. A level beyond the table earns the plain
        // amount, as does a call without useRatio.
        if (useRatio && hardSetNow != 0 && static_cast<std::size_t>(hardSetNow - 1) < bonus.size())
            expNum += static_cast<int>(static_cast<float>(num) * (1 + bonus[static_cast<std::size_t>(hardSetNow - 1)]));
        else
            expNum += num;
    } else if (expNum < num) {
        tools->showSmallTips(tools->getLocalString("noCup"));
    } else {
        expNum -= num;
        result = true;
    }
    if (auto* store = scene().service<eng::Store>()) store->save("expNum", std::int32_t{expNum});
    resetTalentButton();
    return result;
}

// Decides between a new run and a saved one. A missing store or a missing flag counts as no saved
// run.
void startControl::startGame() {
    if (guideStep != 0) tools->playAudio("click");
    auto* store = scene().service<eng::Store>();
    const bool saved = store && store->tryLoad<bool>("haveSaveData").value_or(false);
    if (!saved) {
        startRun(false);
        return;
    }
    eng::Node* ui = UIParent.get();
    // With no UI to hang the question on, the saved run is loaded without asking.
    if (!ui) {
        startRun(true);
        return;
    }
    eng::Handle<startControl> self = handleAs<startControl>();
    eng::Node* ask = tools->setAAsk(*ui, "askLoad", {"yes", "no"},
                   {[self](eng::Node& ask) {
                        ask.scene()->destroy(ask);
                        if (self) self->startRun(true);
                    },
                    [self, store](eng::Node& ask) {
                        ask.scene()->destroy(ask);
                        if (!self) return;
                        // The flag is cleared as soon as the player says no, without waiting for
                        // the start skills to be chosen, so the old run is not offered again.
                        self->startRun(false);
                        store->save("haveSaveData", false);
                    }});
    // The saved run may be of the other mode than the one chosen on the home screen: say which.
    const int savedMode = store->tryLoad<std::int32_t>("gameMode").value_or(0);
    // Replaces the text that setAAsk was given. A saved mode of 1 puts the coloured text of
    // gameMode1 on the first line and the question below it; a save without a mode counts as 0.
    if (ask)
        setLabel(ask, "des", "<color=#ffcd75>" + tools->getLocalString("gameMode" + std::to_string(savedMode)) + "</color>\n" +
                     tools->getLocalString("askLoad"));
}

// Three ways into createBattle: the introduction goes at once, a saved run goes through the fade,
// and a new run goes through the choice of skills and then the fade. Only the last passes start
// skills on; the other two pass an empty list.
void startControl::startRun(bool load) {
    eng::Handle<startControl> self = handleAs<startControl>();
    auto create = [self, load] {
        if (self) self->createBattle({}, load);
    };
    if (!load && guideStep == 0) {
        create();  // the introductory battle starts at once, without a fade
        return;
    }
    if (load) {
        tools->loadBlack(create);
        return;
    }
    showChooseStartSkill([self](const std::vector<std::array<int, 2>>& chosen) {
        if (!self) return;
        // Done as soon as the choice is made, before the fade; the same choice is then carried
        // through the fade and handed to the battle.
        self->useStartSkillCards(chosen);
        self->tools->loadBlack([self, chosen] {
            if (self) self->createBattle(chosen, false);
        });
    });
}

// Opens a talk, or queues it when the box is already showing one that waits for a press. The flag
// alone does not decide this: the box and its next button must both be active, otherwise the new
// talk replaces the one shown.
void startControl::showTalkNode(const std::string& headName, const std::string& speaker, const std::string& dialog,
                                bool close, noFactorCall callBack) {
    eng::Node* box = talkNode.get();
    if (!box) {
        eng::log::once(eng::log::Level::error, "the home controller has no talk box");
        // The callback still runs without a box, so whatever was to follow the talk, such as
        // showing the home UI, is not lost.
        if (callBack) callBack();
        return;
    }
    WaitingTalk talk{headName, speaker, dialog, close, std::move(callBack)};
    // (A talk shown without its next button, the introductory battle's, waits for nothing.)
    const eng::Node* shownNext = box->child("next");
    if (talkAwaitsPress_ && box->activeSelf() && shownNext && shownNext->activeSelf()) {
        talksWaiting_.push_back(std::move(talk));
        return;
    }
    openTalk(talk);
}

// Fills the box and gives its next button a listener for this talk alone. It does not check for an
// open talk, so go through showTalkNode unless the box is known to be free.
void startControl::openTalk(const WaitingTalk& talk) {
    eng::Node* box = talkNode.get();
    if (!box) return;
    box->setActive(true);
    talkAwaitsPress_ = true;
    setLabel(box, "name", talk.speaker);
    setLabel(box, "des", talk.dialog);
    if (eng::Node* next = box->child("next")) {
        next->setActive(true);
        if (auto* button = next->getComponent<eng::Button>()) {
            // The button is shared by all talks; without this a press would also run the callbacks
            // of earlier ones.
            button->removeAllListeners();
            eng::Handle<eng::Node> boxHandle = box->handle();
            eng::Handle<startControl> self = handleAs<startControl>();
            Tools* hub = tools;
            button->addListener([self, boxHandle, close = talk.close, callBack = talk.callBack, hub] {
                if (hub) hub->playAudio("click");
                // Cleared before the callback, so that a talk opened by the callback finds the box
                // free. If A is open with B waiting and A's callback shows D, D opens at once and
                // B comes after D's press.
                if (self) self->talkAwaitsPress_ = false;
                // The box closes before the callback runs; the other way round, this would hide a
                // talk that the callback had just opened.
                if (close && boxHandle) boxHandle->setActive(false);
                if (callBack) callBack();
                // The talk went on into one of its own, or the next that waited comes now.
                if (!self || self->talkAwaitsPress_ || self->talksWaiting_.empty()) return;
                // Moved out of the queue before the pop, since openTalk takes a reference and the
                // pop destroys the element at the front.
                WaitingTalk next = std::move(self->talksWaiting_.front());
                self->talksWaiting_.pop_front();
                self->openTalk(next);
            });
        }
    }
    if (eng::Node* head = box->child("head")) {
        // An empty name hides the portrait and leaves the old picture in place, unseen, until a
        // talk with a name sets it.
        head->setActive(!talk.headName.empty());
        if (auto* image = head->getComponent<eng::Image>(); image && !talk.headName.empty()) image->sprite = talk.headName;
    }
}

// Waiting talks are discarded without running their callbacks, so nothing that must happen should
// hang on a talk that can be dropped here.
void startControl::dropTalks() {
    talksWaiting_.clear();
    talkAwaitsPress_ = false;
    if (eng::Node* box = talkNode.get()) box->setActive(false);
}

// Swaps the home scenery for the battlefield, readies the statue, then places the battle and
// starts it. Returns null when the hub, gameParent or the battle controller is absent; the first
// two are checked before anything on screen changes.
gameControl* startControl::createBattle(const std::vector<std::array<int, 2>>& startSkill, bool load) {
    if (!tools) tools = Tools::tools;
    eng::Node* parent = gameParent.get();
    if (!tools || !parent) {
        eng::log::error("a battle cannot be created: the home controller has no hub or no gameParent");
        return nullptr;
    }
    clearWalkers(*this);
    cutTitleShort();
    if (eng::Node* n = ground.get()) n->setActive(false);
    if (eng::Node* n = groundBattle.get()) n->setActive(true);
    if (eng::Node* n = UIParent.get()) n->setActive(false);
    if (eng::Node* statue = statueNode.get()) {
        statue->setActive(true);
        // Removes the statueObj left on the shared statue node by an earlier battle, so that it
        // does not carry over into this one.
        if (auto* old = statue->getComponent<statueObj>()) scene().destroy(*old);
        // A statue broken in the introduction comes back recast.
        if (auto* sprite = statue->getComponentInChildren<eng::SpriteRenderer>(true)) sprite->sprite = "statue";
    }
    eng::Node* battle = tools->setAObject(tools->loadPrefab("mainGame"), *parent, {0, 0});
    gameControl* gc = battle ? battle->getComponent<gameControl>() : nullptr;
    if (!gc) {
        eng::log::error("the template \"mainGame\" has no battle controller");
        return nullptr;
    }
    // The home screen sleeps while the battle runs; the battle wakes it on its way out.
    node().setActive(false);
    gc->initGame(this, startSkill, gameMode, load);
    return gc;
}

// Codes 101, 102 and 103 start rain, snow and wind, and -1, -2 and -3 stop them. Each kind is
// switched on its own, so several can run together. Wind is drawn by a second RainEffect with its
// rain left unset here, and snow has no sound loop.
void startControl::changeWeatherEffect(int type) {
    eng::RainEffect* rain = rainNode.get();
    eng::SnowEffect* snow = snowNode.get();
    eng::RainEffect* wind = windNode.get();
    // A loop with a follower fades with its picture; one without is switched outright.
    auto loop = [](const eng::Handle<eng::AudioSource>& source, const char* clip, bool on) {
        eng::AudioSource* s = source.get();
        if (!s) return;
        auto* follower = s->node().getComponent<weatherLoop>();
        if (!on) {
            // With a follower the source is left playing here, as stopping it would cut off the
            // fade.
            if (!follower) s->stop();
            return;
        }
        s->loop = true;
        s->setClip(std::string("voice/") + clip);
        if (follower) follower->begin();
        else s->play();
    };
    switch (type) {
        case 101:
            if (rain) {
                rain->master = 1;
                rain->rain = 1;
                rain->fog = 0.3f;
                // Stopping clears the flashes; a storm that comes back brings them again.
                rain->lightning = kStormLightning;
            }
            loop(rainSfx, "bigRain", true);
            break;
        case 102:
            if (snow) {
                snow->master = 1;
                snow->snow = 1;
                snow->fog = 0.3f;
                // Stopping clears the cover; it settles again with every snowfall.
                snow->snowLevel = kSnowCover;
            }
            break;
        case 103:
            if (wind) {
                wind->master = 1;
                wind->fog = 1;
                wind->wind = 1;
            }
            loop(windSfx, "bigWind", true);
            break;
        case -1:
            if (rain) rain->master = rain->fog = rain->lightning = rain->rain = rain->wind = 0;
            loop(rainSfx, "bigRain", false);
            break;
        case -2:
            if (snow) snow->master = snow->fog = snow->snow = snow->snowLevel = snow->wind = 0;
            break;
        case -3:
            if (wind) wind->master = wind->fog = wind->lightning = wind->rain = wind->wind = 0;
            loop(windSfx, "bigWind", false);
            break;
        default:
            // An unknown code changes nothing, so the slant is not worked out again either.
            return;
    }
    leanWithTheWind();
}

// Runs after each start or stop, so the order of the weathers does not matter. Rain (101) followed
// by wind (103) gets kRainLean on the second call, and -3 sets it back to 0 while the rain goes
// on. Effects whose master is 0 are left alone.
void startControl::leanWithTheWind() {
    // While the wind blows it also slants the rain and drives the snow.
    const eng::RainEffect* wind = windNode.get();
    const bool blowing = wind && wind->master > 0;
    if (eng::RainEffect* rain = rainNode.get(); rain && rain->master > 0) rain->wind = blowing ? kRainLean : 0;
    if (eng::SnowEffect* snow = snowNode.get(); snow && snow->master > 0) snow->wind = blowing ? kSnowDrift : 0;
}

// Brings the home screen back after a battle. With handExit the UI returns at once. Otherwise a
// talk comes first, and the UI returns from its callback: two talks and the first tutorial step
// after the introduction, one line on the result after other battles.
void startControl::resetStart(bool handExit) {
    node().setActive(true);
    checkAchieveRed();
    if (eng::AudioSource* music = bgm.get()) {
        music->setClip("voice/mainBgm");
        music->play();
    }
    // Puts the seat and the battlefield's sprites back to plain white at full opacity, so that no
    // tint from the battle is carried into the next one.
    if (eng::Node* seat = scene().find("seat"))
        if (auto* sprite = seat->getComponentInChildren<eng::SpriteRenderer>(true)) sprite->color = {1, 1, 1, 1};
    if (eng::Node* field = scene().find("groundBattle"))
        for (auto* sprite : field->getComponentsInChildren<eng::SpriteRenderer>(true)) sprite->color = {1, 1, 1, 1};
    // Goes through -1, -2 and -3, stopping every kind of weather whether or not it was running.
    for (int weather = -1; weather >= -3; --weather) changeWeatherEffect(weather);
    // Until the home screen has a ground of its own, the battlefield's stays under it.
    if (eng::Node* home = ground.get()) {
        home->setActive(true);
        if (eng::Node* field = groundBattle.get()) field->setActive(false);
    }
    eng::Node* ui = UIParent.get();
    if (ui) ui->setActive(false);
    // A talk the battle had open goes with it; left open it would cover the start button.
    dropTalks();

    Tools* hub = tools;
    eng::Handle<eng::Node> uiHandle = ui ? ui->handle() : eng::Handle<eng::Node>();
    eng::Handle<startControl> self = handleAs<startControl>();
    if (handExit) {
        if (ui) ui->setActive(true);
        if (guideStep == 2) hub->goGuide(600);
    } else if (guideStep == 0) {
        lookAtTheHome();
        showTalkNode("god", hub->getLocalString("god"), hub->getLocalString("guideGodTalk100"), true, [self, hub, uiHandle] {
            if (!self) return;
            self->showTalkNode("pastSoldier", hub->getLocalString("pastSoldier"),
                               hub->getLocalString("guidePastSoldierTalk100"), true, [self, hub, uiHandle] {
                                   if (!self) return;
                                   if (uiHandle) uiHandle->setActive(true);
                                   // The step moves from 0 to 1 only once both talks have been
                                   // pressed through, so leaving the game before that repeats the
                                   // introduction.
                                   self->guideStep = 1;
                                   if (auto* store = self->scene().service<eng::Store>())
                                       store->save("guideStep", std::int32_t{1});
                                   hub->goGuide(100);
                               });
        });
    } else {
        // A statue that is still active means the battle was won. A win with a draw of 2 shows the
        // text winBackTalk2, a loss loseBackTalk2.
        const bool won = statueNode && statueNode->activeSelf();
        const std::string key = (won ? "winBackTalk" : "loseBackTalk") + std::to_string(scene().random().range(0, 3));
        showTalkNode("god", hub->getLocalString("god"), hub->getLocalString(key), true, [self, hub, uiHandle] {
            if (uiHandle) uiHandle->setActive(true);
            if (self && self->guideStep == 2) hub->goGuide(600);
        });
    }
    // Kept until after the result is read above; hidden any earlier, each battle would count as
    // lost.
    if (eng::Node* statue = statueNode.get()) statue->setActive(false);
    // The home screen comes back in mode 0, even after an endless run, with its best result read
    // afresh.
    changeGameMode(true);
}


}  // namespace game
