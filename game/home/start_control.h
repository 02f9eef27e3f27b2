// The home controller on the "startGame" node: the player's profile values a run needs, the
// talk box, and the creation of a battle. The home screen itself (title, buttons, talents,
// curses, settings) grows around it.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/handle.h"
#include "engine/fx/rain_effect.h"
#include "engine/fx/snow_effect.h"
#include "engine/scene/component.h"
#include "engine/scene/node.h"
#include "engine/store/store.h"
#include "engine/time/routine.h"
#include "engine/time/tween.h"
#include "game/core/guide_progress.h"
#include "game/core/sound_settings.h"

namespace game {

class Tools;
class gameControl;

class startControl : public eng::Component, public SoundSettings, public GuideProgress {
public:
    static constexpr const char* kTypeName = "startControl";
    using call = std::function<void()>;
    using noFactorCall = std::function<void()>;
    // Receives the start skills chosen on the start-skill screen, {skill id, level} each.
    using ssCall = std::function<void(const std::vector<std::array<int, 2>>&)>;

    // The build's compliance mode (0 none, any other the service, 2 with its own log-in).
    static int packageType;

    int saveState = 0;
    int guideStep = 0;
    float bgmVolume = 1;
    float sfxVolume = 1;
    bool showRocker = false;
    std::vector<std::string> codeDoneList;
    bool isCode = false;
    eng::DateTime lastDate{};
    int adsStoneTimes = 0;
    bool haveReborn = false;
    Tools* tools = nullptr;
    eng::Handle<eng::Node> UIParent;
    eng::Handle<eng::Node> gameParent;
    eng::Handle<eng::Node> statueNode;
    eng::Handle<eng::Node> talkNode;
    // Parent of the start-skill screen's detail popup, over the home screen.
    eng::Handle<eng::Node> shareParent;
    // The title logo in the world above the home screen: "kelvar", "lurrek", "pirelo".
    eng::Handle<eng::Node> titleGroup;
    std::vector<int> talentLevel;
    int scullNum = 0;
    int hardSetNow = 0;
    int hardCompleteNow = -1;
    int expNum = 0;
    std::vector<int> scullLevel;
    std::vector<std::vector<int>> startSkillPack;
    int stoneNum = 0;
    int gameMode = 0;
    int endlessHigh = 0;
    std::map<int, int> achieveState;
    float versionSave = 0;
    std::vector<int> numCount;
    std::string playerId;
    eng::Handle<eng::AudioSource> bgm;
    eng::Handle<eng::Node> ground;
    eng::Handle<eng::Node> groundBattle;
    eng::Handle<eng::Node> achieveRed;
    // The weather ambience over the battlefield: rain, snow, and a second rain effect that
    // shows only the wind's fog, with the rain and wind loops.
    eng::Handle<eng::RainEffect> rainNode;
    eng::Handle<eng::SnowEffect> snowNode;
    eng::Handle<eng::RainEffect> windNode;
    eng::Handle<eng::AudioSource> rainSfx;
    eng::Handle<eng::AudioSource> windSfx;
    // The one skill card that long presses show, on the common canvas (so a battle sees it).
    eng::Handle<eng::Node> skillTipsNode;
    // The home screen's chases (walker_pairs.h): seconds since the last pair, starting full so
    // the first pair runs on the first frame; the walkers' world parent and their bubbles' parent.
    float setRunGroupCount = 5;
    eng::Handle<eng::Node> runNPCContainer;
    eng::Handle<eng::Node> runNPCBubbleContainer;

    void fields(eng::FieldVisitor& f) override;
    void created() override;
    void start() override;
    void update() override;

    // The home screen's start-up: the profile (created on the very first start), the version
    // migration, the mode, and the tutorial's first steps — the introductory battle on a new
    // profile. With `openHome` false only the profile part runs (a battle started directly).
    void startUp(bool openHome);

