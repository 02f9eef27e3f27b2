// Standard error held back while a library probes for a device: what is written meanwhile,
// through stdio or straight to descriptor 2, comes back from release(), and the descriptor is
// the original one again afterwards, released or not.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include "engine/platform/stderr_capture.h"

namespace {

std::pair<dev_t, ino_t> stderrFile() {
    struct stat s {};
    EXPECT_EQ(fstat(STDERR_FILENO, &s), 0);
    return {s.st_dev, s.st_ino};
}

TEST(StderrCapture, HoldsBackBothKindsOfWritesAndGivesStderrBack) {
    const auto before = stderrFile();
    eng::StderrCapture capture;
    EXPECT_NE(stderrFile(), before);
    std::fprintf(stderr, "ALSA lib pcm.c: Unknown PCM default\n");
    ASSERT_EQ(write(STDERR_FILENO, "AL lib: (EE) no device\n", 23), 23);
    EXPECT_EQ(capture.release(), "ALSA lib pcm.c: Unknown PCM default\nAL lib: (EE) no device\n");
    EXPECT_EQ(stderrFile(), before);
    EXPECT_EQ(capture.release(), "") << "a second release has nothing left";
}

TEST(StderrCapture, GoingOutOfScopeGivesStderrBack) {
    const auto before = stderrFile();
    {
        eng::StderrCapture capture;
        std::fprintf(stderr, "dropped\n");
    }
    EXPECT_EQ(stderrFile(), before);
}

}  // namespace
