/*
 * Holds what the scene shares: configuration tables, sprites, sound flags, the time scale, the
 * tutorial overlay and small interface effects. On creation it publishes itself through a static
 * pointer, settles the language and reads the tables before the sounds, whose names come from
 * them. The tutorial is a cycle: goGuide lays out a step and hangs advanceGuide on a button, and
 * advanceGuide records progress, then calls goGuide for the next step or closes the overlay.
 * Pauses are summed into one number that sets the time scale. Delayed effects run as routines that
 * look their nodes up again through handles after waiting.
 */
#include "game/core/tools.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/audio/audio_system.h"
#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/scene/fields.h"
#include "engine/scene/scene.h"
#include "engine/store/store.h"
#include "engine/time/tween.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/widgets.h"
#include "game/core/guide_progress.h"
#include "game/core/sound_settings.h"
#include "game/core/start_language.h"

namespace game {

// Null until a hub is created, and again once the hub it names is destroyed.
Tools* Tools::tools = nullptr;

void Tools::fields(eng::FieldVisitor& f) {
    f("black", black);
    f("guideNode", guideNode);
    f("guideLight", guideLight);
    f("guideButton", guideButton);
    f("guideTalkNode", guideTalkNode);
    f("guideTalkText", guideTalkText);
    f("guideTalkButtonText", guideTalkButtonText);
    f("guideTalkButton", guideTalkButton);
    f("language", language);
    f("commonCanvas", commonCanvas);
    f("pauseNum", pauseNum);
}

// The app's service carries the choice made from the system's locales; a scene without it starts
// in "sch".
std::string Tools::startLanguage() const {
    const auto* start = scene().service<StartLanguage>();
    return start ? start->code : "sch";
}

void Tools::created() {
    tools = this;
    if (auto* store = scene().service<eng::Store>()) {
        // A saved language wins over the start language. Without a store, the field keeps the
        // value it already had.
        if (auto stored = store->tryLoad<std::string>("language")) language = *stored;
        else language = startLanguage();
    }
    // A failed read does not stop creation: the tables stay as they were, and on a fresh hub
    // loadAllAudio then finds no record 0 and returns.
    if (!loadAllJson()) eng::log::error("the game's tables could not be read: the game cannot run");
    loadAllSprite();
    loadAllAudio();
}

bool Tools::loadAllJson() {
    // The app reads and checks the tables once, before it builds a scene on them.
    if (const ConfigTables* read = scene().service<ConfigTables>()) {
        // Assigns the ConfigTables base alone, so the hub's other members are untouched.
        static_cast<ConfigTables&>(*this) = *read;
        return true;
    }
    auto* assets = scene().service<eng::Assets>();
    if (!assets) {
        eng::log::error("loadAllJson: no resources to read the tables from");
        return false;
    }
    return game::loadAllJson(*assets, *this);
}

void Tools::destroyed() {
    // If a newer hub has already taken the pointer over, the old one's end must not clear it.
    if (tools == this) tools = nullptr;
}

// Gives null without a prefab library; setAObject accepts a null template, logs it and returns
// null in turn.
eng::PrefabRef Tools::loadResource(const std::string& path) const {
    auto* prefabs = scene().service<eng::PrefabLibrary>();
    return prefabs ? prefabs->load(path) : nullptr;
}

eng::Node* Tools::setAObject(const eng::PrefabRef& prefab, eng::Node& parent, eng::Vec2 pos) {
    if (!prefab) {
        eng::log::error("setAObject: no template to copy under ", parent.path());
        return nullptr;
    }
    return &eng::instantiateAt(*prefab, parent, pos);
}

void Tools::loadAllSprite() {
    auto* atlases = scene().service<eng::AtlasLibrary>();
    uiImage = atlases ? atlases->find("image/ui/ui") : nullptr;
    skillImage = atlases ? atlases->find("image/skill/skill") : nullptr;
    rigmoImage = atlases ? atlases->find("Rigmo/move/rigmo") : nullptr;
}

void Tools::loadAllAudio() {
    auto* audio = scene().service<eng::AudioSystem>();
    auto pools = constConfig.find(0);
    if (pools == constConfig.end()) return;
    for (const std::string& name : pools->second.voicePool) {
        // The first mention of a name keeps its clip and flag; a repeat is only reported.
        if (audioLoad.count(name)) {
            eng::log::once(eng::log::Level::error, "voicePool names \"" + name + "\" twice");
            continue;
        }
        audioLoad[name] = audio ? audio->clip("voice/" + name) : nullptr;
        // playAudio takes the presence of this entry as proof that the name is in the pool, so it
        // is made even without an audio system.
        audioPlaying[name] = false;
    }
}

// Asked again for each sound, so the next one started uses the current setting.
float Tools::effectsVolume() const {
    eng::Node* home = node().find("startGame");
    const SoundSettings* settings = home ? home->getComponent<SoundSettings>() : nullptr;
    return settings ? settings->effectsVolume() : 1.0f;
}

void Tools::playAudio(const std::string& key, bool isBgm, float volume) {
    auto playing = audioPlaying.find(key);
    if (playing == audioPlaying.end()) {
        eng::log::once(eng::log::Level::error, "playAudio: \"" + key + "\" is not in voicePool");
        return;
    }
    const float timeScale = scene().clock().timeScale();
    // While the flag is up, a repeat of the same sound is dropped, so many requests at one moment
    // start it once. At time scale 0 the flag is ignored, and clicks in a stopped game still start
    // their sound.
    if (playing->second && timeScale != 0) return;
    playing->second = true;
    if (auto* audio = scene().service<eng::AudioSystem>()) {
        eng::PlayOptions options;
        options.volume = volume * effectsVolume();
        options.loop = isBgm;
        audio->play("voice/" + key, options);
    }
    // Started even without an audio system, so that the flag raised above comes down again.
    startRoutine(releaseAudio(key));
}

// The key is a copy because the routine runs on after playAudio has returned and the caller's
// string may be gone.
eng::Routine Tools::releaseAudio(std::string key) {
    co_await eng::wait(0.1f);
    audioPlaying[key] = false;
}

// Callers add a pause and later take the same amount away. With 1 and 0.9 outstanding the sum is
// 1.9 and the scale 0; taking the 1 away leaves 0.9 and a scale of about 0.1.
void Tools::changePause(float num) {
    pauseNum += num;
    float timeScale = 1;
    // Whole and nine-tenth pauses do not cancel exactly in floats (1 + 1 + 0.9 - 1 - 1 - 0.9 leaves
    // 1e-7): what is left under a thousandth of a pause is no pause, or time never ran at 1 again.
    if (pauseNum < 1e-3f) {
        // A negative sum ends here as well, so a release larger than what is outstanding does not
        // weaken the next pause.
        pauseNum = 0;
    } else if (pauseNum >= 1) {
        timeScale = 0;
    } else {
        timeScale = 1 - pauseNum;
    }
    // A hold overrides the sum without changing it, so the scale the pauses call for returns when
    // the hold is lifted.
    scene().clock().setTimeScale(timeHeld_ ? 0 : timeScale);
}

void Tools::holdTime(bool held) {
    timeHeld_ = held;
    // Adding 0 keeps the sum and only works the time scale out again with the new hold.
    changePause(0);
}

// Lays out one step in a fixed order: drop the listeners of the step before, place the highlight
// and talk box, bring them inside the canvas, then set the texts and the talk button. An unknown
// step is logged and leaves the overlay as it is.
void Tools::goGuide(int guideNum) {
    const auto found = guideConfig.find(guideNum);
    if (found == guideConfig.end()) {
        eng::log::once(eng::log::Level::error, "goGuide: no step " + std::to_string(guideNum) + " in the guide table");
        return;
    }
    const guideMeta& step = found->second;
    // Set before placeGuideOver, which reads it to tie the control's listener to this step.
    guideNow_ = guideNum;
    if (eng::Node* overlay = guideNode.get()) overlay->setActive(true);
    auto* highlightButton = guideButton ? guideButton->getComponent<eng::Button>() : nullptr;
    if (highlightButton) {
        // The highlight takes no presses unless placeGuideOver turns it on again. Old listeners go
        // first, or one press would act for the earlier step as well.
        highlightButton->interactable = false;
        highlightButton->removeAllListeners();
    }
    // An advance left on a control by the step before goes with it.
    if (eng::Button* pressed = guidePressed_.get()) pressed->onClick.remove(guidePressListener_);
    guidePressed_.reset();
    auto* talkButton = guideTalkButton ? guideTalkButton->getComponent<eng::Button>() : nullptr;
    if (talkButton) talkButton->removeAllListeners();

    const std::string caption = getLocalString("guideTalkButtonText" + std::to_string(guideNum));
    // The caption "0" marks a step that is passed by pressing the framed control itself, with the
    // talk button hidden. A missing text comes back as its key, which is not "0", so such a step
    // keeps its talk button.
    const bool pressThrough = caption == "0";
    // Null both for a step without a control and for a path that finds nothing; either is laid out
    // from the table's own coordinates.
    eng::Node* control = step.attachUI.empty() ? nullptr : node().find(step.attachUI);
    if (!step.attachUI.empty() && !control)
        eng::log::once(eng::log::Level::error, "goGuide: step " + std::to_string(guideNum) + " names no node at \"" +
                                                   step.attachUI + "\"");
    if (control) {
        placeGuideOver(*control, step, pressThrough);
    } else {
        // A place on the screen rather than a control: the table gives it in the desktop's
        // 720-unit canvas, so a phone's shorter canvas takes it at its own scale (the first
        // step's frame around the enemies' way in filled a phone's whole screen).
        const eng::Canvas* canvas = guideNode ? guideNode->getComponentInParent<eng::Canvas>() : nullptr;
        // On a canvas 540 units high k is 0.75, so a table value of 200 becomes 150. Without a
        // canvas the values are used as they stand.
        const float k = canvas ? canvas->rect().height / eng::Canvas::kReferenceHeight : 1.0f;
        auto at = [k](const std::vector<int>& v, std::size_t i) { return i < v.size() ? static_cast<float>(v[i]) * k : 0.0f; };
        for (eng::Node* n : {guideButton.get(), guideLight.get()}) {
            if (!n) continue;
            n->setAnchoredPosition({at(step.pos, 0), at(step.pos, 1)});
            n->setSize({at(step.size, 0), at(step.size, 1)});
            // A step over a rotated control may have turned these nodes, so the turn is undone.
            n->setLocalRotation(0);
        }
        if (eng::Node* talk = guideTalkNode.get()) talk->setAnchoredPosition({at(step.talkPos, 0), at(step.talkPos, 1)});
    }
    // Has to follow the placement, because it corrects the rectangles that were just set.
    keepGuideOnTheCanvas();
    if (eng::Label* text = guideTalkText.get()) text->setText(getLocalString("guideTalkText" + std::to_string(guideNum)));
    if (eng::Node* talk = guideTalkButton.get()) {
        talk->setActive(!pressThrough);
        if (eng::Label* label = guideTalkButtonText.get()) label->setText(caption);
        if (talkButton && !pressThrough) talkButton->addListener([this, guideNum] { advanceGuide(guideNum); });
    }
}

namespace {

// The canvas rectangle of a node and of everything shown below it: a button's record or caption
// hanging out of it belongs to what the highlight frames.
eng::Rect shownExtent(const eng::Node& n) {
    eng::Rect out;
    bool any = false;
    auto add = [&](const eng::Node& part) {
        const auto* ui = part.getComponent<eng::UiBehaviour>();
        if (!ui || !part.activeInHierarchy()) return;
        const eng::UiPlacement placed = ui->placement();
        const eng::Vec2 low = placed.toCanvas.apply({placed.rect.x, placed.rect.y});
        const eng::Vec2 high = placed.toCanvas.apply({placed.rect.x + placed.rect.width, placed.rect.y + placed.rect.height});
        // A mirrored part maps its low corner beyond its high one, so min and abs restore a
        // rectangle of positive size.
        const eng::Rect r{std::min(low.x, high.x), std::min(low.y, high.y), std::abs(high.x - low.x), std::abs(high.y - low.y)};
        // The first part replaces the default rectangle, which would otherwise be merged into the
        // extent.
        if (!any) {
            out = r;
            any = true;
            return;
        }
        // The far edges are taken before out.x and out.y move. Spans 10 to 30 and 20 to 50 give x1
        // = 50, then x = 10 and width 40.
        const float x1 = std::max(out.x + out.width, r.x + r.width), y1 = std::max(out.y + out.height, r.y + r.height);
        out.x = std::min(out.x, r.x);
        out.y = std::min(out.y, r.y);
        out.width = x1 - out.x;
        out.height = y1 - out.y;
    };
    // A std::function, since the lambda has to call itself by name.
    std::function<void(const eng::Node&)> walk = [&](const eng::Node& part) {
        add(part);
        for (const auto& child : part.children()) walk(*child);
    };
    walk(n);
    return out;
}

}  // namespace

// Here the table's values are corrections to the control's own rectangle, not screen positions: a
// frame 100 wide with a step size of 20 gets a highlight 120 wide. For a press-through step it
// also links the highlight to the control's button.
void Tools::placeGuideOver(eng::Node& control, const guideMeta& step, bool pressThrough) {
    auto at = [](const std::vector<int>& v, std::size_t i) { return i < v.size() ? static_cast<float>(v[i]) : 0.0f; };
    // Interface canvases share one scale, so canvas units carry over between them.
    const auto* ui = control.getComponent<eng::UiBehaviour>();
    const eng::Canvas* canvas = ui ? ui->canvas() : nullptr;
    // A rotated control keeps its own rectangle; an upright one is framed with what hangs out of it.
    eng::Rect framed;
    // The size is kept as it is before the turn, around the centre on the canvas, because the
    // highlight is given the same rotation below. An upright extent turned once more would not fit
    // the control.
    if (control.rotation() != 0 && ui) {
        const eng::UiPlacement placed = ui->placement();
        const eng::Vec2 c = placed.toCanvas.apply(placed.rect.center());
        framed = {c.x - placed.rect.width / 2, c.y - placed.rect.height / 2, placed.rect.width, placed.rect.height};
    } else {
        framed = shownExtent(control);
    }
    const eng::Vec2 centre = framed.center();
    const eng::Vec2 screenCentre = canvas ? canvas->rect().center() : eng::Vec2{640, 360};
    // Positions are set relative to the canvas centre: a control centred at (840, 360) with the
    // canvas centre at (640, 360) gives an offset of (200, 0), to which the step's own values are
    // added.
    const eng::Vec2 offset = centre - screenCentre;
    for (eng::Node* n : {guideButton.get(), guideLight.get()}) {
        if (!n) continue;
        n->setAnchoredPosition(offset + eng::Vec2{at(step.pos, 0), at(step.pos, 1)});
        n->setSize({framed.width + at(step.size, 0), framed.height + at(step.size, 1)});
        n->setLocalRotation(control.rotation());
    }
    if (eng::Node* talk = guideTalkNode.get()) talk->setAnchoredPosition(offset + eng::Vec2{at(step.talkPos, 0), at(step.talkPos, 1)});
    auto* pressed = control.getComponent<eng::Button>();
    auto* highlight = guideButton ? guideButton->getComponent<eng::Button>() : nullptr;
    // Other steps end here and move on through the talk button that goGuide wires up.
    if (!pressThrough || !pressed || !highlight) return;
    // Pressing the highlight presses the control; the control's press then moves the tutorial on.
    highlight->interactable = true;
    eng::Handle<eng::Button> target = pressed->handleAs<eng::Button>();
    // The highlight can outlast the control, so it keeps a handle, and a press after the control
    // is gone does nothing.
    highlight->addListener([target] {
        if (target) target->onClick.invoke();
    });
    // Copied now, because guideNow_ changes with each step while the listener has to advance from
    // this one.
    const int stepId = guideNow_;
    guidePressed_ = target;
    // The listener takes itself off before advancing. advanceGuide may enter goGuide, which can
    // store a new control and listener in the same two members; removing afterwards would take off
    // the new step's listener.
    guidePressListener_ = pressed->onClick.add([this, stepId] {
        if (eng::Button* b = guidePressed_.get()) b->onClick.remove(guidePressListener_);
        guidePressed_.reset();
        advanceGuide(stepId);
    });
}

namespace {

// Moves (and, if it is larger, shrinks) a node laid out in `area` until it lies wholly inside,
// `margin` from each edge.
void keepInside(eng::Node& n, const eng::Rect& area, float margin) {
    // Size is settled before position, because a rectangle larger than the room cannot be moved
    // inside it.
    const float roomX = area.width - 2 * margin;
    const float roomY = area.height - 2 * margin;
    eng::Rect r = eng::layoutRect(area, n.rect());
    if (r.width > roomX || r.height > roomY) {
        const eng::Vec2 size = n.rect().size;
        // Only the excess is taken off, axis by axis: a node laid out 900 wide with room for 800
        // loses 100, and an axis that fits loses 0.
        n.setSize(
            {size.x - std::max(0.0f, r.width - roomX), size.y - std::max(0.0f, r.height - roomY)});
        // Resizing can move the edges, so the shift is measured on a fresh layout.
        r = eng::layoutRect(area, n.rect());
    }
    // Gives the smallest move that brings a span inside: low 770 with length 60 against an upper
    // limit of 800 gives -30, and a span already inside gives 0.
    auto shift = [](float low, float length, float from, float to) {
        if (low < from) return from - low;
        if (low + length > to) return to - (low + length);
        return 0.0f;
    };
    const eng::Vec2 by{shift(r.x, r.width, area.x + margin, area.x + area.width - margin),
                       shift(r.y, r.height, area.y + margin, area.y + area.height - margin)};
    if (by.x != 0 || by.y != 0) n.setAnchoredPosition(n.rect().anchoredPosition + by);
}

bool overlaps(const eng::Rect& a, const eng::Rect& b) {
    // The comparisons are strict, so rectangles that only share an edge do not overlap.
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Moves a talk box that covers the framed control above it or, with no room there, below it;
// a frame too large to leave room either side (a whole area explained at once) keeps it on top.
void keepClearOf(eng::Node& talk, const eng::Rect& framed, const eng::Rect& area, float margin) {
    const eng::Rect r = eng::layoutRect(area, talk.rect());
    if (framed.width <= 0 || framed.height <= 0 || !overlaps(r, framed)) return;
    // With y growing upward, a frame at y 100 and 50 high, a margin of 10 and a talk box 80 high
    // give above = 160 and below = 10. Each is used only if the box also keeps the margin to the
    // edge of the area.
    const float above = framed.y + framed.height + margin;
    const float below = framed.y - margin - r.height;
    float y = r.y;
    if (above + r.height <= area.y + area.height - margin)
        y = above;
    else if (below >= area.y + margin)
        y = below;
    else
        return;
    // Adds only the vertical difference, so the box keeps its horizontal place.
    talk.setAnchoredPosition(talk.rect().anchoredPosition + eng::Vec2{0, y - r.y});
}

}  // namespace

void Tools::keepGuideOnTheCanvas() {
    eng::Node* overlay = guideNode.get();
    const eng::Canvas* canvas = overlay ? overlay->getComponentInParent<eng::Canvas>() : nullptr;
    if (!overlay || !canvas) return;
    // A talk box or highlight placed by a control near an edge would hang off the screen, and
    // with it the only button that moves the tutorial on.
    const eng::Rect area =
        overlay->hasRect() ? eng::layoutRect(canvas->rect(), overlay->rect()) : canvas->rect();
    // The highlight and light are settled first, because the talk box is afterwards moved clear of
    // the light's final rectangle.
    for (eng::Node* n : {guideButton.get(), guideLight.get()})
        if (n) keepInside(*n, area, 0);
    eng::Node* talk = guideTalkNode.get();
    if (!talk) return;
    keepInside(*talk, area, kGuideTalkMargin);
    // Comes after keepInside, since fitting the box to the canvas can push it over the frame.
    // keepClearOf checks the margin for its own move.
    if (eng::Node* light = guideLight.get()) keepClearOf(*talk, eng::layoutRect(area, light->rect()), area, kGuideTalkMargin);
}

// Finishes the given step: click, progress, then the next step or the end. The number comes from
// the listener that was pressed, not from guideNow_.
void Tools::advanceGuide(int step) {
    playAudio("click");
    // Step 502 stores progress 2 and step 609 stores 3. Without a home node that keeps progress,
    // nothing is stored and the tutorial still moves on.
    if (step == 502 || step == 609)
        if (eng::Node* home = node().find("startGame"))
            if (auto* progress = home->getComponent<GuideProgress>()) progress->setGuideStep(step == 502 ? 2 : 3);
    const auto found = guideConfig.find(step);
    // A step missing from the table counts as the end of a chain, so the overlay closes.
    const int next = found == guideConfig.end() ? -1 : found->second.next;
    if (next == -1) {
        guideNow_ = -1;
        if (eng::Node* overlay = guideNode.get()) overlay->setActive(false);
        // The large negative amount is reset to 0 in changePause, which drops every outstanding
        // pause, not just the tutorial's own. A hold set through holdTime still keeps time
        // stopped.
        changePause(-999);  // the end of a chain lets the game run again
    } else {
        goGuide(next);
    }
}

namespace {

// Passes null through, so an answer missing from the template needs no check of its own.
eng::Label* labelIn(eng::Node* n) { return n ? n->getComponentInChildren<eng::Label>(true) : nullptr; }

}  // namespace

// Places the dialog at the position of `t`. Index 0 of both arrays belongs to "yes" and index 1 to
// "no". Nothing here closes the dialog: the callback receives it and decides. Returns null when
// the template is missing.
eng::Node* Tools::setAAsk(eng::Node& t, const std::string& desKey, const std::array<std::string, 2>& answerKey,
                          const std::array<askCallback, 2>& callback) {
    const eng::Vec3 at = t.position();
    eng::Node* ask = setAObject(loadPrefab("askNode"), t, at.xy());
    if (!ask) return nullptr;
    if (auto* des = ask->find("des") ? ask->find("des")->getComponent<eng::Label>() : nullptr)
        des->setText(getLocalString(desKey));
    const char* names[2] = {"yes", "no"};
    eng::Handle<eng::Node> dialog = ask->handle();
    for (int i = 0; i < 2; ++i) {
        eng::Node* answer = ask->find(names[i]);
        if (eng::Label* caption = labelIn(answer)) caption->setText(getLocalString(answerKey[static_cast<std::size_t>(i)]));
        auto* button = answer ? answer->getComponent<eng::Button>() : nullptr;
        if (!button) continue;
        askCallback call = callback[static_cast<std::size_t>(i)];
        // The press comes after this method has returned, so the listener holds the callback by
        // copy and the dialog by handle. An empty callback leaves just the click sound.
        button->addListener([this, dialog, call] {
            playAudio("click");
            if (eng::Node* d = dialog.get(); d && call) call(*d);
        });
    }
    return ask;
}

void Tools::showSmallTips(const std::string& text) {
    eng::Node* canvas = commonCanvas.get();
    if (!canvas) {
        eng::log::once(eng::log::Level::error, "showSmallTips: the hub has no commonCanvas");
        return;
    }
    eng::PrefabRef prefab = loadPrefab("tips");
    if (!prefab) return;
    eng::Node& tip = prefab->instantiate(*canvas);
    // 250 pixels above the middle at 720 high: the canvas's units already scale with the height.
    tip.setAnchoredPosition({0, 250});
    if (auto* group = tip.getComponent<eng::CanvasGroup>()) group->alpha = 1;
    if (auto* label = tip.find("text") ? tip.find("text")->getComponent<eng::Label>() : nullptr) label->setText(text);
    // The width is an estimate from the text's length: 10 bytes give 275. size() counts bytes, so
    // a character stored in several bytes widens the box by that many steps.
    tip.setSize({static_cast<float>(text.size()) * 17.5f + 100, 70});
    startRoutine(fadeTip(tip.handle()));
}

// Shows the tip for 1.5 seconds and destroys it at 2.5; the second wait matches the length of the
// fade. The handle is read again after each wait in case the tip went with its parent.
eng::Routine Tools::fadeTip(eng::Handle<eng::Node> tip) {
    co_await eng::wait(1.5f);
    if (eng::Node* t = tip.get())
        if (auto* group = t->getComponent<eng::CanvasGroup>()) eng::tween::fade(*group, 0, 1.0f).ease(eng::Ease::linear);
    co_await eng::wait(1.0f);
    if (eng::Node* t = tip.get()) scene().destroy(*t);
}

eng::Node* Tools::showBubble(const std::string& dialog, eng::Node& parent, bool mirror) {
    eng::Node* bubble = setAObject(loadPrefab("bubble"), parent, {0, 0});
    if (!bubble) return nullptr;
    bubble->setLocalScale({0, 0, 0});
    // The bubble grows from nothing over 0.3 seconds, and a negative x scale turns it to the other
    // side.
    eng::tween::scale(*bubble, {mirror ? -1.0f : 1.0f, 1, 0}, 0.3f);
    if (eng::Node* des = bubble->find("des")) {
        // The text is flipped a second time, so -1 times -1 leaves it readable inside a mirrored
        // bubble.
        if (mirror) des->setLocalScale({-1, 1, 0});
        if (auto* label = des->getComponent<eng::Label>()) label->setText(dialog);
    }
    return bubble;
}

void Tools::loadBlack(DelegateDone callback) {
    eng::Node* b = black.get();
    if (!b) {
        eng::log::once(eng::log::Level::error, "loadBlack: the hub has no black");
        // Without a black screen there is nothing to wait for, but the callback still runs, at
        // once, so the caller's next step is not lost.
        if (callback) callback();
        return;
    }
    b->setActive(true);
    if (auto* image = b->getComponent<eng::Image>()) eng::tween::fade(*image, 1, 0.5f).ease(eng::Ease::linear);
    startRoutine(blackSequence(std::move(callback)));
}

// The callback runs at 0.5 seconds, when the fade to black is over; the screen stays black until
// 1.0, clears until 1.5 and is then switched off. The node is looked up again each time, since the
// callback may have removed it.
eng::Routine Tools::blackSequence(DelegateDone callback) {
    co_await eng::wait(0.5f);
    if (callback) callback();
    co_await eng::wait(0.5f);
    if (eng::Node* b = black.get())
        if (auto* image = b->getComponent<eng::Image>()) eng::tween::fade(*image, 0, 0.5f).ease(eng::Ease::linear);
    co_await eng::wait(0.5f);
    if (eng::Node* b = black.get()) b->setActive(false);
}

std::string Tools::getLocalString(const std::string& key, const std::vector<std::string>* zhuanyiKey,
                                  const std::vector<std::string>* zhuanyiText) const {
    // The namespace has to be written out: inside the class the bare name finds this method, which
    // hides the free function.
    return game::getLocalString(localConfig, language, key, zhuanyiKey, zhuanyiText);
}

}  // namespace game
