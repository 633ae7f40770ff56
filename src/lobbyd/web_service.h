#pragma once
// The service's static web files (server address file, tables, pages, archives) served over
// HTTP from one folder, on a thread of its own.
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace qorsa::lobbyd {

class WebService {
public:
    WebService();
    ~WebService();
    WebService(const WebService&) = delete;
    WebService& operator=(const WebService&) = delete;

    // Binds to `address`:`port` (0: chosen by the system) and serves `root` read-only; requests
    // outside the folder are refused. Returns the bound "address:port".
    std::optional<std::string> Start(const std::string& root, const std::string& address, int port);
    void Stop();

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
};

} // namespace qorsa::lobbyd
