// The browser's save directory: emscripten's in-memory file system, mounted on IDBFS so the
// page's IndexedDB keeps a copy that survives a reload (save_dir_web.js).
#include <emscripten.h>

#include <memory>

#include "engine/store/save_dir.h"

extern "C" {
// save_dir_web.js; each calls idolguard_savedir_done(pending, ok) once, later.
void idolguard_savedir_attach(const char* dir, void* pending);
void idolguard_savedir_persist(const char* dir, void* pending);
int idolguard_savedir_lock_state(const char* dir);

EMSCRIPTEN_KEEPALIVE void idolguard_savedir_done(void* pending, int ok) {
    const std::unique_ptr<eng::savedir::Done> done(static_cast<eng::savedir::Done*>(pending));
    (*done)(ok != 0);
}
}

namespace eng::savedir {

void attachThen(const std::filesystem::path& dir, Done done) {
    idolguard_savedir_attach(dir.c_str(), new Done(std::move(done)));
}

void persistThen(const std::filesystem::path& dir, Done done) {
    idolguard_savedir_persist(dir.c_str(), new Done(std::move(done)));
}

// Two tabs of the game each have their own file system in memory, and the last to copy it to
// IndexedDB would win: the lock is a Web Lock on the directory's name, taken by every tab while
// it attaches the directory (save_dir_web.js) and let go only with the page. Nothing to close.
DirLock::DirLock(DirLock&& other) noexcept : fd_(other.fd_), state_(other.state_), why_(std::move(other.why_)) {}
DirLock& DirLock::operator=(DirLock&& other) noexcept {
    fd_ = other.fd_;
    state_ = other.state_;
    why_ = std::move(other.why_);
    return *this;
}
DirLock::~DirLock() = default;
void DirLock::release() {}

DirLock DirLock::take(const std::filesystem::path& file) {
    DirLock lock;
    switch (idolguard_savedir_lock_state(file.parent_path().c_str())) {
        case 0:
            lock.state_ = State::held;
            break;
        case 1:
            lock.state_ = State::busy;
            break;
        default:
            lock.state_ = State::unavailable;
            lock.why_ = "this browser has no Web Locks";
            break;
    }
    return lock;
}

}  // namespace eng::savedir
