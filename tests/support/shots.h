// Pictures that tests take of the real game, headless: the options of such a run, and a copy of
// each picture kept for looking at when IDOLGUARD_KEEP_SHOTS names a folder.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "app/app.h"

namespace test {

// A headless run that draws (so a screenshot can be read back), its save in `dir`/data.
inline app::Options pictureOptions(const std::filesystem::path& dir, std::uint32_t seed) {
    app::Options o;
    o.headless = true;
    o.seed = seed;
    o.dataDir = (dir / "data").string();
    o.screenshot = (dir / "unused.png").string();
    return o;
}

inline void keep(const std::filesystem::path& shot) {
    if (const char* dir = std::getenv("IDOLGUARD_KEEP_SHOTS"); dir && *dir)
        std::filesystem::copy_file(shot, std::filesystem::path(dir) / shot.filename(),
                                   std::filesystem::copy_options::overwrite_existing);
}

}  // namespace test
