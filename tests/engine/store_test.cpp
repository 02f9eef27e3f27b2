/*
 * Drives the store end to end on real files: a test opens a store in its own temporary directory,
 * saves, closes it, and opens another on the same path to see what reached the disk. The fixture
 * supplies the file paths, the log capture and a reopen() that also checks how the open went, and
 * several suites are aliases or subclasses of it. Damage is made by editing, cutting or replacing
 * the files between two opens, and sealedFile() puts genuine encryption around contents of the
 * test's choosing. A store that is still alive keeps a later one on the same directory from
 * saving, so stores are scoped to end before the next writer opens.
 */
#include "engine/store/store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <atomic>
#include <random>
#include <vector>

#include <csignal>
#include <sys/resource.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "build_config.h"
#include "engine/core/log.h"
#include "engine/store/crypto.h"
#include "engine/store/store_format.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using eng::Store;
using Bytes = std::vector<std::uint8_t>;
using Result = Store::OpenResult;

// Unusual enough that finding it in a log line or in a file's bytes cannot be chance. Tests must
// not use it in a key or value that may be logged, because TearDown() searches the captured lines
// for it.
constexpr const char* kPassword = "Quokka-7731-test-only";

// A file that cannot be opened gives an empty vector, not an error, so a missing file and an empty
// one look the same here. Where the difference matters, the caller asks fs::exists() first.
Bytes readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes in place, with no temporary file and no report of failure. The parent directory must
// exist, and a symbolic link at the path is followed.
void writeBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A plain byte search, so the needle may start at any offset, across field borders too. An empty
// needle is found in any haystack that is not empty.
bool contains(const Bytes& haystack, std::string_view needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

// Lets a failed comparison print words instead of a number. Callers wrap one side in std::string,
// because comparing two char pointers would compare addresses. The switch has no default, so a
// compiler can warn when an enumerator is added.
const char* resultName(Result r) {
    switch (r) {
        case Result::fresh:
            return "fresh";
        case Result::loaded:
            return "loaded";
        case Result::recoveredFromBackup:
            return "recoveredFromBackup";
        case Result::unreadable:
            return "unreadable";
        case Result::foreign:
            return "foreign";
    }
    return "?";
}

// A directory per test and a capture of the log. Whatever a test does, no line it logs may
// show a password: the one it used or the one the game is built with.
class StoreTest : public ::testing::Test {
  public:
    // The sink holds `this`, so it must be taken out again before the fixture dies, which
    // TearDown() does. Each line is copied into a string, since a view is good only as long as the
    // text behind it.
    void SetUp() override {
        previousSink_ = eng::log::setSink(
            [this](eng::log::Level, std::string_view line) { lines.emplace_back(line); });
    }
    // The former sink goes back first, so that nothing is appended to `lines` while the loop walks
    // it. A test that clears `lines` midway leaves only its later lines to this check.
    void TearDown() override {
        eng::log::setSink(previousSink_);
        for (const auto& line : lines) {
            EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
            EXPECT_EQ(line.find(build::storePassword), std::string::npos) << line;
        }
    }

    // The directory need not exist yet; opening a store creates it. The file name stays at the
    // default, which is what mainFile(), backupFile() and tempFile() spell out.
    Store::Settings settings(std::string password = kPassword) const {
        Store::Settings s;
        s.dataDir = dir.path() / "data";
        s.password = std::move(password);
        return s;
    }
    // A save goes through these three names in turn: the new contents are written to the .tmp
    // file, the main file becomes the .bak file, and the .tmp file then becomes the main file. The
    // recovery tests build their states from this order.
    fs::path mainFile() const { return dir.path() / "data" / "profile.sav"; }
    fs::path backupFile() const { return dir.path() / "data" / "profile.sav.bak"; }
    fs::path tempFile() const { return dir.path() / "data" / "profile.sav.tmp"; }

    // Opens a new store on the test's directory and checks how the open went.
    Store reopen(Result expected, std::string password = kPassword) {
        Store store;
        const Result got = store.open(settings(std::move(password)));
        // A wrong result is recorded but does not stop the test, and the store is returned either
        // way. In an expression such as reopen(...).load<T>(...) the store lives to the end of
        // that statement and then lets go of the directory.
        EXPECT_EQ(resultName(got), std::string(resultName(expected)));
        return store;
    }

    // Two saves: the main file holds generation 2, the backup generation 1.
    void writeTwoGenerations() {
        Store store = reopen(Result::fresh);
        ASSERT_TRUE(store.save("generation", 1));
        // The note must be saved between the two generations for the backup to hold it as well.
        // Each save turns the previous main file into the backup: after the first, main is {1};
        // after the second, main is {1, note} and backup {1}; after the third, main is {2, note}
        // and backup {1, note}.
        ASSERT_TRUE(store.save("note", std::string("日本語のメモ")));
        ASSERT_TRUE(store.save("generation", 2));
        ASSERT_TRUE(fs::exists(mainFile()));
        ASSERT_TRUE(fs::exists(backupFile()));
    }

    // Looks through what was logged since `lines` was last cleared, so a test clears it just
    // before the step whose message it wants to see.
    bool logged(std::string_view text) const {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }

    // The files moved aside as unreadable, by content.
    std::vector<Bytes> asideContents() const {
        std::vector<Bytes> out;
        // Directory order is unspecified, so callers compare counts and search by content, not by
        // position. The marker is matched inside the name, whatever number follows it. A missing
        // directory throws.
        for (const auto& entry : fs::directory_iterator(mainFile().parent_path())) {
            if (entry.path().filename().string().find(".unreadable-") != std::string::npos) {
                out.push_back(readBytes(entry.path()));
            }
        }
        return out;
    }

    // A save file of the current version holding `payload`, as the store would write it.
    static Bytes sealedFile(const std::string& password, const std::string& payload,
                            std::uint16_t version = eng::savefile::formatVersion) {
        using namespace eng::savefile;
        Header header;
        // The random fields must be filled in before the key is derived and the header encoded,
        // because both read them. Fresh values on each call mean that two files with the same
        // payload still differ.
        EXPECT_TRUE(eng::crypto::randomBytes(header.salt));
        EXPECT_TRUE(eng::crypto::randomBytes(header.iv));
        EXPECT_TRUE(eng::crypto::randomBytes(header.keyCheckIv));
        const auto key = eng::crypto::deriveKey(password, header.salt, header.iterations);
        EXPECT_TRUE(key);
        // A function that returns a value cannot use ASSERT, so each failed step is recorded by
        // EXPECT and then left by hand with an empty result. Without the return the next line
        // would dereference an empty optional.
        if (!key) return {};
        const auto label = eng::crypto::ByteView(reinterpret_cast<const std::uint8_t*>(keyCheckLabel.data()),
                                                 keyCheckLabel.size());
        // Sealing an empty text leaves nothing but the authentication tag, which is why its size
        // must equal that of the header's key check field. Another password gives another key and
        // so another tag, and that is how a reader can tell a wrong password from a damaged
        // payload.
        const auto check = eng::crypto::seal(*key, header.keyCheckIv, label, {});
        EXPECT_TRUE(check && check->size() == header.keyCheck.size());
        if (!check) return {};
        std::copy(check->begin(), check->end(), header.keyCheck.begin());
        const auto full = encodeHeader(header);
        Bytes head(full.begin(), full.end());
        if (version == 1) head.resize(headerSizeV1);  // the layout of earlier builds: no key check
        // The version is stored low byte first: 0x4000 becomes 0x00, 0x40. It is patched into the
        // encoded header, and the header is cut for version 1, before the seal below, which covers
        // these bytes exactly as they will stand in the file.
        head[versionOffset] = static_cast<std::uint8_t>(version);
        head[versionOffset + 1] = static_cast<std::uint8_t>(version >> 8);
        const auto sealed = eng::crypto::seal(
            *key, header.iv, head,
            eng::crypto::ByteView(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()));
        EXPECT_TRUE(sealed);
        if (!sealed) return {};
        // The header stays readable in front of the sealed payload: the reader needs the salt, the
        // iteration count and the IV from it before it can decrypt anything.
        head.insert(head.end(), sealed->begin(), sealed->end());
        return head;
    }

    // Public along with the path helpers, because the case tables hold functions taking a plain
    // StoreTest&. The test bodies belong to derived classes, which could not reach protected
    // members through such a reference.
    test::TempDir dir;
    std::vector<std::string> lines;

  private:
    eng::log::Sink previousSink_;
};

// Suite names start with "store" so `ctest -R store` finds them.
using StoreValues = StoreTest;
using StoreFile = StoreTest;
using StoreRecovery = StoreTest;

// ---------------------------------------------------------------------------------------------
// Values

// Floats compare by bits, so -0.0 against 0.0 counts as a difference; NaN equals NaN.
bool same(float a, float b) {
    // NaN has to be settled before the bits are compared, since two NaNs may carry different bits
    // and which one it was is of no interest.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    std::uint32_t x, y;
    // Copying the bytes is the well-defined way to see a float's bits. 0.0f gives 0x00000000 and
    // -0.0f gives 0x80000000, which differ here although 0.0f == -0.0f holds.
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}
// Compares element by element with the float rule above, since a plain == would call an array
// holding NaN unequal to itself. The form of std::equal with both ends also returns false for
// different lengths.
bool same(const eng::FloatArray& a, const eng::FloatArray& b) {
    return std::equal(a.values.begin(), a.values.end(), b.values.begin(), b.values.end(),
                      [](float x, float y) { return same(x, y); });
}
// The two overloads above are not templates and so win for float and FloatArray; the remaining
// stored types land here and use their own ==.
template <class T>
bool same(const T& a, const T& b) {
    return a == b;
}

// Hides the value's type behind two functions, so that cases of different types fit into one list.
// `save` runs on the first store and `check` on the one opened afterwards.
struct RoundTrip {
    std::string key;
    std::function<bool(Store&)> save;
    std::function<void(const Store&)> check;
};

// Both functions keep their own copy of the value, so the check needs nothing from the store that
// saved it. T decides the expected type tag, which is why text cases pass a std::string and not a
// literal.
template <class T>
RoundTrip roundTrip(std::string key, T value) {
    return {key, [key, value](Store& s) { return s.save(key, value); },
            [key, value](const Store& s) {
                EXPECT_EQ(s.typeOf(key), eng::storeTypeOf<T>);
                EXPECT_TRUE(same(s.load<T>(key), value));
            }};
}

// Keys must be unique: the test compares the number of stored keys with the number of cases, and a
// repeated key would overwrite the earlier value.
std::vector<RoundTrip> everyType() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::int32_t minInt = std::numeric_limits<std::int32_t>::min();
    const std::int32_t maxInt = std::numeric_limits<std::int32_t>::max();
    // Some values are not what they look like. 16777217.0f is already rounded to 16777216 by the
    // compiler, 1e-45f becomes the smallest subnormal, and the text with a NUL needs its length of
    // 12 (6 + 1 + 5), without which the string would end at "before".
    return {
        roundTrip<std::int32_t>("int zero", 0),
        roundTrip<std::int32_t>("int negative", -1),
        roundTrip<std::int32_t>("int min", minInt),
        roundTrip<std::int32_t>("int max", maxInt),
        roundTrip("float tenth", 0.1f),
        roundTrip("float pi", 3.14159274f),
        roundTrip("float negative zero", -0.0f),
        roundTrip("float smallest subnormal", std::numeric_limits<float>::denorm_min()),
        roundTrip("float smallest normal", FLT_MIN),
        roundTrip("float max", FLT_MAX),
        roundTrip("float lowest", -FLT_MAX),
        roundTrip("float epsilon", FLT_EPSILON),
        roundTrip("float infinity", inf),
        roundTrip("float minus infinity", -inf),
        roundTrip("float nan", nan),
        roundTrip("bool true", true),
        roundTrip("bool false", false),
        roundTrip("string empty", std::string()),
        roundTrip("string chinese", std::string("守护偶像，抵御第七波")),
        roundTrip("string japanese", std::string("アイドルを守れ！ひらがな・カタカナ")),
        roundTrip("string emoji", std::string("🎤✨")),
        roundTrip("string escapes", std::string("\"quoted\" back\\slash\nline\ttab")),
        roundTrip("string embedded nul", std::string("before\0after", 12)),
        roundTrip("称号", std::string("key in Chinese")),
        roundTrip("date leap day", eng::DateTime{2024, 2, 29, 23, 59, 59}),
        roundTrip("date early", eng::DateTime{1, 1, 1, 0, 0, 0}),
        roundTrip("date now", eng::DateTime::now()),
        roundTrip("int list empty", eng::IntList{}),
        roundTrip("int list", eng::IntList{{3, -2, maxInt, minInt}}),
        roundTrip("int array list empty", eng::IntArrayList{}),
        roundTrip("int array list", eng::IntArrayList{{{}, {1, 2}, {-3}}}),
        roundTrip("int array empty", eng::IntArray{}),
        roundTrip("int array", eng::IntArray{{5, 6, 7}}),
        roundTrip("float array empty", eng::FloatArray{}),
        roundTrip("float array", eng::FloatArray{{0.1f, -0.0f, nan, -inf, 1e-45f, 16777217.0f}}),
        roundTrip("int map empty", eng::IntMap{}),
        roundTrip("int map", eng::IntMap{{{-1, 10}, {0, 0}, {maxInt, minInt}}}),
        roundTrip("string list empty", eng::StringList{}),
        roundTrip("string list", eng::StringList{{"", "偶像", "スター", "plain"}}),
    };
}

