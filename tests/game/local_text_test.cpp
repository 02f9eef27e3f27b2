/*
 * Checks the lookup of translated texts, the filling of their placeholders, and the text table
 * that ships with the game. Each suite that needs the table reads it once from the assets, shares
 * it among its tests and frees it at the end. Lookup and filling run as parameterised cases, while
 * the table's own tests walk its records in four languages. The last part collects key names from
 * the Markdown inventory and from other configuration tables, and requires a text for each, so a
 * key added there without its text fails here.
 */
#include "game/core/local_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "build_config.h"
#include "engine/core/assets.h"
#include "engine/json/table.h"

using namespace game;

namespace {

using Strings = std::vector<std::string>;

// The game's text table, as it ships in assets/config/local.json.
class RealTable : public ::testing::Test {
protected:
    // Runs once per suite and not once per test, so the file is parsed a single time for all the
    // tests of the suite. They share the result and must not change it.
    static void SetUpTestSuite() {
        const std::optional<std::string> text =
            eng::Assets(build::assetsDir).readText("config/local", ".json");
        ASSERT_TRUE(text.has_value()) << "assets/config/local.json is missing";
        table = new LocalTable(eng::readTable<std::string, localMeta>(*text, "config/local"));
    }
    // The pointer is one variable for this fixture and for the fixtures derived from it. Each
    // suite loads its own table and clears the pointer again, so suites can run in any order.
    static void TearDownTestSuite() {
        delete table;
        table = nullptr;
    }
    static inline LocalTable* table = nullptr;
};

// ---- lookup ----

struct LookupCase {
    const char* language;
    const char* key;
    const char* expected;
};

// GoogleTest finds this by the argument's namespace and uses it in failure messages, so it has to
// stay in the same namespace as the struct.
void PrintTo(const LookupCase& c, std::ostream* out) {
    *out << '"' << c.language << "\" " << c.key;
}

// Test names may hold only letters, digits and underscores and must be unique. The case "sch" with
// "noCoin" becomes sch_noCoin, and "jp" with an empty key becomes jp_emptyKey, so two cases must
// not share both language and key.
std::string lookupName(const ::testing::TestParamInfo<LookupCase>& info) {
    std::string name = std::string(*info.param.language ? info.param.language : "none") + "_" +
                       (*info.param.key ? info.param.key : "emptyKey");
    // The cast matters because isalnum is undefined for negative values, which a plain char can
    // hold for bytes outside ASCII.
    for (char& c : name)
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
    return name;
}

// Inheriting from RealTable gives the cases the loaded table, and WithParamInterface adds the
// parameter without a second Test base.
class GetLocalString : public RealTable, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(GetLocalString, PicksTheColumnOfTheLanguage) {
    const LookupCase& c = GetParam();
    EXPECT_EQ(getLocalString(*table, c.language, c.key), c.expected);
}

// The capital "SCH" case fixes that language codes are matched exactly: it reads English, as an
// unknown code does.
INSTANTIATE_TEST_SUITE_P(Languages, GetLocalString,
                         ::testing::Values(LookupCase{"sch", "noCoin", "金币不足"},
                                           LookupCase{"tch", "noCoin", "金幣不足"},
                                           LookupCase{"en", "noCoin", "Not enough coins."},
                                           LookupCase{"jp", "noCoin", "コインが足りない"},
                                           // Codes the table has no column for read English.
                                           LookupCase{"fr", "noRing", "Not enough rings."},
                                           LookupCase{"", "noRing", "Not enough rings."},
                                           LookupCase{"SCH", "noRing", "Not enough rings."},
                                           // A missing key shows itself.
                                           LookupCase{"sch", "abc", "abc"},
                                           LookupCase{"jp", "", ""}),
                         lookupName);

TEST_F(RealTable, FillsThePlaceholdersOfAText) {
    const Strings keys{"{cost}"};
    const Strings values{"120"};
    EXPECT_EQ(getLocalString(*table, "en", "npcTouchBubble6", &keys, &values),
              "I'll upgrade one of your skills for 120 coins.");
    EXPECT_EQ(getLocalString(*table, "sch", "npcTouchBubble6", &keys, &values),
              "120金币，教你升级一个技能。");
}

TEST_F(RealTable, AMissingKeyIsReturnedUnreplaced) {
    const Strings keys{"{0}", "{cost}"};
    const Strings values{"7", "50"};
    // The second key below contains both placeholders itself. It must come back untouched, which
    // shows that the fallback skips the filling altogether.
    EXPECT_EQ(getLocalString(*table, "en", "abc", &keys, &values), "abc");
    EXPECT_EQ(getLocalString(*table, "en", "abc{0} {cost}", &keys, &values), "abc{0} {cost}");
}

TEST_F(RealTable, PlaceholdersWithoutValuesLeaveTheText) {
    const Strings keys{"{cost}"};
    // A null list and an empty list of values have to give the same result: the text with its
    // placeholder still in it.
    EXPECT_EQ(getLocalString(*table, "en", "npcTouchBubble6", &keys, nullptr),
              "I'll upgrade one of your skills for {cost} coins.");
    const Strings none;
    EXPECT_EQ(getLocalString(*table, "en", "npcTouchBubble6", &keys, &none),
              "I'll upgrade one of your skills for {cost} coins.");
}

// ---- placeholder replacement ----

struct ReplaceCase {
    // Doubles as the test's name, so it must be unique and made of letters, digits and underscores
    // only.
    const char* name;
    const char* text;
    // Keys and values are paired by position and may differ in length; the extra entries of the
    // longer list have no effect.
    Strings keys;
    Strings values;
    const char* expected;
};

void PrintTo(const ReplaceCase& c, std::ostream* out) {
    *out << c.name;
}

class ChangeString : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ChangeString, Replaces) {
    const ReplaceCase& c = GetParam();
    EXPECT_EQ(changeString(c.text, c.keys, c.values), c.expected);
}

