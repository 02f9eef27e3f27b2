/*
 * Feeds small JSON literals to eng::readTable and checks either the typed table it returns or the
 * eng::TableError it throws. The record structs list their members through a fields visitor, which
 * ties each JSON name to a C++ variable and so decides the type that is expected there. One test
 * reads well-formed input with int and string keys, and the other walks a list of broken inputs,
 * comparing the file, key, field and message carried by the exception.
 */
#include <gtest/gtest.h>

#include "engine/json/table.h"

namespace {

// The member initialisers matter: a record that omits a name keeps the value set here, which is
// what the record under key 3009 relies on for its id. The members cover scalars, a string, a
// growable list, a nested list and a fixed-size array.
struct skillMeta {
    int id = 0;
    std::string name;
    float damage = 0;
    bool passive = false;
    std::vector<int> levels;
    std::vector<std::vector<float>> ranges;
    std::array<int, 2> pair{};

    void fields(eng::TableFields& f) {
        f("id", id);
        f("name", name);
        f("damage", damage);
        f("passive", passive);
        f("levels", levels);
        f("ranges", ranges);
        f("pair", pair);
    }
};

struct textMeta {
    std::string en;
    void fields(eng::TableFields& f) { f("en", en); }
};

TEST(Table, ReadsRecordsWithDefaultsAndIgnoresUnknownMembers) {
    const auto table = eng::readTable<int, skillMeta>(R"({
        "0": {"id": 0, "name": "attack", "damage": 10, "levels": [1, 2, 3],
              "ranges": [[1.5, 2], []], "pair": [4, 5], "designerNote": "ignored"},
        "-1": {"id": -1},
        "3009": {"passive": true, "damage": 0.25}
    })", "config/selfSkill");
    ASSERT_EQ(table.size(), 3u);
    const skillMeta& attack = table.at(0);
    EXPECT_EQ(attack.name, "attack");
    EXPECT_FLOAT_EQ(attack.damage, 10);
    EXPECT_EQ(attack.levels, (std::vector<int>{1, 2, 3}));
    // The inner [] must survive as an empty second row rather than be dropped. Exact comparison
    // works because 1.5 and 2 have exact float representations.
    EXPECT_EQ(attack.ranges, (std::vector<std::vector<float>>{{1.5f, 2}, {}}));
    EXPECT_EQ(attack.pair, (std::array<int, 2>{4, 5}));
    const skillMeta& empty = table.at(-1);
    EXPECT_EQ(empty.name, "");
    EXPECT_FALSE(empty.passive);
    EXPECT_TRUE(empty.levels.empty());
    EXPECT_TRUE(table.at(3009).passive);
    EXPECT_EQ(table.at(3009).id, 0);  // omitted: its zero value

    // With std::string as the key type, a name such as noCoin is a valid key, whereas the int
    // table refuses x7.
    const auto texts = eng::readTable<std::string, textMeta>(R"({"noCoin": {"en": "Not enough coins"}})", "config/local");
    EXPECT_EQ(texts.at("noCoin").en, "Not enough coins");
}

TEST(Table, ErrorsNameFileKeyAndField) {
    struct Case {
        const char* json;
        const char* key;
        const char* field;
        const char* message;
    };
    // An empty field means that the fault belongs to the record or its key, and an empty key as
    // well means the whole file. List faults add the index to the message, one per level: in [[1,
    // -1e39]] the bad number is at [0]: [1]. Keys 1 and 01 are different JSON names but the same
    // int, hence the duplicate.
    const Case cases[] = {
        {R"({"5": {"name": 3}})", "5", "name", "expected a string, got an integer"},
        {R"({"5": {"id": "5"}})", "5", "id", "expected an integer, got a string"},
        {R"({"5": {"id": 2.5}})", "5", "id", "expected an integer, got a number with a fraction"},
        {R"({"7": {"levels": [1, "x"]}})", "7", "levels", "[1]: expected an integer"},
        {R"({"7": {"ranges": [[1], 2]}})", "7", "ranges", "[1]: expected an array"},
        {R"({"7": {"pair": [1, 2, 3]}})", "7", "pair", "expected an array of 2"},
        {R"({"7": {"passive": 1}})", "7", "passive", "expected a boolean"},
        {R"({"7": {"id": 99999999999}})", "7", "id", "integer out of range"},
        // Past int64 a JSON integer is unsigned: read as signed it would wrap to -1.
        {R"({"7": {"id": 18446744073709551615}})", "7", "id", "integer out of range"},
        {R"({"7": {"id": 2147483648}})", "7", "id", "integer out of range"},
        {R"({"7": {"id": -2147483649}})", "7", "id", "integer out of range"},
        {R"({"7": {"levels": [1, 18446744073709551615]}})", "7", "levels", "[1]: integer out of range"},
        {R"({"7": {"damage": 1e300}})", "7", "damage", "number out of range"},
        {R"({"7": {"ranges": [[1, -1e39]]}})", "7", "ranges", "[0]: [1]: number out of range"},
        {R"({"x7": {}})", "x7", "", "not a decimal integer"},
        {R"({"8": [1]})", "8", "", "expected a record object"},
        {R"({"1": {}, "01": {}})", "1", "", "the key appears twice"},
        {R"([1, 2])", "", "", "expected an object of records"},
        {R"({"1": )", "", "", "not valid JSON"},
    };
    for (const auto& c : cases) {
        try {
            eng::readTable<int, skillMeta>(c.json, "config/selfSkill");
            // Reached when nothing was thrown. The failure is non-fatal, so the remaining cases
            // still run.
            ADD_FAILURE() << "no error for " << c.json;
        } catch (const eng::TableError& e) {
            EXPECT_EQ(e.file(), "config/selfSkill") << c.json;
            EXPECT_EQ(e.key(), c.key) << c.json;
            EXPECT_EQ(e.field(), c.field) << c.json;
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("config/selfSkill"), std::string::npos) << e.what();
            // A fault of the whole file names no key.
            if (std::string(c.key).empty()) {
                EXPECT_EQ(std::string(e.what()).find("key"), std::string::npos) << e.what();
            }
        }
    }
}

}  // namespace