TEST_F(StoreValues, EveryTypeRoundTripsThroughTheFile) {
    // Built once and used for both saving and checking. A second call would take a new
    // DateTime::now(), which might no longer equal the one saved.
    const auto cases = everyType();
    {
        Store store = reopen(Result::fresh);
        for (const auto& c : cases) EXPECT_TRUE(c.save(store)) << c.key;
    }
    const Store store = reopen(Result::loaded);
    // Catches keys that were lost or added on the way, which checking the cases one by one would
    // not show for additions.
    EXPECT_EQ(store.keysAndTypes().size(), cases.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        c.check(store);
    }
}

TEST_F(StoreValues, SavingAgainReplacesTheValueAndItsType) {
    // Both saves carry a 7, so the value's content gives no hint. The reopened store must report
    // the array and refuse the int, which shows that the second save replaced the type tag too.
    Store store = reopen(Result::fresh);
    ASSERT_TRUE(store.save("slot", 7));
    ASSERT_TRUE(store.save("slot", eng::IntArray{{7}}));
    const Store again = reopen(Result::loaded);
    EXPECT_EQ(again.load<eng::IntArray>("slot"), eng::IntArray{{7}});
    EXPECT_THROW(again.load<std::int32_t>("slot"), eng::StoreError);
}

// Pairs that look alike as JSON: the saved type tag, not the value's shape, decides.
struct Mismatch {
    const char* name;
    std::function<void(Store&)> save;
    std::function<void(const Store&)> load;
    // The same request as `load`, made through tryLoad(), which must answer a wrong type with an
    // empty optional where load() throws.
    std::function<bool(const Store&)> tryLoadIsEmpty;
    eng::StoreType stored, asked;
};

// Stored could be deduced from the value but Asked appears in no parameter, so both are named at
// each use. They also supply the two type tags expected in the error message.
template <class Stored, class Asked>
Mismatch mismatch(const char* name, Stored value) {
    return {name,
            [value](Store& s) { ASSERT_TRUE(s.save("k", value)); },
            [](const Store& s) { (void)s.load<Asked>("k"); },
            [](const Store& s) { return !s.tryLoad<Asked>("k").has_value(); },
            eng::storeTypeOf<Stored>,
            eng::storeTypeOf<Asked>};
}

