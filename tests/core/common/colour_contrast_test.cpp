#include "core/common/colour_contrast.h"

#include <gtest/gtest.h>

namespace {

using qorsa::common::ContrastRatio;
using qorsa::common::kReadableContrast;
using qorsa::common::ReadableOn;
using qorsa::common::Rgb;

TEST(ContrastRatio, KnownPairsGiveTheirPublishedRatios) {
    struct Case {
        Rgb a;
        Rgb b;
        double ratio;
    };
    const Case cases[] = {
        {{0, 0, 0}, {255, 255, 255}, 21.0},
        {{255, 255, 255}, {0, 0, 0}, 21.0},
        {{119, 119, 119}, {255, 255, 255}, 4.48},
        {{118, 118, 118}, {255, 255, 255}, 4.54},
        {{150, 150, 150}, {150, 150, 150}, 1.0},
        {{255, 0, 0}, {255, 255, 255}, 4.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ContrastRatio(c.a, c.b), c.ratio, 0.01)
            << c.a.r << "," << c.a.g << "," << c.a.b << " on " << c.b.r;
    }
}

TEST(ReadableOn, KeepsReadableColoursAndMovesOthersJustFarEnough) {
    struct Case {
        const char* what;
        Rgb text;
        Rgb ground;
    };
    // The ticker's two colours on its grey, the kept chat lines' grey on the pane's white and on
    // a dark background a user chose.
    const Case cases[] = {
        {"ticker blue on grey", {54, 77, 157}, {150, 150, 150}},
        {"ticker white on grey", {255, 255, 255}, {150, 150, 150}},
        {"history grey on white", {140, 140, 140}, {255, 255, 255}},
        {"history grey on navy", {140, 140, 140}, {0, 0, 64}},
        {"already readable", {0, 0, 128}, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        const Rgb readable = ReadableOn(c.text, c.ground);
        EXPECT_GE(ContrastRatio(readable, c.ground), kReadableContrast) << c.what;
        if (ContrastRatio(c.text, c.ground) >= kReadableContrast) {
            EXPECT_EQ(readable, c.text) << c.what;
            continue;
        }
        // Just far enough: half a step less would not do. The hue is kept (a grey stays grey).
        const Rgb halfway{(readable.r + c.text.r) / 2, (readable.g + c.text.g) / 2,
                          (readable.b + c.text.b) / 2};
        EXPECT_LT(ContrastRatio(halfway, c.ground), kReadableContrast) << c.what;
        if (c.text.r == c.text.g && c.text.g == c.text.b) {
            EXPECT_TRUE(readable.r == readable.g && readable.g == readable.b) << c.what;
        }
    }
}

} // namespace
