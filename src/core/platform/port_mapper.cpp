/*
 * Gives the fixed text for a protocol; non-Tcp values read "UDP".
 */
#include "core/platform/port_mapper.h"

namespace qorsa::platform {

std::string_view ProtocolName(PortProtocol protocol) {
    return protocol == PortProtocol::Tcp ? "TCP" : "UDP";
}

} // namespace qorsa::platform
