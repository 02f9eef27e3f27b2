// The language of a first start: the system's locale names mapped to the game's four languages,
// a first start under LANG=ja_JP.UTF-8 in Japanese, a saved choice over the locale, and the
// runs that must not follow the machine's locale (tests, the bot, replays) in "sch" whatever it is.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/options.h"
#include "engine/platform/locale.h"
#include "engine/ui/label.h"
#include "game/core/local_dorvel.h"
#include "game/core/start_language.h"
#include "game/core/tools.h"
#include "support/temp_dir.h"

namespace {

TEST(StartLanguage, LocaleNamesMapToTheGamesLanguages) {
    // An empty optional marks a locale the game has no language for. Chinese splits by region or
    // script: TW, HK, MO and Hant give "tch", while CN, SG, Hans and a bare "zh" give "sch".
    // "EN_us" pins that case does not matter, and "jav_ID" that the whole language part must
    // match, since its first two letters alone would pass for "ja".
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"zh_CN.UTF-8", "sch"}, {"zh_SG", "sch"},       {"zh", "sch"},          {"zh-Hans-CN", "sch"},
        {"zh_TW.UTF-8", "tch"}, {"zh_HK.Big5", "tch"},  {"zh_MO", "tch"},       {"zh-Hant", "tch"},
        {"zh-TW", "tch"},       {"ja_JP.UTF-8", "jp"},  {"ja", "jp"},           {"ja-JP", "jp"},
        {"en_US.UTF-8", "en"},  {"en-GB", "en"},        {"en", "en"},           {"EN_us", "en"},
        {"fr_FR.UTF-8", {}},    {"C", {}},              {"C.UTF-8", {}},        {"POSIX", {}},
        {"", {}},               {"de_DE@euro", {}},     {"jav_ID", {}},
    };
    for (const auto& [locale, language] : cases)
        EXPECT_EQ(game::languageForLocale(locale), language) << locale;
}

TEST(StartLanguage, TheFirstLocaleTheGameSpeaksWinsElseSimplifiedChinese) {
    // The list is in order of preference: "fr-FR" maps to nothing and is passed over, then "ja-JP"
    // settles it before "en-US" is looked at.
    EXPECT_EQ(game::startLanguageFor({"fr-FR", "ja-JP", "en-US"}), "jp");
    EXPECT_EQ(game::startLanguageFor({"de", "fr"}), "sch");
    EXPECT_EQ(game::startLanguageFor({}), "sch");
}

TEST(StartLanguage, OnlyAPersonsGameFollowsTheSystem) {
    struct Case {
        const char* what;
        app::Options options;
        bool follows;
    };
    app::Options person, headless, bot, replay, simulation;
    // Each of these differs from the defaults in one field, so each case shows that this field
    // alone is enough to stop following the system.
    headless.headless = true;
    bot.autoplay = "story";
    replay.replay = "run.json";
    simulation.simulate = 4;
    const Case cases[] = {{"a window", person, true},
                          {"headless", headless, false},
                          {"the bot", bot, false},
                          {"a replay", replay, false},
                          {"a simulation", simulation, false}};
    for (const Case& c : cases) EXPECT_EQ(app::followsSystemLanguage(c.options), c.follows) << c.what;
}

