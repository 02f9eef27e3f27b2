// The save's decrypted payload: whatever decodePayload accepts, encodePayload writes back and
// decodePayload reads again to the same values (written alike). It refuses with FormatError only: any other
// exception escaping here would turn the game's saving off.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/store/store_format.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    eng::StoreValues values;
    try {
        values = eng::savefile::decodePayload(text);
    } catch (const eng::savefile::FormatError&) {
        return 0;
    }
    const std::string written = eng::savefile::encodePayload(values);
    eng::StoreValues again;
    try {
        again = eng::savefile::decodePayload(written);
    } catch (const eng::savefile::FormatError& e) {
        fuzz::fail(std::string("a payload it wrote is refused: ") + e.what());
    }
    // Compared as written: a NaN is kept, and is not equal to itself.
    fuzz::require(eng::savefile::encodePayload(again) == written,
                  "the values changed on the way through a save");
    return 0;
}
