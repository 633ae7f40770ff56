#pragma once
// A home router in network namespaces that a test makes and removes itself:
//   home (10.88.0.2) --veth-- router (10.88.0.1 | 7.7.7.2, NAT, miniupnpd) --veth-- wan (7.7.7.1)
// The three namespaces are linked only to each other: no link to this machine's network and no
// route out, so nothing sent inside them leaves the machine. miniupnpd refuses private and
// documentation ranges as its external address, hence an ordinary unicast range on the wan
// side, which exists only inside these namespaces. Names carry the test's process id, so that
// runs side by side do not meet, and a run that died leaves namespaces the next run removes.
#include <filesystem>
#include <string>

#include <sys/types.h>

namespace qorsa::test {

class NatLab {
public:
    static constexpr const char* kWanAddress = "7.7.7.1";
    static constexpr const char* kPublicAddress = "7.7.7.2";
    static constexpr const char* kHomeAddress = "10.88.0.2";

    // Empty when this machine lets the test make namespaces; otherwise why not.
    static std::string WhyNot();

    // Makes the namespaces, links and NAT (no miniupnpd yet); Error() says what failed.
    explicit NatLab(std::filesystem::path folder);
    // Stops everything started in the namespaces and removes them.
    ~NatLab();
    NatLab(const NatLab&) = delete;
    NatLab& operator=(const NatLab&) = delete;

    bool Ready() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }

    std::string Wan() const { return m_prefix + "w"; }
    std::string Router() const { return m_prefix + "r"; }
    std::string Home() const { return m_prefix + "h"; }

    // Debian's miniupnpd in the router with its own configuration, speaking NAT-PMP, UPnP-IGD
    // or both; false when it did not come up.
    bool StartMiniupnpd(bool natPmp, bool upnp);
    void StopMiniupnpd();
    // The router's forwarding rules that miniupnpd keeps (its two chains).
    std::string RouterTable() const;
    std::string MiniupnpdLog() const;

private:
    bool Make();
    void Remove();

    std::filesystem::path m_folder;
    std::string m_prefix;
    std::string m_error;
    pid_t m_miniupnpd = -1;
};

// The calling thread in a namespace of the lab until the scope ends. Sockets the thread makes
// meanwhile stay in that namespace, and so do threads and processes it starts.
class NetnsScope {
public:
    explicit NetnsScope(const std::string& name);
    ~NetnsScope();
    NetnsScope(const NetnsScope&) = delete;
    NetnsScope& operator=(const NetnsScope&) = delete;
    bool Entered() const { return m_entered; }

private:
    int m_previous = -1;
    bool m_entered = false;
};

} // namespace qorsa::test