// The environment of one test, put back after it.
class Environment {
public:
    // Notes the present value before changing it, with an empty optional for a variable that was
    // not set, so the destructor can tell unset from set to nothing. The old value is copied into
    // a string because the pointer from getenv may not outlast the next setenv. A null `value`
    // removes the variable.
    void set(const char* name, const char* value) {
        const char* was = std::getenv(name);
        saved_.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~Environment() {
        // Undone newest first, so a variable set twice ends at its oldest value: going from A to B
        // to C saves A then B, and B is put back before A.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Hiragana and katakana (U+3040..U+30FF): Japanese, never Chinese.
bool hasKana(const std::string& text) {
    // In UTF-8 this range runs from E3 81 80 to E3 83 BF, so two bytes decide it; E3 80, which
    // holds the punctuation Chinese shares, is left out. Writing the bound as i + 1 keeps an empty
    // text from wrapping around. The casts matter where char is signed, as a byte of 0xE3 would
    // otherwise compare as negative.
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) == 0xE3 &&
            (static_cast<unsigned char>(text[i + 1]) == 0x81 || static_cast<unsigned char>(text[i + 1]) == 0x82 ||
             static_cast<unsigned char>(text[i + 1]) == 0x83))
            return true;
    return false;
}

class FirstStart : public ::testing::Test {
protected:
    // One directory serves all starts within a test, so a later start finds what an earlier one
    // saved, while the next test begins with a new one.
    test::TempDir dir;
    Environment env;

    void SetUp() override {
        // Both of these rank above LANG, so a value left over from the machine would hide the
        // Japanese locale set below.
        env.set("LC_ALL", nullptr);
        env.set("LC_MESSAGES", nullptr);
        env.set("LANG", "ja_JP.UTF-8");
    }
    // A start as main() makes it for a person's game, or (`pinned`) as the tests do.
    std::string startIn(bool pinned) {
        app::Options o;
        o.headless = true;
        o.seed = 3;
        o.dataDir = (dir.path() / "data").string();
        // The one difference between the two kinds of start. A headless game does not follow the
        // system by itself, so the locales are handed in here.
        if (!pinned) o.systemLocales = eng::systemLocales();
        app::App game(o);
        EXPECT_TRUE(game.init());
        game.frame(app::App::kHeadlessFrameTime);
        // Read while the game is still alive. Without tools the result is empty, which matches no
        // language a test expects.
        return game::Tools::tools ? game::Tools::tools->language : "";
    }
};

TEST_F(FirstStart, UnderAJapaneseLocaleTheGameComesUpInJapaneseAndStaysSo) {
    EXPECT_EQ(eng::systemLocales(), std::vector<std::string>{"ja_JP.UTF-8"});
    EXPECT_EQ(startIn(false), "jp");
    // A label of the home screen speaks it.
    {
        app::Options o;
        o.headless = true;
        o.dataDir = (dir.path() / "data").string();
        app::App game(o);  // the second start, pinned: the saved language decides now
        ASSERT_TRUE(game.init());
        game.frame(app::App::kHeadlessFrameTime);
        EXPECT_EQ(game::Tools::tools->language, "jp");
        bool japanese = false;
        // Only a label beside a localDorvel counts, and it must hold kana, because a text of kanji
        // alone could be Chinese.
        game.scene().root().forEach([&](eng::Node& n) {
            const auto* local = n.getComponent<game::localDorvel>();
            const auto* label = n.getComponent<eng::Label>();
            if (local && label && hasKana(label->text)) japanese = true;
        }, true);
        EXPECT_TRUE(japanese) << "no label of the home screen shows Japanese";
    }
}

TEST_F(FirstStart, ASavedChoiceWinsOverTheLocale) {
    {
        // The block ends this game before startIn opens the same directory.
        app::Options o;
        o.headless = true;
        o.dataDir = (dir.path() / "data").string();
        app::App game(o);
        ASSERT_TRUE(game.init());
        game.frame(app::App::kHeadlessFrameTime);
        // "en" is neither what LANG would give ("jp") nor the fallback ("sch"), so finding it
        // afterwards can only come from the save.
        game.store().save("language", std::string_view("en"));
    }
    EXPECT_EQ(startIn(false), "en");
}

TEST_F(FirstStart, TestsAndScriptedRunsStayInSimplifiedChineseWhateverTheLocale) {
    // SetUp has LANG at Japanese here too, so "sch" shows that the environment has no say when no
    // locales are passed in.
    EXPECT_EQ(startIn(true), "sch");
}

}  // namespace