    // The start button: resume the saved run (asked first) or start a new one.
    void startGame();
    // The two arrows: story (`left`) or endless mode.
    void changeGameMode(bool left);
    // The only way the profile's experience changes: 0 spend (false when too little), other
    // types earn (with the difficulty's bonus when `useRatio`).
    bool changeExpNum(int type, int num, bool useRatio);

    // Talents: the screen, and the talent button's whole experience (owned and in talents).
    void showTalent();
    void resetTalentButton();
    // Curses: the screen, and a change of the skull total by n (1, -1, or 0 to redraw).
    void showCurse();
    void changeScull(int n);
    // Settings: the home screen's button, and the panel under `parent` (in battle it keeps
    // "give up" and "exit", which close it and run their action, and hides the language).
    void showSettingButton();
    eng::Node* showSetting(eng::Node& parent, bool inBattle, call giveUp, call exit, call rocker, call close);

    // A bonus as the screens show it: "+15%", "-4".
    static std::string bonusText(float perLevel, int level, int showType);

    // The talk box: speaker, line and head picture; "next" closes it when `close` is set and
    // then runs `callBack`.
    // A talk that comes while another still waits for its press is shown after it (in the
    // order they came), or the first one's closing action would be lost.
    void showTalkNode(const std::string& headName, const std::string& speaker, const std::string& dialog, bool close,
                      noFactorCall callBack);
    // Hides the talk box and forgets the talks waiting behind it (their battle is gone).
    void dropTalks();
    // Creates the battle object from "mainGame" under `gameParent` and starts the run.
    gameControl* createBattle(const std::vector<std::array<int, 2>>& startSkill, bool load);
    // The start-skill screen before a new run (start_control_start_skill.cpp): stones draw
    // cards into the deck, up to two cards are equipped; "start" hands them to `callBack`.
    void showChooseStartSkill(ssCall callBack);

    // Reports an achievement event; true when an achievement became reached by it.
    bool checkAchieve(int checkId, const std::vector<int>& factor);
    // The red dot on the achievement button: shown while a reward waits.
    void checkAchieveRed();
    void showAchieve();
    // Switches the weather ambience of the scene: 101, 102, 103 start rain, snow or wind;
    // -1, -2, -3 stop them; any other code does nothing.
    void changeWeatherEffect(int type);
    // The rain and wind loops follow the sound volume.
    void applyWeatherLoopVolume();
    // The return from a battle to the home screen.
    void resetStart(bool handExit);
    // Skill cards (start_control_cards.cpp). A skill icon: `parent`'s image shows the skill's
    // icon, its child "back" the colour of the level skill[1].
    void renewSkillButton(eng::Node& parent, const std::array<int, 2>& skill);
    // Fills a skill card ("levelBack0", "levelBack1", "image", "typeImage", "name", "type",
    // "des") with the skill showSkill[0] at the level showSkill[1].
    void setSkillCard(eng::Node& trans, const std::array<int, 2>& showSkill);
    // The description of skill `id` at `level`: its "skillDes" text with every {code|flag}
    // replaced by a number of the skill's record.
    std::string changeSkillDes(int id, int level) const;
    // Shows the shared card `skillTipsNode` with its centre `offset` canvas units from the
    // centre of `near`, kept on the screen; returns it (null without one). The first form
    // fills it with the skill; the second leaves the filling to the caller.
    eng::Node* showSkillTips(const eng::Node& near, const std::array<int, 2>& skill, eng::Vec2 offset);
    eng::Node* placeSkillTips(const eng::Node& near, eng::Vec2 offset);
    void hideSkillTips();

    // Rewarded videos (start_control_ads.cpp): one video is kept loaded; showing it runs
    // `onReward` only when it was watched to the end.
    void LoadExpressRewardAd();
    void ShowExpressRewardAd(call onReward);
    // The loaded video, or none; and the reward of the one being shown.
    eng::Handle<eng::Node> rewardAd;
    call adsCall;
    // Whether the video on screen holds a pause of the game (released as it closes).
    bool videoPauses = false;
    // How long our own video plays before its reward is earned (unscaled seconds).
    static constexpr float kVideoSeconds = 5;

