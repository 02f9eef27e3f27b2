// The interactive widgets: button, slider, toggle, dropdown, input field and scroll view.
// Each takes the pointer through the event system (see event_system.h) and tells listeners.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/math.h"
#include "engine/platform/input.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/pointer.h"

namespace eng {

// What every widget shares: the interactable flag, and taking part in hit tests.
class Selectable : public UiBehaviour, public PointerHandler {
public:
    bool interactable = true;
    // Interactable, enabled, and no opacity group above says otherwise.
    bool isInteractable() const;
    bool raycastTarget() const override { return true; }
};

enum class Transition {
    colorTint,   // the image's colour times pressedColor / disabledColor
    spriteSwap,  // the image shows pressedSprite / disabledSprite
};

class Button : public Selectable {
public:
    static constexpr const char* kTypeName = "Button";

    Transition transition = Transition::colorTint;
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.55f, 0.55f, 0.55f, 0.75f};
    std::string pressedSprite;  // in the image's atlas
    std::string disabledSprite;
    float pressOffset = 2;  // canvas units the content moves down while held
    Handle<Image> image;    // the look it changes; empty: the Image on its own node

    Listeners<> onClick;
    int addListener(std::function<void()> f) { return onClick.add(std::move(f)); }
    void removeAllListeners() { onClick.removeAll(); }

    bool pressed() const { return !pointersDown_.empty(); }

    unsigned pointerEvents() const override {
        return pointer_events::down | pointer_events::up | pointer_events::click;
    }
    void onPointerDown(PointerEventData& e) override;
    void onPointerUp(PointerEventData& e) override;
    void onPointerClick(PointerEventData& e) override;
    Vec2 childOffset() const override;
    void update() override;
    void onDisable() override;
    void fields(FieldVisitor& f) override;

private:
    void refreshLook();
    Image* targetImage() const;
    std::set<int> pointersDown_;  // several fingers may hold it at once
};

// A value 0..1 along the node's width, shown by a handle's and a fill's anchors. A tap on the
// track jumps there; dragging moves it (the handle keeps where it was grabbed).
class Slider : public Selectable {
public:
    static constexpr const char* kTypeName = "Slider";

    Handle<Node> handle;  // anchored at the value along x
    Handle<Node> fill;    // stretched from the left to the value

    float value() const { return value_; }
    void setValue(float v, bool notify = true);
    Listeners<float> onValueChanged;

    unsigned pointerEvents() const override {
        return pointer_events::down | pointer_events::dragging | pointer_events::immediateDrag;
    }
    void onPointerDown(PointerEventData& e) override;
    void onDrag(PointerEventData& e) override;
    void start() override;
    void fields(FieldVisitor& f) override;

private:
    float valueAt(Vec2 screen) const;
    void refreshParts();
    float value_ = 0;
    float grabOffset_ = 0;
};

// On or off; a tap flips it. Shows its checkmark child while on.
class Toggle : public Selectable {
public:
    static constexpr const char* kTypeName = "Toggle";

    Handle<Node> checkmark;  // empty: the child named "checkmark"

    bool isOn() const { return isOn_; }
    void setIsOn(bool on, bool notify = true);
    Listeners<bool> onValueChanged;

    unsigned pointerEvents() const override { return pointer_events::click; }
    void onPointerClick(PointerEventData& e) override;
    void start() override;
    void fields(FieldVisitor& f) override;

private:
    Node* checkmarkNode() const;
    bool isOn_ = false;
};

// A choice of options. A tap opens the list below it (above when there is no room below); a
// tap on an option picks it, a tap anywhere else (or escape) closes it.
class Dropdown : public Selectable {
public:
    static constexpr const char* kTypeName = "Dropdown";

    std::vector<std::string> options;
    Handle<Label> caption;  // shows the chosen option; empty: the first Label below it
    float itemHeight = 0;   // 0: the dropdown's own height
    int fontSize = 16;
    Color listColor{0.12f, 0.12f, 0.16f, 1};
    Color itemColor{0.2f, 0.2f, 0.26f, 1};
    Color selectedColor{0.35f, 0.45f, 0.7f, 1};
    Color textColor{1, 1, 1, 1};
    std::string atlas = "image/ui/ui";
    std::string listSprite;  // sliced behind the options; empty: listColor
    std::string itemSprite;  // sliced behind each option; empty: itemColor / selectedColor

