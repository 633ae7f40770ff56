#include "lobbyd/web_service.h"

#include <httplib.h>

#include <filesystem>

namespace qorsa::lobbyd {

WebService::WebService() = default;

WebService::~WebService() {
    Stop();
}

std::optional<std::string> WebService::Start(const std::string& root, const std::string& address,
                                             int port) {
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec)) {
        return std::nullopt;
    }
    m_server = std::make_unique<httplib::Server>();
    // The mount point refuses paths that climb out of the folder.
    if (!m_server->set_mount_point("/", root)) {
        m_server.reset();
        return std::nullopt;
    }
    int bound = port;
    if (port == 0) {
        bound = m_server->bind_to_any_port(address);
    } else if (!m_server->bind_to_port(address, port)) {
        bound = -1;
    }
    if (bound <= 0) {
        m_server.reset();
        return std::nullopt;
    }
    m_thread = std::thread([server = m_server.get()] { server->listen_after_bind(); });
    return address + ":" + std::to_string(bound);
}

void WebService::Stop() {
    if (m_server) {
        m_server->stop();
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_server.reset();
}

} // namespace qorsa::lobbyd
