#pragma once
// How readable a text colour is on its ground, by the relative luminance of sRGB colours, and
// the nearest colour of the same hue that reads well enough.
namespace qorsa::common {

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
    bool operator==(const Rgb&) const = default;
};

// The ratio small body text needs to be read comfortably (WCAG AA).
inline constexpr double kReadableContrast = 4.5;

// From 1 (the same luminance) to 21 (black on white); the order of the two does not matter.
double ContrastRatio(Rgb a, Rgb b);

// `text` itself when it reads on `ground` at `minimum`; otherwise `text` mixed towards black
// or white, whichever ground it stands out from more, by the smallest step that reaches it.
Rgb ReadableOn(Rgb text, Rgb ground, double minimum = kReadableContrast);

} // namespace qorsa::common
