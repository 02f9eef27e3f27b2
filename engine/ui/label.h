// Text in its node's rectangle: rich-text tags, alignment, word wrap, whole-multiple sizes of
// the 16-pixel font, and an optional outline or shadow for text over the battlefield.
#pragma once

#include <string>

#include "engine/core/math.h"
#include "engine/scene/tintable.h"
#include "engine/text/text_layout.h"
#include "engine/ui/canvas.h"

namespace eng {

enum class TextEffect { none, shadow, outline };

class Label : public UiBehaviour, public Tintable {
public:
    static constexpr const char* kTypeName = "Label";

    std::string text;
    Color color{1, 1, 1, 1};
    int fontSize = 16;  // pixels, a whole multiple of 16 (others round to the nearest)
    HAlign horizontal = HAlign::left;
    VAlign vertical = VAlign::top;
    bool wrap = true;
    bool richText = true;
    // "ja", "zh-Hans", "zh-Hant", "en"; empty: the font's language, else Japanese forms for
    // text with kana.
    std::string language;
    TextEffect effect = TextEffect::none;
    Color effectColor{0, 0, 0, 1};
    bool raycast = false;  // labels let the pointer through unless asked

    void setText(std::string t) { text = std::move(t); }

    // The layout for the node's current rectangle (made again only when something changed).
    // Empty without a font service.
    const TextLayout& layout();
    // The text's size unwrapped, for fitting a rectangle to it.
    Vec2 preferredSize();

    Color tint() const override { return color; }
    void setTint(Color c) override { color = c; }
    bool raycastTarget() const override { return raycast; }
    void draw(UiDrawContext& ctx) override;
    void fields(FieldVisitor& f) override;

private:
    struct Key {
        std::string text;
        Color color;
        int fontSize;
        HAlign horizontal;
        VAlign vertical;
        bool wrap, richText;
        std::string language;
        std::string fontLanguage;
        Vec2 box;
        const Font* font;
        bool operator==(const Key&) const = default;
    };
    Font* font() const;
    TextLayout layout_;
    Key key_{};
    bool laidOut_ = false;
};

}  // namespace eng
