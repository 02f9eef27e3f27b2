/*
 * Draws a sprite, or a plain colour when no sprite is named, as one stretched quad, a nine-slice
 * grid or a partial fill. Each draw folds the state tint and the context's fade into one colour,
 * looks the sprite up afresh by atlas and name, fits the rectangle and then branches on the type.
 * The helpers only turn a rectangle and its texture area into quads, and rely on the draw having
 * turned away empty rectangles first. Sprite sizes and borders are in art pixels until kUiArtScale
 * takes them to canvas units.
 */
#include "engine/ui/image.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/sprite_lookup.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui_fields.h"

namespace eng {

namespace {

Color multiply(Color a, Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

// The largest rectangle of the sprite's shape centred in `r`.
Rect fitAspect(const Rect& r, Vec2 size) {
    if (size.x <= 0 || size.y <= 0 || r.width <= 0 || r.height <= 0) return r;
    // The tighter side decides: a 20x10 sprite in a 100x100 rectangle gets min(5, 10) = 5, so it
    // is drawn 100x50 with 25 units free above and below.
    const float scale = std::min(r.width / size.x, r.height / size.y);
    const float w = size.x * scale, h = size.y * scale;
    return {r.x + (r.width - w) / 2, r.y + (r.height - h) / 2, w, h};
}

void drawSliced(const UiDrawContext& ctx, const SpriteView& s, const Rect& r, Color color,
                bool center) {
    float left = s.border[0] * kUiArtScale, bottom = s.border[1] * kUiArtScale;
    float right = s.border[2] * kUiArtScale, top = s.border[3] * kUiArtScale;
    // A rectangle smaller than its corners shrinks them evenly instead of overlapping them.
    if (left + right > r.width && left + right > 0) {
        // Borders of 30 and 30 in a width of 40 give k = 2/3, so each becomes 20 and the middle
        // column has no width left.
        const float k = r.width / (left + right);
        left *= k;
        right *= k;
    }
    if (bottom + top > r.height && bottom + top > 0) {
        const float k = r.height / (bottom + top);
        bottom *= k;
        top *= k;
    }
    const float xs[4] = {r.x, r.x + left, r.x + r.width - right, r.x + r.width};
    const float ys[4] = {r.y, r.y + bottom, r.y + r.height - top, r.y + r.height};
    // Texture space runs from the top: the sprite's bottom row is at uv.y + uv.height.
    const Rect& uv = s.uv;
    // Texture cuts use the unshrunk borders, so a squeezed corner still shows its whole art. The
    // divisions need a sprite size above zero, which the caller checks.
    const float us[4] = {uv.x, uv.x + uv.width * (s.border[0] / s.size.x),
                         uv.x + uv.width * (1 - s.border[2] / s.size.x), uv.x + uv.width};
    const float vs[4] = {uv.y + uv.height, uv.y + uv.height * (1 - s.border[1] / s.size.y),
                         uv.y + uv.height * (s.border[3] / s.size.y), uv.y};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            if (row == 1 && col == 1 && !center) continue;
            const Rect cell{xs[col], ys[row], xs[col + 1] - xs[col], ys[row + 1] - ys[row]};
            // Zero borders or shrunk corners leave empty cells, which need no quad.
            if (cell.width <= 0 || cell.height <= 0) continue;
            // vs falls as the rows go up, so the cell's upper edge gives the texture rectangle's
            // start and the height stays positive.
            ctx.rect(s.texture, cell,
                     {us[col], vs[row + 1], us[col + 1] - us[col], vs[row] - vs[row + 1]}, color);
        }
}

void drawRadial(const UiDrawContext& ctx, TextureId texture, const Rect& uv, const Rect& r,
                float amount, bool clockwise, Color color) {
    const Vec2 c = r.center();
    const float hw = r.width / 2, hh = r.height / 2;
    const float sweep = 2 * kPi * amount;
    const float mirror = clockwise ? 1.0f : -1.0f;
    // The point of the rectangle's edge at an angle clockwise from 12 o'clock.
    auto edge = [&](float angle) {
        const Vec2 d{std::sin(angle) * mirror, std::cos(angle)};
        // Distance along d to the side edges; a direction almost parallel to them gets a huge
        // value, so the min below picks the other pair without dividing by zero.
        const float tx = std::abs(d.x) > 1e-6f ? hw / std::abs(d.x) : 1e30f;
        const float ty = std::abs(d.y) > 1e-6f ? hh / std::abs(d.y) : 1e30f;
        return c + d * std::min(tx, ty);
    };
    // Angle from 12 o'clock to the first corner, 45 degrees in a square. The four angles rise, and
    // the corners below are mirrored like the edge points, so both lists match in either
    // direction.
    const float corner = std::atan2(hw, hh);
    const float cornerAngles[4] = {corner, kPi - corner, kPi + corner, 2 * kPi - corner};
    const Vec2 corners[4] = {{c.x + hw * mirror, c.y + hh},
                             {c.x + hw * mirror, c.y - hh},
                             {c.x - hw * mirror, c.y - hh},
                             {c.x - hw * mirror, c.y + hh}};
    std::vector<Vec2> points{{c.x, c.y + hh}};
    // Only corners passed by the sweep join the outline. Half of a square sweeps 180 degrees: the
    // corners at 45 and 135 go in, then the bottom middle, which makes three triangles.
    for (int i = 0; i < 4; ++i)
        if (cornerAngles[i] < sweep) points.push_back(corners[i]);
    points.push_back(edge(sweep));
    auto uvAt = [&](Vec2 p) {
        return Vec2{uv.x + uv.width * (p.x - r.x) / r.width,
                    uv.y + uv.height * (1 - (p.y - r.y) / r.height)};
    };
    // A fan of triangles, each a quad with its last corner doubled.
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const Vec2 a = points[i], b = points[i + 1];
        const Vec2 q[4] = {c, a, b, b};
        const Vec2 t[4] = {uvAt(c), uvAt(a), uvAt(b), uvAt(b)};
        ctx.quad(texture, q, t, color);
    }
}

}  // namespace

