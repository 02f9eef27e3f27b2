#include <gtest/gtest.h>

#include <string>

#include "engine/audio/audio_source.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/powers/button_event.h"
#include "support/powers.h"

namespace {

using test::PowersTest;

constexpr const char* kNames[] = {"rain", "snow", "wind"};

// The weathers in a quiet wave: their buttons pressed through the real input, their bars, their
// ambience on the home controller, the refill screen.
class Weather : public PowersTest {
protected:
    eng::Node& button(int i) { return *gc->weatherButton[static_cast<std::size_t>(i)]; }
    eng::Image& progress(int i) { return *button(i).child("progress")->getComponent<eng::Image>(); }
    std::string icon(int i) { return button(i).child("icon")->getComponent<eng::Image>()->sprite; }
    bool isYellow(int i) { return progress(i).color == eng::Color{1, 1, 0, 1}; }
    eng::Node& tips() { return *gc->weatherTipsNode; }
    std::string tipText(const char* child) {
        return tips().child(child)->getComponent<eng::Label>()->text;
    }
    float timeScale() { return scene().clock().timeScale(); }

    eng::Vec2 screenCentre(const eng::Node& n) {
        auto* canvas = n.getComponentInParent<eng::Canvas>();
        if (canvas) canvas->layout(game->input().screenSize());
        const eng::UiPlacement* at = canvas ? canvas->placementOf(n) : nullptr;
        return at ? canvas->canvasToScreen(at->toCanvas.apply(at->rect.center())) : eng::Vec2{};
    }
    // A press on a node held for `held` frames, then released over it.
    void press(const eng::Node& n, int held) {
        const eng::Vec2 at = screenCentre(n);
        game->input().pointerDown(at);
        frames(held);
        game->input().pointerUp(at);
        frames(1);
    }
    void tap(int i) { press(button(i), 1); }

    // The ambience of weather i on the home controller: its effect's master level.
    float ambience(int i) {
        if (i == 0) return sc->rainNode->master;
        if (i == 1) return sc->snowNode->master;
        return sc->windNode->master;
    }
};

// A tap switches a weather on and the next one off: the flag, the button's look and the
// ambience follow; all three can be on at once.
TEST_F(Weather, TapsSwitchEachWeatherOnAndOff) {
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(kNames[i]);
        tap(i);
        EXPECT_TRUE(gc->weatherNow[static_cast<std::size_t>(i)]);
        EXPECT_TRUE(isYellow(i));
        EXPECT_EQ(icon(i), "weather" + std::to_string(i) + "1");
        EXPECT_EQ(ambience(i), 1);
    }
    EXPECT_EQ(gc->weatherNow, (std::array<bool, 3>{true, true, true}));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(kNames[i]);
        tap(i);
        EXPECT_FALSE(gc->weatherNow[static_cast<std::size_t>(i)]);
        EXPECT_EQ(progress(i).color, (eng::Color{77 / 255.0f, 189 / 255.0f, 1, 1}));
        EXPECT_EQ(icon(i), "weather" + std::to_string(i) + "0");
        EXPECT_EQ(ambience(i), 0);
    }
    EXPECT_EQ(timeScale(), 1) << "a tap slows nothing";
}

