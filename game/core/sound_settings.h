// What the hub needs to know of the player's sound settings. The home controller, which owns
// them, implements it on the "startGame" node; without one, effects play at full volume.
#pragma once

namespace game {

class SoundSettings {
public:
    virtual ~SoundSettings() = default;
    virtual float effectsVolume() const = 0;
};

}  // namespace game