// The result is as if the text were split at the placeholder and only the first two pieces joined
// with the value: "a{0}b{0}c" splits into a, b and c and gives "aXb". Pairs are handled in order,
// so "{0}" first becomes "<{1}>" and then "<Z>".
INSTANTIATE_TEST_SUITE_P(
    Rule, ChangeString,
    ::testing::Values(
        ReplaceCase{"OnePlaceholder", "Pay {cost} coins", {"{cost}"}, {"50"}, "Pay 50 coins"},
        ReplaceCase{"TwoInOrder", "Kill {0} of {1}", {"{0}", "{1}"}, {"3", "5"}, "Kill 3 of 5"},
        ReplaceCase{
            "ValuesAreNotReadAsPlaceholdersOfTheirOwnKey", "{0}!", {"{0}"}, {"{0}{0}"}, "{0}{0}!"},
        // Text after a second occurrence of the same placeholder is dropped.
        ReplaceCase{"TwiceKeepsTheTextUpToTheSecond", "a{0}b{0}c", {"{0}"}, {"X"}, "aXb"},
        ReplaceCase{"TwiceBackToBack", "{0}{0}tail", {"{0}"}, {"X"}, "X"},
        ReplaceCase{"OnlyThePlaceholder", "{0}", {"{0}"}, {"X"}, "X"},
        ReplaceCase{"AtTheEnd", "Total: {num}", {"{num}"}, {"4200"}, "Total: 4200"},
        ReplaceCase{"WithoutThePlaceholder", "plain text", {"{0}"}, {"X"}, "plain text"},
        ReplaceCase{"EmptyText", "", {"{0}"}, {"X"}, ""},
        ReplaceCase{"EmptyPlaceholderChangesNothing", "a{0}b", {""}, {"X"}, "a{0}b"},
        // "{1}" is not a part of "{11}": both are filled independently.
        ReplaceCase{"OneAndElevenAreDistinct",
                    "{11} then {1}",
                    {"{0}", "{1}", "{11}"},
                    {"a", "b", "c"},
                    "c then b"},
        // Later placeholders see the text as the earlier replacements left it.
        ReplaceCase{"LaterKeysSeeEarlierValues", "{0}", {"{0}", "{1}"}, {"<{1}>", "Z"}, "<Z>"},
        ReplaceCase{"FewerValuesThanKeysStopsAtTheLastValue",
                    "{0} and {1}",
                    {"{0}", "{1}"},
                    {"A"},
                    "A and {1}"},
        ReplaceCase{"NoValues", "{0}", {"{0}"}, {}, "{0}"},
        ReplaceCase{"MoreValuesThanKeys", "{0}", {"{0}"}, {"A", "B"}, "A"},
        ReplaceCase{"MultiByteTextAroundThePlaceholder",
                    "花费{cost}点生命",
                    {"{cost}"},
                    {"50"},
                    "花费50点生命"}),
    [](const ::testing::TestParamInfo<ReplaceCase>& info) { return std::string(info.param.name); });

