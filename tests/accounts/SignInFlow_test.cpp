// One sign-in flow at a time.
#include "accounts/SignInFlow.hpp"

#include <gtest/gtest.h>

TEST(SignInFlow, OneFlowAtATimeUntilItEnds) {
    SignInFlow flow;
    EXPECT_FALSE(flow.running());
    EXPECT_TRUE(flow.begin());
    EXPECT_TRUE(flow.running());
    EXPECT_FALSE(flow.begin());  // a second tap while one runs
    EXPECT_TRUE(flow.running());
    flow.end();
    EXPECT_FALSE(flow.running());
    EXPECT_TRUE(flow.begin());
}