// Every weather that is on drains its own bar, faster with curse 9; one run dry goes off by
// itself, while exactly 0 (set, not drained past) keeps it on.
TEST_F(Weather, OnWeathersDrainTheirOwnBars) {
    gc->changeWeatherEnergy(1, 500, true);
    gc->battleScullLevel.assign(12, 0);
    gc->setWeather(0);
    gc->setWeather(1);
    frames(60);
    EXPECT_NEAR(gc->weatherEnergy[0], 1000 - 75, 2);
    EXPECT_NEAR(gc->weatherEnergy[1], 500 - 75, 2);
    EXPECT_EQ(gc->weatherEnergy[2], 1000) << "wind is off";
    EXPECT_NEAR(progress(1).fillAmount, gc->weatherEnergy[1] / 1000, 1e-6f);

    gc->battleScullLevel[9] = 2;
    const float curse = 1 + hub->curseConfig.at(9).dataEveryLevel * 2;
    const float before = gc->weatherEnergy[0];
    frames(60);
    EXPECT_NEAR(before - gc->weatherEnergy[0], 75 * curse, 2);

    struct Case {
        const char* what;
        float energy;
        int framesOn;   // frames after which it is still on
        int framesOff;  // frames after which it has gone off
    };
    for (const Case c : {Case{"10 energy lasts about 0.13 s", 10, 6, 10},
                         Case{"an empty bar goes at once", 0, 0, 1}}) {
        SCOPED_TRACE(c.what);
        gc->battleScullLevel[9] = 0;
        gc->changeWeatherEnergy(2, c.energy, true);
        gc->setWeather(2);
        EXPECT_TRUE(gc->weatherNow[2]) << "an empty bar can still be switched on";
        frames(c.framesOn);
        EXPECT_TRUE(gc->weatherNow[2]);
        frames(c.framesOff - c.framesOn);
        EXPECT_FALSE(gc->weatherNow[2]);
        EXPECT_EQ(gc->weatherEnergy[2], 0);
        EXPECT_FALSE(isYellow(2));
        EXPECT_EQ(icon(2), "weather20");
        EXPECT_EQ(ambience(2), 0);
    }

    gc->setWeather(2);
    gc->changeWeatherEnergy(2, 0, true);
    EXPECT_TRUE(gc->weatherNow[2]) << "exactly 0 is not run dry";
}

TEST_F(Weather, GainsStopAtAFullBarAndLeaveTheWeatherOn) {
    gc->changeWeatherEnergy(0, 900, true);
    gc->setWeather(0);
    gc->changeWeatherEnergy(0, 500, false);
    EXPECT_EQ(gc->weatherEnergy[0], 1000);
    EXPECT_TRUE(gc->weatherNow[0]);
    gc->changeWeatherEnergy(1, 5000, true);
    EXPECT_EQ(gc->weatherEnergy[1], 1000);
    EXPECT_EQ(progress(1).fillAmount, 1);
}

// The strike counters only run while their weather is on: switching wind off and on again
// goes on with the countdown where it stopped, so it never strikes sooner.
TEST_F(Weather, SwitchingDoesNotResetTheStrikeCountdown) {
    enemyAt(4, 2);
    frames(13);  // a new enemy cannot be hurt for its first 0.2 s
    gc->setWeather(2);
    frames(10);
    const float left = gc->weatherWindDamageCount;
    EXPECT_GT(left, 0);
    EXPECT_LT(left, 0.5f);
    gc->setWeather(2);
    frames(30);
    EXPECT_EQ(gc->weatherWindDamageCount, left) << "it waits while the wind is off";
    gc->setWeather(2);
    frames(1);
    EXPECT_NEAR(gc->weatherWindDamageCount, left - 1.0f / 60, 1e-4f);
}

// Rain over an empty field strikes nothing and waits another half second.
TEST_F(Weather, RainWithNoEnemyWaitsForTheNextStrike) {
    gc->setWeather(0);
    frames(1);
    EXPECT_FLOAT_EQ(gc->weatherRainDamageCount, 0.5f);
    for (const auto& child : bullets().children()) EXPECT_NE(child->name(), "Electric_16");
}

// Outside a running battle the buttons only inform: a press shows the tip while held and never
// switches; setWeather itself is ignored there too.
TEST_F(Weather, BetweenWavesAPressShowsTheTipOnly) {
    gc->inBattle = false;
    gc->renewWeatherButton();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(kNames[i]);
        const eng::Vec2 at = screenCentre(button(i));
        game->input().pointerDown(at);
        frames(1);
        EXPECT_TRUE(tips().activeSelf());
        EXPECT_EQ(tipText("name"), hub->getLocalString(kNames[i]));
        EXPECT_EQ(tipText("des"), hub->getLocalString(std::string(kNames[i]) + "Des"));
        EXPECT_EQ(tips().child("image")->getComponent<eng::Image>()->sprite,
                  "weather" + std::to_string(i) + "0");
        EXPECT_EQ(timeScale(), 1) << "no slow-down between waves";
        game->input().pointerUp(at);
        frames(1);
        EXPECT_FALSE(tips().activeSelf());
        EXPECT_FALSE(gc->weatherNow[static_cast<std::size_t>(i)]);
        gc->setWeather(i);
        EXPECT_FALSE(gc->weatherNow[static_cast<std::size_t>(i)]);
    }
}

