#include "core/common/colour_contrast.h"

#include <algorithm>
#include <cmath>

namespace qorsa::common {
namespace {

double Linear(int channel) {
    const double c = std::clamp(channel, 0, 255) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(Rgb c) {
    return 0.2126 * Linear(c.r) + 0.7152 * Linear(c.g) + 0.0722 * Linear(c.b);
}

int Mix(int from, int to, int step, int steps) {
    return from + (to - from) * step / steps;
}

} // namespace

double ContrastRatio(Rgb a, Rgb b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Rgb ReadableOn(Rgb text, Rgb ground, double minimum) {
    if (ContrastRatio(text, ground) >= minimum) {
        return text;
    }
    const Rgb black{0, 0, 0};
    const Rgb white{255, 255, 255};
    const int end = ContrastRatio(black, ground) >= ContrastRatio(white, ground) ? 0 : 255;
    constexpr int kSteps = 64;
    Rgb mixed = text;
    for (int step = 1; step <= kSteps; ++step) {
        mixed = {Mix(text.r, end, step, kSteps), Mix(text.g, end, step, kSteps),
                 Mix(text.b, end, step, kSteps)};
        if (ContrastRatio(mixed, ground) >= minimum) {
            break;
        }
    }
    return mixed;
}

} // namespace qorsa::common
