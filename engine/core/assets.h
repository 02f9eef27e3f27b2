// Packaged resources, loaded by path relative to the asset root ("prefab/askNode",
// "config/enemy"). Paths come from data files, so anything that could leave the root is refused.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

class Assets {
public:
    explicit Assets(std::filesystem::path root) : root_(std::move(root)) {}

    const std::filesystem::path& root() const { return root_; }
    // The text of `path` + `extension`; nothing when the path is missing or not allowed.
    std::optional<std::string> readText(std::string_view path, std::string_view extension) const;
    bool exists(std::string_view path, std::string_view extension) const;
    // Every resource path under `folder` with that extension, without the extension, sorted.
    std::vector<std::string> list(std::string_view folder, std::string_view extension) const;
    // A relative path of plain segments: no "..", ".", empty segment, backslash or root.
    static bool isSafePath(std::string_view path);

private:
    std::filesystem::path root_;
};

}  // namespace eng
