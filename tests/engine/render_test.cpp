#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "engine/platform/window.h"
#include "engine/render/camera.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/pixel_grid.h"

namespace {

using eng::Rect;
using eng::Vec2;
using eng::Vec3;

// Software GL's worker threads outlive every test that drew, and the leak checker can crash on
// them at exit after the test passed; the tests' environment keeps the drawing on one thread.
TEST(TestEnvironment, SoftwareGlDrawsWithoutWorkerThreads) {
    if (!std::getenv("IDOLGUARD_TEST_TMP")) GTEST_SKIP() << "not started by ctest, which sets the environment";
    const char* threads = std::getenv("LP_NUM_THREADS");
    ASSERT_NE(threads, nullptr);
    EXPECT_STREQ(threads, "0");
}

// The picture takes a whole number of screen pixels per art pixel (240 art pixels tall,
// 16:9), centred with bars; a 1080p screen gets 4 per art pixel, not 4.5.
TEST(PixelGrid, FitsWholePixelsPerArtPixelCentred) {
    struct Case {
        Vec2 drawable;
        float scale;
        Rect picture;
    };
    const Case cases[] = {
        {{1280, 720}, 3, {0, 0, 1280, 720}},
        {{1920, 1080}, 4, {107, 60, 1706, 960}},
        {{2560, 1440}, 6, {0, 0, 2560, 1440}},
        {{2532, 1170}, 4, {413, 105, 1706, 960}},  // 844x390 at a phone's ratio of 3
        {{844, 390}, 1, {209, 75, 426, 240}},
        {{1280, 1024}, 3, {0, 152, 1280, 720}},    // bars above and below
        {{2000, 720}, 3, {360, 0, 1280, 720}},     // bars left and right
        {{1279, 720}, 2, {213, 120, 853, 480}},    // a pixel short of 3: down to 2
        {{320, 180}, 0.75f, {0, 0, 320, 180}},     // too small for one: the fraction that fits
        {{0, 0}, 3, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const eng::PixelGrid g = eng::fitPixelGrid(c.drawable);
        EXPECT_EQ(g.picture, c.picture) << c.drawable.x << "x" << c.drawable.y;
        EXPECT_FLOAT_EQ(g.scale, c.scale) << c.drawable.x << "x" << c.drawable.y;
        EXPECT_EQ(eng::Window::letterbox(c.drawable), c.picture) << "the window's picture is the grid's";
    }
    // The world's target covers the picture in whole art pixels.
    EXPECT_EQ(eng::fitPixelGrid({1920, 1080}).artTarget(), (Vec2{427, 240}));
    EXPECT_EQ(eng::fitPixelGrid({1280, 720}).artTarget(), (Vec2{427, 240}));
}

TEST(Camera, ScreenAndWorldMapBothWays) {
    eng::Camera camera;
    camera.position = {2, 1, -10};
    camera.size = 12;
    const Vec2 screen{1280, 720};
    struct Case {
        Vec3 world;
        Vec3 screenPoint;
    };
    // 720 pixels show 24 units: 30 pixels a unit.
    const Case cases[] = {
        {{2, 1, 0}, {640, 360, 10}},
        {{2, -11, 0}, {640, 0, 10}},
        {{3, 2, 0}, {670, 390, 10}},
        {{2 - 640.0f / 30, 13, 5}, {0, 720, 15}},
    };
    for (const auto& c : cases) {
        const Vec3 s = camera.worldToScreen(c.world, screen);
        EXPECT_NEAR(s.x, c.screenPoint.x, 1e-3);
        EXPECT_NEAR(s.y, c.screenPoint.y, 1e-3);
        EXPECT_NEAR(s.z, c.screenPoint.z, 1e-5);
        const Vec3 w = camera.screenToWorld(c.screenPoint, screen);
        EXPECT_NEAR(w.x, c.world.x, 1e-4);
        EXPECT_NEAR(w.y, c.world.y, 1e-4);
        EXPECT_NEAR(w.z, c.world.z, 1e-5);
        const Vec2 m = camera.worldToScreenMatrix(screen).apply(c.world.xy());
        EXPECT_NEAR(m.x, c.screenPoint.x, 1e-3);
        EXPECT_NEAR(m.y, c.screenPoint.y, 1e-3);
    }
    // The depth a point is asked at is what decides its z: depth 10 lands on the ground plane.
    EXPECT_NEAR(camera.screenToWorld({100, 100, 10}, screen).z, 0, 1e-6);
}

// A real GL picture of 1280x720 drawn offscreen, read back pixel by pixel.
class GlPicture : public ::testing::Test {
protected:
    std::unique_ptr<eng::Window> window;
    eng::TextureStore textures;
    std::optional<eng::GlRenderer> renderer;
    const Rect viewport{0, 0, 1280, 720};
    int w = 0, h = 0;
    std::vector<std::uint8_t> px;

    void SetUp() override {
        eng::WindowOptions options;
        options.offscreen = true;
        options.vsync = false;
        window = eng::openWindow(options);
        if (!window) GTEST_SKIP() << "no GL on this machine";
        renderer.emplace(textures);
        ASSERT_TRUE(renderer->init());
    }
    void drawAndRead(const eng::DrawList& list, eng::Color background) {
        renderer->draw({&list}, viewport, {viewport.width, viewport.height}, background);
        ASSERT_TRUE(renderer->readPixels(viewport, w, h, px));
        ASSERT_EQ(w, 1280);
        ASSERT_EQ(h, 720);
    }
    std::array<int, 3> at(int x, int yFromBottom) const {
        const std::size_t i =
            (static_cast<std::size_t>(h - 1 - yFromBottom) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4;
        return {px[i], px[i + 1], px[i + 2]};
    }
};

TEST_F(GlPicture, DrawsBatchedQuadsIntoTheLetterboxedPicture) {
    // A 2x1 texture: red then blue.
    const eng::TextureId stripe = textures.add(2, 1, {255, 0, 0, 255, 0, 0, 255, 255});
    eng::DrawList list;
    list.solid({0, 0, 100, 100}, {0, 1, 0, 1});
    list.solid({100, 0, 100, 100}, {0, 1, 0, 1});  // same texture: same batch
    list.rect(stripe, {200, 0, 200, 100}, {0, 0, 1, 1}, {1, 1, 1, 1});
    list.pushClip({0, 200, 50, 50});
    list.solid({0, 200, 400, 400}, {1, 1, 0, 1});  // only the clipped corner shows
    list.popClip();
    drawAndRead(list, {0.1f, 0.1f, 0.2f, 1});
    EXPECT_EQ(renderer->stats().quads, 4);
    EXPECT_EQ(renderer->stats().drawCalls, 3);
    EXPECT_EQ(at(50, 50), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(at(250, 50), (std::array<int, 3>{255, 0, 0}));  // nearest sampling: crisp halves
    EXPECT_EQ(at(350, 50), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(at(25, 225), (std::array<int, 3>{255, 255, 0}));
    EXPECT_EQ(at(300, 300), (std::array<int, 3>{26, 26, 51}));  // background, outside the clip
}

// Two quads that meet on a half pixel, each edge a rounding error to its own side of it (as
// tiles of the ground placed one after another do), leave no column of background between them.
TEST_F(GlPicture, QuadsMeetingOnAHalfPixelLeaveNoGap) {
    eng::DrawList list;
    const float edges[] = {87.5f - 2e-5f, 87.5f + 2e-5f, 135.5f, 200.5f + 3e-5f};
    list.solid({10, 0, edges[0] - 10, 100}, {0, 1, 0, 1});
    list.solid({edges[1], 0, edges[2] - edges[1], 100}, {0, 1, 0, 1});
    list.solid({edges[2], 0, edges[3] - edges[2], 100}, {0, 1, 0, 1});
    drawAndRead(list, {0, 0, 0, 1});
    for (int x = 11; x < 199; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(at(x, 50)[1], 255) << "background shows between the quads";
    }
}

// A hit flash mixes white over the tinted texel by its share and keeps the texel's alpha: a
// sprite's transparent pixels stay transparent, so the flash is the figure's silhouette.
TEST_F(GlPicture, FlashMixesWhiteOverTheTexelAndKeepsItsAlpha) {
    const eng::TextureId redAndHole = textures.add(2, 1, {255, 0, 0, 255, 0, 0, 0, 0});
    eng::DrawList list;
    struct Case {
        float flash;
        std::array<int, 3> seen;
    };
    const Case cases[] = {{0, {255, 0, 0}}, {0.5f, {255, 128, 128}}, {1, {255, 255, 255}}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const float x = 200.0f * static_cast<float>(i);
        const Vec2 corners[4] = {{x, 0}, {x + 200, 0}, {x + 200, 100}, {x, 100}};
        const Vec2 uvs[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        list.quad(redAndHole, corners, uvs, {1, 1, 1, 1}, cases[i].flash);
    }
    drawAndRead(list, {0, 0, 0, 1});
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].flash);
        const int x = 200 * static_cast<int>(i);
        const auto seen = at(x + 50, 50);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(seen[static_cast<std::size_t>(c)], cases[i].seen[static_cast<std::size_t>(c)], 2);
        EXPECT_EQ(at(x + 150, 50), (std::array<int, 3>{0, 0, 0}));  // the transparent half stays unseen
    }
}

// A shake moves what is drawn, never where a touch lands in the world.
TEST(Camera, AShakeMovesThePictureButNotTheTouches) {
    eng::Camera camera;
    const Vec2 screen{1280, 720};
    const Vec3 touched = camera.screenToWorld({700, 400, 10}, screen);
    const Vec2 drawn = camera.worldToScreenMatrix(screen).apply({1, 1});
    camera.shake = {0.5f, -0.2f};
    EXPECT_EQ(camera.screenToWorld({700, 400, 10}, screen), touched);
    const Vec2 shaken = camera.worldToScreenMatrix(screen).apply({1, 1});
    EXPECT_NEAR(shaken.x - drawn.x, -0.5f * 30, 1e-3);  // 30 pixels a unit: the view moved right
    EXPECT_NEAR(shaken.y - drawn.y, 0.2f * 30, 1e-3);
}

}  // namespace

#include "engine/render/sprite_renderer.h"
#include "engine/render/world_pass.h"
#include "engine/scene/scene.h"

namespace {

// Two atlases of one sprite each, 10x20 art pixels with the pivot at the feet.
class TwoSprites : public eng::SpriteLookup {
public:
    std::optional<eng::SpriteView> find(std::string_view atlas, std::string_view name) const override {
        if (name != "unit") return std::nullopt;
        eng::SpriteView v;
        v.texture = atlas == "a" ? 1 : 2;
        v.uv = {0, 0, 0.5f, 1};
        v.size = {10, 20};
        v.pivot = {0.5f, 0};
        return v;
    }
};

class WorldPassTest : public ::testing::Test {
protected:
    eng::Scene scene;
    TwoSprites sprites;
    eng::Camera camera;
    eng::WorldPass pass;
    eng::DrawList list;

    eng::SpriteRenderer& sprite(eng::Node& parent, const std::string& name, const char* atlas, int layer = 0,
                                int order = 0) {
        eng::Node& n = parent.createChild(name);
        auto& s = n.addComponent<eng::SpriteRenderer>();
        s.setSprite(atlas, "unit");
        s.sortingLayer = layer;
        s.sortingOrder = order;
        s.color = {static_cast<float>(sceneCount_++), 0, 0, 1};  // tells the quads apart
        return s;
    }
    std::vector<int> drawnOrder() {
        eng::DrawContext context{&sprites, &camera, {1280, 720}};
        pass.build(scene, context, list);
        std::vector<int> out;
        for (const auto& q : list.quads()) out.push_back(static_cast<int>(q.v[0].color.r));
        return out;
    }

private:
    int sceneCount_ = 0;
};

TEST_F(WorldPassTest, SortsByLayerOrderThenTreeAndKeepsSortingGroupsTogether) {
    sprite(scene.root(), "front", "a", 0, 5);   // 0
    sprite(scene.root(), "back", "a", -1, 0);   // 1
    sprite(scene.root(), "middle", "a", 0, 0);  // 2
    eng::Node& rig = scene.createNode("rig");
    rig.addComponent<eng::SortingGroup>().sortingOrder = 3;
    sprite(rig, "arm", "a", 0, 10);   // 3: order 10 inside the group, still behind "front"
    sprite(rig, "body", "a", 0, -2);  // 4
    sprite(scene.root(), "hidden", "a").node().setActive(false);  // 5
    EXPECT_EQ(drawnOrder(), (std::vector<int>{1, 2, 4, 3, 0}));
}

TEST_F(WorldPassTest, PlacesSpritesByPivotAndMirrorsWithNegativeScale) {
    eng::SpriteRenderer& s = sprite(scene.root(), "unit", "a");
    s.node().setLocalPosition({2, 1, 0});
    drawnOrder();
    ASSERT_EQ(list.quads().size(), 1u);
    const auto& q = list.quads()[0];
    // 10x20 art pixels are 1x2 world units, standing on (2, 1).
    EXPECT_FLOAT_EQ(q.v[0].position.x, 1.5f);
    EXPECT_FLOAT_EQ(q.v[0].position.y, 1);
    EXPECT_FLOAT_EQ(q.v[2].position.x, 2.5f);
    EXPECT_FLOAT_EQ(q.v[2].position.y, 3);

    s.node().setLocalScale({-1, 1, 1});
    drawnOrder();
    const auto& m = list.quads()[0];
    EXPECT_FLOAT_EQ(m.v[0].position.x, 2.5f);  // the left edge of the picture is now on the right
    EXPECT_FLOAT_EQ(m.v[0].uv.x, 0);
}

// A flash and a knock's shift reach the quads while the node stays where it is.
TEST_F(WorldPassTest, FlashAndDrawShiftReachTheQuadButNotTheNode) {
    eng::SpriteRenderer& s = sprite(scene.root(), "unit", "a");
    s.node().setLocalPosition({2, 1, 0});
    s.flash = 1;
    s.drawShift = {0.3f, -0.1f};
    drawnOrder();
    ASSERT_EQ(list.quads().size(), 1u);
    const auto& q = list.quads()[0];
    for (const auto& v : q.v) EXPECT_FLOAT_EQ(v.flash, 1);
    EXPECT_FLOAT_EQ(q.v[0].position.x, 1.8f);
    EXPECT_FLOAT_EQ(q.v[0].position.y, 0.9f);
    EXPECT_EQ(s.node().position(), (Vec3{2, 1, 0}));
}

TEST_F(WorldPassTest, HundredsOfSpritesOfOneAtlasStayOneRun) {
    for (int i = 0; i < 300; ++i) sprite(scene.root(), "u" + std::to_string(i), "a", 0, i % 7);
    sprite(scene.root(), "other", "b", 1);
    drawnOrder();
    ASSERT_EQ(list.quads().size(), 301u);
    int switches = 0;
    for (std::size_t i = 1; i < list.quads().size(); ++i) switches += list.quads()[i].texture != list.quads()[i - 1].texture;
    EXPECT_EQ(switches, 1);  // the renderer breaks batches only there
}

}  // namespace

#include "engine/core/log.h"
#include "engine/engine.h"
#include "engine/render/sprite_animation.h"
#include "engine/scene/prefab.h"
#include "support/recorder.h"
#include "support/temp_dir.h"

namespace {

using eng::SpriteAnimation;
using test::runFrames;

// A flip-book built the way the game builds it: from a template, through the engine's registry,
// in a scene stepped at 1/60 s. At 10 frames a second each picture lasts six steps.
class SpriteAnimationTest : public ::testing::Test {
protected:
    test::TempDir dir;
    eng::Assets assets{dir.path()};
    eng::ComponentRegistry registry;
    eng::PrefabLibrary prefabs{assets, registry};
    eng::Scene scene;

    void SetUp() override { eng::registerEngineComponents(registry); }

    // The animation fields as JSON members, e.g. R"("loop": false)". Each call writes a template
    // of its own, since the library keeps what it has loaded.
    eng::Node& spawn(const std::string& animation) {
        const std::string path = "prefab/spark" + std::to_string(spawned_++);
        dir.write(path + ".json", R"({"components": [
            {"type": "SpriteAnimation", "frames": ["a", "b", "c"], "framesPerSecond": 10)" +
                                           (animation.empty() ? "" : ", " + animation) + R"(},
            {"type": "SpriteRenderer", "atlas": "image/skill/skill", "sprite": "old"}]})");
        eng::PrefabRef prefab = prefabs.load(path);
        EXPECT_TRUE(prefab && prefab->faults().empty()) << (prefab ? prefab->faults().front() : "no template");
        return prefab->instantiate(scene.root());
    }
    static std::string shown(eng::Node& n) { return n.getComponent<eng::SpriteRenderer>()->sprite; }

private:
    int spawned_ = 0;
};

TEST_F(SpriteAnimationTest, ShowsEachFrameForItsTimeThenLoopsHoldsHidesOrDestroys) {
    struct Case {
        const char* fields;
        // What is on show after 0, 5, 6, 12, 17 and 18 steps (18 steps = 0.3 s, one whole pass).
        std::vector<std::string> pictures;
        bool activeAtTheEnd;
        bool existsAtTheEnd;
    };
    const Case cases[] = {
        {"", {"a", "a", "b", "c", "c", "a"}, true, true},
        {R"("loop": false)", {"a", "a", "b", "c", "c", "c"}, true, true},
        {R"("loop": false, "atEnd": "hide")", {"a", "a", "b", "c", "c", "c"}, false, true},
        {R"("loop": false, "atEnd": "destroy")", {"a", "a", "b", "c", "c", "c"}, true, false},
        // A loop never ends, whatever it is told to do at the end.
        {R"("atEnd": "destroy")", {"a", "a", "b", "c", "c", "a"}, true, true},
    };
    const int steps[] = {0, 5, 6, 12, 17, 18};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        eng::Node& n = spawn(c.fields);
        eng::Handle<eng::Node> handle = n.handle();
        int done = 0;
        for (std::size_t i = 0; i < std::size(steps); ++i) {
            runFrames(scene, steps[i] - done);
            done = steps[i];
            if (handle) {
                EXPECT_EQ(shown(*handle), c.pictures[i]) << "after " << steps[i] << " steps";
            }
        }
        EXPECT_EQ(static_cast<bool>(handle), c.existsAtTheEnd);
        if (handle) {
            EXPECT_EQ(handle->activeSelf(), c.activeAtTheEnd);
            scene.destroy(*handle);
        }
        runFrames(scene, 1);
    }
}

