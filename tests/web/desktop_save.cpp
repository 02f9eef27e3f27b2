// Writes a save with the desktop's store and crypto, for the browser test to read in the page:
//   web_desktop_save DIR
// The values are the ones the browser test expects (tests/web/browser_test.py).
#include <cstdio>

#include "engine/store/store.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: web_desktop_save DIR\n");
        return 2;
    }
    eng::Store store;
    eng::Store::Settings settings = eng::Store::defaultSettings();
    settings.dataDir = argv[1];
    store.open(settings);
    const bool ok = store.save("desktopText", std::string_view("written on the desktop, 守护神像")) &&
                    store.save("desktopCoins", std::int32_t{1234}) &&
                    store.save("desktopList", eng::IntList{{3, 1, 4}});
    return ok ? 0 : 1;
}
