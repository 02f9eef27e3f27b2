/*
 * Sends a cloud back and forth across the sky: a start-up draw fixes its direction, turn time and
 * height, and each frame counts down to the next turn or moves it.
 */
#include "game/battle/cloud.h"

#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"

namespace game {

void cloud::fields(eng::FieldVisitor& f) {
    f("side", side);
    f("randomTime", randomTime);
    f("randomTimeCount", randomTimeCount);
}

void cloud::created() {
    eng::Rng& random = scene().random();
    side = random.range(0, 100) < 50;
    // Draws 5 to 8 seconds in hundredths; at 0.2 units a second, 5 seconds drift 1 unit.
    randomTime = randomTimeCount = static_cast<float>(random.range(500, 800)) / 100;
    const float height = static_cast<float>(random.range(355, 525)) / 100;
    node().setPosition({node().position().x, height, 0});
}

void cloud::update() {
    const float dt = deltaTime();
    randomTimeCount -= dt;
    if (randomTimeCount < 0) {
        // The turn takes the frame: the cloud pauses a moment before drifting back.
        randomTimeCount = randomTime;
        side = !side;
        return;
    }
    const eng::Vec3 at = node().position();
    node().setPosition({at.x + (side ? 1.0f : -1.0f) * dt * kDrift, at.y, at.z});
}

}  // namespace game
