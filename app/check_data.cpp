/*
 * Cross-checks the game's data files against each other and against the names the code uses, and
 * returns the faults as lines of text. A Checker loads the atlases when built; its run() then
 * loads the tables and goes through sounds, templates, icons, rigs, blessing looks, texts and
 * mechanics. The order matters: the tables come first because later checks read them, and the pass
 * over the template files collects the rig paths and text keys that the rig and text checks use.
 * While loaders run, the log sink is swapped out, so their complaints are either gathered as
 * faults or dropped where the loader also hands them over as a list.
 */
#include "app/check_data.h"

#include <map>
#include <memory>
#include <set>

#include "app/components.h"
#include "app/mechanic_use.h"
#include "app/options.h"
#include "engine/audio/sound_cache.h"
#include "engine/audio/sound_library.h"
#include "engine/core/log.h"
#include "engine/render/atlas.h"
#include "engine/render/sprite_animation.h"
#include "engine/render/sprite_renderer.h"
#include "engine/rig/rig.h"
#include "engine/rig/rig_definition.h"
#include "engine/scene/prefab.h"
#include "engine/ui/image.h"
#include "game/core/config_tables.h"
#include "game/core/effect_templates.h"
#include "game/core/local_dorvel.h"
#include "game/units/blessing_look.h"
#include "game/units/npc_obj.h"

namespace app {
namespace {

// Templates the code loads by name, besides the effects of kCodeEffectTemplates.
const char* const kCodeTemplates[] = {"prefab/askNode",
                                      "prefab/bloodBar",
                                      "prefab/blessIcon",
                                      "prefab/chooseSkill",
                                      "prefab/chooseWeather",
                                      "prefab/circleWarning",
                                      "prefab/tips",
                                      "prefab/bubble",
                                      "prefab/mainGame",
                                      "prefab/enemyParent",
                                      "prefab/timesLight",
                                      "prefab/settingBattle",
                                      "prefab/talentNode",
                                      "prefab/curseNode",
                                      "prefab/curseProgressLine",
                                      "prefab/achieveNode",
                                      "prefab/achieveBar",
                                      "prefab/getNode",
                                      "prefab/setting",
                                      "prefab/npcParent",
                                      "prefab/npcButton",
                                      "prefab/npcNameText",
                                      "prefab/chooseStartSkillNode",
                                      "prefab/skillIcon",
                                      "prefab/skillStartChoose",
                                      "prefab/advVideo",
                                      "Rigmo/Rigmo_Units/boss00",
                                      "Rigmo/Rigmo_Units/boss01",
                                      "Rigmo/Rigmo_Units/boss02",
                                      "Rigmo/Rigmo_Units/boss10",
                                      "Rigmo/Rigmo_Units/boss20",
                                      "Rigmo/Rigmo_Units/boss30",
                                      "Rigmo/Rigmo_Units/boss40"};

// Holds the loaded data and the growing fault list for one pass. It keeps a reference to the
// assets, which must outlive it.
class Checker {
public:
    explicit Checker(const eng::Assets& assets) : assets_(assets), prefabs_(assets, registry_) {
        registerAllComponents(registry_);
        // Its faults are gathered by checkTables, not logged twice.
        auto previous = eng::log::setSink([](eng::log::Level, std::string_view) {});
        // setSink hands back the sink it replaces, which is put back right after the load. The
        // same bracket surrounds the other noisy loads in this class; leaving it open would
        // silence the log for the rest of the program.
        atlases_ = std::make_unique<eng::AtlasLibrary>(assets);
        eng::log::setSink(previous);
    }

    // Good for one call: the fault list is moved out to the caller. checkTables has to stay first,
    // and checkEveryTemplateFile has to stay ahead of checkRigs and checkTexts, or these would
    // miss the rigs and text keys that only templates mention.
    std::vector<std::string> run() {
        // Without a palette every sprite would be a fault of its own, and so would every name
        // of one: the palette's fault says it all.
        if (!atlases_->hasPalette()) {
            for (const auto& f : atlases_->faults()) fault(f.text());
            return std::move(faults_);
        }
        checkTables();
        checkSounds();
        checkTemplatesTheDataNames();
        checkIconsOfTableRows();
        checkEveryTemplateFile();
        checkRigs();
        checkBlessingLooks();
        checkTexts();
        checkMechanicsInPlay();
        return std::move(faults_);
    }

private:
    void fault(std::string text) { faults_.push_back(std::move(text)); }

