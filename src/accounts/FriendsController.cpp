/*
 * Shows the player's friends, removes them, shares an invitation and turns incoming invite links
 * into friendships. A friendship is a pair of database entries, one under each player, and both
 * are written or removed in a single update. Links may arrive before the player can use them, so
 * they wait in a list that belongs to the process and not to a screen; awake replays it once the
 * main menu is reached. Database answers come later, so the callbacks hold checked references or
 * copies instead of relying on the screen still being there.
 */
#include "accounts/FriendsController.hpp"

#include <spdlog/spdlog.h>

#include <cctype>

#include "foundation/Scenes.hpp"
#include "accounts/CountriesFlags.hpp"
#include "foundation/Formatting.hpp"
#include "foundation/PlayerPaths.hpp"
#include "foundation/SafeNames.hpp"
#include "foundation/clsOptions.hpp"
#include "platform/backend/Database.hpp"
#include "platform/core/Services.hpp"
#include "platform/engine/Audio.hpp"
#include "platform/engine/Engine.hpp"
#include "platform/engine/References.hpp"
#include "platform/engine/Texture.hpp"
#include "platform/services/DeepLinks.hpp"
#include "platform/services/ShareSheet.hpp"

using engine::GameObject;
namespace ui = engine::ui;

namespace {

// Holds the raw text of waiting links in memory only: they survive a change of scene but not the
// end of the process.
std::vector<std::string>& kept() {
    static std::vector<std::string> links;
    return links;
}
// The main menu has been reached in this run: the entry gate has passed.
bool g_menuReached = false;

// A link can be applied once the menu has been reached, a user id is known and the screens are
// running. The login scene blocks it even when a user id is already set.
bool applicableNow(const core::Services& services) {
    if (!g_menuReached || clsOptions::userID.empty() || !foundation::screensRunning(services)) return false;
    return !foundation::sceneShown(services, foundation::kLoginScene);
}

// A URL's scheme: a letter, then letters, digits, '+', '-' or '.'.
bool isScheme(const std::string& s) {
    // The cast is needed because isalpha and isalnum are undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    return true;
}

// Searches under the row's first child only, so the named parts of the friend row have to sit
// there. A part that is not found gives null, and the callers skip it.
GameObject* part(GameObject& row, const char* name) {
    if (row.children().empty()) return nullptr;
    return row.children().front()->findChild(name);
}

}  // namespace

// The text has to match the one createLink passes to invoke, which starts the method by name.
FriendsController::FriendsController() { registerMethod("CreateShareLink", &FriendsController::CreateShareLink); }

void FriendsController::visitReferences(engine::References& refs) {
    ENGINE_REFERENCES(refs, pnlFriends, txtSearchFriend, friendRow, myContainer, buttonClickFX);
    refs.optional("txtNoFriends", txtNoFriends);
}

const std::vector<std::string>& FriendsController::keptLinks() { return kept(); }
void FriendsController::clearKeptLinksForTesting() {
    kept().clear();
    g_menuReached = false;
}

void FriendsController::awake() {
    if (!doAwake) return;
    // Must be set before applyKeptLinks below, whose test reads it; otherwise the waiting links
    // would stay in the list.
    g_menuReached = true;
    core::Services* services = &this->services();  // the run's context outlives every screen
    // The handler is installed once and captures the services, not this component, because it
    // stays in place after this screen is gone.
    if (services->deepLinks && !services->deepLinks->hasHandler())
        services->deepLinks->setHandler([services](const std::string& link) { OnDynamicLink(*services, link); });
    applyKeptLinks(*services);
    if (auto* p = pnlFriends.get()) p->setActive(false);
}

void FriendsController::playClick() {
    if (!buttonClickFX || !clsOptions::FXAudioOn) return;
    if (auto* a = buttonClickFX->getComponent<engine::AudioSource>()) a->play();
}

void FriendsController::OpenFriendPanel() {
    playClick();
    if (auto* p = pnlFriends.get()) p->setActive(true);
    loadFriendsList();
}

void FriendsController::CloseFriendPanel() {
    playClick();
    if (auto* p = pnlFriends.get()) p->setActive(false);
}