    // The compliance start-up (start_control_compliance.cpp): the game stands still until the
    // service admits the player; it may ask for a new player or for its session again.
    void startCompliance();
    void onComplianceMessage(int code);

    float effectsVolume() const override { return sfxVolume; }
    void setGuideStep(int step) override;
    // One skull more on curse `id`, as its "+" button gives (refused with a tip past the
    // unlocked difficulty).
    void raiseCurse(int id);

private:
    struct WaitingTalk {
        std::string headName, speaker, dialog;
        bool close = false;
        noFactorCall callBack;
    };
    void openTalk(const WaitingTalk& talk);
    std::deque<WaitingTalk> talksWaiting_;
    bool talkAwaitsPress_ = false;

    void openHomeScreen();
    void startComplianceSession();
    void startRun(bool load);
    void refreshTalentRow(eng::Node& row, int id);
    void refreshTalentRows(eng::Node& screen);
    void buyTalent(eng::Node& screen, int id);
    void resetTalents(eng::Node& screen);
    void storeTalentLevels();
    void refreshCurseRow(eng::Node& row, int id);
    void lowerCurse(int id);
    eng::Handle<eng::Node> curseScreen_;
    bool achievementHolds(const std::vector<int>& effect, int checkId, const std::vector<int>& factor);
    void fillAchievements(eng::Node& screen);
    void collectAchievement(eng::Node& screen, int id);
    // The reward popup: "x" + amount under the stone or the cup; a press closes it.
    void showReward(bool experience, int amount);
    void redeemCode(eng::Node& panel);
    void wireHomeButtons();
    // The start-skill screen's parts.
    void drawStartSkill(int count);
    void showDrawResult(const std::vector<int>& ids);
    void addStartSkillCard(int id);
    void renewStartSkillScreen();
    void renewStartSkillPack(int pack);
    void renewStartSkillSets();
    void renewDrawButtons();
    void renewStoneNum();
    void showStartSkillChoose(eng::Node& icon, const std::array<int, 2>& skill, int pack);
    void equipStartSkill(eng::Node& popup, const std::array<int, 2>& skill);
    void unequipStartSkill(std::size_t slot);
    void useStartSkillCards(const std::vector<std::array<int, 2>>& chosen);
    void checkDailyStone();
    void renewAdv2Stone();
    void pressAdv2Stone();
    void addStones(int n);
    eng::Handle<eng::Node> startSkillScreen_;
    std::vector<std::array<int, 2>> startSkills_;  // equipped on the open start-skill screen
    // The title's entrance (start_control_title.cpp): the pieces fly together, then the camera
    // glides down to the home screen, its music starts and its buttons appear.
    void playTitleAnimation();
    eng::Routine titleSequence();
    // A battle begun before the entrance is over (a script's, a replay's) ends it where it is:
    // its last step would bring the home's buttons back over the battle.
    void cutTitleShort();
    eng::RoutineId titleRoutine_{};
    eng::Tween cameraGlide_;
    void playHomeMusic();
    eng::Routine playVideo();
    void closeVideo();
    void applyVolumes();
    void leanWithTheWind();
    static constexpr float kStormLightning = 0.5f;
    static constexpr float kSnowCover = 0.3f;
    static constexpr float kRainLean = 0.6f;
    static constexpr float kSnowDrift = 0.8f;
    // The introductory battle is seen close up, at half the height of the home's view; the
    // home's view comes back when it ends.
    void lookAtTheIntroductoryBattle();
    void lookAtTheHome();
    static constexpr float kIntroductoryViewSize = 6;
    static constexpr float kIntroductoryViewHeight = -4;
    float homeViewSize_ = 0;
    eng::Vec3 homeViewAt_{};
    bool startedUp_ = false;
};

}  // namespace game
