/*
 * Passes lines at or above the minimum level to one replaceable sink. The sink, the level and the
 * texts seen by once share a single State, built on first use, so logging works even from static
 * initialisers elsewhere.
 */
#include "engine/core/log.h"

#include <cstdio>
#include <set>

namespace eng::log {
namespace {

const char* levelName(Level level) {
    switch (level) {
        case Level::debug: return "debug";
        case Level::info: return "info";
        case Level::warning: return "warning";
        case Level::error: return "error";
    }
    return "?";
}

void writeToStderr(Level level, std::string_view line) {
    std::fprintf(stderr, "[%s] %.*s\n", levelName(level), static_cast<int>(line.size()),
                 line.data());
}

struct State {
    Sink sink = writeToStderr;
    Level minimum = Level::info;
    std::set<std::string, std::less<>> seen;
};

State& state() {
    static State s;
    return s;
}

}  // namespace

Sink setSink(Sink sink) {
    Sink previous = std::move(state().sink);
    // An empty sink restores stderr, as calling an empty std::function would throw.
    state().sink = sink ? std::move(sink) : Sink(writeToStderr);
    return previous;
}

void setMinimumLevel(Level level) { state().minimum = level; }

void write(Level level, std::string_view line) {
    if (level < state().minimum) return;
    state().sink(level, line);
}

// Keyed on the text alone, so a repeat at another level is dropped too.
void once(Level level, std::string_view line) {
    auto& seen = state().seen;
    if (seen.find(line) != seen.end()) return;
    seen.emplace(line);
    write(level, line);
}

}  // namespace eng::log
