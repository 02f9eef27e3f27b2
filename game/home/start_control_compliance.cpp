// The compliance start-up of builds that run under a minors' play-time compliance service: the
// game stands still until the service admits the player, and the service may ask for another
// player or for its session again at any time after.
#include <string>

#include "build_config.h"
#include "engine/core/log.h"
#include "engine/platform/compliance.h"
#include "engine/scene/scene.h"
#include "engine/store/store.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"
#include "game/persistence/profile_store.h"

namespace game {

void startControl::startCompliance() {
    auto* service = scene().service<eng::ComplianceService>();
    if (!service || !tools) {
        eng::log::error("the compliance start-up needs the hub and the compliance service");
        return;
    }
    // Everything on scaled time, the title and the introductory battle too, waits for the player
    // to be admitted.
    tools->holdTime(true);
    eng::ComplianceService::Options options;
    options.clientId = build::complianceClientId;
    options.playTimeLimits = true;
    options.paymentLimits = true;
    options.showAccountSwitch = true;
    eng::Handle<startControl> self = handleAs<startControl>();
    service->init(
        options,
        [self](int code, const std::string&) {
            if (self) self->onComplianceMessage(code);
        },
        [](const std::string&) {});
    startComplianceSession();
}

void startControl::startComplianceSession() {
    if (auto* service = scene().service<eng::ComplianceService>())
        service->start(packageType == 2, playerId);
}

void startControl::onComplianceMessage(int code) {
    auto* service = scene().service<eng::ComplianceService>();
    if (!service) return;
    switch (code) {
        case eng::ComplianceService::kAdmitted:
            service->enterGame();
            if (tools) tools->holdTime(false);
            break;
        case eng::ComplianceService::kNewPlayer:
            if (auto* store = scene().service<eng::Store>())
                setNewPlayerId(*this, *store, scene().random());
            startComplianceSession();
            break;
        case eng::ComplianceService::kStartAgain:
            startComplianceSession();
            break;
        default:
            break;
    }
}

}  // namespace game
