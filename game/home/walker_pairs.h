// The little chases of the home screen: every few seconds one of the player's own figures and
// one enemy run across, the stronger side chasing the weaker, each leader saying a line.
#pragma once

#include <string>
#include <vector>

#include "engine/core/random.h"

namespace game {

class startControl;

// Figures of the templates under "Rigmo/Rigmo_Units/".
extern const std::vector<std::string> selfNPCPrefab;
extern const std::vector<std::string> enemyWeakNPCPrefab;
extern const std::vector<std::string> enemyStrongNPCPrefab;
// The boss's retinue of a strong chase.
extern const std::vector<std::string> walkerEscortPrefab;

// Seconds between two pairs.
inline constexpr float kWalkerPairEvery = 5;

// The home controller's frame: a new pair every `kWalkerPairEvery` seconds.
void updateWalkerPairs(startControl& sc, float dt);
// One pair, with its escorts when a boss gives chase.
void createWalkerPair(startControl& sc, eng::Rng& random);
// Every walker and every bubble goes, as a battle starts.
void clearWalkers(startControl& sc);

}  // namespace game
