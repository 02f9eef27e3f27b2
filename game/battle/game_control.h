// The battle controller: runs one battle (a run) from `initGame` until the run ends. It holds
// the statue, the living enemies, the player's skills, currencies and modifiers, the plan of
// the waves and the state of missions and challenges.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "engine/core/handle.h"
#include "engine/scene/component.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"
#include "engine/store/store.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"

namespace game {

class Tools;
class enemyObj;
class statueObj;
class startControl;
struct selfSkillMeta;

class gameControl : public eng::Component {
public:
    static constexpr const char* kTypeName = "gameControl";

    using call = std::function<void(eng::Node&)>;
    using noFactorCall = std::function<void()>;
    using setMainCoroutineCall = std::function<void()>;

    Tools* tools = nullptr;
    std::vector<eng::Handle<enemyObj>> enemyNow;
    eng::Handle<eng::Node> groundParent;
    eng::Handle<eng::Node> selfBloodBar;
    eng::Handle<statueObj> statueNow;
    std::vector<std::array<int, 2>> handSkillPack;
    std::vector<std::array<int, 2>> statueSkillPack;
    std::vector<std::array<int, 2>> blessSkillPack;
    eng::Handle<eng::Node> bloodBarParent;
    eng::Handle<eng::Node> npcParent;
    eng::Handle<eng::Label> bloodNumText;
    bool inBattle = false;
    std::vector<std::array<int, 2>> extraMission;
    std::vector<int> challenge;
    std::vector<int> rushType;
    std::vector<int> elite;
    int eliteIndexNow = 0;
    float challengeTime = 0;
    float challengeTimeCount = 0;
    bool missionComplete = true;
    eng::Handle<eng::Label> waveText;
    std::vector<int> enemyBless;
    std::vector<int> enemyBlessPool;
    int wave5Boss = 0;
    std::array<float, 3> weatherEnergy{0, 0, 0};
    eng::Handle<eng::Node> UIParent;
    startControl* sc = nullptr;
    std::vector<int> battleTalentLevel;
    std::vector<int> battleScullLevel;
    int gameMode = 0;
    eng::Handle<eng::Node> controlParent;
    eng::Handle<eng::Node> commonAttackWarningNode;
    eng::Handle<eng::Node> rockerNode;
    float guideAttackCount = 0;
    bool statueSkillPauseCD = false;
    int rewardEnemyNum = 0;
    float rewardEnemyTimeCount = 0;
    float weatherRainDamageCount = 0;
    float weatherWindDamageCount = 0;
    static inline float energyRecoverTime = 30;
    eng::Handle<eng::Node> endDarkBack;
    eng::Handle<eng::Node> touchSkillNode;
    eng::Handle<eng::Node> backButton;
    int useNow = -1;
    std::vector<float> handSkillEnergyNow;
    int waveNum = 0;
    int waveRushType = 0;
    float waveRushPerTime = 0;
    int shuaCount = 0;
    eng::Handle<eng::Node> timeCountNode;
    eng::Handle<eng::Node> selfKillCountNode;
    eng::Handle<eng::Node> npcKillCountNode;
    eng::Handle<eng::Node> statueSkillButtonParent;
    eng::Handle<eng::Node> handSkillButtonParent;
    bool canStatueSkill = true;
    bool canHandSkill = true;
    bool canCommonAttack = true;
    int selfKillNum = 0;
    int npcKillNum = 0;
    float npcKillSkillCD = 0;
    float npcKillSkillCount = 0;
    int shouldKillCount = 0;
    eng::Handle<eng::Node> missionNode;
    eng::Handle<eng::Image> missionLogo;
    eng::Handle<eng::Node> newWaveTipsNode;
    bool haveSetFinal = false;
    // Choice screens can open over one another (a reward's choice over a wave's); the battle
    // stands still from the first that opens until the last closes.
    int choiceScreensOpen = 0;
    bool inBattleBeforeChoice = false;
    // Sets the battle going, or, under an open choice, once the choice closes.
    void battleGoesOn();
    float shuaTimeCount = 0;
    int waveTeamCount = 0;
    int shuaNumCount = 0;
    eng::Handle<eng::Node> yujingNode;
    static inline int commonSkillPriceBase = 100;
    static inline int buildPriceBase = 50;
    static inline int teacherPriceBase = 120;
    static inline int futurePriceBase = 50;
    static inline int guideBloodBase = 50;
    static inline int weatherPriceBase = 50;
    static inline int enemyTeacherBloodBase = 180;
    static inline int enemyFutureBloodBase = 50;
    static inline int enemyTransportBloodBase = 50;
    static inline int enemySpyBloodBase = 150;
    static inline int enemyWeatherBloodBase = 50;
    int coinNum = 0;
    eng::Handle<eng::Label> coinNumText;
    std::array<float, 3> elementDamageRatio{0, 0, 0};
    std::vector<eng::Handle<eng::Node>> handSkillButtonNode;
    std::vector<eng::Handle<eng::Node>> handSkillButtonBack;
    std::vector<eng::Handle<eng::Node>> statueSkillButtonNode;
    std::vector<eng::Handle<eng::Node>> handSkillBackNode;
    std::vector<eng::Handle<eng::Node>> statueSkillBackNode;
    float attackEnergyNow = 0;
    static inline float attackCostNow = 100;
    static inline float attackEnergyMax = 1000;
    eng::Handle<eng::Node> handSkillTips;
    eng::Handle<eng::Node> screenGfxParent;
    float statueImmuneArmorTime = 0;
    eng::Handle<eng::Node> energyArmorNode;
    int statueEnergyArmorTimes = 0;
    float statueDamageReduceRatio = 0;
    float enchantAttackAddRatio = 0;
    int statueWaveEndRecover = 0;
    float weatherWaveEndRecover = 0;
    float activeRatioAddRatio = 0;
    int handSkillEnergyRecoverRatio = 0;
    float statueSkillCDReduceRatio = 0;
    float containEffectTimeRatio = 0;
    int shotNumAdd = 0;
    float areaRatio = 0;
    float attackEnergyAddRatio = 0;
    float attackDamageAddRatio = 0;
    float attackDamageAddHandRatio = 0;
    float attackAreaAddRatio = 0;
    float allDamageRatio = 0;
    float handDamageAddRatio = 0;
    float allEnemyBloodAddRatio = 0;
    float allEnemyAttackAddRatio = 0;
    float allEnemyMoveSpeedRatio = 0;
    float allEnemyAttackSpeedRatio = 0;
    float allSkillCdSpeedHandAdd = 0;
    float statueArmorDamageReduceRatio = 0;
    float coinGetRatio = 0;
    float expGetRatio = 0;
    std::vector<int> enemyDistanceSort;
    eng::Handle<eng::Node> chooseSkillParent;
    eng::Handle<eng::Node> chooseWeatherParent;
    eng::Handle<eng::Node> blessPackButton;
    eng::Handle<eng::Label> expText;
    int expNum = 0;
    int ringNum = 0;
    // What the end screen tells of the run beside its waves and experience: the enemies struck
    // down and every coin earned (spent ones too). Kept with the saved run.
    int runKills = 0;
    int runCoins = 0;
    std::vector<eng::Handle<eng::Node>> npc;
    std::vector<eng::Handle<eng::Node>> hellNpc;
    eng::Handle<eng::Node> selfBlessSkillParent;
    eng::Handle<eng::Node> enemyBlessSkillParent;
    std::array<bool, 3> weatherNow{false, false, false};
    std::array<float, 3> weatherAttrRatio{0.5f, 0.5f, 0.5f};
    std::vector<eng::Handle<eng::Node>> weatherButton;
    float angleNow = 0;
    eng::Handle<eng::Node> lineNode;
    eng::Handle<eng::Node> angleControl;
    eng::Handle<eng::Node> getEffectParent;
    eng::Handle<eng::Node> weatherTipsNode;

