#include "engine/store/store.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>
#include <tuple>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <unistd.h>
#define IDOLGUARD_STORE_POSIX 1
#endif

#include "build_config.h"
#include "engine/core/log.h"
#include "engine/store/save_dir.h"
#include "engine/store/store_format.h"

namespace eng {
namespace fs = std::filesystem;

namespace {

constexpr const char* typeNames[] = {
    "int",         "float", "bool",    "string",       "datetime",     "list<int>",
    "list<int[]>", "int[]", "float[]", "map<int,int>", "list<string>",
};
static_assert(std::size(typeNames) == std::variant_size_v<StoreValue>);
static_assert(storeTypeOf<std::int32_t> == StoreType::int32);
static_assert(storeTypeOf<float> == StoreType::float32);
static_assert(storeTypeOf<bool> == StoreType::boolean);
static_assert(storeTypeOf<std::string> == StoreType::string);
static_assert(storeTypeOf<DateTime> == StoreType::dateTime);
static_assert(storeTypeOf<IntList> == StoreType::intList);
static_assert(storeTypeOf<IntArrayList> == StoreType::intArrayList);
static_assert(storeTypeOf<IntArray> == StoreType::intArray);
static_assert(storeTypeOf<FloatArray> == StoreType::floatArray);
static_assert(storeTypeOf<IntMap> == StoreType::intMap);
static_assert(storeTypeOf<StringList> == StoreType::stringList);

// A profile is a few kilobytes; anything this big is not ours and is not read into memory.
constexpr std::uintmax_t maxFileSize = 64u << 20;

StoreType typeOfValue(const StoreValue& value) {
    return static_cast<StoreType>(value.index());
}

fs::path withSuffix(const fs::path& path, const std::string& suffix) {
    fs::path out = path;
    out += suffix;
    return out;
}
fs::path backupOf(const fs::path& main) {
    return withSuffix(main, ".bak");
}
fs::path tempOf(const fs::path& main) {
    return withSuffix(main, ".tmp");
}

std::string errnoText(int err) {
    return std::error_code(err, std::generic_category()).message();
}

// Keys and text go into messages; text that is not UTF-8 is shown with replacement marks.
std::string printable(std::string_view text) {
    return nlohmann::json(std::string(text))
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// nlohmann refuses to write text that is not UTF-8; find that out before anything changes.
bool isUtf8(std::string_view text) {
    try {
        (void)nlohmann::json(std::string(text)).dump();
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}

void requireUtf8(std::string_view key, const StoreValue& value) {
    auto check = [&](const std::string& text) {
        if (!isUtf8(text)) {
            throw StoreError("store: the text saved under " + printable(key) +
                             " is not UTF-8; nothing was saved");
        }
    };
    if (const auto* text = std::get_if<std::string>(&value)) check(*text);
    if (const auto* list = std::get_if<StringList>(&value)) {
        for (const auto& text : list->values) check(text);
    }
}

// damaged: nothing will ever read it, so it is moved aside and the backup used. foreign: this
// build cannot read it, but another build or the same one after a fix of permissions may, so
// it is left exactly as it is and nothing is saved over it.
enum class ReadStatus { missing, damaged, foreign, ok };

bool isPermissionError(int err) {
    return err == EACCES || err == EPERM;
}

ReadStatus readWholeFile(const fs::path& path, std::vector<std::uint8_t>& out, std::string& why) {
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) return ReadStatus::missing;
    if (ec) {
        why = "it cannot be examined: " + ec.message();
        return isPermissionError(ec.value()) ? ReadStatus::foreign : ReadStatus::damaged;
    }
    if (!fs::is_regular_file(status)) {
        why = "it is not a regular file";
        return ReadStatus::damaged;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        const int err = errno;
        if (err == ENOENT) return ReadStatus::missing;
        why = "it cannot be opened: " + errnoText(err);
        return isPermissionError(err) ? ReadStatus::foreign : ReadStatus::damaged;
    }
    out.clear();
    std::uint8_t chunk[16384];
    bool tooBig = false;
    while (true) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, file);
        out.insert(out.end(), chunk, chunk + n);
        if (out.size() > maxFileSize) {
            tooBig = true;
            break;
        }
        if (n < sizeof chunk) break;
    }
    const bool failed = std::ferror(file) != 0;
    const int err = errno;
    std::fclose(file);
    if (tooBig) {
        why = "it is far too big to be a save";
        return ReadStatus::damaged;
    }
    if (failed) {
        why = "reading it failed: " + errnoText(err);
        return isPermissionError(err) ? ReadStatus::foreign : ReadStatus::damaged;
    }
    return ReadStatus::ok;
}

// Derived keys by salt and count. Both files normally share a salt, so falling back to the
// backup costs no second derivation.
class KeyCache {
  public:
    explicit KeyCache(std::string password) : password_(std::move(password)) {}

