/*
 * Turns resource names into files under the root and reads, tests or finds them. readText and
 * exists put the name through isSafePath before touching the disk. list goes from files back to
 * names, in the form the other two take with the same extension.
 */
#include "engine/core/assets.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace eng {

bool Assets::isSafePath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
        path.find('\0') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    // The <= catches a trailing slash: for "a/" start becomes 2, the size, and the empty last
    // segment is refused.
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::string_view segment =
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return true;
}

std::optional<std::string> Assets::readText(std::string_view path, std::string_view extension) const {
    if (!isSafePath(path)) return std::nullopt;
    std::ifstream in(root_ / (std::string(path) + std::string(extension)), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file gives an empty string, not nullopt.
    return text.str();
}

bool Assets::exists(std::string_view path, std::string_view extension) const {
    if (!isSafePath(path)) return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(root_ / (std::string(path) + std::string(extension)), ec);
}

std::vector<std::string> Assets::list(std::string_view folder, std::string_view extension) const {
    std::vector<std::string> out;
    std::error_code ec;
    const auto base = root_ / std::string(folder);
    // A missing folder sets ec, so the result is empty; an error while stepping ends the walk with
    // what was found so far.
    for (auto it = std::filesystem::recursive_directory_iterator(base, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        const std::string name = it->path().filename().string();
        // Also skips a file named just the extension, and keeps the subtraction from wrapping.
        if (name.size() <= extension.size() ||
            name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
            continue;
        // Forward slashes on every platform, since isSafePath refuses backslashes.
        std::string rel = std::filesystem::relative(it->path(), root_).generic_string();
        rel.resize(rel.size() - extension.size());
        out.push_back(std::move(rel));
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace eng
