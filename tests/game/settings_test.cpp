#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "build_config.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "support/battle.h"

namespace {

using test::BattleTest;

// The build's gift codes as the player types them (tests/CMakeLists.txt passes the build
// settings in): the game itself holds only their digests.
std::vector<std::string> codesOf(const std::string& commaSeparated) {
    std::vector<std::string> codes;
    std::stringstream in(commaSeparated);
    for (std::string code; std::getline(in, code, ',');) codes.push_back(code);
    return codes;
}
const std::vector<std::string> kStoneCodes = codesOf(IDOLGUARD_TEST_STONE_CODES);
const std::vector<std::string> kExperienceCodes = codesOf(IDOLGUARD_TEST_EXPERIENCE_CODES);

class Settings : public BattleTest {
protected:
    eng::Node* panel = nullptr;
    void open() {
        sc->UIParent->setActive(true);
        panel = sc->showSetting(*sc->UIParent, false, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(panel, nullptr);
    }
    void redeem(const std::string& code) {
        panel->find("settingGroup/codeGroup/codeInput")->getComponent<eng::InputField>()->setText(code);
        panel->find("settingGroup/codeGroup/match")->getComponent<eng::Button>()->onClick.invoke();
    }
    // The newest tip on the screen.
    std::string tip() {
        std::string text;
        for (const auto& c : scene().find("commonCanvas")->children())
            if (c->name() == "tips") text = c->getComponentInChildren<eng::Label>(true)->text;
        return text;
    }
};

TEST_F(Settings, GiftCodesPayOncePerProfile) {
    ASSERT_EQ(kStoneCodes.size(), 10u);
    ASSERT_EQ(kExperienceCodes.size(), 10u);
    open();
    sc->stoneNum = 0;
    sc->expNum = 0;
    std::string lower = kStoneCodes[0];
    for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
    std::string oneDigitOff = kExperienceCodes[3];
    oneDigitOff.back() = oneDigitOff.back() == '9' ? '0' : static_cast<char>(oneDigitOff.back() + 1);
    // Codes are matched exactly, case and every character included; nor is the salt or a digest a
    // code.
    for (const std::string& wrong : {lower, oneDigitOff, kStoneCodes[0].substr(0, 7), std::string(),
                                     std::string(build::giftCodeSalt), std::string(build::stoneCodeDigests[0])}) {
        SCOPED_TRACE(wrong);
        redeem(wrong);
        EXPECT_EQ(tip(), hub->getLocalString("cantMatch"));
        EXPECT_EQ(sc->stoneNum, 0);
        EXPECT_EQ(sc->expNum, 0);
    }
    redeem(kStoneCodes[0]);
    EXPECT_EQ(sc->stoneNum, 10);
    redeem(kExperienceCodes[3]);
    EXPECT_EQ(sc->expNum, 1000);
    redeem(kStoneCodes[9]);
    EXPECT_EQ(sc->stoneNum, 20);
    redeem(kStoneCodes[0]);
    EXPECT_EQ(sc->stoneNum, 20);
    EXPECT_EQ(tip(), hub->getLocalString("haveMatched"));
    EXPECT_EQ(game->store().load<eng::StringList>("codeDoneList").values.size(), 3u);
}

// The game's binary holds the digests of its gift codes, never a code itself.
// The game binary and the game's library (a shared one in the test build) hold the digests,
// never the codes.
TEST(GiftCodes, NoCodeStandsInTheGameBinary) {
    std::string bytes;
    std::stringstream files(IDOLGUARD_GAME_FILES);
    for (std::string path; std::getline(files, path, '|');) {
        std::ifstream file(path, std::ios::binary);
        ASSERT_TRUE(file) << path;
        bytes.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(bytes.size(), 1'000'000u);
    EXPECT_NE(bytes.find(build::stoneCodeDigests[0]), std::string::npos) << "the search itself finds text";
    for (const auto* codes : {&kStoneCodes, &kExperienceCodes})
        for (const std::string& code : *codes) EXPECT_EQ(bytes.find(code), std::string::npos) << code;
}

TEST_F(Settings, OpeningStoresNothingAndChangesStoreAtOnce) {
    sc->bgmVolume = 0.3f;
    open();
    EXPECT_FLOAT_EQ(panel->find("settingGroup/bgm")->getComponent<eng::Slider>()->value(), 0.3f);
    EXPECT_FLOAT_EQ(game->store().load<float>("bgmVolume"), 1);
    panel->find("settingGroup/sfx")->getComponent<eng::Slider>()->setValue(0.5f);
    EXPECT_FLOAT_EQ(sc->sfxVolume, 0.5f);
    EXPECT_FLOAT_EQ(sc->effectsVolume(), 0.5f);  // one-shot sounds follow it
    EXPECT_FLOAT_EQ(game->store().load<float>("sfxVolume"), 0.5f);
    EXPECT_FALSE(panel->child("giveUp")->activeSelf());
}

// Choosing English rebuilds the scene: the home controller starts again and the texts are English.
TEST_F(Settings, ALanguageChangeRestartsTheSceneInThatLanguage) {
    open();
    panel->find("settingGroup/languageGroup/languageDrop")->getComponent<eng::Dropdown>()->setValue(2);
    EXPECT_EQ(game->store().load<std::string>("language"), "en");
    frames(2);
    game::Tools* fresh = game::Tools::tools;
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->language, "en");
    eng::Node* title = game->scene().find("homeCanvas/UIParent/title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getComponent<eng::Label>()->text, "Idolguard");
}

}  // namespace
