// Any text read as each wire record, written again and read once more: the second reading must
// give the same whole record. A writer that drops, moves or merges a field breaks this for some
// input, whatever the reader makes of the first text.
#include "core/lobby/driver_career.h"
#include "core/lobby/wire_records.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using namespace qorsa::lobby;

template <class Record> void ExpectStable(std::string_view text) {
    const Record first = Record::Parse(text);
    if (!(Record::Parse(first.Serialize()) == first)) {
        __builtin_trap();
    }
}

// Any text with a colon is exactly what its reading writes; one without names no room.
void ExpectRoutedTextExact(std::string_view text) {
    const auto first = RoutedChatText::Parse(text);
    if (first.has_value() != (text.find(':') != std::string_view::npos)) {
        __builtin_trap();
    }
    if (first &&
        (first->Serialize() != text || RoutedChatText::Parse(first->Serialize()) != first)) {
        __builtin_trap();
    }
}

template <class... Records> void ExpectAllStable(std::string_view text) {
    (ExpectStable<Records>(text), ...);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // What the server writes.
    ExpectAllStable<DriverEntry, RoomSettings, RoomStatusFields, JoinedRoomFields, RoomDriversList,
                    DriverReadyFields, ChatRoomEntry, TeamsList, ChatLineFields, RoomChatLine,
                    PrivateChatLine, CareerRecord, VersionFields, LoginReplyFields>(text);
    // What the client writes.
    ExpectAllStable<LoginFields, JoinRoomFields, PasswordOfferFields, RegisterFields,
                    UpdateProfileFields, GameFields, DriverCommandFields, JoinChatRoomFields>(text);
    // Both.
    ExpectRoutedTextExact(text);
    return 0;
}
