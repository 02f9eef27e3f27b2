// The player's save: a typed key-value store kept in one encrypted file.
//
//   eng::Store store;
//   store.open(eng::Store::defaultSettings());
//   int coins = store.tryLoad<int>("coins").value_or(0);
//   store.save("coins", coins + 10);
//
// Every value has a type tag that is saved with it, so a key written as one type is never read
// back as another (an IntList and an IntArray are both lists of ints, but not the same thing to
// the game). Every save rewrites the whole file through a temporary file and keeps the previous
// good file as a backup; docs/store.md has the file layout and the crash-safety rules.
//
// Values are read and written in memory at once. The file work behind them may finish later:
// in the browser the encryption is asynchronous, so the save is opened with openThen before
// the game starts and every save's file is written after save() returned, one at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/store/crypto.h"

namespace eng {

// Local date and time of the device, to the second.
struct DateTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;

    static DateTime now();
    bool operator==(const DateTime&) const = default;
};

// The container types are wrappers, not bare vectors, so each has a type tag of its own.
struct IntList {
    std::vector<std::int32_t> values;
    bool operator==(const IntList&) const = default;
};
struct IntArrayList {
    std::vector<std::vector<std::int32_t>> values;
    bool operator==(const IntArrayList&) const = default;
};
struct IntArray {
    std::vector<std::int32_t> values;
    bool operator==(const IntArray&) const = default;
};
struct FloatArray {
    std::vector<float> values;
    bool operator==(const FloatArray&) const = default;
};
struct IntMap {
    std::map<std::int32_t, std::int32_t> values;
    bool operator==(const IntMap&) const = default;
};
struct StringList {
    std::vector<std::string> values;
    bool operator==(const StringList&) const = default;
};

// The alternatives' order is the saved type tag's order: only ever append.
using StoreValue = std::variant<std::int32_t, float, bool, std::string, DateTime, IntList,
                                IntArrayList, IntArray, FloatArray, IntMap, StringList>;

// Values by key; std::less<> so lookups by string_view need no copy.
using StoreValues = std::map<std::string, StoreValue, std::less<>>;

enum class StoreType : std::uint8_t {
    int32,
    float32,
    boolean,
    string,
    dateTime,
    intList,
    intArrayList,
    intArray,
    floatArray,
    intMap,
    stringList,
};

// The name saved in the file and shown in messages and dumps: "int", "list<int>", "int[]"...
const char* typeName(StoreType type);
std::optional<StoreType> typeFromName(std::string_view name);

namespace detail {
template <class T, class Variant>
struct StoreIndex;
template <class T, class... Ts>
struct StoreIndex<T, std::variant<Ts...>> {
    static constexpr std::size_t find() {
        constexpr bool same[] = {std::is_same_v<T, Ts>...};
        for (std::size_t i = 0; i < sizeof...(Ts); ++i) {
            if (same[i]) return i;
        }
        return sizeof...(Ts);
    }
    static constexpr std::size_t value = find();
};
}  // namespace detail

// True for exactly the types a Store holds.
template <class T>
inline constexpr bool isStoreValue =
    detail::StoreIndex<T, StoreValue>::value < std::variant_size_v<StoreValue>;

template <class T>
inline constexpr StoreType storeTypeOf =
    static_cast<StoreType>(detail::StoreIndex<T, StoreValue>::value);

// A missing key, a key asked as another type than it holds, or a value that cannot be saved.
class StoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

namespace savedir {
class DirLock;
}

// Where the save lives by default: $XDG_DATA_HOME/idolguard when that is set to an absolute
// path, else ~/.local/share/idolguard.
std::filesystem::path defaultDataDir();

class Store {
  public:
    struct Settings {
        std::filesystem::path dataDir;  // created when missing
        std::string password;           // only used to derive the key during open()
        std::string fileName = "profile.sav";
    };

    enum class OpenResult {
        fresh,                // no save yet: starts empty
        loaded,               // the main file was read
        recoveredFromBackup,  // the main file was missing or damaged; the backup was read
        unreadable,           // both files are damaged: starts empty; they are moved aside
                              // (never deleted) before the first write
        foreign,              // this build cannot read the save (a newer build's, another
                              // password's, or no permission): starts empty and saves nothing,
                              // so a start that can read it again finds it as it was
    };

    // Why saves are refused, if they are. Values still change in memory, so the game plays on.
    enum class SaveBlock {
        none,
        notOpen,  // before open(), or the settings name no place
        foreign,  // the save found cannot be read by this build and is not written over
        inUse,    // another game holds the data directory; its saves must not be overwritten
    };

    // The game's settings: defaultDataDir() and the password the build was configured with.
    static Settings defaultSettings();