// Clears the old rows, reads the player's friend keys and then sends one query per friend. Rows
// are added as the answers arrive, so their order can differ from the order of the keys.
void FriendsController::loadFriendsList() {
    auto& world = gameObject().world();
    for (auto* o : world.findGameObjectsWithTag("StageRow")) world.destroy(o);
    if (auto* o = txtNoFriends.get()) o->setActive(false);
    // Both levels of request carry this number, which ties their answers to this particular load.
    const int load = m_load.begin();
    auto players = services().database->root().child(std::string(foundation::kPlayers));
    engine::Ref<FriendsController> self(this);
    m_load.request(*this, load, players.child(clsOptions::userID).child(std::string(foundation::record::kFriends)),
                   [self, load, players](const backend::DataSnapshot& friends) {
                       if (!self) return;
                       if (auto* o = self->txtNoFriends.get()) o->setActive(friends.children().empty());
                       for (const auto& f : friends.children()) {
                           // The friend's id is the entry's key; the value under it is not read.
                           const std::string friendId = f.key();
                           // A key query answers with a collection, hence the loop over its
                           // children. Keys are unique, so it holds one record, or none for a
                           // player who no longer exists, and then no row is made.
                           self->m_load.request(*self, load, players.orderByKey().equalTo(friendId),
                                                [self, friendId](const backend::DataSnapshot& answer) {
                                                    if (!self || !self->friendRow || !self->myContainer) return;
                                                    for (const auto& record : answer.children()) {
                                                        GameObject& row = self->gameObject().world().instantiate(
                                                            *self->friendRow, self->myContainer.get());
                                                        const auto pilota = foundation::valueText(record.child(std::string(foundation::record::kPilota)).value());
                                                        const auto country = foundation::valueText(record.child(std::string(foundation::record::kCountry)).value());
                                                        // The field depends on the difficulty set when the
                                                        // answer arrives, so the row shows the friend's car
                                                        // for that difficulty.
                                                        const auto car = foundation::valueText(
                                                            record.child(foundation::record::carSelected(clsOptions::difficulty)).value());
                                                        if (auto* o = part(row, "txtFirstName"))
                                                            o->getComponent<ui::Text>()->text = pilota.value_or("");
                                                        if (auto* o = part(row, "imgFlag"))
                                                            CountriesFlags::showFlag(*o->getComponent<ui::Image>(),
                                                                                     country.value_or(""));
                                                        if (auto* o = part(row, "imgCarSelected")) {
                                                            std::shared_ptr<engine::Sprite> picture;
                                                            // The name comes from another player's record and
                                                            // becomes part of a resource path, so it is checked
                                                            // before use. A refused or missing name leaves the
                                                            // picture null, which also clears whatever the row
                                                            // template showed.
                                                            if (car && foundation::isSafePictureName(*car))
                                                                picture = engine::Resources::loadSprite("Sprites/" + *car);
                                                            else if (car)
                                                                spdlog::warn("Friend {}: car picture name refused", friendId);
                                                            o->getComponent<ui::Image>()->sprite = picture;
                                                        }
                                                        // The listener keeps its own copy of the id, since a
                                                        // click comes long after this callback has ended,
                                                        // and tests self in case the screen has gone.
                                                        if (auto* o = part(row, "btnRemoveFriend"))
                                                            if (auto* b = o->getComponent<ui::Button>())
                                                                b->onClick.addListener([self, friendId] {
                                                                    if (self) self->OnClickRemove(friendId);
                                                                });
                                                    }
                                                });
                       }
                   });
}

void FriendsController::OnClickRemove(const std::string& friendID) {
    playClick();
    // Both ids become segments of database paths below, so the removal is dropped if either one
    // fails the check.
    if (!foundation::isSafeKeySegment(friendID) || !foundation::isSafeKeySegment(clsOptions::userID)) return;
    // Both sides at once: a friendship never stays half removed.
    using foundation::playerPath, foundation::record::friendOf;
    services().database->root().updateChildrenAsync({{playerPath(clsOptions::userID, friendOf(friendID)), nullptr},
                                                     {playerPath(friendID, friendOf(clsOptions::userID)), nullptr}});
    loadFriendsList();
}

void FriendsController::createLink() {
    playClick();
    invoke("CreateShareLink", 0.5f);
}

// The player's id follows "?id=" in the inner target address, the form friendIdOf reads. The outer
// address starts its query with "?link=" and would be refused there, so the link service has to
// deliver the inner one.
std::string FriendsController::inviteText(const std::string& userId) {
    const std::string nl = "\n";
    const std::string link = linkServiceAddress + "?link=" + targetPageAddress + "?id=" + userId + "&apn=" + androidPackage +
                             "&isi=" + iosStoreId + "&ibi=" + iosBundleId + " ";
    return "KLOV FRIENDSHIP!" + nl + nl + link + nl + nl + "Tap the link above and add me as your friend in KLOV";
}

void FriendsController::CreateShareLink() {
    if (!services().shareSheet) {
        spdlog::warn("No share sheet on this device");
        return;
    }
    services().shareSheet->share(gameObject().world(), inviteText(clsOptions::userID));
}

