// `idolguard --check-data`: loads every table and cross-checks the game's data against the
// assets, so a designer learns of a missing sprite, sound, template or text before a player
// does. Each fault is printed with its file, key and field.
#pragma once

#include <string>
#include <vector>

#include "engine/core/assets.h"

namespace app {

// Every fault found, one line each; empty when the data is sound.
std::vector<std::string> checkData(const eng::Assets& assets);
// The templates the game's code loads by their own name ("prefab/bloodBar"), which the check
// requires whether or not a table names them.
std::vector<std::string> codeTemplates();

}  // namespace app
