// Friends and invite links: the list, removing a friend on both sides, the invite text through
// the share sheet, and received links (valid, own id, unknown id, malformed, before sign-in,
// through the socket of a running game, during a race).
#include "accounts/FriendsController.hpp"
#include "foundation/Multilanguage.hpp"

#include <gtest/gtest.h>

#include "accounts/FriendsPanel.hpp"
#include "menus/StartRoad.hpp"
#include "leaderboards/board_fixture.hpp"
#include "platform/services/DeepLinks.hpp"
#include "platform/services/ShareSheet.hpp"
#include "support/MenuFixture.hpp"
#include "support/TempFolder.hpp"

using nlohmann::json;

namespace {

constexpr const char* kScene = "FriendsTest";

// A screen with the friends panel and the button that opens it, as the main menu has them.
void buildFriendsTestScene(engine::World& world) {
    auto& canvas = engine::ui::createCanvas(world, "Canvas");
    auto& open = engine::ui::createButton(canvas.gameObject(), "btnOpenFriends", "FRIENDS");
    open.rectTransform().place({0.5f, 0.5f}, {0, 0}, {300, 100});
    accounts::buildFriendsPanel(canvas.gameObject(), open);
}

// Starts each test with two player records, "me" and "anna", and no friendship between them; tests
// that need one write the Friends entries themselves. The player at the screen is "me".
class Friends : public testsupport::BoardFixture {
protected:
    void SetUp() override {
        BoardFixture::SetUp();
        // The kept links belong to the class and not to a screen, so they would outlast a test.
        // They are cleared on both sides of it, to neither inherit nor leave any.
        FriendsController::clearKeptLinksForTesting();
        if (!engine::Scenes::exists(kScene)) scene.emplace(kScene, buildFriendsTestScene);
        player("me", "ME", "IT", "blue");
        player("anna", "ANNA", "FR", "pink");
    }
    void TearDown() override {
        FriendsController::clearKeptLinksForTesting();
        // The base class is torn down first, so the test's scene is still registered while that
        // happens.
        BoardFixture::TearDown();
        scene.reset();
    }
    std::optional<testsupport::SceneStandIn> scene;  // the test's own scene, while the test runs
    void player(const std::string& uid, const std::string& name, const std::string& country, const std::string& car) {
        // Cars are stored under the difficulty as a key: each player has an own car for "1" and
        // "gold" for "2", which lets a test tell which of the two was read.
        store().set("Player/" + uid, {{"pilota", name}, {"country", country}, {"carSelected", {{"1", car}, {"2", "gold"}}}});
    }
    // Looked up on every call, since opening a scene again builds a new controller and a stored
    // reference would point at the old one.
    FriendsController& friends() { return controller<FriendsController>(); }
    std::vector<std::string> rowNames() {
        std::vector<std::string> out;
        // The tagged object is only the holder of a row; the name, flag, car and remove button are
        // found on its first child.
        for (auto* row : world().findGameObjectsWithTag("StageRow"))
            out.push_back(row->children().front()->findChild("txtFirstName")->getComponent<engine::ui::Text>()->text);
        return out;
    }
    bool friendship(const std::string& a, const std::string& b) {
        // A friendship is an entry with an empty string as its value under both players. A missing
        // entry reads as null, which differs from json(""), so a one-sided link does not count.
        return store().get("Player/" + a + "/Friends/" + b) == json("") && store().get("Player/" + b + "/Friends/" + a) == json("");
    }
    // Looks at the whole Friends node, which reads as null once no entry is left in it.
    bool anyFriend(const std::string& a) { return !store().get("Player/" + a + "/Friends").is_null(); }
    void receive(const std::string& link) {
        services().deepLinks->receive(link);
        settleFrames();
    }
};

// A link gives an id only if it has a scheme starting with a letter, a host, and a parameter named
// exactly "id" with a value. A fragment is cut off, so "anna#top" gives "anna".
TEST(InviteLinks, FriendIdOfALink) {
    struct Case {
        std::string link;
        std::optional<std::string> id;
    };
    // A forbidden character refuses the whole link and does not shorten the id: "anna/x" gives
    // nothing, not "anna". The id becomes part of store paths such as "Player/anna/Friends", where
    // a slash would lead to a different entry.
    const Case cases[] = {
        {"https://klov.racing/invite?id=anna", "anna"},
        {"https://klov.racing/invite?id=anna#top", "anna"},
        {"klov://open?id=u-42", "u-42"},
        {"https://klov.racing/invite", std::nullopt},
        {"https://klov.racing/invite?id=", std::nullopt},
        {"https://klov.racing/invite?uid=anna", std::nullopt},
        {"https://klov.racing/invite?id=anna/x", std::nullopt},
        {"https://klov.racing/invite?id=../x", std::nullopt},
        {"https://klov.racing/invite?id=a$b", std::nullopt},
        {"https://?id=anna", std::nullopt},
        {"klov.racing/invite?id=anna", std::nullopt},
        {"1http://x/?id=anna", std::nullopt},
        {"?id=anna", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(FriendsController::friendIdOf(c.link), c.id) << c.link;
}

TEST(InviteLinks, InviteTextCarriesTheLongLink) {
    EXPECT_EQ(FriendsController::inviteText("u1"),
              "KLOV FRIENDSHIP!\n\n"
              "https://klov.page.link?link=https://klov.racing/invite?id=u1&apn=com.klov.racing&isi=1460000000&ibi=com.klov.racing \n\n"
              "Tap the link above and add me as your friend in KLOV");
    // The deep-link service hands the game the target address with its query.
    EXPECT_EQ(services::DeepLinks::targetOf("https://klov.page.link?link=https://klov.racing/invite?id=u1&apn=x&isi=1 "),
              "https://klov.racing/invite?id=u1");
    // Follows an invite back to its id. The inner address is not escaped, so the first "&" ends
    // it: apn belongs to the outer link, and the id comes out as "u1".
    EXPECT_EQ(FriendsController::friendIdOf(services::DeepLinks::targetOf(
                  "https://klov.page.link?link=https://klov.racing/invite?id=u1&apn=x")),
              "u1");
}

TEST_F(Friends, ListShowsNameFlagAndTheCarOfTheViewersDifficulty) {
    // "ghost" is listed as a friend but has no player record.
    store().set("Player/me/Friends", {{"anna", ""}, {"ghost", ""}});
    open(kScene);
    friends().OpenFriendPanel();
    settleFrames();
    EXPECT_TRUE(friends().pnlFriends->activeSelf());
    EXPECT_EQ(rowNames(), std::vector<std::string>{"ANNA"});  // a friend without a record has no row
    EXPECT_FALSE(friends().txtNoFriends->activeSelf());
    auto* row = world().findGameObjectsWithTag("StageRow").front()->children().front();
    auto car = row->findChild("imgCarSelected")->getComponent<engine::ui::Image>()->sprite;
    ASSERT_TRUE(car);
    EXPECT_EQ(car->name, "pink");
    // The difficulty is that of the viewer, not of the friend. The list reads it while loading, so
    // it is loaded again before the picture is expected to change from "pink" (key "1") to "gold"
    // (key "2").
    clsOptions::difficulty = 2;
    friends().loadFriendsList();
    settleFrames();
    // Fetched again because loading the list may replace its rows, which would leave the earlier
    // pointer dangling.
    row = world().findGameObjectsWithTag("StageRow").front()->children().front();
    EXPECT_EQ(row->findChild("imgCarSelected")->getComponent<engine::ui::Image>()->sprite->name, "gold");
}

TEST_F(Friends, AFriendFromACountryWithoutAFlagShowsNoPicture) {
    player("zed", "ZED", "ZZ", "blue");  // a code that has no flag
    store().set("Player/me/Friends", {{"anna", ""}, {"zed", ""}});
    open(kScene);
    friends().OpenFriendPanel();
    settleFrames();
    for (auto* row : world().findGameObjectsWithTag("StageRow")) {
        auto* parts = row->children().front();
        const std::string name = parts->findChild("txtFirstName")->getComponent<engine::ui::Text>()->text;
        auto* flag = parts->findChild("imgFlag")->getComponent<engine::ui::Image>();
        // The expected state is worked out from the row's name, so the order of the rows does not
        // matter. Both the switch and the sprite are checked, as an enabled image without a sprite
        // is drawn as a plain box.
        EXPECT_EQ(flag->enabled(), name == "ANNA") << name << ": a white box where no flag exists";
        EXPECT_EQ(static_cast<bool>(flag->sprite), name == "ANNA") << name;
    }
}

TEST_F(Friends, RemovingAFriendEndsTheFriendshipOnBothSides) {
    store().set("Player/me/Friends", {{"anna", ""}});
    // The entry is written on anna's side as well; otherwise the check that it disappears there
    // would hold from the start.
    store().set("Player/anna/Friends", {{"me", ""}});
    open(kScene);
    friends().OpenFriendPanel();
    settleFrames();
    auto* row = world().findGameObjectsWithTag("StageRow").front()->children().front();
    ASSERT_TRUE(row->findChild("btnRemoveFriend")->getComponent<engine::ui::Button>()->click());
    settleFrames();
    EXPECT_FALSE(anyFriend("me"));
    EXPECT_FALSE(anyFriend("anna"));
    EXPECT_TRUE(rowNames().empty());
    // The empty list says so, in the player's language.
    ASSERT_TRUE(friends().txtNoFriends->activeSelf());
    EXPECT_EQ(friends().txtNoFriends->getComponent<engine::ui::Text>()->text, Multilanguage::NoFriends());
}

TEST_F(Friends, TheInviteGoesToTheShareSheet) {
    open(kScene);
    friends().createLink();
    game->seconds(0.6f);
    // The same text must reach the service's own record and the sheet on the screen.
    EXPECT_EQ(services().shareSheet->lastShared(), FriendsController::inviteText("me"));
    EXPECT_EQ(text("txtShareSheet"), FriendsController::inviteText("me"));
    auto* close = world().find("btnCloseShareSheet");
    ASSERT_NE(close, nullptr);
    close->getComponent<engine::ui::Button>()->click();
    game->frames(2);
    EXPECT_EQ(world().find("pnlShareSheet"), nullptr);
}

// Each link arrives on a screen that is neither the race nor the main menu. The friends panel was
// open to registration only on the screen before, so the cases also show that the handler outlives
// the scene that registered it.
TEST_F(Friends, ReceivedLinks) {
    // Held in a variable so that the scene put in place of "Options" lasts for the whole test.
    const auto standIn = testsupport::standInScene("Options");
    struct Case {
        const char* name;
        std::string link;
        bool befriends;
    };
    const Case cases[] = {
        {"valid", "https://klov.racing/invite?id=anna", true},
        {"own id", "https://klov.racing/invite?id=me", false},
        {"unknown id", "https://klov.racing/invite?id=nobody", false},
        {"malformed", "https://klov.racing/invite?id=anna/Friends", false},
        {"not an address", "anna", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Setting null removes the entries. Without this the friendship made by the first case
        // would still be there for the later ones, which expect none.
        store().set("Player/me/Friends", nullptr);
        store().set("Player/anna/Friends", nullptr);
        clsOptions::openFriendPanel = false;
        open(kScene);  // registers the handler (the main menu's panel)
        game->load("Options");
        receive(c.link);
        EXPECT_EQ(friendship("me", "anna"), c.befriends);
        EXPECT_FALSE(anyFriend("nobody"));
        // A friendship opens the friends panel of the main menu: a screen other than the race is
        // left for it.
        EXPECT_EQ(game->engine().activeScene(), c.befriends ? "MainMenu" : "Options");
        if (c.befriends) {
            auto* panel = world().find("pnlFriends", true);
            ASSERT_NE(panel, nullptr);
            EXPECT_TRUE(panel->activeSelf());
            // Opening the panel uses up the flag, so the next visit to the menu does not open it
            // again.
            EXPECT_FALSE(clsOptions::openFriendPanel);
        }
    }
}

TEST_F(Friends, ALinkBeforeSignInWaitsForTheMainMenu) {
    clsOptions::userID.clear();
    receive("https://klov.racing/invite?id=anna");  // no handler yet: the service keeps it
    open(kScene);  // the panel registers the handler, but nobody is signed in
    // The link has moved from the service to the controller's kept list: registering the handler
    // delivers it, but without a user id there is nobody to befriend, so nothing is written yet.
    EXPECT_EQ(FriendsController::keptLinks().size(), 1u);
    EXPECT_FALSE(anyFriend("anna"));
    clsOptions::userID = "me";
    open(kScene);  // the next visit of the menu applies it
    // Applying a link also takes it off the list, so it is not handled again on later visits.
    EXPECT_TRUE(FriendsController::keptLinks().empty());
    EXPECT_TRUE(friendship("me", "anna"));
}

TEST_F(Friends, ALinkReachesARunningGameThroughItsSocket) {
    open(kScene);
    testsupport::TempFolder folder;
    // The socket lies in a folder of the test's own, apart from that of a game running on the same
    // machine.
    const auto socket = services::DeepLinks::socketIn(folder.path());
    ASSERT_TRUE(services().deepLinks->listen(socket));
    // A second game on the same data folder finds the first one listening.
    services::DeepLinks second;
    EXPECT_FALSE(second.listen(socket));
    ASSERT_TRUE(services::DeepLinks::handOver(socket, "https://klov.racing/invite?id=anna"));
    // The link comes in through the socket at no fixed frame, so up to 50 rounds are allowed and
    // the loop ends as soon as both sides are recorded.
    for (int i = 0; i < 50 && !friendship("me", "anna"); ++i) settleFrames();
    EXPECT_TRUE(friendship("me", "anna"));
    services().deepLinks->stopListening();
    // With no listener left, handing over reports failure, which tells the caller that the link
    // was not delivered.
    EXPECT_FALSE(services::DeepLinks::handOver(socket, "https://klov.racing/invite?id=anna"));
}

}  // namespace

namespace {

// Uses the menu fixture because the test plays through the real scenes from the main menu to the
// race. Only anna's record is added; the player is the fixture's own, kUid.
class InviteDuringARace : public testsupport::MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        FriendsController::clearKeptLinksForTesting();
        // A new service has neither a handler nor a waiting link. It must be set before open(),
        // since the menu registers its handler with the service it finds.
        store.services()->deepLinks = std::make_shared<services::DeepLinks>();
        store.set("Player/anna", {{"pilota", "ANNA"}, {"country", "FR"}, {"carSelected", {{"3", "pink"}}}});
    }
    void TearDown() override {
        MenuFixture::TearDown();
        FriendsController::clearKeptLinksForTesting();
    }
};

// An invite that arrives while the player races: the race goes on, the friendship is recorded on
// both sides, and the friends panel opens once the main menu is back.
TEST_F(InviteDuringARace, TheRaceGoesOnAndTheMenuOpensTheFriendsPanel) {
    setRecord("currentLevel/3", 2);
    setRecord("currentStage/3", 3);
    open();  // the main menu registers the link handler
    // Play is pressed only after the menu's bLoader flag has dropped.
    ASSERT_TRUE(runUntil([&] { return !find("MainMenuController")->getComponent<StartRoad>()->bLoader; }));
    ASSERT_TRUE(find("btnPlay")->getComponent<engine::ui::Button>()->click());
    ASSERT_TRUE(runUntil([&] { return game->engine().activeScene() == "Presentation"; }));
    // The click is itself the condition: it is repeated until the button accepts it, which covers
    // the time the new scene needs before its button can be used.
    ASSERT_TRUE(runUntil([&] { return find("btnPlay")->getComponent<engine::ui::Button>()->click(); }));
    ASSERT_TRUE(runUntil([&] { return game->engine().activeScene() == "GroundZero"; }));
    seconds(1);
    store.services()->deepLinks->receive("https://klov.racing/invite?id=anna");
    seconds(1);
    // The friendship is written to the store while the race runs, so pending work is given time to
    // finish before the entries are read.
    drain();
    seconds(0.2f);
    EXPECT_EQ(game->engine().activeScene(), "GroundZero");
    EXPECT_EQ(store.get(std::string("Player/") + kUid + "/Friends/anna"), json(""));
    EXPECT_EQ(store.get(std::string("Player/anna/Friends/") + kUid), json(""));
    // Only the opening of the panel is put off: the flag stays set during the race, while the
    // empty list of kept links shows that the invite itself has been dealt with. Loading the menu
    // then opens the panel and clears the flag.
    EXPECT_TRUE(clsOptions::openFriendPanel);
    EXPECT_TRUE(FriendsController::keptLinks().empty());
    game->load("MainMenu");
    game->frames(2);
    EXPECT_TRUE(find("pnlFriends")->activeSelf());
    EXPECT_FALSE(clsOptions::openFriendPanel);
}

}  // namespace
