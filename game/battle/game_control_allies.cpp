// The ally offer between waves: three friendly figures, each selling one service for coins,
// for the statue's health or for a video; the hell guide's trip to a darker group paid in
// health; and the corner button that ends the offer and announces the next wave.
#include <algorithm>
#include <memory>

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/trigger_world.h"
#include "engine/render/sprite_renderer.h"
#include "engine/scene/scene.h"
#include "engine/ui/label.h"
#include "engine/ui/event_system.h"
#include "engine/ui/widgets.h"
#include "game/battle/game_control.h"
#include "game/battle/statue_obj.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"
#include "game/units/npc_obj.h"

namespace game {

namespace {

// Both groups put their corner button at this same point. A hell group's button therefore sits
// where the normal group's waits, and destroying it leaves the normal one in place for the next
// tap.
constexpr eng::Vec2 kCornerButtonAt{450, -220};
// The three figures stand this far apart, centred on the field. A figure is drawn at twice
// the rig's size and its name label is wider than that, so they stand further apart than
// their strolls reach.
constexpr float kFigureSpacing = 8;
// destroyed() compares the statue's sprite with this exact value to learn whether the red is still
// on, so the field must be tinted with this constant and no near copy.
constexpr eng::Color kHellTint{1, 0, 0, 1};
constexpr eng::Color kNoTint{1, 1, 1, 1};

// What one group keeps between its creation and its corner button.
struct AllyGroup {
    // Chooses the way out in leaveGroup: back to the waiting normal group when true, on to the
    // next wave when false.
    bool hell = false;
    eng::Handle<eng::Node> cornerButton;
    // The three flags are a snapshot taken by readUpgradeFlags, once before the figures are chosen
    // and again before each purchase, because a neighbour's sale may have changed the packs since.
    bool handCanUpgrade = false;
    bool statueCanUpgrade = false;
    bool blessCanUpgrade = false;
};

using Pack = std::vector<std::array<int, 2>>;

// A pack can be upgraded while some entry's second number differs from 2: {{4, 2}, {7, 1}} gives
// true, {{4, 2}} gives false. An empty pack gives false too, so callers that care about unfilled
// packs also check the size.
bool canUpgrade(const Pack& pack) {
    return std::any_of(pack.begin(), pack.end(),
                       [](const std::array<int, 2>& s) { return s[1] != 2; });
}

void readUpgradeFlags(const gameControl& gc, AllyGroup& group) {
    group.handCanUpgrade = canUpgrade(gc.handSkillPack);
    group.statueCanUpgrade = canUpgrade(gc.statueSkillPack);
    group.blessCanUpgrade = canUpgrade(gc.blessSkillPack);
}

// Yields null for a dead handle, a node already queued for destruction or one without the
// component, so loops over the slots need no checks of their own. A served figure still counts
// until its delayed destruction.
npcObj* figureIn(const eng::Handle<eng::Node>& slot) {
    eng::Node* n = slot.get();
    return n && !n->destroyPending() ? n->getComponent<npcObj>() : nullptr;
}

void setActiveIfAlive(const eng::Handle<eng::Node>& n, bool active) {
    if (eng::Node* node = n.get()) node->setActive(active);
}

// Does nothing on a dead or already queued node, so several paths may ask for the same node's
// removal.
void destroyIfAlive(const eng::Handle<eng::Node>& n) {
    if (eng::Node* node = n.get(); node && !node->destroyPending()) node->scene()->destroy(*node);
}

// Without a statue this is false, which also keeps the healer, kind 4, out of the draw.
bool statueHurt(const gameControl& gc) {
    const statueObj* s = gc.statueNow.get();
    return s && s->bloodMax != s->bloodNow;
}

// Compares for exactly 1000, so an energy of 999.5 still counts as not full. An empty list counts
// as full.
bool weathersFull(const gameControl& gc) {
    return std::all_of(gc.weatherEnergy.begin(), gc.weatherEnergy.end(),
                       [](float e) { return e == 1000; });
}

// Whether an offer may stand in a group at all.
bool offerAllowed(const gameControl& gc, int npcId) {
    switch (npcId) {
        case 4:
            return statueHurt(gc);
        case 5:
            return !gc.handSkillPack.empty() || !gc.statueSkillPack.empty() ||
                   !gc.blessSkillPack.empty();
        case 6:
        case 102:
            return canUpgrade(gc.handSkillPack) || canUpgrade(gc.statueSkillPack) ||
                   canUpgrade(gc.blessSkillPack);
        case 9:
        case 106:
            return !weathersFull(gc);
        default:
            return true;
    }
}

// The base before the curse surcharge that setNPCGroup adds. Kinds that cost nothing or a video
// fall to the default of 0.
int priceBase(int npcId) {
    switch (npcId) {
        case 0:
        case 1:
        case 2:
        case 3:
            return gameControl::commonSkillPriceBase;
        case 4:
            return gameControl::buildPriceBase;
        case 6:
            return gameControl::teacherPriceBase;
        case 7:
            return gameControl::futurePriceBase;
        case 8:
            return gameControl::guideBloodBase;
        case 9:
            return gameControl::weatherPriceBase;
        case 102:
            return gameControl::enemyTeacherBloodBase;
        case 103:
            return gameControl::enemyFutureBloodBase;
        case 104:
            return gameControl::enemyTransportBloodBase;
        case 105:
            return gameControl::enemySpyBloodBase;
        case 106:
            return gameControl::enemyWeatherBloodBase;
        default:
            return 0;
    }
}

enum class Payment { nothing, coins, health, video };

// The order of the tests matters: 203 and 204 must be caught as video before the wider test for
// 200 and above makes them free. A kind named nowhere here and below 200 is charged in coins.
Payment paymentOf(int npcId) {
    if (npcId == 8 || (npcId >= 102 && npcId <= 106)) return Payment::health;
    if (npcId == 203 || npcId == 204) return Payment::video;
    if (npcId == 5 || npcId == 100 || npcId == 101 || npcId >= 200) return Payment::nothing;
    return Payment::coins;
}

// The tip that refuses an offer with nothing to sell, or empty when it can be bought.
std::string refusal(const gameControl& gc, const AllyGroup& g, int npcId) {
    switch (npcId) {
        case 0:
            return g.statueCanUpgrade || gc.statueSkillPack.size() != 5 ? "" : "noStatueSkillCanUp";
        case 1: {
            // The blessing limit is the size of the configured pool, where the other two packs
            // stop at 5. If entry 0 is missing the pool counts as 0, and an empty blessing pack is
            // then refused.
            const auto c = gc.tools->constConfig.find(0);
            const std::size_t pool =
                c == gc.tools->constConfig.end() ? 0 : c->second.blessSkillPool.size();
            return g.blessCanUpgrade || gc.blessSkillPack.size() != pool ? "" : "noBlessSkillCanUp";
        }
        case 2:
            return g.handCanUpgrade || gc.handSkillPack.size() != 5 ? "" : "noHandSkillCanUp";
        case 6:
        case 102:
            return g.handCanUpgrade || g.statueCanUpgrade || g.blessCanUpgrade ? ""
                                                                               : "noSkillCanUp";
        default:
            return "";
    }
}

// Slot 0 of a normal group: an angel whose pool still has something to give.
bool angelAllowed(const gameControl& gc, const AllyGroup& g, int angel) {
    switch (angel) {
        case 0:
            return g.statueCanUpgrade || gc.statueSkillPack.size() != 5;
        case 2:
            return g.handCanUpgrade || gc.handSkillPack.size() != 5;
        default:
            return true;
    }
}

// Redraws until each slot holds a permitted kind. The range ends fit the kinds handled elsewhere
// when read as exclusive: 100 to 106 in hell, 0 to 3 for the first normal slot and 4 to 9 for the
// others.
std::array<int, 3> chooseIds(const gameControl& gc, const AllyGroup& g, eng::Rng& random) {
    std::array<int, 3> ids{};
    if (g.hell) {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            int id = 0;
            // Compares only with the slots already filled, so the zeros in the rest of the array
            // play no part. Five kinds are permitted unconditionally, so three different ones can
            // be found whatever the state of the battle.
            do id = random.range(100, 107);
            while (!offerAllowed(gc, id) ||
                   std::find(ids.begin(), ids.begin() + i, id) != ids.begin() + i);
            ids[i] = id;
        }
        return ids;
    }
    // Wave 20 is a multiple of 5 and would get the free and video offers below; in mode 0 it takes
    // the ordinary branch instead.
    const bool storyWave20 = gc.gameMode == 0 && gc.waveNum == 20;
    if (gc.waveNum % 5 != 0 || storyWave20) {
        do ids[0] = random.range(0, 4);
        while (!angelAllowed(gc, g, ids[0]));
        // Kinds 7 and 8 are permitted unconditionally, so this slot and the next can be filled
        // with different kinds even when the healer, the skill kinds and the weather are all ruled
        // out.
        do ids[1] = random.range(4, 10);
        while (!offerAllowed(gc, ids[1]));
        do ids[2] = random.range(4, 10);
        while (ids[2] == ids[1] || !offerAllowed(gc, ids[2]));
        if (storyWave20) {
            // Before the last battle: healing or the hell guide, a weather or the seer.
            ids[1] = statueHurt(gc) ? 4 : 8;
            ids[2] = weathersFull(gc) ? 7 : 9;
        }
        return ids;
    }
    ids[0] = 200;
    // The middle kind settles the last one: 201 is paired with 204, and 202 with 203, so each such
    // group has one free offer and one video offer of the other sort beside kind 200.
    ids[1] = random.range(201, 203);
    ids[2] = ids[1] == 201 ? 204 : 203;
    return ids;
}

// With firstOnly set, only the first sprite found is painted and the rest of the node keeps its
// colours.
void setSpriteTints(eng::Node* root, eng::Color c, bool firstOnly) {
    if (!root) return;
    for (auto* sprite : root->getComponentsInChildren<eng::SpriteRenderer>(true)) {
        sprite->setTint(c);
        if (firstOnly) return;
    }
}

// The statue's node, also when the battle's end has already taken its component.
eng::Node* seatNode(gameControl& gc) {
    return gc.statueNow ? &gc.statueNow->node() : gc.scene().find("seat");
}

// The statue's first sprite doubles as the record of the current tint, which destroyed() reads
// back. It has to be painted together with the ground.
void tintBattlefield(gameControl& gc, eng::Color c) {
    setSpriteTints(seatNode(gc), c, true);
    setSpriteTints(gc.groundParent.get(), c, false);
}

// A figure that has served: it stops taking taps, loses its button and bubble and fades out.
void hideNpc(gameControl& gc, npcObj& figure) {
    if (auto* collider = figure.node().getComponent<eng::Collider>()) collider->setEnabled(false);
    destroyIfAlive(figure.buttonNode);
    destroyIfAlive(figure.touchBubble);
    figure.fadeAll();
    eng::Handle<eng::Node> n = figure.node().handle();
    gc.setMainCoroutine(0.5f, [n] { destroyIfAlive(n); });
}

// Each choice screen calls its callback once when it closes; the figure may be gone by then
// (the group was left), so it is retired only if it still stands.
gameControl::noFactorCall retireWhenDone(eng::Handle<gameControl> gc, eng::Handle<npcObj> figure) {
    return [gc, figure] {
        if (gc && figure) hideNpc(*gc, *figure);
    };
}

void leaveGroup(gameControl& gc, AllyGroup& group) {
    // One way out per group: a second tap before the button is gone does nothing.
    if (!group.cornerButton || group.cornerButton->destroyPending()) return;
    gc.tools->playAudio("click");
    // The way back from hell: the normal figures and their names, which are switched separately,
    // are shown again, the hell figures go, and no wave starts. The normal group's own button and
    // state were never touched.
    if (group.hell) {
        for (const auto& slot : gc.npc)
            if (npcObj* figure = figureIn(slot)) {
                figure->node().setActive(true);
                setActiveIfAlive(figure->nameNode, true);
            }
        for (const auto& slot : gc.hellNpc)
            if (figureIn(slot)) destroyIfAlive(slot);
        tintBattlefield(gc, kNoTint);
        destroyIfAlive(group.cornerButton);
        return;
    }
    destroyIfAlive(group.cornerButton);
    if (statueObj* s = gc.statueNow.get()) setActiveIfAlive(s->bloodBar, true);
    for (const auto& slot : gc.npc)
        if (figureIn(slot)) destroyIfAlive(slot);
    // Comes last, after the old figures have been marked for destruction and the statue's health
    // bar is showing again.
    gc.newWave();
}

// setNPCGroup(true) fills hellNpc and leaves npc alone, so the loop afterwards hides just the
// normal group. The guide is still in its slot then, and its delayed destruction removes it.
void openHellGroup(gameControl& gc, npcObj& guide) {
    hideNpc(gc, guide);
    gc.setNPCGroup(true);
    // The normal group waits, hidden, for the way back; nothing of it stays selected.
    for (const auto& slot : gc.npc)
        if (npcObj* figure = figureIn(slot)) {
            figure->changePointed(false);
            setActiveIfAlive(figure->nameNode, false);
            figure->node().setActive(false);
        }
    tintBattlefield(gc, kHellTint);
    if (gc.sc) gc.sc->checkAchieve(3, {6, 1});
}

// Returns whether the service may go ahead. Free and video offers pass at once; a health price
// fails when there is no statue to take it from.
bool pay(gameControl& gc, int npcId, int price) {
    switch (paymentOf(npcId)) {
        case Payment::coins:
            return gc.changeCoin(0, price);
        case Payment::health:
            return gc.statueNow && gc.statueNow->changeBlood(5, price, nullptr);
        default:
            return true;
    }
}

// Runs only after pay has succeeded. Services with a choice screen retire the figure from that
// screen's callback, while immediate ones retire it here. A new kind needs a case here as well as
// its entries in priceBase and paymentOf.
void serve(gameControl& gc, npcObj& figure) {
    eng::Handle<gameControl> self = gc.handleAs<gameControl>();
    eng::Handle<npcObj> f = figure.handleAs<npcObj>();
    // The screen numbers differ from the figure numbers: kind 0 opens screen 2 and kind 2 opens
    // screen 1. The lambda captures by reference but is called only within this function; what
    // outlives it holds handles.
    auto choice = [&](int kind) { gc.setChooseSkillNode(kind, retireWhenDone(self, f)); };
    statueObj* statue = gc.statueNow.get();
    switch (figure.id) {
        case 0:
            choice(2);
            break;
        case 1:
            choice(3);
            break;
        case 2:
            choice(1);
            break;
        case 3:
        case 105:
        case 201:
            choice(0);
            break;
        case 6:
        case 102:
            choice(6);
            break;
        case 100:
            choice(4);
            break;
        case 5:
            // The skill display is renewed even if the figure has gone by the time the screen
            // closes, so this callback cannot be the plain retireWhenDone.
            gc.setChooseSkillNode(7, [self, f] {
                if (!self) return;
                self->renewSkillShow();
                if (f) hideNpc(*self, *f);
            });
            break;
        case 9:
        case 106:
            gc.setChooseWeatherNode(retireWhenDone(self, f));
            break;
        case 4:
            if (statue) statue->changeBlood(1, 100, nullptr);
            hideNpc(gc, figure);
            break;
        case 7:
        case 103:
            gc.getExp(50, true);
            hideNpc(gc, figure);
            break;
        case 8:
            openHellGroup(gc, figure);
            break;
        case 101:
            if (statue) statue->changeBlood(3, 50, nullptr);
            hideNpc(gc, figure);
            break;
        case 104:
            gc.changeCoin(1, 50);
            hideNpc(gc, figure);
            break;
        // Restores half of the maximum, rounded down: a bloodMax of 301 gives 150.
        case 200:
            if (statue)
                statue->changeBlood(
                    1, static_cast<int>(static_cast<float>(statue->bloodMax) * 0.5f), nullptr);
            hideNpc(gc, figure);
            break;
        case 202:
            gc.changeCoin(1, 100);
            hideNpc(gc, figure);
            break;
        case 203:
        case 204:
            if (!gc.sc) break;
            // The reward is given in the callback, when the group may already have been left, so
            // both handles are checked again first.
            gc.sc->ShowExpressRewardAd([self, f] {
                if (!self || !f) return;
                if (f->id == 203) {
                    self->setChooseSkillNode(0, retireWhenDone(self, f));
                } else {
                    self->changeCoin(1, 100);
                    hideNpc(*self, *f);
                }
            });
            break;
        default:
            eng::log::error("setNPCGroup: an ally of kind ", figure.id, " has nothing to sell");
            break;
    }
}

// The talk button: the offer's condition, then its price, then the service.
void buy(gameControl& gc, AllyGroup& group, npcObj& figure, int price) {
    if (!figure.buttonNode || figure.buttonNode->destroyPending()) return;  // already paid
    readUpgradeFlags(gc, group);
    if (const std::string tip = refusal(gc, group, figure.id); !tip.empty()) {
        gc.tools->showSmallTips(gc.tools->getLocalString(tip));
        return;
    }
    if (!pay(gc, figure.id, price)) return;
    // Paid once: the button is gone before a choice screen opens, so it cannot be paid twice.
    if (paymentOf(figure.id) != Payment::video) {
        destroyIfAlive(figure.buttonNode);
        figure.buttonNode.reset();
    }
    serve(gc, figure);
}

}  // namespace

