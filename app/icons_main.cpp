// Makes the desktop icons at build time from the game's own art: the deity's portrait of the
// talk box, fitted to each size the desktop asks for.
//   idolguard_icons ASSETS_DIR OUT_DIR SIZE...   writes OUT_DIR/idolguard-SIZE.png
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/render/atlas.h"
#include "engine/render/icon.h"

namespace {

constexpr const char* kIconAtlas = "art/ui";
constexpr const char* kIconSprite = "god";

bool parseSize(const char* text, int& size) {
    const std::string s = text;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), size);
    return ec == std::errc() && end == s.data() + s.size() && size >= 1 && size <= 1024;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: idolguard_icons ASSETS_DIR OUT_DIR SIZE...\n");
        return 2;
    }
    const eng::Assets assets(argv[1]);
    const eng::SpriteAtlas atlas = eng::SpriteAtlas::build(assets, kIconAtlas, kIconAtlas);
    const eng::SpriteFrame* frame = atlas.find(kIconSprite);
    if (!frame) {
        std::fprintf(stderr, "idolguard_icons: no sprite \"%s\" in %s/%s\n", kIconSprite, argv[1], kIconAtlas);
        return 1;
    }
    const eng::Bitmap art = atlas.crop(*frame);
    std::error_code ec;
    std::filesystem::create_directories(argv[2], ec);
    for (int i = 3; i < argc; ++i) {
        int size = 0;
        if (!parseSize(argv[i], size)) {
            std::fprintf(stderr, "idolguard_icons: '%s' is not a size from 1 to 1024\n", argv[i]);
            return 2;
        }
        const std::string path = (std::filesystem::path(argv[2]) / ("idolguard-" + std::to_string(size) + ".png")).string();
        if (!eng::fitIcon(art, size).savePng(path)) return 1;
    }
    return 0;
}
