// A character drawn as a rig: one child node per part, each with a SpriteRenderer, posed every
// frame from the playing state on scaled time. Enemies, bosses, allies and the home screen's
// walkers are all rigs.
//
//   { "type": "Rig", "rig": "rig/soldier", "state": "idle",
//     "partSprites": { "weapon": ["spear", ""], "armor": ["torsoBlue"] } }
//
// The rig looks left at the node's scale x = 1; a negative scale x turns it to the right.
#pragma once

#include <cstdint>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/handle.h"
#include "engine/render/sprite_renderer.h"
#include "engine/rig/rig_definition.h"
#include "engine/scene/component.h"
#include "engine/scene/fields.h"
#include "engine/scene/registry.h"
#include "engine/scene/tintable.h"

namespace eng {

// Sprites a variant puts into a rig's part lists, by list name and index: a name replaces the
// rig's sprite, "" clears it (that part draws nothing), null keeps the rig's own.
struct PartSprites {
    std::map<std::string, std::vector<std::optional<std::string>>, std::less<>> lists;
};

template <>
struct FieldCodec<PartSprites> {
    static std::string read(const Json& j, PartSprites& v, const FieldContext& c);
    static OrderedJson write(const PartSprites& v);
};

class Rig : public Component, public Tintable {
public:
    static constexpr const char* kTypeName = "Rig";

    // Fields a template sets. The rig is built from them when the component is created.
    std::string rigPath;  // "rig/soldier", read through the scene's RigLibrary service
    // The state to start in (empty: the rig's default); it then follows the state playing,
    // so the inspector shows it.
    std::string stateName;
    float speed = 1;          // playback speed of every state; 0 freezes the pose
    bool showCircle = true;   // at run time, setCircleVisible
    Color color{1, 1, 1, 1};  // multiplies every part's colour (fades, hit flashes)
    PartSprites partSprites;

    // Called once each time a state that does not loop reaches its end; it then holds its last
    // frame. The callback may play another state.
    std::function<void(Rig&, const std::string& state)> onFinished;

    // A rig given directly (code and tests) instead of through rigPath.
    explicit Rig(std::shared_ptr<const RigDefinition> definition = nullptr);

    const RigDefinition* definition() const { return def_.get(); }
    // Nothing until it is built, or when the description could not be read.
    bool built() const { return def_ && !parts_.empty(); }

    // Starts a state from its beginning, unless it is already the current one and `restart`
    // is false. An unknown name is logged once and changes nothing; then it returns false.
    bool play(std::string_view state, bool restart = false);
    // The current state's name, empty when nothing plays.
    const std::string& state() const;
    // Seconds into the current state (wrapped for looping states), and that over its duration.
    float stateTime() const { return time_; }
    float normalizedTime() const;
    // A state that does not loop has reached its end and holds its last frame.
    bool finished() const { return finished_; }

    void setSpeed(float s) { speed = s < 0 ? 0 : s; }

    // Parameters that states read (a "run" state may scale its rate by "moveSpeed"). A name the
    // rig does not declare is kept but changes nothing.
    void setFloat(std::string_view name, float value);
    float getFloat(std::string_view name) const;

    // The renderers of a named part list ("weapon", "back", "hair", "armor", "eye", "pant"),
    // in the rig's order; empty for a list the rig does not have.
    const std::vector<Handle<SpriteRenderer>>& partList(std::string_view list) const;
    // Replaces the sprite of one entry of a part list from now on, over whatever the states
    // key for it; an empty name clears it. False (and a warning, once) for a bad list or index.
    bool setPartSprite(std::string_view list, std::size_t index, std::string_view sprite);
    // Gives an entry back to the rig's own (and animated) sprite.
    bool resetPartSprite(std::string_view list, std::size_t index);
    // Tints one entry of a part list from now on: multiplied into the colour the rig and the
    // states give it, and passed down to what hangs from it. White gives the plain colour back.
    bool setPartColor(std::string_view list, std::size_t index, Color color);

    // The node of a part, by the rig's part name.
    Handle<Node> part(std::string_view name) const;
    Handle<SpriteRenderer> partRenderer(std::string_view name) const;
    // The ring under the feet; empty when the rig has none.
    Handle<Node> circle() const { return circle_; }
    void setCircleVisible(bool visible);
    bool circleVisible() const { return showCircle; }

    // Facing, through the node's scale x (its size is kept).
    bool facingRight() const;
    void setFacingRight(bool right);

    Color tint() const override { return color; }
    void setTint(Color c) override;

    // Hit feedback on every part at once, drawn only (SpriteRenderer::flash and drawShift): the
    // parts' nodes stay where the pose puts them and the ground circle stays on the ground.
    void setFlash(float share);
    void setDrawShift(Vec2 shift);

    void created() override;
    void update() override;
    void destroyed() override;
    void fields(FieldVisitor& f) override;

private:
    void build();
    void applyPartSprites();
    int listPart(std::string_view list, std::size_t index, const char* what);
    void advance(float seconds);
    void applyPose();
    void samplePose(const RigDefinition& def, bool sameState);
    void markKeyedParts(const RigDefinition& def);
    void placePart(const RigDefinition& def, std::size_t i, Node& n);
    std::string where() const;

    std::shared_ptr<const RigDefinition> def_;
    int state_ = -1;
    float time_ = 0;
    bool finished_ = false;
    std::map<std::string, float, std::less<>> params_;
    std::vector<Handle<Node>> parts_;  // indexed like the definition's parts
    std::vector<Handle<SpriteRenderer>> renderers_;
    std::vector<std::optional<std::string>> overrides_;
    std::vector<Color> tints_;  // by part, from setPartColor
    std::map<std::string, std::vector<Handle<SpriteRenderer>>, std::less<>> lists_;
    Handle<Node> circle_;
    std::vector<PartPose> pose_;
    int posedState_ = -1;  // the state pose_ was last sampled from (-1: none, or the rest pose)
    std::vector<Color> colors_;
    // By part: the cosine and sine of its pose's rotation when last placed, kept while the
    // rotation keeps its bits (most parts hold their angle from frame to frame).
    struct Turn {
        std::uint32_t degreesBits = 0;
        float c = 1, s = 0;
    };
    std::vector<Turn> turns_;
    std::vector<char> keyed_;  // by part: the state pose_ was sampled from keys it
    // By part: its node's localVersion() after the rig last placed it.
    std::vector<std::uint32_t> placedVersions_;
};

// Registers the rig's component types with a registry.
void addRigTypes(ComponentRegistry& registry);

}  // namespace eng