void FriendsController::SearchFriend() {
    // The query compares for equality, so the typed name is put in capitals first: "anna" looks
    // for "ANNA". A name stored with lower-case ASCII letters is not matched.
    const std::string name = foundation::toUpperAscii(txtSearchFriend ? txtSearchFriend->text() : std::string());
    services().database->root().child(std::string(foundation::kPlayers)).orderByChild(std::string(foundation::record::kPilota)).equalTo(name).getValueAsync().continueWith(
        lifetime(), [](const backend::Task<backend::DataSnapshot>& t) {
            if (!t.succeeded()) return;
            for (const auto& p : t.result().children()) spdlog::info("Found driver: {}", p.key());
        });
}

std::optional<std::string> FriendsController::friendIdOf(const std::string& link) {
    // scheme "://" host [path] "?" query ["#" fragment]
    const auto sep = link.find("://");
    if (sep == std::string::npos || !isScheme(link.substr(0, sep))) return std::nullopt;
    const auto hostStart = sep + 3;
    // With no delimiter this is npos and the host runs to the end of the text; such a link is
    // refused below for want of a query.
    const auto hostEnd = link.find_first_of("/?#", hostStart);
    if (hostEnd == hostStart) return std::nullopt;
    const auto q = link.find('?', hostStart);
    if (q == std::string::npos) return std::nullopt;
    const auto hash = link.find('#', q);
    if (hash != std::string::npos && hash < q) return std::nullopt;
    // Cuts off the fragment: "?id=abc#top" leaves "?id=abc", from which the id "abc" is taken.
    const std::string query = link.substr(q, hash == std::string::npos ? std::string::npos : hash - q);
    // The id has to be the first parameter and not empty. Everything after "?id=" counts as the
    // id, further parameters included, and goes through the segment check as one piece.
    if (query.size() <= 4 || query.compare(0, 4, "?id=") != 0) return std::nullopt;
    const std::string id = query.substr(4);
    if (!foundation::isSafeKeySegment(id)) return std::nullopt;
    return id;
}

void FriendsController::OnDynamicLink(core::Services& services, const std::string& link) {
    const auto friendId = friendIdOf(link);
    if (!friendId) {
        spdlog::warn("Invite link refused: not an invite address");
        return;
    }
    if (!applicableNow(services)) {
        // The whole link is kept, not the id, because applyKeptLinks sends it through this
        // function again from the start.
        kept().push_back(link);  // waits for the signed-in player's main menu
        return;
    }
    // This comparison has to come after the test above, which makes sure that the player's id is
    // known.
    if (*friendId == clsOptions::userID) {
        spdlog::info("Invite link of the player's own id ignored");
        return;
    }
    // Copied now because the answer comes later, when the shared userID may have changed; the
    // friendship belongs to the player who was signed in when the link was handled.
    const std::string uid = clsOptions::userID;
    auto root = services.database->root();
    // Asks for the player before writing, so that an id nobody has does not leave entries behind.
    // The context is captured weakly, so a pending answer does not keep it alive.
    root.child(std::string(foundation::kPlayers)).orderByKey().equalTo(*friendId).getValueAsync().continueWith(
        [context = services.weak_from_this(), root, uid, id = *friendId](const backend::Task<backend::DataSnapshot>& t) {
            // A query that succeeds can still be empty, so the id itself is looked for as well.
            if (!t.succeeded() || !t.result().hasChild(id)) {
                spdlog::warn("Invite link refused: no such player");
                return;
            }
            // The empty text is only a placeholder, as the key alone marks the friendship.
            // Following the same link twice writes the same two entries again.
            root.updateChildrenAsync({{foundation::playerPath(uid, foundation::record::friendOf(id)), ""},
                                      {foundation::playerPath(id, foundation::record::friendOf(uid)), ""}});
            // Set before the scene is loaded, so the flag is already there when the new scene
            // starts.
            clsOptions::openFriendPanel = true;
            auto services = context.lock();
            if (services && !foundation::sceneShown(*services, foundation::kMainMenuScene) &&
                !foundation::sceneShown(*services, foundation::kGroundZeroScene))
                foundation::loadScene(*services, foundation::kMainMenuScene);
        });
}

void FriendsController::applyKeptLinks(core::Services& services) {
    if (!applicableNow(services)) return;
    std::vector<std::string> links;
    // Empties the shared list before the replay. OnDynamicLink may put a link back into it, and
    // adding to a vector while looping over it would invalidate the loop. The links are handled in
    // the order they arrived.
    links.swap(kept());
    for (const auto& l : links) OnDynamicLink(services, l);
}
