/*
 * Reads the machine's identity from Linux system files: an identifier from the first machine-id
 * file with a non-empty first line, and the network interfaces' addresses as bare hex. Under
 * Emscripten both come back empty, as they do when nothing can be read.
 */
#include "engine/platform/device.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace eng {

#ifdef __EMSCRIPTEN__

std::string deviceIdentifier() { return {}; }
std::vector<std::string> networkHardwareAddresses() { return {}; }

#else

namespace {

// A file that can't be opened gives an empty string, just like an empty first line, so callers
// test only for empty.
std::string firstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

std::string deviceIdentifier() {
    for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::string id = firstLine(file);
        if (!id.empty()) return id;
    }
    return {};
}

std::vector<std::string> networkHardwareAddresses() {
    namespace fs = std::filesystem;
    std::vector<fs::path> interfaces;
    std::error_code ec;
    // With the error code passed, a missing directory yields no entries instead of throwing.
    for (const auto& entry : fs::directory_iterator("/sys/class/net", ec)) interfaces.push_back(entry.path());
    std::sort(interfaces.begin(), interfaces.end());  // the kernel's listing order is not stable
    std::vector<std::string> out;
    for (const auto& dir : interfaces) {
        std::string hex;
        // Keeps only the hex digits, in upper case: "0a:1b" becomes "0A1B".
        for (char c : firstLine(dir / "address"))
            if (std::isxdigit(static_cast<unsigned char>(c))) hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The loopback device's all-zero address is no hardware address.
        if (!hex.empty() && hex.find_first_not_of('0') != std::string::npos) out.push_back(hex);
    }
    return out;
}

#endif

}  // namespace eng