// ---- the shipped table ----

const char* const kLanguages[] = {"sch", "tch", "en", "jp"};

// The placeholders that changeString fills, and the brace tokens of a text.
const std::set<std::string> kPlaceholders{"{0}", "{1}", "{11}", "{num}", "{cost}"};

// Collects the tokens in the order they appear, braces included: "Kill {0} of {1}" gives "{0}" and
// "{1}". Repeated tokens are listed each time.
std::vector<std::string> braceTokens(const std::string& text) {
    std::vector<std::string> tokens;
    std::size_t at = 0;
    while ((at = text.find('{', at)) != std::string::npos) {
        const std::size_t end = text.find('}', at);
        // An opening brace without a closing one yields the whole rest of the text as a token.
        // That matches no known placeholder, so the tests below report it.
        if (end == std::string::npos) {
            tokens.push_back(text.substr(at));
            break;
        }
        tokens.push_back(text.substr(at, end - at + 1));
        at = end + 1;
    }
    return tokens;
}

// Counts occurrences that do not overlap. The part must not be empty, because the search would
// then never move forward.
std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// Searching backwards from position 0 can only match at the start, so this is a prefix test that
// does not scan the whole key.
bool isSkillTemplate(const std::string& key) {
    return key.rfind("skillDes", 0) == 0;
}

// A skill description token is {code|flag}: code 0..10, flag 0 or 1.
bool isSkillToken(const std::string& token) {
    // Codes are compared as text and not as numbers, so "01" or an empty code is refused.
    static const std::set<std::string> codes{"0", "1", "2", "3", "4", "5",
                                             "6", "7", "8", "9", "10"};
    // Five characters is the shortest valid token, such as "{0|1}".
    if (token.size() < 5 || token.front() != '{' || token.back() != '}') return false;
    const std::string inner = token.substr(1, token.size() - 2);
    // Splits at the first bar: "{10|1}" gives code "10" and flag "1". With a second bar, as in
    // "{3|1|0}", the flag would be "1|0" and the token is refused.
    const std::size_t bar = inner.find('|');
    if (bar == std::string::npos) return false;
    const std::string flag = inner.substr(bar + 1);
    return codes.count(inner.substr(0, bar)) == 1 && (flag == "0" || flag == "1");
}

// The key is stored twice, as the map's key and inside the record, and the two must agree.
TEST_F(RealTable, EveryRecordNamesItsOwnKey) {
    for (const auto& [key, record] : *table) EXPECT_EQ(record.key, key);
}

// The one text a language may leave empty: what follows a wave's number, which English names
// before the number ("Wave 5", "Wave 5/21") and Chinese and Japanese after it ("第5波").
bool mayBeEmpty(const std::string& key, const std::string& language) {
    return key == "wave" && language == "en";
}

