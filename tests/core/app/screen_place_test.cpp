/*
 * Checks two corrections of a window's rectangle, given as left, top, right and bottom.
 * BringOntoScreens takes a list of screens and moves a place that is out of reach, while
 * FitToWorkArea holds a window wholly inside one area. Both keep the size where it fits, and both
 * return the place unchanged when no screen or area is known.
 */
#include "core/app/window_places.h"

#include <gtest/gtest.h>

#include <vector>

using qorsa::app::BringOntoScreens;
using qorsa::app::FitToWorkArea;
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
    // A moved window keeps its size: {2000, 100, 2750, 650} is 750 wide, so against the right edge
    // at 1920 it starts at 1170. Showing a little is not enough: from left 1900 just 20 pixels are
    // on the screen, and the window is moved in.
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

TEST(FitToWorkArea, TheMainWindowLiesInsideTheScreenItIsOn) {
    struct Case {
        const char* what;
        Rect window;
        Rect area;
        Rect expected;
    };
    // 1280 x 1024 at scale 2 is 640 x 512 logical pixels; a panel of 24 on top takes its share.
    const Rect half{0, 24, 640, 512};
    // Across and down are corrected separately. A window 400 wide at 500 would end at 900, so it
    // shifts to 240 to 640; one 800 wide cannot fit and is cut to 0 to 640, while its height of
    // 300 stays.
    const Case cases[] = {
        {"default place at scale 1", {50, 50, 800, 600}, {0, 24, 1280, 1024}, {50, 50, 800, 600}},
        {"default place at scale 2", {50, 50, 800, 600}, half, {0, 24, 640, 512}},
        {"stored place too wide", {100, 100, 900, 400}, half, {0, 100, 640, 400}},
        {"stored place off the right", {500, 100, 900, 400}, half, {240, 100, 640, 400}},
        {"stored place under the top panel", {20, 0, 420, 300}, half, {20, 24, 420, 324}},
        {"stored place below the bottom", {20, 400, 420, 700}, half, {20, 212, 420, 512}},
        {"second screen's area", {1300, 10, 2050, 560}, {1280, 0, 2560, 1024},
         {1300, 10, 2050, 560}},
        {"no area known", {50, 50, 800, 600}, {}, {50, 50, 800, 600}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitToWorkArea(c.window, c.area), c.expected) << c.what;
    }
}

} // namespace
