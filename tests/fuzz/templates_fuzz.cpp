// Object templates with the game's own components. The input is the text of template files,
// written as fuzz/NAME.json beside the shipped templates (which they may nest): first fuzz/main,
// then any others, each after a line "--- NAME". fuzz/main is loaded. A template that loads is built and
// inspected: it stays within the nesting and size bounds, and every component's fields, written
// out, read back into it without a fault. A template refused says why, naming its file.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/components.h"
#include "build_config.h"
#include "engine/core/log.h"
#include "engine/scene/fields.h"
#include "engine/scene/prefab.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;

bool plainName(const std::string& name) {
    if (name.empty() || name.size() > 32) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

// The shipped templates and sprites as they are, and a folder of the input's own.
const fs::path& assetsRoot() {
    static const fs::path root = [] {
        const fs::path r = fuzz::scratch() / "assets";
        fs::create_directories(r);
        for (const char* folder : {"prefab", "Rigmo", "rig", "scene", "art", "config"})
            fs::create_directory_symlink(fs::path(build::assetsDir) / folder, r / folder);
        return r;
    }();
    return root;
}

const eng::ComponentRegistry& registry() {
    static const eng::ComponentRegistry r = [] {
        eng::ComponentRegistry made;
        app::registerAllComponents(made);
        return made;
    }();
    return r;
}

// "main text\n--- a\ntext of a\n--- b\n..." as fuzz/main.json, fuzz/a.json, ...
void writeFiles(std::string_view input, const fs::path& folder) {
    std::string name = "main";
    while (true) {
        const auto next = input.find("\n--- ");
        const std::string_view text = input.substr(0, next);
        if (plainName(name)) fuzz::writeFile(folder / (name + ".json"), text);
        if (next == std::string_view::npos) return;
        input.remove_prefix(next + 5);
        const auto end = input.find('\n');
        name = std::string(input.substr(0, end));
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    }
}

std::size_t depthOf(const eng::Node& n) {
    std::size_t deepest = 0;
    for (const auto& c : n.children()) deepest = std::max(deepest, depthOf(*c));
    return deepest + 1;
}

void requireFieldsReadBack(eng::Node& root, eng::PrefabLibrary& library) {
    std::size_t nodes = 0;
    root.forEach([&](eng::Node& n) {
        ++nodes;
        eng::inspectNode(n);
        for (const auto& c : n.components()) {
            const nlohmann::json written = nlohmann::json::parse(eng::writeFields(*c).dump());
            const auto faults = eng::readFields(*c, written, eng::FieldContext{&root, &library});
            if (!faults.empty())
                fuzz::fail(std::string(c->typeName()) + " at \"" + n.path() +
                           "\" does not read back its own fields: " + faults.front());
        }
    });
    fuzz::require(nodes <= eng::kMaxTemplateNodes, "a copy larger than the bound was built");
    fuzz::require(depthOf(root) <= static_cast<std::size_t>(eng::kMaxTemplateDepth),
                  "a copy deeper than the bound was built");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        eng::log::setSink([](eng::log::Level, std::string_view) {});
        return true;
    }();
    (void)quiet;
    const fs::path folder = assetsRoot() / "fuzz";
    fs::remove_all(folder);
    writeFiles(std::string_view(reinterpret_cast<const char*>(data), size), folder);

    const eng::Assets assets(assetsRoot());
    eng::PrefabLibrary library(assets, registry());
    const eng::PrefabRef prefab = library.load("fuzz/main");
    if (!prefab) {
        const auto why = library.refusal("fuzz/main");
        fuzz::require(!why.empty(), "a template was refused without a reason");
        fuzz::require(why.front().find(".json") != std::string::npos, "a refusal names no file");
        return 0;
    }
    auto root = prefab->build();
    requireFieldsReadBack(*root, library);
    return 0;
}
