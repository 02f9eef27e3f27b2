// The title's entrance when a returning player opens the game: the two words of the logo fly in
// from the sides while the crest drops between them, they strike sparks, and the camera glides
// down from the logo to the home screen before its buttons appear.
#include "engine/render/camera.h"
#include "engine/scene/scene.h"
#include "engine/time/tween.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"

namespace game {

namespace {

// Where the camera looks at the logo, and where the pieces come to rest (world units).
constexpr float kLogoHeight = 10;
constexpr float kWordLeftEnd = -3.42f;
constexpr float kWordRightStart = 3.66f;
constexpr float kCrestHeight = 9.87f;
constexpr float kFlyIn = 0.3f;
constexpr float kCameraGlide = 1;

void showSparks(eng::Node* title, const char* piece, bool on) {
    eng::Node* n = title ? title->find(std::string(piece) + "/gfx") : nullptr;
    if (n) n->setActive(on);
}

}  // namespace

void startControl::playTitleAnimation() {
    eng::Node* title = titleGroup.get();
    auto* camera = scene().service<eng::Camera>();
    if (!title || !camera) {
        playHomeMusic();
        return;
    }
    if (eng::Node* ui = UIParent.get()) ui->setActive(false);
    title->setActive(true);
    camera->position.x = 0;
    camera->position.y = kLogoHeight;
    if (eng::Node* word = title->child("kelvar")) eng::tween::moveX(*word, kWordLeftEnd, kFlyIn);
    if (eng::Node* word = title->child("lurrek")) eng::tween::moveX(*word, kWordRightStart, kFlyIn);
    if (eng::Node* crest = title->child("pirelo")) eng::tween::moveY(*crest, kCrestHeight, kFlyIn);
    titleRoutine_ = startRoutine(titleSequence());
}

void startControl::cutTitleShort() {
    stopRoutine(titleRoutine_);
    titleRoutine_ = {};
    cameraGlide_.kill();
    eng::Node* title = titleGroup.get();
    if (!title || !title->activeSelf()) return;
    title->setActive(false);
    if (auto* camera = scene().service<eng::Camera>()) camera->position.y = 0;
}

eng::Routine startControl::titleSequence() {
    co_await eng::wait(0.2f);
    // The impact is made as loud as an effect may be; any louder would clip.
    tools->playAudio("fireHit", false, 1);
    co_await eng::wait(0.1f);
    for (const char* piece : {"kelvar", "lurrek", "pirelo"}) showSparks(titleGroup.get(), piece, true);
    co_await eng::wait(0.7f);
    showSparks(titleGroup.get(), "pirelo", false);
    co_await eng::wait(0.5f);
    showSparks(titleGroup.get(), "kelvar", false);
    showSparks(titleGroup.get(), "lurrek", false);
    if (auto* camera = scene().service<eng::Camera>()) {
        const float from = camera->position.y;
        // The camera is no node: the glide is a tween on this one that moves it.
        cameraGlide_ =
            scene().tweens().add(node(), kCameraGlide, [camera, from](float t) { camera->position.y = from * (1 - t); });
    }
    playHomeMusic();
    co_await eng::wait(1);
    if (eng::Node* ui = UIParent.get()) ui->setActive(true);
    if (eng::Node* title = titleGroup.get()) title->setActive(false);
    titleRoutine_ = {};
}

}  // namespace game
