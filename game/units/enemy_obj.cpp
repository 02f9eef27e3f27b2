// Creation of an enemy: the table record turned into a fighting unit.
#include "game/units/enemy_obj.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/platform/input.h"
#include "engine/render/camera.h"
#include "engine/scene/fields.h"
#include "engine/scene/scene.h"
#include "engine/ui/canvas.h"
#include "engine/ui/interface_scale.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "game/battle/game_control.h"
#include "game/battle/statue_obj.h"
#include "game/core/tools.h"
#include "game/units/blessing_look.h"

namespace game {

namespace {

struct RankLook {
    float scale, barWidth, barHeight, nameScale;
};

// An unlisted rank keeps the template's size and gets a bar of zero width and height. Rank 0 has a
// bar but a name scale of 0.
RankLook rankLook(int rank) {
    switch (rank) {
        case 0:
            return {1.5f, 0.5f, 0.75f, 0};
        case 1:
            return {2, 0.75f, 1.25f, 0.7f};
        case 2:
            return {2.5f, 1, 1.25f, 1};
        case 3:
            return {3, 1.25f, 1.5f, 1};
        case 4:
            return {4, 1.25f, 1.5f, 1};
        default:
            return {1, 0, 0, 0};
    }
}

// How far beyond (or short of) the table's reach a soldier stops, so a crowd spreads out.
float weaponOffset(int weaponType, eng::Rng& random) {
    // The whole number drawn is divided by 1000, so type 0 adds roughly 0 to 0.5, type 1 from -1
    // to 0.5 and type 2 from -1 to 0. Other types add nothing and draw no random number.
    switch (weaponType) {
        case 0:
            return static_cast<float>(random.range(0, 500)) / 1000;
        case 1:
            return static_cast<float>(random.range(-1000, 500)) / 1000;
        case 2:
            return static_cast<float>(random.range(-1000, 0)) / 1000;
        default:
            return 0;
    }
}

}  // namespace

// The rig's own anchors fit its figure; the unit template's are the fallback.
// Every unit asks twice a frame: the name is measured once, and a plain name (no path) is
// looked for among the children directly, as find would.
eng::Vec3 anchorOf(const eng::Node& unit, const char* anchor) {
    const std::string_view name(anchor);
    const bool path = name.empty() || name.find('/') != std::string_view::npos;
    const auto lookIn = [&](const eng::Node& n) { return path ? n.find(name) : n.child(name); };
    const eng::Node* at = nullptr;
    for (const auto& c : unit.children())
        if ((at = lookIn(*c)) != nullptr) break;
    if (!at) at = lookIn(unit);
    // A missing anchor is no error: the unit's own position stands in, so its bar and name still
    // get a place.
    return at ? at->position() : unit.position();
}

eng::Vec2 worldToInterface(const eng::Node& anyBattleNode, eng::Vec3 world) {
    const eng::Scene* scene = anyBattleNode.scene();
    const auto* camera = scene ? scene->service<eng::Camera>() : nullptr;
    const auto* input = scene ? scene->service<eng::Input>() : nullptr;
    // With no camera the result is (0, 0), the centre of the panel.
    if (!camera) return {};
    const eng::Vec2 screen = input ? input->screenSize() : eng::Vec2{1280, 720};
    const eng::Vec3 p = camera->worldToScreen(world, screen);
    // The interface is laid out in canvas units (720 of them up the screen, fewer on a
    // phone); the panel's centre is the screen's.
    const float units = eng::canvasScaleFor(scene, screen);
    // Moves the origin from the screen's corner to its centre, then converts pixels to canvas
    // units. On a 1280 by 720 screen with a scale of 1, a point at (960, 360) becomes (320, 0).
    return {(p.x - screen.x / 2) / units, (p.y - screen.y / 2) / units};
}

void enemyObj::fields(eng::FieldVisitor& f) {
    f("id", id);
    f("enemyType", enemyType);
    f("bloodMax", bloodMax);
    f("bloodNow", bloodNow);
    f("armorNow", armorNow);
    f("shieldTimesNow", shieldTimesNow);
    f("atkDistance", atkDistance);
    f("inScreen", inScreen);
    f("_playerState", _playerState);
    f("summonType", summonType);
    f("suckBloodRatio", suckBloodRatio);
}

// Looks the record up anew on each call. It needs tools set and id present in the table, which
// initPlayer checks before its own first use.
const enemyMeta& enemyObj::meta() const {
    return tools->enemyConfig.at(id);
}

// The order of the steps matters. Type and weapon are copied from the table before they choose the
// look, health and blessings; the bar is created before the passives switch on its children; and
// health comes before the blessings, because armour is worked out from bloodMax. An unknown id is
// logged and leaves the unit without figure, bar or activation routine.
void enemyObj::initPlayer(int _id, gameControl* _gc, int _summonType, enemyObj* _summoner,
                          float summonRatio, float _summonTime) {
    gc = _gc;
    tools = gc ? gc->tools : nullptr;
    inScreen = false;
    id = _id;
    // A null _gc ends here too, since it leaves tools null. Past this point both are used without
    // another check.
    if (!tools || !tools->enemyConfig.contains(_id)) {
        eng::log::error("initPlayer: no enemy ", _id, " in the enemy table");
        return;
    }
    startPos = node().position().xy();
    summoner = _summoner ? _summoner->handleAs<enemyObj>() : eng::Handle<enemyObj>{};
    summonTime = summonTimeCount = _summonTime;
    const enemyMeta& m = meta();

    moveSpeed = m.moveSpeedBase * (1 + gc->allEnemyMoveSpeedRatio);
    attackSpeed = m.attackSpeedBase;
    enemyType = m.type;
    enemyWeaponType = m.weaponType;
    atkDistance = m.atkDistance + weaponOffset(enemyWeaponType, scene().random());
    summonType = _summonType;

    if (m.riderFlag) {
        if (auto* collider = node().getComponent<eng::BoxCollider>()) {
            collider->offset = {0, 0.4f};
            collider->size = {1, 1};
        }
        // The start values go up in steps of 3, from 10 to 19, so these four riders do not share
        // one; a rider with another id keeps the value it had.
        switch (id) {
            case 307:
                riderTalkCount = 10;
                break;
            case 308:
                riderTalkCount = 13;
                break;
            case 309:
                riderTalkCount = 16;
                break;
            case 310:
                riderTalkCount = 19;
                break;
            default:
                break;
        }
    }

    // The figure is created for summoned units as well, but only a unit with summonType 0 stores
    // its rig in _prefabs. A summoned unit therefore skips the turn towards the statue at the end.
    if (eng::Node* look =
            tools->setAObject(tools->loadResource(m.prefab), node(), node().position().xy());
        look && summonType == 0)
        if (auto* rig = look->getComponentInChildren<eng::Rig>(true))
            _prefabs = rig->handleAs<eng::Rig>();

    // A summoned unit is sized one rank below its summoner, whatever its own type. A rank 3
    // summoner gives rank 2, a scale of 2.5; a rank 0 summoner, or none, gives rank 0.
    const int lookRank =
        summonType == 0 ? enemyType : std::max((_summoner ? _summoner->enemyType : 0) - 1, 0);
    const RankLook look = rankLook(lookRank);
    const eng::Vec3 s = node().localScale();
    node().setLocalScale({s.x * look.scale, s.y * look.scale, s.z * look.scale});

    // Comes after the scaling, so the anchor's position already reflects the unit's final size.
    if (eng::Node* bar =
            gc->createBloodBar(worldToInterface(node(), anchorOf(node(), "node_blood")),
                               look.barWidth, look.barHeight, false))
        bloodBar = bar->handle();
    placeLabels(lookRank);
    // This must come before the blessings and passives, since those that give armour or a shield
    // show the bar again.
    if (summonType == 0) showBar(false);

    const float v = blessingHealthTerm();
    changeBlood(2, startHealth(m, _summoner, summonRatio, v));

    // The wave's soldiers carry the blessings; the flags and bombs they leave do not, or a
    // flag would plant flags and a bomb leave bombs.
    if (enemyType == 0 && summonType == 0)
        for (int e : gc->enemyBless) applyBlessing(e);

    if (summonTime > 0)
        if (eng::Node* energy = bloodBar ? bloodBar->child("energyBar") : nullptr)
            energy->setActive(true);

    // Both lists are filled in skillSet order, so one index finds a skill's full cooldown and its
    // current one. The current one begins at the record's own start value.
    for (int skill : m.skillSet) {
        const enemySkillMeta& record = tools->enemySkillConfig.at(skill);
        skillCDMax.push_back(record.cd);
        skillCDNow.push_back(record.startCd);
    }
    // Rows of a type 2 record take effect here, once; rows of other types are kept in ring. This
    // runs after the blessings, so a row with the same code replaces the value a blessing set: {4,
    // 0.1} would turn blessing 7's 0.3 into 0.1.
    for (int passive : m.passiveSkillSet) {
        const enemySkillMeta& record = tools->enemySkillConfig.at(passive);
        for (const auto& row : record.effect) {
            if (record.type == 2)
                castStartPassive(row);
            else
                ring.push_back(row);
        }
    }
    changeBlood(3, 0);
    startRoutine(active());
    if (m.aiType == 1) AI1ChangeStateCount = 10;
    if (_prefabs && gc->statueNow)
        faceTowards(gc->statueNow->node().position().x - node().position().x);
    shieldRecoverCount = 1;
}

// Only types 1 to 4 and units with a negative aiType get a name. For others, or when the panel or
// the label cannot be had, nameNode is left untouched.
void enemyObj::placeLabels(int lookRank) {
    const enemyMeta& m = meta();
    if (!((enemyType >= 1 && enemyType <= 4) || m.aiType < 0)) return;
    eng::Node* parent = gc->bloodBarParent.get();
    if (!parent) return;
    eng::Node* label = tools->setAObject(tools->loadPrefab("npcNameText"), *parent, {0, 0});
    if (!label) return;
    // The label hangs under the interface panel and not under the unit, so the anchor's world
    // position has to be converted.
    label->setAnchoredPosition(worldToInterface(node(), anchorOf(node(), "node_name")));
    if (auto* text = label->getComponentInChildren<eng::Label>(true))
        text->setText(tools->getLocalString("enemyName" + std::to_string(id)));
    // On a phone's canvas a name scaled below one would be drawn at the font's own size, under
    // 12 CSS pixels: there every name keeps its label's size.
    const eng::Canvas* canvas = parent->getComponentInParent<eng::Canvas>();
    // Rank 1, for example, gives 0.7 on an ordinary canvas and 1 on a compact one.
    const float s = canvas && canvas->compact() ? std::max(1.0f, rankLook(lookRank).nameScale)
                                                : rankLook(lookRank).nameScale;
    label->setLocalScale({s, s, 0});
    nameNode = label->handle();
}

// Returns the extra share of health a type 0 unit gets from the blessings. It also adds 0.5 to
// damageAddRatio for each blessing 100, so it must run only once per unit. With blessings 1 and
// 100 and weapon type 1 the result is 1.
float enemyObj::blessingHealthTerm() {
    float v = 0;
    if (enemyType != 0) return v;
    for (int e : gc->enemyBless) {
        if (e == 100) {
            damageAddRatio += 0.5f;
            v += 0.5f;
        } else if (e >= 0 && e <= 2 && e == enemyWeaponType) {
            v += 0.5f;
        }
    }
    return v;
}

int enemyObj::startHealth(const enemyMeta& m, enemyObj* _summoner, float summonRatio,
                          float v) const {
    // A unit with a summoner takes a share of the summoner's full health and ignores wave, curses
    // and blessings: 900 at a ratio of 0.5 gives 450.
    if (_summoner) return static_cast<int>(static_cast<float>(_summoner->bloodMax) * summonRatio);
    const int w = gc->waveNum;
    // In game mode 1 the waves after 20 reuse the record of wave 20 and add 1 for each wave beyond
    // it, so wave 23 has that ratio plus 3. A wave without a record counts as 0.
    const bool beyondPlan = gc->gameMode == 1 && w > 20;
    const auto wave = tools->waveConfig.find(beyondPlan ? 20 : w);
    const float planned = wave == tools->waveConfig.end() ? 0 : wave->second.bloodRatio;
    const float waveRatio = planned + (beyondPlan ? static_cast<float>(w - 20) : 0.0f);
    // Curse 1 counts for every type; curses 3, 5 and 10 are added on top for types 2, 3 and 4
    // alone.
    float curse = gc->curseStrength(1);
    if (enemyType == 2) curse += gc->curseStrength(3);
    if (enemyType == 3) curse += gc->curseStrength(5);
    if (enemyType == 4) curse += gc->curseStrength(10);
    // The ratios within a bracket add up and the two brackets multiply. With a wave ratio of 0.5,
    // a base of 200, v at 0.5 and the rest 0, this is 1.5 x 200 x 1.5 = 450. The fraction is cut
    // off.
    return static_cast<int>((1 + waveRatio + curse) * static_cast<float>(m.bloodBase) *
                            (1 + v + gc->allEnemyBloodAddRatio));
}

// The look and the effect are independent: a unit without a rig, or one that may not wear the
// looks, still gets the effect.
void enemyObj::applyBlessing(int entry) {
    if (eng::Rig* rig = node().getComponentInChildren<eng::Rig>(true);
        rig && wearsBlessingLooks(enemyType, enemyWeaponType))
        dressInBlessing(*rig, entry, enemyWeaponType);
    switch (entry) {
        case 0:
        case 1:
        case 2:
            // Only the damage half is added here; blessingHealthTerm has already counted the
            // health half.
            if (enemyWeaponType == entry) damageAddRatio += 0.5f;
            break;
        case 3:
            // This and several cases below reuse the start passives, passing a code and its value
            // as a table row would: {2, 3} means code 2 with three shield charges.
            castStartPassive({0, 0});
            break;
        case 4:
            castStartPassive({1, 900});
            break;
        case 5:
            castStartPassive({2, 3});
            break;
        case 6:
            castStartPassive({3, 0.15f});
            break;
        case 7:
            castStartPassive({4, 0.3f});
            break;
        case 8:
            castStartPassive({5, 901});
            break;
        case 9:
            attackSpeedAddRatio = 1;
            break;
        case 10:
            moveSpeedAddRatio = 0.5f;
            break;
        // Blessing 100 ends here, as its bonuses were given in blessingHealthTerm.
        default:
            break;
    }
}

// The row holds a code and then its value. An empty row or an unknown code does nothing, and a row
// with only a code has the value 0. Ids and counts use the value cut to a whole number.
void enemyObj::castStartPassive(const std::vector<float>& row) {
    if (row.empty()) return;
    const int code = static_cast<int>(row[0]);
    const float value = row.size() > 1 ? row[1] : 0;
    const int whole = static_cast<int>(value);
    auto showBarChild = [this](const char* name) {
        if (eng::Node* c = bloodBar ? bloodBar->child(name) : nullptr) c->setActive(true);
        showBar(true);
    };
    switch (code) {
        case 0:
            // Needs bloodMax to be set already. The division drops the fraction, so 100 health
            // gives 33 armour.
            armorMax = bloodMax / 3;
            showBarChild("armor");
            break;
        case 1:
            commonDieFlagId = whole;
            break;
        case 2:
            shieldTimesMax = shieldTimesNow = whole;
            showBarChild("shield");
            drawShieldLines();
            break;
        case 3:
            autoRecoverRatioPerSecond = value;
            secondCount = 1;
            break;
        case 4:
            suckBloodRatio = value;
            break;
        case 5:
            boomHairId = whole;
            break;
        case 6:
            armorIgnoreDebuff = true;
            break;
        case 7:
            superDieFlagId = whole;
            break;
        case 8:
            helmetElementShield = true;
            break;
        case 9:
            changeLargeTime = changeLargeCount = value;
            break;
        case 10:
            attackBlink = true;
            break;
        case 11:
            kuangbaoRatio = value;
            break;
        case 12:
            huitan = true;
            break;
        case 13:
            // [13, enemy id, seconds between calls, most standing at once]; the last two are
            // optional (every 0.5 s, no cap) so that an older table still reads the same.
            summonId = whole;
            if (row.size() > 2) summonEvery = row[2];
            if (row.size() > 3) summonMost = static_cast<int>(row[3]);
            break;
        case 14:
            // The array has three slots; a value outside 0 to 2 is ignored instead of writing past
            // it.
            if (whole >= 0 && whole < 3)
                immuneElementDamage[static_cast<std::size_t>(whole)] = true;
            break;
        case 15:
            riderUnDeadTime = value;
            break;
        default:
            break;
    }
}

// Separator lines split the 100-unit shield bar into one part per charge.
void enemyObj::drawShieldLines() {
    eng::Node* shield = bloodBar ? bloodBar->child("shield") : nullptr;
    eng::Node* line = shield ? shield->child("line") : nullptr;
    if (!line) return;
    const int n = shieldTimesMax;
    // One charge or none leaves nothing to separate.
    if (n < 2) {
        line->setActive(false);
        return;
    }
    line->setActive(true);
    // The bar runs from -50 to 50 and n charges need n - 1 lines. The existing line becomes the
    // first and copies supply the rest: with three charges it stands at about -16.7 and the single
    // copy at about 16.7.
    line->setAnchoredPosition({100.0f / static_cast<float>(n) - 50, 0});
    for (int i = 2; i < n; ++i) {
        eng::Node* copy = &scene().createNode("line", shield);
        copy->setRect(line->rect());
        if (const auto* image = line->getComponent<eng::Image>()) {
            auto& drawn = copy->addComponent<eng::Image>();
            drawn.setSprite(image->atlas, image->sprite);
            drawn.color = image->color;
            drawn.raycast = false;
        }
        copy->setLocalScale({1, 1, 0});
        copy->setAnchoredPosition({static_cast<float>(i) * 100 / static_cast<float>(n) - 50, 0});
    }
}

// initPlayer starts this and returns at once, so the unit is fully set up before activeState turns
// true.
eng::Routine enemyObj::active() {
    co_await eng::wait(0.2f);
    activeState = true;
}

void enemyObj::showBar(bool visible) {
    // A unit whose bar was not created, or is gone, is left as it is.
    if (eng::Node* bar = bloodBar.get()) bar->setActive(visible);
}

}  // namespace game
