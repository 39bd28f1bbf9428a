// The intro pager's swipes and easing, and the landing page.
#include <gtest/gtest.h>

#include <cmath>

#include "accounts/CreateProfile.hpp"
#include "accounts/LandingController.hpp"
#include "accounts/login_fixture.hpp"
#include "platform/engine/Input.hpp"

using engine::TouchPhase;
using logintest::LoginScreen;

namespace {

class Pager : public LoginScreen {
protected:
    void SetUp() override {
        LoginScreen::SetUp();
        game = std::make_unique<testsupport::HeadlessGame>(1080, 1920, store.services());
        game->load("Start");
        game->frames(1);
        pager = game->world().findObjectOfType<CreateProfile>();
        ASSERT_TRUE(pager);
        step = pager->wide + 10;
        settle();  // the easing of the start is over
    }
    // y of the swipe band (0.6173 to 0.91 of the height, from the bottom).
    static constexpr float kBand = 1500;
    void press(float x, float y = kBand) { touch(x, y, TouchPhase::Began); }
    void move(float x, float y = kBand) { touch(x, y, TouchPhase::Moved); }
    void release(float x, float y = kBand) { touch(x, y, TouchPhase::Ended); }
    void touch(float x, float y, TouchPhase phase) {
        engine::Input::injectTouch(0, {x, y}, phase);
        game->frames(1);
    }
    // Frames until the strip stops moving; returns how many moved it.
    int settle(float dt = 1.f / 60.f) {
        int moving = 0;
        for (int i = 0; i < 200; ++i) {
            const float before = pager->screenPosition;
            game->frames(1, dt);
            if (pager->screenPosition != before) moving = i + 1;
        }
        return moving;
    }
    CreateProfile* pager = nullptr;
    float step = 0;
};

TEST_F(Pager, PagesAreLaidOutByTheWindowWidth) {
    EXPECT_FLOAT_EQ(pager->wide, 760);
    EXPECT_TRUE(pager->startWelcomeScreen);
    ASSERT_EQ(pager->introImages.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(pager->introImages[i]->anchoredPosition.x, step * static_cast<float>(i)) << i;
}

TEST_F(Pager, Swipes) {
    struct Case {
        const char* label;
        float from, to;   // drag from x to x (kept down), then released
        float y;
        int page;         // the page afterwards
    } cases[] = {
        {"left flips to the next page", 700, 600, kBand, 1},
        {"right flips back", 600, 700, kBand, 0},
        {"right on the first page stays", 600, 700, kBand, 0},
        {"short drag eases back", 600, 580, kBand, 0},
        {"below the band does nothing", 700, 500, 1100, 0},
        {"above the band does nothing", 700, 500, 1800, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        press(c.from, c.y);
        move(c.to, c.y);
        release(c.to, c.y);
        settle();
        EXPECT_EQ(pager->currentPage(), c.page);
        EXPECT_NEAR(pager->screenPosition, -step * static_cast<float>(c.page), 40);
    }
    for (int i = 0; i < 5; ++i) {
        press(700);
        move(600);
        release(600);
        settle();
    }
    EXPECT_EQ(pager->currentPage(), 3);  // the last page stays the last
    EXPECT_NEAR(pager->screenPosition, -step * 3, 40);
}

TEST_F(Pager, TheStripFollowsTheFingerAndFlipsBeforeRelease) {
    press(600);
    move(580);  // 20: follows, no flip
    EXPECT_FLOAT_EQ(pager->screenPosition, -20);
    EXPECT_EQ(pager->currentPage(), 0);
    move(560);  // 40: flips while the finger is down
    EXPECT_EQ(pager->currentPage(), 1);
    EXPECT_FALSE(pager->canSwipe);
    release(560);
}

TEST_F(Pager, ADragOfExactlyTheThresholdNeitherFlipsNorEases) {
    press(600);
    move(570);
    release(570);
    settle();
    EXPECT_EQ(pager->currentPage(), 0);
    EXPECT_FLOAT_EQ(pager->screenPosition, -30);  // stays where the finger left it
    // A press outside the band then does not move it either.
    press(700, 1000);
    move(400, 1000);
    release(400, 1000);
    settle();
    EXPECT_FLOAT_EQ(pager->screenPosition, -30);
}

TEST_F(Pager, TheEasingLastsAThirdOfASecond) {
    struct Case {
        float fps;
        int frames;
    } cases[] = {{60, 19}, {30, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fps);
        press(700, kBand);
        move(600, kBand);  // flips: the easing starts
        engine::Input::injectTouch(0, {600, kBand}, TouchPhase::Ended);
        const int moved = settle(1.f / c.fps);  // counts from the frame of the release on
        EXPECT_EQ(moved, c.frames);
        press(600);
        move(700);
        release(700);
        settle(1.f / c.fps);
    }
}

TEST_F(Pager, TheCurrentPageIsLargeAndOpaque) {
    press(700);
    move(600);
    release(600);
    for (int i = 0; i < 120; ++i) game->frames(1);
    for (std::size_t i = 0; i < 4; ++i) {
        auto* page = pager->introImages[i].get();
        const bool current = i == 1;
        EXPECT_NEAR(page->transform().localScale.x, current ? 1.2f : 0.7f, 0.01f) << i;
        EXPECT_FLOAT_EQ(page->gameObject().getComponent<engine::ui::Image>()->color.a, current ? 1.f : 0.5f) << i;
        // And it is drawn so: the page's own size times its scale, about its centre.
        const engine::Rect drawn = page->screenRect();
        EXPECT_NEAR(drawn.w, page->sizeDelta.x * page->transform().localScale.x, 0.5f) << i;
        EXPECT_NEAR(drawn.h, page->sizeDelta.y * page->transform().localScale.y, 0.5f) << i;
    }
    const engine::Rect current = pager->introImages[1]->screenRect();
    EXPECT_NEAR(current.x + current.w / 2, 540, 1) << "the current page stays centred";
}

TEST_F(LoginScreen, TheLandingPageWithAndWithoutAnAccount) {
    game = std::make_unique<testsupport::HeadlessGame>(1080, 1920, store.services());
    clsOptions::pilotName = "";
    game->load("Landing");
    game->frames(2);
    EXPECT_EQ(text("txtUserID"), "");  // nobody signed in: nothing to show, nothing touched
    EXPECT_EQ(text("txtNomePilota"), "");
    tap("btnLogOut");
    game->frames(2);
    EXPECT_EQ(scene(), "Login");

    idle();
    signUpByMail("mario@example.com", "secret1", "mario");
    ASSERT_EQ(scene(), "MainMenu");
    game->load("Landing");
    game->frames(2);
    EXPECT_EQ(text("txtUserID"), clsOptions::userID);
    EXPECT_EQ(text("txtNomePilota"), "MARIO");
    tap("btnGoToStart");
    game->frames(2);
    EXPECT_EQ(scene(), "Start");
    game->load("Landing");
    game->frames(2);
    tap("btnLogOut");
    game->frames(2);
    EXPECT_EQ(scene(), "Login");
    EXPECT_FALSE(auth().currentUser());
    idle();
    // Not a sign-out from the main menu: the language choice shows again.
    EXPECT_TRUE(shown("pnlLanguage"));
}

}  // namespace
