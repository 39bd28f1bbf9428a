// An oil slick: which side a car slides to. Near the road's edges always back towards the middle;
// in between either side, drawn at random.
#include <gtest/gtest.h>

#include "race/TriggerController.hpp"

namespace {

TEST(OilSlick, ACarNearAnEdgeSlidesBackTowardsTheMiddle) {
    TriggerController oil;
    struct Case { float x; bool right; };
    const Case cases[] = {{-1.05f, true}, {-1.f, true}, {-1.18f, true}, {1.4f, false}, {1.45f, false}, {1.576f, false}};
    for (const Case& c : cases)
        for (int i = 0; i < 20; ++i) EXPECT_EQ(oil.slidesRight(c.x), c.right) << "x=" << c.x;
    // In between, both sides come up.
    int right = 0;
    for (int i = 0; i < 200; ++i) right += oil.slidesRight(0.2f);
    EXPECT_GT(right, 40);
    EXPECT_LT(right, 160);
}

}  // namespace