TEST_F(RealTable, NoTextIsBlankInAnyLanguage) {
    for (const auto& [key, record] : *table)
        for (const char* language : kLanguages) {
            const std::string& text = localColumn(record, language);
            // The exception covers only a truly empty text; one made of spaces is still reported
            // by the check below.
            if (text.empty() && mayBeEmpty(key, language)) continue;
            // all_of is true for an empty range, so an empty text counts as blank too.
            const bool blank = std::all_of(text.begin(), text.end(),
                                           [](unsigned char c) { return std::isspace(c) != 0; });
            EXPECT_FALSE(blank) << key << " in " << language;
        }
}

// A wave's number reads as a plain phrase in every language: no brackets around it.
TEST_F(RealTable, TheWaveNumberReadsAsAPhrase) {
    const struct {
        const char* language;
        const char* announcement;
        const char* counter;
    } cases[] = {{"sch", "第5波", "第5/21波"},
                 {"tch", "第5波", "第5/21波"},
                 {"en", "Wave 5", "Wave 5/21"},
                 {"jp", "第5ウェーブ", "第5/21ウェーブ"}};
    for (const auto& c : cases) {
        // The number stands between two texts. For "sch" these must be "第" and "波", and for "en"
        // they must be "Wave " with its space and an empty text. The same pair has to serve both
        // the announcement and the counter.
        const std::string num = getLocalString(*table, c.language, "num"),
                          wave = getLocalString(*table, c.language, "wave");
        EXPECT_EQ(num + "5" + wave, c.announcement) << c.language;
        EXPECT_EQ(num + "5/21" + wave, c.counter) << c.language;
    }
}

// changeString drops whatever follows a second occurrence of a placeholder, so a text that
// repeated one would lose its end on screen.
TEST_F(RealTable, EachPlaceholderAppearsAtMostOnce) {
    for (const auto& [key, record] : *table)
        for (const char* language : kLanguages)
            for (const std::string& p : kPlaceholders)
                EXPECT_LE(countOf(localColumn(record, language), p), 1u)
                    << key << " in " << language << " repeats " << p;
}

TEST_F(RealTable, PlaceholdersAreKnownAndMatchAcrossLanguages) {
    for (const auto& [key, record] : *table) {
        // English is the reference: its tokens are checked against the known forms, and the other
        // languages only have to match them.
        std::vector<std::string> english = braceTokens(record.en);
        for (const std::string& token : english) {
            if (isSkillTemplate(key))
                EXPECT_TRUE(isSkillToken(token)) << key << ": " << token;
            else
                EXPECT_EQ(kPlaceholders.count(token), 1u) << key << ": " << token;
        }
        // Sorting lets a translation put its placeholders in another order. The lists keep
        // duplicates, so the number of each token has to match as well.
        std::sort(english.begin(), english.end());
        for (const char* language : {"sch", "tch", "jp"}) {
            std::vector<std::string> tokens = braceTokens(localColumn(record, language));
            std::sort(tokens.begin(), tokens.end());
            EXPECT_EQ(tokens, english) << key << " in " << language;
        }
    }
}

TEST_F(RealTable, SkillTemplatesKeepBarsInsideBraces) {
    for (const auto& [key, record] : *table) {
        if (!isSkillTemplate(key)) continue;
        for (const char* language : kLanguages) {
            std::string text = localColumn(record, language);
            // The tokens are copies, so erasing from the text does not disturb the loop. A
            // repeated token is listed as often as it occurs, and each round removes one
            // occurrence. "Deals {1|0} damage" leaves nothing but words, so a bar or closing brace
            // that remains stood outside the braces.
            for (const std::string& token : braceTokens(text))
                text.erase(text.find(token), token.size());
            EXPECT_EQ(text.find_first_of("|}"), std::string::npos) << key << " in " << language;
        }
    }
}

// ---- the inventory of docs/texts.md ----

// docs/texts.md lists every key the game names ("## Keys" tables, one key per row) and every
// family of composed keys ("## Key families": prefix, then suffixes such as "0..2, 100, 00").
struct Inventory {
    std::vector<std::string> keys;
    // Each family is a prefix with its suffixes already expanded; a full key is the prefix
    // followed directly by one suffix.
    std::vector<std::pair<std::string, std::vector<std::string>>> families;
};

