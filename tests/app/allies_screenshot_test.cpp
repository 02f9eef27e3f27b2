// The ally offer as the player sees it, for looking at (IDOLGUARD_KEEP_SHOTS=DIR keeps the
// pictures): the three figures with their names, one selected with its offer and button, the
// corner button; and the hell group over the reddened field.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "app/app.h"
#include "engine/ui/widgets.h"
#include "game/battle/game_control.h"
#include "game/battle/statue_obj.h"
#include "game/core/tools.h"
#include "game/units/npc_obj.h"
#include "support/shots.h"
#include "support/temp_dir.h"

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    std::uint32_t at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                               static_cast<std::size_t>(x)) *
                              4;
        return (std::uint32_t{rgba[i]} << 16) | (std::uint32_t{rgba[i + 1]} << 8) | rgba[i + 2];
    }
};

using test::keep;

Picture take(app::App& game, const std::filesystem::path& file) {
    Picture p;
    EXPECT_TRUE(game.writeScreenshot(file.string()));
    EXPECT_TRUE(game.readPicture(p.width, p.height, p.rgba));
    keep(file);
    return p;
}

// How many pixels of a box are not the colour most common in it: a figure on grass.
int busyPixels(const Picture& p, int x0, int y0, int x1, int y1) {
    std::map<std::uint32_t, int> counts;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) ++counts[p.at(x, y)];
    int most = 0, all = 0;
    for (const auto& [c, n] : counts) {
        most = std::max(most, n);
        all += n;
    }
    return all - most;
}

class AllyOfferPicture : public ::testing::TestWithParam<const char*> {};

TEST_P(AllyOfferPicture, TheAllyOfferAndTheHellGroup) {
    const std::string language = GetParam();
    test::TempDir dir;
    app::Options o = test::pictureOptions(dir.path(), 5);
    o.startBattle = "story";
    app::App game(o);
    ASSERT_TRUE(game.init());
    if (!game.hasPicture()) GTEST_SKIP() << "no GL on this machine";
    auto* gc = game.scene().find("gameParent/mainGame")->getComponent<game::gameControl>();
    ASSERT_NE(gc, nullptr);
    game::Tools::tools->language = language;
    gc->closeNewWaveTips();
    gc->waveNum = 20;  // before the last battle: the hell guide is sure to come
    gc->weatherEnergy = {1000, 1000, 1000};
    gc->endWave();
    game.frame(app::App::kHeadlessFrameTime);
    for (const auto& c : gc->chooseSkillParent->children())  // skip the wave's skill choice
        if (eng::Node* jump = c->find("jump")) jump->getComponent<eng::Button>()->onClick.invoke();
    for (int i = 0; i < 30; ++i) game.frame(app::App::kHeadlessFrameTime);

    std::vector<game::npcObj*> figures;
    for (const auto& slot : gc->npc) figures.push_back(slot->getComponent<game::npcObj>());
    ASSERT_EQ(figures.size(), 3u);
    const eng::Vec3 middle = figures[1]->node().position();
    gc->touchEvent({middle.x, middle.y + 1.5f});
    for (int i = 0; i < 30; ++i) game.frame(app::App::kHeadlessFrameTime);
    const Picture offer = take(game, dir.path() / ("ally_offer_" + language + ".png"));
    // Each figure stands out of the grass where it stands (x -8, 0, 8 at the middle height).
    for (int x : {400, 640, 880}) EXPECT_GT(busyPixels(offer, x - 60, 200, x + 60, 360), 2000) << x;

    // An angel's skill opens the choice screen over the offer, which it covers.
    gc->coinNum = 1000;
    gc->touchEvent({figures[0]->node().position().x, figures[0]->node().position().y + 1.5f});
    figures[0]->buttonNode->getComponent<eng::Button>()->onClick.invoke();
    for (int i = 0; i < 30; ++i) game.frame(app::App::kHeadlessFrameTime);
    const Picture choice = take(game, dir.path() / ("ally_choice_" + language + ".png"));
    EXPECT_LT(gc->npcParent->siblingIndex(), gc->chooseSkillParent->siblingIndex());
    for (const auto& c : gc->chooseSkillParent->children())
        if (eng::Node* jump = c->find("jump")) jump->getComponent<eng::Button>()->onClick.invoke();
    for (int i = 0; i < 30; ++i) game.frame(app::App::kHeadlessFrameTime);

    // The angel who served has gone; the figures still standing are those of the offer now.
    game::npcObj* guide = nullptr;
    for (const auto& slot : gc->npc)
        if (auto* f = slot ? slot->getComponent<game::npcObj>() : nullptr; f && f->id == 8) guide = f;
    ASSERT_NE(guide, nullptr);
    gc->touchEvent({guide->node().position().x, guide->node().position().y + 1.5f});
    guide->buttonNode->getComponent<eng::Button>()->onClick.invoke();
    for (int i = 0; i < 60; ++i) game.frame(app::App::kHeadlessFrameTime);
    const Picture hell = take(game, dir.path() / ("ally_hell_" + language + ".png"));
    // The field is reddened: red now outweighs green in the grass.
    const std::uint32_t grass = hell.at(40, 300);
    EXPECT_GT(grass >> 16 & 0xff, grass >> 8 & 0xff) << std::hex << grass;
}

INSTANTIATE_TEST_SUITE_P(Languages, AllyOfferPicture, ::testing::Values("sch", "tch", "en", "jp"));

}  // namespace
