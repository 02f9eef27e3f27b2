/*
 * Implements the interactive widgets: button, slider, toggle, dropdown, text input and scroll
 * view. In Slider, Toggle and Dropdown the setter stores the value, brings the child nodes into
 * line and tells the listeners last, and only when the value really changed. fields() writes the
 * stored values directly, so start() is where values from a template are applied to the child
 * nodes, without notifying. Dropdown and InputField also work with the scene's EventSystem, for
 * the back handler and the keyboard focus, and allow for a scene that has none.
 */
#include "engine/ui/widgets.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/scene.h"
#include "engine/text/utf8.h"
#include "engine/ui/compact_rect.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui_fields.h"

namespace eng {

namespace {

constexpr Color kWhite{1, 1, 1, 1};

// A handle that still leads to a node wins; otherwise the child with the given name is used. The
// result is null when there is neither, so callers must check it.
Node* childOr(const Handle<Node>& h, const Node& parent, const char* name) {
    if (Node* n = h.get()) return n;
    return parent.child(name);
}

// The rectangle of a placement in canvas units (its corners' bounding box).
Rect canvasRect(const UiPlacement& p) {
    const Rect& r = p.rect;
    const Vec2 a = p.toCanvas.apply({r.x, r.y}),
               b = p.toCanvas.apply({r.x + r.width, r.y + r.height});
    // min and abs keep the origin at the lower left and the size positive even when the transform
    // mirrors an axis.
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

// With the anchors on the parent's corners, size is added to the parent's size, so it is negative
// for an inset: {8, 0} gives {-16, 0}, a rectangle 16 units narrower than its parent.
RectLayout stretch(Vec2 inset = {}) {
    RectLayout l;
    l.anchorMin = {0, 0};
    l.anchorMax = {1, 1};
    l.size = {-2 * inset.x, -2 * inset.y};
    return l;
}

}  // namespace

// --- Selectable ------------------------------------------------------------------------------

bool Selectable::isInteractable() const {
    return interactable && isActiveAndEnabled() && groupsAllowInteraction();
}

// --- Button ----------------------------------------------------------------------------------

void Button::fields(FieldVisitor& f) {
    f("interactable", interactable);
    f("transition", transition);
    f("pressedColor", pressedColor);
    f("disabledColor", disabledColor);
    f("pressedSprite", pressedSprite);
    f("disabledSprite", disabledSprite);
    f("pressOffset", pressOffset);
    f("image", image);
}

// Falls back to the Image on the button's own node, and is null when that has none either.
Image* Button::targetImage() const {
    if (Image* i = image.get()) return i;
    return node().getComponent<Image>();
}

// Pointers are remembered by id, so with two fingers on the button, lifting one leaves the other's
// entry in place.
void Button::onPointerDown(PointerEventData& e) {
    if (!isInteractable()) return;
    pointersDown_.insert(e.pointer);
    refreshLook();
}

// There is no isInteractable() test here: a button switched off in the middle of a press must
// still forget the pointer, or it would look pressed once switched on again.
void Button::onPointerUp(PointerEventData& e) {
    pointersDown_.erase(e.pointer);
    refreshLook();
}

void Button::onPointerClick(PointerEventData&) {
    // Asked again at the click, because the button can be switched off between press and release.
    if (isInteractable()) onClick.invoke();
}

Vec2 Button::childOffset() const {
    return pressed() && isInteractable() ? Vec2{0, -pressOffset} : Vec2{};
}

// Interactability also depends on the groups around the button and on plain fields, which change
// without telling it, so the look is worked out afresh on each update.
void Button::update() {
    refreshLook();
}

void Button::onDisable() {
    // A disabled component gets no pointer events, so the matching up would not arrive and the
    // pointer would stay in the set.
    pointersDown_.clear();
    refreshLook();
}

void Button::refreshLook() {
    Image* img = targetImage();
    if (!img) return;
    const bool live = isInteractable();
    // Both branches set the tint and the sprite override, so nothing of one transition is left
    // behind when the button changes to the other. In both, disabled takes precedence over
    // pressed.
    if (transition == Transition::colorTint) {
        img->setStateTint(!live ? disabledColor : pressed() ? pressedColor : kWhite);
        img->setSpriteOverride({});
    } else {
        img->setStateTint(kWhite);
        img->setSpriteOverride(!live ? disabledSprite : pressed() ? pressedSprite : std::string{});
    }
}

// --- Slider ----------------------------------------------------------------------------------

void Slider::fields(FieldVisitor& f) {
    f("interactable", interactable);
    f("value", value_);
    f("handle", handle);
    f("fill", fill);
}

void Slider::start() {
    // A template's value comes in through fields() and has not passed the clamp in setValue().
    value_ = std::clamp(value_, 0.0f, 1.0f);
    refreshParts();
}

// Not clamped: with a grab offset added, a finger past the end still reaches it.
float Slider::valueAt(Vec2 screen) const {
    const Rect r = placement().rect;
    // A rectangle without width would divide by zero. Otherwise the result is the fraction along
    // it: with x at -100 and a width of 200, a local x of 50 gives 0.75.
    if (r.width <= 0) return 0;
    return (screenToLocal(screen).x - r.x) / r.width;
}

// The comparison comes after the clamp, so dragging on past the end does not notify again. The
// value and the parts are updated before the listeners run, so a listener that reads the slider
// sees the new state.
void Slider::setValue(float v, bool notify) {
    v = std::clamp(v, 0.0f, 1.0f);
    const bool changed = v != value_;
    value_ = v;
    refreshParts();
    if (changed && notify) onValueChanged.invoke(value_);
}

void Slider::refreshParts() {
    // Anchors are fractions of the parent, so no width is needed: at 0.25 the handle sits a
    // quarter of the way along and the fill covers the first quarter.
    if (Node* h = childOr(handle, node(), "handle")) {
        h->rect().anchorMin.x = value_;
        h->rect().anchorMax.x = value_;
    }
    if (Node* f = childOr(fill, node(), "fill")) {
        f->rect().anchorMin.x = 0;
        f->rect().anchorMax.x = value_;
    }
}

void Slider::onPointerDown(PointerEventData& e) {
    if (!isInteractable()) return;
    grabOffset_ = 0;
    // Grabbing the handle off its centre must not make it jump under the finger.
    Node* h = childOr(handle, node(), "handle");
    // The press is taken from screen to canvas units and then, by the inverse, into the handle's
    // own space, where its rectangle is defined.
    const Canvas* c = canvas();
    if (h && c)
        if (const UiPlacement* hp = c->placementOf(*h))
            if (hp->rect.contains(hp->toCanvas.inverse().apply(c->screenToCanvas(e.position))))
                grabOffset_ = value_ - valueAt(e.position);
    // On the handle this gives back the current value: at 0.5, a press at 0.53 makes the offset
    // -0.03 and the sum 0.5. Elsewhere the offset is 0 and the value jumps to the finger.
    setValue(valueAt(e.position) + grabOffset_);
}

void Slider::onDrag(PointerEventData& e) {
    if (isInteractable()) setValue(valueAt(e.position) + grabOffset_);
}

// --- Toggle ----------------------------------------------------------------------------------

void Toggle::fields(FieldVisitor& f) {
    f("interactable", interactable);
    f("isOn", isOn_);
    f("checkmark", checkmark);
}

Node* Toggle::checkmarkNode() const {
    return childOr(checkmark, node(), "checkmark");
}

void Toggle::start() {
    if (Node* m = checkmarkNode()) m->setActive(isOn_);
}

// The checkmark is set even when the state stays the same, which brings it back into line if
// something else switched its node. Listeners hear only of a change.
void Toggle::setIsOn(bool on, bool notify) {
    const bool changed = on != isOn_;
    isOn_ = on;
    if (Node* m = checkmarkNode()) m->setActive(isOn_);
    if (changed && notify) onValueChanged.invoke(isOn_);
}

void Toggle::onPointerClick(PointerEventData&) {
    if (isInteractable()) setIsOn(!isOn_);
}

// --- Dropdown --------------------------------------------------------------------------------

namespace {

// The full-canvas catcher behind an open list: a press anywhere else closes it, and goes no
// further.
class DropdownBlocker : public Component, public PointerHandler {
public:
    // A handle, because the list hangs under the canvas's root and not under the dropdown, which
    // may be gone before it.
    Handle<Dropdown> owner;
    unsigned pointerEvents() const override { return pointer_events::down; }
    void onPointerDown(PointerEventData&) override {
        if (Dropdown* d = owner.get()) d->close();
    }
};

class DropdownItem : public Component, public PointerHandler {
public:
    Handle<Dropdown> owner;
    int index = 0;
    unsigned pointerEvents() const override { return pointer_events::click; }
    void onPointerClick(PointerEventData&) override {
        if (Dropdown* d = owner.get()) {
            d->setValue(index);
            // Comes last because it destroys the list that this item belongs to; nothing of the
            // item is used afterwards.
            d->close();
        }
    }
};

}  // namespace

void Dropdown::fields(FieldVisitor& f) {
    f("interactable", interactable);
    f("options", options);
    f("value", value_);
    f("caption", caption);
    f("itemHeight", itemHeight);
    f("fontSize", fontSize);
    f("listColor", listColor);
    f("itemColor", itemColor);
    f("selectedColor", selectedColor);
    f("textColor", textColor);
    f("atlas", atlas);
    f("listSprite", listSprite);
    f("itemSprite", itemSprite);
}

void Dropdown::start() {
    refreshCaption();
}

void Dropdown::onDisable() {
    // The open list is not below this node, so it would stay on screen without this.
    close();
}

// Without a caption set, the first Label found below the node is used. An index outside the
// options leaves the text as it is; fields() can put any number into value_.
void Dropdown::refreshCaption() {
    Label* cap = caption.get();
    if (!cap) cap = node().getComponentInChildren<Label>();
    if (cap && value_ >= 0 && static_cast<std::size_t>(value_) < options.size())
        cap->text = options[static_cast<std::size_t>(value_)];
}

void Dropdown::setValue(int index, bool notify) {
    // With three options an index of 7 becomes 2. The empty list is handled apart because the
    // upper bound would be -1, and std::clamp needs its bounds in order.
    index = options.empty() ? 0 : std::clamp(index, 0, static_cast<int>(options.size()) - 1);
    const bool changed = index != value_;
    value_ = index;
    refreshCaption();
    if (changed && notify) onValueChanged.invoke(value_);
}

void Dropdown::onPointerClick(PointerEventData&) {
    if (!isInteractable()) return;
    if (isOpen())
        close();
    else
        open();
}

// Builds the list from scratch on each opening, so changes to the options or colours show the next
// time. Does nothing when already open, without options or outside a canvas.
void Dropdown::open() {
    Canvas* c = canvas();
    if (isOpen() || options.empty() || !c) return;
    const Rect own = canvasRect(placement());
    const float ih = itemHeight > 0 ? itemHeight : own.height;
    const float height = ih * static_cast<float>(options.size());
    // Below, unless it would leave the canvas there and fits above.
    float y = own.y - height;
    const Rect& area = c->rect();
    // y grows upward. For a field 40 high at y 100 in a canvas from 0 to 600, a list 120 high
    // would start at -20 below, so it goes above, at 140. With room on neither side it stays
    // below.
    if (y < area.y && own.y + own.height + height <= area.y + area.height) y = own.y + own.height;

    // The list and its blocker go last under the canvas's root, so they draw over everything
    // in the canvas and are hit first.
    Node& root = c->node();
    // Created before the list, so that the list lies over it and its items get their clicks.
    Node& blocker = root.createChild("dropdownBlocker");
    blocker.setRect(stretch());
    blocker.addComponent<Image>().color = {0, 0, 0, 0};
    blocker.addComponent<DropdownBlocker>().owner = handleAs<Dropdown>();

    Node& list = root.createChild("dropdownList");
    RectLayout ll;
    // Anchors and pivot at the lower left make anchoredPosition the list's own lower-left corner.
    ll.anchorMin = ll.anchorMax = {0, 0};
    ll.pivot = {0, 0};
    ll.anchoredPosition = {own.x, y};
    ll.size = {own.width, height};
    list.setRect(ll);
    Image& back = list.addComponent<Image>();
    back.color = listColor;
    if (!listSprite.empty()) {
        back.setSprite(atlas, listSprite);
        // White leaves the sprite in its own colours; listColor is for the plain background.
        back.color = kWhite;
        back.type = ImageType::sliced;
    }
    for (std::size_t i = 0; i < options.size(); ++i) {
        Node& item = list.createChild("item" + std::to_string(i));
        RectLayout il;
        il.anchorMin = {0, 1};
        il.anchorMax = {1, 1};
        il.pivot = {0.5f, 1};
        // A little of the list shows between options, as a frame and separators.
        il.anchoredPosition = {0, -ih * static_cast<float>(i) - 2};
        // At 30 units per option each item is 26 high. The first starts 2 below the list's top and
        // the second 32 below, which leaves 4 between them and 3 at each side.
        il.size = {-6, ih - 4};
        item.setRect(il);
        Image& look = item.addComponent<Image>();
        const bool chosen = static_cast<int>(i) == value_;
        look.color = chosen ? selectedColor : itemColor;
        if (!itemSprite.empty()) {
            look.setSprite(atlas, itemSprite);
            look.type = ImageType::sliced;
            // With a sprite only the chosen option keeps its colour, as a tint that marks it.
            if (!chosen) look.color = kWhite;
        }
        auto& pick = item.addComponent<DropdownItem>();
        pick.owner = handleAs<Dropdown>();
        pick.index = static_cast<int>(i);
        Node& text = item.createChild("label");
        text.setRect(stretch({8, 0}));
        Label& label = text.addComponent<Label>();
        label.text = options[i];
        label.fontSize = fontSize;
        label.color = textColor;
        label.vertical = VAlign::middle;
        label.wrap = false;
    }
    list_ = list.handle();
    blocker_ = blocker.handle();
    if (auto* es = scene().service<EventSystem>()) {
        // Holds a handle to the dropdown, since the event system may keep the callback longer than
        // the dropdown lives. It returns true only when it closed a list.
        backHandler_ = es->addBackHandler([self = handleAs<Dropdown>()] {
            Dropdown* d = self.get();
            if (!d || !d->isOpen()) return false;
            d->close();
            return true;
        });
    }
}

// May be called on a closed dropdown: the handles then lead to nothing, and a backHandler_ of 0
// means that none is registered.
void Dropdown::close() {
    if (Node* n = list_.get()) scene().destroy(*n);
    if (Node* n = blocker_.get()) scene().destroy(*n);
    list_.reset();
    blocker_.reset();
    if (backHandler_)
        if (auto* es = scene().service<EventSystem>()) es->removeBackHandler(backHandler_);
    backHandler_ = 0;
}

// --- InputField ------------------------------------------------------------------------------

void InputField::fields(FieldVisitor& f) {
    f("interactable", interactable);
    f("text", text_);
    f("textLabel", textLabel);
    f("placeholder", placeholder);
    f("characterLimit", characterLimit);
    f("caretColor", caretColor);
    f("caretWidth", caretWidth);
    f("caretBlinkRate", caretBlinkRate);
}

Label* InputField::label() const {
    if (Label* l = textLabel.get()) return l;
    Node* n = node().child("text");
    return n ? n->getComponent<Label>() : nullptr;
}

Label* InputField::placeholderLabel() const {
    if (Label* l = placeholder.get()) return l;
    Node* n = node().child("placeholder");
    return n ? n->getComponent<Label>() : nullptr;
}

void InputField::start() {
    // Passes the template's text through the character limit, fills the label and puts the caret
    // at the end.
    setText(text_);
}

void InputField::onDisable() {
    if (!focused_) return;
    // Focus held by the event system is given up there, so that it does not keep pointing at a
    // disabled field. Otherwise the field ends its focus itself.
    if (auto* es = scene().service<EventSystem>(); es && es->focused() == this)
        es->setFocus(nullptr);
    else
        setFocused(false);
}

// The limit counts code points, not bytes, so a cut cannot split a multi-byte character. Text set
// this way does not invoke onValueChanged; edits by the user do, through changed().
void InputField::setText(std::string t) {
    std::u32string cps = decodeUtf8(t);
    if (characterLimit > 0 && cps.size() > static_cast<std::size_t>(characterLimit))
        cps.resize(static_cast<std::size_t>(characterLimit));
    text_ = encodeUtf8(cps);
    caret_ = static_cast<int>(cps.size());  // typing goes on after what is there
    refresh();
}

void InputField::setCaret(int index) {
    // The caret is an index between code points, from 0 before the first to their count after the
    // last. Key handling relies on the clamp when it steps past either end.
    caret_ = std::clamp(index, 0, static_cast<int>(decodeUtf8(text_).size()));
    // Restarting the blink shows the caret at once after a move. A field that is not in a scene
    // yet has no clock to ask.
    blinkStart_ = node().scene() ? scene().clock().unscaledTime() : 0;
}

void InputField::refresh() {
    if (Label* l = label()) {
        l->richText = false;  // typed '<' is text
        l->wrap = false;      // one line; the field clips what runs past its end
        l->text = text_;
    }
    if (Label* p = placeholderLabel()) p->node().setActive(text_.empty());
}

// The common end of the user's edits. text_ and caret_ must already be up to date, because
// listeners may read the field.
void InputField::changed() {
    refresh();
    blinkStart_ = scene().clock().unscaledTime();
    onValueChanged.invoke(text_);
}

void InputField::insert(std::string_view utf8) {
    if (!isInteractable()) return;
    std::u32string cps = decodeUtf8(text_);
    bool any = false;
    for (char32_t c : decodeUtf8(utf8)) {
        // One line: control characters (newlines included) never go in.
        if (c < 0x20 || c == 0x7F) continue;
        // What fits is kept and the rest dropped: with a limit of 5, \"xyz\" typed after \"abcd\"
        // leaves \"abcdx\".
        if (characterLimit > 0 && cps.size() >= static_cast<std::size_t>(characterLimit)) break;
        cps.insert(cps.begin() + caret_, c);
        ++caret_;
        any = true;
    }
    // Input that added nothing, such as a lone newline or text for a full field, does not notify.
    if (!any) return;
    text_ = encodeUtf8(cps);
    changed();
}

void InputField::key(Key k, const std::string& pasted) {
    if (!isInteractable()) return;
    std::u32string cps = decodeUtf8(text_);
    const int n = static_cast<int>(cps.size());
    switch (k) {
        case Key::backspace:
            if (caret_ > 0) {
                // Backspace takes the code point before the caret and moves the caret with it; del
                // takes the one after and leaves the caret where it is.
                cps.erase(static_cast<std::size_t>(caret_ - 1), 1);
                --caret_;
                text_ = encodeUtf8(cps);
                changed();
            }
            break;
        case Key::del:
            if (caret_ < n) {
                cps.erase(static_cast<std::size_t>(caret_), 1);
                text_ = encodeUtf8(cps);
                changed();
            }
            break;
        case Key::left:
            setCaret(caret_ - 1);
            break;
        case Key::right:
            setCaret(caret_ + 1);
            break;
        case Key::home:
            setCaret(0);
            break;
        case Key::end:
            setCaret(n);
            break;
        case Key::paste:
            insert(pasted);
            break;
        case Key::enter: {
            // A copy, so that a listener that clears the field does not change the text handed to
            // the listeners after it.
            const std::string submitted = text_;
            onSubmit.invoke(submitted);
            // Looked up after the listeners have run, since one of them may already have moved the
            // focus elsewhere.
            if (auto* es = scene().service<EventSystem>(); es && es->focused() == this)
                es->setFocus(nullptr);
            else
                setFocused(false);
            break;
        }
        default:
            break;
    }
}

void InputField::setFocused(bool f) {
    // Repeated calls stop here, so onEndEdit is invoked once for each time the focus ends.
    if (focused_ == f) return;
    focused_ = f;
    blinkStart_ = node().scene() ? scene().clock().unscaledTime() : 0;
    if (!f) onEndEdit.invoke(text_);
}

void InputField::onPointerClick(PointerEventData& e) {
    if (!isInteractable()) return;
    if (auto* es = scene().service<EventSystem>())
        es->setFocus(this);
    else
        setFocused(true);
    // The caret goes to the character boundary nearest the tap.
    Label* l = label();
    if (!l) {
        setCaret(static_cast<int>(decodeUtf8(text_).size()));
        return;
    }
    const TextLayout& layout = l->layout();
    const Rect r = l->placement().rect;
    // Character positions count from the label's left edge, rounded here as in drawOver(), so that
    // taps and the drawn caret agree.
    const float x = l->screenToLocal(e.position).x - std::round(r.x);
    int best = 0;
    float bestDistance = 1e30f;
    const int n = static_cast<int>(layout.chars.size());
    // n characters have n + 1 boundaries, the last being the end of the last character. With
    // characters at 0, 10 and 20, each 10 wide, a tap at 16 gives 2. On a tie, as at 15, the
    // earlier boundary stays.
    for (int i = 0; i <= n; ++i) {
        const float at = i < n ? layout.chars[static_cast<std::size_t>(i)].x
                               : (n > 0 ? layout.chars.back().x + layout.chars.back().advance
                                        : layout.lines[0].x);
        if (std::abs(at - x) < bestDistance) {
            bestDistance = std::abs(at - x);
            best = i;
        }
    }
    setCaret(best);
}

void InputField::drawOver(UiDrawContext& ctx) {
    if (!focused_ || !isInteractable()) return;
    const double t = scene().clock().unscaledTime() - blinkStart_;
    // The caret shows for one caretBlinkRate and hides for the next: at 0.5 it is hidden from 0.5
    // to 1 second after blinkStart_. Zero or less keeps it steadily visible.
    if (caretBlinkRate > 0 && std::fmod(t, 2.0 * caretBlinkRate) >= caretBlinkRate) return;
    Label* l = label();
    if (!l || !l->isActiveAndEnabled()) return;
    const TextLayout& layout = l->layout();
    if (layout.lines.empty()) return;
    // These starting values serve empty text, where the caret stands at the beginning of the first
    // line.
    float x = layout.lines[0].x;
    int line = 0;
    const int n = static_cast<int>(layout.chars.size());
    const int at = std::clamp(caret_, 0, n);
    if (at < n) {
        x = layout.chars[static_cast<std::size_t>(at)].x;
        line = layout.chars[static_cast<std::size_t>(at)].line;
    } else if (n > 0) {
        x = layout.chars.back().x + layout.chars.back().advance;
        line = layout.chars.back().line;
    }
    const TextLine& tl = layout.lines[static_cast<std::size_t>(line)];
    const UiPlacement lp = l->placement();
    const Vec2 origin{std::round(lp.rect.x), std::round(lp.rect.y)};
    // Drawn in the label's own space, with the field's opacity.
    UiPlacement caretAt = lp;
    caretAt.alpha = ctx.at.alpha;
    UiDrawContext lctx{ctx.list, ctx.canvas, caretAt, ctx.textures, ctx.sprites, ctx.font};
    // y grows upward and top is the line's upper edge, so the rectangle starts one line height
    // below it.
    lctx.solid({origin.x + x, origin.y + tl.top - tl.height, caretWidth, tl.height},
               lctx.faded(caretColor));
}

// --- ScrollView ------------------------------------------------------------------------------

void ScrollView::fields(FieldVisitor& f) {
    f("interactable", interactable);
    f("content", content);
    f("horizontal", horizontal);
    f("vertical", vertical);
    f("inertia", inertia);
    f("decelerationRate", decelerationRate);
    f("scrollbar", scrollbar);
}

Node* ScrollView::contentNode() const {
    return childOr(content, node(), "content");
}

// Positions must be read and written through this, or scrolling would move a layout that is not
// the one in use.
RectLayout* ScrollView::contentLayout() const {
    Node* c = contentNode();
    if (!c) return nullptr;
    // On a phone a content with a layout of its own for it (a CompactRect) scrolls in that one.
    const Canvas* on = canvas();
    return &rectLayoutFor(*c, on && on->compact());
}

// Finds the limits of the content's anchoredPosition by laying it out at position zero and
// measuring how far it must shift from there. Without content both limits are zero.
void ScrollView::range(Vec2& lo, Vec2& hi) const {
    lo = hi = {};
    const RectLayout* c = contentLayout();
    if (!c) return;
    const Rect v = placement().rect;
    RectLayout l = *c;
    l.anchoredPosition = {};
    const Rect base = layoutRect(v, l);
    // Content narrower than the viewport sits at its left; wider, it may move until its
    // right edge meets the viewport's.
    hi.x = v.x - base.x;
    lo.x = base.width <= v.width ? hi.x : v.x + v.width - base.width - base.x;
    // Content shorter than the viewport sits at its top; taller, it may move up until its
    // bottom edge meets the viewport's.
    lo.y = v.y + v.height - base.height - base.y;
    // For a viewport 100 high at y 0 and a content 300 high whose base.y is -200, lo.y is 0, with
    // the top showing, and hi.y is 200, with the bottom showing.
    hi.y = base.height <= v.height ? lo.y : v.y - base.y;
}

// An axis that does not scroll keeps the position it was given.
Vec2 ScrollView::clamp(Vec2 p) const {
    Vec2 lo, hi;
    range(lo, hi);
    if (horizontal) p.x = std::clamp(p.x, lo.x, hi.x);
    if (vertical) p.y = std::clamp(p.y, lo.y, hi.y);
    return p;
}

Vec2 ScrollView::normalizedPosition() const {
    const RectLayout* c = contentLayout();
    if (!c) return {0, 1};
    Vec2 lo, hi;
    range(lo, hi);
    const Vec2 p = c->anchoredPosition;
    // x runs from 0 at the left to 1 at the right, y from 1 at the top to 0 at the bottom: in a
    // range from 0 to 200, a y position of 50 gives 0.75. An axis with nothing to scroll reports
    // left or top, which also avoids dividing by zero.
    return {hi.x > lo.x ? (hi.x - p.x) / (hi.x - lo.x) : 0.0f,
            hi.y > lo.y ? (hi.y - p.y) / (hi.y - lo.y) : 1.0f};
}

void ScrollView::setNormalizedPosition(Vec2 n) {
    RectLayout* c = contentLayout();
    if (!c) return;
    Vec2 lo, hi;
    range(lo, hi);
    Vec2 p = c->anchoredPosition;
    if (horizontal) p.x = hi.x - std::clamp(n.x, 0.0f, 1.0f) * (hi.x - lo.x);
    if (vertical) p.y = hi.y - std::clamp(n.y, 0.0f, 1.0f) * (hi.y - lo.y);
    c->anchoredPosition = p;
    // A flick still running would carry the content away from the position just set.
    velocity_ = {};
    refreshScrollbar();
}

void ScrollView::start() {
    if (RectLayout* c = contentLayout()) c->anchoredPosition = clamp(c->anchoredPosition);
    refreshScrollbar();
}

void ScrollView::onPointerDown(PointerEventData&) {
    velocity_ = {};
}  // a touch stops a flick

void ScrollView::onBeginDrag(PointerEventData& e) {
    const RectLayout* c = contentLayout();
    // One pointer owns a drag; a second finger is ignored until the first ends it.
    if (!isInteractable() || !c || dragging_) return;
    dragging_ = true;
    dragPointer_ = e.pointer;
    // From where the drag starts, not the press: the threshold's pixels do not jump.
    dragStartPointer_ = screenToLocal(e.position);
    dragStartContent_ = c->anchoredPosition;
    velocity_ = {};
    moved_ = {};
}

void ScrollView::onDrag(PointerEventData& e) {
    RectLayout* c = contentLayout();
    if (!dragging_ || e.pointer != dragPointer_ || !c) return;
    // Measured from the start of the drag rather than step by step, so after overshooting an end
    // the finger has to come back the same distance before the content follows again.
    Vec2 target = dragStartContent_ + (screenToLocal(e.position) - dragStartPointer_);
    if (!horizontal) target.x = dragStartContent_.x;
    if (!vertical) target.y = dragStartContent_.y;
    const Vec2 before = c->anchoredPosition;
    const Vec2 after = clamp(target);
    c->anchoredPosition = after;
    // Adds up the movement after clamping, over however many drag events come before the next
    // update(). Pushing against an end therefore builds up no speed.
    moved_ += after - before;
    refreshScrollbar();
}

void ScrollView::onEndDrag(PointerEventData& e) {
    // The release of another finger must not end the owner's drag.
    if (e.pointer != dragPointer_) return;
    dragging_ = false;
    dragPointer_ = -1;
    if (!inertia) velocity_ = {};
}

void ScrollView::update() {
    // Real time: lists in a paused game still scroll.
    const float dt = unscaledDeltaTime();
    RectLayout* c = contentLayout();
    if (!c || dt <= 0) return;
    if (dragging_) {
        // Follows the finger's speed smoothly: a step of 0.02 seconds moves a fifth of the way,
        // and 0.1 or more takes it over whole. Holding still before release lets the speed fade,
        // so the content does not fly off.
        velocity_ = lerp(velocity_, moved_ / dt, std::min(1.0f, dt * 10));
        moved_ = {};
        return;
    }
    if (!inertia || velocity_.length() < 1) {
        velocity_ = {};
        return;
    }
    const Vec2 next = c->anchoredPosition + velocity_ * dt;
    const Vec2 held = clamp(next);
    // Reaching an end stops the flick there, with no bounce.
    if (held.x != next.x) velocity_.x = 0;
    if (held.y != next.y) velocity_.y = 0;
    c->anchoredPosition = held;
    // decelerationRate is the share of the speed left after one second. The power makes this
    // independent of frame rate: at 0.1, two steps of half a second leave the same tenth as one
    // full step.
    velocity_ = velocity_ * std::pow(decelerationRate, dt);
    refreshScrollbar();
}

void ScrollView::refreshScrollbar() {
    Node* bar = scrollbar.get();
    const RectLayout* c = contentLayout();
    if (!bar || !c) return;
    const Rect v = placement().rect;
    const Rect whole = layoutRect(v, *c);
    // The bar's length is the visible share of the content and its place follows the scroll
    // position. With 100 of 300 units visible it spans two thirds to 1 at the top and 0 to one
    // third at the bottom. Content that fits fills the whole track.
    const float shown = whole.height > 0 ? std::min(1.0f, v.height / whole.height) : 1.0f;
    const float from = (1 - shown) * normalizedPosition().y;
    bar->rect().anchorMin.y = from;
    bar->rect().anchorMax.y = from + shown;
}

}  // namespace eng