// Removes spaces only, not tabs. A cell of nothing but spaces becomes empty.
std::string trim(const std::string& s) {
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The first character, the row's leading bar, is dropped so that no empty cell comes first: "| `a`
// | 0..2 |" gives "`a`" and "0..2". The row must not be empty; the caller passes only rows that
// begin with a bar.
std::vector<std::string> cells(const std::string& row) {
    std::vector<std::string> out;
    std::stringstream in(row.substr(1));
    std::string cell;
    while (std::getline(in, cell, '|')) out.push_back(trim(cell));
    return out;
}

// An empty result means the cell is not in backquotes, and the caller skips such a row. The size
// check keeps a lone backquote from counting as both ends.
std::string unquote(const std::string& cell) {
    if (cell.size() >= 2 && cell.front() == '`' && cell.back() == '`')
        return cell.substr(1, cell.size() - 2);
    return {};
}

// "0..2, 100, 00..02" -> 0 1 2 100 00 01 02. A range keeps the width of a zero-padded start.
std::vector<std::string> expandSuffixes(const std::string& list) {
    std::vector<std::string> out;
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ',')) {
        item = trim(item);
        const std::size_t dots = item.find("..");
        // An item without dots is kept as written, so "00" keeps its zeros and "-1" its sign.
        if (dots == std::string::npos) {
            out.push_back(item);
            continue;
        }
        const std::string from = item.substr(0, dots);
        // Both ends of a range must be numbers, as stoi throws otherwise. If the end is below the
        // start, the range adds nothing.
        const int first = std::stoi(from);
        const int last = std::stoi(item.substr(dots + 2));
        // "00..02" starts with a zero and has two characters, so the width is 2 and the result is
        // 00, 01, 02. In "0..2" the lone zero is the number itself, so nothing is padded.
        const std::size_t width = from.size() > 1 && from[0] == '0' ? from.size() : 0;
        for (int n = first; n <= last; ++n) {
            std::string s = std::to_string(n);
            if (s.size() < width) s.insert(0, width - s.size(), '0');
            out.push_back(s);
        }
    }
    return out;
}

Inventory readInventory() {
    // The document is found relative to the assets directory. If it cannot be opened, the loop
    // never runs and the inventory stays empty, which the minimum counts in the tests turn into a
    // failure.
    std::ifstream in(std::string(build::assetsDir) + "/../docs/texts.md");
    Inventory inventory;
    std::string line;
    std::string section;
    while (std::getline(in, line)) {
        // The section holds until the next second-level heading. Deeper headings start with "###"
        // and do not match, so they leave it unchanged.
        if (line.rfind("## ", 0) == 0) section = line.substr(3);
        // Only rows whose first cell opens with a backquote are read, which passes over the
        // table's header and its line of dashes.
        if (line.rfind("| `", 0) != 0) continue;
        const std::vector<std::string> row = cells(line);
        const std::string name = unquote(row.at(0));
        if (name.empty()) continue;
        // "Keys" and "Key families" already differ at the fourth character, so neither prefix test
        // can take the other's rows.
        if (section.rfind("Keys", 0) == 0)
            inventory.keys.push_back(name);
        else if (section.rfind("Key families", 0) == 0 && row.size() >= 2)
            inventory.families.emplace_back(name, expandSuffixes(row[1]));
    }
    return inventory;
}

TEST_F(RealTable, HoldsEveryKeyTheDocumentNames) {
    const Inventory inventory = readInventory();
    // Without this minimum, an unreadable or reformatted document would give an empty list and the
    // loop would pass without checking anything.
    ASSERT_GT(inventory.keys.size(), 50u) << "docs/texts.md lists no keys";
    for (const std::string& key : inventory.keys) EXPECT_EQ(table->count(key), 1u) << key;
}

