#pragma once
// The lobby's datagram socket for the host probe: IPv4, on a port of the system's choice.
#include "lobbyd/host_reach.h"

#include <functional>
#include <string>

namespace qorsa::lobbyd {

class ProbeSocket final : public ProbeSender {
public:
    ProbeSocket();
    ~ProbeSocket() override;
    ProbeSocket(const ProbeSocket&) = delete;
    ProbeSocket& operator=(const ProbeSocket&) = delete;

    // -1 when the socket could not be made.
    int Fd() const { return m_fd; }
    void SendProbe(const std::string& address, std::uint16_t port, std::string_view bytes) override;
    // Reads what is waiting (a bounded number of datagrams) and hands over each sender and
    // length; the content is never looked at.
    using Arrived =
        std::function<void(const std::string& address, std::uint16_t port, std::size_t length)>;
    void Drain(const Arrived& arrived);

private:
    int m_fd = -1;
};

} // namespace qorsa::lobbyd
