#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "engine/render/atlas.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/units/enemy_obj.h"
#include "game/units/npc_obj.h"
#include "support/battle.h"

namespace {

using game::enemyObj;
using test::BattleTest;
using State = enemyObj::PlayerState;

class EnemyUnit : public BattleTest {
protected:
    enemyObj& spawn(int id, eng::Vec2 at) {
        gc->setAEnemy(id, {at.x, at.y, 0});
        return *gc->enemyNow.back();
    }
    // Placed, active after its first 0.2 s, and counted inside the screen.
    enemyObj& ready(int id, eng::Vec2 at) {
        enemyObj& e = spawn(id, at);
        frames(13);
        gc->enemyReSort();
        return e;
    }
    eng::Vec2 statueAt() { return statue().node().position().xy(); }
    // A flag bearer carrying a blessing's bomb, fallen once: parked out of play while its flag
    // (the last enemy listed) stands, 0.2 s on.
    enemyObj& bomberWaitingForItsFlag() {
        enemyObj& bearer = ready(104, {6, 2});
        bearer.boomHairId = 901;
        bearer.changeBlood(0, 100000, -1, false);
        frames(13);
        return bearer;
    }
    const game::enemyMeta& meta(int id) { return hub->enemyConfig.at(id); }
    // A copy of a table record under a new id, for a kind the tables do not hold.
    int variant(int from, int newId, int aiType) {
        game::enemyMeta m = hub->enemyConfig.at(from);
        m.id = newId;
        m.aiType = aiType;
        hub->enemyConfig[newId] = m;
        return newId;
    }
    float barWidth(const enemyObj& e, const char* child) {
        return e.bloodBar->find(child)->rect().size.x;
    }
    // The sprite each part of a unit's figure draws, by part name.
    static std::map<std::string, std::string> spritesOf(const enemyObj& e) {
        const eng::Rig* rig = e.node().getComponentInChildren<eng::Rig>(true);
        std::map<std::string, std::string> out;
        if (!rig || !rig->definition()) return out;
        for (const auto& part : rig->definition()->parts)
            out[part.name] = rig->partRenderer(part.name)->sprite;
        return out;
    }
    bool inRigAtlas(const std::string& sprite) {
        const eng::SpriteAtlas* atlas = scene().service<eng::AtlasLibrary>()->find(eng::kRigAtlas);
        return atlas && atlas->find(sprite);
    }
};

TEST_F(EnemyUnit, HitPointsFollowTheWaveTheSummonerAndTheBlessings) {
    struct Case {
        const char* name;
        int mode, wave;
        std::vector<int> bless;
        float expectedRatio;  // multiplies bloodBase; the wave's ratio is added below
        int waveRow;
        float beyond;
    };
    const Case cases[] = {
        {"story wave 1", 0, 1, {}, 1, 1, 0},
        {"endless wave 25 reads wave 20 plus 5", 1, 25, {}, 1, 20, 5},
        {"a soldier's own weapon blessing", 0, 3, {0}, 1.5f, 3, 0},
        {"another weapon's blessing", 0, 3, {1}, 1, 3, 0},
        {"blessing 100 twice", 0, 3, {100, 100}, 2, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& battle = clearedBattle(c.mode);
        battle.waveNum = c.wave;
        battle.enemyBless = c.bless;
        enemyObj& e = spawn(0, {4, 3});
        const float waveRatio = hub->waveConfig.at(c.waveRow).bloodRatio + c.beyond;
        const int hp = static_cast<int>((1 + waveRatio) * static_cast<float>(meta(0).bloodBase) *
                                        c.expectedRatio);
        EXPECT_EQ(e.bloodMax, hp);
        EXPECT_EQ(e.bloodNow, hp);
        scene().destroy(battle.node());
        frames(1);
    }
}

TEST_F(EnemyUnit, ASummonTakesItsShareOfTheSummonerAndNeverTurns) {
    auto& battle = clearedBattle();
    battle.waveNum = 10;
    battle.enemyBless = {100};
    enemyObj& boss = spawn(300, {0, 4});
    enemyObj& flag = spawn(0, {3, 3});
    // A fresh node called up by the boss, as its skills and death do.
    scene().destroy(flag.node());
    battle.enemyNow.pop_back();
    eng::Node& n = *hub->setAObject(hub->loadPrefab("enemyParent"),
                                    *battle.node().child("enemyParent"), {3, 3});
    auto& summoned = *n.getComponent<enemyObj>();
    summoned.initPlayer(900, &battle, 1, &boss, 0.3f, 5);
    EXPECT_EQ(summoned.bloodMax, static_cast<int>(static_cast<float>(boss.bloodMax) * 0.3f));
    EXPECT_FALSE(summoned._prefabs);
    EXPECT_TRUE(summoned.bloodBar->activeSelf());
    EXPECT_TRUE(summoned.bloodBar->child("energyBar")->activeSelf());
    // Boss rank 3 looks like rank 2 for its summons: scale 2.5.
    EXPECT_FLOAT_EQ(n.localScale().x, 2.5f);
    // The boss's armour shows its bar from the start; a bare soldier's waits for a hit.
    EXPECT_TRUE(boss.bloodBar->activeSelf());
    EXPECT_FALSE(spawn(0, {-3, 3}).bloodBar->activeSelf());
}

TEST_F(EnemyUnit, TheAttackDistanceSpreadsByWeapon) {
    struct Case {
        int id;
        float low, high;  // offset range around the table's distance
    };
    for (const Case c : {Case{0, 0, 0.5f}, Case{1, -1, 0.5f}, Case{2, -1, 0}, Case{900, 0, 0}}) {
        SCOPED_TRACE(c.id);
        clearedBattle();
        for (int i = 0; i < 20; ++i) {
            const float offset = spawn(c.id, {5, 5}).atkDistance - meta(c.id).atkDistance;
            EXPECT_GE(offset, c.low - 1e-4f);
            if (c.high > c.low)
                EXPECT_LT(offset, c.high);
            else
                EXPECT_NEAR(offset, c.high, 1e-4f);
        }
        scene().destroy(gc->node());
        frames(1);
    }
}

TEST_F(EnemyUnit, StartPassivesAndBlessingsSetArmourShieldsAndSpeeds) {
    auto& battle = clearedBattle();
    battle.enemyBless = {3, 5, 9, 10, 9};
    enemyObj& e = spawn(0, {4, 3});
    EXPECT_EQ(e.armorMax, e.bloodMax / 3);
    EXPECT_EQ(e.armorNow, e.armorMax);
    EXPECT_EQ(e.shieldTimesNow, 3);
    EXPECT_FLOAT_EQ(e.attackSpeedAddRatio, 1);
    EXPECT_FLOAT_EQ(e.moveSpeedAddRatio, 0.5f);
    EXPECT_TRUE(e.bloodBar->activeSelf());
    eng::Node* shield = e.bloodBar->child("shield");
    ASSERT_TRUE(shield->activeSelf());
    std::vector<float> lines;
    for (const auto& c : shield->children())
        if (c->name() == "line" && c->activeSelf()) lines.push_back(c->rect().anchoredPosition.x);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NEAR(lines[0], 100.0f / 3 - 50, 1e-3f);
    EXPECT_NEAR(lines[1], 200.0f / 3 - 50, 1e-3f);
}

// Each enemy blessing dresses a common soldier: the part it names shows the blessing's sprite,
// drawn from the rig atlas, and every part the plain soldier draws is still drawn (a blessing
// once took the head for an eye, and sprites no atlas held left torsos and legs blank).
TEST_F(EnemyUnit, EnemyBlessingsDressSoldiersWithoutLosingAPart) {
    struct Case {
        int bless, kind;
        std::vector<std::pair<const char*, const char*>> dressed;  // part, sprite
    };
    const Case cases[] = {
        {0, 0, {{"weapon", "AxeNormal1"}}},
        {1, 1, {{"weapon", "New_Weapon_15"}}},
        {2, 2, {{"weapon", "New_Weapon_07"}}},
        {3, 0, {{"shield", "Orc_Shield_01"}}},
        {4, 0, {{"banner", "Orc_Back_02"}}},
        {5, 0, {{"helmet", "Orc_Helmet_02"}}},
        {6, 0, {{"torso", "Armor_7"}}},
        {7, 0, {{"mouth", "Orc_Mouse_03"}}},
        {8, 0, {{"hair", "Normal_Hair3"}}},
        {9,
         1,
         {{"eyeNearBack", "Eye4_Back"},
          {"eyeFarBack", "Eye4_Back"},
          {"eyeNearFront", "Eye4_Front"},
          {"eyeFarFront", "Eye4_Front"}}},
        {10, 2, {{"legFront", "New_Pant_06_Left"}, {"legBack", "New_Pant_06_Right"}}},
        {1, 0, {}},  // another weapon's blessing changes nothing to be seen
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("blessing " + std::to_string(c.bless) + " on enemy " + std::to_string(c.kind));
        auto& battle = clearedBattle();
        const auto plain = spritesOf(spawn(c.kind, {-4, 3}));
        battle.enemyBless = {c.bless};
        enemyObj& blessed = spawn(c.kind, {4, 3});
        frames(30);  // the figure poses: the states' keys must not undo the look
        auto sprites = spritesOf(blessed);
        for (const auto& [part, sprite] : c.dressed) EXPECT_EQ(sprites[part], sprite) << part;
        for (const auto& [part, sprite] : plain)
            if (!sprite.empty()) {
                EXPECT_FALSE(sprites[part].empty()) << part << " went blank";
            }
        for (const auto& [part, sprite] : sprites)
            if (!sprite.empty()) {
                EXPECT_TRUE(inRigAtlas(sprite)) << part << ": " << sprite;
            }
        if (c.bless == 5) {
            const eng::Color helmet = blessed._prefabs->partRenderer("helmet")->color;
            EXPECT_NEAR(helmet.r, 0.6392157f, 1e-4f);
            EXPECT_NEAR(helmet.g, 0.32156864f, 1e-4f);
            EXPECT_NEAR(helmet.b, 0.8f, 1e-4f);
        }
        scene().destroy(battle.node());
        frames(1);
    }
}

// The blessed helmet comes off with the last shield charge, the shield with the armour; the
// rest of the figure stays dressed.
TEST_F(EnemyUnit, BreakingShieldsAndArmourTakesOffTheHelmetAndTheShield) {
    struct Case {
        int bless;
        const char* part;
        const char* sprite;
        int hitsBefore;  // hits it takes on while still wearing it
    };
    const Case cases[] = {
        {5, "helmet", "Orc_Helmet_02", 2},  // three charges: the third hit breaks the last
        {3, "shield", "Orc_Shield_01", 0},  // one hit beyond the armour breaks it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        auto& battle = clearedBattle();
        battle.enemyBless = {c.bless, 6};
        enemyObj& e = ready(0, {6, 2});
        for (int i = 0; i < c.hitsBefore; ++i) e.changeBlood(0, 1, -1, false);
        EXPECT_EQ(spritesOf(e)[c.part], c.sprite);
        e.changeBlood(0, e.armorNow + 1, -1, false);
        const auto after = spritesOf(e);
        EXPECT_EQ(after.at(c.part), "") << "taken off";
        EXPECT_EQ(after.at("torso"), "Armor_7");
        EXPECT_EQ(after.at("head"), "head");
        scene().destroy(battle.node());
        frames(1);
    }
}

// A flag or a bomb a blessed soldier leaves is rank 0 too, but it keeps its own look: a
// soldier's armour, banner and mane have nothing to dress on a pole or a bomb.
TEST_F(EnemyUnit, FlagsAndBombsOfBlessedSoldiersKeepTheirOwnLook) {
    struct Case {
        int bless, summoned;
    };
    for (const Case c : {Case{4, 900}, Case{8, 901}}) {
        SCOPED_TRACE(c.summoned);
        auto& battle = clearedBattle();
        battle.enemyBless = {};
        gc->setAEnemy(c.summoned, {-6, 2, 0});
        const auto own = spritesOf(*battle.enemyNow.back());
        battle.enemyBless = {c.bless, 3, 5, 6, 7, 9, 10};
        enemyObj& soldier = ready(0, {6, 2});
        soldier.changeBlood(0, 1000000, -1, false);  // the shields take three hits
        soldier.changeBlood(0, 1000000, -1, false);
        soldier.changeBlood(0, 1000000, -1, false);
        soldier.changeBlood(0, 1000000, -1, false);
        enemyObj& left = *battle.enemyNow.back();
        ASSERT_EQ(left.id, c.summoned);
        EXPECT_EQ(spritesOf(left), own);
        scene().destroy(battle.node());
        frames(1);
    }
}

TEST_F(EnemyUnit, RankedUnitsAndPassersByAreNamed) {
    clearedBattle();
    struct Case {
        int id;
        bool named;
        float scale;
    };
    for (const Case c :
         {Case{0, false, 0}, Case{100, true, 0.7f}, Case{200, true, 1}, Case{800, true, 0.7f}}) {
        SCOPED_TRACE(c.id);
        enemyObj& e = spawn(c.id, {4, 3});
        ASSERT_EQ(static_cast<bool>(e.nameNode), c.named);
        if (!c.named) continue;
        EXPECT_FLOAT_EQ(e.nameNode->localScale().x, c.scale);
        EXPECT_EQ(e.nameNode->getComponentInChildren<eng::Label>()->text,
                  hub->getLocalString("enemyName" + std::to_string(c.id)));
    }
}

TEST_F(EnemyUnit, AUnitInReachAttacksAndOneBeyondWalksToItsApproachPoint) {
    clearedBattle();
    const eng::Vec2 s = statueAt();
    enemyObj& far = ready(0, {s.x + 8, s.y});
    enemyObj& near = ready(0, {s.x, s.y + 3});
    // Standing still, just inside its reach and its 0.1 of slack, with its attack ready.
    near.atkDistance = 3;
    near.node().setPosition({s.x, s.y + 3.09f, 0});
    near._playerState = State::idle;
    near.skillCDNow = {0};
    frames(1);
    EXPECT_EQ(near._playerState, State::skill);
    EXPECT_EQ(far._playerState, State::move);
    EXPECT_NEAR(far._goalPos.x, s.x + far.atkDistance, 1e-3f);
    EXPECT_NEAR(far._goalPos.y, s.y, 1e-3f);
    // The walker arrives and attacks the statue.
    const int armourAndBlood = statue().armorNow + statue().bloodNow;
    frames(60 * 8);
    EXPECT_LT(statue().armorNow + statue().bloodNow, armourAndBlood);
    EXPECT_NEAR((far.node().position().xy() - s).length(), far.atkDistance, 0.15f);
}

// Knocked below the statue, a long-reach soldier stops on the low part of its attack circle,
// under the screen's bottom edge where no hit lands: it has to walk round into view, or its wave
// can never end.
TEST_F(EnemyUnit, AUnitInReachBelowTheScreenWalksRoundIntoViewAndCanBeHit) {
    clearedBattle();
    const eng::Vec2 s = statueAt();
    for (const float bearing : {-90.0f, -80.0f, -100.0f}) {
        SCOPED_TRACE(bearing);
        enemyObj& archer = ready(0, {s.x + 20, s.y + 6});
        archer.atkDistance = 7;
        const eng::Vec2 below = s + eng::rotated({archer.atkDistance, 0}, bearing);
        archer.node().setPosition({below.x, below.y, 0});
        archer._playerState = State::idle;
        ASSERT_FALSE(gc->onScreenAt(archer.node().position()))
            << "the test needs a place out of view";
        frames(60 * 6);
        const eng::Vec3 at = archer.node().position();
        EXPECT_TRUE(gc->onScreenAt(at));
        EXPECT_NEAR((at.xy() - s).length(), archer.atkDistance, 0.15f) << "it keeps to its circle";
        gc->enemyReSort();
        const int before = archer.bloodNow;
        archer.changeBlood(0, 10, -1, false);
        EXPECT_LT(archer.bloodNow, before) << "a hit lands once it is in view";
        scene().destroy(archer.node());
        frames(1);
    }
}

TEST_F(EnemyUnit, FreezingStopsTheLivingOnly) {
    auto& battle = clearedBattle();
    enemyObj& walker = ready(0, {10, 5});
    enemyObj& dead = ready(0, {-10, 5});
    dead.goDie(false, false);
    frames(2);
    battle.weatherNow[1] = true;
    const eng::Vec3 before = walker.node().position();
    const float cd = walker.skillCDNow[0];
    frames(60);
    EXPECT_TRUE(walker.standState);
    EXPECT_EQ(walker.node().position().x, before.x);
    EXPECT_EQ(walker.skillCDNow[0], cd);
    EXPECT_FLOAT_EQ(walker._prefabs->speed, 0);
    EXPECT_TRUE(walker.coldEffect);
    battle.weatherNow[1] = false;
    frames(10);
    EXPECT_FALSE(walker.standState);
    EXPECT_NE(walker.node().position().x, before.x);
}

TEST_F(EnemyUnit, WhenTheStatueFallsAttackersStopButPassersByWalkOn) {
    auto& battle = clearedBattle();
    const int passer = 800;
    const int wanderer = variant(0, 9990, 2);
    enemyObj& attacker = ready(0, {10, 5});
    enemyObj& walker = ready(passer, {-12, 2});
    enemyObj& drifter = ready(wanderer, {0, 6});
    frames(5);
    ASSERT_EQ(attacker._playerState, State::move);
    statue().state = game::statueObj::statueState::death;
    battle.inBattle = true;
    frames(5);
    EXPECT_EQ(attacker._playerState, State::idle);
    EXPECT_EQ(walker._playerState, State::move);
    EXPECT_NEAR(walker._goalPos.x, 12, 1e-3f);
    EXPECT_EQ(drifter._playerState, State::move);
    EXPECT_EQ(drifter.targetStatue(), nullptr);
}

TEST_F(EnemyUnit, APasserByThatGetsAwayCountsAsAKillButPaysNothing) {
    auto& battle = clearedBattle();
    battle.waveNum = 2;  // a wave that counts kills
    battle.selfKillNum = 0;
    const int coins = battle.coinNum;
    enemyObj& walker = ready(804, {-0.5f, 2});
    walker.node().setPosition({0.02f, 2, 0});  // already at its mirrored point (0.5, 2)
    walker._goalPos = {0.02f, 2, 0};
    walker._playerState = State::move;
    frames(1);
    EXPECT_TRUE(walker.isDead());
    EXPECT_EQ(battle.selfKillNum, 1);
    frames(120);
    EXPECT_EQ(battle.coinNum, coins);
}

TEST_F(EnemyUnit, KnockBackAndPull) {
    clearedBattle();
    struct Case {
        const char* name;
        int id;
        int armour;
        int level;
        bool summon;
        float moved;
    };
    const Case cases[] = {
        {"soldier level 0", 0, 0, 0, false, 0.3f},
        {"armoured level 0", 0, 5, 0, false, 0},
        {"elite level 0", 200, 0, 0, false, 0},
        {"elite level 2", 200, 0, 2, false, 4},
        {"level 7", 0, 0, 7, false, 0},
        {"summon level 3", 0, 0, 3, true, 0},
    };
    // Each on its own row, stunned so that only the push moves it.
    float row = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        row -= 2.5f;
        enemyObj& e = spawn(c.id, {5, row});
        e.setStunTime(10);
        e.armorNow = c.armour;
        if (c.summon) e.summonType = 2;
        e.beatBack({0, row}, c.level);
        frames(20);
        EXPECT_NEAR(e.node().position().x, 5 + c.moved, 0.01f);
    }
    enemyObj& bomb = spawn(0, {5, 9});
    bomb.setStunTime(10);
    bomb.summonType = 2;
    bomb.attract({0, 9});
    frames(20);
    EXPECT_NEAR(bomb.node().position().x, 3, 0.01f);
}

TEST_F(EnemyUnit, AStunOfNoTimeHoldsUntilMoreIsAdded) {
    clearedBattle();
    enemyObj& e = ready(0, {8, 4});
    e.setStunTime(0);
    frames(60);
    EXPECT_EQ(e._playerState, State::stun);
    e.setStunTime(0.5f);
    frames(40);
    EXPECT_NE(e._playerState, State::stun);
}

TEST_F(EnemyUnit, HitsGoThroughShieldsAndArmourFirst) {
    struct Hit {
        int num, element;
    };
    struct Case {
        const char* name;
        int armour, shields;
        bool helmet;
        std::vector<Hit> hits;
        int bloodLost, armourLeft, shieldsLeft;
    };
    const Case cases[] = {
        {"0.4 after modifiers is nothing", 0, 1, false, {{0, -1}}, 0, 0, 1},
        {"three charges take three hits", 0, 3, false, {{50, -1}, {1, -1}, {999, -1}}, 0, 0, 0},
        {"the fourth hit lands", 0, 3, false, {{50, -1}, {1, -1}, {999, -1}, {7, -1}}, 7, 0, 0},
        {"helmet ignores an elemental hit", 0, 2, true, {{30, 1}}, 0, 0, 2},
        {"helmet spends a charge on a plain hit", 0, 2, true, {{30, -1}}, 0, 0, 1},
        {"armour halves an elemental hit and breaks", 10, 0, false, {{100, 0}}, 40, 0, 0},
        {"armour takes a plain hit whole", 30, 0, false, {{20, -1}}, 0, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& battle = clearedBattle();
        enemyObj& e = ready(200, {6, 2});
        e.changeBlood(2, 1000);
        e.armorMax = e.armorNow = c.armour;
        e.shieldTimesMax = e.shieldTimesNow = c.shields;
        e.helmetElementShield = c.helmet;
        e.damageReduceRatio = c.name[0] == '0' ? 0.6f : 0;  // 1 x 0.4 truncates to 0
        for (const Hit h : c.hits) e.changeBlood(0, c.name[0] == '0' ? 1 : h.num, h.element, false);
        EXPECT_EQ(1000 - e.bloodNow, c.bloodLost);
        EXPECT_EQ(e.armorNow, c.armourLeft);
        EXPECT_EQ(e.shieldTimesNow, c.shieldsLeft);
        if (c.shields > 0 && c.shieldsLeft == 0) {
            EXPECT_FALSE(e.bloodBar->child("shield")->activeSelf());
        }
        EXPECT_NEAR(barWidth(e, "progress"), 100.0f * static_cast<float>(e.bloodNow) / 1000, 1e-3f);
        scene().destroy(battle.node());
        frames(1);
    }
}

TEST_F(EnemyUnit, NoDamageBeforeActivationOrOffScreen) {
    clearedBattle();
    enemyObj& fresh = spawn(0, {4, 2});
    gc->enemyReSort();
    fresh.changeBlood(0, 10, -1, false);
    EXPECT_EQ(fresh.bloodNow, fresh.bloodMax);
    enemyObj& away = ready(0, {60, 2});
    away.changeBlood(0, 10, -1, false);
    EXPECT_EQ(away.bloodNow, away.bloodMax);
}

TEST_F(EnemyUnit, TheLastDeathEndsTheWaveAndOpensTheAllyOffer) {
    auto& battle = clearedBattle();
    battle.haveSetFinal = true;
    const int wave = battle.waveNum;
    const int coins = battle.coinNum;
    enemyObj& e = ready(0, {6, 2});
    e.changeBlood(0, 100000, -1, false);
    EXPECT_TRUE(e.isDead());
    frames(80);  // 1.33 s: the death routine is still fading
    EXPECT_TRUE(battle.inBattle);
    frames(15);
    EXPECT_FALSE(battle.inBattle);
    EXPECT_EQ(battle.coinNum, coins + 50);
    EXPECT_EQ(battle.bloodBarParent->childCount(), 0u);
    // The wave's skill choice comes first; skipped, the ally offer stands and the next wave
    // waits for its corner button.
    eng::Node* choice = battle.chooseSkillParent->child("chooseSkill");
    ASSERT_NE(choice, nullptr);
    choice->child("jump")->getComponent<eng::Button>()->onClick.invoke();
    frames(2);
    EXPECT_EQ(battle.waveNum, wave);
    ASSERT_EQ(battle.npc.size(), 3u);
    for (const auto& slot : battle.npc) EXPECT_NE(slot->getComponent<game::npcObj>(), nullptr);
}

// Mid-wave (another soldier still stands), a fallen unit's bar and name go with its body, not
// at the wave's end: an endless wave of thousands of kills kept them all.
TEST_F(EnemyUnit, AFallenUnitsBarAndNameGoWithItsBody) {
    clearedBattle();
    enemyObj& standing = ready(0, {-6, 2});
    enemyObj& named = ready(100, {6, 2});
    const eng::Handle<eng::Node> bar = named.bloodBar, name = named.nameNode;
    ASSERT_TRUE(bar && name);
    const eng::Handle<eng::Node> body = named.node().handle();
    named.changeBlood(0, 100000000, -1, false);
    ASSERT_TRUE(named.isDead());
    frames(95);  // the death routine's fade (1.5 s)
    EXPECT_TRUE(gc->inBattle);
    EXPECT_FALSE(body);
    EXPECT_FALSE(bar);
    EXPECT_FALSE(name);
    EXPECT_TRUE(standing.bloodBar);
}

TEST_F(EnemyUnit, AFieldClearedEarlySpawnsTheNextGroup) {
    auto& battle = clearedBattle();
    battle.haveSetFinal = false;
    battle.shuaNumCount = 1;
    battle.shuaTimeCount = 1000;  // the spawn timer would take ages
    enemyObj& e = ready(0, {6, 2});
    e.goDie(false, true);
    frames(95);
    EXPECT_TRUE(battle.inBattle);
    EXPECT_FALSE(battle.enemyNow.empty());
}

TEST_F(EnemyUnit, RidersReviveEachOtherUntilAllAreDown) {
    auto& battle = clearedBattle();
    enemyObj& a = ready(307, {-6, 3});
    enemyObj& b = ready(308, {6, 3});
    ASSERT_GT(a.riderUnDeadTime, 0);
    a.changeBlood(0, 100000, -1, false);
    EXPECT_EQ(a._playerState, State::dying);
    EXPECT_EQ(a.bloodNow, 0);
    frames(static_cast<int>(a.riderUnDeadTime * 60) + 3);
    EXPECT_FALSE(a.isDown());
    EXPECT_EQ(a.bloodNow, a.bloodMax / 2);
    a.changeBlood(0, 100000, -1, false);
    ASSERT_EQ(a._playerState, State::dying);
    b.changeBlood(0, 100000, -1, false);
    EXPECT_TRUE(a.isDead());
    EXPECT_TRUE(b.isDead());
    (void)battle;
}

TEST_F(EnemyUnit, AFlagBringsItsBearerBackUnlessItIsDestroyed) {
    for (const bool destroyFlag : {false, true}) {
        SCOPED_TRACE(destroyFlag);
        auto& battle = clearedBattle();
        enemyObj& bearer = ready(104, {6, 2});
        const eng::Vec2 fell = bearer.node().position().xy();
        bearer.changeBlood(0, 100000, -1, false);
        ASSERT_EQ(bearer._playerState, State::dying);
        enemyObj& flag = *battle.enemyNow.back();
        EXPECT_EQ(flag.id, 900);
        EXPECT_EQ(flag.summonType, 1);
        EXPECT_EQ(flag.bloodMax, static_cast<int>(static_cast<float>(bearer.bloodMax) * 0.3f));
        if (destroyFlag) {
            frames(13);
            battle.enemyReSort();
            flag.changeBlood(0, 100000, -1, false);
            EXPECT_TRUE(bearer.isDead());
        } else {
            frames(5 * 60 + 2);
            EXPECT_TRUE(flag.isDead());
            EXPECT_FALSE(bearer.isDown());
            EXPECT_EQ(bearer.bloodNow,
                      static_cast<int>(static_cast<float>(bearer.bloodMax) * 0.5f));
            EXPECT_NEAR((bearer.node().position().xy() - fell).length(), 0, 0.05f);
            // Its second death is final.
            frames(13);
            battle.enemyReSort();
            bearer.changeBlood(0, 100000, -1, false);
            EXPECT_TRUE(bearer.isDead());
        }
        scene().destroy(battle.node());
        frames(1);
    }
}

// A bearer waits for its flag out of play; when the flag is destroyed it falls where the flag
// stood, and the bomb a blessing gave it is left there, on the field, not out of play where no
// one can reach it (it held its wave open).
TEST_F(EnemyUnit, ABearerWhoseFlagIsDestroyedFallsWhereTheFlagStood) {
    auto& battle = clearedBattle();
    enemyObj& bearer = bomberWaitingForItsFlag();
    ASSERT_EQ(bearer._playerState, State::dying);
    enemyObj& flag = *battle.enemyNow.back();
    ASSERT_EQ(flag.id, 900);
    battle.enemyReSort();
    const eng::Vec2 flagAt = flag.node().position().xy();
    flag.changeBlood(0, 100000, -1, false);
    ASSERT_TRUE(bearer.isDead());
    EXPECT_NEAR((bearer.node().position().xy() - flagAt).length(), 0, 0.01f);
    enemyObj& bomb = *battle.enemyNow.back();
    ASSERT_EQ(bomb.id, 901);
    EXPECT_NEAR((bomb.node().position().xy() - flagAt).length(), 0, 0.01f);
}

// A kill-all (a boss's fall) takes a bearer waiting out of play down with its flag, and leaves
// no bomb out there.
TEST_F(EnemyUnit, ABearerWaitingForItsFlagLeavesNoBombOutOfPlay) {
    auto& battle = clearedBattle();
    enemyObj& bearer = bomberWaitingForItsFlag();
    ASSERT_EQ(bearer._playerState, State::dying);
    battle.killAllEnemy(true, true);
    EXPECT_TRUE(bearer.isDead());
    for (const auto& e : battle.enemyNow)
        if (e && e->id == 901) {
            EXPECT_LT(e->node().position().xy().length(), 50) << "a bomb out of play";
        }
}

TEST_F(EnemyUnit, SkillsCastTogetherAndDisarmSkipsOnlyTheCommonAttack) {
    struct Case {
        const char* name;
        float disarm;
        float walkAdded;  // frame times added to walkAttackCount by the loop
        bool casts;
    };
    for (const Case c : {Case{"ready", 0, 2, true}, Case{"disarmed", 5, 1, true}}) {
        SCOPED_TRACE(c.name);
        auto& battle = clearedBattle();
        const eng::Vec2 s = statueAt();
        enemyObj& e = ready(200, {s.x, s.y + 2});  // elite with a common attack and a skill
        e.disarmTime = c.disarm;
        e._playerState = State::idle;
        e.skillCDNow = {-1, -1};
        e.walkAttackCount = 0;
        frames(1);
        EXPECT_EQ(e._playerState, State::skill);
        EXPECT_GT(e.skillCDNow[1], 0);
        if (c.disarm > 0)
            EXPECT_LT(e.skillCDNow[0], 0);
        else
            EXPECT_GT(e.skillCDNow[0], 0);
        scene().destroy(battle.node());
        frames(1);
    }
}

TEST_F(EnemyUnit, ACommonAttackHitsTheStatueAfterItsDelay) {
    clearedBattle();
    const eng::Vec2 s = statueAt();
    statue().armorNow = 0;
    gc->statueImmuneArmorTime = 0;
    enemyObj& e = ready(0, {s.x, s.y + 2});
    e.node().setPosition({s.x, s.y + e.atkDistance, 0});
    e._playerState = State::idle;
    e.skillCDNow = {-1};
    e.damageAddRatio = 1;  // doubles the 10 of its row
    const int before = statue().bloodNow;
    frames(1);
    ASSERT_EQ(e._playerState, State::skill);
    frames(16);
    EXPECT_EQ(statue().bloodNow, before);  // the row waits 0.3 s
    frames(3);
    EXPECT_EQ(before - statue().bloodNow, 20);
    frames(45);  // the recovery ends after 1 / attack speed
    EXPECT_NE(e._playerState, State::skill);
}

// An enemy's skill that holds the player's powers back starts after its row's 0.3 s; the
// caster is then taken off the field: the hold is the battle's, for its whole time.
class HeldPowers : public EnemyUnit {
protected:
    void castAndLeave(int enemySkill) {
        const eng::Vec2 s = statueAt();
        enemyObj& caster = ready(0, {s.x + 6, s.y + 3});
        caster.castSkill(enemySkill, caster.node().position().xy());
        frames(19);
        scene().destroy(caster.node());
        gc->enemyNow.clear();
        frames(1);
    }
    eng::Button& handButton() { return *gc->handSkillButtonNode[0]->getComponent<eng::Button>(); }
    bool sealPictureShown() {
        for (const auto& c : gc->screenGfxParent->children())
            if (c->name() == "cantHandSkill" && !c->destroyPending()) return true;
        return false;
    }
    // One common attack; true when the statue skill (armour repair, always cast) came with it.
    bool attackCastsTheStatueSkill() {
        const int armour = statue().armorNow;
        gc->attackEnergyNow = gc->attackCostNow;
        gc->useCommonAttack(statueAt() + eng::Vec2{0, 4});
        frames(1);
        return statue().armorNow > armour;
    }
};

TEST_F(HeldPowers, SealedHandSkillsStayUnpressableForTheWholeSeal) {
    auto& battle = clearedBattle();
    battle.getASkill(3001, std::nullopt, 0);     // in battle: one charge at once
    castAndLeave(107);                           // seals for 4 s
    for (int frame = 0; frame < 225; ++frame) {  // 3.75 s of the 4
        ASSERT_GE(battle.handSkillEnergyNow[0], 1000);
        ASSERT_FALSE(handButton().interactable) << "frame " << frame;
        ASSERT_TRUE(sealPictureShown()) << "frame " << frame;
        frames(1);
    }
    const float energy = battle.handSkillEnergyNow[0];
    battle.skillButtonEvent(0);
    EXPECT_EQ(battle.useNow, -1);
    EXPECT_GE(battle.handSkillEnergyNow[0], energy) << "a sealed skill does not fire";
    frames(30);
    EXPECT_TRUE(handButton().interactable);
    EXPECT_FALSE(sealPictureShown());
}

TEST_F(HeldPowers, PausedStatueSkillsFireWithNoAttackUntilThePauseEnds) {
    auto& battle = clearedBattle();
    hub->selfSkillConfig.at(1004).activeRatio = 100;
    battle.statueSkillPack = {{1004, 0}};
    battle.renewSkillShow();
    statue().armorMax = 100000;
    statue().armorNow = 0;
    ASSERT_TRUE(attackCastsTheStatueSkill());
    castAndLeave(108);  // pauses for 5 s
    const eng::Image& icon = *battle.statueSkillButtonNode[0]->getComponent<eng::Image>();
    for (int attack = 0; attack < 28; ++attack) {  // 28 attacks 10 frames apart: 4.7 s of the 5
        ASSERT_FALSE(attackCastsTheStatueSkill()) << "attack " << attack;
        ASSERT_LT(icon.color.r, 1) << "the icons show the pause";
        frames(9);
    }
    frames(30);
    EXPECT_FALSE(battle.statueSkillPauseCD);
    EXPECT_TRUE(attackCastsTheStatueSkill());
    EXPECT_EQ(icon.color.r, 1);
}

}  // namespace

// The strong soldiers of the second set, as the tables ship them.
class NewSoldiers : public EnemyUnit {};

TEST_F(NewSoldiers, TheDrummerWandersAndNeverAttacks) {
    clearedBattle();
    const eng::Vec2 s = statueAt();
    enemyObj& drummer = ready(111, {s.x + 1, s.y + 1});
    const int armourAndBlood = statue().armorNow + statue().bloodNow;
    frames(60 * 6);
    EXPECT_EQ(statue().armorNow + statue().bloodNow, armourAndBlood);
    EXPECT_NE(drummer._playerState, State::skill);
    EXPECT_LE(std::fabs(drummer._goalPos.x), 8.0f);
    EXPECT_LE(std::fabs(drummer._goalPos.y), 4.0f);
}

// Each pair stands well beyond the other's radius of 3, so each soldier feels one aura only.
TEST_F(NewSoldiers, AurasLendTheirBonusToSoldiersAround) {
    struct Case {
        int id;
        float dx;
        float attackSpeed, damageReduce;
    };
    const Case cases[] = {{111, -7, 0.2f, 0}, {112, 7, 0, 0.2f}};
    clearedBattle();
    const eng::Vec2 s = statueAt();
    std::vector<enemyObj*> soldiers;
    for (const auto& c : cases) {
        enemyObj& emitter = ready(c.id, {s.x + c.dx, s.y + 4});
        emitter.moveSpeed = 0;
        soldiers.push_back(&ready(0, {s.x + c.dx + 0.5f, s.y + 4}));
        soldiers.back()->moveSpeed = 0;
    }
    frames(40);
    for (std::size_t i = 0; i < soldiers.size(); ++i) {
        EXPECT_NEAR(soldiers[i]->attackSpeedAddRatio, cases[i].attackSpeed, 1e-4f) << cases[i].id;
        EXPECT_NEAR(soldiers[i]->damageReduceRatio, cases[i].damageReduce, 1e-4f) << cases[i].id;
    }
}

// Its passive row paces the calls (every 3 s) and caps them (3 standing): a recruiter left alone
// must not grow its wave without bound, one that falls calls nobody more.
TEST_F(NewSoldiers, TheRecruiterCallsAtItsPaceUpToItsCap) {
    clearedBattle();
    gc->statueSkillPauseCD = true;  // nothing on the field but what the recruiter calls
    const eng::Vec2 s = statueAt();
    enemyObj& recruiter = ready(116, {s.x + 6, s.y + 4});
    const auto recruits = [&] {
        std::vector<enemyObj*> out;
        for (const auto& e : gc->enemyNow)
            if (e && e->id == 3 && !e->isDown()) out.push_back(e.get());
        return out;
    };
    // Its first call 1 s after it enters, then one every 3 s.
    frames(60 * 2);
    EXPECT_EQ(recruits().size(), 1u);
    frames(60 * 3);
    EXPECT_EQ(recruits().size(), 2u);
    frames(60 * 9);
    EXPECT_EQ(recruits().size(), 3u) << "capped at three standing";
    // A fallen recruit is replaced at the next call, and no more than that.
    recruits().front()->changeBlood(0, 1000000, -1, false);
    frames(60 * 4);
    EXPECT_EQ(recruits().size(), 3u);
    // The recruiter down, the field empties for good.
    recruiter.changeBlood(0, 1000000, -1, false);
    for (enemyObj* r : recruits()) r->changeBlood(0, 1000000, -1, false);
    frames(60 * 4);
    EXPECT_TRUE(recruits().empty());
}

TEST_F(NewSoldiers, SkillsOfTheirOwnAtTheStatue) {
    clearedBattle();
    const eng::Vec2 s = statueAt();
    // In reach, their skills ready: the brute hardens itself, the warden rallies the soldier
    // beside it, the sapper plants a bomb.
    enemyObj& brute = ready(113, {s.x, s.y + 2.4f});
    enemyObj& warden = ready(112, {s.x + 2.4f, s.y});
    enemyObj& friendOfWarden = ready(0, {s.x + 2.6f, s.y + 0.5f});
    enemyObj& sapper = ready(114, {s.x - 2.4f, s.y});
    for (enemyObj* e : {&brute, &warden, &sapper}) {
        e->skillCDNow.assign(e->skillCDNow.size(), -1);
        e->_playerState = State::idle;
    }
    friendOfWarden.moveSpeed = 0;
    frames(40);
    EXPECT_LT(brute.breakArmorRatio, -0.4f);
    EXPECT_LT(friendOfWarden.coldRatio, -0.2f);
    bool bomb = false;
    for (const auto& e : gc->enemyNow)
        if (e && e->id == 901 && e->summonType == 2) bomb = true;
    EXPECT_TRUE(bomb);
    // The brute's skin wears off after its 4 s.
    frames(60 * 5);
    EXPECT_GE(brute.breakArmorRatio, 0.0f);
}

TEST_F(NewSoldiers, TheSkirmisherLeapsAwayAfterItsBlow) {
    clearedBattle();
    const eng::Vec2 s = statueAt();
    enemyObj& skirmisher = ready(115, {s.x, s.y + 2.6f});
    skirmisher.skillCDNow = {-1};
    skirmisher._playerState = State::idle;
    frames(30);
    EXPECT_GT((skirmisher.node().position().xy() - s).length(), 4.0f);
}
