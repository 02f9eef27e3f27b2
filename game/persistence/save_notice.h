// The player is told, in their language, when this start cannot keep their progress: the save
// found cannot be read by this build (it is kept untouched for one that can), another game is
// already running on it, or it was damaged past repair (a new profile begins; the damaged file
// is kept beside it). The game is paused until the notice is closed, so it is not missed.
#pragma once

#include <optional>
#include <string>

#include "engine/scene/node.h"
#include "engine/store/store.h"

namespace game {

class Tools;

// Whether this start has shown its notice. The app keeps one per start as a scene service: it
// outlives the scene's rebuilds (a change of language), so the notice is shown once per start,
// not again each time the scene is built.
struct SaveNoticeRecord {
    bool shown = false;
};

// The text key of the notice this start needs, if any.
std::optional<std::string> saveNoticeKey(const eng::Store& store);

// Shows that notice over everything, if there is one and this start has not shown it yet;
// returns the dialog's node.
eng::Node* showSaveNotice(Tools& hub, const eng::Store& store);

}  // namespace game
