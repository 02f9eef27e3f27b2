// The directory the save lives in, as the platform keeps it. The desktop's is an ordinary
// directory; the browser's lives in memory and is copied to the page's persistent storage
// (IndexedDB, through emscripten's IDBFS) after every write. Only the store uses this.
#pragma once

#include <filesystem>
#include <functional>

namespace eng::savedir {

using Done = std::function<void(bool ok)>;

// Makes `dir` (which exists) ready to hold the save. The desktop has nothing to do; the browser
// mounts it on its persistent storage and fills it with what was kept there. `done` runs
// exactly once: before this returns on the desktop, later in the browser.
void attachThen(const std::filesystem::path& dir, Done done);

// Makes the files just renamed in `dir` survive a crash: the desktop syncs the directory (best
// effort: the files are complete either way), the browser copies the directory to its storage
// in one transaction, so an interrupted copy leaves the previous one whole. Same `done` rule.
void persistThen(const std::filesystem::path& dir, Done done);

}  // namespace eng::savedir
