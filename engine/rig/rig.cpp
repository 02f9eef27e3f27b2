/*
 * Poses a character made of sprite nodes from a shared RigDefinition. created takes the definition
 * given to the constructor or loads it from the scene's RigLibrary, and build makes the part nodes
 * and starts a state. From then on update feeds frame time to advance, which moves time_ on and
 * calls applyPose to sample the state and write transforms, sprites and colours to the parts.
 * Setters such as setPartSprite store their value and call applyPose too, so a change shows at
 * once. The per-part arrays share the definition's part index, and buildOrder must put parents
 * before their children.
 */
#include "engine/rig/rig.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"

namespace eng {

namespace {

// rotated(v, degrees) with the angle's cosine and sine already taken: the same arithmetic.
Vec2 turned(Vec2 v, float c, float s) {
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

Color multiply(Color a, Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

// One lasting empty list, so that partList can return a reference even for an unknown name.
const std::vector<Handle<SpriteRenderer>>& noRenderers() {
    static const std::vector<Handle<SpriteRenderer>> none;
    return none;
}

}  // namespace

// Returns an empty string on success and otherwise a message naming the list and entry. The result
// is built aside and moved into v only at the end, so bad input leaves v as it was.
std::string FieldCodec<PartSprites>::read(const Json& j, PartSprites& v, const FieldContext&) {
    if (!j.is_object()) return detail::expected("an object of part lists", j);
    PartSprites out;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (!it->is_array())
            return it.key() + ": " + detail::expected("an array of sprite names", *it);
        auto& list = out.lists[it.key()];
        for (std::size_t i = 0; i < it->size(); ++i) {
            const Json& e = (*it)[i];
            // A null keeps its place in the list: in [null, "b"] the name still belongs to entry
            // 1, and entry 0 gets no override.
            if (e.is_null())
                list.emplace_back(std::nullopt);
            else if (e.is_string())
                list.emplace_back(e.get<std::string>());
            else
                return it.key() + "[" + std::to_string(i) +
                       "]: " + detail::expected("a sprite name or null", e);
        }
    }
    v = std::move(out);
    return {};
}

OrderedJson FieldCodec<PartSprites>::write(const PartSprites& v) {
    OrderedJson out = OrderedJson::object();
    for (const auto& [name, list] : v.lists) {
        OrderedJson entries = OrderedJson::array();
        // An entry without a name goes out as null, which keeps the later ones at their index when
        // read back.
        for (const auto& e : list) entries.push_back(e ? OrderedJson(*e) : OrderedJson(nullptr));
        out[name] = std::move(entries);
    }
    return out;
}

// A null definition is accepted: created then falls back to rigPath.
Rig::Rig(std::shared_ptr<const RigDefinition> definition) : def_(std::move(definition)) {
    if (def_) rigPath = def_->path;
}

void Rig::fields(FieldVisitor& f) {
    f("rig", rigPath);
    f("state", stateName);
    f("speed", speed);
    f("circle", showCircle);
    f("color", color);
    f("partSprites", partSprites);
}

std::string Rig::where() const {
    return "Rig on " + node().path() + " (" + rigPath + ")";
}

// Each early return leaves def_ null and no parts built. The other methods test for that, so a rig
// without a description stays inert.
void Rig::created() {
    if (!def_) {
        if (rigPath.empty()) {
            log::once(log::Level::error, where() + ": no rig description is named");
            return;
        }
        auto* library = scene().service<RigLibrary>();
        if (!library) {
            log::once(log::Level::error,
                      "Rig: the scene offers no RigLibrary, so " + rigPath + " cannot be read");
            return;
        }
        def_ = library->load(rigPath);
        if (!def_) return;  // the library has said why
    }
    build();
}

void Rig::build() {
    const RigDefinition& def = *def_;
    // Values set before the rig was built win over the declared defaults.
    for (const auto& [name, value] : def.parameters) params_.emplace(name, value);

    // The circle is not one of the parts, so applyPose never touches it: it keeps its own colour
    // and follows setCircleVisible alone.
    if (def.circle.present) {
        Node& c = node().createChild("circle");
        c.setLocalPosition({def.circle.offset / kArtPixelsPerUnit, 0});
        c.setLocalScale({def.circle.scale.x, def.circle.scale.y, 1});
        auto& sr = c.addComponent<SpriteRenderer>();
        sr.setSprite(def.atlas, def.circle.sprite);
        sr.sortingOrder = def.circle.order;
        sr.color = def.circle.color;
        c.setActive(showCircle);
        circle_ = c.handle();
    }

    const std::size_t n = def.parts.size();
    // Sized in full before the loop, because buildOrder visits parts out of index order and each
    // handle goes to its part's own slot.
    parts_.assign(n, Handle<Node>());
    renderers_.assign(n, Handle<SpriteRenderer>());
    overrides_.assign(n, std::nullopt);
    tints_.assign(n, Color{1, 1, 1, 1});
    for (int i : def.buildOrder) {
        const RigPart& p = def.parts[static_cast<std::size_t>(i)];
        // The parent's handle must be filled already, which is why the order matters. If the
        // parent node is absent the part is skipped, and its empty handles make later loops pass
        // over it.
        Node* parent = p.parent < 0 ? &node() : parts_[static_cast<std::size_t>(p.parent)].get();
        if (!parent) continue;
        Node& partNode = parent->createChild(p.name);
        auto& sr = partNode.addComponent<SpriteRenderer>();
        sr.setSprite(def.atlas, p.sprite);
        sr.sortingOrder = p.order;
        parts_[static_cast<std::size_t>(i)] = partNode.handle();
        renderers_[static_cast<std::size_t>(i)] = sr.handleAs<SpriteRenderer>();
    }
    for (const auto& [name, indices] : def.lists) {
        auto& list = lists_[name];
        for (int i : indices) list.push_back(renderers_[static_cast<std::size_t>(i)]);
    }
    // Written straight into overrides_ before the first pose, so the parts never show their
    // default sprites first.
    applyPartSprites();

    // A copy, since play takes a view of the name and assigns stateName itself.
    const std::string wanted = stateName;
    if (wanted.empty() || !play(wanted)) {
        if (!def.defaultState.empty()) play(def.defaultState);
    }
    // With neither the wanted nor the default state found, the field is emptied and the call below
    // shows the rest pose.
    if (state_ < 0) stateName.clear();
    applyPose();
}

void Rig::applyPartSprites() {
    for (const auto& [list, sprites] : partSprites.lists) {
        for (std::size_t i = 0; i < sprites.size(); ++i) {
            if (!sprites[i]) continue;
            const int part = listPart(list, i, "partSprites");
            if (part >= 0) overrides_[static_cast<std::size_t>(part)] = *sprites[i];
        }
    }
}

// Turns a list name and index into a part index, or logs a warning and returns -1. Asking for
// index 2 of a two-entry list reports 2 entries, not 3.
int Rig::listPart(std::string_view list, std::size_t index, const char* what) {
    if (!def_) {
        log::once(log::Level::warning, where() + ": " + what + ": no rig is built");
        return -1;
    }
    auto it = def_->lists.find(list);
    if (it == def_->lists.end()) {
        log::once(log::Level::warning, std::string(what) + ": " + def_->path +
                                           " has no part list \"" + std::string(list) + "\"");
        return -1;
    }
    if (index >= it->second.size()) {
        log::once(log::Level::warning, std::string(what) + ": the part list \"" +
                                           std::string(list) + "\" of " + def_->path + " has " +
                                           std::to_string(it->second.size()) + " entries, not " +
                                           std::to_string(index + 1));
        return -1;
    }
    return it->second[index];
}

bool Rig::play(std::string_view name, bool restart) {
    if (!def_) {
        log::once(log::Level::warning,
                  where() + ": cannot play \"" + std::string(name) + "\" without a rig");
        return false;
    }
    const int i = def_->stateIndex(name);
    if (i < 0) {
        // Once per rig and name, not per character: a wave of fifty soldiers says it once.
        log::once(log::Level::warning, def_->path + ".json has no state \"" + std::string(name) +
                                           "\"; the rig keeps playing what it was");
        return false;
    }
    // Asking for the current state again is a success that leaves its time alone, so callers may
    // ask every frame. A finished state also stays finished unless restart is set.
    if (i == state_ && !restart) return true;
    state_ = i;
    time_ = 0;
    finished_ = false;
    stateName = def_->states[static_cast<std::size_t>(i)].name;
    // Poses at time 0 right away, so the old state's pose does not linger until the next update.
    applyPose();
    return true;
}

const std::string& Rig::state() const {
    static const std::string none;
    return state_ < 0 ? none : def_->states[static_cast<std::size_t>(state_)].name;
}

float Rig::normalizedTime() const {
    if (state_ < 0) return 0;
    const float d = def_->states[static_cast<std::size_t>(state_)].duration;
    // A looping state stays below 1 and a once-through one ends at exactly 1; a state without
    // duration reports 1 from the start.
    return d > 0 ? time_ / d : 1;
}

// Works before the rig is built too, since build does not overwrite a name already present. The
// lookup comes first so that a known name needs no new string.
void Rig::setFloat(std::string_view name, float value) {
    auto it = params_.find(name);
    if (it == params_.end())
        params_.emplace(std::string(name), value);
    else
        it->second = value;
}

// A value that was set wins, then the definition's default, which answers before build has copied
// it, then 0.
float Rig::getFloat(std::string_view name) const {
    auto it = params_.find(name);
    if (it != params_.end()) return it->second;
    if (def_) {
        auto d = def_->parameters.find(name);
        if (d != def_->parameters.end()) return d->second;
    }
    return 0;
}

const std::vector<Handle<SpriteRenderer>>& Rig::partList(std::string_view list) const {
    auto it = lists_.find(list);
    return it == lists_.end() ? noRenderers() : it->second;
}

bool Rig::setPartSprite(std::string_view list, std::size_t index, std::string_view sprite) {
    const int part = listPart(list, index, "setPartSprite");
    // A definition from the constructor is there before build has sized the arrays, so a valid
    // part index alone is not enough.
    if (part < 0 || overrides_.empty()) return false;
    // The override belongs to the part, so it lasts across states until resetPartSprite. An empty
    // name is an override as well, and hides the part because the world pass skips empty sprites.
    overrides_[static_cast<std::size_t>(part)] = std::string(sprite);
    applyPose();
    return true;
}

bool Rig::resetPartSprite(std::string_view list, std::size_t index) {
    const int part = listPart(list, index, "resetPartSprite");
    if (part < 0 || overrides_.empty()) return false;
    // The part goes back to the sprite its sampled pose names.
    overrides_[static_cast<std::size_t>(part)].reset();
    applyPose();
    return true;
}

bool Rig::setPartColor(std::string_view list, std::size_t index, Color color) {
    const int part = listPart(list, index, "setPartColor");
    if (part < 0 || tints_.empty()) return false;
    tints_[static_cast<std::size_t>(part)] = color;
    applyPose();
    return true;
}

Handle<Node> Rig::part(std::string_view name) const {
    const int i = def_ ? def_->partIndex(name) : -1;
    return i < 0 || parts_.empty() ? Handle<Node>() : parts_[static_cast<std::size_t>(i)];
}

Handle<SpriteRenderer> Rig::partRenderer(std::string_view name) const {
    const int i = def_ ? def_->partIndex(name) : -1;
    return i < 0 || renderers_.empty() ? Handle<SpriteRenderer>()
                                       : renderers_[static_cast<std::size_t>(i)];
}

void Rig::setCircleVisible(bool visible) {
    showCircle = visible;
    if (Node* c = circle_.get()) c->setActive(visible);
}

// Parts are laid out facing left, so a negative x scale means facing right.
bool Rig::facingRight() const {
    return node().localScale().x < 0;
}

void Rig::setFacingRight(bool right) {
    Vec3 s = node().localScale();
    // Taking the absolute value first makes repeated calls harmless: 2 becomes -2 and then stays
    // -2.
    s.x = right ? -std::fabs(s.x) : std::fabs(s.x);
    node().setLocalScale(s);
}

void Rig::setTint(Color c) {
    color = c;
    applyPose();
}

// Goes straight to the renderers, since applyPose does not write flash or drawShift and so will
// not undo them.
void Rig::setFlash(float share) {
    for (const auto& r : renderers_)
        if (SpriteRenderer* sr = r.get()) sr->flash = share;
}

void Rig::setDrawShift(Vec2 shift) {
    for (const auto& r : renderers_)
        if (SpriteRenderer* sr = r.get()) sr->drawShift = shift;
}

void Rig::update() {
    advance(deltaTime());
}

void Rig::advance(float seconds) {
    if (!def_ || state_ < 0 || finished_) return;
    const RigState& s = def_->states[static_cast<std::size_t>(state_)];
    // The speeds multiply: 1 for the rig, 2 for the definition and 0.5 for the state give 1, and a
    // parameter of 1.5 makes that 1.5, so 0.1 seconds moves time_ by 0.15.
    float rate = speed * def_->speed * s.speed;
    if (!s.speedParameter.empty()) rate *= getFloat(s.speedParameter);
    // A rate of 0 or less holds still: states never play backwards.
    if (!(rate > 0) || !(seconds > 0)) return;
    time_ += seconds * rate;
    bool ended = false;
    if (s.loop) {
        // Wrapped every frame so a unit idling for an hour keeps its float precision.
        time_ = s.duration > 0 ? std::fmod(time_, s.duration) : 0;
    } else if (time_ >= s.duration) {
        // Clamped so that the last pose is sampled at the exact end, however far the frame
        // overshot.
        time_ = s.duration;
        ended = true;
    }
    applyPose();
    if (!ended) return;
    // Set before the callback runs: if that plays another state, play clears the flag and nothing
    // here sets it again.
    finished_ = true;
    if (onFinished) {
        // A copy: the callback may replace onFinished, or play a state that replaces it.
        auto notify = onFinished;
        notify(*this, s.name);
    }
}

void Rig::applyPose() {
    if (!def_ || parts_.empty()) return;
    const RigDefinition& def = *def_;
    // A part the state does not key holds its rest pose from frame to frame, so its node needs
    // placing again only when someone else has set its transform since the rig last placed it.
    const bool sameState = posedState_ == state_ && !placedVersions_.empty();
    // Must follow the sameState test above, because samplePose updates posedState_.
    samplePose(def, sameState);
    colors_.resize(def.parts.size());
    turns_.resize(def.parts.size());
    placedVersions_.resize(def.parts.size());
    // Parents come first, so a child finds its parent's colour already worked out. A body at alpha
    // 0.5 holding a part at alpha 0.5 draws that part at 0.25.
    for (int index : def.buildOrder) {
        const auto i = static_cast<std::size_t>(index);
        const RigPart& part = def.parts[i];
        // Colours pass down the hierarchy like transforms: fading the body fades what hangs on it.
        colors_[i] =
            multiply(part.parent < 0 ? color : colors_[static_cast<std::size_t>(part.parent)],
                     multiply(pose_[i].color, tints_[i]));
        Node* n = parts_[i].get();
        if (!n) continue;
        if (!sameState || keyed_[i] || placedVersions_[i] != n->localVersion()) {
            placePart(def, i, *n);
            // Read after placing, so the rig's own writes do not count as someone else's move next
            // time.
            placedVersions_[i] = n->localVersion();
        }
        if (SpriteRenderer* sr = renderers_[i].get()) {
            const std::string_view sprite =
                overrides_[i] ? std::string_view(*overrides_[i]) : pose_[i].sprite;
            // Names mostly repeat from frame to frame, so the string is written only on a change,
            // and then in place.
            if (sr->sprite != sprite) sr->sprite.assign(sprite.data(), sprite.size());
            sr->color = colors_[i];
        }
    }
}

void Rig::samplePose(const RigDefinition& def, bool sameState) {
    if (state_ < 0) {
        restPose(def, pose_);
    } else {
        const RigState& state = def.states[static_cast<std::size_t>(state_)];
        // resampleState is used only while pose_ still holds a sample of this same state; after a
        // switch the pose is sampled in full.
        if (sameState)
            resampleState(def, state, time_, pose_);
        else
            sampleState(def, state, time_, pose_);
    }
    // Which parts are keyed depends on the state and not on the time, so the marks last until the
    // state changes.
    if (!sameState) markKeyedParts(def);
    posedState_ = state_;
}

void Rig::markKeyedParts(const RigDefinition& def) {
    keyed_.assign(def.parts.size(), 0);
    // The rest pose has no tracks, so no part is marked.
    if (state_ < 0) return;
    for (const RigTrack& track : def.states[static_cast<std::size_t>(state_)].tracks)
        if (track.part >= 0 && static_cast<std::size_t>(track.part) < keyed_.size())
            keyed_[static_cast<std::size_t>(track.part)] = 1;
}

void Rig::placePart(const RigDefinition& def, std::size_t i, Node& n) {
    const RigPart& part = def.parts[i];
    const PartPose& p = pose_[i];
    // The node sits where the sprite's centre goes, so that the sprite turns about the
    // pivot; children are offset from that pivot.
    const Vec2 joint =
        p.offset +
        (part.parent < 0 ? Vec2{} : def.parts[static_cast<std::size_t>(part.parent)].pivot);
    Turn& turn = turns_[i];
    // Cosine and sine are taken again only when the angle's bits differ from the cached ones, so a
    // part that does not turn skips both.
    if (floatBits(p.rotation) != turn.degreesBits) {
        turn.degreesBits = floatBits(p.rotation);
        turn.c = std::cos(p.rotation * kDegToRad);
        turn.s = std::sin(p.rotation * kDegToRad);
    }
    // A root part with pivot 10, 0 turned by 90 degrees has its pivot arm at 0, 10; with the joint
    // at 0, 0 the centre lands at 0, -10 art pixels, which is 0, -1 in units.
    const Vec2 centre =
        (joint - turned({part.pivot.x * p.scale.x, part.pivot.y * p.scale.y}, turn.c, turn.s)) /
        kArtPixelsPerUnit;
    // The pose is flat, so the node keeps the z it has.
    const Vec3 position{centre, n.localPosition().z};
    if (!(n.localPosition() == position)) n.setLocalPosition(position);
    if (n.localRotation() != p.rotation) n.setLocalRotation(p.rotation);
    const Vec3 scale{p.scale.x, p.scale.y, 1};
    if (!(n.localScale() == scale)) n.setLocalScale(scale);
}

void Rig::destroyed() {
    // Removing only the Rig takes its parts along; when the whole node goes they go with it.
    if (node().destroyPending() || !node().scene()) return;
    if (Node* c = circle_.get()) scene().destroy(*c);
    if (!def_) return;
    // Only parts without a parent are destroyed here, as the others hang below them and go along.
    for (std::size_t i = 0; i < parts_.size(); ++i)
        if (def_->parts[i].parent < 0)
            if (Node* n = parts_[i].get()) scene().destroy(*n);
}

void addRigTypes(ComponentRegistry& registry) {
    registry.add<Rig>();
}

}  // namespace eng
