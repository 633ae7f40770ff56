/*
 * Turns a socket address into host text, and host text into a group name that IPv6 hosts of one
 * /64 network share.
 */
#include "lobbyd/address_group.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace qorsa::lobbyd {

std::string AddressGroup(std::string_view host) {
    const std::string text(host);
    in6_addr address{};
    // Text that isn't IPv6, such as an IPv4 address, is its own group.
    if (inet_pton(AF_INET6, text.c_str(), &address) != 1) {
        return text;
    }
    // Clears bytes 8 to 15, the lower 64 bits.
    std::memset(&address.s6_addr[8], 0, 8);
    char prefix[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, &address, prefix, sizeof prefix);
    return std::string(prefix) + "/64";
}

std::string HostOf(const sockaddr_storage& addr) {
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    } else if (addr.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
        // An IPv4 host seen through an IPv6 socket gets the same text as over AF_INET, taken from
        // the last four bytes.
        if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) {
            inet_ntop(AF_INET, &in6->sin6_addr.s6_addr[12], text, sizeof text);
        } else {
            inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        }
    }
    return text;
}

} // namespace qorsa::lobbyd
