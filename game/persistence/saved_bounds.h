// Values read from the save, kept to what the tables allow. A save is a file on the player's
// disk: an edited or damaged value (a curse level of 99999, a wave number of 2147483647) must
// not turn into thousands of enemies or an overflow, so every number is brought back into its
// range, and an entry naming something the tables do not hold is dropped. Each correction is
// logged once, naming the key.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "game/core/config_tables.h"

namespace game {

class startControl;
class gameControl;

namespace saved {

// The most a currency or a counter holds: far above any real run, far below an overflow when
// a reward is added to it.
inline constexpr int kMostOfACurrency = 1'000'000'000;
// An endless run's wave number is kept below this; a story run ends at wave 21.
inline constexpr int kMostEndlessWaves = 100'000;

int within(std::string_view key, int value, int lo, int hi);
float within(std::string_view key, float value, float lo, float hi, float ifNotANumber);

// One level per record of the table (missing ones 0), each from 0 to what the record allows.
std::vector<int> talentLevels(std::string_view key, std::vector<int> levels, const ConfigTables& tables);
std::vector<int> curseLevels(std::string_view key, std::vector<int> levels, const ConfigTables& tables);

// {skill id, level 0..2}: entries of skills the table does not hold are dropped.
std::vector<std::array<int, 2>> skillEntries(std::string_view key, std::vector<std::array<int, 2>> entries,
                                             const ConfigTables& tables);

// The profile's fields of `sc`, just loaded from the save.
void keepProfileInBounds(startControl& sc, const ConfigTables& tables);
// The saved run's fields of `gc`, just loaded from the save.
void keepRunInBounds(gameControl& gc, const ConfigTables& tables);

}  // namespace saved
}  // namespace game
