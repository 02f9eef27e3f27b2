// The waves: the announcement, the start of the fight, the spawn steps and the enemy order.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/audio/audio_source.h"
#include "engine/platform/input.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "engine/scene/scene.h"
#include "engine/time/routine.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/sprite_portrait.h"
#include "game/battle/game_control.h"
#include "game/battle/statue_obj.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"
#include "game/units/enemy_obj.h"

namespace game {

namespace {

// Enemies enter on arcs around this point.
constexpr eng::Vec2 kArcCentre{0, -7.5f};
// With the centre at y -7.5, this puts the top of the arc at y 9.5, while 30 degrees gives about
// (14.7, 1).
constexpr float kArcRadius = 17;
// The shortest spacing of the introductory battle's ever faster rounds.
constexpr float kFastestIntroductoryRush = 0.1f;

// The angle runs counter-clockwise from the right, so a quarter turn is straight above the centre.
// A larger radius places an enemy further out along the same line, which the formations use for
// their back ranks.
eng::Vec3 onArc(float radians, float radius) {
    return {std::cos(radians) * radius + kArcCentre.x, std::sin(radians) * radius + kArcCentre.y, 0};
}

// A missing node or a node without a label is passed over, so callers can hand in the result of a
// child lookup directly.
void setLabel(eng::Node* n, const std::string& text) {
    if (auto* label = n ? n->getComponent<eng::Label>() : nullptr) label->setText(text);
}

void show(const eng::Handle<eng::Node>& n, bool visible) {
    if (eng::Node* node = n.get()) node->setActive(visible);
}

// Enemies a wave sends, from the table's count times the curses: never past what a wave can
// hold, whatever the tables or a save say (a float past int's range has no int value at all).
int enemyCount(float wanted) {
    constexpr float kMostEnemiesOfAWave = 100000;
    // Written as a negation so that a value that is not a number also gives 0, since any
    // comparison with it is false. The limit is applied before the cast, and the fraction is then
    // cut off: 37.8 becomes 37.
    if (!(wanted > 0)) return 0;
    return static_cast<int>(std::min(wanted, kMostEnemiesOfAWave));
}

void destroyChildren(eng::Node* n) {
    if (!n) return;
    for (const auto& c : n->children()) n->scene()->destroy(*c);
}

}  // namespace

// Saves, counts up, then fills the announcement according to the wave's place in its block of
// five: 2 is an extra mission, 3 an elite, 4 a challenge, 0 a boss, and 1 from wave 6 on brings an
// enemy blessing. The wave's timers, counters and permissions are set here too, but enemies are
// placed only by closeNewWaveTips and the spawn steps after it.
void gameControl::newWave() {
    saveGame();  // the save holds the wave just finished: a resumed run announces the next again
    waveNum += 1;
    const int w = waveNum;
    // Index of the current block of five, used for the mission and challenge lists: waves 2 and 4
    // read entry 0, waves 7 and 9 entry 1.
    const std::size_t block = static_cast<std::size_t>(w / 5);
    const bool endless = gameMode == 1;
    showWaveCounter();

    eng::Node* tips = newWaveTipsNode.get();
    eng::Node* mode = tips ? tips->child("mode") : nullptr;
    auto modeText = [&](const std::string& title, const std::string& des, const std::string& icon, const char* atlas) {
        if (!mode) return;
        mode->setActive(true);
        setLabel(mode->child("title"), title);
        setLabel(mode->child("des"), des);
        if (auto* image = mode->child("icon") ? mode->child("icon")->getComponent<eng::Image>() : nullptr) {
            image->sprite = icon;
            image->atlas = atlas;
        }
    };
    auto missionName = [&](const std::string& text) {
        if (eng::Node* panel = missionNode.get()) setLabel(panel->child("name"), text);
    };
    auto logo = [&](const std::string& sprite) {
        if (eng::Image* image = missionLogo.get()) image->sprite = sprite;
    };

    // Becomes true once the wave's closing enemy has been placed, so it must be cleared before any
    // enemy of the new wave is set.
    haveSetFinal = false;
    if (tips) {
        tips->setActive(true);
        setLabel(tips->find("commonBack/des"), tools->getLocalString("num") + std::to_string(w) + tools->getLocalString("wave"));
        // The sections are hidden first and the matching ones shown again below; otherwise those
        // of the previous wave would still stand in the panel.
        for (const char* section : {"mode", "elite", "boss"})
            if (eng::Node* s = tips->child(section)) s->setActive(false);
    }

    const bool challengeWave = w % 5 == 4;
    // When the plan has no entry for this block, the wave falls through to the ordinary settings
    // at the end of the chain.
    if (w % 5 == 2 && block < extraMission.size()) {
        const auto m = extraMission[block];
        show(timeCountNode, true);
        std::string des, sprite;
        if (m[0] != 0) {  // guard: no timer, the armour must hold
            show(selfKillCountNode, false);
            shouldKillCount = 0;
            challengeTime = challengeTimeCount = 0;
            // The second number is counted from 0 while the texts are numbered from 1, so 0 picks
            // "guardMissionDes1". endWave reads the same number to choose between experience and
            // coins as the reward.
            des = "guardMissionDes" + std::to_string(m[1] + 1);
            sprite = "mission1";
        } else {
            show(selfKillCountNode, true);
            // Endless waves beyond 20 reuse the record of wave 17, itself a mission wave, so wave
            // 22 or 27 asks for the same kills in the same time.
            const waveMeta& record = tools->waveConfig.at(endless && w > 20 ? 17 : w);
            shouldKillCount = record.missionNum;
            selfKillNum = 0;
            challengeTime = challengeTimeCount = record.missionTime;
            if (eng::Node* n = selfKillCountNode.get()) setLabel(n, std::to_string(shouldKillCount));
            des = "killMissionDes" + std::to_string(m[1] + 1);
            sprite = "mission0";
        }
        modeText(tools->getLocalString("extraMissionTitle"), tools->getLocalString(des), sprite, "image/ui/ui");
        missionName(tools->getLocalString(des));
        logo(sprite);
        // A mission starts out unfulfilled, whereas an ordinary wave starts with this already true
        // because it has nothing to fulfil.
        missionComplete = false;
        rewardEnemyNum = 0;
        rewardEnemyTimeCount = 0;
    } else if (challengeWave && block < challenge.size()) {
        // Kinds 0, 1 and 2 each take one means of attack away from the player: the statue's
        // skills, the common attack or the hand skills. The next wave gives them back.
        const int k = challenge[block];
        const std::string des = tools->getLocalString("challengeDes" + std::to_string(k));
        modeText(tools->getLocalString("killVSTitle"), des, "mission2", "image/ui/ui");
        logo("mission2");
        missionName(des);
        for (auto* n : {&timeCountNode, &selfKillCountNode, &npcKillCountNode}) show(*n, true);
        // Stays at 6 for a kind that none of the cases below handles.
        float period = 6;
        if (k == 0) {
            show(statueSkillButtonParent, false);
            canStatueSkill = false;
            period = 2.8f;
        } else if (k == 1) {
            canCommonAttack = false;
            // This kind tightens with each block: 1.8 at wave 4, 1.5 at wave 9, 1.2 at wave 14 and
            // 0.9 from then on.
            period = w == 4 ? 1.8f : w == 9 ? 1.5f : w == 14 ? 1.2f : 0.9f;
        } else if (k == 2) {
            show(handSkillButtonParent, false);
            canHandSkill = false;
            period = 2;
        }
        npcKillSkillCD = npcKillSkillCount = period;
        npcKillNum = selfKillNum = 0;
        if (eng::Node* n = selfKillCountNode.get()) setLabel(n, "0");
        if (eng::Node* n = npcKillCountNode.get()) setLabel(n, "0");
        // Endless challenges beyond wave 20 take their time from wave 19, the last challenge
        // before that point.
        challengeTime = challengeTimeCount = tools->waveConfig.at(endless && w > 20 ? 19 : w).vsTime;
        missionComplete = false;
        shouldKillCount = 0;
        rewardEnemyNum = 0;
        rewardEnemyTimeCount = 0;
    } else if (w == 21 && !endless) {
        if (eng::Node* boss = tips ? tips->child("boss") : nullptr) {
            boss->setActive(true);
            setLabel(boss->child("title"), tools->getLocalString("endMissionTitle"));
            setLabel(boss->child("des"), tools->getLocalString("endMissionDes"));
            showPreview(boss->child("container"), "Rigmo/Rigmo_Units/boss40", 700);
        }
        show(timeCountNode, true);
        show(selfKillCountNode, false);
        shouldKillCount = 0;
        // The curse lengthens the last wave's timer: a strength of 0.5 turns 60 into 90, and 0
        // leaves the table's time unchanged.
        challengeTime = challengeTimeCount =
            tools->waveConfig.at(21).missionTime * (1 + curseStrength(10));
        missionName(tools->getLocalString("endMissionDes"));
        logo("missionEnd");
        missionComplete = false;
        rewardEnemyNum = 0;
        rewardEnemyTimeCount = 0;
    } else {
        // Waves up to 4 get none, 5 to 14 get one and later ones two, after which the next line
        // clears it for boss waves: wave 6 has 1, wave 10 has 0 and wave 16 has 2.
        rewardEnemyNum = w <= 4 ? 0 : w <= 14 ? 1 : 2;
        if (w % 5 == 0) rewardEnemyNum = 0;
        rewardEnemyTimeCount = 30;
        show(timeCountNode, false);
        show(selfKillCountNode, false);
        shouldKillCount = 0;
        challengeTime = challengeTimeCount = 0;
        missionComplete = true;
    }

    // Takes back the limits a challenge put on the wave before. A challenge wave itself is left
    // out, as this would undo the limit it has just set.
    if (!challengeWave) {
        show(npcKillCountNode, false);
        show(statueSkillButtonParent, true);
        show(handSkillButtonParent, true);
        canStatueSkill = canHandSkill = canCommonAttack = true;
    }

    if (w >= 6 && w % 5 == 1) {
        // The final wave has its own music and gets no blessing or ring. Leaving here also skips
        // the music choice at the end, which would otherwise replace the track just started.
        if (w == 21 && !endless) {
            playMusic("sadanBgm");
            return;
        }
        ringNum += 1;
        enemyGetBless();
        // The announcement shows the last blessing in the list, and the check keeps back() from
        // being called on an empty one.
        if (!enemyBless.empty()) {
            const std::string n = std::to_string(enemyBless.back());
            modeText(tools->getLocalString("enemyGetTitle"),
                     tools->getLocalString("enemyBlessName" + n) + "\n" + tools->getLocalString("enemyBlessDes" + n),
                     "enemyBless" + n, "image/skill/skill");
        }
    }

    // The index is only read here. It moves on when the elite is placed at the end of the rush, so
    // announcing a wave does not use one up.
    if (w % 5 == 3 && static_cast<std::size_t>(eliteIndexNow) < elite.size()) {
        const int e = elite[static_cast<std::size_t>(eliteIndexNow)];
        if (eng::Node* section = tips ? tips->child("elite") : nullptr) {
            section->setActive(true);
            setLabel(section->child("title"), tools->getLocalString("eliteCome") + "-" +
                                                  tools->getLocalString("enemyName" + std::to_string(e)));
            // The description texts are numbered from the elite ids less 200, so enemy 203 uses
            // "eliteDes3".
            setLabel(section->child("des"), tools->getLocalString("eliteDes" + std::to_string(e - 200)));
            const auto record = tools->enemyConfig.find(e);
            if (record != tools->enemyConfig.end()) showPreview(section->child("container"), record->second.prefab, 350);
        }
    }

    if (w % 5 == 0) {
        // An endless run draws a new boss at waves 5, 25, 45 and so on. The upper bound is left
        // out of the draw, giving 300 to 302; 303 is the boss of wave 10.
        if (endless && w % 20 == 5) wave5Boss = scene().random().range(300, 303);
        const int cycle = w % 20;
        // The code names the texts and the rig of the boss: at wave 5 a wave5Boss of 301 gives
        // "01", wave 10 gives "10", wave 15 gives "20" and wave 20 gives "30". The cycle then
        // repeats every twenty waves.
        const std::string code = cycle == 5 ? std::string("0").append(std::to_string(wave5Boss - 300)) : cycle == 10 ? "10" : cycle == 15 ? "20" : "30";
        if (eng::Node* section = tips ? tips->child("boss") : nullptr) {
            section->setActive(true);
            setLabel(section->child("title"), tools->getLocalString("bossCome") + "-" + tools->getLocalString("bossShowName" + code));
            setLabel(section->child("des"), tools->getLocalString("bossShowDes" + code));
            showPreview(section->child("container"), "Rigmo/Rigmo_Units/boss" + code, 400);
        }
    }

    // The first wave does not wait for the start button: its announcement is closed at once and
    // the fight begins.
    if (w == 1) closeNewWaveTips();
    playMusic(w % 5 == 0 ? "bossBgm" : "battleBgm");
}

// The rig becomes a child of the container, which closeNewWaveTips later empties, so previews do
// not pile up from wave to wave.
void gameControl::showPreview(eng::Node* container, const std::string& rig, float size) {
    if (!container) return;
    eng::Node* preview = tools->setAObject(tools->loadResource(rig), *container, container->position().xy());
    if (!preview) return;
    // The announcement's rig previews stand in the panel, turned toward the battlefield. The
    // panel draws them at one size per art pixel whatever the rig's own scale: 350 is an elite's.
    preview->setLocalScale({-size, size, 0});
    if (auto* group = preview->getComponent<eng::SortingGroup>()) group->sortingOrder = 100;
    // The scale shrinks as the size grows, so their product stays the same: 350 gives 0.09, 400
    // gives 0.07875 and 700 gives 0.045.
    if (auto* portrait = container->getComponent<eng::SpritePortrait>()) portrait->unitScale = 0.09f * 350 / size;
}

// The music source belongs to the home object, so a battle without one plays no music. Setting a
// clip is followed by play, which starts the track for the new phase.
void gameControl::playMusic(const std::string& clip) {
    if (!sc) return;
    if (eng::AudioSource* music = sc->bgm.get()) {
        music->setClip("voice/" + clip);
        music->play();
    }
}

// Turns the announced wave into a fight: clears the panel, renews the skills' charges, works out
// the size and pace of the rush, places the bosses, and then lets the battle go on. It is reached
// from the start button, or directly from newWave for wave 1, and relies on the values newWave has
// set for this wave.
void gameControl::closeNewWaveTips() {
    const int w = waveNum;
    const bool endless = gameMode == 1;
    if (eng::Node* tips = newWaveTipsNode.get()) {
        destroyChildren(tips->find("elite/container"));
        destroyChildren(tips->find("boss/container"));
        tips->setActive(false);
    }
    // Emptied now and filled again by freshCharges a moment later, which appends one entry per
    // slot. Without this the list would grow past the slots and the indexes would meet old
    // entries.
    handSkillEnergyNow.clear();
    castBlessings();
    startRoutine(freshCharges());
    if (statueNow) statueNow->changeBlood(2, 0, nullptr);

    // Endless waves beyond 20 take their rush from the record of wave 19. The min keeps any other
    // wave within the table's last used record, 21.
    const int k = endless && w > 20 ? 19 : std::min(w, 21);
    const waveMeta& record = tools->waveConfig.at(k);
    // A table count of 40 with a curse strength of 0.25 gives 50 enemies.
    shuaCount = enemyCount((curseStrength(7) + 1) * static_cast<float>(record.rushNum));
    // Boss waves have no rush; their enemies are placed in the switch below.
    if (w % 5 == 0) shuaCount = 0;

    // Drawn ahead of the switch because three of its cases share the spot.
    const eng::Vec3 bossAt = onArc(drawArcAngle(), kArcRadius);
    switch (w % 20) {
        case 0: {
            // These are points of the entry arc at 30, 70, 110 and 150 degrees, so the four come
            // in evenly spread and mirrored about the middle.
            static constexpr eng::Vec3 kRiderPlaces[] = {
                {14.722431f, 1, 0}, {5.8143406f, 8.474775f, 0}, {-5.814344f, 8.474774f, 0}, {-14.722434f, 0.99999714f, 0}};
            static constexpr int kRiders[] = {308, 307, 309, 310};
            for (int r = 0; r < 4; ++r) setAEnemy(kRiders[r], kRiderPlaces[r]);
            // Set by hand in the boss cases, because the rush count is 0 there and setAWave leaves
            // a boss wave without setting it.
            haveSetFinal = true;
            break;
        }
        case 5:
            setAEnemy(wave5Boss, bossAt);
            haveSetFinal = true;
            break;
        case 10:
            setAEnemy(303, bossAt);
            haveSetFinal = true;
            break;
        case 15:
            setAEnemy(304, bossAt);
            haveSetFinal = true;
            break;
        default:
            break;
    }
    // Wave 21 leaves a remainder of 1 and so reaches the switch's default case; its boss is added
    // here and the wave can still have a rush beside it.
    if (w == 21 && !endless) {
        setAEnemy(311, {0, 2, 0});
        haveSetFinal = true;
    }

    // shuaNumCount is what is left to send and goes down with each step, while shuaCount keeps the
    // total for the halfway test.
    shuaNumCount = shuaCount;
    shuaTimeCount = 0;
    waveTeamCount = 0;
    // Average time per enemy: a rush time of 60 for 40 enemies gives 1.5. The check avoids
    // dividing by zero on boss waves.
    waveRushPerTime = shuaCount > 0 ? record.rushTime / static_cast<float>(shuaCount) : 0;
    // The list starts with wave 1 at index 0. Beyond its end the type of the wave before stays in
    // force.
    if (w >= 1 && static_cast<std::size_t>(w - 1) < rushType.size()) waveRushType = rushType[static_cast<std::size_t>(w - 1)];
    resetData();
    // Comes after the wave's counts, pace and bosses are set, so the fight does not begin with the
    // previous wave's numbers.
    battleGoesOn();

    showRockerControls();
    if (eng::Node* knob = rockerNode.get()) knob->setAnchoredPosition({0, 0});
    stickAim_ = {};
    if (eng::Node* marker = commonAttackWarningNode.get()) marker->setPosition({0, 0, 0});
    renewSkillShow();
    renewWeatherButton();

    // The pause is taken only where a talk will follow, since the talk's closing action is what
    // releases it. Requiring the home object here prevents a pause with nothing to end it.
    if (challengeTimeCount > 0 && w % 5 == 4 && static_cast<std::size_t>(w / 5) < challenge.size() && sc) {
        const std::string c = std::to_string(challenge[static_cast<std::size_t>(w / 5)]);
        tools->changePause(1);
        Tools* hub = tools;
        sc->showTalkNode("angel" + c, tools->getLocalString("angelName" + c), tools->getLocalString("angelStartTalk" + c),
                         true, [hub] { hub->changePause(-1); });
    }
    if (w == 21 && !endless && sc) {
        tools->changePause(1);
        Tools* hub = tools;
        sc->showTalkNode("", tools->getLocalString("enemyName311"), tools->getLocalString("sadanStartSpeak"), true,
                         [hub] { hub->changePause(-1); });
    }
}

// A choice screen still open (one a reward opened as the wave was announced) holds the battle
// until it closes: the battle goes on then.
void gameControl::battleGoesOn() {
    // While a choice screen is open, the start is noted in inBattleBeforeChoice instead of being
    // made at once.
    if (choiceScreensOpen > 0)
        inBattleBeforeChoice = true;
    else
        inBattle = true;
}

// The lamps are found again by name, so repeated waves reuse the pair and only a slot without them
// gets new ones.
void gameControl::showChargeLamps(std::size_t slot) {
    eng::Node* back = slot < handSkillButtonBack.size() ? handSkillButtonBack[slot].get() : nullptr;
    if (!back) return;
    static constexpr eng::Vec2 kLamps[] = {{-10, -45}, {10, -45}};
    for (int lamp = 0; lamp < 2; ++lamp) {
        // A slot shows one pair of lamps: those of an earlier wave are used again.
        const std::string name = "timesLight" + std::to_string(lamp);
        eng::Node* n = back->child(name);
        if (!n) n = tools->setAObject(tools->loadPrefab("timesLight"), *back, {0, 0});
        if (!n) continue;
        n->setName(name);
        n->setActive(true);  // an emptied slot hid them
        n->setAnchoredPosition(kLamps[lamp]);
    }
}

// Each slot's entry is appended before changeSkillTimes is called with that slot's index, so the
// entry exists when it is needed. This relies on the list having been cleared when the routine was
// started.
eng::Routine gameControl::freshCharges() {
    co_await eng::wait(0.1f);
    for (std::size_t i = 0; i < handSkillPack.size(); ++i) {
        handSkillEnergyNow.push_back(0);
        showChargeLamps(i);
        changeSkillTimes(static_cast<int>(i), 1000);
    }
}

// The draw leaves out its upper bound, so passing the pool's size still yields a valid index.
int gameControl::drawStrongEnemy() {
    const std::vector<int>& pool = tools->constConfig.at(0).strongEnemyPool;
    return pool.at(static_cast<std::size_t>(scene().random().range(0, static_cast<int>(pool.size()))));
}

// Whole degrees from 30 to 149 turned into radians. This keeps newcomers on the upper part of the
// arc, between y 1 and y 9.5 at the usual radius.
float gameControl::drawArcAngle() {
    return static_cast<float>(scene().random().wholeDegrees(30, 149)) * std::numbers::pi_v<float> / 180;
}

// Sends one group in the formation chosen for the wave, takes its size off the budget, and sets
// the time until the next group in proportion to that size. Large groups therefore come less
// often, and the rush keeps about the same length whatever the formation. When the budget is used
// up, the closing enemy is added.
void gameControl::setAWave() {
    const int w = waveNum;
    const float per = waveRushPerTime;
    eng::Rng& random = scene().random();
    // Kept from before the group is taken off, so the end of the method can tell whether this very
    // step crossed the halfway mark.
    const int budgetBefore = shuaNumCount;
    auto soldier = [this](int kind, eng::Vec3 at) { setAEnemy(kind, at); };
    switch (waveRushType) {
        case 0:
            soldier(random.range(0, 3), onArc(drawArcAngle(), kArcRadius));
            shuaNumCount -= 1;
            shuaTimeCount = per;
            break;
        case 1: {
            // Grows by 3 with each block of five waves: 5 soldiers in waves 1 to 5, 8 in waves 6
            // to 10, and 20 from wave 26 on, where the limit holds.
            const int n = std::min(3 * ((w - 1) / 5) + 5, 20);
            // The whole group is of one kind, and waveTeamCount moves on after each step, so
            // successive groups run through kinds 0, 1 and 2.
            for (int i = 0; i < n; ++i) soldier(waveTeamCount, onArc(drawArcAngle(), kArcRadius));
            shuaNumCount -= n;
            shuaTimeCount = per * static_cast<float>(n);
            break;
        }
        case 2: {
            // From 3 rows in waves 1 to 5 up to 8 in waves 26 to 30, and 8 from there on.
            const int rows = w - 1 < 30 ? (w - 1) / 5 + 3 : 8;
            // The start angle stops at 119 degrees to leave room for the rows that follow, each
            // 5.625 degrees further: the eighth row lies about 39 degrees past the first.
            const float first = static_cast<float>(random.wholeDegrees(30, 119)) * std::numbers::pi_v<float> / 180;
            for (int i = 0; i < rows; ++i) {
                const float angle = first + static_cast<float>(i) * std::numbers::pi_v<float> / 32;
                // Each row holds the three kinds one behind the other, at radii 17, 19 and 21.
                for (int kind = 0; kind < 3; ++kind) soldier(kind, onArc(angle, kArcRadius + 2.0f * static_cast<float>(kind)));
            }
            shuaNumCount -= 3 * rows;
            shuaTimeCount = per * static_cast<float>(3 * rows);
            break;
        }
        case 3:
        case 4: {
            const float angle = drawArcAngle();
            for (int kind = 0; kind < 3; ++kind) {
                eng::Vec3 at = onArc(angle, kArcRadius + 2.0f * static_cast<float>(kind));
                soldier(kind, at);
                // The arc's centre lies on x 0, so changing the sign of x gives the matching point
                // on the other side: a column at 40 degrees is mirrored at 140.
                if (waveRushType == 3) soldier(kind, {-at.x, at.y, 0});
            }
            const int n = waveRushType == 3 ? 6 : 3;
            shuaNumCount -= n;
            shuaTimeCount = per * static_cast<float>(n);
            break;
        }
        case 5:
        case 6:
        case 7:
            // Types 5, 6 and 7 send single soldiers of one fixed kind: 0, 1 or 2.
            soldier(waveRushType - 5, onArc(drawArcAngle(), kArcRadius));
            shuaNumCount -= 1;
            shuaTimeCount = per;
            break;
        case 8:
            setAEnemy(drawStrongEnemy(), onArc(drawArcAngle(), kArcRadius));
            shuaNumCount -= 1;
            shuaTimeCount = per;
            break;
        default:
            return;
    }
    waveTeamCount = (waveTeamCount + 1) % 3;
    const eng::Vec3 next = onArc(drawArcAngle(), kArcRadius);
    // A group can be larger than what was left, for instance 6 soldiers with a budget of 2, so the
    // count may end below zero and not just at it.
    if (shuaNumCount <= 0) {
        // A boss wave placed its deciding enemies at the start and gets no closing enemy here.
        if (w % 5 == 0) return;
        // Asked before haveSetFinal is set, because a restarted rush must not be marked as
        // finished.
        if (introductoryRushRestarts()) return;
        haveSetFinal = true;
        if (w % 5 == 3 && static_cast<std::size_t>(eliteIndexNow) < elite.size()) {
            setAEnemy(elite[static_cast<std::size_t>(eliteIndexNow)], next);
            // Moves on only once the elite is placed, which keeps it in step with eliteWavesUpTo:
            // after wave 8 is finished both give 2.
            eliteIndexNow += 1;
        } else {
            setAEnemy(drawStrongEnemy(), next);
        }
    } else {
        const int half = shuaCount / 2;
        // Adds a strong enemy at half time in elite waves from 13 on. With a total of 41 the mark
        // is 20, so a step from 22 to 16 brings one; later steps start at or below the mark and
        // bring none.
        if (budgetBefore > half && shuaNumCount <= half && w % 5 == 3 && w >= 11) setAEnemy(drawStrongEnemy(), next);
    }
}

// Places the unit under the battle's "enemyParent" node and records it in enemyNow. If the node,
// the prefab or its enemy component is missing, nothing is recorded.
void gameControl::setAEnemy(int id, eng::Vec3 startPos) {
    eng::Node* parent = node().child("enemyParent");
    if (!parent) return;
    eng::Node* n = tools->setAObject(tools->loadPrefab("enemyParent"), *parent, startPos.xy());
    auto* enemy = n ? n->getComponent<enemyObj>() : nullptr;
    if (!enemy) return;
    enemy->initPlayer(id, this, 0, nullptr, 0, 0);
    // An outstanding sort is done before the list grows, so it covers the enemies that were there
    // when it was asked for. The newcomer enters the order at the next sort.
    settleEnemyOrder();
    enemyNow.push_back(enemy->handleAs<enemyObj>());
}

// Only notes that a sort is needed, so several requests in a row cost a single sort when
// settleEnemyOrder runs. Outside a fight the request is dropped.
void gameControl::enemyReSort() {
    if (inBattle) enemyOrderOwed_ = true;
}

void gameControl::settleEnemyOrder() {
    if (!enemyOrderOwed_) return;
    enemyOrderOwed_ = false;
    sortEnemies();
}

// Rebuilds enemyDistanceSort as indexes into enemyNow. Dead and vanished enemies are removed
// first, since taking them out afterwards would shift the positions those indexes point to.
void gameControl::sortEnemies() {
    enemyDistanceSort.clear();
    std::erase_if(enemyNow, [](const eng::Handle<enemyObj>& e) { return !e || e->isDead(); });
    for (std::size_t i = 0; i < enemyNow.size(); ++i) {
        enemyObj& e = *enemyNow[i];
        e.inScreen = onScreenAt(e.node().position());
        // The on-screen flag is renewed for every enemy in the list, but only visible and active
        // ones enter the order.
        if (e.inScreen && e.node().activeInHierarchy()) enemyDistanceSort.push_back(static_cast<int>(i));
    }
    // Nearest to the statue first; equally distant enemies keep their spawn order. Each
    // distance is worked out once, not at every comparison (this runs at every shot and hit).
    const eng::Vec2 statue = statueNow ? statueNow->node().position().xy() : eng::Vec2{};
    // Indexed by an enemy's place in enemyNow, not by its rank. Places of enemies left out of the
    // order may hold old distances, which the comparison does not read.
    sortDistances_.resize(enemyNow.size());
    for (const int i : enemyDistanceSort) {
        const auto at = static_cast<std::size_t>(i);
        sortDistances_[at] = (enemyNow[at]->node().position().xy() - statue).length();
    }
    std::stable_sort(enemyDistanceSort.begin(), enemyDistanceSort.end(), [this](int a, int b) {
        return sortDistances_[static_cast<std::size_t>(a)] < sortDistances_[static_cast<std::size_t>(b)];
    });
}

// Without a camera nothing counts as on screen, so the order comes out empty. Without an input
// service a size of 1280 by 720 is assumed, and points exactly on the edge are inside.
bool gameControl::onScreenAt(eng::Vec3 worldPosition) const {
    const auto* input = scene().service<eng::Input>();
    const auto* camera = scene().service<eng::Camera>();
    if (!camera) return false;
    const eng::Vec2 screen = input ? input->screenSize() : eng::Vec2{1280, 720};
    const eng::Vec3 p = camera->worldToScreen(worldPosition, screen);
    return p.x >= 0 && p.x <= screen.x && p.y >= 0 && p.y <= screen.y;
}

// The callback works from copies because it destroys the battle node, and this controller with it.
// The home screen is made active before the battle goes, and is reset once it is gone.
void gameControl::darkBackEvent() {
    startControl* home = sc;
    eng::Handle<eng::Node> battle = node().handle();
    tools->loadBlack([home, battle] {
        if (home) home->node().setActive(true);
        if (battle) battle->scene()->destroy(*battle);
        if (home) home->resetStart(false);
    });
}

// The introductory battle is lost by design: it ends only when its statue falls. However well
// the automatic attacks do, its soldiers keep coming, each round three times as fast, with a leader
// at the end of each round; the wave never runs out while the statue stands.
bool gameControl::introductoryRushRestarts() {
    // Any other step of the guide, or a battle without a home object, gets the normal end of the
    // rush.
    if (!sc || sc->guideStep != 0) return false;
    setAEnemy(drawStrongEnemy(), onArc(drawArcAngle(), kArcRadius));
    shuaNumCount = shuaCount;
    // The spacing shrinks to a third each round until it reaches the floor: 1.8 goes to 0.6, then
    // 0.2, then stays at 0.1.
    waveRushPerTime = std::max(kFastestIntroductoryRush, waveRushPerTime / 3);
    return true;
}

}  // namespace game