// In battle a held press shows the tip with the slow-down and does not switch; the tip stays
// on screen, above its button.
TEST_F(Weather, InBattleALongPressShowsTheTipWithTheSlowDown) {
    const eng::Vec2 at = screenCentre(button(2));
    game->input().pointerDown(at);
    frames(40);  // 0.5 s, then a tenth of the speed
    EXPECT_TRUE(tips().activeSelf());
    EXPECT_NEAR(timeScale(), 0.1f, 1e-5f);
    const eng::Vec2 tip = screenCentre(tips());
    EXPECT_GT(tip.y, at.y) << "above the button";
    const eng::Vec2 screen = game->input().screenSize();
    const eng::Vec2 size = tips().rect().size;
    EXPECT_GE(tip.x - size.x / 2, 0);
    EXPECT_LE(tip.x + size.x / 2, screen.x);
    EXPECT_LE(tip.y + size.y / 2, screen.y);
    game->input().pointerUp(at);
    frames(1);
    EXPECT_FALSE(tips().activeSelf());
    EXPECT_EQ(timeScale(), 1);
    EXPECT_FALSE(gc->weatherNow[2]);
}

// A tip held while the buttons are set up anew (the wave ends under the finger) closes, and its
// slow-down is released once, not again on the release.
TEST_F(Weather, ATipHeldAcrossARedrawReleasesItsSlowDownOnce) {
    const eng::Vec2 at = screenCentre(button(0));
    game->input().pointerDown(at);
    frames(40);
    ASSERT_TRUE(tips().activeSelf());
    hub->changePause(1);  // a screen opens meanwhile
    gc->renewWeatherButton();
    EXPECT_FALSE(tips().activeSelf());
    game->input().pointerUp(at);
    frames(1);
    EXPECT_EQ(timeScale(), 0) << "the screen's pause holds";
    hub->changePause(-1);
    EXPECT_EQ(timeScale(), 1);
}

// The wave's end switches every weather off and, with buff 30, refills each by its share; the
// energy itself carries over.
TEST_F(Weather, TheWaveEndSwitchesEveryWeatherOff) {
    gc->changeWeatherEnergy(0, 300, true);
    gc->changeWeatherEnergy(1, 950, true);
    for (int i = 0; i < 3; ++i) gc->setWeather(i);
    gc->weatherWaveEndRecover = 0.2f;
    const float rain = gc->weatherEnergy[0];
    gc->endWave();
    EXPECT_EQ(gc->weatherNow, (std::array<bool, 3>{false, false, false}));
    EXPECT_NEAR(gc->weatherEnergy[0], rain + 200, 1e-3f);
    EXPECT_EQ(gc->weatherEnergy[1], 1000);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(isYellow(i));
        EXPECT_EQ(ambience(i), 0);
    }
    EXPECT_FALSE(button(0).getComponent<game::buttonEvent>()->inBattle)
        << "set up for the pause between waves";
}

// The refill screen pauses the game; the weather picked ends full, the screen closes, the pause
// is released and the caller goes on.
TEST_F(Weather, TheRefillScreenFillsThePickedWeather) {
    gc->changeWeatherEnergy(0, 0, true);
    gc->changeWeatherEnergy(1, 200, true);
    int closed = 0;
    gc->setChooseWeatherNode([&] { ++closed; });
    eng::Node* screen = gc->chooseWeatherParent->child("chooseWeather");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(timeScale(), 0);
    EXPECT_EQ(screen->child("title")->getComponent<eng::Label>()->text,
              hub->getLocalString("uiChooseWeather"));
    for (int i = 0; i < 3; ++i) {
        eng::Node* option = screen->child("weather" + std::to_string(i));
        ASSERT_NE(option, nullptr);
        EXPECT_EQ(option->find("name")->getComponent<eng::Label>()->text,
                  hub->getLocalString(kNames[i]));
        EXPECT_NEAR(option->find("energy/fill")->getComponent<eng::Image>()->fillAmount,
                    gc->weatherEnergy[static_cast<std::size_t>(i)] / 1000, 1e-6f);
    }
    eng::Button& snow = *screen->child("weather1")->getComponent<eng::Button>();
    snow.onClick.invoke();
    snow.onClick.invoke();  // a second click in the same frame counts for nothing
    EXPECT_EQ(gc->weatherEnergy[1], 1000);
    EXPECT_EQ(gc->weatherEnergy[0], 0);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(timeScale(), 1);
    frames(1);
    EXPECT_EQ(gc->chooseWeatherParent->child("chooseWeather"), nullptr);
}