    Store() = default;
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    Store(Store&&) = default;
    Store& operator=(Store&&) = default;

    // Reads the save into memory; never throws. Problems are logged, naming the file and why.
    // Only where the crypto answers at once (the desktop); elsewhere use openThen.
    OpenResult open(const Settings& settings);
    // The same, telling `done` when the save is in memory: before this returns on the desktop,
    // later in the browser. The store must stay where it is (not be moved) until then.
    void openThen(const Settings& settings, std::function<void(OpenResult)> done);
    bool isOpen() const { return opened_; }
    SaveBlock saveBlock() const { return block_; }
    // What the last open found (unreadable before any).
    OpenResult openResult() const { return openResult_; }

    bool exists(std::string_view key) const { return values_.find(key) != values_.end(); }
    // The type of the value under `key`, if there is one.
    std::optional<StoreType> typeOf(std::string_view key) const;

    // Throws StoreError, naming the key and both types, on a missing key or another type.
    template <class T>
    T load(std::string_view key) const {
        static_assert(isStoreValue<T>, "not a type the store holds");
        return std::get<T>(require(key, storeTypeOf<T>));
    }

    // nullopt when the key is missing, and also (with a warning logged once) when it holds
    // another type, so a default can be used either way.
    template <class T>
    std::optional<T> tryLoad(std::string_view key) const {
        static_assert(isStoreValue<T>, "not a type the store holds");
        const StoreValue* value = lookup(key, storeTypeOf<T>);
        if (!value) return std::nullopt;
        return std::get<T>(*value);
    }

    // Sets the value and rewrites the file. Returns false (and logs why) if the file could not
    // be written; the value is kept in memory either way, so the next save writes it too. Where
    // the file is written later (the browser), true means it is on its way; a failure then is
    // logged.
    // Throws StoreError, changing nothing, for an empty key or text that is not UTF-8.
    // Only the store's own types match here; text literals and views take the overload below.
    template <class T, std::enable_if_t<isStoreValue<T>, int> = 0>
    bool save(std::string_view key, const T& value) {
        return put(key, StoreValue(std::in_place_type<T>, value));
    }
    // Text given as a literal or a view is saved as a string.
    bool save(std::string_view key, std::string_view text) {
        return put(key, StoreValue(std::in_place_type<std::string>, text));
    }

    // Saves made while a batch is open change the values at once but write the file once, when
    // the last open batch ends (the app opens one over each frame: a wave's end saves a score of
    // values in one frame, and every write is a sealed, synced file). Inside a batch save() and
    // remove() return true, the write being on its way; a failure of the batch's write is
    // logged. Ends on destruction; the store must outlive it.
    class Batch {
      public:
        explicit Batch(Store& store) : store_(&store) { ++store.batches_; }
        ~Batch() { end(); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        // Ends it early; a second end does nothing.
        void end();

      private:
        Store* store_;
    };
    Batch batch() { return Batch(*this); }

    // Deletes the key and rewrites the file. False when there was no such key (nothing is
    // written) or when the write failed (logged; the key is gone from memory regardless).
    bool remove(std::string_view key);

    // Key and type name of every value, in key order (for --store-dump).
    std::vector<std::pair<std::string, std::string>> keysAndTypes() const;
    // {"key": {"type": "int", "value": 3}, ...} in key order. Holds no key material.
    nlohmann::ordered_json dump() const;

    // The files, for messages and tools; empty before open().
    const std::filesystem::path& mainFile() const { return mainFile_; }
    std::filesystem::path backupFile() const;

  private:
    struct Opening;
    class Writer;

    const StoreValue& require(std::string_view key, StoreType asked) const;
    const StoreValue* lookup(std::string_view key, StoreType asked) const;
    bool put(std::string_view key, StoreValue value);
    bool writeFile();
    // writeFile, or inside a batch a note that the batch's end writes.
    bool writeOrDefer();
    bool moveUnreadableAside();

    StoreValues values_;
    std::filesystem::path dataDir_;
    std::filesystem::path mainFile_;
    // Unreadable files found by open(): moved aside before the first write, never overwritten.
    std::vector<std::filesystem::path> unreadable_;
    // Seals and places the files, one write at a time; made by open().
    std::shared_ptr<Writer> writer_;
    // Held from open() on, so that one game at a time writes to the directory.
    std::shared_ptr<savedir::DirLock> lock_;
    bool opened_ = false;
    SaveBlock block_ = SaveBlock::notOpen;
    OpenResult openResult_ = OpenResult::unreadable;
    int batches_ = 0;       // batches open now
    bool deferred_ = false;  // a save inside them is still to be written
};

}  // namespace eng
