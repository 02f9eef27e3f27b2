// Asks whoever drives the frames to build the scene again from its file once the current frame
// has ended (a change of language rebuilds every text that way). A scene service.
#pragma once

namespace eng {

class SceneReload {
public:
    virtual ~SceneReload() = default;
    virtual void reloadScene() = 0;
};

}  // namespace eng
