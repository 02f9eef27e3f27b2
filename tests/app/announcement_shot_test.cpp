// The boss, last-battle and elite announcements as the player sees them, in every language
// (IDOLGUARD_KEEP_SHOTS=DIR keeps the pictures): the figure stands in its panel beside the
// title and the description, and covers no letter of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "engine/render/sprite_lookup.h"
#include "engine/ui/label.h"
#include "engine/ui/sprite_portrait.h"
#include "game/battle/game_control.h"
#include "game/core/tools.h"
#include "game/units/enemy_obj.h"
#include "support/shots.h"
#include "support/temp_dir.h"

namespace {

using test::keep;

// The comparisons are strict, so rectangles that only share an edge do not overlap: one spanning x
// 0 to 10 and one starting at x 10 give false.
bool overlap(const eng::Rect& a, const eng::Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

// The slack absorbs float rounding from the canvas transform, so a part flush with the panel's
// edge still counts as inside.
bool inside(const eng::Rect& inner, const eng::Rect& outer) {
    constexpr float kSlack = 0.01f;
    return inner.x >= outer.x - kSlack && inner.y >= outer.y - kSlack &&
           inner.x + inner.width <= outer.x + outer.width + kSlack &&
           inner.y + inner.height <= outer.y + outer.height + kSlack;
}

// Transforms two opposite corners and sorts them, because the transform may flip an axis: y 10 and
// 30 turned into -10 and -30 give y -30 and height 20. Two corners are enough for moving, scaling
// and flipping, but not for rotation.
eng::Rect onCanvas(const eng::UiPlacement& at, const eng::Rect& r) {
    const eng::Vec2 a = at.toCanvas.apply({r.x, r.y});
    const eng::Vec2 b = at.toCanvas.apply({r.x + r.width, r.y + r.height});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

// Every inked letter of a label, on the canvas.
std::vector<eng::Rect> letters(eng::Label& label) {
    // Glyph rectangles are relative to the label's own rectangle, so its origin is added before
    // the change to canvas space.
    const eng::UiPlacement at = label.placement();
    std::vector<eng::Rect> out;
    for (const eng::PlacedGlyph& g : label.layout().glyphs)
        out.push_back(onCanvas(
            at, {at.rect.x + g.rect.x, at.rect.y + g.rect.y, g.rect.width, g.rect.height}));
    return out;
}

class AnnouncementShot : public ::testing::TestWithParam<const char*> {};

// Each language starts one app and goes through all the announcements in it. Every round sets the
// wave by hand, opens the announcement, keeps a picture, then compares rectangles in canvas space;
// the picture itself is not examined.
TEST_P(AnnouncementShot, TheFigureStandsBesideItsTextAndCoversNoLetter) {
    const std::string language = GetParam();
    test::TempDir dir;
    app::Options o = test::pictureOptions(dir.path(), 5);
    // Saved before the app is made, so the language comes from the store at start; the check on
    // Tools::language below confirms that it arrived.
    test::returningPlayer(o, [&](eng::Store& store) {
        store.save("guideStep", std::int32_t{3});
        store.save("language", std::string_view(language));
    });
    o.startBattle = "story";
    app::App game(o);
    ASSERT_TRUE(game.init());
    if (!game.hasPicture()) GTEST_SKIP() << "no GL on this machine";
    auto* gc = game.scene().find("gameParent/mainGame")->getComponent<game::gameControl>();
    ASSERT_NE(gc, nullptr);
    ASSERT_EQ(game::Tools::tools->language, language);
    const eng::SpriteLookup* sprites = game.scene().service<eng::SpriteLookup>();
    ASSERT_NE(sprites, nullptr);

    // section names the child of the announcement node that must show. wave5Boss tells the three
    // wave 5 bosses apart, and elite is 0 for the boss cases.
    struct Case {
        std::string name;
        const char* section;
        int wave, wave5Boss, elite;
    };
    std::vector<Case> cases = {
        {"orc", "boss", 5, 300, 0},       {"goblin", "boss", 5, 301, 0},
        {"minotaur", "boss", 5, 302, 0},  {"behemoth", "boss", 10, 0, 0},
        {"elemental", "boss", 15, 0, 0},  {"riders", "boss", 20, 0, 0},
        {"lastBattle", "boss", 21, 0, 0},
    };
    // Eleven elites join the seven bosses above: 18 announcements a language, 72 over the four.
    for (int e = 200; e <= 210; ++e)
        cases.push_back({"elite" + std::to_string(e), "elite", 3, 0, e});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " in " + language);
        gc->inBattle = false;
        // One below the wave wanted, as newWave() is what opens the next one: 20 here for the last
        // battle at 21.
        gc->waveNum = c.wave - 1;
        gc->wave5Boss = c.wave5Boss;
        gc->elite = {c.elite};
        gc->eliteIndexNow = 0;
        gc->newWave();
        for (int i = 0; i < 3; ++i) game.frame(app::App::kHeadlessFrameTime);
        const auto shot = dir.path() / ("announce_" + c.name + "_" + language + ".png");
        ASSERT_TRUE(game.writeScreenshot(shot.string()));
        keep(shot);

        eng::Node* section = gc->newWaveTipsNode->child(c.section);
        ASSERT_TRUE(section && section->activeSelf());
        const eng::UiPlacement at = section->getComponent<eng::Image>()->placement();
        const eng::Rect panel = onCanvas(at, at.rect);
        auto* portrait = section->find("container")->getComponent<eng::SpritePortrait>();
        // One rectangle for each part of the figure, not one box around it, so a letter in a gap
        // between parts does not count as covered.
        const std::vector<eng::Rect> figure = portrait->coveredOnCanvas(*sprites);
        ASSERT_FALSE(figure.empty()) << "the figure is shown";
        for (const eng::Rect& part : figure)
            EXPECT_TRUE(inside(part, panel)) << "the figure stands in its panel";

        for (const char* text : {"title", "des"}) {
            SCOPED_TRACE(text);
            auto* label = section->child(text)->getComponent<eng::Label>();
            const eng::Rect box = onCanvas(label->placement(), label->placement().rect);
            const std::vector<eng::Rect> inked = letters(*label);
            // With no letters both counts below would stay 0 and the test would pass without
            // having checked anything.
            ASSERT_FALSE(inked.empty());
            // Totals give one failure for each text instead of one for each letter. covered counts
            // pairs, so a letter under two parts adds 2, while outOfBox adds at most 1 a letter.
            int covered = 0, outOfBox = 0;
            for (const eng::Rect& letter : inked) {
                outOfBox += !inside(letter, box);
                for (const eng::Rect& part : figure) covered += overlap(letter, part);
            }
            EXPECT_EQ(covered, 0) << "letters under the figure";
            EXPECT_EQ(outOfBox, 0) << "letters outside the text's box";
        }
        // The fight this would start is not needed: its enemies go, so each picture shows one
        // announcement over an empty field.
        gc->closeNewWaveTips();
        gc->shuaNumCount = 0;
        for (const auto& unit : gc->enemyNow)
            if (unit) game.scene().destroy(unit->node());
        // The list is emptied before the next frame runs, so the controller does not go through
        // units that were just destroyed.
        gc->enemyNow.clear();
        game.frame(app::App::kHeadlessFrameTime);
    }
}

// Each language is a test of its own, and its code goes into the picture names, so kept pictures
// do not overwrite each other.
INSTANTIATE_TEST_SUITE_P(Languages, AnnouncementShot, ::testing::Values("sch", "tch", "en", "jp"));

}  // namespace
