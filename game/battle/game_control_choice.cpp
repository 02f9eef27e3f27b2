// The skill choice between waves: three cards drawn from the pools of the constant table, from
// the upgrades of owned skills or from owned skills to sell; pick one, reroll for a ring, or
// skip.
#include <algorithm>
#include <memory>

#include "engine/core/log.h"
#include "engine/scene/scene.h"
#include "engine/ui/canvas.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/battle/game_control.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"

namespace game {

namespace {

using skillCard = std::array<int, 2>;
using skillOffer = std::array<skillCard, 3>;

// Negative ids mark cards that are not skills. This one fills up a pool with too few candidates,
// and pickSkillCard() turns it into experience.
constexpr skillCard kExperienceCard{-1, 0};
// Marks an empty place: the screen hides such a card and gives it no listener.
constexpr skillCard kNoCard{-2, 0};
// These equal the choice types 1 to 4, each of which draws all three cards from one pool.
constexpr int kHandPool = 1, kStatuePool = 2, kBlessPool = 3, kBalancePool = 4;
// Applies to the hand and statue packs; blessings have no such limit in the draw.
constexpr std::size_t kFullBar = 5;

// Type 5 is left out, so asking for it opens no screen and goes straight to the callback.
bool validChoiceType(int type) { return (type >= 0 && type <= 4) || type == 6 || type == 7; }

const char* titleKey(int type) {
    return type == 6 ? "chooseUpGradeSkill" : type == 7 ? "chooseSellSkill" : "chooseGetSkill";
}

void setLabel(eng::Node& parent, const char* path, const std::string& text) {
    if (eng::Node* n = parent.find(path))
        if (auto* label = n->getComponent<eng::Label>()) label->setText(text);
}

// Where the last layout put a node's centre, in canvas units.
std::optional<eng::Vec2> placedCentre(const eng::Node& n) {
    // Empty when the node has no canvas above it or the canvas holds no placement for it;
    // getASkill() then receives no position.
    const eng::Canvas* canvas = n.getComponentInParent<eng::Canvas>();
    const eng::UiPlacement* at = canvas ? canvas->placementOf(n) : nullptr;
    if (!at) return std::nullopt;
    return at->toCanvas.apply(at->rect.center());
}

}  // namespace

// Always gives three cards. Real candidates come from different skills as long as the pool lists
// each id once, and experience cards fill the rest.
std::array<std::array<int, 2>, 3> gameControl::drawSkillPool(int pool) {
    const constMeta& constants = tools->constConfig.at(0);
    const std::vector<int>& ids = pool == kHandPool     ? constants.handSkillPool
                                  : pool == kStatuePool ? constants.statueSkillPool
                                  : pool == kBlessPool  ? constants.blessSkillPool
                                                        : constants.balenceSkillPool;
    // The balance pool has no pack of its own and is compared with the owned blessings.
    const auto& owned = pool == kHandPool ? handSkillPack : pool == kStatuePool ? statueSkillPack : blessSkillPack;

    std::vector<skillCard> candidates;
    if ((pool == kHandPool || pool == kStatuePool) && owned.size() >= kFullBar) {
        // A full bar only grows stronger: its own skills' upgrades, nothing new.
        for (const auto& entry : owned)
            if (entry[1] < 2) candidates.push_back({entry[0], entry[1] + 1});
    } else {
        // Each id is offered at the level it would reach: not owned gives 0, owned at 0 gives 1,
        // owned at 1 gives 2, and owned at 2 drops out.
        for (const int id : ids) {
            const auto have = std::find_if(owned.begin(), owned.end(), [id](const auto& e) { return e[0] == id; });
            if (have == owned.end()) candidates.push_back({id, 0});
            else if ((*have)[1] < 2) candidates.push_back({id, (*have)[1] + 1});
        }
    }

    eng::Rng& random = scene().random();
    const int n = static_cast<int>(candidates.size());
    switch (n) {
        case 0:
            return {kExperienceCard, kExperienceCard, kExperienceCard};
        case 1:
            return {candidates[0], kExperienceCard, kExperienceCard};
        case 2: {
            // The upper bound is exclusive, so first is 0 or 1 and 1 - first is the other
            // candidate; only their order is random.
            const int first = random.range(0, 2);
            return {candidates[static_cast<std::size_t>(first)], candidates[static_cast<std::size_t>(1 - first)],
                    kExperienceCard};
        }
        default: {
            // Redraws until the three indices differ. This ends only because n is at least 3 here;
            // with fewer candidates the last loop could never find a free index, hence the cases
            // above.
            const int c = random.range(0, n);
            int d = c, e = c;
            while (d == c) d = random.range(0, n);
            while (e == c || e == d) e = random.range(0, n);
            return {candidates[static_cast<std::size_t>(c)], candidates[static_cast<std::size_t>(d)],
                    candidates[static_cast<std::size_t>(e)]};
        }
    }
}

// Mixes all three packs in one list. With upgrades set, each card shows the next level and skills
// at 2 are left out; otherwise it shows the present level, from which sellSkill() sets the price.
std::array<std::array<int, 2>, 3> gameControl::drawOwnedSkills(bool upgrades) {
    std::vector<skillCard> owned;
    for (const auto* pack : {&handSkillPack, &statueSkillPack, &blessSkillPack})
        for (const auto& entry : *pack) {
            if (!upgrades) owned.push_back(entry);
            else if (entry[1] < 2) owned.push_back({entry[0], entry[1] + 1});
        }
    // Shuffling first and taking the front gives up to three random entries without repeats. With
    // fewer than three, the remaining places stay kNoCard.
    tools->RandomSortList(owned);
    skillOffer offer{kNoCard, kNoCard, kNoCard};
    for (std::size_t k = 0; k < offer.size() && k < owned.size(); ++k) offer[k] = owned[k];
    return offer;
}

std::array<std::array<int, 2>, 3> gameControl::drawSkillOffer(int type) {
    switch (type) {
        case 0: {
            // One card per pool, taken from the front of a draw that is already random. A pool
            // with nothing left contributes an experience card. The hand card must stay at index
            // 1, which the tutorial line below replaces.
            skillOffer offer{drawSkillPool(kStatuePool)[0], drawSkillPool(kHandPool)[0], drawSkillPool(kBlessPool)[0]};
            // The tutorial's first choice always teaches the same hand skill.
            if (sc && sc->guideStep == 1) offer[1] = {3009, 1};
            return offer;
        }
        case 1:
            return drawSkillPool(kHandPool);
        case 2:
            return drawSkillPool(kStatuePool);
        case 3:
            return drawSkillPool(kBlessPool);
        case 4:
            return drawSkillPool(kBalancePool);
        case 6:
            return drawOwnedSkills(true);
        case 7:
            return drawOwnedSkills(false);
        default:
            return {kNoCard, kNoCard, kNoCard};
    }
}

// The callback runs once the choice is settled: after a pick, after a skip, or at once if no
// screen can open. A reroll does not run it but passes it to the next screen.
void gameControl::setChooseSkillNode(int type, noFactorCall callback) {
    eng::Node* parent = chooseSkillParent.get();
    eng::Node* screen =
        validChoiceType(type) && parent ? tools->setAObject(tools->loadPrefab("chooseSkill"), *parent, {0, 0}) : nullptr;
    if (!screen) {
        // Nothing to choose from: the run goes on as after a skip.
        eng::log::error("setChooseSkillNode: cannot open a choice of type ", type);
        if (callback) callback();
        return;
    }
    // Each way out below gives back exactly this one pause.
    tools->changePause(1);
    // Only the first open screen saves inBattle. A second one on top would save the false set by
    // the first, and the battle would not resume after both close.
    if (choiceScreensOpen++ == 0) inBattleBeforeChoice = inBattle;
    inBattle = false;
    renewSkillShow();

    setLabel(*screen, "dice/num", std::to_string(ringNum));
    setLabel(*screen, "name", tools->getLocalString(titleKey(type)));

    // The listeners hold handles because the controller or the screen may be gone by the time a
    // button is pressed.
    eng::Handle<gameControl> self = handleAs<gameControl>();
    eng::Handle<eng::Node> screenHandle = screen->handle();
    // One way out per screen: a second tap in the frame it closes in does nothing.
    auto closed = std::make_shared<bool>(false);
    // Returns the controller to the one caller that really closed the screen, and null to any
    // later one, so a null result means stop. The last screen to close puts inBattle back, which
    // must precede the pick: sellSkill() reads it to decide on rebuilding the blessings.
    auto close = [self, screenHandle, closed]() -> gameControl* {
        if (*closed || !self) return nullptr;
        *closed = true;
        if (screenHandle) screenHandle->scene()->destroy(*screenHandle);
        if (--self->choiceScreensOpen == 0) self->inBattle = self->inBattleBeforeChoice;
        return self.get();
    };
    // Captures the raw screen pointer, which is fine only because this helper is used while the
    // screen is being built and is not stored. Listeners already on the button are removed first.
    auto onClick = [screen](const std::string& path, std::function<void()> action) {
        eng::Node* n = screen->find(path);
        auto* button = n ? n->getComponent<eng::Button>() : nullptr;
        if (!button) return;
        button->removeAllListeners();
        button->addListener(std::move(action));
    };

    const skillOffer offer = drawSkillOffer(type);
    for (std::size_t k = 0; k < offer.size(); ++k) {
        eng::Node* card = screen->child("skill" + std::to_string(k));
        if (!card) continue;
        const skillCard entry = offer[k];
        card->setActive(entry[0] != kNoCard[0]);
        if (entry[0] == kNoCard[0]) continue;
        if (sc) sc->setSkillCard(*card, entry);
        eng::Handle<eng::Node> cardHandle = card->handle();
        onClick("skill" + std::to_string(k), [close, closed, type, entry, cardHandle, callback] {
            if (*closed) return;
            // Read before close(), which destroys the screen and with it the card whose place is
            // wanted.
            const std::optional<eng::Vec2> from = cardHandle ? placedCentre(*cardHandle) : std::nullopt;
            gameControl* gc = close();
            if (!gc) return;
            gc->tools->playAudio("card");
            gc->pickSkillCard(type, entry, from);
            gc->renewSkillShow();
            // Runs before the pause is released, so if the callback opens another screen, the game
            // does not run on for a moment in between.
            if (callback) callback();
            gc->tools->changePause(-1);
        });
    }
    onClick("reRoll", [self, close, closed, type, callback] {
        if (*closed || !self) return;
        self->tools->playAudio("click");
        // The ring is paid before anything closes; without one the present screen stays open and
        // usable.
        if (!self->changeRing(0, 1)) return;
        // Closing restores inBattle first, so the fresh screen saves the true value again and not
        // the paused one.
        gameControl* gc = close();
        if (!gc) return;
        gc->renewSkillShow();
        // The fresh screen pauses once more; the old one's pause is released after it.
        gc->setChooseSkillNode(type, callback);
        gc->tools->changePause(-1);
    });
    onClick("jump", [close, closed, callback, self] {
        if (*closed || !self) return;
        self->tools->playAudio("click");
        gameControl* gc = close();
        if (!gc) return;
        gc->renewSkillShow();
        if (callback) callback();
        gc->tools->changePause(-1);
    });
}

// The experience card is tested first because it can turn up in any pool draw. Its id is no skill
// and must not reach getASkill().
void gameControl::pickSkillCard(int type, const std::array<int, 2>& card, std::optional<eng::Vec2> cardPos) {
    if (card[0] == kExperienceCard[0]) getExp(100, true);
    else if (type == 7) sellSkill(card[0], card[1]);
    else getASkill(card[0], cardPos, card[1]);
}

void gameControl::sellSkill(int id, int level) {
    const selfSkillMeta* skill = skillMeta(id);
    if (!skill) return;
    // Stands in for a pack when the type is unknown: the search finds nothing and the sale ends
    // before any coins are paid.
    std::vector<skillCard> thrownAway;
    auto& pack = skill->type == 0   ? handSkillPack
                 : skill->type == 1 ? statueSkillPack
                 : skill->type == 2 ? blessSkillPack
                                    : thrownAway;
    const auto owned = std::find_if(pack.begin(), pack.end(), [id](const auto& e) { return e[0] == id; });
    if (owned == pack.end()) return;
    // A hand skill's charges are kept slot by slot: its slot's energy goes with it.
    const auto slot = static_cast<std::size_t>(owned - pack.begin());
    // The energy list may be shorter than the pack, hence the bound. Without this erase, the
    // charges of every later slot would move to the wrong skill.
    if (skill->type == 0 && slot < handSkillEnergyNow.size())
        handSkillEnergyNow.erase(handSkillEnergyNow.begin() + static_cast<std::ptrdiff_t>(slot));
    pack.erase(owned);
    // Runs after the erase, so the sold blessing is no longer in the pack that is cast again.
    if (inBattle && skill->type == 2) rebuildBlessings();
    // Pays 80, 160 or 240 for levels 0, 1 and 2, before the coin bonuses that changeCoin() adds
    // for type 1.
    changeCoin(1, 80 * (std::clamp(level, 0, 2) + 1));
}

}  // namespace game
