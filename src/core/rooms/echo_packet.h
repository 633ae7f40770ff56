#pragma once
// The ICMP echo request of the rooms list's echo times and the test a reply must pass.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qorsa::rooms {

inline constexpr std::size_t kEchoRequestSize = 44;
inline constexpr std::uint8_t kEchoRequestType = 8;
inline constexpr std::uint8_t kEchoReplyType = 0;
inline constexpr std::uint8_t kEchoFill = 0x45;
// The longest reply read.
inline constexpr std::size_t kEchoReadSize = 1024;
inline constexpr int kEchoWaitMs = 3000;

// The Internet checksum (RFC 1071): one's complement of the one's complement sum of the 16-bit
// words in network order, an odd last byte padded with zero. Returned in host order.
std::uint16_t InternetChecksum(std::span<const std::uint8_t> bytes);

// Type 8, code 0, checksum over the whole message, identifier, sequence 0, the 32-bit tick count
// in milliseconds, then 32 bytes of 0x45. Multi-byte fields in network order.
std::string EchoRequest(std::uint16_t identifier, std::uint32_t tickMs);

// Whether `datagram` is the echo reply to our request. `withIpHeader`: the datagram starts with
// the IPv4 header (a raw socket), whose length is read from its first byte; else it starts with
// the ICMP message (a datagram socket).
bool IsEchoReply(std::string_view datagram, bool withIpHeader, std::uint16_t identifier);

} // namespace qorsa::rooms
