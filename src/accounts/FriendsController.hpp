#pragma once
// Friends and invite links. The friends panel of the main menu lists the player's friends (name,
// flag, selected car) and removes a friendship from both records; the invite button shares a text
// with the player's invite link. A received invite link records the friendship in both records at
// once and opens the friends panel.
//
// Invite links come from outside: a link is applied only when it parses as an address whose query
// is "?id=<friend>", the friend id is a plain database key, differs from the player's own id and
// names an existing player; and only for a signed-in player outside the login screen: a link that
// arrives before is kept until the main menu opens.
#include <optional>
#include <string>
#include <vector>

#include "foundation/LatestLoad.hpp"
#include "platform/engine/Object.hpp"
#include "platform/engine/ui/Ui.hpp"

namespace core {
struct Services;
}

class FriendsController : public engine::Cloneable<FriendsController> {
public:
    using Obj = engine::ObjectRef;

    FriendsController();

    bool doAwake = false;
    Obj pnlFriends;
    engine::Ref<engine::ui::InputField> txtSearchFriend;
    Obj friendRow;    // template, tag "StageRow"; its first child holds the named parts
    Obj myContainer;  // parent of the rows
    Obj buttonClickFX;
    Obj txtNoFriends;  // optional: says so when the player has no friends yet

    // ---- settings (defaults in code) ----
    static inline std::string linkServiceAddress = "https://klov.page.link";
    static inline std::string targetPageAddress = "https://klov.racing/invite";
    static inline std::string androidPackage = "com.klov.racing";
    static inline std::string iosStoreId = "1460000000";
    static inline std::string iosBundleId = "com.klov.racing";

    void OpenFriendPanel();
    void CloseFriendPanel();
    void loadFriendsList();
    void OnClickRemove(const std::string& friendID);
    void createLink();
    void CreateShareLink();
    void SearchFriend();
    // A received link (from the deep-link service, on any screen).
    static void OnDynamicLink(core::Services& services, const std::string& link);

    // The invite text of a user id.
    static std::string inviteText(const std::string& userId);
    // The friend id of an invite link ("https://…/invite?id=ID"), or nothing when the link is not an
    // address with that query or the id is not a plain key.
    static std::optional<std::string> friendIdOf(const std::string& link);
    // Links waiting for a signed-in player outside the login screen (tests).
    static const std::vector<std::string>& keptLinks();
    static void clearKeptLinksForTesting();

    void awake() override;
    void visitReferences(engine::References& refs) override;

private:
    void playClick();
    // Applies the kept links once the player is signed in and past the login screen.
    static void applyKeptLinks(core::Services& services);

    foundation::LatestLoad m_load;
};
