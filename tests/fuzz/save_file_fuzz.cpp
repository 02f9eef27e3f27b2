// The save file as it lies on disk, under the build's password. The input's first byte says
// how the rest becomes the file: 0, as it is (a save damaged, cut short, from elsewhere);
// 1, as a payload sealed the way the store seals one, so the payload's reading is reached
// through open itself. Opening never throws, and a store that opens and takes a save gives
// back, when opened again, exactly what it held.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "build_config.h"
#include "engine/store/crypto.h"
#include "engine/store/store.h"
#include "engine/store/store_format.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

eng::Store::Settings settings() {
    eng::Store::Settings s;
    s.dataDir = fuzz::scratch() / "data";
    s.password = build::storePassword;
    return s;
}

// A file as the store writes one, holding `payload`; one key-derivation round keeps it quick.
std::string sealedFile(std::string_view payload) {
    eng::savefile::Header header;
    header.iterations = 1;
    const auto head = eng::savefile::encodeHeader(header);
    static const auto key = eng::crypto::deriveKey(build::storePassword, header.salt, header.iterations);
    fuzz::require(key.has_value(), "no key could be derived");
    const auto sealed = eng::crypto::seal(
        *key, header.iv, head,
        eng::crypto::ByteView(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()));
    fuzz::require(sealed.has_value(), "the payload could not be sealed");
    std::string file(head.begin(), head.end());
    file.append(sealed->begin(), sealed->end());
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const eng::Store::Settings s = settings();
    std::filesystem::remove_all(s.dataDir);
    fuzz::writeFile(s.dataDir / s.fileName, data[0] % 2 == 0 ? std::string(rest) : sealedFile(rest));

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
