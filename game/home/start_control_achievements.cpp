// Achievements: events reported from the battle reach goals of the achievement table; their
// rewards wait on the achievement screen, with a red dot on its button.
#include "engine/scene/scene.h"
#include "engine/store/store.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/core/local_text.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"

namespace game {

namespace {

// The counters of event 3 have indexes 0 to 7. numCount is grown to this size before one is
// written, and the screen shows no progress for an index outside it.
constexpr int kCounters = 8;

void setText(eng::Node* n, const std::string& text) {
    if (auto* label = n ? n->getComponent<eng::Label>() : nullptr) label->setText(text);
}

// Table rows and saved counters may be shorter than the code expects; a number that isn't there
// reads as 0.
int at(const std::vector<int>& v, std::size_t i) { return i < v.size() ? v[i] : 0; }

}  // namespace

// effect is a goal's row {event id, p1, p2} and f holds the numbers sent with the event. This is
// more than a test: event 3 also adds to a counter and saves it, so it must run once per record
// for each event.
bool startControl::achievementHolds(const std::vector<int>& effect, int checkId, const std::vector<int>& f) {
    const int p1 = at(effect, 1), p2 = at(effect, 2);
    switch (checkId) {
        case 0:
        case 8:
            return !f.empty() && p1 == f[0];
        case 1:
            return !f.empty() && f[0] >= p1;
        case 2:
            return !f.empty() && f[0] > p1;
        case 3: {
            // These checks come before the counter is touched; a negative index cast to size_t
            // would reach far outside numCount.
            if (f.size() < 2 || p1 != f[0] || f[0] < 0 || f[0] >= kCounters) return false;
            // Each matching record counts the event once, so two on one counter add twice.
            if (numCount.size() < kCounters) numCount.resize(kCounters, 0);
            // With effect {3, 2, 100}, numCount[2] at 95 and f {2, 5}, the counter becomes 100 and
            // the goal holds.
            numCount[static_cast<std::size_t>(f[0])] += f[1];
            if (auto* store = scene().service<eng::Store>()) store->save("numCount", eng::IntArray{{numCount.begin(), numCount.end()}});
            return numCount[static_cast<std::size_t>(f[0])] >= p2;
        }
        case 4:
        case 5:
        case 10:
            return true;
        case 6:
            // The limit itself is not enough here: with effect {6, 2, 10}, f {2, 10} fails and {2,
            // 11} holds. Events 7 and 9 accept {2, 10} too.
            return f.size() >= 2 && p1 == f[0] && f[1] > p2;
        case 7:
        case 9:
            return f.size() >= 2 && p1 == f[0] && f[1] >= p2;
        default:
            return false;
    }
}

// One event can reach several goals, so the loop goes through the whole table. A goal that holds
// again after it was reached doesn't make the result true. The red dot isn't touched here;
// checkAchieveRed does that.
bool startControl::checkAchieve(int checkId, const std::vector<int>& factor) {
    if (!tools) return false;
    bool reached = false;
    for (const auto& [id, record] : tools->achieveConfig) {
        if (record.effect.empty() || record.effect[0] != checkId || checkId < 0 || checkId > 10) continue;
        // This runs before the state is looked at, so a counter keeps growing after its own goal
        // is reached. Swapping the two lines would stop that.
        if (!achievementHolds(record.effect, checkId, factor)) continue;
        if (achieveState[id] != 0) continue;  // reached or collected already: never lowered
        achieveState[id] = 1;
        if (auto* store = scene().service<eng::Store>()) store->save("achieveState", eng::IntMap{{achieveState.begin(), achieveState.end()}});
        reached = true;
    }
    return reached;
}

// The dot is worked out afresh from the states, where 1 means reached but not collected, so this
// has to run after a state changes.
void startControl::checkAchieveRed() {
    bool waiting = false;
    for (const auto& [id, state] : achieveState) waiting = waiting || state == 1;
    if (eng::Node* dot = achieveRed.get()) dot->setActive(waiting);
}

void startControl::showAchieve() {
    eng::Node* ui = UIParent.get();
    if (!ui) return;
    tools->playAudio("click");
    eng::Node* screen = tools->setAObject(tools->loadPrefab("achieveNode"), *ui, ui->position().xy());
    if (!screen) return;
    // Filling comes before the count below: it looks up each record with achieveState[id], which
    // adds a 0 for ids not yet in the map, so the total takes in goals never reached.
    fillAchievements(*screen);
    eng::Node* panel = screen->child("panel") ? screen->child("panel") : screen;
    eng::Handle<eng::Node> handle = screen->handle();
    eng::Handle<startControl> self = handleAs<startControl>();
    if (eng::Node* close = panel->child("close"))
        if (auto* b = close->getComponent<eng::Button>())
            b->addListener([self, handle] {
                if (!self) return;
                self->tools->playAudio("click");
                if (handle) handle->scene()->destroy(*handle);
            });
    int done = 0;
    // Collecting moves a goal from 1 to 2 and both count as done, so the number stays right while
    // the screen is open.
    for (const auto& [id, state] : achieveState) done += state == 1 || state == 2;
    setText(panel->child("completeNum"), std::to_string(done) + "/" + std::to_string(achieveState.size()));
}

// Builds the list anew from the table and the states, both on opening and after a reward is
// collected.
void startControl::fillAchievements(eng::Node& screen) {
    eng::Node* panel = screen.child("panel") ? screen.child("panel") : &screen;
    eng::Node* content = panel->find("list/viewport/content");
    if (!content) return;
    for (const auto& c : content->children()) scene().destroy(*c);
    content->setSize({content->rect().size.x, 90.0f * static_cast<float>(tools->achieveConfig.size())});
    eng::Handle<startControl> self = handleAs<startControl>();
    eng::Handle<eng::Node> screenHandle = screen.handle();
    int shown = 0;
    // Rewards waiting first, then the goals still open, then those collected.
    for (int pass : {1, 0, 2}) {
        for (const auto& [id, record] : tools->achieveConfig) {
            if (achieveState[id] != pass) continue;
            eng::Node* row = tools->setAObject(tools->loadPrefab("achieveBar"), *content, {0, 0});
            if (!row) return;
            // shown runs on across the three passes, so the groups follow each other without a
            // gap: rows sit at -40, -130, -220.
            row->setAnchoredPosition({0, -90.0f * static_cast<float>(shown++) - 40});
            auto* image = row->getComponent<eng::Image>();
            auto* button = row->getComponent<eng::Button>();
            const int p1 = at(record.effect, 1), p2 = at(record.effect, 2);
            std::vector<std::string> keys{"{0}"}, values{std::to_string(p1)};
            // A row with a second number fills {1} and {11} alike with p2.
            if (record.effect.size() > 2) {
                keys = {"{0}", "{1}", "{11}"};
                values = {std::to_string(p1), std::to_string(p2), std::to_string(p2)};
            }
            std::string des = tools->getLocalString("achieveDes" + std::to_string(id), &keys, &values);
            if (at(record.effect, 0) == 3 && p1 >= 0 && p1 < kCounters)
                des = changeString(des, {"{num}"}, {std::to_string(at(numCount, static_cast<std::size_t>(p1)))});
            eng::Node* desNode = row->child("des");
            setText(desNode, des);
            eng::Node* icon = row->child("icon");
            if (icon) {
                if (auto* i = icon->getComponent<eng::Image>()) i->sprite = at(record.reward, 0) != 0 ? "cup" : "stone";
                setText(icon->child("num"), std::to_string(at(record.reward, 1)));
            }
            // Rows are flat bars: slate while open or collected, light green with dark text
            // while their reward waits.
            if (image && pass != 1) image->color = {0.2f, 0.235f, 0.34f, 1};
            if (pass == 1) {
                if (image) image->color = {0.75686276f, 1, 0.3529412f, 1};
                if (auto* label = desNode ? desNode->getComponent<eng::Label>() : nullptr) label->color = {0, 0, 0, 1};
                // Only a waiting row gets this listener. It keeps its own copy of the id, since
                // the loop variable is gone by the time of the press.
                if (button)
                    button->addListener([self, screenHandle, id = id] {
                        if (self && screenHandle) self->collectAchievement(*screenHandle, id);
                    });
            } else {
                if (button) button->interactable = false;
                if (pass == 2) {
                    if (icon) icon->setActive(false);
                    if (eng::Node* complete = row->child("complete")) complete->setActive(true);
                }
            }
        }
    }
}

// Expects an id from the table whose reward is waiting; it doesn't check the state itself. The
// goal is marked collected and saved before the reward is paid.
void startControl::collectAchievement(eng::Node& screen, int id) {
    achieveState[id] = 2;
    auto* store = scene().service<eng::Store>();
    if (store) store->save("achieveState", eng::IntMap{{achieveState.begin(), achieveState.end()}});
    const auto& reward = tools->achieveConfig.at(id).reward;
    const int kind = at(reward, 0), amount = at(reward, 1);
    if (kind == 0) {
        stoneNum += amount;
        if (store) store->save("stoneNum", std::int32_t{stoneNum});
    } else if (kind == 1) {
        // Type 1 earns, and false leaves out the difficulty bonus, so the player gets exactly the
        // amount shown on the row.
        changeExpNum(1, amount, false);
    }
    if (kind == 0 || kind == 1) showReward(kind == 1, amount);
    // The refill moves the row to the collected group and leaves it without a working button.
    fillAchievements(screen);
    checkAchieveRed();
}

void startControl::showReward(bool experience, int amount) {
    eng::Node* ui = UIParent.get();
    if (!ui) return;
    eng::Node* popup = tools->setAObject(tools->loadPrefab("getNode"), *ui, {0, 0});
    if (!popup) return;
    popup->setAnchoredPosition({0, 0});
    tools->playAudio("drawStartSkill");
    // Its own panel behind the reward: whatever screen it was won on stays out of sight.
    if (eng::Node* back = popup->child("rewardBack")) back->setActive(true);
    if (eng::Node* goods = popup->child("goods")) {
        goods->setActive(true);
        if (auto* image = goods->getComponent<eng::Image>()) image->sprite = experience ? "cup" : "stone";
        setText(goods->child("stoneNum"), std::string("x").append(std::to_string(amount)));
    }
    eng::Handle<eng::Node> handle = popup->handle();
    // A press on the popup itself or on its close button removes it; a missing button is skipped.
    for (eng::Node* closer : {popup, popup->child("close")})
        if (auto* button = closer ? closer->getComponent<eng::Button>() : nullptr)
            button->addListener([handle] {
                if (handle) handle->scene()->destroy(*handle);
            });
}

}  // namespace game
