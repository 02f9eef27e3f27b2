#include "engine/ui/label.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/render/texture_store.h"
#include "engine/scene/scene.h"
#include "engine/text/utf8.h"
#include "engine/ui/ui_fields.h"

namespace eng {

void Label::fields(FieldVisitor& f) {
    f("text", text);
    f("color", color);
    f("fontSize", fontSize);
    f("horizontal", horizontal);
    f("vertical", vertical);
    f("wrap", wrap);
    f("richText", richText);
    f("language", language);
    f("effect", effect);
    f("effectColor", effectColor);
    f("raycastTarget", raycast);
}

Font* Label::font() const {
    return node().scene() ? scene().service<Font>() : nullptr;
}

const TextLayout& Label::layout() {
    Font* f = font();
    if (!f || !f->isOpen()) {
        if (!f) log::once(log::Level::warning, "Label: no Font service; text is not drawn");
        layout_ = TextLayout{};
        laidOut_ = false;
        return layout_;
    }
    const Rect r = placement().rect;
    Key k{text,     color,    fontSize,      horizontal,          vertical, wrap,
          richText, language, f->language(), {r.width, r.height}, f};
    if (laidOut_ && k == key_) return layout_;
    const std::vector<TextRun> runs = richText ? parseRichText(text) : plainText(text);
    std::u32string all;
    for (const TextRun& run : runs) all += run.text;
    TextLayoutOptions o;
    o.box = {r.width, r.height};
    o.horizontal = horizontal;
    o.vertical = vertical;
    o.wrap = wrap;
    o.scale = sizeToScale(fontSize);
    o.color = color;
    o.face = f->faceFor(language, all);
    layout_ = layoutText(*f, runs, o);
    key_ = std::move(k);
    laidOut_ = true;
    return layout_;
}

Vec2 Label::preferredSize() {
    Font* f = font();
    if (!f || !f->isOpen()) return {};
    const std::vector<TextRun> runs = richText ? parseRichText(text) : plainText(text);
    std::u32string all;
    for (const TextRun& run : runs) all += run.text;
    TextLayoutOptions o;
    o.wrap = false;
    o.scale = sizeToScale(fontSize);
    o.face = f->faceFor(language, all);
    return layoutText(*f, runs, o).size;
}

namespace {

// Bitmap text stays legible only at whole screen pixels per font pixel: at any other scale
// some of a glyph's pixels come out wider than others, and below one they vanish (a scaled-down
// name over a unit was unreadable). So the size the layout asked for becomes the whole number
// of screen pixels at or below it (never below one), the glyphs' places in the box are
// stretched by the same factor about the box's alignment point, and each glyph starts on a
// whole screen pixel.
class WholePixelText {
public:
    WholePixelText(const UiDrawContext& ctx, const Rect& box, int layoutScale, HAlign h, VAlign v) {
        const Affine2& m = ctx.at.toCanvas;
        const float cs = ctx.canvas.scale();
        exact_ = m.b == 0 && m.c == 0 && m.a > 0 && m.d > 0 && cs > 0;
        if (!exact_) return;
        perLocal_ = {cs * m.a, cs * m.d};
        offset_ = {cs * m.tx, cs * m.ty};
        const float asked = perLocal_.x * static_cast<float>(layoutScale);
        const float whole = std::max(1.0f, std::floor(asked + 1e-3f));
        factor_ = whole / asked;
        const float ax = h == HAlign::left     ? box.x
                         : h == HAlign::center ? box.x + box.width / 2
                                               : box.x + box.width;
        const float ay = v == VAlign::bottom   ? box.y
                         : v == VAlign::middle ? box.y + box.height / 2
                                               : box.y + box.height;
        anchor_ = toScreen({ax, ay});
        anchorWhole_ = {std::round(anchor_.x), std::round(anchor_.y)};
    }

    // The glyph's rectangle in the node's space (`at` its lower-left corner as laid out).
    Rect place(Vec2 at, const Glyph& glyph, float layoutWidth, float layoutHeight) const {
        if (!exact_) return {at.x, at.y, layoutWidth, layoutHeight};
        const Vec2 p = toScreen(at);
        const Vec2 whole{anchorWhole_.x + std::round((p.x - anchor_.x) * factor_),
                         anchorWhole_.y + std::round((p.y - anchor_.y) * factor_)};
        const float px = pixel(glyph, layoutWidth) * perLocal_.x;
        return {(whole.x - offset_.x) / perLocal_.x, (whole.y - offset_.y) / perLocal_.y,
                static_cast<float>(glyph.width) * px / perLocal_.x,
                static_cast<float>(glyph.height) * px / perLocal_.y};
    }
    // One of the glyph's own pixels, in the node's units, as it will be drawn.
    float pixel(const Glyph& glyph, float layoutWidth) const {
        const float laidOut = glyph.width > 0 ? layoutWidth / static_cast<float>(glyph.width) : 1.0f;
        if (!exact_) return laidOut;
        return std::max(1.0f, std::round(laidOut * perLocal_.x * factor_)) / perLocal_.x;
    }

private:
    Vec2 toScreen(Vec2 local) const {
        return {perLocal_.x * local.x + offset_.x, perLocal_.y * local.y + offset_.y};
    }
    bool exact_ = false;
    Vec2 perLocal_{1, 1}, offset_{}, anchor_{}, anchorWhole_{};
    float factor_ = 1;
};

}  // namespace

void Label::draw(UiDrawContext& ctx) {
    if (!ctx.font || text.empty()) return;
    const TextLayout& l = layout();
    if (l.glyphs.empty()) return;
    const Vec2 origin{std::round(ctx.at.rect.x), std::round(ctx.at.rect.y)};
    const WholePixelText pixels(ctx, {origin.x, origin.y, ctx.at.rect.width, ctx.at.rect.height},
                                sizeToScale(fontSize), horizontal, vertical);
    auto place = [&](const PlacedGlyph& g, Vec2 shift) {
        Rect r = pixels.place({origin.x + g.rect.x, origin.y + g.rect.y}, g.glyph, g.rect.width,
                              g.rect.height);
        r.x += shift.x;
        r.y += shift.y;
        return r;
    };
    if (effect != TextEffect::none) {
        static constexpr Vec2 kShadow[] = {{1, -1}};
        static constexpr Vec2 kOutline[] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                            {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
        const Vec2* offsets = effect == TextEffect::shadow ? kShadow : kOutline;
        const int count = effect == TextEffect::shadow ? 1 : 8;
        // Behind every glyph first, so an outline never covers a neighbour's ink.
        for (const PlacedGlyph& g : l.glyphs) {
            // One pixel of the glyph's own size, so large text keeps the pixel-art look.
            const float px = pixels.pixel(g.glyph, g.rect.width);
            Color ec = effectColor;
            ec.a *= g.color.a;
            ec = ctx.faded(ec);
            for (int i = 0; i < count; ++i)
                ctx.rect(ctx.font->pageTexture(g.glyph.page), place(g, offsets[i] * px),
                         ctx.font->uvOf(g.glyph), ec);
        }
    }
    for (const PlacedGlyph& g : l.glyphs)
        ctx.rect(ctx.font->pageTexture(g.glyph.page), place(g, {}), ctx.font->uvOf(g.glyph),
                 ctx.faded(g.color));
}

}  // namespace eng
