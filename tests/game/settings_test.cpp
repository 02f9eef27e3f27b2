#include <gtest/gtest.h>

#include "build_config.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "support/battle.h"

namespace {

using test::BattleTest;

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
    open();
    sc->stoneNum = 0;
    sc->expNum = 0;
    std::string lower = build::charCodes[0];
    for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
    redeem(lower);  // codes are matched exactly, case included
    EXPECT_EQ(tip(), hub->getLocalString("cantMatch"));
    EXPECT_EQ(sc->stoneNum, 0);
    redeem(build::charCodes[0]);
    EXPECT_EQ(sc->stoneNum, 10);
    redeem(build::numCodes[3]);
    EXPECT_EQ(sc->expNum, 1000);
    redeem(build::charCodes[0]);
    EXPECT_EQ(sc->stoneNum, 10);
    EXPECT_EQ(tip(), hub->getLocalString("haveMatched"));
    EXPECT_EQ(game->store().load<eng::StringList>("codeDoneList").values.size(), 2u);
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