    // A mechanic the rules keep and no data plays is a power nobody sees (docs/content.md).
    void checkMechanicsInPlay() {
        // Tables that failed to load could make mechanics look unused, so nothing is said about
        // them then.
        if (!tablesOk_) return;
        for (const std::string& line : unusedMechanics(tables_)) fault("unused mechanic: " + line);
    }

    // Sets tablesOk_, on which the mechanic and text checks depend. Log lines of error level and
    // above become faults, while lower ones are dropped. The sink captures this object, so it must
    // be taken down before the Checker goes.
    void checkTables() {
        // The tables report their own faults to the log; they are gathered here.
        auto previous = eng::log::setSink([this](eng::log::Level level, std::string_view line) {
            if (level >= eng::log::Level::error) fault(std::string(line));
        });
        tablesOk_ = game::loadAllJson(assets_, tables_);
        eng::log::setSink(previous);
        for (const auto& f : atlases_->faults()) fault(f.text());
    }

    void checkSounds() {
        // Read as the game reads them at its start, the kept clips included.
        auto previous = eng::log::setSink([](eng::log::Level, std::string_view) {});
        const eng::SoundCache cache(eng::SoundCache::defaultDir());
        eng::SoundLibrary sounds;
        sounds.loadAll(assets_, &cache);
        eng::log::setSink(previous);
        for (const auto& f : sounds.faults()) fault(f);
        // The voice pool sits in the row with key 0. Without that row only the sound files
        // themselves are checked.
        auto pools = tables_.constConfig.find(0);
        if (pools == tables_.constConfig.end()) return;
        for (const std::string& name : pools->second.voicePool)
            if (!assets_.exists("sound/" + name, ".json") &&
                !assets_.exists("music/" + name, ".json"))
                fault(
                    "config/const.json: key \"0\", field \"voicePool\": no sound or music file for "
                    "\"" +
                    name + "\"");
    }

    // Each path is looked up once, however many rows name it, and a missing one is reported under
    // the first place that asked. An empty path passes as "no template named". Only the file's
    // existence is tested here; checkEveryTemplateFile looks at the contents.
    void requireTemplate(const std::string& path, const std::string& where) {
        if (path.empty() || checkedTemplates_.count(path)) return;
        checkedTemplates_.insert(path);
        if (!assets_.exists(path, ".json")) fault(where + ": no template \"" + path + "\"");
    }

    void checkTemplatesTheDataNames() {
        // A default-constructed Options gives the scene the game starts with when no option
        // changes it.
        requireTemplate("scene/" + Options().scene, "the game's start");
        for (const char* path : kCodeTemplates) requireTemplate(path, "the game's code");
        for (const char* name : game::kCodeEffectTemplates)
            requireTemplate(std::string("prefab/") + name, "the game's code");
        for (int kind : game::npcObj::kinds())
            requireTemplate(game::npcObj::rigPath(kind),
                            "the ally of kind " + std::to_string(kind));
        // The effect fields are tested for empty before "prefab/" is put in front, because the
        // joined path would never be empty and would get past requireTemplate's own test as a real
        // name.
        for (const auto& [id, s] : tables_.selfSkillConfig) {
            const std::string where = "config/selfSkill.json: key \"" + std::to_string(id) + "\"";
            if (!s.bulletGfx.empty())
                requireTemplate("prefab/" + s.bulletGfx, where + ", field \"bulletGfx\"");
            if (!s.effectGfx.empty())
                requireTemplate("prefab/" + s.effectGfx, where + ", field \"effectGfx\"");
            if (!s.icon.empty() && !atlases_->frame("image/skill/skill", s.icon))
                fault(where + ", field \"icon\": no sprite \"" + s.icon +
                      "\" in image/skill/skill");
        }
        for (const auto& [id, s] : tables_.enemySkillConfig) {
            const std::string where = "config/enemySkill.json: key \"" + std::to_string(id) + "\"";
            if (!s.bulletGfx.empty())
                requireTemplate("prefab/" + s.bulletGfx, where + ", field \"bulletGfx\"");
            if (!s.effectGfx.empty())
                requireTemplate("prefab/" + s.effectGfx, where + ", field \"effectGfx\"");
        }
        // An enemy's prefab is already a full path, so it gets no prefix, and an empty one is left
        // to requireTemplate, which lets it pass.
        for (const auto& [id, e] : tables_.enemyConfig)
            requireTemplate(e.prefab, "config/enemy.json: key \"" + std::to_string(id) +
                                          "\", field \"prefab\"");
    }

