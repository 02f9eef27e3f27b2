#include "app/gallery.h"

#include <string>
#include <vector>

#include "engine/audio/audio_system.h"
#include "engine/rig/rig.h"
#include "engine/scene/fields.h"
#include "engine/scene/scene.h"

namespace app {
namespace {

// Plays every state of the rigs it is given in turn, so each animation can be looked at.
class GalleryControl : public eng::Component {
public:
    static constexpr const char* kTypeName = "GalleryControl";
    std::vector<eng::Handle<eng::Rig>> rigs;
    std::vector<std::string> states{"idle", "run", "attack", "debuff_stun", "death"};
    float secondsPerState = 2.0f;

    void fields(eng::FieldVisitor& f) override {
        f("rigs", rigs);
        f("states", states);
        f("secondsPerState", secondsPerState);
    }
    void start() override {
        if (!states.empty()) startRoutine(cycle());
    }

private:
    eng::Routine cycle() {
        for (std::size_t i = 0;; i = (i + 1) % states.size()) {
            for (auto& rig : rigs)
                if (rig) rig->play(states[i], true);
            co_await eng::wait(secondsPerState);
        }
    }
};

}  // namespace

void registerAppComponents(eng::ComponentRegistry& registry) { registry.add<GalleryControl>(); }

}  // namespace app
