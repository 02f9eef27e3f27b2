#include "app/bot/autoplay.h"

#include "engine/scene/scene.h"
#include "engine/ui/event_system.h"
#include "game/battle/game_control.h"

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
        if (auto gesture = policy_.decide(*view_)) hands_.play(*gesture);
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
    if (view_->battle && !inBattle_) runStartFrame_ = game.framesRun();
    if (eng::Node* battle = game.scene().find("gameParent/mainGame"))
        if (const auto* gc = battle->getComponent<game::gameControl>()) waveReached_ = gc->waveNum;
    if (settings_.waveBound > 0 && waveReached_ >= settings_.waveBound) {
        boundReached_ = true;
        return;
    }
    if (!view_->battle && inBattle_) ++runsPlayed_;
    inBattle_ = view_->battle;
    if (game.framesRun() - runStartFrame_ > settings_.framesPerRun)
        failure_ = "frame " + std::to_string(game.framesRun()) + ": the run has not ended after " +
                   std::to_string(settings_.framesPerRun) + " frames";
}

}  // namespace bot
