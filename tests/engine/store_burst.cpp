// The saving child of the store's kill -9 test (store_test.cpp): opens the save in DIR with
// PASSWORD and saves "generation" FROM+1, FROM+2, ... as fast as it can, writing each number
// whose save() returned to its standard output (four bytes, native order), until it is killed.
// A program of its own, linked with the engine only, so that starting hundreds costs little.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/core/log.h"
#include "engine/store/store.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    eng::log::setSink([](eng::log::Level, std::string_view) {});
    eng::Store::Settings settings;
    settings.dataDir = argv[1];
    settings.password = argv[2];
    const std::int32_t from = static_cast<std::int32_t>(std::strtol(argv[3], nullptr, 10));
    eng::Store store;
    if (store.open(settings) == eng::Store::OpenResult::fresh) return 3;
    for (std::int32_t g = from + 1;; ++g) {
        if (!store.save("generation", g)) return 4;
        if (::write(STDOUT_FILENO, &g, sizeof g) != sizeof g) return 5;
    }
}
