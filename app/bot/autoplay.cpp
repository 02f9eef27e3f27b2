#include "app/bot/autoplay.h"

#include <algorithm>

#include "engine/scene/scene.h"
#include "engine/ui/event_system.h"
#include <map>

#include "game/battle/game_control.h"
#include "game/battle/statue_obj.h"
#include "game/core/config_records.h"
#include "game/units/enemy_obj.h"
#include "game/units/npc_obj.h"

namespace bot {

Autoplay::Autoplay(app::App& game, AutoplaySettings settings, std::uint32_t seed)
    : game_(game),
      settings_(std::move(settings)),
      policy_(settings_.knobs, seed),
      invariants_(game, settings_.limits) {
    game_.addFrameObserver(this);
}

Autoplay::~Autoplay() { game_.removeFrameObserver(this); }

void Autoplay::beforeFrame(app::App& game) {
    if (finished()) return;
    if (!hands_.busy() && view_ && game.framesRun() % settings_.knobs.reactionFrames == 0)
        for (const Gesture& g : policy_.decide(*view_)) hands_.play(g);
    hands_.step(game.input());
}

void Autoplay::afterFrame(app::App& game) {
    if (finished()) return;
    eng::EventSystem* events = game.scene().service<eng::EventSystem>();
    if (!events) return;
    // A look at the whole screen when the bot is about to decide; in between, the rules are
    // checked against the last look (their grace periods are longer than a look's interval).
    const bool deciding = game.framesRun() % settings_.knobs.reactionFrames == 0;
    if (deciding || !view_) {
        ScreenReader reader(game.scene(), *events);
        view_ = reader.read(game.input().screenSize());
    }
    if (!invariants_.check(*view_, hands_.pressing())) {
        failure_ = invariants_.failure();
        return;
    }
    if (view_->battle && !inBattle_) {
        runStartFrame_ = game.framesRun();
        current_ = {};
        mostAtTheStatue_ = -1;
        served_.clear();
    }
    followRun(game);
    if (settings_.waveBound > 0 && waveReached_ >= settings_.waveBound) {
        boundReached_ = true;
        runs_.push_back(current_);
        return;
    }
    if (!view_->battle && inBattle_) {
        ++runsPlayed_;
        runs_.push_back(current_);
    }
    inBattle_ = view_->battle;
    if (game.framesRun() - runStartFrame_ > settings_.framesPerRun)
        failure_ = "frame " + std::to_string(game.framesRun()) + ": the run has not ended after " +
                   std::to_string(settings_.framesPerRun) + " frames";
}

void Autoplay::followRun(app::App& game) {
    eng::Node* battle = game.scene().find("gameParent/mainGame");
    const auto* gc = battle ? battle->getComponent<game::gameControl>() : nullptr;
    if (!gc || current_.ended) return;
    waveReached_ = current_.wave = gc->waveNum;
    current_.frames = game.framesRun() - runStartFrame_;
    current_.gameSeconds += game.scene().clock().deltaTime();
    current_.cards.clear();
    for (const auto* pack : {&gc->handSkillPack, &gc->statueSkillPack, &gc->blessSkillPack})
        current_.cards.insert(current_.cards.end(), pack->begin(), pack->end());
    // Every ally figure the offers between waves showed the run, and those it bought.
    for (const auto* side : {&gc->npc, &gc->hellNpc})
        for (const auto& ally : *side)
            if (auto* npc = ally ? ally->getComponent<game::npcObj>() : nullptr) {
                if (std::find(current_.alliesOffered.begin(), current_.alliesOffered.end(), npc->id) == current_.alliesOffered.end())
                    current_.alliesOffered.push_back(npc->id);
                noteWhetherServed(*npc);
            }
    const eng::Node* endScreen = gc->endDarkBack.get();
    if (!endScreen || !endScreen->activeInHierarchy()) {
        // Who stands by the statue, looked at twice a second: at the end the field is cleared.
        if (game.framesRun() % 30 == 0) noteWhoIsAtTheStatue(*gc);
        return;
    }
    // The battle has just been settled: its end screen is up.
    current_.ended = true;
    // A won story run: the end screen shows its victory (the statue itself is gone by then).
    const eng::Node* victory = endScreen->child("winBack");
    current_.won = victory && victory->activeSelf() && gc->gameMode == 0;
    if (!current_.won) current_.lostTo = mostAtTheStatue_;
}

// A figure loses its talk button only once it has been paid and has served (a figure that
// merely leaves with its group goes with its button); each figure counts once.
void Autoplay::noteWhetherServed(game::npcObj& figure) {
    if (figure.buttonNode) return;
    std::erase_if(served_, [](const auto& h) { return !h; });
    if (std::any_of(served_.begin(), served_.end(), [&](const auto& h) { return h.get() == &figure; })) return;
    served_.push_back(figure.handleAs<game::npcObj>());
    current_.alliesBought.push_back(figure.id);
}

void Autoplay::noteWhoIsAtTheStatue(const game::gameControl& gc) {
    const game::statueObj* statue = gc.statueNow.get();
    if (!statue) return;
    std::map<int, int> near;
    const eng::Vec2 at = statue->node().position().xy();
    for (const auto& e : gc.enemyNow)
        if (e && !e->isDown() && eng::distance(e->node().position().xy(), at) < kAtTheStatue) ++near[e->meta().id];
    int most = 0;
    mostAtTheStatue_ = -1;
    for (const auto& [id, n] : near)
        if (n > most) {
            most = n;
            mostAtTheStatue_ = id;
        }
}

}  // namespace bot
