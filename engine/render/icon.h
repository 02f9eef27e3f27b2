// Application icons made from a piece of pixel art, at the sizes desktops ask for.
#pragma once

#include "engine/render/bitmap.h"

namespace eng {

// A square picture of `size` pixels holding the whole of `art`, fitted and centred on a
// transparent ground. Each icon pixel is the mean of the art pixels under it, weighted by how
// much of it each covers and by their alpha (transparent pixels do not darken the edges): at
// whole multiples of the art's size every art pixel is an exact block, below it neighbours
// blend.
Bitmap fitIcon(const Bitmap& art, int size);

}  // namespace eng
