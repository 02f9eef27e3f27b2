// The compliance service of platforms that have none (the desktop and the browser): a build
// that asks for one anyway is not held up, every session is admitted as it starts.
#include "engine/core/log.h"
#include "engine/platform/compliance.h"

namespace eng {

namespace {

class NoComplianceService : public ComplianceService {
public:
    void init(const Options&, MessageHandler onMessage, ExceptionHandler) override {
        onMessage_ = std::move(onMessage);
    }

    void start(bool, const std::string&) override {
        log::once(log::Level::warning,
                  "this platform has no compliance service: every player is admitted at once");
        if (onMessage_) onMessage_(kAdmitted, "no compliance service");
    }

    void enterGame() override {}

private:
    MessageHandler onMessage_;
};

}  // namespace

std::unique_ptr<ComplianceService> openComplianceService() {
    return std::make_unique<NoComplianceService>();
}

}  // namespace eng
