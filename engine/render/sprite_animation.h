// A flip-book: the SpriteRenderer on the same node shows a list of frames in turn, on the
// scene's scaled time, so effects flicker with the game and freeze while it is paused.
//
//   { "type": "SpriteAnimation", "frames": ["boltA", "boltB", "boltC"],
//     "framesPerSecond": 12, "loop": false, "atEnd": "destroy" }
#pragma once

#include <string>
#include <vector>

#include "engine/scene/component.h"

namespace eng {

class SpriteRenderer;

class SpriteAnimation : public Component {
public:
    static constexpr const char* kTypeName = "SpriteAnimation";

    // What a once-through animation does after its last frame has had its time.
    enum class End {
        hold,     // keeps showing the last frame
        hide,     // deactivates its node (showing the node again plays it again)
        destroy,  // destroys its node
    };

    std::string atlas;  // empty: the renderer's own atlas
    std::vector<std::string> frames;
    float framesPerSecond = 12;
    bool loop = true;
    End atEnd = End::hold;

    // Back to the first frame; called whenever the component becomes active.
    void play();
    // The index into `frames` on show.
    int frame() const { return shown_; }
    bool finished() const { return finished_; }
    // One pass through every frame, in seconds of scaled time.
    float duration() const;

    void onEnable() override { play(); }
    void update() override;
    void fields(FieldVisitor& f) override;

private:
    int frameAt(float seconds) const;
    void show(int index);
    void finish();

    float time_ = 0;
    int shown_ = -1;
    bool finished_ = false;
};

}  // namespace eng
