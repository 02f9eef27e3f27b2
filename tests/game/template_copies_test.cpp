// Every shipped template and scene copied the way the game copies it, from the template's
// prototype, against a copy read from its JSON: the same nodes, components, field values,
// names, tags, order and references, every time.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/components.h"
#include "build_config.h"
#include "engine/scene/prefab.h"
#include "support/tree_dump.h"

namespace {

// "prefab/fire/burn" for assets/prefab/fire/burn.json, every file under the folders given.
std::vector<std::string> shippedTemplates() {
    namespace fs = std::filesystem;
    const fs::path root(build::assetsDir);
    std::vector<std::string> paths;
    for (const char* folder : {"prefab", "scene"})
        for (const auto& entry : fs::recursive_directory_iterator(root / folder))
            if (entry.is_regular_file() && entry.path().extension() == ".json")
                paths.push_back(fs::relative(entry.path(), root).replace_extension().generic_string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(TemplateCopies, EveryShippedTemplateCopiesAsItReadsFromJson) {
    eng::Assets assets{build::assetsDir};
    eng::ComponentRegistry registry;
    app::registerAllComponents(registry);
    eng::PrefabLibrary prefabs{assets, registry};

    const std::vector<std::string> paths = shippedTemplates();
    ASSERT_GT(paths.size(), 30u);
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        eng::PrefabRef prefab = prefabs.load(path);
        ASSERT_TRUE(prefab);
        // The first copy is read from the JSON; the second makes the prototype and is copied
        // from it, as is the third.
        for (int copy = 0; copy < 3; ++copy) {
            // Under a holder every reference prints as a path through its copy's own root:
            // one left pointing into the prototype would print without it.
            eng::Node fromPrototype("holder"), fromJson("holder");
            fromPrototype.addChild(prefab->build());
            fromJson.addChild(prefab->buildFromJson());
            ASSERT_EQ(test::dumpTree(fromPrototype).dump(1), test::dumpTree(fromJson).dump(1)) << "copy " << copy;
        }
        EXPECT_TRUE(prefab->copiesFromPrototype()) << "read from its JSON at every copy";
    }
}

}  // namespace
