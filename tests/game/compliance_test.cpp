// The compliance start-up, played through the real game scene with a scripted service: the game
// stands still until the player is admitted, and the service's requests for another player or
// for its session again.
#include "support/compliance.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/app.h"
#include "build_config.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"
#include "support/shots.h"
#include "support/temp_dir.h"

namespace {

using eng::ComplianceService;

class ComplianceStart : public ::testing::Test {
protected:
    test::TempDir dir;
    test::ScriptedCompliance service;
    std::unique_ptr<app::App> game;
    const int buildPackageType = game::startControl::packageType;

    ~ComplianceStart() override {
        game.reset();
        game::startControl::packageType = buildPackageType;
    }

    app::Options options() const {
        app::Options o;
        o.headless = true;
        o.seed = 7;
        o.dataDir = (dir.path() / "data").string();
        return o;
    }
    // A player past the tutorial opens the game: the title's entrance plays first.
    void launch(int packageType, bool scripted = true) {
        test::returningPlayer(options(),
                              [](eng::Store& store) { store.save("guideStep", std::int32_t{3}); });
        game::startControl::packageType = packageType;
        game = std::make_unique<app::App>(options());
        if (scripted) game->useComplianceService(service);
        ASSERT_TRUE(game->init());
        frames(1);  // the home controller's start-up
    }
    void seconds(float s) {
        for (int i = 0; i < static_cast<int>(s * 60); ++i)
            game->frame(app::App::kHeadlessFrameTime);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) game->frame(app::App::kHeadlessFrameTime);
    }
    game::startControl& home() {
        return *game->scene().find("startGame")->getComponent<game::startControl>();
    }
    float timeScale() { return game->scene().clock().timeScale(); }
    std::string storedPlayerId() { return game->store().load<std::string>("playerId"); }
    // The title's entrance is over and the home screen's buttons are there.
    bool homeScreenShown() {
        return home().UIParent->activeSelf() && !home().titleGroup->activeSelf();
    }
};

TEST_F(ComplianceStart, WithoutTheServiceTheGameRunsAtOnce) {
    launch(0);
    EXPECT_FALSE(service.initialised);
    EXPECT_TRUE(service.sessions.empty());
    EXPECT_EQ(timeScale(), 1);
    seconds(3);
    EXPECT_TRUE(homeScreenShown());
}

// A build that asks for the service on a platform that has none is not held up.
TEST_F(ComplianceStart, APlatformWithoutTheServiceAdmitsThePlayerAtOnce) {
    launch(2, false);
    EXPECT_EQ(timeScale(), 1);
    seconds(3);
    EXPECT_TRUE(homeScreenShown());
}

TEST_F(ComplianceStart, TheGameStandsStillUntilThePlayerIsAdmitted) {
    struct Case {
        int packageType;
        bool ownLogIn;
    };
    for (const Case& c : {Case{1, false}, Case{2, true}}) {
        SCOPED_TRACE("packageType " + std::to_string(c.packageType));
        service = {};
        launch(c.packageType);
        ASSERT_TRUE(service.initialised);
        EXPECT_EQ(service.options.clientId, build::complianceClientId);
        EXPECT_TRUE(service.options.playTimeLimits);
        EXPECT_TRUE(service.options.paymentLimits);
        EXPECT_TRUE(service.options.showAccountSwitch);
        ASSERT_EQ(service.sessions.size(), 1u);
        EXPECT_EQ(service.sessions[0].ownLogIn, c.ownLogIn);
        EXPECT_EQ(service.sessions[0].userId, storedPlayerId());
        EXPECT_FALSE(service.sessions[0].userId.empty());

        seconds(4);
        EXPECT_EQ(timeScale(), 0);
        EXPECT_FALSE(homeScreenShown()) << "the title's entrance waits with everything else";
        EXPECT_FALSE(service.gameEntered);

        service.send(ComplianceService::kAdmitted);
        EXPECT_TRUE(service.gameEntered);
        EXPECT_EQ(timeScale(), 1);
        seconds(3);
        EXPECT_TRUE(homeScreenShown());
        game.reset();
    }
}