    void get(const savefile::Salt& salt, std::uint32_t iterations,
             std::function<void(std::optional<crypto::Key>)> done) {
        for (const auto& [s, n, key] : keys_) {
            if (s == salt && n == iterations) return done(key);
        }
        crypto::deriveKeyThen(password_, salt, iterations,
                              [this, salt, iterations, done = std::move(done)](std::optional<crypto::Key> key) {
                                  if (key) keys_.emplace_back(salt, iterations, *key);
                                  done(key);
                              });
    }

  private:
    std::string password_;
    std::vector<std::tuple<savefile::Salt, std::uint32_t, crypto::Key>> keys_;
};

struct SaveRead {
    ReadStatus status = ReadStatus::missing;
    std::string why;
    StoreValues values;
    savefile::Header header;
    crypto::Key key{};
    bool keyCheckFailed = false;  // foreign because of another password (as far as it can tell)
};

using SaveReadDone = std::function<void(SaveRead)>;

crypto::ByteView bytesOf(std::string_view text) {
    return crypto::ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

void decrypted(SaveRead result, const savefile::Header& header, const crypto::Key& key,
               std::optional<crypto::Bytes> plain, const SaveReadDone& done) {
    if (!plain) {
        // With a key check that passed, only damage is left; a version 1 file has none, and
        // there another password looks exactly like damage.
        result.why = header.hasKeyCheck()
                         ? "it does not decrypt: the file is damaged"
                         : "it does not decrypt: the file is damaged or was written with another password";
        return done(std::move(result));
    }
    try {
        result.values = savefile::decodePayload(
            std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
    } catch (const savefile::FormatError& e) {
        result.why = e.what();
        if (e.foreign()) result.status = ReadStatus::foreign;
        return done(std::move(result));
    } catch (const std::exception& e) {
        // Whatever else goes wrong in decoding is the file's fault too, never the store's end.
        result.why = std::string("its contents cannot be decoded: ") + e.what();
        return done(std::move(result));
    }
    result.header = header;
    result.key = key;
    result.status = ReadStatus::ok;
    done(std::move(result));
}

// A version 2 file says whether the key is the one it was written with, before the payload.
void checkKeyThen(const savefile::Header& header, const crypto::Key& key, std::function<void(bool)> done) {
    if (!header.hasKeyCheck()) return done(true);
    crypto::openThen(key, header.keyCheckIv, bytesOf(savefile::keyCheckLabel), header.keyCheck,
                     [done = std::move(done)](std::optional<crypto::Bytes> plain) { done(plain.has_value()); });
}

// `keys` must outlive the read.
void readSave(const fs::path& path, KeyCache& keys, SaveReadDone done) {
    SaveRead result;
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    result.status = readWholeFile(path, *bytes, result.why);
    if (result.status != ReadStatus::ok) return done(std::move(result));
    result.status = ReadStatus::damaged;

    savefile::Fault fault = savefile::Fault::damaged;
    const auto header = savefile::decodeHeader(*bytes, result.why, &fault);
    if (!header) {
        if (fault == savefile::Fault::foreign) result.status = ReadStatus::foreign;
        return done(std::move(result));
    }
    result.header = *header;
    keys.get(header->salt, header->iterations,
             [result = std::move(result), header = *header, bytes,
              done = std::move(done)](std::optional<crypto::Key> key) mutable {
                 if (!key) {
                     result.why = "the key could not be derived";
                     return done(std::move(result));
                 }
                 checkKeyThen(header, *key, [result = std::move(result), header, bytes, key = *key,
                                             done = std::move(done)](bool keyFits) mutable {
                     if (!keyFits) {
                         result.status = ReadStatus::foreign;
                         result.keyCheckFailed = true;
                         result.why = "it was written under another password (by another build of the game)";
                         return done(std::move(result));
                     }
                     const crypto::ByteView all(*bytes);
                     crypto::openThen(key, header.iv, all.first(header.size()), all.subspan(header.size()),
                                      [result = std::move(result), header, key, bytes,
                                       done = std::move(done)](std::optional<crypto::Bytes> plain) mutable {
                                          decrypted(std::move(result), header, key, std::move(plain), done);
                                      });
                 });
             });
}

// fflush only hands the bytes to the system; fsync is what makes them survive a power cut.
// The file is made anew (O_EXCL) and a link at its place is never followed (O_NOFOLLOW), so a
// write can only ever land on a new file of ours inside the data directory.
bool writeDurably(const fs::path& path, const std::vector<std::uint8_t>& bytes, std::string& why) {
#ifdef IDOLGUARD_STORE_POSIX
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = errnoText(errno);
        return false;
    }
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    if (!ok) why = errnoText(errno);
    if (::close(fd) != 0 && ok) {
        why = errnoText(errno);
        ok = false;
    }
    return ok;
#else
    std::FILE* file = std::fopen(path.c_str(), "wbx");
    if (!file) {
        why = errnoText(errno);
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
    if (!ok) why = errnoText(errno);
    if (std::fclose(file) != 0 && ok) {
        why = errnoText(errno);
        ok = false;
    }
    return ok;
#endif
}

// profile.sav -> profile.sav.unreadable-1, -2, ...: the first name not taken.
std::optional<fs::path> asideName(const fs::path& bad, const char* label = ".unreadable-") {
    for (int n = 1; n < 100000; ++n) {
        const fs::path candidate = withSuffix(bad, label + std::to_string(n));
        std::error_code ec;
        const auto status = fs::symlink_status(candidate, ec);
        if (status.type() == fs::file_type::not_found) return candidate;
        if (ec) return std::nullopt;
    }
    return std::nullopt;
}

// Makes room at `path` for a file the store is about to put there. A directory (or anything
// else that is not a file or a link) is renamed to <path>.in-the-way-<n>, so nothing of the
// player's is deleted. A file or a link is removed when `removeFiles` (a stray temporary file);
// otherwise it stays, for a rename replaces it, and never its target, in one step.
// False, with the reason, when the place cannot be cleared.
bool clearTheWay(const fs::path& path, bool removeFiles, std::string& why) {
    std::error_code ec;
    const auto type = fs::symlink_status(path, ec).type();
    if (type == fs::file_type::not_found) return true;
    if (ec) {
        why = ec.message();
        return false;
    }
    if (type == fs::file_type::regular || type == fs::file_type::symlink) {
        if (!removeFiles || fs::remove(path, ec)) return true;
        why = ec.message();
        return false;
    }
    const auto target = asideName(path, ".in-the-way-");
    if (!target) {
        why = "no free name to move it aside";
        return false;
    }
    fs::rename(path, *target, ec);
    if (ec) {
        why = ec.message();
        return false;
    }
    log::warn("store: moved ", path, ", which stood where the save is written, to ", *target);
    return true;
}

}  // namespace

const char* typeName(StoreType type) {
    const auto index = static_cast<std::size_t>(type);
    return index < std::size(typeNames) ? typeNames[index] : "?";
}

std::optional<StoreType> typeFromName(std::string_view name) {
    for (std::size_t i = 0; i < std::size(typeNames); ++i) {
        if (name == typeNames[i]) return static_cast<StoreType>(i);
    }
    return std::nullopt;
}

DateTime DateTime::now() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
}

fs::path defaultDataDir() {
    // Relative values of XDG_DATA_HOME are to be ignored, like an unset one.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "idolguard";
    const char* home = std::getenv("HOME");
    if (home && *home) return fs::path(home) / ".local" / "share" / "idolguard";
    // No home at all (a bare service account): next to wherever the game was started.
    return fs::path("idolguard");
}

Store::Settings Store::defaultSettings() {
    Settings settings;
    settings.dataDir = defaultDataDir();
    settings.password = build::storePassword;
    return settings;
}

fs::path Store::backupFile() const {
    return mainFile_.empty() ? fs::path() : backupOf(mainFile_);
}

// The file half of a save: seals the payload and puts the file in place (temporary file,
// flush and sync, the current file renamed to the backup, the temporary one renamed over it,
// the directory persisted). One write at a time: a save asked for while one is on its way waits,
// and of those waiting only the newest is written, as each holds every value.
class Store::Writer : public std::enable_shared_from_this<Store::Writer> {
  public:
    // `header` gives the salt, the count and the key check; the IV is made for every write.
    Writer(fs::path dataDir, fs::path mainFile, const crypto::Key& key, const savefile::Header& header)
        : dataDir_(std::move(dataDir)), mainFile_(std::move(mainFile)), key_(key), header_(header) {}

