// The ten configuration tables that drive every rule of the game, read once when the hub is
// created and shared read-only afterwards. docs/data.md describes each table for designers.
//
//   game::ConfigTables tables;
//   if (!game::loadAllJson(assets, tables)) { ... the game cannot run; the log says why ... }
//   const game::enemyMeta& soldier = tables.enemyConfig.at(0);
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "game/core/config_records.h"
#include "game/core/local_text.h"

namespace eng {
class Assets;
}

namespace game {

struct ConfigTables {
    std::map<int, constMeta> constConfig;
    LocalTable localConfig;  // std::map<std::string, localMeta>, owned by local_text.h
    std::map<int, selfSkillMeta> selfSkillConfig;
    std::map<int, enemySkillMeta> enemySkillConfig;
    std::map<int, enemyMeta> enemyConfig;
    std::map<int, talentMeta> talentConfig;
    std::map<int, curseMeta> curseConfig;
    std::map<int, waveMeta> waveConfig;
    std::map<int, achieveMeta> achieveConfig;
    std::map<int, guideMeta> guideConfig;
};

// The resources of the ten tables, in the order loadAllJson reads them; each is the file
// assets/<path>.json.
inline constexpr std::array<const char*, 10> kConfigPaths = {
    "config/const",  "config/local", "config/selfSkill", "config/enemySkill", "config/enemy",
    "config/talent", "config/curse", "config/wave",      "config/achieve",    "config/guide"};

// Reads the ten tables and checks them with checkTables. Every fault (a missing file, JSON of
// the wrong shape or type, a broken rule of checkTables) is written to the debug log as an
// error naming the file, the key and the field; all of them are reported, not just the first.
// Returns true and replaces `tables` only when there is no fault; otherwise `tables` is left as
// it was and the result is false.
bool loadAllJson(const eng::Assets& assets, ConfigTables& tables);

// The rules the program relies on but cannot check when it looks a key up: every key it looks
// up directly is present, ids equal their keys, pools and effect rows name existing skills of
// the right kind, enemies name existing skills and enemies, guide steps chain to -1, fixed-size
// arrays have their size, sounds are in voicePool. One line per fault, in the same form as a
// reading fault ("config/enemy.json: key \"105\", field \"skillSet\": ..."); empty when sound.
// The text table is not checked here.
std::vector<std::string> checkTables(const ConfigTables& tables);

}  // namespace game
