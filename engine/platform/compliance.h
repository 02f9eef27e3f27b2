// A minors' play-time compliance service: it admits the player (its own log-in, play-time and
// payment limits) before a game may run, and reports what happens to the player's session as
// numbered messages. A scene service; whoever sets one keeps it alive while the scene runs.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace eng {

class ComplianceService {
public:
    struct Options {
        std::string clientId;  // the game's identifier with the service
        bool playTimeLimits = true;
        bool paymentLimits = true;
        bool showAccountSwitch = true;
    };
    // The message's code and the service's own words for it.
    using MessageHandler = std::function<void(int code, const std::string& message)>;
    using ExceptionHandler = std::function<void(const std::string& what)>;

    // The messages a game acts on; the service may send others.
    static constexpr int kAdmitted = 500;     // the player may play now
    static constexpr int kNewPlayer = 1001;   // another player: a new identifier, a new session
    static constexpr int kStartAgain = 9002;  // the session has to be started again

    virtual ~ComplianceService() = default;

    // Sets the service up; a later call replaces the handlers of the one before.
    virtual void init(const Options& options, MessageHandler onMessage,
                      ExceptionHandler onException) = 0;
    // Starts a session for `userId`; with `ownLogIn` the service first asks for its own log-in.
    virtual void start(bool ownLogIn, const std::string& userId) = 0;
    // Tells the service that the admitted player is now in the game.
    virtual void enterGame() = 0;
};

// The service of this platform. Neither the desktop nor the browser has one: the service it
// gives admits every session the moment it starts.
std::unique_ptr<ComplianceService> openComplianceService();

}  // namespace eng