    // The write's result when it finished before this returns (the desktop), else true: the
    // write is on its way and logs its own failure.
    bool submit(std::string payload) {
        if (busy_) {
            next_ = std::move(payload);
            return true;
        }
        busy_ = true;
        lastOk_ = false;
        start(std::move(payload));
        return busy_ || lastOk_;
    }

  private:
    void start(std::string payload) {
        savefile::Header header = header_;
        if (!crypto::randomBytes(header.iv)) {
            log::error("store: not saved: no random source for the IV");
            return finish(false);
        }
        const auto head = savefile::encodeHeader(header);
        crypto::sealThen(key_, header.iv, head,
                         crypto::ByteView(reinterpret_cast<const std::uint8_t*>(payload.data()),
                                          payload.size()),
                         [self = shared_from_this(), head](std::optional<crypto::Bytes> sealed) {
                             self->place(head, std::move(sealed));
                         });
    }

    void place(const std::array<std::uint8_t, savefile::headerSize>& head,
               std::optional<crypto::Bytes> sealed) {
        if (!sealed) {
            log::error("store: not saved: encryption failed");
            return finish(false);
        }
        std::vector<std::uint8_t> bytes;
        bytes.reserve(head.size() + sealed->size());
        bytes.insert(bytes.end(), head.begin(), head.end());
        bytes.insert(bytes.end(), sealed->begin(), sealed->end());

        const fs::path temp = tempOf(mainFile_);
        const fs::path backup = backupOf(mainFile_);
        std::error_code ec;
        std::string why;
        if (!clearTheWay(temp, true, why)) {
            log::error("store: not saved: ", temp, " is in the way: ", why);
            return finish(false);
        }
        if (!writeDurably(temp, bytes, why)) {
            log::error("store: not saved: cannot write ", temp, ": ", why);
            fs::remove(temp, ec);
            return finish(false);
        }
        // The current file becomes the backup, then the new one takes its place. A crash
        // between the two renames leaves no main file but a complete backup, which open()
        // falls back to.
        const bool hasMain = fs::symlink_status(mainFile_, ec).type() != fs::file_type::not_found;
        if (hasMain && !clearTheWay(backup, false, why)) {
            log::error("store: not saved: ", backup, " is in the way: ", why);
            fs::remove(temp, ec);
            return finish(false);
        }
        if (hasMain) {
            fs::rename(mainFile_, backup, ec);
            if (ec) {
                log::error("store: not saved: cannot keep ", mainFile_,
                           " as the backup: ", ec.message());
                fs::remove(temp, ec);
                return finish(false);
            }
        }
        fs::rename(temp, mainFile_, ec);
        if (ec) {
            log::error("store: not saved: cannot rename ", temp, " to ", mainFile_, ": ",
                       ec.message(), "; the previous save is in ", backup);
            return finish(false);
        }
        savedir::persistThen(dataDir_, [self = shared_from_this()](bool persisted) {
            if (!persisted) log::error("store: the save was written but could not be kept in ", self->dataDir_);
            self->finish(persisted);
        });
    }