// Builds one group. The corner button's listener and every figure's purchase callback share the
// AllyGroup, which lives as long as any of them. They reach the battle and the figures through
// handles that are checked on each call.
void gameControl::setNPCGroup(bool hell) {
    auto group = std::make_shared<AllyGroup>();
    group->hell = hell;
    eng::Handle<gameControl> self = handleAs<gameControl>();
    eng::Node* parent = npcParent.get();
    if (!parent) {
        eng::log::error("setNPCGroup: the battle has no npcParent; the next wave starts at once");
        // With no parent there can be no corner button, and so no way to end the offer; the wave
        // is started without it.
        if (!hell) setMainCoroutine(0, [this] { newWave(); });
        return;
    }
    // The choice screens that purchases open must cover the offer's buttons.
    if (eng::Node* choice = chooseSkillParent.get(); choice && choice->parent() == parent->parent())
        if (parent->siblingIndex() > choice->siblingIndex())
            parent->setSiblingIndex(choice->siblingIndex());

    if (eng::Node* corner = tools->setAObject(tools->loadPrefab("npcButton"), *parent, {0, 0})) {
        corner->setAnchoredPosition(kCornerButtonAt);
        if (auto* label =
                corner->child("text") ? corner->child("text")->getComponent<eng::Label>() : nullptr)
            label->setText(tools->getLocalString(hell ? "backToWall" : "nextWave"));
        if (auto* button = corner->getComponent<eng::Button>())
            button->addListener([self, group] {
                if (self) leaveGroup(*self, *group);
            });
        // The listener reads this through the shared group, so setting it after the listener is
        // added is fine. leaveGroup does nothing while it is empty.
        group->cornerButton = corner->handle();
    }

    readUpgradeFlags(*this, *group);
    const std::array<int, 3> ids = chooseIds(*this, *group, scene().random());
    std::vector<eng::Handle<eng::Node>>& slots = hell ? hellNpc : npc;
    slots.resize(3);
    eng::Node* field = node().child("enemyParent");
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // Slots 0, 1 and 2 land at x = -8, 0 and 8.
        const float x = (static_cast<float>(i) - 1) * kFigureSpacing;
        eng::Node* n =
            field ? tools->setAObject(tools->loadPrefab("npcParent"), *field, {x, 0}) : nullptr;
        auto* figure = n ? n->getComponent<npcObj>() : nullptr;
        if (!figure) continue;
        slots[i] = n->handle();
        // The cast drops the fraction: a base of 30 with a curse strength of 0.25 makes 37.5 and
        // is charged as 37.
        const int price =
            static_cast<int>((1 + curseStrength(6)) * static_cast<float>(priceBase(ids[i])));
        eng::Handle<npcObj> f = figure->handleAs<npcObj>();
        figure->initNPC(
            ids[i], static_cast<int>(i), this,
            [self, group, f, price] {
                if (self && f) buy(*self, *group, *f, price);
            },
            price);
    }
}