    void fields(eng::FieldVisitor& f) override;
    // The battle-wide timers, once per frame while a wave is fought.
    void update() override;

    // Start-up, called once by the home controller right after it created the battle: a new
    // run with the start skills {id, level} in `gameMode`, or (`load`) the run in the save.
    void initGame(startControl* home, const std::vector<std::array<int, 2>>& startSkill, int mode, bool load);

    // The plan of a new run (missions, challenges, spawn patterns, elites, the enemy blessings
    // still to draw, the boss of wave 5) for the current `gameMode`, drawn from the scene's
    // random source and shuffled with the hub's list shuffle, as a new run starts.
    void makeRunPlan(Tools& hub);

    // Clears the modifiers that last one wave. The two timed bonuses (attack damage from the
    // hand, skill cooldown speed) are left to the timers that add and later take them back.
    void resetData();
    // Runs `callback` once after `time` seconds of scaled time, on this controller: a delayed
    // action asked for by an enemy still happens when that enemy has died, and ends with the
    // battle.
    void setMainCoroutine(float time, setMainCoroutineCall callback);

    // Waves.
    void newWave();
    void closeNewWaveTips();
    void setAWave();
    void setAEnemy(int id, eng::Vec3 startPos);
    // One strong soldier's id, drawn from the strong enemy pool of const.json.
    int drawStrongEnemy();
    // The enemies on the screen, nearest the statue first, as they stand now. Worked out
    // lazily (thousands of hits a frame ask, few read it): when next read, or before an enemy
    // moves, shows, hides, dies or joins, whichever comes first, so what is read is the same.
    void enemyReSort();
    void settleEnemyOrder();
    // Whether a point of the field projects inside the screen, as the re-sort tests each enemy's
    // feet (the enemies it lists are the ones hits can land on).
    bool onScreenAt(eng::Vec3 worldPosition) const;
    void darkBackEvent();

