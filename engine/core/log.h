// The engine's debug log. Diagnostic lines go here, never into the game's own texts.
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <string_view>

namespace eng::log {

enum class Level { debug, info, warning, error };

using Sink = std::function<void(Level, std::string_view)>;

// Replaces where lines go (stderr by default); returns the previous sink. Tests capture here.
Sink setSink(Sink sink);
void setMinimumLevel(Level level);
void write(Level level, std::string_view line);

// Writes the line only the first time this exact text is seen: a bad asset that is looked up
// every frame reports itself once, not sixty times a second.
void once(Level level, std::string_view line);

template <class... Args>
std::string concat(const Args&... args) {
    std::ostringstream out;
    (out << ... << args);
    return out.str();
}

template <class... Args>
void debug(const Args&... args) { write(Level::debug, concat(args...)); }
template <class... Args>
void info(const Args&... args) { write(Level::info, concat(args...)); }
template <class... Args>
void warn(const Args&... args) { write(Level::warning, concat(args...)); }
template <class... Args>
void error(const Args&... args) { write(Level::error, concat(args...)); }

}  // namespace eng::log