TEST_F(RealTable, EveryFamilyOfTheDocumentIsComplete) {
    const Inventory inventory = readInventory();
    // The same guard for families. Inside the loop, an empty suffix list also stops the test,
    // since such a family would otherwise pass unchecked.
    ASSERT_GT(inventory.families.size(), 20u) << "docs/texts.md lists no families";
    for (const auto& [prefix, suffixes] : inventory.families) {
        ASSERT_FALSE(suffixes.empty()) << prefix;
        for (const std::string& suffix : suffixes)
            EXPECT_EQ(table->count(prefix + suffix), 1u) << prefix << suffix;
    }
}

// ---- the other tables name texts too ----

// The keys of another configuration table, or nothing while that table does not exist yet.
std::optional<eng::Json> readConfig(const char* path) {
    const std::optional<std::string> text = eng::Assets(build::assetsDir).readText(path, ".json");
    if (!text) return std::nullopt;
    return eng::Json::parse(*text);
}

TEST_F(RealTable, EveryRecordOfTheOtherTablesHasItsTexts) {
    struct Source {
        const char* table;
        std::vector<const char*> prefixes;
    };
    // The text's key is the prefix followed by the record's key: record 3 of config/selfSkill
    // needs both skillName3 and skillDes3.
    const Source sources[] = {
        {"config/selfSkill", {"skillName", "skillDes"}},
        {"config/achieve", {"achieveDes"}},
        {"config/guide", {"guideTalkText", "guideTalkButtonText"}},
        {"config/talent", {"talentDes"}},
        {"config/curse", {"hardDes"}},
    };
    int checked = 0;
    for (const Source& source : sources) {
        const std::optional<eng::Json> config = readConfig(source.table);
        // A table that is absent is passed over and not counted, so the test can tell at the end
        // whether it checked any table at all.
        if (!config) continue;
        ++checked;
        for (auto it = config->begin(); it != config->end(); ++it)
            for (const char* prefix : source.prefixes)
                EXPECT_EQ(table->count(prefix + it.key()), 1u)
                    << source.table << " " << it.key() << ": no " << prefix + it.key();
    }
    const std::optional<eng::Json> enemySkills = readConfig("config/enemySkill");
    if (enemySkills) {
        ++checked;
        for (const eng::Json& skill : *enemySkills) {
            // Here the record names its text itself, in a field, and no prefix is involved. A
            // skill without a dialog, or with an empty one, needs no text.
            const std::string dialog = skill.value("dialog", std::string());
            if (!dialog.empty()) {
                EXPECT_EQ(table->count(dialog), 1u) << dialog;
            }
        }
    }
    const std::optional<eng::Json> enemies = readConfig("config/enemy");
    if (enemies) {
        ++checked;
        for (auto it = enemies->begin(); it != enemies->end(); ++it) {
            const int rank = it->value("type", 0);
            // Ranks 1 to 4 need a name, and so does an enemy with a negative aiType whatever its
            // rank. Fields left out read as 0, so an enemy with neither field needs none.
            const bool labelled = (rank >= 1 && rank <= 4) || it->value("aiType", 0) < 0;
            if (labelled) {
                EXPECT_EQ(table->count("enemyName" + it.key()), 1u) << it.key();
            }
            if (it->value("riderFlag", false)) {
                EXPECT_EQ(table->count("riderTalk" + it.key()), 1u) << it.key();
            }
        }
    }
    // Reports a skip and not a pass when none of the tables could be read.
    if (checked == 0) GTEST_SKIP() << "no other configuration table yet";
}

// Tests the helper by itself, since a wrong expansion would make the family check look for the
// wrong keys.
TEST(Inventory, SuffixListsExpand) {
    EXPECT_EQ(expandSuffixes("0..2, 100, 802..803"), (Strings{"0", "1", "2", "100", "802", "803"}));
    EXPECT_EQ(expandSuffixes("00..02, 10, -1"), (Strings{"00", "01", "02", "10", "-1"}));
}

}  // namespace
