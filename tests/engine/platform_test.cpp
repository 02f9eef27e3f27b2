#include <gtest/gtest.h>

#include <SDL.h>

#include "engine/platform/window.h"

namespace {

// Window events as the player makes them, pushed into SDL's queue, come out as pointers and
// keys in picture pixels (origin bottom-left).
TEST(SdlWindow, MouseTouchAndKeysBecomeInput) {
    eng::WindowOptions options;
    options.offscreen = true;
    options.vsync = false;
    auto window = eng::openWindow(options);
    if (!window) GTEST_SKIP() << "no GL on this machine";
    ASSERT_EQ(window->drawableSize().x, 1280);
    eng::Input input;

    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    down.button.x = 100;
    down.button.y = 20;  // near the top of the window
    SDL_PushEvent(&down);
    SDL_Event finger{};
    finger.type = SDL_FINGERDOWN;
    finger.tfinger.fingerId = 77;
    finger.tfinger.x = 0.5f;
    finger.tfinger.y = 0.25f;
    SDL_PushEvent(&finger);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&key);

    ASSERT_TRUE(window->pumpEvents(input));
    const auto events = input.drain();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, eng::InputEvent::Kind::pointerDown);
    EXPECT_EQ(events[0].pointer, 0);
    EXPECT_FLOAT_EQ(events[0].position.x, 100);
    EXPECT_FLOAT_EQ(events[0].position.y, 700);
    EXPECT_EQ(events[1].kind, eng::InputEvent::Kind::pointerDown);
    EXPECT_EQ(events[1].pointer, 1);  // fingers count from 1, the mouse is 0
    EXPECT_FLOAT_EQ(events[1].position.x, 640);
    EXPECT_FLOAT_EQ(events[1].position.y, 540);
    EXPECT_EQ(events[2].kind, eng::InputEvent::Kind::key);
    EXPECT_EQ(events[2].key, eng::Key::escape);
    EXPECT_EQ(input.screenSize(), (eng::Vec2{1280, 720}));

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_FALSE(window->pumpEvents(input));
}

}  // namespace