    // Currencies, experience and kill counters.
    bool changeCoin(int type, int num);
    bool changeRing(int type, int num);
    void getExp(int num, bool useRatio);
    void addKillCount(bool self);
    void killAllEnemy(bool selfKill, bool killOutScreen);
    // Kill-all shakes the view this far (five art pixels) for this long.
    static constexpr float kKillAllShake = 0.5f;
    static constexpr float kKillAllShakeSeconds = 0.45f;

    // Shakes the battle's view (drawn only: touches and the field do not move); the shake ends
    // with the battle.
    void shakeScreen(float amplitude, float seconds);

    // Attack energy and the common attack.
    void changeAttackEnergy(int type, float num);
    void useCommonAttack(eng::Vec2 touchPos);

    // Skills, buffs and weathers.
    void getASkill(int id, const std::optional<eng::Vec2>& startPos, int showLevel);
    void changeSkillTimes(int index, float num);
    void changeWeatherEnergy(int index, float num, bool set);
    void enemyGetBless();
    void getABuff(int type, float time, float factor);
    void getEffect(int type, noFactorCall callBack);
    // The two buttons of the blessing rows: show or hide the player's (`self`) or the enemies'
    // row, or say there is nothing to show.
    void showBlessSkill(bool self);
    // The skill choice between waves (game_control_choice.cpp): `type` 0 mixed, 1 hand,
    // 2 statue, 3 blessing, 4 balance, 6 upgrades, 7 sale; `callback` runs when it closes.
    void setChooseSkillNode(int type, noFactorCall callback);
    // The three cards {id, level shown} an offer of `type` draws now (-1 experience, -2 none).
    std::array<std::array<int, 2>, 3> drawSkillOffer(int type);

