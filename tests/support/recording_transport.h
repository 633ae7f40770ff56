#pragma once
// A lobby transport with no server behind it: it keeps every command the client writes, each
// without its line end, and never reports a connection.
#include "core/lobby/lobby_transport.h"

#include <string>
#include <string_view>
#include <vector>

namespace qorsa::test {

class RecordingTransport final : public lobby::LobbyTransport {
public:
    explicit RecordingTransport(std::vector<std::string>& sent) : m_sent(sent) {}

    bool Connect(const lobby::ServerAddress&) override { return false; }
    void Send(std::string_view bytes) override {
        while (!bytes.empty()) {
            const auto end = bytes.find("\r\n");
            m_sent.emplace_back(bytes.substr(0, end));
            bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 2);
        }
    }
    void Close() override {}

private:
    std::vector<std::string>& m_sent;
};

} // namespace qorsa::test
