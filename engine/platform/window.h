// The game's window and its GL context, behind a small interface: SDL2 on the desktop today,
// the browser's canvas later.
#pragma once

#include <memory>
#include <string>

#include "engine/core/math.h"
#include "engine/platform/input.h"
#include "engine/scene/node.h"

namespace eng {

struct WindowOptions {
    std::string title = "Idolguard";
    int width = 1280;
    int height = 720;
    // An offscreen GL context (Mesa's EGL without a display) for headless screenshots.
    bool offscreen = false;
    bool vsync = true;
    // Device pixels per CSS pixel to stand in for (the window gets width x height times it).
    float pixelRatio = 1;
};

class Window {
public:
    virtual ~Window() = default;

    // Moves the window's events into `input`; false once the player closed the window.
    virtual bool pumpEvents(Input& input) = 0;
    virtual void present() = 0;
    // The drawable's size in pixels, and the picture inside it (the rest is letterbox): 16:9,
    // a whole number of pixels per art pixel (engine/render/pixel_grid.h).
    virtual Vec2 drawableSize() const = 0;
    Rect viewport() const { return letterbox(drawableSize()); }
    // Device pixels per CSS pixel: the page's devicePixelRatio in a browser; on the desktop
    // a high-density display's ratio times the one the options ask for (to stand in for a
    // phone's page).
    virtual float pixelRatio() const = 0;
    // The drawable's size in CSS pixels: what decides whether this is a phone-sized screen.
    Vec2 cssSize() const { return drawableSize() / pixelRatio(); }
    virtual void setFullscreen(bool on) = 0;
    virtual bool fullscreen() const = 0;
    // Typed text (and a phone's on-screen keyboard) while an input field has focus.
    virtual void setTextInput(bool on) = 0;

    // The picture of the pixel grid fitted to a drawable of that size, in whole pixels.
    static Rect letterbox(Vec2 drawable);
};

// A window with a GLES2 context, or nothing (with the reason logged) when none can be made.
std::unique_ptr<Window> openWindow(const WindowOptions& options);

}  // namespace eng
