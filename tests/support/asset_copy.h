// A copy of the game's shipped assets in a test's folder, to break one thing in and see the game
// (or its data check) say what is wrong.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "build_config.h"

namespace test {

class AssetCopy {
public:
    explicit AssetCopy(std::filesystem::path root) : root_(std::move(root)) {}

    const std::filesystem::path& root() const { return root_; }

    // The shipped assets again, whatever was changed before.
    void fresh() {
        std::filesystem::remove_all(root_);
        std::filesystem::copy(build::assetsDir, root_, std::filesystem::copy_options::recursive);
    }
    // Replaces the first `from` in `file` by `to`; a `from` the file lacks fails the test.
    void replaceIn(const std::string& file, const std::string& from, const std::string& to) {
        std::ifstream in(root_ / file);
        std::stringstream text;
        text << in.rdbuf();
        std::string s = text.str();
        const auto at = s.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        s.replace(at, from.size(), to);
        std::ofstream(root_ / file) << s;
    }

private:
    std::filesystem::path root_;
};

}  // namespace test