TEST_F(StoreValues, AKeyIsNeverReadAsAnotherTypeEvenAfterReopening) {
    const Mismatch cases[] = {
        mismatch<eng::IntList, eng::IntArray>("int list as int array", eng::IntList{{1, 2}}),
        mismatch<eng::IntArray, eng::IntList>("int array as int list", eng::IntArray{{1, 2}}),
        mismatch<eng::IntArray, eng::FloatArray>("int array as floats", eng::IntArray{{1, 2}}),
        mismatch<std::int32_t, float>("int as float", 1),
        mismatch<std::int32_t, bool>("int as bool", 1),
        mismatch<float, std::int32_t>("float as int", 2.0f),
        mismatch<eng::IntArrayList, eng::IntMap>("pairs as map", eng::IntArrayList{{{1, 2}}}),
        mismatch<eng::IntMap, eng::IntArrayList>("map as pairs", eng::IntMap{{{1, 2}}}),
        mismatch<std::string, eng::StringList>("string as list", std::string("a")),
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the key "k" and each expects a fresh store, so the whole directory goes
        // first. The store of the previous round is already closed by then, and removing a
        // directory that is not there is no error.
        fs::remove_all(mainFile().parent_path());
        {
            Store store = reopen(Result::fresh);
            c.save(store);
        }
        const Store store = reopen(Result::loaded);
        EXPECT_EQ(store.typeOf("k"), c.stored);
        // Written out instead of EXPECT_THROW because the message is examined: it has to name the
        // key in quotes, the type it holds and the type asked for.
        try {
            c.load(store);
            ADD_FAILURE() << "no StoreError";
        } catch (const eng::StoreError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("\"k\""), std::string::npos) << what;
            EXPECT_NE(what.find(std::string("holds ") + eng::typeName(c.stored)), std::string::npos)
                << what;
            EXPECT_NE(what.find(std::string("asked for ") + eng::typeName(c.asked)),
                      std::string::npos)
                << what;
        }
        EXPECT_TRUE(c.tryLoadIsEmpty(store));
    }
}

TEST_F(StoreValues, RemoveAndExistsAndMissingKeys) {
    {
        Store store = reopen(Result::fresh);
        EXPECT_FALSE(store.exists("coins"));
        EXPECT_FALSE(store.tryLoad<std::int32_t>("coins").has_value());
        ASSERT_TRUE(store.save("coins", 40));
        ASSERT_TRUE(store.save("stage", 3));
        EXPECT_TRUE(store.exists("coins"));
        // remove() answers whether there was something to remove, so the same call is true here
        // and false two lines on.
        EXPECT_TRUE(store.remove("coins"));
        EXPECT_FALSE(store.exists("coins"));
        EXPECT_FALSE(store.remove("coins"));
    }
    // The removal has to be on disk too: after reopening, "coins" is still gone while "stage",
    // saved alongside it, is intact.
    const Store store = reopen(Result::loaded);
    EXPECT_FALSE(store.exists("coins"));
    EXPECT_EQ(store.load<std::int32_t>("stage"), 3);
    try {
        (void)store.load<std::int32_t>("coins");
        ADD_FAILURE() << "no StoreError";
    } catch (const eng::StoreError& e) {
        // The message for a missing key has to name the key and the type asked for, as there is no
        // stored type to report.
        const std::string what = e.what();
        EXPECT_NE(what.find("\"coins\""), std::string::npos) << what;
        EXPECT_NE(what.find("int"), std::string::npos) << what;
    }
}

TEST_F(StoreValues, ValuesThatCannotBeWrittenAreRefusedBeforeAnythingChanges) {
    Store store = reopen(Result::fresh);
    ASSERT_TRUE(store.save("kept", 1));
    // Each write uses a new IV, so equal bytes at the end of the test prove that no write took
    // place at all, not merely that the contents stayed the same.
    const Bytes before = readBytes(mainFile());
    // Four ways to be refused: bytes that occur nowhere in UTF-8, a list whose second item is a
    // lead byte with nothing after it, a key that stops after two bytes of a three-byte character,
    // and an empty key. One bad item is enough to refuse the whole list.
    EXPECT_THROW(store.save("bad text", std::string("\xff\xfe")), eng::StoreError);
    EXPECT_THROW(store.save("bad list", eng::StringList{{"ok", "\xc3"}}), eng::StoreError);
    EXPECT_THROW(store.save(std::string("\xe6\x97"), 1), eng::StoreError);
    EXPECT_THROW(store.save("", 1), eng::StoreError);
    EXPECT_FALSE(store.exists("bad text"));
    EXPECT_FALSE(store.exists("bad list"));
    EXPECT_EQ(store.keysAndTypes().size(), 1u);
    EXPECT_EQ(readBytes(mainFile()), before);
}

TEST_F(StoreValues, DumpShowsKeysTypesAndValuesButNoSecret) {
    Store store = reopen(Result::fresh);
    ASSERT_TRUE(store.save("coins", 12));
    ASSERT_TRUE(store.save("speed", 1.5f));
    ASSERT_TRUE(store.save("owned", eng::IntList{{4, 2}}));
    ASSERT_TRUE(store.save("title", "星の守り手"));  // a literal is text, not a bool
    const auto dump = store.dump();
    EXPECT_EQ(dump["coins"]["type"], "int");
    EXPECT_EQ(dump["coins"]["value"], 12);
    // 1.5 has an exact binary form, so the float and the double compare equal. A value such as
    // 0.1f would not equal 0.1 here.
    EXPECT_EQ(dump["speed"]["value"], 1.5);
    EXPECT_EQ(dump["owned"]["type"], "list<int>");
    EXPECT_EQ(dump["owned"]["value"], nlohmann::ordered_json::array({4, 2}));
    EXPECT_EQ(dump["title"]["type"], "string");
    EXPECT_EQ(dump["title"]["value"], "星の守り手");
    const std::string text = dump.dump();
    EXPECT_EQ(text.find(kPassword), std::string::npos);
    // Sorted by key, not in the order of saving: "speed" was saved before "owned" but comes after
    // it.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"coins", "int"}, {"owned", "list<int>"}, {"speed", "float"}, {"title", "string"}};
    EXPECT_EQ(store.keysAndTypes(), expected);
}

// ---------------------------------------------------------------------------------------------
// The file

TEST_F(StoreFile, TheFileIsEncryptedWithAFreshIvEveryWrite) {
    Store store = reopen(Result::fresh);
    ASSERT_TRUE(store.save("visible-key", std::string("PLAIN-MARKER-42")));
    // The same value is saved twice on purpose. Main file and backup then hold identical contents,
    // so their lengths must match and a difference between them can come only from the encryption.
    ASSERT_TRUE(store.save("visible-key", std::string("PLAIN-MARKER-42")));
    const Bytes main = readBytes(mainFile());
    const Bytes backup = readBytes(backupFile());
    // Checked with ASSERT because the IV is cut out of both files by offset below; a shorter file
    // would be read past its end.
    ASSERT_GE(main.size(), eng::savefile::minimumFileSize);
    ASSERT_EQ(main.size(), backup.size());
    EXPECT_TRUE(std::equal(eng::savefile::magic.begin(), eng::savefile::magic.end(), main.begin()));
    for (const Bytes* file : {&main, &backup}) {
        EXPECT_FALSE(contains(*file, "PLAIN-MARKER-42"));
        EXPECT_FALSE(contains(*file, "visible-key"));
        EXPECT_FALSE(contains(*file, kPassword));
    }
    const auto iv = [](const Bytes& b) {
        const auto at = b.begin() + eng::savefile::ivOffset;
        return Bytes(at, at + eng::crypto::ivSize);
    };
    EXPECT_NE(iv(main), iv(backup));
    EXPECT_NE(main, backup);
}

TEST_F(StoreFile, AFreshStoreCreatesItsDirectoryAndWritesNothingUntilASave) {
    Store store;
    // Two levels are missing under the temporary directory, so the open has to create the parents
    // as well as the last one.
    auto s = settings();
    s.dataDir = dir.path() / "nested" / "deeper";
    ASSERT_EQ(store.open(s), Result::fresh);
    EXPECT_TRUE(fs::is_directory(s.dataDir));
    // Only the empty lock file that keeps a second game from writing.
    std::vector<fs::path> entries(fs::directory_iterator(s.dataDir), fs::directory_iterator{});
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].filename(), "profile.sav.lock");
    EXPECT_EQ(fs::file_size(entries[0]), 0u);
    ASSERT_TRUE(store.save("a", 1));
    EXPECT_TRUE(fs::exists(s.dataDir / "profile.sav"));
    // The temporary file must be gone after a successful save, since its final step renames it to
    // the main file.
    EXPECT_FALSE(fs::exists(s.dataDir / "profile.sav.tmp"));
}