// If the battle ends during a hell group, leaveGroup never runs, so the red is taken off here. The
// tint is looked up on the statue's sprite because no field records that a hell group is open.
void gameControl::destroyed() {
    if (auto* events = focusListener_ ? scene().service<eng::EventSystem>() : nullptr) {
        events->onWindowFocus.remove(focusListener_);
        events->onControllerInUse.remove(controllerListener_);
    }
    eng::Node* statue = seatNode(*this);
    const auto* seat = statue ? statue->getComponentInChildren<eng::SpriteRenderer>(true) : nullptr;
    if (seat && seat->color == kHellTint) tintBattlefield(*this, kNoTint);
}

// Keeps at most one figure selected within a group. A tap on empty ground clears the selection; a
// tap whose first hit is something other than a figure, or the figure already selected, changes
// nothing.
void gameControl::touchNpc(eng::Vec2 touchPos) {
    const std::vector<eng::Collider*> hits = scene().physics().queryPoint(touchPos);
    auto everyFigure = [this](auto&& visit) {
        for (auto* slots : {&npc, &hellNpc})
            for (std::size_t k = 0; k < slots->size(); ++k)
                if (npcObj* figure = figureIn((*slots)[k])) visit(*figure, static_cast<int>(k));
    };
    if (hits.empty()) {
        everyFigure([](npcObj& figure, int) { figure.changePointed(false); });
        return;
    }
    npcObj* hit = hits.front()->node().getComponent<npcObj>();
    if (!hit || hit->pointed) return;
    tools->playAudio("click");
    hit->changePointed(true);
    // Figures are told apart by slot number, so one with the same number in the other group is
    // passed over. That works because openHellGroup clears the normal group's selection before
    // hiding it.
    everyFigure([hit](npcObj& figure, int k) {
        if (k != hit->index) figure.changePointed(false);
    });
}

}  // namespace game
