// A fresh directory per test, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace test {

// Gives the running test an empty folder named after its suite and name; a second instance in the
// same test gets the same path and empties it.
class TempDir {
public:
    TempDir() {
        namespace fs = std::filesystem;
        const char* base = std::getenv("IDOLGUARD_TEST_TMP");
        const fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path() / "idolguard-tests";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
        // Parameterized tests have slashes in their names: "Sizes/Foo.Bar/0" becomes
        // "Sizes_Foo.Bar_0", one folder, not three nested.
        for (char& c : name)
            if (c == '/') c = '_';
        path_ = root / name;
        // Clears what a run that ended before the destructor left behind.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() {
        // Taking the error code keeps a failed removal from throwing, which in a destructor would
        // end the program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

    void write(const std::string& relative, const std::string& text) const {
        const auto file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }

private:
    std::filesystem::path path_;
};

}  // namespace test
