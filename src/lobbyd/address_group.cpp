#include "lobbyd/address_group.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace qorsa::lobbyd {

std::string AddressGroup(std::string_view host) {
    const std::string text(host);
    in6_addr address{};
    if (inet_pton(AF_INET6, text.c_str(), &address) != 1) {
        return text;
    }
    std::memset(&address.s6_addr[8], 0, 8);
    char prefix[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, &address, prefix, sizeof prefix);
    return std::string(prefix) + "/64";
}

} // namespace qorsa::lobbyd
