#pragma once
// The peer address that the lobby's per-address limits count. One IPv6 host is handed a whole
// /64 and may use any address in it, so IPv6 peers count per /64; IPv4 peers per address.
#include <string>
#include <string_view>

#include <sys/socket.h>

namespace qorsa::lobbyd {

// "2001:db8:1:2::/64" for any numeric IPv6 address of that /64; any other text unchanged.
std::string AddressGroup(std::string_view host);

// The numeric host of a socket address; an IPv4 peer on an IPv6 socket is shown as IPv4, since
// that is the address the other drivers' games connect to.
std::string HostOf(const sockaddr_storage& addr);

} // namespace qorsa::lobbyd
