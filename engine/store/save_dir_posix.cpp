// The desktop's save directory: an ordinary one, synced after the renames of a write.
#include "engine/store/save_dir.h"

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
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

}  // namespace eng::savedir
