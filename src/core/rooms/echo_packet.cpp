/*
 * Builds ICMP echo requests and recognises their replies as plain byte strings, with no socket
 * work; the identifier given to EchoRequest must be passed to IsEchoReply again, since it ties a
 * reply to its request.
 */
#include "core/rooms/echo_packet.h"

namespace qorsa::rooms {

namespace {

void PutU16(std::string& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<char>(v >> 8);
    out[at + 1] = static_cast<char>(v & 0xFF);
}

std::uint16_t GetU16(std::string_view in, std::size_t at) {
    // The casts stop a byte such as 0xFF from being sign-extended and spoiling the upper half.
    return static_cast<std::uint16_t>((static_cast<std::uint8_t>(in[at]) << 8) |
                                      static_cast<std::uint8_t>(in[at + 1]));
}

} // namespace

// Bytes 01 02 03 sum as 0x0102 + 0x0300 = 0x0402, giving 0xFBFD.
std::uint16_t InternetChecksum(std::span<const std::uint8_t> bytes) {
    std::uint32_t sum = 0;
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        sum += static_cast<std::uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    }
    if (i < bytes.size()) {
        sum += static_cast<std::uint32_t>(bytes[i] << 8);
    }
    // One fold may carry again: 0x1FFFF becomes 0x10000, then 1.
    while (sum >> 16) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<std::uint16_t>(~sum & 0xFFFF);
}

std::string EchoRequest(std::uint16_t identifier, std::uint32_t tickMs) {
    std::string out(kEchoRequestSize, static_cast<char>(kEchoFill));
    out[0] = static_cast<char>(kEchoRequestType);
    out[1] = 0;
    // The checksum field must be zero while the sum is taken; the real value replaces it last.
    PutU16(out, 2, 0);
    PutU16(out, 4, identifier);
    PutU16(out, 6, 0);
    PutU16(out, 8, static_cast<std::uint16_t>(tickMs >> 16));
    PutU16(out, 10, static_cast<std::uint16_t>(tickMs & 0xFFFF));
    const auto* data = reinterpret_cast<const std::uint8_t*>(out.data());
    PutU16(out, 2, InternetChecksum({data, out.size()}));
    return out;
}

bool IsEchoReply(std::string_view datagram, bool withIpHeader, std::uint16_t identifier) {
    std::size_t header = 0;
    if (withIpHeader) {
        if (datagram.empty()) {
            return false;
        }
        // The low four bits count 4-byte words, so 5 means 20 bytes.
        header = (static_cast<std::uint8_t>(datagram[0]) & 0x0F) * 4u;
    }
    // Guarantees that the type and identifier read below lie inside the datagram.
    if (datagram.size() < header + 8) {
        return false;
    }
    return static_cast<std::uint8_t>(datagram[header]) == kEchoReplyType &&
           GetU16(datagram, header + 4) == identifier;
}

} // namespace qorsa::rooms