// Runs `act` on a full disk, as far as this process can tell: no file may grow past a few
// bytes. (A read-only directory would not do: the tests may run as root.)
void onAFullDisk(const std::function<void()>& act) {
    // Growing past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails with an error code as it would on a full disk.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit tiny = old;
    // Only the soft limit is lowered, so it can be raised again without privileges. Of a longer
    // write at most the first 16 bytes get through, and the next attempt fails. The limit holds
    // for the whole process, so `act` should do no more than the write being tested, and must
    // return normally for the old limit to come back.
    tiny.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    act();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
}

TEST_F(StoreFile, ASaveThatCannotBeWrittenKeepsTheValueAndTheOldFile) {
    Store store = reopen(Result::fresh);
    ASSERT_TRUE(store.save("x", 1));
    // Drops the earlier lines, so that the temporary file's path found below comes from the failed
    // save.
    lines.clear();
    bool saved = true;
    onAFullDisk([&] { saved = store.save("x", 2); });
    EXPECT_FALSE(saved);
    EXPECT_TRUE(logged(tempFile().string()));
    EXPECT_FALSE(fs::exists(tempFile()));
    // Memory and disk part ways here: the store keeps the new 2, while a second store opened on
    // the untouched file reads 1.
    EXPECT_EQ(store.load<std::int32_t>("x"), 2);
    EXPECT_EQ(reopen(Result::loaded).load<std::int32_t>("x"), 1);

    // A save writes the store's whole contents, so saving "y" also brings out the x = 2 that the
    // failed write left in memory.
    ASSERT_TRUE(store.save("y", 3));
    const Store again = reopen(Result::loaded);
    EXPECT_EQ(again.load<std::int32_t>("x"), 2);
    EXPECT_EQ(again.load<std::int32_t>("y"), 3);
}

TEST_F(StoreFile, ABatchWritesItsSavesOnceWhenTheLastBatchEnds) {
    Store store = reopen(Result::fresh);
    ASSERT_TRUE(store.save("kept", 1));
    const Bytes before = readBytes(mainFile());
    {
        // The inner batch ends at its own brace while the outer one is open, and that must not
        // cause a write. Three changes are made inside it and one after it; all four wait for the
        // end of `outer`.
        Store::Batch outer = store.batch();
        {
            Store::Batch inner = store.batch();
            EXPECT_TRUE(store.save("kills", 1));
            EXPECT_TRUE(store.save("kills", 2));
            EXPECT_TRUE(store.remove("kept"));
            EXPECT_EQ(store.load<std::int32_t>("kills"), 2);  // in memory at once
        }
        EXPECT_TRUE(store.save("wave", 7));
        // Nothing reached the disk yet: the file and its backup are the ones of before.
        EXPECT_EQ(readBytes(mainFile()), before);
        EXPECT_FALSE(fs::exists(backupFile()));
    }
    // One write: the file before it is now the backup.
    EXPECT_EQ(readBytes(backupFile()), before);
    const Store again = reopen(Result::loaded);
    EXPECT_EQ(again.load<std::int32_t>("kills"), 2);
    EXPECT_EQ(again.load<std::int32_t>("wave"), 7);
    EXPECT_FALSE(again.exists("kept"));
}

TEST_F(StoreFile, ABatchWithoutSavesWritesNothingAndAFailedBatchWriteIsLogged) {
    Store store = reopen(Result::fresh);
    { Store::Batch idle = store.batch(); }
    EXPECT_FALSE(fs::exists(mainFile()));

    ASSERT_TRUE(store.save("x", 1));
    lines.clear();
    Store::Batch batch = store.batch();
    // Inside a batch the result says only that the change was accepted. The write comes later,
    // when its failure can no longer be returned here, so the log is where it must show up.
    EXPECT_TRUE(store.save("x", 2));  // on its way
    onAFullDisk([&] {  // the batch's write meets it
        // Ending twice must count as once. If it did not, the save of "y" further down might not
        // be written at once, and that is checked by reopening.
        batch.end();
        batch.end();
    });
    EXPECT_TRUE(logged(tempFile().string()));
    EXPECT_EQ(reopen(Result::loaded).load<std::int32_t>("x"), 1);

    // Saves after the batch write at once again, and carry what the failed write lost.
    ASSERT_TRUE(store.save("y", 3));
    const Store again = reopen(Result::loaded);
    EXPECT_EQ(again.load<std::int32_t>("x"), 2);
    EXPECT_EQ(again.load<std::int32_t>("y"), 3);
}

TEST_F(StoreFile, SavingBeforeOpenFailsButKeepsTheValue) {
    Store store;
    // With no directory or password there is nothing to write to, so the save reports false, yet
    // the value can be loaded back from memory.
    EXPECT_FALSE(store.save("early", 5));
    EXPECT_EQ(store.load<std::int32_t>("early"), 5);
}

TEST_F(StoreFile, SettingsWithoutAPlaceAreRefused) {
    Store store;
    auto s = settings();
    // The name climbs out of the data directory: data/../escape.sav would land beside it. The open
    // must refuse such settings, later saves must fail, and no file may appear at that place.
    s.fileName = "../escape.sav";
    EXPECT_EQ(store.open(s), Result::unreadable);
    EXPECT_FALSE(store.save("a", 1));
    EXPECT_FALSE(fs::exists(dir.path() / "escape.sav"));
}

// ---------------------------------------------------------------------------------------------
// Damage and recovery

struct Damage {
    const char* name;
    // Given the path only when it runs, so the same damage can be applied to the main file or to
    // the backup.
    std::function<void(const fs::path&)> apply;
};

// GoogleTest finds this by argument type and uses it to show the parameter in messages; without it
// the struct would be printed as raw bytes.
void PrintTo(const Damage& d, std::ostream* os) {
    *os << d.name;
}

// The offset is computed from the file's size, so that places counted from the end can be named
// too; it must be below that size. XOR with 0x40 turns one bit, so the byte surely changes, for
// example 0x00 to 0x40.
Damage flipByte(const char* name, std::function<std::size_t(std::size_t)> at) {
    return {name, [at](const fs::path& p) {
                Bytes b = readBytes(p);
                b[at(b.size())] ^= 0x40;
                writeBytes(p, b);
            }};
}
Damage truncateTo(const char* name, std::function<std::size_t(std::size_t)> length) {
    return {name, [length](const fs::path& p) { fs::resize_file(p, length(fs::file_size(p))); }};
}

std::vector<Damage> damages() {
    using namespace eng::savefile;
    // Turns a constant into a function of the size that ignores the size, the form flipByte() and
    // truncateTo() expect.
    auto fixed = [](std::size_t v) { return [v](std::size_t) { return v; }; };
    // Between them the cases touch the header fields, both ends and the middle of the sealed part,
    // and lengths around the borders. The middle is (headerSize + n) / 2, halfway between the end
    // of the header and the end of a file of n bytes. Names hold letters only, because they become
    // part of the test names.
    return {
        flipByte("magic", fixed(0)),
        flipByte("iterationsLow", fixed(iterationsOffset)),
        flipByte("iterationsHigh", fixed(iterationsOffset + 3)),
        flipByte("salt", fixed(saltOffset + 5)),
        flipByte("iv", fixed(ivOffset + 11)),
        // A damaged key check must not pass for another password: the backup, with the same
        // salt, opens under the key, so the main file was this player's.
        flipByte("keyCheckIv", fixed(keyCheckIvOffset + 2)),
        flipByte("keyCheck", fixed(keyCheckOffset + 7)),
        flipByte("ciphertextFirst", fixed(headerSize)),
        flipByte("ciphertextMiddle", [](std::size_t n) { return (headerSize + n) / 2; }),
        flipByte("tagLast", [](std::size_t n) { return n - 1; }),
        truncateTo("truncatedToZero", fixed(0)),
        truncateTo("truncatedToOne", fixed(1)),
        truncateTo("truncatedInHeader", fixed(headerSize - 1)),
        truncateTo("truncatedToHeader", fixed(headerSize)),
        truncateTo("truncatedInTag", [](std::size_t n) { return n - 1; }),
        truncateTo("truncatedToHalf", [](std::size_t n) { return n / 2; }),
        {"extraByte",
         [](const fs::path& p) {
             Bytes b = readBytes(p);
             b.push_back(0);
             writeBytes(p, b);
         }},
        {"deleted", [](const fs::path& p) { fs::remove(p); }},
    };
}

