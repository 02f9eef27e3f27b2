/*
 * Swaps file descriptor 2 for a temporary file and back by duplicating descriptors, with saved_
 * also telling whether a redirection is active.
 */
#include "engine/platform/stderr_capture.h"

#include <cstdio>

#ifndef __EMSCRIPTEN__
#include <unistd.h>
#endif

namespace eng {

#ifdef __EMSCRIPTEN__

StderrCapture::StderrCapture() = default;
StderrCapture::~StderrCapture() = default;
std::string StderrCapture::release() { return {}; }

#else

StderrCapture::StderrCapture() {
    std::fflush(stderr);
    std::FILE* file = std::tmpfile();
    if (!file) return;
    held_ = dup(fileno(file));
    std::fclose(file);  // the file lives on through held_, deleted already
    saved_ = held_ >= 0 ? dup(STDERR_FILENO) : -1;
    // After a failure both fields are -1, so release() returns at once.
    if (saved_ < 0 || dup2(held_, STDERR_FILENO) < 0) {
        if (saved_ >= 0) close(saved_);
        if (held_ >= 0) close(held_);
        saved_ = held_ = -1;
    }
}

StderrCapture::~StderrCapture() { release(); }

std::string StderrCapture::release() {
    if (saved_ < 0) return {};
    // Buffered text must reach the temporary file before the descriptor goes back.
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
    std::string text;
    char chunk[4096];
    // The duplicates share one file offset, which the writes left at the end.
    if (lseek(held_, 0, SEEK_SET) == 0)
        for (ssize_t n; (n = read(held_, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
    close(held_);
    held_ = -1;
    return text;
}

#endif

}  // namespace eng
