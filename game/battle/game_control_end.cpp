// The end of a run: settled at once (the saved run cleared, records, experience paid,
// achievements reported), then the victory or the defeat sequence and the end screen.
#include <algorithm>
#include <string_view>

#include "engine/render/sprite_renderer.h"
#include "engine/scene/scene.h"
#include "engine/time/routine.h"
#include "engine/time/tween.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/battle/game_control.h"
#include "game/battle/statue_obj.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"

namespace game {

namespace {

// A missing screen, child or label is skipped silently, so a screen layout may leave out any of
// these texts.
void setText(eng::Node* screen, const char* child, const std::string& text) {
    eng::Node* n = screen ? screen->child(child) : nullptr;
    if (auto* label = n ? n->getComponentInChildren<eng::Label>(true) : nullptr) label->setText(text);
}

// Space under the last row of the end screen's run result.
constexpr float kRunResultMargin = 8;

void show(const eng::Handle<eng::Node>& n, bool visible) {
    if (eng::Node* node = n.get()) node->setActive(visible);
}

}  // namespace

// Settles the run at once and leaves the pictures to a routine: save flag, records, experience and
// achievements are done here, then victorySequence or defeatSequence opens the end screen after
// its waits. sadanNode may be null; it is just the figure that fades after a victory.
void gameControl::gameEnd(bool win, eng::Node* sadanNode) {
    if (runEnded_) return;  // a run ends once, however many ways it is ended in one frame
    runEnded_ = true;
    dropBattleTalk();
    hideBarCard();
    hideWeatherTips();
    tools->changePause(-999);
    if (useNow != -1) disarmHandSkill(0.2f);
    for (auto* n : {&UIParent, &controlParent, &commonAttackWarningNode, &backButton})
        show(*n, false);
    // Stops update(), so no battle timer runs on during the end sequence.
    inBattle = false;
    storeSave("haveSaveData", false);
    // Hidden for now; openEndScreen shows it again if newRecord_ is set below.
    if (eng::Node* screen = endDarkBack.get())
        if (eng::Node* best = screen->child("best")) best->setActive(false);

    newRecord_ = false;
    // Taken before anything is paid, so that the difference at the end is what the run really
    // brought: 500 before and 620 after show as 120.
    const int expBefore = sc ? sc->expNum : 0;
    if (win) {
        // Raised before checkAchieve(1) below, which reads the new value.
        if (sc && sc->hardCompleteNow < sc->hardSetNow) {
            sc->hardCompleteNow = sc->hardSetNow;
            storeSave("hardCompleteNow", std::int32_t{sc->hardCompleteNow});
            newRecord_ = true;
        }
        if (sc) {
            // Counts just while the countdown still has time left; a win after it ran out does not
            // qualify.
            if (challengeTimeCount > 0) sc->checkAchieve(4, {});
            if (statueNow && statueNow->bloodNow == statueNow->bloodMax) sc->checkAchieve(5, {});
            sc->checkAchieve(1, {sc->hardCompleteNow});
            sc->changeExpNum(1, expNum, true);
        }
        startRoutine(victorySequence(sadanNode ? sadanNode->handle() : eng::Handle<eng::Node>()));
        reportTopSkillsByPack();
        if (sc && weatherEnergy == std::array<float, 3>{1000, 1000, 1000}) sc->checkAchieve(10, {});
    } else {
        if (sc) {
            if (gameMode == 1 && sc->endlessHigh < expNum) {
                // A record is its own reward: an endless run that sets one pays nothing.
                sc->endlessHigh = expNum;
                storeSave("endlessHigh", std::int32_t{expNum});
                newRecord_ = true;
            } else {
                sc->changeExpNum(1, expNum, true);
            }
            // Reports this run's experience whether or not it was paid out, so a record run counts
            // as well.
            if (gameMode == 1) sc->checkAchieve(2, {expNum});
        }
        if (statueNow) statueNow->node().setActive(false);
        startRoutine(defeatSequence());
    }
    // Set after the sequence has started, yet in time: both sequences wait before they open the
    // screen that shows it. After a record in the endless mode no run experience was added.
    expPaid_ = sc ? sc->expNum - expBefore : 0;
    reportTopSkillsByTag();
}

void gameControl::dropBattleTalk() {
    if (sc) sc->dropTalks();
}

// Counts the skills at level 2 in each pack. Levels of 2, 1 and 2 report a count of 2; a pack with
// none, an empty one included, also reports achievement 8. The pack numbers are the skill types
// getASkill sorts by: 0 hand, 1 statue, 2 blessing.
void gameControl::reportTopSkillsByPack() {
    if (!sc) return;
    const std::pair<int, const std::vector<std::array<int, 2>>*> packs[] = {
        {1, &statueSkillPack}, {0, &handSkillPack}, {2, &blessSkillPack}};
    for (const auto& [number, pack] : packs) {
        int top = 0;
        for (const auto& e : *pack) top += e[1] == 2;
        sc->checkAchieve(7, {number, top});
        if (top == 0) sc->checkAchieve(8, {number});
    }
}

// Counts level 2 skills across all three packs by their tag, after a victory and a defeat alike.
// Tags run from 1 to 3 and are reported one lower, so tag 3 goes out as 2; slot 0 of the array
// stays unused.
void gameControl::reportTopSkillsByTag() {
    if (!sc) return;
    int byTag[4] = {0, 0, 0, 0};
    for (const auto* pack : {&handSkillPack, &statueSkillPack, &blessSkillPack})
        for (const auto& e : *pack) {
            const auto skill = tools->selfSkillConfig.find(e[0]);
            if (e[1] == 2 && skill != tools->selfSkillConfig.end() && skill->second.tag >= 1 && skill->second.tag <= 3)
                ++byTag[skill->second.tag];
        }
    sc->checkAchieve(9, {0, byTag[1]});
    sc->checkAchieve(9, {2, byTag[3]});
    sc->checkAchieve(9, {1, byTag[2]});
}

// The handle is taken by value, so it lives in the coroutine's frame across the waits.
eng::Routine gameControl::victorySequence(eng::Handle<eng::Node> sadan) {
    // Three sweeps: what the deaths of one sweep call up, the next one takes.
    for (int sweep = 0; sweep < 3; ++sweep) {
        co_await eng::wait(0.1f);
        killAllEnemy(true, true);
    }
    co_await eng::wait(1);
    // Drawn once, so the four lines come from the same set: a 1 here makes the third line
    // "sadanDeadSpeak13".
    const std::string si = std::to_string(scene().random().range(0, 3));
    // Without the home control there is no one to show the talk, so the end screen opens directly.
    if (!sc) {
        openEndScreen(true);
        co_return;
    }
    eng::Handle<gameControl> self = handleAs<gameControl>();
    Tools* hub = tools;
    startControl* home = sc;
    const std::string speaker = hub->getLocalString("enemyName311");
    // Captures by value, since this routine has finished long before the player reaches the later
    // lines.
    auto line = [home, hub, speaker, si](int n, bool close, startControl::noFactorCall next) {
        home->showTalkNode("", speaker, hub->getLocalString("sadanDeadSpeak" + si + std::to_string(n)), close,
                           std::move(next));
    };
    // The end screen opens after 0.5 seconds, as the fade ends. If the figure is already gone the
    // fade is skipped, but the screen still opens.
    auto fadeAway = [self, sadan] {
        if (!self) return;
        if (sadan)
            for (auto* sprite : sadan->getComponentsInChildren<eng::SpriteRenderer>(true)) eng::tween::fade(*sprite, 0, 0.5f);
        self->setMainCoroutine(0.5f, [self] {
            if (self) self->openEndScreen(true);
        });
    };
    // Every line carries the next one as its continuation, which keeps them in order; the fourth
    // passes close as true and goes on to the fade.
    line(1, false, [line, fadeAway] {
        line(2, false, [line, fadeAway] { line(3, false, [line, fadeAway] { line(4, true, fadeAway); }); });
    });
}

eng::Routine gameControl::defeatSequence() {
    co_await eng::wait(1);
    openEndScreen(false);
}

// Fills the end screen from the state gameEnd settled, then clears what is left of the battle. A
// missing screen skips the texts, not the clearing.
void gameControl::openEndScreen(bool win) {
    if (eng::Node* bars = bloodBarParent.get())
        for (const auto& c : bars->children()) scene().destroy(*c);
    eng::Node* screen = endDarkBack.get();
    if (screen) {
        screen->setActive(true);
        if (eng::Node* back = screen->child("winBack")) back->setActive(win);
        setText(screen, "endText", tools->getLocalString(win ? "winText" : "loseText"));
        // The stored difficulty counts from 0 and is shown from 1.
        const std::string hard = sc ? "  " + tools->getLocalString("hard") + std::to_string(sc->hardSetNow + 1) : "";
        // A victory uses the name of mode 0. The difficulty follows a victory or mode 0, so a lost
        // endless run shows its mode alone.
        setText(screen, "battleType", tools->getLocalString("gameMode" + std::to_string(win ? 0 : gameMode)) +
                                          (win || gameMode == 0 ? hard : ""));
        if (eng::Node* best = screen->child("best")) best->setActive(newRecord_);
        showRunResult(*screen);
        if (eng::Node* home = screen->child("backHome"))
            if (auto* button = home->getComponent<eng::Button>()) {
                // Clears earlier listeners first, so one click runs darkBackEvent once however
                // often the screen was opened.
                button->removeAllListeners();
                eng::Handle<gameControl> self = handleAs<gameControl>();
                button->addListener([self] {
                    if (!self) return;
                    self->tools->playAudio("click");
                    self->darkBackEvent();
                });
            }
    }
    // gameEnd hid UIParent; it comes back here.
    for (auto* n : {&UIParent, &selfBlessSkillParent, &enemyBlessSkillParent}) show(*n, true);
    if (!win) {
        show(chooseSkillParent, false);
        show(chooseWeatherParent, false);
    }
    if (statueNow) scene().destroy(*statueNow);
    show(timeCountNode, false);
    show(touchSkillNode, false);
}

// Fills the rows by name, skipping those the panel lacks, and fits the panel's height to the
// lowest row shown.
void gameControl::showRunResult(eng::Node& screen) {
    eng::Node* panel = screen.child("runResult");
    if (!panel) return;
    const bool endless = gameMode == 1;
    const std::pair<const char*, int> rows[] = {
        {"waves", waveNum}, {"kills", runKills}, {"exp", expPaid_}, {"coins", runCoins},
        {"record", sc ? sc->endlessHigh : expNum}};
    float bottom = 0;
    for (const auto& [name, value] : rows) {
        eng::Node* row = panel->child(name);
        if (!row) continue;
        // The record row belongs to the endless mode. Hidden rows are left out of the height, so
        // the panel shrinks without it.
        const bool shown = endless || std::string_view(name) != "record";
        row->setActive(shown);
        if (!shown) continue;
        setText(row, "value", std::to_string(value));
        // Rows hang below the panel's top with a negative y: a row at -40 with a height of 30 ends
        // at 70, and the panel becomes 78 high.
        bottom = std::max(bottom, -row->rect().anchoredPosition.y + row->rect().size.y);
    }
    // The panel ends a row's margin under its last shown row.
    eng::RectLayout r = panel->rect();
    r.size.y = bottom + kRunResultMargin;
    panel->setRect(r);
}

}  // namespace game
