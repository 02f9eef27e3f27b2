/*
 * Brings the player's saved state into the home controller. The stored "saveState" key decides the
 * path: if it is there, loadProfile reads the fields, otherwise createProfile sets first values in
 * memory and in the store alike. Either way versionSave is set before startProfile compares it
 * with the app's version, which chooses between resetting and reading the achievements, counters
 * and language. The bounds check comes last, once those fields have been filled.
 */
#include "game/persistence/profile_store.h"

#include <cstdlib>

#include "engine/core/log.h"
#include "engine/platform/device.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"
#include "game/persistence/saved_bounds.h"

namespace game {

namespace {

// A key a profile of this build always holds; one from another build may lack it, and then
// its first value stands in (logged once, so a bug report shows it).
template <class T>
T loadOr(const eng::Store& store, const char* key, T firstValue) {
    if (auto v = store.tryLoad<T>(key)) return *v;
    eng::log::once(eng::log::Level::warning, std::string("the profile has no \"") + key + "\"; its first value is used");
    return firstValue;
}

std::vector<int> ints(const eng::IntList& l) { return {l.values.begin(), l.values.end()}; }

void loadProfile(startControl& sc, const eng::Store& store, std::size_t talents, std::size_t curses) {
    // The types and first values mirror createProfile's, so a field changed in one place needs the
    // same change in the other.
    sc.saveState = loadOr<std::int32_t>(store, "saveState", 0);
    sc.guideStep = loadOr<std::int32_t>(store, "guideStep", 0);
    sc.hardCompleteNow = loadOr<std::int32_t>(store, "hardCompleteNow", -1);
    sc.endlessHigh = loadOr<std::int32_t>(store, "endlessHigh", 0);
    sc.bgmVolume = loadOr<float>(store, "bgmVolume", 1);
    sc.sfxVolume = loadOr<float>(store, "sfxVolume", 1);
    sc.showRocker = loadOr<bool>(store, "showRocker", false);
    sc.codeDoneList = loadOr<eng::StringList>(store, "codeDoneList", {}).values;
    sc.isCode = loadOr<bool>(store, "isCode", false);
    sc.lastDate = loadOr<eng::DateTime>(store, "lastDate", eng::DateTime::now());
    sc.adsStoneTimes = loadOr<std::int32_t>(store, "adsStoneTimes", 0);
    sc.haveReborn = loadOr<bool>(store, "haveReborn", false);
    sc.talentLevel = ints(loadOr<eng::IntList>(store, "talentLevel", {}));
    sc.scullLevel = ints(loadOr<eng::IntList>(store, "scullLevel", {}));
    // Tables that grew since the profile was made: their new records start at level 0.
    if (sc.talentLevel.size() < talents) sc.talentLevel.resize(talents, 0);
    // resize keeps the levels already there and appends zeros: 5 saved levels with a table of 7
    // become those 5 and two zeros. A list longer than its table is not cut here.
    if (sc.scullLevel.size() < curses) sc.scullLevel.resize(curses, 0);
    sc.scullNum = loadOr<std::int32_t>(store, "scullNum", 0);
    sc.stoneNum = loadOr<std::int32_t>(store, "stoneNum", 0);
    sc.expNum = loadOr<std::int32_t>(store, "expNum", 0);
    sc.hardSetNow = loadOr<std::int32_t>(store, "hardSetNow", 0);
    // Emptied first, since the loop appends. The loaded list is a temporary, but it lives until
    // the loop ends because the range binds to a member of it.
    sc.startSkillPack.clear();
    for (const auto& card : loadOr<eng::IntArrayList>(store, "startSkillPack", {}).values)
        sc.startSkillPack.emplace_back(card.begin(), card.end());
}

void createProfile(startControl& sc, eng::Store& store, std::size_t talents, std::size_t curses, eng::Rng& random) {
    sc.saveState = 0;
    sc.guideStep = 0;
    sc.hardCompleteNow = -1;
    sc.endlessHigh = 0;
    sc.bgmVolume = sc.sfxVolume = 1;
    sc.showRocker = false;
    sc.codeDoneList.clear();
    sc.isCode = false;
    sc.lastDate = eng::DateTime::now();
    sc.adsStoneTimes = 0;
    sc.haveReborn = false;
    sc.stoneNum = 0;
    sc.talentLevel.assign(talents, 0);
    sc.scullLevel.assign(curses, 0);
    sc.scullNum = 0;
    sc.expNum = 0;
    sc.hardSetNow = 0;
    sc.startSkillPack.clear();
    // With 0 here the version test in startProfile takes a new profile for an update, and that is
    // what fills its achievements and counters, which this function does not set.
    sc.versionSave = 0;

    store.save("saveState", std::int32_t{0});
    store.save("haveSaveData", false);
    store.save("guideStep", std::int32_t{0});
    store.save("hardCompleteNow", std::int32_t{-1});
    store.save("endlessHigh", std::int32_t{0});
    store.save("bgmVolume", 1.0f);
    store.save("sfxVolume", 1.0f);
    store.save("showRocker", false);
    store.save("codeDoneList", eng::StringList{});
    store.save("isCode", false);
    store.save("lastDate", sc.lastDate);
    store.save("adsStoneTimes", std::int32_t{0});
    store.save("haveReborn", false);
    store.save("stoneNum", std::int32_t{0});
    store.save("talentLevel", eng::IntList{{sc.talentLevel.begin(), sc.talentLevel.end()}});
    store.save("scullLevel", eng::IntList{{sc.scullLevel.begin(), sc.scullLevel.end()}});
    store.save("scullNum", std::int32_t{0});
    store.save("expNum", std::int32_t{0});
    store.save("hardSetNow", std::int32_t{0});
    store.save("startSkillPack", eng::IntArrayList{});
    store.save("versionSave", 0.0f);
    setNewPlayerId(sc, store, random);
}

}  // namespace

float versionNumber(const std::string& version) {
    // strtof, not from_chars: the browser's standard library has no float from_chars. The game
    // never changes the C locale, so the decimal point is '.'.
    char* end = nullptr;
    const float v = std::strtof(version.c_str(), &end);
    // strtof reads the longest number at the front, so the text counts only if end reaches its
    // very end: "0.5" gives 0.5, while "0.4.1" stops before ".1" and yields 0 with an error
    // logged. An empty text needs its own test, as there end already equals the end of the text
    // with no number read.
    if (version.empty() || end != version.c_str() + version.size()) {
        eng::log::once(eng::log::Level::error, "the version \"" + version + "\" is not one decimal number");
        return 0;
    }
    return v;
}

std::string newPlayerId(eng::Rng& random) {
    std::string id = eng::deviceIdentifier();
    const auto addresses = eng::networkHardwareAddresses();
    if (!addresses.empty()) id += addresses.front();
    // The random four digits help set apart ids made on the same device, whose other parts can be
    // the same.
    return id + std::to_string(random.range(1000, 9999));
}

void setNewPlayerId(startControl& sc, eng::Store& store, eng::Rng& random) {
    sc.playerId = newPlayerId(random);
    store.save("playerId", sc.playerId);
}

void startProfile(startControl& sc, Tools& hub, eng::Store& store, float appVersion, eng::Rng& random) {
    const std::size_t talents = hub.talentConfig.size(), curses = hub.curseConfig.size();
    if (store.exists("saveState")) {
        loadProfile(sc, store, talents, curses);
        // Read with tryLoad and not loadOr, so that a missing version is written to the store as 0
        // and logs no warning.
        if (auto v = store.tryLoad<float>("versionSave")) {
            sc.versionSave = *v;
        } else {
            store.save("versionSave", 0.0f);
            sc.versionSave = 0;
        }
        sc.playerId = loadOr<std::string>(store, "playerId", "");
        if (sc.playerId.empty()) setNewPlayerId(sc, store, random);
    } else {
        createProfile(sc, store, talents, curses, random);
    }

    // An update resets the achievements and their counters, and (from 0.4 on) the language.
    const float saved = sc.versionSave;
    // The old version is held in saved, as the language test further down needs it after the store
    // already has the new one. Saved 0.4 and app 0.5 reset once; at the next start 0.5 is not
    // above 0.5, so the stored states are read.
    if (appVersion > 0.1f && appVersion > saved) {
        store.save("versionSave", appVersion);
        sc.achieveState.clear();
        eng::IntMap states;
        for (int i = 0; i < static_cast<int>(hub.achieveConfig.size()); ++i) states.values[i] = sc.achieveState[i] = 0;
        store.save("achieveState", states);
        sc.numCount.assign(8, 0);
        store.save("numCount", eng::IntArray{{0, 0, 0, 0, 0, 0, 0, 0}});
    } else {
        const auto states = loadOr<eng::IntMap>(store, "achieveState", {});
        sc.achieveState = {states.values.begin(), states.values.end()};
        const auto counts = loadOr<eng::IntArray>(store, "numCount", eng::IntArray{{0, 0, 0, 0, 0, 0, 0, 0}});
        sc.numCount.assign(counts.values.begin(), counts.values.end());
    }
    // An update from 0.2 to 0.3 resets the achievements but takes the else branch here, so the
    // stored language is still read.
    if (appVersion > 0.4f && appVersion > saved) {
        // The language in use stays until the next start, which begins in the first start's.
        store.save("language", std::string_view(hub.startLanguage()));
    } else {
        store.save("versionSave", appVersion);
        // Without a stored language, hub.language keeps the value it already has.
        if (auto language = store.tryLoad<std::string>("language")) hub.language = *language;
    }
    // A save is a file anyone can change: what it holds is kept to what the tables allow.
    saved::keepProfileInBounds(sc, hub);
}

}  // namespace game
