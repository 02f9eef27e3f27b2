// A scripted compliance service: it records what the game asks of it and sends the messages a
// test tells it to, as the real service would send them on the game's thread.
#pragma once

#include <string>
#include <vector>

#include "engine/platform/compliance.h"

namespace test {

class ScriptedCompliance : public eng::ComplianceService {
public:
    struct Session {
        bool ownLogIn = false;
        std::string userId;
    };

    bool initialised = false;
    Options options;
    std::vector<Session> sessions;  // every start, in order
    bool gameEntered = false;

    void init(const Options& o, MessageHandler onMessage, ExceptionHandler onException) override {
        initialised = true;
        options = o;
        onMessage_ = std::move(onMessage);
        onException_ = std::move(onException);  // kept as the service keeps it; never called here
    }
    void start(bool ownLogIn, const std::string& userId) override {
        sessions.push_back({ownLogIn, userId});
    }
    void enterGame() override { gameEntered = true; }

    // What the service says next; nothing when the game never set it up.
    void send(int code) {
        if (onMessage_) onMessage_(code, "scripted");
    }

private:
    MessageHandler onMessage_;
    ExceptionHandler onException_;
};

}  // namespace test