    void finish(bool ok) {
        lastOk_ = ok;
        busy_ = false;
        if (!next_) return;
        std::string payload = std::move(*next_);
        next_.reset();
        busy_ = true;
        start(std::move(payload));
    }

    fs::path dataDir_;
    fs::path mainFile_;
    crypto::Key key_;
    savefile::Header header_;
    bool busy_ = false;
    bool lastOk_ = false;
    std::optional<std::string> next_;
};

// One open on its way: the steps of Store::open, each continuing when the file layer answers.
struct Store::Opening : std::enable_shared_from_this<Store::Opening> {
    Opening(Store& s, const Settings& settings, std::function<void(OpenResult)> d)
        : store(s), keys(settings.password), dataDir(settings.dataDir), done(std::move(d)) {}

    Store& store;
    KeyCache keys;
    fs::path dataDir;  // as given, for messages
    std::function<void(OpenResult)> done;
    bool finished = false;
    OpenResult result = OpenResult::fresh;
    bool mainMissing = false;
    // The main file failed its key check: another password's, unless the backup opens.
    std::optional<SaveRead> mainForeign;
    std::vector<fs::path> damaged;  // moved aside before the first write

    void finish(OpenResult r) {
        finished = true;
        store.openResult_ = r;
        done(r);
    }

