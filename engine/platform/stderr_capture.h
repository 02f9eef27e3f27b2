// Holds back what a library writes to the process's standard error while it probes for a
// device (ALSA and OpenAL Soft print a dozen lines when there is no sound card), so that the
// caller can say in one line what came of it, and pass the text on when it matters.
#pragma once

#include <string>

namespace eng {

class StderrCapture {
public:
    // From here on, everything written to file descriptor 2 goes to a temporary file.
    StderrCapture();
    // Gives standard error back if release() was not called; what was held back is dropped.
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Gives standard error back and returns what was written meanwhile (empty when standard
    // error could not be redirected, or on the browser, where nothing is held back).
    std::string release();

private:
    [[maybe_unused]] int saved_ = -1;  // the original descriptor 2, while redirected (not on the browser)
    [[maybe_unused]] int held_ = -1;   // the temporary file that stands in for it
};

}  // namespace eng