    // The end of the run: won (the final boss `sadanNode` fell) or lost; settles it at once,
    // then plays the end sequence and opens the end screen.
    void gameEnd(bool win, eng::Node* sadanNode);
    // Leaving and saving: the snapshot written at each wave announcement, and the back button's
    // settings panel (give up, exit to the home screen, music, sound, the stick).
    void saveGame();
    void exitGame();
    // The window lost the player (another window, minimised, the page hidden): a wave being
    // fought stops under the pause panel, which stays until the player closes it.
    void pauseForFocusLoss();

    // Damage and area effects: every hit of the player's side and every zone it opens.
    // The damage of one hit of `damageType` (0 attack, 1 enchant, 2 hand, else untyped) and
    // `damageElement` (-1 none, else 0..2), with the run's bonuses and a spread of -10..+9 %
    // drawn from the scene's random source. A hit not from the player's side (`self` false)
    // keeps its base.
    int countDamage(int baseDamage, int damageType, int damageElement, bool self);
    // Opens a zone (`areaType` 1 circle, 2 rectangle, 3 sector) at `pos` that hands every unit
    // it catches to `areaCall`: the statue when `target` is 0, otherwise enemies on screen.
    // `tick` 0 hits once; a lasting zone of skill `skillId` shows that skill's visual.
    void areaEffect(int skillId, int target, eng::Vec2 pos, int areaType, float angle, float areaFactor, float time,
                    float tick, call areaCall);
    // The health of enemy 0 at the current wave: what the weathers' strikes are measured by.
    float waveHealthBase() const;
    // The angel's ball of light, from the statue toward `aim`; it kills every enemy it touches.
    void angelLightBall(eng::Node& aim);
    // A gust of wind over the whole field from the statue, burning every enemy on screen.
    void windStrike();

    // Player skill casting: the one interpreter of every player power (common attack, hand and
    // statue skills, blessings), its effect rows, the attack's input and the skill bar.
    using skillEntry = std::array<int, 2>;
    // One application of a skill at a point, as its effect rows receive it.
    struct skillHit {
        skillEntry entry{0, 0};
        eng::Vec2 point{};
        eng::Handle<eng::Node> touched;  // the statue, a projectile (pulses) or an enemy
        float angle = 0;                 // the shot's direction, degrees
        eng::Handle<eng::Node> target;   // the shot's target unit, if any
        float damageRatio = 1;
    };
    // Rolls the skill's chance and fires its shots; returns at once.
    void castSkill(const skillEntry& skill, eng::Vec2 casterPos, eng::Vec2 targetPos, float damageRatio);
    // Z: the skill's size with every size bonus that applies to it.
    float skillAreaSize(int skillId) const;
    // The effect rows of one application; each row waits its own delay.
    void startEffectRows(const skillHit& hit);
    void touchEvent(eng::Vec2 touchPos);
    void useCommonAttackButtonEvent();
    void onAngleChange();
    // The stick's attack button and the angle control call back into the battle.
    void wireAttackControls();
    // Resets the modifiers and casts every blessing again, so their buffs sum exactly.
    void rebuildBlessings();
    void castBlessings();
    // Buffs 3 and 4 end after `time`, unless a reset has cleared them before.
    void takeBackUnlessReset(float& field, float time, float factor);
    // A bonus of buff 25 or 27: added now, with its screen glow, and taken back after `time`.
    void timedScreenBuff(float& field, float time, float factor);
    // The skill's record; null (with the fault logged) for an id the table lacks.
    const selfSkillMeta* skillMeta(int id) const;
    // Skill bar and hand skill charges.
    void renewSkillShow();
    // The skill card a long press on the bar holds open next to `near`, slowing the battle
    // (`slows`) until it is let go, or until the bar is drawn anew or the run ends.
    void showBarCard(bool slows, eng::Node* near, eng::Vec2 offset,
                     const std::function<void(eng::Node& card)>& fill);
    void hideBarCard();
    // Drops the armed hand skill's button back, restores the aim marker and hides the hint;
    // the slow-down is the caller's to release.
    void disarmHandSkill(float seconds);
    // Where hand button `index` stands, as a world point.
    eng::Vec2 buttonWorldPoint(int index) const;
    // The stored choice to show the stick, its button and the aim marker.
    bool rockerShown() const;
    void skillButtonEvent(int index);
    void showYujing();
    // Enemy skills that hold the player's powers back for `seconds`: the hand skills sealed
    // (their buttons unpressable whatever their charge, "otherGfx/cantHandSkill" over the
    // screen), the statue skills paused (`statueSkillPauseCD`: none fires with an attack, their
    // icons dimmed). Holds that overlap last until the last of them ends.
    void sealHandSkills(float seconds);
    void pauseStatueSkills(float seconds);
    bool handSkillsSealed() const { return handSkillSeals_ > 0; }

