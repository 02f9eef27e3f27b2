// Which of the mechanics the rules can play no shipped data uses: a power the code keeps that
// no player will ever see. `--check-data` reports each one (docs/content.md lists who uses what).
#pragma once

#include <string>
#include <vector>

#include "game/core/config_tables.h"

namespace app {

// One line per unused mechanic ("player effect kind 16: no skill of the pools uses it"), empty
// when the data plays all of them. Player mechanics count the skills of the three pools and
// those they cast; enemy mechanics count the skills and passives the enemy table gives out.
std::vector<std::string> unusedMechanics(const game::ConfigTables& tables);

}  // namespace app
