#pragma once
// The user's two chat fonts (driver names and message text) as the rich-text character format
// they are stored in: 84 bytes under "QORSA\Fonts", values "Name" and "Text".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qorsa::platform {
class Settings;
}

namespace qorsa::app {

inline constexpr const char* kFontsKey = "QORSA\\Fonts";
inline constexpr std::size_t kChatFontRecordSize = 84;

// Mask and effect bits of the stored record.
enum ChatFontBits : std::uint32_t {
    kFontBold = 0x00000001,
    kFontItalic = 0x00000002,
    kFontUnderline = 0x00000004,
    kFontStrikeOut = 0x00000008,
    kMaskFace = 0x20000000,
    kMaskColour = 0x40000000,
    kMaskSize = 0x80000000,
};

struct ChatFont {
    std::uint32_t mask = 0;
    std::uint32_t effects = 0;
    // Height in twips (1/20 point).
    std::int32_t heightTwips = 0;
    // 0x00BBGGRR.
    std::uint32_t colour = 0;
    // Single-byte text, at most 31 characters.
    std::string face;
    bool operator==(const ChatFont&) const = default;
};

struct ChatFonts {
    ChatFont name;
    ChatFont text;
};

// Bold, italic, size, colour and face in the mask; no effects; 10 point black Arial.
ChatFont DefaultChatFont();

// A record of exactly 84 bytes; anything else is not a font.
std::optional<ChatFont> DecodeChatFont(std::string_view bytes);
std::string EncodeChatFont(const ChatFont& font);

// The defaults, each replaced by its stored record when one is present and well formed.
ChatFonts LoadChatFonts(const platform::Settings& settings);
bool StoreChatFonts(platform::Settings& settings, const ChatFonts& fonts);

} // namespace qorsa::app