void Image::fields(FieldVisitor& f) {
    f("atlas", atlas);
    f("sprite", sprite);
    f("color", color);
    f("imageType", type);  // "type" names the component in templates
    f("fillCenter", fillCenter);
    f("fillMethod", fillMethod);
    f("fillOrigin", fillOrigin);
    f("fillAmount", fillAmount);
    f("clockwise", clockwise);
    f("preserveAspect", preserveAspect);
    f("raycastTarget", raycast);
}

void Image::setNativeSize() {
    auto* sprites = scene().service<SpriteLookup>();
    // Without a lookup service or a sprite name the node keeps its size; a state's override sprite
    // is not considered here.
    if (!sprites || sprite.empty()) return;
    if (auto s = sprites->find(atlas, sprite)) node().setSize(s->size * kUiArtScale);
}

void Image::draw(UiDrawContext& ctx) {
    const Color c = ctx.faded(multiply(color, stateTint_));
    if (c.a <= 0) return;
    SpriteView view;
    view.size = {0, 0};
    // The override replaces only the name, so it is looked up in the same atlas.
    const std::string& name = spriteOverride_.empty() ? sprite : spriteOverride_;
    if (!name.empty()) {
        std::optional<SpriteView> found =
            ctx.sprites ? ctx.sprites->find(atlas, name) : std::nullopt;
        if (!found) {
            // Logged once, as this would otherwise repeat at every draw.
            log::once(log::Level::warning, log::concat("Image: no sprite '", name, "' in ", atlas,
                                                       " (", node().path(), ")"));
            return;
        }
        view = *found;
    }
    Rect r = ctx.at.rect;
    // A nine-slice is meant to stretch, so it keeps the full rectangle.
    if (preserveAspect && type != ImageType::sliced && !name.empty()) r = fitAspect(r, view.size);
    if (r.width <= 0 || r.height <= 0) return;

    switch (type) {
        case ImageType::simple:
            ctx.rect(view.texture, r, view.uv, c);
            break;
        case ImageType::sliced:
            if (name.empty() || view.size.x <= 0 || view.size.y <= 0)
                ctx.rect(view.texture, r, view.uv, c);
            else
                drawSliced(ctx, view, r, c, fillCenter);
            break;
        case ImageType::filled: {
            const float amount = std::clamp(fillAmount, 0.0f, 1.0f);
            if (amount <= 0) break;
            if (fillMethod == FillMethod::radial360) {
                drawRadial(ctx, view.texture, view.uv, r, amount, clockwise, c);
                break;
            }
            // Rectangle and texture area are cut by the same share, so the sprite is cropped, not
            // squeezed. From the right, 0.25 of a 200-wide rectangle at x = 10 is 50 wide and
            // starts at 160.
            Rect part = r, uv = view.uv;
            part.width = r.width * amount;
            uv.width = view.uv.width * amount;
            if (fillOrigin == FillOrigin::right) {
                part.x = r.x + r.width - part.width;
                uv.x = view.uv.x + view.uv.width - uv.width;
            }
            ctx.rect(view.texture, part, uv, c);
            break;
        }
    }
}

}  // namespace eng
