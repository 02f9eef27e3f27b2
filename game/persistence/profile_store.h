// The player's profile in the save: created with its first values on the very first start,
// loaded on every other, and reset in part after an update of the game.
#pragma once

#include <string>

#include "engine/core/random.h"
#include "engine/store/store.h"

namespace game {

class Tools;
class startControl;

// The profile part of the home screen's start-up, on `sc`'s fields: load it, or create it when
// the save has none, then migrate by the running version `appVersion` (one decimal number).
void startProfile(startControl& sc, Tools& hub, eng::Store& store, float appVersion, eng::Rng& random);

// A player identifier: the device's identifier, the first network interface's hardware address
// and a random number from 1000 to 9998.
std::string newPlayerId(eng::Rng& random);
// A new player identifier for `sc`, kept in the save under "playerId".
void setNewPlayerId(startControl& sc, eng::Store& store, eng::Rng& random);

// The build's version string as the number the migration compares; 0 when it is not one.
float versionNumber(const std::string& version);

}  // namespace game