    // The talent and curse screens show one icon per row, by the row's id.
    void checkIconsOfTableRows() {
        // The icon names are built from the row's id: talent 3 needs "talentIcon3" and curse 3
        // needs "hard3", both in image/ui/ui. A new row therefore needs a sprite even though no
        // field of the row mentions one.
        for (const auto& [id, t] : tables_.talentConfig)
            requireSprite("image/ui/ui", "talentIcon" + std::to_string(id),
                          "config/talent.json: key \"" + std::to_string(id) + "\"");
        for (const auto& [id, c] : tables_.curseConfig)
            requireSprite("image/ui/ui", "hard" + std::to_string(id),
                          "config/curse.json: key \"" + std::to_string(id) + "\"");
    }

    // Loads the templates found in the three folders, whether or not a table names them. Along the
    // way it fills rigPaths_ and textKeys_ through checkSpritesAndTexts.
    void checkEveryTemplateFile() {
        std::vector<std::string> files;
        for (const char* folder : {"prefab", "Rigmo", "scene"})
            for (auto& path : assets_.list(folder, ".json")) files.push_back(std::move(path));
        auto previous = eng::log::setSink([](eng::log::Level, std::string_view) {});
        for (const auto& path : files) {
            eng::PrefabRef p = prefabs_.load(path);
            if (!p) {
                // A refused template gives its reasons through refusal(); the general line is used
                // only when there are none, so a refusal never passes unreported.
                const auto why = prefabs_.refusal(path);
                if (why.empty()) fault(path + ".json: not a usable template");
                for (const auto& f : why) fault(f);
                continue;
            }
            // A template can load and still have faults, so these are gathered as well and its
            // nodes are checked all the same.
            for (const auto& f : p->faults()) fault(f);
            checkSpritesAndTexts(*p);
        }
        eng::log::setSink(previous);
    }

    // An empty sprite name counts as "no sprite wanted" and passes. requireListEntry relies on
    // this when a caller wants only the index checked.
    void requireSprite(const std::string& atlas, const std::string& sprite,
                       const std::string& where) {
        if (!sprite.empty() && !atlases_->frame(atlas, sprite))
            fault(where + ": no sprite \"" + sprite + "\" in " + atlas);
    }

    void checkSpritesAndTexts(const eng::Prefab& prefab) {
        // The template is built into a live node tree so the checks can read the components' own
        // fields instead of the raw JSON. The tree is dropped at the end of the method, which is
        // why only strings are kept from it.
        auto root = prefab.build();
        root->forEach([&](eng::Node& n) {
            const std::string where = prefab.path() + ".json: node \"" + n.path() + "\"";
            if (auto* s = n.getComponent<eng::SpriteRenderer>()) {
                requireSprite(s->atlas, s->sprite, where);
                // Animation frames are checked only beside a SpriteRenderer, whose atlas serves
                // when the animation names none of its own.
                if (auto* a = n.getComponent<eng::SpriteAnimation>())
                    for (const auto& frame : a->frames)
                        requireSprite(a->atlas.empty() ? s->atlas : a->atlas, frame,
                                      where + ", SpriteAnimation");
            }
            if (auto* i = n.getComponent<eng::Image>()) requireSprite(i->atlas, i->sprite, where);
            if (auto* r = n.getComponent<eng::Rig>()) {
                // An empty rigPath may end up in the set too; checkRigs skips it.
                rigPaths_.insert(r->rigPath);
                checkPartSprites(*r, where + ", Rig, field \"partSprites\"");
            }
            // emplace keeps the first node seen with a key, so a missing text is reported once,
            // with that node as its place.
            if (auto* l = n.getComponent<game::localDorvel>())
                textKeys_.emplace(l->key, where + ", localDorvel");
        });
    }

    // A rig description read once, quietly: checkRigs reports its faults.
    const eng::RigDefinition* rigDefinition(const std::string& path) {
        // try_emplace leaves a null entry for a path not seen before. If the file is missing or
        // does not parse, the null stays and later calls return it without reading again. The
        // returned pointer belongs to the map and stays valid as long as the Checker, since an
        // entry is never replaced.
        auto [it, fresh] = rigDefinitions_.try_emplace(path);
        if (fresh) {
            if (auto text = assets_.readText(path, ".json")) {
                std::vector<std::string> ignored;
                it->second = eng::parseRig(*text, path + ".json", ignored);
            }
        }
        return it->second.get();
    }

