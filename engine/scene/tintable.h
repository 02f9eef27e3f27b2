// Anything with a colour that tweens may fade: sprites, images, opacity groups.
#pragma once

#include "engine/core/math.h"

namespace eng {

class Tintable {
public:
    virtual ~Tintable() = default;
    virtual Color tint() const = 0;
    virtual void setTint(Color color) = 0;
};

}  // namespace eng