    // Enemy units: their health bars, and the end of a wave once the last of them has fallen.
    eng::Node* createBloodBar(eng::Vec2 pos, float widthRatio, float heightRatio, bool self);
    void endWave();
    // After the wave's skill choice: the ally offer, with the statue's bar out of the way.
    void offerAllies();
    // The ally offer after the skill choice (game_control_allies.cpp): three figures placed on
    // the field, each selling one service; `hell` is the darker group behind the hell guide.
    // The offer's corner button announces the next wave.
    void setNPCGroup(bool hell);
    // A tap on the field between waves selects the ally under it, or deselects them all.
    void touchNpc(eng::Vec2 touchPos);
    // A battle left while the hell group stands gives the shared field and statue their colour back.
    void destroyed() override;
    // Weathers: switching one on or off (its button's tap, in battle only), the refill screen
    // (a weather chosen there ends full; `callback` runs once it is chosen), and the buttons
    // set up anew for the battle flag of the moment (at every wave start and end).
    void setWeather(int index);
    void setChooseWeatherNode(noFactorCall callback);
    void renewWeatherButton();
    // Every weather off, with its look and its ambience (a wave's end).
    void switchAllWeathersOff();

    // Helpers shared by the battle's parts.
    // Talent k's bonus in this run: dataPerLevel x its level.
    float talentBonus(int k) const;
    // Curse k's strength in this run: dataEveryLevel x its level.
    float curseStrength(int k) const;
    int scullLevel(int k) const;
    // The wave's mission is a guard mission still open.
    bool isGuardMissionOpen() const;
    void failGuardMission();
    // A value of the running battle written to the save.
    template <class T>
    void storeSave(std::string_view key, const T& value);
    bool isStoryFinalWave() const { return gameMode == 0 && waveNum == 21; }
    // A kill mission is over, won or lost: its counters go and it counts as settled.
    void closeKillMission();
    // The enemies of the current order (`enemyDistanceSort`), as units, and how many.
    enemyObj* listedEnemy(std::size_t i);
    std::size_t listedEnemyCount();
    // The living enemies as of the last order (`enemyNow`, without the ones it dropped).
    const std::vector<eng::Handle<enemyObj>>& enemiesNow();
    eng::Node* bulletParent() const;

private:
    void listenToTheEventSystem();
    int focusListener_ = 0, controllerListener_ = 0;
    eng::Handle<eng::Node> pausePanel_;
    // enemyReSort's distances to the statue, by index into enemyNow; kept to reuse its memory.
    std::vector<float> sortDistances_;
    bool enemyOrderOwed_ = false;
    void sortEnemies();
    eng::Routine delayed(float time, setMainCoroutineCall callback);
    eng::Routine introductoryBattleTalk();
    eng::Routine tutorialBattleStart();
    eng::Routine freshCharges();
    // The two charge lamps on hand slot `slot`'s back, made once and reused.
    void showChargeLamps(std::size_t slot);
    // The lamps show the slot's energy; an emptied slot hides them.
    void showChargeFill(std::size_t slot);
    // A hand button is pressable with a full charge while no seal holds.
    void refreshHandButtons();
    void dimStatueSkillsWhilePaused();
    eng::Routine handSkillSeal(float seconds);
    eng::Routine statueSkillPause(float seconds);
    int handSkillSeals_ = 0;
    int statueSkillPauses_ = 0;
    std::array<std::array<int, 2>, 3> drawSkillPool(int pool);
    std::array<std::array<int, 2>, 3> drawOwnedSkills(bool upgrades);
    void pickSkillCard(int type, const std::array<int, 2>& card, std::optional<eng::Vec2> cardPos);
    void sellSkill(int id, int level);
    eng::Routine flySkillIcon(eng::Handle<eng::Node> icon);