    int value() const { return value_; }
    void setValue(int index, bool notify = true);
    Listeners<int> onValueChanged;

    bool isOpen() const { return static_cast<bool>(list_); }
    void open();
    void close();
    Node* listNode() const { return list_.get(); }

    unsigned pointerEvents() const override { return pointer_events::click; }
    void onPointerClick(PointerEventData& e) override;
    void start() override;
    void onDisable() override;
    void fields(FieldVisitor& f) override;

private:
    void refreshCaption();
    int value_ = 0;
    Handle<Node> list_, blocker_;
    int backHandler_ = 0;
};

// One line of editable text. A tap focuses it (the caret blinks), a tap elsewhere ends the
// editing; typed and pasted text go in at the caret.
class InputField : public Selectable {
public:
    static constexpr const char* kTypeName = "InputField";

    Handle<Label> textLabel;    // shows the text; empty: the child named "text"
    Handle<Label> placeholder;  // shown while the text is empty; empty: the child "placeholder"
    int characterLimit = 0;     // code points; 0: none
    Color caretColor{1, 1, 1, 1};
    float caretWidth = 2;
    float caretBlinkRate = 0.53f;  // seconds on, then as long off

    const std::string& text() const { return text_; }
    // Sets the text from code (cut to the limit), the caret after it; listeners are not told.
    void setText(std::string text);
    int caret() const { return caret_; }
    void setCaret(int index);
    bool focused() const { return focused_; }

    Listeners<const std::string&> onValueChanged;
    Listeners<const std::string&> onSubmit;   // enter
    Listeners<const std::string&> onEndEdit;  // focus lost, by any means

    // From the event system while focused.
    void insert(std::string_view utf8);
    void key(Key k, const std::string& pasted);
    void setFocused(bool focused);

    unsigned pointerEvents() const override { return pointer_events::click; }
    void onPointerClick(PointerEventData& e) override;
    bool clipsChildren() const override { return true; }
    void drawOver(UiDrawContext& ctx) override;
    void start() override;
    void onDisable() override;
    void fields(FieldVisitor& f) override;

private:
    Label* label() const;
    Label* placeholderLabel() const;
    void refresh();
    void changed();
    std::string text_;
    int caret_ = 0;
    bool focused_ = false;
    double blinkStart_ = 0;
};

// A viewport showing part of a larger content child, dragged to scroll (clamped at the ends,
// with a little inertia after a flick), clipped to the viewport.
class ScrollView : public Selectable {
public:
    static constexpr const char* kTypeName = "ScrollView";

    Handle<Node> content;  // a direct child; empty: the child named "content"
    bool horizontal = false;
    bool vertical = true;
    bool inertia = true;
    float decelerationRate = 0.135f;  // of the speed left after a second
    Handle<Node> scrollbar;           // a handle whose anchors show the visible part (vertical)

    Vec2 velocity() const { return velocity_; }
    void stop() { velocity_ = {}; }
    // The content's position within its range, 0..1 each way (1 at the top for vertical).
    Vec2 normalizedPosition() const;
    void setNormalizedPosition(Vec2 p);

    unsigned pointerEvents() const override {
        return pointer_events::down | pointer_events::dragging;
    }
    void onPointerDown(PointerEventData& e) override;
    void onBeginDrag(PointerEventData& e) override;
    void onDrag(PointerEventData& e) override;
    void onEndDrag(PointerEventData& e) override;
    bool clipsChildren() const override { return true; }
    void start() override;
    void update() override;
    void fields(FieldVisitor& f) override;

private:
    Node* contentNode() const;
    // The content's layout in force: its phone layout on a compact canvas when it has one.
    RectLayout* contentLayout() const;
    // The content's anchored positions that keep it covering the viewport: min and max.
    void range(Vec2& lo, Vec2& hi) const;
    Vec2 clamp(Vec2 p) const;
    void refreshScrollbar();
    bool dragging_ = false;
    int dragPointer_ = -1;
    Vec2 dragStartPointer_{}, dragStartContent_{};
    Vec2 velocity_{};
    Vec2 moved_{};  // by drags this frame, for the flick's speed
};

}  // namespace eng