TEST_F(SpriteAnimationTest, TheFrameTimeIsScaledSoAPauseFreezesIt) {
    eng::Node& n = spawn(R"("loop": false, "atEnd": "destroy")");
    eng::Handle<eng::Node> handle = n.handle();
    runFrames(scene, 6);
    ASSERT_EQ(shown(n), "b");
    scene.clock().setTimeScale(0);
    runFrames(scene, 600);
    EXPECT_EQ(shown(n), "b");
    scene.clock().setTimeScale(0.5f);  // the aiming slow-down: each picture now lasts twelve steps
    runFrames(scene, 11);
    EXPECT_EQ(shown(n), "b");
    runFrames(scene, 1);
    EXPECT_EQ(shown(n), "c");
    runFrames(scene, 12);
    EXPECT_FALSE(handle);
}

TEST_F(SpriteAnimationTest, ShowingTheNodeAgainPlaysFromTheFirstFrame) {
    // A status visual is made once, hidden when the status ends and shown again at the next.
    eng::Node& n = spawn(R"("loop": false, "atEnd": "hide")");
    runFrames(scene, 18);
    ASSERT_FALSE(n.activeSelf());
    n.setActive(true);
    EXPECT_EQ(shown(n), "a");
    runFrames(scene, 6);
    EXPECT_EQ(shown(n), "b");
    EXPECT_FALSE(n.getComponent<SpriteAnimation>()->finished());
}

