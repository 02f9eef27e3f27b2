// The browser build has no libstb.so: the implementations of the stb headers we use live here.
// The desktop build links Debian's library instead and leaves this file out.
#define STB_TRUETYPE_IMPLEMENTATION
#define STB_RECT_PACK_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_rect_pack.h>
#include <stb_truetype.h>
#include <stb_image_write.h>
