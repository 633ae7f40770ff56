#include "core/app/window_places.h"

#include <gtest/gtest.h>

#include <vector>

using qorsa::app::BringOntoScreens;
using qorsa::app::Rect;

namespace {

// Two monitors side by side, the primary on the left, the desktop's panel at its top.
const std::vector<Rect> kScreens = {{0, 30, 1920, 1080}, {1920, 0, 3200, 1024}};

TEST(BringOntoScreens, StoredPlacesComeBackWhereTheUserCanReachThem) {
    struct Case {
        const char* what;
        Rect stored;
        std::vector<Rect> screens;
        Rect expected;
    };
    const Case cases[] = {
        {"on the primary screen", {50, 50, 800, 600}, kScreens, {50, 50, 800, 600}},
        {"on the second screen", {2000, 100, 2750, 650}, kScreens, {2000, 100, 2750, 650}},
        {"across both screens", {1500, 100, 2250, 650}, kScreens, {1500, 100, 2250, 650}},
        {"title row just reachable", {1900, 500, 2650, 900}, {kScreens[0]}, {1170, 500, 1920, 900}},
        {"second screen unplugged", {2000, 100, 2750, 650}, {kScreens[0]}, {1170, 100, 1920, 650}},
        {"title above every screen", {50, -300, 800, 250}, kScreens, {50, 30, 800, 580}},
        {"far left", {-5000, 200, -4250, 750}, kScreens, {0, 200, 750, 750}},
        {"larger than the screen", {-100, -100, 2500, 1500}, {kScreens[0]}, {0, 30, 1920, 1080}},
        {"no screens known", {-5000, 200, -4250, 750}, {}, {-5000, 200, -4250, 750}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BringOntoScreens(c.stored, c.screens), c.expected) << c.what;
    }
}

} // namespace