// The home controller's ambience codes: each starts or stops its own effect and loop, and
// leaves the others alone; the wind also leans the rain and the snow while it blows.
TEST_F(Weather, AmbienceCodes) {
    eng::RainEffect& rain = *sc->rainNode;
    eng::SnowEffect& snow = *sc->snowNode;
    eng::RainEffect& wind = *sc->windNode;
    sc->changeWeatherEffect(101);
    EXPECT_EQ(rain.master, 1);
    EXPECT_EQ(rain.rain, 1);
    EXPECT_FLOAT_EQ(rain.fog, 0.3f);
    EXPECT_EQ(rain.wind, 0);
    EXPECT_EQ(sc->rainSfx->clip, "voice/bigRain");
    sc->changeWeatherEffect(102);
    EXPECT_EQ(snow.master, 1);
    EXPECT_EQ(snow.snow, 1);
    EXPECT_FLOAT_EQ(snow.fog, 0.3f);
    sc->changeWeatherEffect(103);
    EXPECT_EQ(wind.master, 1);
    EXPECT_EQ(wind.fog, 1);
    EXPECT_EQ(wind.wind, 1);
    EXPECT_EQ(wind.rain, 0) << "the wind shows no rain of its own";
    EXPECT_EQ(sc->windSfx->clip, "voice/bigWind");
    EXPECT_GT(rain.wind, 0);
    EXPECT_GT(snow.wind, 0);

    sc->changeWeatherEffect(7);  // unknown: nothing
    EXPECT_EQ(rain.master, 1);
    sc->changeWeatherEffect(-3);
    EXPECT_EQ(wind.master, 0);
    EXPECT_EQ(wind.fog, 0);
    EXPECT_EQ(rain.wind, 0);
    EXPECT_EQ(snow.wind, 0);
    EXPECT_EQ(rain.master, 1) << "the rain goes on";
    sc->changeWeatherEffect(-1);
    EXPECT_EQ(rain.master + rain.rain + rain.fog + rain.lightning, 0);
    sc->changeWeatherEffect(-2);
    EXPECT_EQ(snow.master + snow.snow + snow.fog + snow.snowLevel, 0);
    sc->changeWeatherEffect(101);
    EXPECT_GT(rain.lightning, 0) << "a storm that comes back brings its lightning again";
}

// The rain and wind loops follow their pictures: they swell in, fade out when switched off and
// stop once the picture has gone, at the sound volume of the settings.
TEST_F(Weather, TheLoopsFadeWithTheirPictures) {
    eng::AudioSource& loop = *sc->rainSfx;
    sc->sfxVolume = 0.5f;
    sc->applyWeatherLoopVolume();
    sc->changeWeatherEffect(101);
    EXPECT_TRUE(loop.isPlaying());
    frames(2);
    EXPECT_GT(loop.volume, 0);
    EXPECT_LT(loop.volume, 0.5f) << "it swells with the picture";
    frames(90);
    EXPECT_NEAR(loop.volume, 0.5f, 1e-3f);
    sc->changeWeatherEffect(-1);
    frames(2);
    EXPECT_TRUE(loop.isPlaying());
    EXPECT_LT(loop.volume, 0.5f);
    frames(120);
    EXPECT_FALSE(loop.isPlaying());
    sc->changeWeatherEffect(103);
    EXPECT_TRUE(sc->windSfx->isPlaying());
}

}  // namespace