    eng::Routine victorySequence(eng::Handle<eng::Node> sadan);
    eng::Routine defeatSequence();
    void openEndScreen(bool win);
    // The end screen's account of the run: waves reached, kills, the experience the profile got,
    // coins earned and, in the endless mode, the record.
    void showRunResult(eng::Node& screen);
    void reportTopSkillsByPack();
    void reportTopSkillsByTag();
    void wireBackButton();
    // A talk the battle opened ends with the run, unanswered: its closing action would pause
    // or reward a run that is over.
    void dropBattleTalk();
    void wireBlessButtons();
    // The looks of the statue's buffs follow the reset; it counts in `modifierResets_`.
    void refreshBuffLooks();
    int modifierResets_ = 0;
    bool runEnded_ = false;
    bool newRecord_ = false;
    int expPaid_ = 0;  // what the end of the run added to the profile's experience

    void startNewRun(const std::vector<std::array<int, 2>>& startSkill, int mode);
    // False (with the missing key logged) when the save holds no complete run.
    bool resumeRun();
    void showWaveCounter();
    void showPreview(eng::Node* container, const std::string& rig, float size);
    void playMusic(const std::string& clip);
    // A whole number of degrees from 30 to 149, in radians: where on the arc an enemy enters.
    float drawArcAngle();
    // In the introductory battle the last group of a round starts the next round instead.
    bool introductoryRushRestarts();
    void setUpMissionLogo();
    void showRockerControls();
    // The announcement's start button begins the fight.
    void wireWaveStart();

    // Frame loop steps.
    void advanceSpawning(float dt);
    void endWaveOnceTheFieldIsClear();
    void advanceStatueImmunity(float dt);
    void advanceAngel(float dt);
    void angelStrike(int kind);
    void advanceChallengeTimer(float dt);
    // The kind of the current block's challenge (the angel's way of striking).
    int challengeKind() const;
    // The race is over, by its time or with its wave: the angel stops and gives its verdict;
    // `after` runs once the verdict and its reward are done with.
    void endRace(int kind, noFactorCall after);
    // The angel strikes from the race's start until its verdict.
    bool raceRunning() const { return npcKillSkillCD > 0; }
    void advanceRewardEnemies(float dt);
    void advanceWeathers(float dt);
    void rainStrike();
    eng::Node* weatherButtonNode(int index) const;
    // The button's bar, colour and icon from the weather's energy and state.
    void showWeatherLook(int index);
    void switchWeatherOff(int index);
    void showWeatherTips(int index, bool battle);
    void placeWeatherTips(eng::Node& tips, int index);
    void hideWeatherTips();
    bool weatherTipsSlowing_ = false;
    bool barCardOpen_ = false;
    bool barCardSlowing_ = false;
    // A visual under "bulletParent" at `at`, removed after `seconds`.
    eng::Node* placeEffect(const char* gfx, eng::Vec2 at, float scale, float seconds);
    void placeAttackMarker();
    // Where the stick last aimed, as a share of its pad from the centre (-0.5 to 0.5 on each
    // axis): the knob springs back when the thumb lets go, the aim stays until the next push
    // or the next wave.
    eng::Vec2 stickAim_{};
    void advanceGuideAttacks(float dt);
    void advanceHandSkillEnergy(float dt);
};

template <class T>
void gameControl::storeSave(std::string_view key, const T& value) {
    if (auto* store = scene().service<eng::Store>()) store->save(key, value);
}

}  // namespace game