TEST_F(SpriteAnimationTest, TemplatesSetTheEndByNameAndBadValuesAreFaults) {
    auto previous = eng::log::setSink([](eng::log::Level, std::string_view) {});  // the faults are read below
    dir.write("prefab/bad.json", R"({"components": [
        {"type": "SpriteAnimation", "atEnd": "vanish", "frames": "a"}, {"type": "SpriteRenderer"}]})");
    eng::PrefabRef bad = prefabs.load("prefab/bad");
    ASSERT_TRUE(bad);
    std::string faults;
    for (const auto& f : bad->faults()) faults += f + "\n";
    EXPECT_NE(faults.find("/atEnd: unknown value 'vanish' (one of: hold, hide, destroy)"), std::string::npos) << faults;
    EXPECT_NE(faults.find("/frames: expected an array"), std::string::npos) << faults;
    eng::log::setSink(previous);

    // The inspector prints the end by its name too, and an own atlas replaces the renderer's.
    eng::Node& n = spawn(R"("atlas": "image/ui/ui", "atEnd": "hide")");
    EXPECT_EQ(eng::inspectNode(n)["components"][0]["fields"]["atEnd"], "hide");
    EXPECT_EQ(n.getComponent<eng::SpriteRenderer>()->atlas, "image/ui/ui");
    EXPECT_FLOAT_EQ(n.getComponent<SpriteAnimation>()->duration(), 0.3f);
}

}  // namespace

