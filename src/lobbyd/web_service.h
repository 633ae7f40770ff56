#pragma once
// The service's static web files (server address file, tables, pages, archives) served over
// HTTP from one folder, on threads of their own. A connection reaches a worker only once its
// whole request head has arrived: until then it waits in one poll loop with a deadline, so slow
// or silent connections hold no worker, and each address may hold only a few connections.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace qorsa::lobbyd {

struct WebLimits {
    std::size_t maxConnections = 512;
    std::size_t connectionsPerAddress = 16;
    // From the connection to the end of its request.
    std::chrono::seconds requestTimeout{10};
    // A reader that takes none of the answer for this long is dropped.
    std::chrono::seconds stallTimeout{30};
    std::size_t workers = 8;
};

class WebService {
public:
    WebService();
    ~WebService();
    WebService(const WebService&) = delete;
    WebService& operator=(const WebService&) = delete;

    // Binds to `address`:`port` (0: chosen by the system) and serves `root` read-only; requests
    // outside the folder are refused. Returns the bound "address:port".
    std::optional<std::string> Start(const std::string& root, const std::string& address, int port,
                                     WebLimits limits = {});
    void Stop();

private:
    class Gate;
    class Server;

    std::unique_ptr<Server> m_server;
    std::unique_ptr<Gate> m_gate;
    std::thread m_thread;
};

} // namespace qorsa::lobbyd
