#include "lobbyd/web_service.h"

#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace qorsa::lobbyd {

namespace {

// A page size that no vehicle page comes near.
constexpr std::uintmax_t kMaxPageBytes = 1 << 20;

// A query number as the client writes it: an optional minus and at most ten digits.
bool IsQueryNumber(const std::string& text) {
    const std::size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() == start || text.size() - start > 10) {
        return false;
    }
    return text.find_first_not_of("0123456789", start) == std::string::npos;
}

std::optional<std::string> ReadPage(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec) ||
        std::filesystem::file_size(file, ec) > kMaxPageBytes || ec) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return in ? std::optional(text.str()) : std::nullopt;
}

} // namespace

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
    // The game profiles window's vehicle page is a script on the real service; here each query
    // has its static page, profiles/profile_settings/<mod>_<vehicle>.htm, and every mod a page
    // for a missing one, <mod>_default.htm. Both numbers are checked, so the name stays inside.
    m_server->Get("/profiles/profile_settings.php",
                  [folder = std::filesystem::path(root) / "profiles" / "profile_settings"](
                      const httplib::Request& request, httplib::Response& response) {
                      const std::string mod = request.get_param_value("mod_id");
                      const std::string vehicle = request.get_param_value("veh_id");
                      if (!IsQueryNumber(mod) || !IsQueryNumber(vehicle)) {
                          response.status = 404;
                          return;
                      }
                      auto page = ReadPage(folder / (mod + "_" + vehicle + ".htm"));
                      if (!page) {
                          page = ReadPage(folder / (mod + "_default.htm"));
                      }
                      if (!page) {
                          response.status = 404;
                          return;
                      }
                      response.set_content(*page, "text/html");
                  });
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