#include <algorithm>
#include <cmath>

#include "engine/render/camera_shake.h"

namespace {

// A shake on a node of a scene stepped at 1/60 s, with the camera as the scene's service.
class CameraShakeTest : public ::testing::Test {
protected:
    eng::Scene scene;
    eng::Camera camera;
    eng::Node* holder = nullptr;
    eng::CameraShake* shake = nullptr;

    void SetUp() override {
        scene.setService<eng::Camera>(&camera);
        holder = &scene.createNode("battle");
        shake = &holder->addComponent<eng::CameraShake>();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) scene.frame(1.0f / 60);
    }
    static bool wholeArtPixels(Vec2 v) {
        auto whole = [](float u) { return std::fabs(u * 10 - std::round(u * 10)) < 1e-4f; };
        return whole(v.x) && whole(v.y);
    }
};

// The view jumps by whole art pixels, never farther than the shake's amplitude, dies away and
// is back in place when the time is up, also while the game is paused.
TEST_F(CameraShakeTest, JumpsByWholeArtPixelsAndSettlesInRealTime) {
    for (float timeScale : {1.0f, 0.0f}) {
        SCOPED_TRACE(timeScale);
        scene.clock().setTimeScale(timeScale);
        shake->shake(0.5f, 0.25f);
        float largest = 0;
        int moved = 0;
        for (int i = 0; i < 14; ++i) {
            const float off = std::hypot(camera.shake.x, camera.shake.y);
            EXPECT_TRUE(wholeArtPixels(camera.shake)) << camera.shake.x << ", " << camera.shake.y;
            EXPECT_LE(off, 0.5f * 1.5f);  // rounding to a pixel on each axis adds at most that
            largest = std::max(largest, off);
            moved += off > 0;
            frames(1);
        }
        EXPECT_GE(largest, 0.4f);
        EXPECT_GE(moved, 6);
        frames(2);
        EXPECT_EQ(camera.shake, (Vec2{}));
        EXPECT_FALSE(shake->shaking());
    }
}

// A light shake that comes during a strong one neither cuts it short nor weakens it.
TEST_F(CameraShakeTest, AWeakerShakeDoesNotCutAStrongerOne) {
    shake->shake(0.5f, 0.5f);
    frames(3);
    const float before = shake->amplitudeNow();
    shake->shake(0.1f, 0.05f);
    EXPECT_GE(shake->amplitudeNow(), before - 1e-4f);
    frames(12);
    EXPECT_TRUE(shake->shaking());
}

// A shake whose owner goes away half way leaves the view where it belongs.
TEST_F(CameraShakeTest, TheViewComesBackWhenTheShakeIsDestroyedOrHidden) {
    shake->shake(0.5f, 1);
    frames(2);
    ASSERT_NE(camera.shake, (Vec2{}));
    holder->setActive(false);
    EXPECT_EQ(camera.shake, (Vec2{}));
    frames(3);
    EXPECT_EQ(camera.shake, (Vec2{}));
    holder->setActive(true);
    shake->shake(0.5f, 1);
    frames(2);
    ASSERT_NE(camera.shake, (Vec2{}));
    scene.destroy(*holder);
    frames(1);
    EXPECT_EQ(camera.shake, (Vec2{}));
}

}  // namespace