    // Runs a step; an exception in it ends the open, as an unreadable save. One thrown by the
    // caller's `done` is theirs and goes on to them.
    template <class Step>
    void guard(Step&& step) {
        try {
            step();
        } catch (const std::exception& e) {
            if (finished) throw;
            log::error("store: opening the save in ", dataDir, " failed: ", e.what());
            store.values_.clear();
            store.unreadable_.clear();
            store.writer_.reset();
            store.opened_ = false;
            store.block_ = SaveBlock::notOpen;
            finish(OpenResult::unreadable);
        }
    }

    void start() {
        guard([&] {
            std::error_code ec;
            fs::create_directories(store.dataDir_, ec);
            if (ec) log::error("store: cannot create ", store.dataDir_, ": ", ec.message());
            savedir::attachThen(store.dataDir_, [self = shared_from_this()](bool attached) {
                self->guard([&] { self->attached(attached); });
            });
        });
    }

    bool inUse() const { return store.lock_ && store.lock_->state() == savedir::DirLock::State::busy; }

    void takeLock() {
        store.lock_ = std::make_shared<savedir::DirLock>(savedir::DirLock::take(withSuffix(store.mainFile_, ".lock")));
        switch (store.lock_->state()) {
            case savedir::DirLock::State::held:
                break;
            case savedir::DirLock::State::busy:
                log::warn("store: another game is running on ", store.dataDir_,
                          "; this one reads the save but saves nothing");
                break;
            case savedir::DirLock::State::unavailable:
                log::warn("store: no lock can be taken in ", store.dataDir_, " (", store.lock_->why(),
                          "); a second game on it would overwrite this one's saves");
                break;
        }
    }

    void attached(bool ok) {
        if (!ok) {
            log::error("store: the storage of ", store.dataDir_,
                       " cannot be opened; saves last only until the game is closed");
        }
        takeLock();
        // A temporary file only outlives a save that was interrupted before its rename; the
        // main file or the backup still holds the last complete save. While another game holds
        // the directory, it may be that game's write on its way: it is left alone.
        const fs::path temp = tempOf(store.mainFile_);
        std::error_code ec;
        const auto tempType = fs::symlink_status(temp, ec).type();
        if (!inUse() && (tempType == fs::file_type::regular || tempType == fs::file_type::symlink)) {
            log::info("store: removing ", temp, ", left by an interrupted save");
            fs::remove(temp, ec);
            if (ec) log::warn("store: cannot remove ", temp, ": ", ec.message());
        }
        readSave(store.mainFile_, keys, [self = shared_from_this()](SaveRead read) {
            self->guard([&] { self->mainRead(std::move(read)); });
        });
    }

    void mainRead(SaveRead read) {
        if (read.status == ReadStatus::ok) {
            result = OpenResult::loaded;
            return adopt(std::move(read));
        }
        if (read.status == ReadStatus::foreign && !read.keyCheckFailed) {
            return foreign(store.mainFile_, read.why);
        }
        if (read.status == ReadStatus::foreign) {
            // The key check failed. A backup that opens under this key with the same salt shows
            // the main file was ours and is damaged in its key check; otherwise it is another
            // password's.
            mainForeign = std::move(read);
        } else if (read.status == ReadStatus::damaged) {
            log::warn("store: ", store.mainFile_, " is damaged: ", read.why);
            damaged.push_back(store.mainFile_);
        }
        mainMissing = read.status == ReadStatus::missing;
        readSave(backupOf(store.mainFile_), keys, [self = shared_from_this()](SaveRead backup) {
            self->guard([&] { self->backupRead(std::move(backup)); });
        });
    }

