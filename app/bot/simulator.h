// The balance simulator: many bot runs, each a process of its own on a fresh profile, as many
// at once as there are cores, gathered into one report (every run, and the totals: win rate,
// where and to what the lost runs fell, run lengths, the cards taken and how often they won).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace bot {

struct SimulationSettings {
    int runs = 100;
    std::string mode = "story";
    int jobs = 0;               // 0: one per core
    std::uint32_t firstSeed = 1;
    std::vector<std::uint32_t> seeds;  // when given, these seeds instead of firstSeed onward
    int waveBound = 0;
    int difficulty = 1;
    int talents = 0;            // every talent bought up to this level (0: a new player)
    std::string report;         // where the report goes
    std::string executable;     // the game binary that plays each run
};

// Plays the runs and writes the report; returns the process's exit code: 0 when the report was
// written and no run broke a rule, 1 otherwise (a broken run is in the report with its failure,
// its replay and log kept beside the report).
int simulate(const SimulationSettings& settings);

// The totals of a report's runs (the `runs` array of one run's results each).
nlohmann::json simulationTotals(const nlohmann::json& runs);

}  // namespace bot
