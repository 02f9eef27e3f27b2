// The start-skill screen as it is drawn, in every language: the deck by kind with its level
// frames, an equipped slot, the draw result and the detail card. Kept for looking at with
// IDOLGUARD_KEEP_SHOTS=DIR.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "app/app.h"
#include "engine/ui/widgets.h"
#include "game/home/start_control.h"
#include "support/shots.h"
#include "support/temp_dir.h"

namespace {

using test::keep;

// Reads the frame back from the game and gathers its distinct colours, packed as 0xRRGGBB with
// alpha dropped. The set tells whether a colour occurs, not how often or where.
std::set<std::uint32_t> coloursOf(app::App& game) {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    EXPECT_TRUE(game.readPicture(width, height, rgba));
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
        colours.insert((std::uint32_t{rgba[i]} << 16) | (std::uint32_t{rgba[i + 1]} << 8) |
                       rgba[i + 2]);
    return colours;
}

// Packs as coloursOf does, so the values can be looked up in its set: rgb(77, 189, 255) is
// 0x4dbdff.
constexpr std::uint32_t rgb(int r, int g, int b) {
    return (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
           static_cast<std::uint32_t>(b);
}

// Calls the button's handlers directly, with no pointer position involved. The assertion leaves
// only this helper: on a missing node the test is marked failed but carries on with its next step.
void click(eng::Node* n) {
    ASSERT_NE(n, nullptr);
    n->getComponent<eng::Button>()->onClick.invoke();
}

// The parameter is the language code, so each language runs and fails as a test of its own.
class StartSkillShot : public ::testing::TestWithParam<const char*> {};

TEST_P(StartSkillShot, TheDeckTheSlotsAndTheDraw) {
    const std::string language = GetParam();
    test::TempDir dir;
    app::Options o = test::pictureOptions(dir.path(), 5);
    // The save is filled before the game is built, so the game comes up with this language and
    // deck.
    test::returningPlayer(o, [&](eng::Store& store) {
        store.save("guideStep", std::int32_t{3});
        store.save("stoneNum", std::int32_t{23});
        store.save("language", language);
        // The steps below need a hand skill in the first deck group and a statue skill in the
        // second, and cards of all three levels for the colour check, so the pack has to keep
        // providing these.
        store.save("startSkillPack", eng::IntArrayList{{{3001, 2, 0, 0},
                                                       {3004, 1, 1, 0},
                                                       {3009, 0, 0, 1},
                                                       {3002, 3, 0, 0},
                                                       {1006, 2, 0, 0},
                                                       {1002, 1, 0, 0},
                                                       {2003, 1, 0, 0},
                                                       {2005, 0, 2, 0}}});
    });
    app::App game(o);
    ASSERT_TRUE(game.init());
    // Asked only after init, once the game knows whether it can draw. The screenshots and colour
    // checks below all need a picture.
    if (!game.hasPicture()) GTEST_SKIP() << "no GL on this machine";
    for (int i = 0; i < 4 * 60; ++i)
        game.frame(app::App::kHeadlessFrameTime);  // past the title's entrance
    auto* sc = game.scene().find("startGame")->getComponent<game::startControl>();
    // Makes sure the home screen is up before its start button is pressed.
    ASSERT_TRUE(sc->UIParent->activeInHierarchy());
    click(sc->UIParent->find("startButton"));
    for (int i = 0; i < 2; ++i) game.frame(app::App::kHeadlessFrameTime);
    eng::Node* screen = sc->UIParent->child("chooseStartSkillNode");
    ASSERT_NE(screen, nullptr);
    // The language is part of each file name, so the pictures of the four runs do not overwrite
    // one another when kept in one directory.
    const auto openShot = dir.path() / ("start_skill_open_" + language + ".png");
    ASSERT_TRUE(game.writeScreenshot(openShot.string()));
    keep(openShot);

    // Equip the hand skill 3001 from the first deck icon.
    click(screen->find("panel/skill0/viewport/content")->child(std::size_t{0}));
    // This button is on the card that the click on the deck icon has just opened, so the two
    // clicks must stay in this order.
    click(sc->shareParent->find("skillStartChoose/skill/equip"));
    // Lets the change reach the screen before the picture is taken.
    for (int i = 0; i < 3; ++i) game.frame(app::App::kHeadlessFrameTime);
    const auto deckShot = dir.path() / ("start_skill_" + language + ".png");
    ASSERT_TRUE(game.writeScreenshot(deckShot.string()));
    keep(deckShot);
    const auto colours = coloursOf(game);
    // A blank or nearly flat picture would fall below this.
    EXPECT_GT(colours.size(), 40u);
    // The deck holds cards of all three levels: their frames show the three level colours.
    for (std::uint32_t level : {rgb(77, 189, 255), rgb(215, 50, 249), rgb(255, 154, 0)})
        EXPECT_TRUE(colours.count(level)) << std::hex << level;

    // The detail card beside a statue skill.
    click(screen->find("panel/skill1/viewport/content")->child(std::size_t{0}));
    for (int i = 0; i < 3; ++i) game.frame(app::App::kHeadlessFrameTime);
    const auto cardShot = dir.path() / ("start_skill_card_" + language + ".png");
    ASSERT_TRUE(game.writeScreenshot(cardShot.string()));
    keep(cardShot);
    click(sc->shareParent->child("skillStartChoose"));

    click(screen->find("panel/drawTen"));
    for (int i = 0; i < 3; ++i) game.frame(app::App::kHeadlessFrameTime);
    const auto drawShot = dir.path() / ("start_skill_draw_" + language + ".png");
    ASSERT_TRUE(game.writeScreenshot(drawShot.string()));
    keep(drawShot);
    EXPECT_TRUE(coloursOf(game).count(rgb(77, 189, 255)));  // ten level-0 frames
}

INSTANTIATE_TEST_SUITE_P(Languages, StartSkillShot, ::testing::Values("sch", "tch", "en", "jp"));

}  // namespace