    void backupRead(SaveRead read) {
        const fs::path backup = backupOf(store.mainFile_);
        if (mainForeign) {
            if (read.status != ReadStatus::ok) return foreign(store.mainFile_, mainForeign->why);
            // The backup opens under this build's password, so this player's save is right here:
            // the main file is damaged (in its salt or key check) or some other build's, and in
            // both cases it is moved aside, never written over.
            log::warn("store: ", store.mainFile_, " fails its key check, yet its backup opens: it is set aside");
            damaged.push_back(store.mainFile_);
        }
        if (read.status == ReadStatus::ok) {
            result = OpenResult::recoveredFromBackup;
            log::warn("store: ", mainMissing ? "the save is missing; " : "", "using the backup ", backup);
            return adopt(std::move(read));
        }
        if (read.status == ReadStatus::foreign) return foreign(backup, read.why);
        if (read.status == ReadStatus::damaged) {
            log::warn("store: the backup ", backup, " is damaged: ", read.why);
            damaged.push_back(backup);
        }
        if (damaged.empty()) {
            log::info("store: no save in ", store.dataDir_, " yet; starting a new one");
        } else {
            result = OpenResult::unreadable;
            log::error("store: no readable save in ", store.dataDir_,
                       "; starting empty. The damaged files are kept and moved aside "
                       "(to <name>.unreadable-<n>) before the next save");
        }
        startFresh();
    }

    // Another build's save, or one this user may not read now: the game starts empty and saves
    // nothing, so the file is there unchanged for whichever start can read it again.
    void foreign(const fs::path& file, const std::string& why) {
        log::error("store: ", file, " cannot be read by this build: ", why,
                   ". It is kept as it is and nothing will be saved over it; a build that can read "
                   "it (or this one, once the file can be read) gets it back");
        result = OpenResult::foreign;
        store.values_.clear();
        store.block_ = SaveBlock::foreign;
        store.opened_ = true;
        finish(result);
    }

    void adopt(SaveRead read) {
        store.values_ = std::move(read.values);
        if (result == OpenResult::loaded) {
            log::info("store: loaded ", store.values_.size(), " values from ", store.mainFile_);
        }
        savefile::Header header = read.header;
        if (header.hasKeyCheck()) return opened(read.key, header);
        // A version 1 file gets its key check with the next write.
        withKeyCheck(read.key, header);
    }

    void startFresh() {
        savefile::Header header;
        if (!crypto::randomBytes(header.salt)) return noKey();
        keys.get(header.salt, header.iterations,
                 [self = shared_from_this(), header](std::optional<crypto::Key> key) {
                     self->guard([&] {
                         if (!key) return self->noKey();
                         self->withKeyCheck(*key, header);
                     });
                 });
    }

    void withKeyCheck(const crypto::Key& key, savefile::Header header) {
        if (!crypto::randomBytes(header.keyCheckIv)) return noKey();
        crypto::sealThen(key, header.keyCheckIv, bytesOf(savefile::keyCheckLabel), {},
                         [self = shared_from_this(), key, header](std::optional<crypto::Bytes> tag) mutable {
                             self->guard([&] {
                                 if (!tag || tag->size() != header.keyCheck.size()) return self->noKey();
                                 std::copy(tag->begin(), tag->end(), header.keyCheck.begin());
                                 self->opened(key, header);
                             });
                         });
    }

    void noKey() {
        log::error("store: no key could be made for a new save; nothing will be saved");
        store.block_ = SaveBlock::notOpen;
        finish(result);
    }

    void opened(const crypto::Key& key, const savefile::Header& header) {
        savefile::Header kept = header;
        kept.version = savefile::formatVersion;
        store.writer_ = std::make_shared<Writer>(store.dataDir_, store.mainFile_, key, kept);
        store.opened_ = true;
        if (inUse()) {
            store.block_ = SaveBlock::inUse;
        } else {
            store.block_ = SaveBlock::none;
            store.unreadable_ = damaged;
        }
        finish(result);
    }
};

Store::OpenResult Store::open(const Settings& settings) {
    if constexpr (!crypto::answersAtOnce) {
        log::error("store: this build's crypto answers later; the save must be opened with openThen");
        return OpenResult::unreadable;
    }
    OpenResult result = OpenResult::unreadable;
    openThen(settings, [&result](OpenResult r) { result = r; });
    return result;
}

void Store::openThen(const Settings& settings, std::function<void(OpenResult)> done) {
    values_.clear();
    unreadable_.clear();
    writer_.reset();
    lock_.reset();
    opened_ = false;
    block_ = SaveBlock::notOpen;
    openResult_ = OpenResult::unreadable;
    dataDir_.clear();
    mainFile_.clear();

    const fs::path name(settings.fileName);
    if (settings.dataDir.empty() || settings.fileName.empty() || name != name.filename() ||
        name == "." || name == "..") {
        log::error("store: the settings need a data directory and a plain file name (got ",
                   printable(settings.dataDir.string()), " and ", printable(settings.fileName),
                   "); nothing will be saved");
        return done(OpenResult::unreadable);
    }
    const auto opening = std::make_shared<Opening>(*this, settings, std::move(done));
    opening->guard([&] {
        dataDir_ = settings.dataDir;
        mainFile_ = dataDir_ / name;
        opening->start();
    });
}

std::optional<StoreType> Store::typeOf(std::string_view key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return typeOfValue(it->second);
}

const StoreValue& Store::require(std::string_view key, StoreType asked) const {
    const auto it = values_.find(key);
    if (it == values_.end()) {
        throw StoreError("store: no value under key " + printable(key) + " (asked for " +
                         typeName(asked) + ")");
    }
    const StoreType stored = typeOfValue(it->second);
    if (stored != asked) {
        throw StoreError("store: key " + printable(key) + " holds " + typeName(stored) +
                         ", asked for " + typeName(asked));
    }
    return it->second;
}

const StoreValue* Store::lookup(std::string_view key, StoreType asked) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return nullptr;
    const StoreType stored = typeOfValue(it->second);
    if (stored != asked) {
        log::once(log::Level::warning,
                  log::concat("store: key ", printable(key), " holds ", typeName(stored),
                              ", asked for ", typeName(asked), "; using the default"));
        return nullptr;
    }
    return &it->second;
}