    // What a list entry of a rig is given must exist: the entry in the rig, the sprite in its
    // atlas.
    void requireListEntry(const eng::RigDefinition& rig, const std::string& rigPath,
                          const std::string& list, std::size_t index, const std::string& sprite,
                          const std::string& where) {
        // A list the rig does not have counts as size 0, so whatever index is asked for is a
        // fault. A list of 3 accepts 0 to 2; index 3 is reported with "it has 3". The sprite is
        // checked even when the index is wrong, so both faults show in one pass.
        const auto found = rig.lists.find(list);
        const std::size_t size = found == rig.lists.end() ? 0 : found->second.size();
        if (index >= size)
            fault(where + ": no entry " + std::to_string(index) + " in the part list \"" + list +
                  "\" of " + rigPath + ".json (it has " + std::to_string(size) + ")");
        requireSprite(rig.atlas, sprite, where);
    }

    void checkPartSprites(const eng::Rig& r, const std::string& where) {
        const eng::RigDefinition* rig = r.rigPath.empty() ? nullptr : rigDefinition(r.rigPath);
        if (!rig) return;  // a missing rig is reported by checkRigs
        // The position in partSprites is the position in the rig's list. Unset entries are skipped
        // but still take up an index: with the first unset and the second given, only index 1 is
        // checked.
        for (const auto& [list, sprites] : r.partSprites.lists)
            for (std::size_t i = 0; i < sprites.size(); ++i)
                if (sprites[i])
                    requireListEntry(*rig, r.rigPath, list, i, *sprites[i],
                                     where + ": \"" + list + "\"[" + std::to_string(i) + "]");
    }

    void checkRigs() {
        auto previous = eng::log::setSink([](eng::log::Level, std::string_view) {});
        // Rig files on disk join the paths that templates named, so an unused rig is checked and a
        // named but absent one is found. The set keeps a rig known from both sides from being
        // reported twice.
        for (const auto& path : assets_.list("rig", ".json")) rigPaths_.insert(path);
        for (const auto& path : rigPaths_) {
            if (path.empty()) continue;
            auto text = assets_.readText(path, ".json");
            if (!text) {
                fault("a Rig names \"" + path + "\", which does not exist");
                continue;
            }
            std::vector<std::string> rigFaults;
            // Parsed afresh instead of through rigDefinition, because that one throws the faults
            // away and this is where they are reported.
            auto rig = eng::parseRig(*text, path + ".json", rigFaults);
            for (auto& f : rigFaults) fault(std::move(f));
            if (!rig) continue;
            for (const auto& part : rig->parts)
                requireSprite(rig->atlas, part.sprite, path + ".json: part \"" + part.name + "\"");
            for (const auto& state : rig->states)
                for (const auto& track : state.tracks)
                    for (const auto& key : track.sprite)
                        requireSprite(rig->atlas, key.value,
                                      path + ".json: state \"" + state.name + "\", part \"" +
                                          rig->parts[static_cast<std::size_t>(track.part)].name +
                                          "\", key sprite");
        }
        eng::log::setSink(previous);
    }

    // The enemy blessings dress every common soldier from the game's code: each kind that wears
    // the looks needs, in its figure's rig, every list entry a look addresses.
    void checkBlessingLooks() {
        // The look sprites are the same for whichever enemy wears them, so they are checked once
        // here, for weapon kinds 0 to 2. A sprite shared by several blessings is reported under
        // the first. The loop over enemies below then needs to check only the list entries.
        std::set<std::string> lookSprites;
        for (int bless : game::kEnemyBlessings)
            for (int weapon = 0; weapon < 3; ++weapon)
                for (const game::BlessingLookPart& part : game::blessingLookParts(bless, weapon))
                    if (lookSprites.insert(part.sprite).second)
                        requireSprite(
                            eng::kRigAtlas, part.sprite,
                            "the game's code: enemy blessing " + std::to_string(bless) + "'s look");
        auto previous = eng::log::setSink([](eng::log::Level, std::string_view) {});
        for (const auto& [id, e] : tables_.enemyConfig) {
            if (!game::wearsBlessingLooks(e.type, e.weaponType)) continue;
            const std::string where =
                "config/enemy.json: key \"" + std::to_string(id) + "\", field \"prefab\"";
            eng::PrefabRef p = prefabs_.load(e.prefab);
            // r points into this tree and its rigPath is read further down, so root has to live to
            // the end of the loop body.
            auto root = p ? p->build() : nullptr;
            const eng::Rig* r = root ? root->getComponentInChildren<eng::Rig>(true) : nullptr;
            const eng::RigDefinition* rig = r ? rigDefinition(r->rigPath) : nullptr;
            if (!rig) {
                // A prefab that does not load is passed over here: checkTemplatesTheDataNames
                // reports a missing file, and checkEveryTemplateFile one in its folders that is
                // refused. Only a loaded prefab without a readable rig is a fault of this check.
                if (p)
                    fault(where + ": " + e.prefab +
                          " has no figure for the enemy blessings to dress");
                continue;
            }
            for (int bless : game::kEnemyBlessings)
                for (const game::BlessingLookPart& part :
                     game::blessingLookParts(bless, e.weaponType))
                    requireListEntry(*rig, r->rigPath, part.list, part.index, "",
                                     where + ": enemy blessing " + std::to_string(bless) +
                                         " dresses \"" + part.list + "\"[" +
                                         std::to_string(part.index) + "]");
        }
        eng::log::setSink(previous);
    }

