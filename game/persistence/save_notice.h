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

// The text key of the notice this start needs, if any.
std::optional<std::string> saveNoticeKey(const eng::Store& store);

// Shows that notice over everything, if there is one; returns the dialog's node.
eng::Node* showSaveNotice(Tools& hub, const eng::Store& store);

}  // namespace game
