// The directory the save lives in, as the platform keeps it. The desktop's is an ordinary
// directory; the browser's lives in memory and is copied to the page's persistent storage
// (IndexedDB, through emscripten's IDBFS) after every write. Only the store uses this.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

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

// One game at a time on a directory: two writing the same save would each overwrite the other's
// progress. The lock is held until the DirLock is destroyed, and a killed game's lock goes with
// its process, so a crash never leaves the directory locked.
class DirLock {
  public:
    enum class State {
        held,         // this game may write
        busy,         // another game holds the directory
        unavailable,  // no lock can be taken here (the file cannot be made): writing goes on unlocked
    };

    DirLock() = default;
    DirLock(const DirLock&) = delete;
    DirLock& operator=(const DirLock&) = delete;
    DirLock(DirLock&& other) noexcept;
    DirLock& operator=(DirLock&& other) noexcept;
    ~DirLock();

    // Takes the lock file `file` (made when missing; a link there is not followed) without waiting.
    static DirLock take(const std::filesystem::path& file);

    State state() const { return state_; }
    // Why the lock is unavailable, for the log.
    const std::string& why() const { return why_; }

  private:
    void release();

    int fd_ = -1;
    State state_ = State::unavailable;
    std::string why_;
};

}  // namespace eng::savedir