bool Store::put(std::string_view key, StoreValue value) {
    if (key.empty()) throw StoreError("store: cannot save under an empty key");
    if (!isUtf8(key)) throw StoreError("store: the key " + printable(key) + " is not UTF-8");
    requireUtf8(key, value);
    values_.insert_or_assign(std::string(key), std::move(value));
    return writeOrDefer();
}

bool Store::remove(std::string_view key) {
    const auto it = values_.find(key);
    if (it == values_.end()) return false;
    values_.erase(it);
    return writeOrDefer();
}

std::vector<std::pair<std::string, std::string>> Store::keysAndTypes() const {
    std::vector<std::pair<std::string, std::string>> out;
    out.reserve(values_.size());
    for (const auto& [key, value] : values_) out.emplace_back(key, typeName(typeOfValue(value)));
    return out;
}

nlohmann::ordered_json Store::dump() const {
    return savefile::encodeValues(values_);
}

bool Store::moveUnreadableAside() {
    while (!unreadable_.empty()) {
        const fs::path bad = unreadable_.back();
        std::error_code ec;
        if (fs::symlink_status(bad, ec).type() == fs::file_type::not_found) {
            unreadable_.pop_back();
            continue;
        }
        const auto target = asideName(bad);
        if (target) fs::rename(bad, *target, ec);
        if (!target || ec) {
            log::error("store: not saved: the unreadable ", bad, " could not be moved aside (",
                       ec.message(), ") and is not overwritten");
            return false;
        }
        log::warn("store: moved the unreadable ", bad, " to ", *target,
                  "; it can still be recovered by hand");
        unreadable_.pop_back();
    }
    return true;
}

bool Store::writeOrDefer() {
    // A save that would be refused says so now, batch or not.
    if (batches_ == 0 || block_ != SaveBlock::none) return writeFile();
    deferred_ = true;
    return true;
}

void Store::Batch::end() {
    Store* store = std::exchange(store_, nullptr);
    if (!store || --store->batches_ > 0 || !store->deferred_) return;
    store->deferred_ = false;
    // Its failures are logged on the way; this may run while an exception unwinds.
    try {
        store->writeFile();
    } catch (const std::exception& e) {
        log::error("store: not saved: ", e.what());
    }
}

bool Store::writeFile() {
    switch (block_) {
        case SaveBlock::none:
            break;
        case SaveBlock::notOpen:
            log::error("store: not saved: the store is not open");
            return false;
        case SaveBlock::foreign:
            log::once(log::Level::error,
                      log::concat("store: not saved: the save in ", dataDir_, " cannot be read by this build "
                                  "and is not written over"));
            return false;
        case SaveBlock::inUse:
            log::once(log::Level::error,
                      log::concat("store: not saved: another game is running on ", dataDir_));
            return false;
    }
    if (!moveUnreadableAside()) return false;
    std::string payload;
    try {
        payload = savefile::encodePayload(values_);
    } catch (const std::exception& e) {
        log::error("store: not saved: ", e.what());
        return false;
    }
    return writer_->submit(std::move(payload));
}

}  // namespace eng
