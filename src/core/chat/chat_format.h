#pragma once
// One chat font as the rich-text character format it is stored in (84 bytes), and the user's
// chat appearance: name font, text font and pane background, kept under "QORSA\Fonts".
#include "core/lobby/lobby_views.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorsa::platform {
class Settings;
}

namespace qorsa::chat {

inline constexpr const char* kFontsKey = "QORSA\\Fonts";
inline constexpr std::size_t kChatFormatSize = 84;
// The longest face name the record holds (32 bytes with the terminating zero).
inline constexpr std::size_t kMaxFaceLength = lobby::kMaxChatFaceLength;

// Mask and effect bits of the record.
enum ChatFormatBits : std::uint32_t {
    kEffectBold = 0x00000001,
    kEffectItalic = 0x00000002,
    kEffectUnderline = 0x00000004,
    kMaskFace = 0x20000000,
    kMaskColour = 0x40000000,
    kMaskSize = 0x80000000,
    // Size, colour, face, italic and bold: what every chat format sets.
    kChatFormatMask = 0xE0000003,
};

// 0x00BBGGRR with every component 200.
inline constexpr std::uint32_t kDefaultBackground = 0x00C8C8C8;

struct ChatFormat {
    std::uint32_t mask = kChatFormatMask;
    std::uint32_t effects = 0;
    // Height in twips (1/20 point); 200 is 10 points.
    std::int32_t heightTwips = 200;
    // 0x00BBGGRR, red in the low byte.
    std::uint32_t colour = 0;
    // Single-byte text, at most kMaxFaceLength characters.
    std::string face = "Arial";
    bool operator==(const ChatFormat&) const = default;

    bool Bold() const { return (effects & kEffectBold) != 0; }
    bool Italic() const { return (effects & kEffectItalic) != 0; }
};

// 10-point black Arial, no effects, the chat mask.
ChatFormat DefaultChatFormat();

// A record of exactly 84 bytes; anything else is not a format.
std::optional<ChatFormat> DecodeChatFormat(std::string_view bytes);
std::string EncodeChatFormat(const ChatFormat& format);

// The face cut to what the record holds.
std::string CutFace(std::string_view face);

// A format as it travels in a chat line, and back (the chat mask, the face cut to 31).
lobby::ChatFontFields ToFields(const ChatFormat& format);
ChatFormat FromFields(const lobby::ChatFontFields& fields);

// The colour components of 0x00BBGGRR.
inline int RedOf(std::uint32_t colour) {
    return static_cast<int>(colour & 0xFF);
}
inline int GreenOf(std::uint32_t colour) {
    return static_cast<int>((colour >> 8) & 0xFF);
}
inline int BlueOf(std::uint32_t colour) {
    return static_cast<int>((colour >> 16) & 0xFF);
}
inline std::uint32_t ColourOf(int red, int green, int blue) {
    return static_cast<std::uint32_t>(red & 0xFF) |
           (static_cast<std::uint32_t>(green & 0xFF) << 8) |
           (static_cast<std::uint32_t>(blue & 0xFF) << 16);
}
// Every bit of the 24-bit colour inverted: always readable on that background.
inline std::uint32_t Complement(std::uint32_t colour) {
    return ~colour & 0x00FFFFFF;
}

struct ChatAppearance {
    ChatFormat name;
    ChatFormat text;
    std::uint32_t background = kDefaultBackground;
    // Each line shows the time it arrived; off unless the user turned it on.
    bool showTimes = false;
};

// The time switch, "Y" or "N", kept with the other chat settings under "QORSA\Chat".
inline constexpr const char* kShowTimesValue = "ShowTimes";

// The time a line arrived as it is shown in front of the line: "[09:05] " (24-hour clock).
std::string LineTimeText(int hour, int minute);

// The defaults with "Name" and "Text" read over them when present and well formed, and the
// time switch. The stored "Background" is not read back: the background stays the default.
ChatAppearance LoadChatAppearance(const platform::Settings& settings);
// Writes "Name", "Text", "Background" and the time switch; false on a write error.
bool StoreChatAppearance(platform::Settings& settings, const ChatAppearance& appearance);

// The face list of the options panel: each enumerated face not yet listed goes to the top, so
// the list shows the faces in the reverse of their enumeration, each once.
std::vector<std::string> FaceListOrder(const std::vector<std::string>& enumerated);

} // namespace qorsa::chat
