// Rewarded videos. The game shows its own: a short film from the temple over everything, with
// a bar that fills for five seconds. Watched to the end it pays the reward it was shown for;
// closed early it pays nothing. The game stands still behind it, so it runs on unscaled time.
#include <cmath>
#include <string>

#include "engine/core/log.h"
#include "engine/scene/scene.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"

namespace game {

namespace {

constexpr int kVideoLines = 3;

void setText(eng::Node* video, const char* child, const std::string& text) {
    eng::Node* n = video ? video->find(child) : nullptr;
    if (auto* label = n ? n->getComponent<eng::Label>() : nullptr) label->setText(text);
}

}  // namespace

void startControl::LoadExpressRewardAd() {
    if (eng::Node* old = rewardAd.get()) scene().destroy(*old);
    rewardAd = {};
    eng::Node* parent = tools ? tools->commonCanvas.get() : nullptr;
    eng::Node* video = parent ? tools->setAObject(tools->loadPrefab("advVideo"), *parent, {0, 0}) : nullptr;
    if (!video) {
        eng::log::error("the rewarded video could not be prepared: no \"advVideo\" template or common canvas");
        return;
    }
    video->setActive(false);
    setText(video, "title", tools->getLocalString("advVideoTitle"));
    if (auto* close = video->find("close") ? video->find("close")->getComponent<eng::Button>() : nullptr) {
        eng::Handle<startControl> self = handleAs<startControl>();
        close->addListener([self] {
            if (self) self->closeVideo();
        });
    }
    rewardAd = video->handle();
}

void startControl::ShowExpressRewardAd(call onReward) {
    eng::Node* video = rewardAd.get();
    if (!video) {
        if (tools) tools->showSmallTips(tools->getLocalString("noAdv"));
        LoadExpressRewardAd();
        return;
    }
    adsCall = std::move(onReward);
    // The game stands still behind the video, as it would behind any film over it.
    tools->changePause(1);
    videoPauses = true;
    video->setActive(true);
    video->setSiblingIndex(static_cast<int>(video->parent()->childCount()) - 1);
    startRoutine(playVideo());
}

eng::Routine startControl::playVideo() {
    const eng::Handle<eng::Node> video = rewardAd;
    float played = 0;
    while (video && played < kVideoSeconds) {
        const int line = std::min(kVideoLines - 1, static_cast<int>(played / kVideoSeconds * kVideoLines));
        setText(video.get(), "line", tools->getLocalString("advVideoLine" + std::to_string(line)));
        setText(video.get(), "time", std::to_string(static_cast<int>(std::ceil(kVideoSeconds - played))));
        if (eng::Node* fill = video->find("progress/fill"))
            if (auto* image = fill->getComponent<eng::Image>()) image->fillAmount = played / kVideoSeconds;
        co_await eng::waitUnscaled(0);
        played += scene().clock().unscaledDeltaTime();
    }
    // Closed before its end: the close button has already put it away without a reward.
    if (!video || video != rewardAd) co_return;
    call reward = std::move(adsCall);
    adsCall = {};
    closeVideo();
    if (reward) reward();
}

void startControl::closeVideo() {
    adsCall = {};
    if (videoPauses && tools) tools->changePause(-1);
    videoPauses = false;
    if (eng::Node* video = rewardAd.get()) scene().destroy(*video);
    rewardAd = {};
    // The next offer finds a video ready rather than a "try later".
    LoadExpressRewardAd();
}

}  // namespace game