// Returns a copy, as the list searched is temporary. A misspelt name throws, so it cannot quietly
// turn into a case without damage.
Damage damageNamed(std::string_view name) {
    for (auto& d : damages()) {
        if (name == d.name) return d;
    }
    throw std::logic_error("no such damage");
}

class StoreDamageTest : public StoreTest, public ::testing::WithParamInterface<Damage> {};
using StoreDamagedMain = StoreDamageTest;

TEST_P(StoreDamagedMain, ADamagedMainFileFallsBackToTheBackupAndIsKeptAside) {
    writeTwoGenerations();
    GetParam().apply(mainFile());
    // One of the cases deletes the file. Then nothing can be moved aside, and the log is expected
    // to name the backup instead of the main file.
    const bool deleted = !fs::exists(mainFile());
    const Bytes damaged = deleted ? Bytes() : readBytes(mainFile());
    lines.clear();

    Store store = reopen(Result::recoveredFromBackup);
    EXPECT_EQ(store.load<std::int32_t>("generation"), 1);
    EXPECT_EQ(store.load<std::string>("note"), "日本語のメモ");
    EXPECT_TRUE(logged(deleted ? backupFile().string() : mainFile().string()));

    // The first save after the recovery is what has to deal with the damaged file. It moves it
    // aside byte for byte, writes the new main file and leaves the backup alone.
    ASSERT_TRUE(store.save("generation", 3));
    EXPECT_EQ(reopen(Result::loaded).load<std::int32_t>("generation"), 3);
    const auto aside = asideContents();
    if (deleted) {
        EXPECT_TRUE(aside.empty());
    } else {
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(aside[0], damaged);
    }
    // The good backup was not replaced by the damaged file.
    fs::remove(mainFile());
    // An ordinary save would have made the previous main file the backup. Here that file was the
    // damaged one, so the backup must still hold generation 1 after generation 3 was saved.
    EXPECT_EQ(reopen(Result::recoveredFromBackup).load<std::int32_t>("generation"), 1);
}

INSTANTIATE_TEST_SUITE_P(damage, StoreDamagedMain, ::testing::ValuesIn(damages()),
                         [](const auto& info) { return std::string(info.param.name); });

// Both files bad: the store starts empty, and the bad files survive the next save.
struct BothBad {
    const char* name;
    // The paths are not stored here; the test pairs `main` and `backup` with the fixture's two
    // files.
    std::optional<Damage> main, backup;  // nullopt: deleted
};

void PrintTo(const BothBad& c, std::ostream* os) {
    *os << c.name;
}

class StoreBothBadTest : public StoreTest, public ::testing::WithParamInterface<BothBad> {};
using StoreBothFilesBad = StoreBothBadTest;

TEST_P(StoreBothFilesBad, StartsEmptyAndMovesTheBadFilesAsideBeforeWriting) {
    writeTwoGenerations();
    const auto& c = GetParam();
    std::vector<Bytes> bad;
    // The main file comes first, so bad.front() is the main file's content when that was damaged
    // and bad.back() the backup's when that was. With a single damaged file both are the same
    // element.
    for (const auto& [damage, path] :
         {std::pair(c.main, mainFile()), std::pair(c.backup, backupFile())}) {
        if (damage) {
            damage->apply(path);
            bad.push_back(readBytes(path));
        } else {
            fs::remove(path);
        }
    }
    // Someone's earlier rescued copy must not be overwritten by the new ones.
    const fs::path earlier = dir.path() / "data" / "profile.sav.unreadable-1";
    // Takes number 1 in advance, so the files moved aside have to find other numbers.
    writeBytes(earlier, Bytes{'o', 'l', 'd'});

    Store store = reopen(Result::unreadable);
    EXPECT_TRUE(store.keysAndTypes().empty());
    EXPECT_FALSE(store.exists("generation"));
    // Nothing on disk changes before a save.
    if (c.main) {
        EXPECT_EQ(readBytes(mainFile()), bad.front());
    }
    if (c.backup) {
        EXPECT_EQ(readBytes(backupFile()), bad.back());
    }

    ASSERT_TRUE(store.save("fresh", 1));
    EXPECT_EQ(readBytes(earlier), (Bytes{'o', 'l', 'd'}));
    const auto aside = asideContents();
    // The one more is the earlier copy: with both files flipped there are 2 + 1 = 3 entries, and
    // with one damaged and one deleted 1 + 1 = 2.
    EXPECT_EQ(aside.size(), bad.size() + 1);
    for (const auto& b : bad) EXPECT_NE(std::find(aside.begin(), aside.end(), b), aside.end());

    const Store again = reopen(Result::loaded);
    EXPECT_EQ(again.load<std::int32_t>("fresh"), 1);
    EXPECT_FALSE(again.exists("generation"));
}

// At least one file is present in each case. With both deleted the directory would look new, and
// the open would be fresh instead of unreadable.
INSTANTIATE_TEST_SUITE_P(damage, StoreBothFilesBad,
                         ::testing::Values(BothBad{"bothFlipped", damageNamed("tagLast"),
                                                   damageNamed("ciphertextFirst")},
                                           BothBad{"mainEmptiedBackupDeleted",
                                                   damageNamed("truncatedToZero"), std::nullopt},
                                           BothBad{"mainDeletedBackupTruncated", std::nullopt,
                                                   damageNamed("truncatedToHalf")}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreRecovery, AWrongPasswordFailsCleanlyAndTheRightOneStillOpens) {
    writeTwoGenerations();
    const Bytes main = readBytes(mainFile());
    const Bytes backup = readBytes(backupFile());
    lines.clear();
    {
        Store store;
        // Starts with a value the check below rejects: if open() threw, the assignment would not
        // happen and the comparison would fail as well.
        Result result = Result::loaded;
        // Both files are whole, but their key checks do not match this password, so the result
        // must be foreign and not unreadable. The difference matters, because an unreadable save
        // may be moved aside and replaced by the next save, while a foreign one must stay.
        EXPECT_NO_THROW(result = store.open(settings("not-the-password-5150")));
        EXPECT_EQ(resultName(result), std::string("foreign"));
        EXPECT_TRUE(store.keysAndTypes().empty());
        EXPECT_TRUE(logged(mainFile().string()));
        EXPECT_FALSE(logged("not-the-password-5150"));
        // Another build's save is never written over.
        EXPECT_FALSE(store.save("generation", 99));
        // The refused save still takes effect in memory, and saveBlock() gives the reason it does
        // not reach the disk.
        EXPECT_EQ(store.load<std::int32_t>("generation"), 99);
        EXPECT_EQ(store.saveBlock(), Store::SaveBlock::foreign);
    }
    // Looked at after the scope has ended, so closing the store is covered as well: nothing moved
    // aside, both files unchanged, and the right password opens them.
    EXPECT_TRUE(asideContents().empty());
    EXPECT_EQ(readBytes(mainFile()), main);
    EXPECT_EQ(readBytes(backupFile()), backup);
    EXPECT_EQ(reopen(Result::loaded).load<std::int32_t>("generation"), 2);
}

TEST_F(StoreFile, DefaultSettingsUseTheBuildPassword) {
    const auto s = Store::defaultSettings();
    EXPECT_EQ(s.password, build::storePassword);
    EXPECT_EQ(s.fileName, "profile.sav");
    EXPECT_EQ(s.dataDir, eng::defaultDataDir());
}

// Payloads that decrypt but are not what a save holds: the file counts as unreadable.
TEST_F(StoreRecovery, ContentsThatAreNotAValidSaveFallBackToTheBackup) {
    struct Case {
        const char* name;
        std::string payload;
        Result expected;
    };
    // The first row is the control: it shows that the store accepts files made by sealedFile(), so
    // the refusals below are due to the contents. Several rows lie just past a limit: 2147483648
    // is one more than the largest 32-bit int, 1e300 is far above the largest float, and the huge
    // integer does not fit in 64 bits.
    const Case cases[] = {
        {"well formed", R"({"values":{"generation":{"type":"int","value":9}}})", Result::loaded},
        {"not json", "this is not json", Result::recoveredFromBackup},
        {"no values", "{}", Result::recoveredFromBackup},
        {"values not an object", R"({"values":[1]})", Result::recoveredFromBackup},
        // A type a newer build added: this build cannot read the file, but that one can.
        {"unknown type", R"({"values":{"k":{"type":"int64","value":1}}})", Result::foreign},
        // Numbers no double holds: nlohmann throws out_of_range, not a parse error.
        {"number beyond double", R"({"values":{"k":{"type":"float","value":1e309}}})",
         Result::recoveredFromBackup},
        {"int beyond double", R"({"values":{"k":{"type":"int","value":-1e400}}})",
         Result::recoveredFromBackup},
        {"huge integer", R"({"values":{"k":{"type":"int","value":184467440737095516150}}})",
         Result::recoveredFromBackup},
        {"fraction as int", R"({"values":{"k":{"type":"int","value":1.5}}})",
         Result::recoveredFromBackup},
        {"int too big", R"({"values":{"k":{"type":"int","value":2147483648}}})",
         Result::recoveredFromBackup},
        {"float too big", R"({"values":{"k":{"type":"float","value":1e300}}})",
         Result::recoveredFromBackup},
        {"repeated map key", R"({"values":{"k":{"type":"map<int,int>","value":[[1,2],[1,3]]}}})",
         Result::recoveredFromBackup},
        {"date without second",
         R"({"values":{"k":{"type":"datetime","value":{"year":1,"month":1,"day":1,"hour":0,"minute":0}}}})",
         Result::recoveredFromBackup},
        {"missing value", R"({"values":{"k":{"type":"bool"}}})", Result::recoveredFromBackup},
    };
    writeTwoGenerations();
    const Bytes goodBackup = readBytes(backupFile());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the directory, lock file included; the previous round's store has already been
        // closed. The good backup is then put back from memory, so each case starts from the same
        // state.
        for (const auto& entry : fs::directory_iterator(mainFile().parent_path())) {
            fs::remove(entry.path());
        }
        writeBytes(backupFile(), goodBackup);

        writeBytes(mainFile(), sealedFile(kPassword, c.payload));

        const Store store = reopen(c.expected);
        // A foreign file must not be passed over in favour of the backup. The backup beside it
        // holds generation 1, and seeing that key here would mean the store had gone back to older
        // progress.
        if (c.expected == Result::foreign) {
            EXPECT_FALSE(store.exists("generation"));
            continue;
        }
        // The number tells which file was read: 9 exists only in the well-formed payload and 1
        // only in the backup.
        EXPECT_EQ(store.load<std::int32_t>("generation"), c.expected == Result::loaded ? 9 : 1);
    }
}

