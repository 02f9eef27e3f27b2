// A screen shake: the scene's camera is drawn a few art pixels off its place, jumping around
// it and settling back over the shake's time. Only the picture moves (Camera::shake): touches
// still land where they would, and nothing in the world is moved.
//
//   node.addComponent<CameraShake>().shake(0.3f, 0.25f);   // 3 art pixels, a quarter second
#pragma once

#include "engine/core/math.h"
#include "engine/scene/component.h"

namespace eng {

class Camera;

class CameraShake : public Component {
public:
    static constexpr const char* kTypeName = "CameraShake";

    // Starts a shake of `amplitude` world units that dies away over `seconds` of real time (a
    // pause does not hold the view off its place). A shake already running goes on as the
    // stronger of the two, for the longer of their remaining times.
    void shake(float amplitude, float seconds);
    bool shaking() const { return running_; }
    // How far off its place the view may be now: the amplitude after its decay.
    float amplitudeNow() const;

    void onDisable() override;
    void destroyed() override;

private:
    Routine settle();
    void place(Vec2 offset);
    double now() const;

    float amplitude_ = 0;
    double from_ = 0, until_ = 0;
    bool running_ = false;
    int step_ = 0;
    RoutineId routine_ = 0;
};

}  // namespace eng
