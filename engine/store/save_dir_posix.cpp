// The desktop's save directory: an ordinary one, synced after the renames of a write.
#include "engine/store/save_dir.h"

#include <cerrno>
#include <system_error>
#include <utility>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace eng::savedir {

void attachThen(const std::filesystem::path&, Done done) { done(true); }

void persistThen([[maybe_unused]] const std::filesystem::path& dir, Done done) {
    // Not every file system can sync a directory, and the files are complete either way.
#if (defined(__unix__) || defined(__APPLE__)) && defined(O_DIRECTORY)
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
#endif
    done(true);
}

DirLock::DirLock(DirLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), state_(other.state_), why_(std::move(other.why_)) {}

DirLock& DirLock::operator=(DirLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        state_ = other.state_;
        why_ = std::move(other.why_);
    }
    return *this;
}

DirLock::~DirLock() { release(); }

void DirLock::release() {
#if defined(__unix__) || defined(__APPLE__)
    if (fd_ >= 0) ::close(fd_);  // closing the file releases its lock
#endif
    fd_ = -1;
}

DirLock DirLock::take([[maybe_unused]] const std::filesystem::path& file) {
    DirLock lock;
#if defined(__unix__) || defined(__APPLE__)
    // flock, not fcntl locks: those are per process, so a second store in the same process
    // would not see the first one's lock.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        lock.why_ = std::error_code(errno, std::generic_category()).message();
        return lock;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) {
            lock.state_ = State::busy;
        } else {
            lock.why_ = std::error_code(err, std::generic_category()).message();
        }
        return lock;
    }
    lock.fd_ = fd;
    lock.state_ = State::held;
#else
    lock.why_ = "this system has no file locks";
#endif
    return lock;
}

}  // namespace eng::savedir