// Each case leaves the files as a crash at some point of a save would.
TEST_F(StoreRecovery, ACrashDuringASaveLosesNothing) {
    struct Case {
        const char* name;
        std::function<void(StoreTest&)> crash;
        Result expected;
        int generation;
    };
    const Case cases[] = {
        {"while writing the temporary file",
         [](StoreTest& t) {
             // Half of a real save: the beginning looks right and the rest is missing. The main
             // file is complete, so it must win with generation 2.
             Bytes partial = readBytes(t.mainFile());
             partial.resize(partial.size() / 2);
             writeBytes(t.tempFile(), partial);
         },
         Result::loaded, 2},
        {"with a stray temporary file of garbage",
         [](StoreTest& t) { writeBytes(t.tempFile(), Bytes(300, 0xAB)); }, Result::loaded, 2},
        {"between the two renames",
         [](StoreTest& t) {
             // Generation 3 was written to the temporary file and the main file had
             // become the backup, but the temporary file was never renamed.
             const Bytes second = readBytes(t.mainFile());
             {
                 // The inner block closes the store before the files are rearranged. Afterwards no
                 // main file exists, the temporary file holds generation 3 and the backup
                 // generation 2, which is what the open must return: the temporary file is not
                 // read even though it is complete.
                 Store store = t.reopen(Result::loaded);
                 ASSERT_TRUE(store.save("generation", 3));
             }
             fs::rename(t.mainFile(), t.tempFile());
             writeBytes(t.backupFile(), second);
         },
         Result::recoveredFromBackup, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(mainFile().parent_path());
        writeTwoGenerations();
        c.crash(*this);

        {
            Store store = reopen(c.expected);
            EXPECT_EQ(store.load<std::int32_t>("generation"), c.generation);
            EXPECT_EQ(store.load<std::string>("note"), "日本語のメモ");
            // The open clears away the left-over temporary file, and the save after it must work
            // as usual in spite of what was found.
            EXPECT_FALSE(fs::exists(tempFile()));
            ASSERT_TRUE(store.save("generation", 4));
        }
        const Store store = reopen(Result::loaded);
        EXPECT_EQ(store.load<std::int32_t>("generation"), 4);
        EXPECT_EQ(store.load<std::string>("note"), "日本語のメモ");
    }
}

// ---------------------------------------------------------------------------------------------
// Saves this build cannot read: kept as they are, never written over, found again later

TEST_F(StoreRecovery, ASaveOfAnEarlierBuildOpensAndIsRewrittenInTheCurrentLayout) {
    // No store has been opened on the directory yet, so it has to be made by hand before the file
    // can be placed in it.
    fs::create_directories(mainFile().parent_path());
    writeBytes(mainFile(), sealedFile(kPassword, R"({"values":{"generation":{"type":"int","value":5}}})", 1));
    {
        Store store = reopen(Result::loaded);
        EXPECT_EQ(store.load<std::int32_t>("generation"), 5);
        // Reading alone leaves the old layout in place; it is this save that rewrites the file,
        // with the key check the old layout lacked.
        ASSERT_TRUE(store.save("generation", 6));
    }
    const Bytes rewritten = readBytes(mainFile());
    ASSERT_GE(rewritten.size(), eng::savefile::minimumFileSize);
    EXPECT_EQ(rewritten[eng::savefile::versionOffset], eng::savefile::formatVersion);
    EXPECT_EQ(reopen(Result::loaded).load<std::int32_t>("generation"), 6);
    // And under another password the new layout says so, rather than looking damaged.
    Store other;
    EXPECT_EQ(resultName(other.open(settings("another-build-3141"))), std::string("foreign"));
}

// What fixes the cause of each: the file must then open exactly as it was before.
struct Unreadable {
    const char* name;
    // Runs on a directory that already holds the two generations and puts it into the state to be
    // refused. The last member undoes that from the outside, without help from the store.
    std::function<void(StoreTest&)> cause;
    std::function<void(StoreTest&)> fix;
};

// Changes the two version bytes, low byte first, and does not seal the file again. Writing the old
// number back therefore restores the original file exactly.
void setVersion(const fs::path& file, std::uint16_t version) {
    Bytes b = readBytes(file);
    b[eng::savefile::versionOffset] = static_cast<std::uint8_t>(version);
    b[eng::savefile::versionOffset + 1] = static_cast<std::uint8_t>(version >> 8);
    writeBytes(file, b);
}

TEST_F(StoreRecovery, ASaveThisBuildCannotReadIsKeptUntouchedAndReadAgainOnceItCan) {
    const Unreadable cases[] = {
        {"written by a newer build",
         [](StoreTest& t) { setVersion(t.mainFile(), eng::savefile::formatVersion + 1); },
         [](StoreTest& t) { setVersion(t.mainFile(), eng::savefile::formatVersion); }},
        {"both files of a newer build",
         [](StoreTest& t) {
             setVersion(t.mainFile(), 0x4000);
             setVersion(t.backupFile(), 0x4000);
         },
         [](StoreTest& t) {
             setVersion(t.mainFile(), eng::savefile::formatVersion);
             setVersion(t.backupFile(), eng::savefile::formatVersion);
         }},
        {"holding a type of a newer build",
         [](StoreTest& t) {
             writeBytes(t.tempFile(), readBytes(t.mainFile()));  // the real save, kept by the test
             writeBytes(t.mainFile(), sealedFile(kPassword, R"({"values":{"k":{"type":"int128","value":1}}})"));
         },
         [](StoreTest& t) {
             // The newer build's file stays; the test puts the real one back to show it opens.
             writeBytes(t.mainFile(), readBytes(t.tempFile()));
             fs::remove(t.tempFile());
         }},
        {"main file written under another password, backup gone",
         [](StoreTest& t) {
             // With the backup gone, nothing in the directory opens under this test's password, so
             // there is no sign that the save belongs here.
             fs::remove(t.backupFile());
             writeBytes(t.tempFile(), readBytes(t.mainFile()));
             writeBytes(t.mainFile(), sealedFile("another-build-2718", R"({"values":{}})"));
         },
         [](StoreTest& t) { fs::rename(t.tempFile(), t.mainFile()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(mainFile().parent_path());
        writeTwoGenerations();
        c.cause(*this);
        // Taken after the cause has been applied: these bytes, not the original ones, must survive
        // the refused saves. A missing backup is recorded as empty and skipped in the comparison.
        const Bytes main = readBytes(mainFile());
        const Bytes backup = fs::exists(backupFile()) ? readBytes(backupFile()) : Bytes();
        // The test's own copy of the real save must not be taken for a left-over temporary file.
        const fs::path kept = dir.path() / "kept";
        if (fs::exists(tempFile())) fs::rename(tempFile(), kept);
        {
            // Foreign is expected even where a sound backup is at hand. In the first case it still
            // holds generation 1, and opening it would hand the player older progress while the
            // newer save lies next to it.
            Store store = reopen(Result::foreign);
            EXPECT_TRUE(store.keysAndTypes().empty());
            EXPECT_EQ(store.saveBlock(), Store::SaveBlock::foreign);
            EXPECT_FALSE(store.save("generation", 7));
            EXPECT_FALSE(store.save("other", 1));
            EXPECT_EQ(store.load<std::int32_t>("generation"), 7);  // play goes on in memory
        }
        EXPECT_EQ(readBytes(mainFile()), main);
        if (!backup.empty()) {
            EXPECT_EQ(readBytes(backupFile()), backup);
        }
        EXPECT_TRUE(asideContents().empty());
        // Goes back under the temporary name before the last step, because two of the cases fetch
        // the real save from there.
        if (fs::exists(kept)) fs::rename(kept, tempFile());
        c.fix(*this);
        EXPECT_EQ(reopen(Result::loaded).load<std::int32_t>("generation"), 2);
    }
}

// Runs `body` in a child process without root's powers, so that file permissions hold there
// too; the child's exit code comes back (0 when `body` returned true).
int asAnotherUser(const std::function<bool()>& body) {
    // The child has its own copy of memory, so a failed EXPECT inside it would be lost to the
    // parent; `body` therefore answers with a bool that becomes the exit code. The child leaves
    // through _exit(), which skips the exit handlers and buffered output it inherited.
    const pid_t child = ::fork();
    if (child == 0) {
        bool ok = true;
        // The group goes first: once the user id is given up, the process may no longer change its
        // group. If either step fails, the child exits with 3 without running `body`. When the
        // tests do not run as root, nothing needs to be given up.
        if (::geteuid() == 0) ok = ::setgid(65534) == 0 && ::setuid(65534) == 0;
        ::_exit(ok ? (body() ? 0 : 1) : 3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Codes 0, 1 and 3 come from the child itself. A death by signal is moved above 100 to stay
    // apart from them: SIGABRT, 6 on Linux, gives 106.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST_F(StoreRecovery, ASaveThatCannotBeReadForItsPermissionsIsKeptUntilItCanBe) {
    writeTwoGenerations();
    const Bytes main = readBytes(mainFile());
    const Bytes backup = readBytes(backupFile());
    // The directories on the way must be open to the other user; the two files are not.
    for (fs::path p = mainFile().parent_path(); p != p.root_path(); p = p.parent_path()) {
        std::error_code ec;
        // Search permission is added on each directory from the data directory up to the parent of
        // the temporary one, where the loop stops. Errors are ignored, since a directory owned by
        // someone else may be open already and yet refuse the change.
        fs::permissions(p, fs::perms::others_exec, fs::perm_options::add, ec);
        if (p == dir.path().parent_path()) break;
    }
    // The data directory is opened fully, so that a refusal in the child is due to the two files
    // and not to the directory around them.
    fs::permissions(mainFile().parent_path(), fs::perms::all, fs::perm_options::add);
    fs::permissions(mainFile(), fs::perms::none);
    fs::permissions(backupFile(), fs::perms::none);
    const auto s = settings();
    const int unreadable = asAnotherUser([&] {
        Store store;
        // The order counts: the open sets the state, the save must then fail, and the reason is
        // asked last. With && the first answer that is wrong ends the child with code 1.
        return store.open(s) == Result::foreign && !store.save("generation", 9) &&
               store.saveBlock() == Store::SaveBlock::foreign;
    });
    EXPECT_EQ(unreadable, 0);
    EXPECT_EQ(readBytes(mainFile()), main);
    EXPECT_EQ(readBytes(backupFile()), backup);
    EXPECT_TRUE(asideContents().empty());

    // Reading is granted to the owner and to others because the child may be either: the owner
    // when the tests run as an ordinary user, someone else when they run as root.
    fs::permissions(mainFile(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    fs::permissions(backupFile(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    const int readable = asAnotherUser([&] {
        Store store;
        return store.open(s) == Result::loaded && store.load<std::int32_t>("generation") == 2;
    });
    EXPECT_EQ(readable, 0);
}

// ---------------------------------------------------------------------------------------------
// What stands in the way of a write

TEST_F(StoreFile, WhateverStandsWhereTheSaveIsWrittenIsMovedAsideAndNoLinkIsFollowed) {
    struct Case {
        const char* name;
        // Puts the obstacle in place. `outside` is a path beside the data directory, used by the
        // cases with a link as its target.
        std::function<void(StoreTest&, const fs::path& outside)> place;
        const char* inTheWay;  // what is moved aside to <name>.in-the-way-1, if anything
    };
    const Case cases[] = {
        {"a directory at the temporary file",
         [](StoreTest& t, const fs::path&) { t.dir.write("data/profile.sav.tmp/inside.txt", "mine"); },
         "profile.sav.tmp"},
        {"a directory at the backup",
         [](StoreTest& t, const fs::path&) { t.dir.write("data/profile.sav.bak/inside.txt", "mine"); },
         "profile.sav.bak"},
        {"a dangling link at the temporary file",
         [](StoreTest& t, const fs::path& outside) { fs::create_symlink(outside, t.tempFile()); }, nullptr},
        {"a link to a file outside at the temporary file",
         [](StoreTest& t, const fs::path& outside) {
             writeBytes(outside, Bytes{'k', 'e', 'e', 'p'});
             fs::create_symlink(outside, t.tempFile());
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(mainFile().parent_path());
        const fs::path outside = dir.path() / "outside.txt";
        fs::remove(outside);
        // Called on the spot, so the first store is closed when the function returns and the next
        // one may write. The result records whether the link had a real file behind it, which
        // decides what is checked at the end.
        const bool outsideExisted = [&] {
            Store store = reopen(Result::fresh);
            EXPECT_TRUE(store.save("generation", 1));
            c.place(*this, outside);
            return fs::exists(outside);
        }();
        {
            // Placed after the open too, so it stands in the way of the write itself.
            Store store = reopen(Result::loaded);
            // The open may already have cleared the obstacle, and then it is placed again.
            // exists() follows links and is false for a dangling one, hence the separate
            // is_symlink(). A directory at the backup's place is left as it is.
            if (!fs::exists(tempFile()) && !fs::is_symlink(tempFile()) && !fs::is_directory(backupFile()))
                c.place(*this, outside);
            // Two saves, so that the second also has to turn a main file into the backup over the
            // backup left by the first.
            EXPECT_TRUE(store.save("generation", 2));
            EXPECT_TRUE(store.save("generation", 3));
        }
        EXPECT_EQ(reopen(Result::loaded).load<std::int32_t>("generation"), 3);
        if (outsideExisted) {
            // Writing through the link would have replaced this content. In the other branch, the
            // write would have created the file the dangling link points to.
            EXPECT_EQ(readBytes(outside), (Bytes{'k', 'e', 'e', 'p'}));
        } else {
            EXPECT_FALSE(fs::exists(outside));
        }
        if (c.inTheWay) {
            // For the first case this is profile.sav.tmp.in-the-way-1, and the file inside the
            // moved directory must still read "mine".
            const fs::path moved = mainFile().parent_path() / (std::string(c.inTheWay) + ".in-the-way-1");
            EXPECT_EQ(readBytes(moved / "inside.txt"), (Bytes{'m', 'i', 'n', 'e'}));
        }
        // symlink_status() looks at the entry itself; following links would let a link to a
        // regular file pass as a real backup.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(backupFile())));
    }
}

// ---------------------------------------------------------------------------------------------
// Two games on one directory

TEST_F(StoreFile, ASecondGameOnTheSameDirectoryReadsTheSaveButNeverWritesIt) {
    Store first = reopen(Result::fresh);
    ASSERT_TRUE(first.save("generation", 1));
    // A write of the first game's, on its way, must not be taken for a crash's leftover.
    writeBytes(tempFile(), Bytes{'w', 'i', 'p'});
    {
        Store second = reopen(Result::loaded);
        // The second store can read but not save, for as long as the first one lives. It must also
        // leave the temporary file alone, although a store with the directory to itself would
        // remove it at open.
        EXPECT_EQ(second.saveBlock(), Store::SaveBlock::inUse);
        EXPECT_EQ(second.load<std::int32_t>("generation"), 1);
        EXPECT_TRUE(fs::exists(tempFile()));
        EXPECT_FALSE(second.save("generation", 50));
        fs::remove(tempFile());
        ASSERT_TRUE(first.save("generation", 2));
        // Being refused is not a matter of a single moment: the second store stays blocked after
        // the first has saved again, and the value 51 must not reach the disk.
        EXPECT_FALSE(second.save("generation", 51));
    }
    EXPECT_EQ(reopen(Result::loaded).load<std::int32_t>("generation"), 2);
    EXPECT_TRUE(first.save("generation", 3));
    // Once the first game is gone, the next one writes.
    first = Store();
    // Assigning an empty store over `first` let go of the directory, so this one finds it free,
    // reads the last generation and may write.
    Store third = reopen(Result::loaded);
    EXPECT_EQ(third.saveBlock(), Store::SaveBlock::none);
    EXPECT_EQ(third.load<std::int32_t>("generation"), 3);
    EXPECT_TRUE(third.save("generation", 4));
}

// ---------------------------------------------------------------------------------------------
// kill -9 in the middle of saving

// A child (store_burst) saves a rising generation as fast as it can and tells the parent,
// through a pipe, each one whose save() returned. The parent kills it at a random moment of that
// burst and looks at the disk: the profile (or its backup) must open every time, holding a
// generation at least as new as the last one reported saved, and never newer than the one being
// saved. Nothing depends on when the kill lands, only on what is on disk after it.
TEST_F(StoreRecovery, KilledAtRandomMomentsOfASaveBurstTheProfileIsAlwaysIntact) {
    constexpr int kKills = 200;
    // A fixed seed repeats the same save counts and spin lengths on each run. Where the kill lands
    // within a save still varies with the machine's timing.
    std::mt19937 random(20240601u);
    const auto s = settings();
    int fromBackup = 0;
    std::int32_t confirmed = 0;  // the generation found on disk after the last kill
    {
        Store store = reopen(Result::fresh);
        // The child refuses to start on a fresh directory (exit code 3), so there must be a save
        // before the first round. Generation 0 matches `confirmed`, and the first child begins
        // with 1.
        ASSERT_TRUE(store.save("generation", std::int32_t{0}));
        ASSERT_TRUE(store.save("padding", std::string(4000, 'x')));  // a profile's size
    }
    for (int kill = 0; kill < kKills; ++kill) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the pipe's writing end, and the reading end is
        // closed in the child.
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        const std::string dataDir = s.dataDir.string(), from = std::to_string(confirmed);
        // The argument list wants writable char pointers, hence a string object of its own. It and
        // the strings before it must stay alive until posix_spawn() has returned.
        std::string program = IDOLGUARD_STORE_BURST;
        char* args[] = {program.data(), const_cast<char*>(dataDir.c_str()), const_cast<char*>(kPassword),
                        const_cast<char*>(from.c_str()), nullptr};
        pid_t child = 0;
        // posix_spawn() returns the error number itself, so 0 means success. The parent closes its
        // own writing end right after, without which the reading loop after the kill would wait
        // for ever instead of meeting the end of the pipe.
        const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, args, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        ASSERT_EQ(spawned, 0) << program;

        // Wait for a random number of finished saves, then a random spin more, then kill.
        const int saves = std::uniform_int_distribution<int>(1, 4)(random);
        std::int32_t reported = confirmed;
        for (int i = 0; i < saves; ++i) {
            std::int32_t g = 0;
            // Blocks until the child has finished another save. Four bytes go through a pipe in
            // one piece, so a short read means that the child has ended, not that half a number
            // came.
            if (::read(pipeFds[0], &g, sizeof g) != sizeof g) break;
            reported = g;
        }
        const int spin = std::uniform_int_distribution<int>(0, 300000)(random);
        // Storing to an atomic keeps the compiler from dropping a loop that otherwise has no
        // effect.
        std::atomic<int> spun{0};
        for (int i = 0; i < spin; ++i) spun.store(i, std::memory_order_relaxed);
        ::kill(child, SIGKILL);
        // The child must be dead before the directory is opened, or it might still be writing and
        // holding the lock. If it had stopped by itself, the code in the message would be one of
        // store_burst's own return values.
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself, code " << WEXITSTATUS(status);
        // Collects the numbers sent between the last read above and the kill, so `reported` ends
        // as the last save the child is known to have finished.
        for (std::int32_t g = 0; ::read(pipeFds[0], &g, sizeof g) == sizeof g;) reported = g;
        ::close(pipeFds[0]);

        Store store;
        // Opened directly and not through reopen(), because two results are right here: the backup
        // is used when the kill fell between the two renames.
        const Result r = store.open(s);
        ASSERT_TRUE(r == Result::loaded || r == Result::recoveredFromBackup)
            << "kill " << kill << ": " << resultName(r);
        if (r == Result::recoveredFromBackup) ++fromBackup;
        const auto g = store.tryLoad<std::int32_t>("generation");
        ASSERT_TRUE(g) << "kill " << kill;
        // Suppose 7 was the last number reported. The disk may hold 7, if save 8 had not taken
        // effect, or 8, if it had but the child died before saying so. A 6 would be a lost save,
        // and a 9 cannot have been started.
        EXPECT_GE(*g, reported) << "kill " << kill << ": a save that returned was lost";
        EXPECT_LE(*g, reported + 1) << "kill " << kill;
        EXPECT_EQ(store.load<std::string>("padding").size(), 4000u);
        // The next child counts on from what the disk holds, not from what was reported, so the
        // bounds stay exact from round to round.
        confirmed = *g;
    }
    // Recorded in the test report only; how often the backup was needed depends on timing and
    // decides nothing.
    RecordProperty("opened from the backup", fromBackup);
}

// ---------------------------------------------------------------------------------------------
// Places and times

class ScopedEnv {
  public:
    // The old value is copied into a string, because the pointer from getenv() may no longer be
    // good once the variable changes. A null `value` unsets the variable for the lifetime of the
    // object.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // A variable that was not set before is removed again; setting it to an empty text would not
    // be the same state.
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // A copy would restore the variable a second time, possibly after someone else had changed it.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(StoreDataDir, FollowsXdgDataHomeElseTheHomeDirectory) {
    struct Case {
        const char* xdg;
        const char* expected;
    };
    // An absolute path is used with the game's directory appended. Unset, empty and relative
    // values all lead to the same place under the home directory.
    const Case cases[] = {
        {"/xdg/data", "/xdg/data/idolguard"},
        {nullptr, "/home/player/.local/share/idolguard"},
        {"", "/home/player/.local/share/idolguard"},
        {"relative/data", "/home/player/.local/share/idolguard"},
    };
    const ScopedEnv home("HOME", "/home/player");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
        // Made anew in each round, so the variable is back to its former state before the next
        // case sets it.
        const ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(eng::defaultDataDir(), fs::path(c.expected));
    }
}

TEST(StoreDateTime, NowIsACalendarDate) {
    const auto now = eng::DateTime::now();
    // Depends on the machine's clock being set to 2024 or later.
    EXPECT_GE(now.year, 2024);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_GE(now.day, 1);
    EXPECT_LE(now.day, 31);
    EXPECT_LE(now.hour, 23);
    EXPECT_LE(now.minute, 59);
    // 60 is allowed because calendar time can contain a leap second.
    EXPECT_LE(now.second, 60);
}

}  // namespace
