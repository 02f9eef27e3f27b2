#include <gtest/gtest.h>

#include "engine/physics/collider.h"
#include "engine/render/sprite_renderer.h"
#include "engine/rig/rig.h"
#include "game/powers/warning_control.h"
#include "game/powers/warning_index.h"
#include "support/powers.h"

namespace {

using test::PowersTest;

constexpr eng::Color kGreen{0, 1, 0, 1}, kRed{1, 0, 0, 1}, kOwn{0.5f, 0.75f, 1, 1};

// A marker over the statue and one enemy beside it, and a place far from both.
class WarningControl : public PowersTest {
protected:
    const eng::Vec3 over{1.8f, -4, 0}, away{-15, 8, 0};
    game::enemyObj* enemy = nullptr;

    void SetUp() override {
        PowersTest::SetUp();
        enemy = &enemyAt(2.5f, -5);
        rig().setTint(kOwn);
        frames(1);
    }
    game::warningControl& marker(int target) {
        eng::Node& n = scene().createNode("marker", &bullets());
        n.setPosition(away);
        n.addComponent<eng::CircleCollider>().radius = 1;
        auto& w = n.addComponent<game::warningControl>();
        w.initWarning(target);
        return w;
    }
    eng::Rig& rig() { return *enemy->node().getComponentInChildren<eng::Rig>(true); }
    eng::SpriteRenderer& statueSprite() { return *gc->statueNow->node().getComponent<eng::SpriteRenderer>(); }
};

// The statue turns green and enemies red, each only for the marker that looks for it; both
// get their own colours back when the marker moves off.
TEST_F(WarningControl, TintsWhatItLooksForWhileItIsInside) {
    struct Case {
        int target;
        eng::Color statue, enemy;
    };
    const eng::Color white{1, 1, 1, 1};
    for (const Case c : {Case{0, kGreen, kOwn}, Case{1, white, kRed}, Case{2, kGreen, kRed}, Case{3, white, kOwn}}) {
        SCOPED_TRACE(c.target);
        auto& w = marker(c.target);
        w.node().setPosition(over);
        frames(1);
        EXPECT_EQ(statueSprite().color, c.statue);
        EXPECT_EQ(rig().tint(), c.enemy);
        w.node().setPosition(away);
        frames(1);
        EXPECT_EQ(statueSprite().color, white);
        EXPECT_EQ(rig().tint(), kOwn);
        scene().destroy(w.node());
        frames(1);
    }
}

// The tint is decided on the way in: a unit that starts dying inside stays red until it
// leaves; one already dying, and a fallen statue, are not tinted at all.
TEST_F(WarningControl, TheTintIsDecidedAsAUnitEnters) {
    auto& w = marker(2);
    w.node().setPosition(over);
    frames(1);
    enemy->_playerState = game::enemyObj::PlayerState::dying;
    frames(5);
    EXPECT_EQ(rig().tint(), kRed);
    w.node().setPosition(away);
    frames(1);
    EXPECT_EQ(rig().tint(), kOwn);

    gc->statueNow->state = game::statueObj::statueState::death;
    w.node().setPosition(over);
    frames(1);
    EXPECT_EQ(rig().tint(), kOwn);
    EXPECT_EQ(statueSprite().color, (eng::Color{1, 1, 1, 1}));
    // Each unit keeps where its colours are in the marker's list.
    EXPECT_EQ(w.colorList.size(), 4u);
    EXPECT_EQ(enemy->node().getComponent<game::warningIndex>()->index, 3);
}

// A marker that goes away with units inside leaves their colours as they were.
TEST_F(WarningControl, ColoursComeBackWhenTheMarkerIsDestroyed) {
    auto& w = marker(2);
    w.node().setPosition(over);
    frames(1);
    ASSERT_EQ(rig().tint(), kRed);
    scene().destroy(w.node());
    frames(1);
    EXPECT_EQ(rig().tint(), kOwn);
    EXPECT_EQ(statueSprite().color, (eng::Color{1, 1, 1, 1}));
}

}  // namespace
