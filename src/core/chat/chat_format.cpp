/*
 * Converts a chat font between the ChatFormat value, the fixed-size record kept in the settings
 * and the fields carried in a chat line. The record is read and written byte by byte at fixed
 * offsets, so its layout does not depend on struct packing or the machine's byte order. Loading
 * and storing the chat appearance build on that decoder and encoder, and the face is cut on each
 * conversion so that it fits the record. Two further helpers write a line's time and order the
 * list of faces.
 */
#include "core/chat/chat_format.h"

#include "core/chat/chat_links.h"
#include "core/platform/settings_store.h"

#include <algorithm>

namespace qorsa::chat {
namespace {

// Byte offsets within the record (the extended character format, single-byte face name).
constexpr std::size_t kSizeAt = 0;
constexpr std::size_t kMaskAt = 4;
constexpr std::size_t kEffectsAt = 8;
constexpr std::size_t kHeightAt = 12;
constexpr std::size_t kColourAt = 20;
constexpr std::size_t kFaceAt = 26;
constexpr std::size_t kFaceSize = 32;
constexpr std::size_t kWeightAt = 60;

// Low byte first, as WriteU32 stores it: C8 00 00 00 gives 200. The unsigned cast keeps a byte of
// 0x80 or more from spreading its sign over the higher bits. Four bytes must exist from `at` on.
std::uint32_t ReadU32(std::string_view bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return v;
}

// Overwrites bytes in place and does not grow the string, so the caller sizes it first.
void WriteU32(std::string& bytes, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

std::string U32Bytes(std::uint32_t v) {
    std::string bytes(4, '\0');
    WriteU32(bytes, 0, v);
    return bytes;
}

} // namespace

ChatFormat DefaultChatFormat() {
    return ChatFormat{};
}

std::string CutFace(std::string_view face) {
    return std::string(face.substr(0, std::min(face.size(), kMaxFaceLength)));
}

std::optional<ChatFormat> DecodeChatFormat(std::string_view bytes) {
    // The exact size makes the fixed offsets below valid. The size and weight stored inside the
    // record are not consulted.
    if (bytes.size() != kChatFormatSize) {
        return std::nullopt;
    }
    ChatFormat format;
    format.mask = ReadU32(bytes, kMaskAt);
    format.effects = ReadU32(bytes, kEffectsAt);
    format.heightTwips = static_cast<std::int32_t>(ReadU32(bytes, kHeightAt));
    format.colour = ReadU32(bytes, kColourAt);
    const std::string_view face = bytes.substr(kFaceAt, kFaceSize);
    // Without a zero in the field, find returns npos, all 32 bytes are taken and CutFace shortens
    // them.
    format.face = CutFace(face.substr(0, face.find('\0')));
    return format;
}

std::string EncodeChatFormat(const ChatFormat& format) {
    // The zero fill gives the fields not written below their value and ends the face name.
    std::string bytes(kChatFormatSize, '\0');
    WriteU32(bytes, kSizeAt, static_cast<std::uint32_t>(kChatFormatSize));
    WriteU32(bytes, kMaskAt, format.mask);
    WriteU32(bytes, kEffectsAt, format.effects);
    WriteU32(bytes, kHeightAt, static_cast<std::uint32_t>(format.heightTwips));
    WriteU32(bytes, kColourAt, format.colour);
    const std::string face = CutFace(format.face);
    bytes.replace(kFaceAt, face.size(), face);
    // Weight mirrors the bold effect for readers that look at it.
    const std::uint16_t weight = format.Bold() ? 700 : 400;
    // Low byte first: 700 is 0x02BC and is stored as BC 02.
    bytes[kWeightAt] = static_cast<char>(weight & 0xFF);
    bytes[kWeightAt + 1] = static_cast<char>(weight >> 8);
    return bytes;
}

lobby::ChatFontFields ToFields(const ChatFormat& format) {
    lobby::ChatFontFields fields;
    fields.Effects = static_cast<int>(format.effects);
    fields.Height = format.heightTwips;
    fields.Colour = static_cast<int>(format.colour);
    fields.Face = CutFace(format.face);
    return fields;
}

ChatFormat FromFields(const lobby::ChatFontFields& fields) {
    // The fields carry no mask, so the default one of a new ChatFormat stands.
    ChatFormat format;
    format.effects = static_cast<std::uint32_t>(fields.Effects);
    format.heightTwips = fields.Height;
    format.colour = static_cast<std::uint32_t>(fields.Colour);
    format.face = CutFace(fields.Face);
    return format;
}

ChatAppearance LoadChatAppearance(const platform::Settings& settings) {
    ChatAppearance appearance;
    // Each font falls back by itself: a missing or wrong-sized "Name" keeps its default and leaves
    // "Text" unaffected.
    if (auto raw = settings.GetBinary(kFontsKey, "Name")) {
        if (auto format = DecodeChatFormat(*raw)) {
            appearance.name = *format;
        }
    }
    if (auto raw = settings.GetBinary(kFontsKey, "Text")) {
        if (auto format = DecodeChatFormat(*raw)) {
            appearance.text = *format;
        }
    }
    // An absent value is an empty optional, which is unequal to "Y", so the times stay off.
    appearance.showTimes = settings.GetString(kChatKey, kShowTimesValue) == "Y";
    return appearance;
}

std::string LineTimeText(int hour, int minute) {
    const auto two = [](int n) {
        // Keeps the result at two digits: -1 gives "00" and 105 gives "05". Clock ranges are not
        // checked, so hour 27 stays "27".
        n = n < 0 ? 0 : n % 100;
        return std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
    };
    return "[" + two(hour) + ":" + two(minute) + "] ";
}

std::vector<std::string> FaceListOrder(const std::vector<std::string>& enumerated) {
    // A face enumerated again keeps the place its first enumeration gave it.
    std::vector<std::string> list;
    for (const std::string& face : enumerated) {
        if (std::find(list.begin(), list.end(), face) == list.end()) {
            list.push_back(face);
        }
    }
    // Enumerating A, B, A, C collects A, B, C and returns C, B, A.
    std::reverse(list.begin(), list.end());
    return list;
}

bool StoreChatAppearance(platform::Settings& settings, const ChatAppearance& appearance) {
    // Each result is kept before they are combined, so a failed write does not skip the later ones
    // as && between the calls would.
    const bool a = settings.SetBinary(kFontsKey, "Name", EncodeChatFormat(appearance.name));
    const bool b = settings.SetBinary(kFontsKey, "Text", EncodeChatFormat(appearance.text));
    const bool c = settings.SetBinary(kFontsKey, "Background", U32Bytes(appearance.background));
    const bool d = settings.SetString(kChatKey, kShowTimesValue, appearance.showTimes ? "Y" : "N");
    return a && b && c && d;
}

} // namespace qorsa::chat
