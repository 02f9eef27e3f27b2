// A sprite (or a solid colour) filling its node's rectangle.
#pragma once

#include <string>

#include "engine/core/math.h"
#include "engine/scene/tintable.h"
#include "engine/ui/canvas.h"

namespace eng {

struct SpriteView;

enum class ImageType {
    simple,  // the sprite stretched over the rectangle
    sliced,  // nine-slice: corners keep their size (the sprite's border, in art pixels x 3)
    filled,  // a part of the sprite: fillAmount of it, by fillMethod
};
enum class FillMethod { horizontal, radial360 };
enum class FillOrigin { left, right };  // where a horizontal fill starts

class Image : public UiBehaviour, public Tintable {
public:
    static constexpr const char* kTypeName = "Image";

    std::string atlas = "image/ui/ui";
    std::string sprite;  // empty: a solid colour
    Color color{1, 1, 1, 1};
    ImageType type = ImageType::simple;
    bool fillCenter = true;  // sliced: draw the middle
    FillMethod fillMethod = FillMethod::horizontal;
    FillOrigin fillOrigin = FillOrigin::left;
    float fillAmount = 1;   // 0..1
    bool clockwise = true;  // radial: from 12 o'clock, clockwise
    bool preserveAspect =
        false;            // simple and filled: the sprite's shape, centred, inside the rectangle
    bool raycast = true;  // takes the pointer (a transparent image still does)

    void setSprite(std::string atlasPath, std::string name) {
        atlas = std::move(atlasPath);
        sprite = std::move(name);
    }
    // The node's size becomes the sprite's, 3 canvas units per art pixel.
    void setNativeSize();

    // What a button shows over the image's own look: a colour multiplied in, another sprite.
    void setStateTint(Color c) { stateTint_ = c; }
    Color stateTint() const { return stateTint_; }
    void setSpriteOverride(std::string name) { spriteOverride_ = std::move(name); }

    Color tint() const override { return color; }
    void setTint(Color c) override { color = c; }
    bool raycastTarget() const override { return raycast; }
    void draw(UiDrawContext& ctx) override;
    void fields(FieldVisitor& f) override;

private:
    Color stateTint_{1, 1, 1, 1};
    std::string spriteOverride_;
};

}  // namespace eng