// A pause that opens and closes while the player waits (a video watched meanwhile) does not let
// the game run before the service admits the player.
TEST_F(ComplianceStart, APauseEndingWhileHeldKeepsTheGameStill) {
    launch(2);
    home().ShowExpressRewardAd([] {});
    seconds(game::startControl::kVideoSeconds + 1);
    ASSERT_FALSE(home().rewardAd->activeSelf()) << "the video has played and closed";
    EXPECT_EQ(timeScale(), 0);
    service.send(ComplianceService::kAdmitted);
    EXPECT_EQ(timeScale(), 1);
}

// Admitted while a video holds the game, the game runs once the video has closed.
TEST_F(ComplianceStart, AdmittedDuringAPauseTheGameRunsWhenThePauseEnds) {
    launch(2);
    home().ShowExpressRewardAd([] {});
    service.send(ComplianceService::kAdmitted);
    EXPECT_EQ(timeScale(), 0);
    seconds(game::startControl::kVideoSeconds + 1);
    EXPECT_EQ(timeScale(), 1);
}

TEST_F(ComplianceStart, AnotherPlayerGetsANewIdentifierAndANewSession) {
    launch(2);
    const std::string before = storedPlayerId();
    service.send(ComplianceService::kNewPlayer);
    EXPECT_NE(home().playerId, before);
    EXPECT_EQ(storedPlayerId(), home().playerId);
    ASSERT_EQ(service.sessions.size(), 2u);
    EXPECT_TRUE(service.sessions[1].ownLogIn);
    EXPECT_EQ(service.sessions[1].userId, home().playerId);
    EXPECT_EQ(timeScale(), 0) << "the new player has not been admitted yet";

    service.send(ComplianceService::kAdmitted);
    EXPECT_EQ(timeScale(), 1);
}

TEST_F(ComplianceStart, TheSessionStartsAgainForTheSamePlayer) {
    launch(1);
    const std::string id = storedPlayerId();
    service.send(ComplianceService::kStartAgain);
    ASSERT_EQ(service.sessions.size(), 2u);
    EXPECT_FALSE(service.sessions[1].ownLogIn);
    EXPECT_EQ(service.sessions[1].userId, id);
    EXPECT_EQ(storedPlayerId(), id);
    EXPECT_EQ(timeScale(), 0);
}

TEST_F(ComplianceStart, OtherMessagesChangeNothing) {
    launch(2);
    const std::string id = storedPlayerId();
    for (int code : {0, 200, 501, 1000, 1002, 9001, 9003}) {
        SCOPED_TRACE(code);
        service.send(code);
        EXPECT_EQ(service.sessions.size(), 1u);
        EXPECT_EQ(storedPlayerId(), id);
        EXPECT_FALSE(service.gameEntered);
        EXPECT_EQ(timeScale(), 0);
    }
}

// A new player's first start holds the introductory battle too.
TEST_F(ComplianceStart, TheIntroductoryBattleWaitsForThePlayerToBeAdmitted) {
    game::startControl::packageType = 2;
    game = std::make_unique<app::App>(options());
    game->useComplianceService(service);
    ASSERT_TRUE(game->init());
    frames(1);
    eng::Node* battle = game->scene().find("gameParent/mainGame");
    ASSERT_NE(battle, nullptr) << "a new player begins with the introductory battle";
    ASSERT_EQ(service.sessions.size(), 1u);
    EXPECT_EQ(service.sessions[0].userId, storedPlayerId());
    seconds(12);
    EXPECT_EQ(timeScale(), 0);
    EXPECT_FALSE(home().talkNode->activeSelf())
        << "the soldier's first words wait for the admission";
    service.send(ComplianceService::kAdmitted);
    seconds(6);
    EXPECT_TRUE(home().talkNode->activeSelf());
}

// A change of language builds the scene again: its start-up holds the game again, and the
// service's answer reaches the new scene's controller.
TEST_F(ComplianceStart, ARebuiltSceneIsHeldAgainUntilAdmitted) {
    launch(2);
    service.send(ComplianceService::kAdmitted);
    const std::string id = storedPlayerId();
    game->reloadScene();
    frames(2);
    EXPECT_EQ(timeScale(), 0);
    ASSERT_EQ(service.sessions.size(), 2u);
    EXPECT_EQ(service.sessions[1].userId, id);
    service.send(ComplianceService::kAdmitted);
    EXPECT_EQ(timeScale(), 1);
}

}  // namespace
