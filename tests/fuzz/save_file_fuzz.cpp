// The save file as it lies on disk, under the build's password: opening never throws, and a
// store that opens and takes a save gives back, when opened again, exactly what it held.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "build_config.h"
#include "engine/store/store.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

eng::Store::Settings settings() {
    eng::Store::Settings s;
    s.dataDir = fuzz::scratch() / "data";
    s.password = build::storePassword;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const eng::Store::Settings s = settings();
    std::filesystem::remove_all(s.dataDir);
    fuzz::writeFile(s.dataDir / s.fileName, std::string_view(reinterpret_cast<const char*>(data), size));

    eng::Store store;
    store.open(s);
    if (!store.isOpen() || !store.save("fuzzProbe", std::int32_t{7})) return 0;

    eng::Store reopened;
    reopened.open(s);
    // Compared as text: a NaN is kept, and is not equal to itself.
    fuzz::require(reopened.dump().dump() == store.dump().dump(),
                  "a save opened again holds other values");
    return 0;
}