    void requireText(const std::string& key, const std::string& where) {
        if (!tables_.localConfig.count(key))
            fault(where + ": no text \"" + key + "\" in config/local.json");
    }

    void checkTexts() {
        if (!tablesOk_) return;  // the tables' own faults say enough
        for (const auto& [key, where] : textKeys_) requireText(key, where);
        // Text keys are made from ids, so a new row needs its texts without naming them: skill 7
        // of type 2 needs "skillName7", "skillDes7" and "skillType2". The type's text is shared,
        // so when it is missing each skill of that type reports it.
        for (const auto& [id, s] : tables_.selfSkillConfig) {
            const std::string where = "config/selfSkill.json: key \"" + std::to_string(id) + "\"";
            requireText("skillName" + std::to_string(id), where);
            requireText("skillDes" + std::to_string(id), where);
            requireText("skillType" + std::to_string(s.type), where + ", field \"type\"");
        }
        for (const auto& [id, e] : tables_.enemyConfig)
            requireText("enemyName" + std::to_string(id),
                        "config/enemy.json: key \"" + std::to_string(id) + "\"");
        for (const auto& [id, t] : tables_.talentConfig)
            requireText("talentDes" + std::to_string(id),
                        "config/talent.json: key \"" + std::to_string(id) + "\"");
        for (const auto& [id, c] : tables_.curseConfig)
            requireText("hardDes" + std::to_string(id),
                        "config/curse.json: key \"" + std::to_string(id) + "\"");
        for (const auto& [id, a] : tables_.achieveConfig)
            requireText("achieveDes" + std::to_string(id),
                        "config/achieve.json: key \"" + std::to_string(id) + "\"");
        for (const auto& [id, g] : tables_.guideConfig) {
            const std::string where = "config/guide.json: key \"" + std::to_string(id) + "\"";
            requireText("guideTalkText" + std::to_string(id), where);
            requireText("guideTalkButtonText" + std::to_string(id), where);
        }
    }

    const eng::Assets& assets_;
    // Held by pointer so that the constructor can build it after silencing the log; a plain member
    // would load before the constructor's body runs.
    std::unique_ptr<eng::AtlasLibrary> atlases_;
    // Must stay declared before prefabs_: members are initialised in this order, and prefabs_ is
    // constructed with the registry. The component types are registered in the constructor's body,
    // before the first template is loaded.
    eng::ComponentRegistry registry_;
    eng::PrefabLibrary prefabs_;
    game::ConfigTables tables_;
    bool tablesOk_ = false;
    std::set<std::string> checkedTemplates_;
    std::set<std::string> rigPaths_;
    std::map<std::string, std::shared_ptr<const eng::RigDefinition>> rigDefinitions_;
    // Text key to the first template node that shows it, in the wording used for the fault.
    std::map<std::string, std::string> textKeys_;
    std::vector<std::string> faults_;
};

}  // namespace

// Gives the same names that checkTemplatesTheDataNames requires for the code. Only the effect
// names get "prefab/" in front; the entries of kCodeTemplates are full paths already. The start
// scene and the allies' rigs, which the checker also requires, are not in this list.
std::vector<std::string> codeTemplates() {
    std::vector<std::string> out(std::begin(kCodeTemplates), std::end(kCodeTemplates));
    for (const char* name : game::kCodeEffectTemplates) out.push_back(std::string("prefab/") + name);
    return out;
}

// A fresh Checker per call, so nothing carries over from one check to the next. An empty result
// means no check found a fault.
std::vector<std::string> checkData(const eng::Assets& assets) {
    return Checker(assets).run();
}

}  // namespace app
