#include "engine/ui/label.h"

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

void Label::draw(UiDrawContext& ctx) {
    if (!ctx.font || text.empty()) return;
    const TextLayout& l = layout();
    if (l.glyphs.empty()) return;
    // Whole units: a glyph's pixels land on whole screen pixels at the reference size.
    const Vec2 origin{std::round(ctx.at.rect.x), std::round(ctx.at.rect.y)};
    auto place = [&](const PlacedGlyph& g, Vec2 shift) {
        return Rect{origin.x + g.rect.x + shift.x, origin.y + g.rect.y + shift.y, g.rect.width,
                    g.rect.height};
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
            const float px =
                g.glyph.width > 0 ? g.rect.width / static_cast<float>(g.glyph.width) : 1.0f;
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
