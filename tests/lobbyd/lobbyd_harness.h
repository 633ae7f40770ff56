#pragma once
// Runs the real qorsa-lobbyd and talks to it over raw sockets, as a client would.
#include "support/lobbyd_process.h"
#include "support/temp_folder.h"
#include "support/test_tls.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace qorsa::lobbyd::testing {

std::string LobbydBinary();

using test::TempFolder;

// The server of this build, with the caller's arguments.
class LobbydProcess : public test::LobbydProcess {
public:
    explicit LobbydProcess(std::vector<std::string> args, bool expectWeb = false,
                           const std::filesystem::path& errorFile = {})
        : test::LobbydProcess(LobbydBinary(), std::move(args), expectWeb, errorFile) {}
};

// Runs the server to completion and returns its exit code, or -1 when it did not exit normally.
inline int RunLobbyd(const std::vector<std::string>& args) {
    return test::RunProgram(LobbydBinary(), args);
}

// A lobby connection that collects the server's messages, cut at ";".
class LobbyClient {
public:
    explicit LobbyClient(int port);
    // The same inside a TLS connection made already.
    explicit LobbyClient(std::unique_ptr<test::TlsDial> tls);
    // To a numeric `host` (IPv4 or IPv6) from the numeric local address `source`.
    LobbyClient(const std::string& host, int port, const std::string& source);
    ~LobbyClient();
    LobbyClient(const LobbyClient&) = delete;
    LobbyClient& operator=(const LobbyClient&) = delete;

    bool Connected() const { return m_fd >= 0; }
    // Sends the command with the client's line end.
    void Send(std::string_view command);
    void SendRaw(std::string_view bytes);
    // Closes the sending half only, as a peer that has said all it will.
    void ShutdownWrite();

    // Waits (bounded) for the next message that begins with `prefix`; the messages before it
    // are consumed.
    std::optional<std::string> WaitFor(std::string_view prefix);
    // The same with its own bound, in milliseconds.
    std::optional<std::string> WaitFor(std::string_view prefix, int boundMs);
    // Everything the server said until it answers a VERSION probe: what earlier commands
    // caused, and nothing else.
    std::vector<std::string> Sync();
    // True when the server has closed the connection (waits, bounded).
    bool WaitClosed();
    // Every message must have ended with ";": a partial message left over is a fault.
    bool HasPartial() const { return !m_partial.empty(); }

    // Sends VERSION, REGISTER and LOGIN, and consumes the login burst up to JOIN_CHAT_ROOM.
    bool RegisterAndLogin(const std::string& name, const std::string& password);

private:
    bool ReadSome(int timeoutMs);

    int m_fd = -1;
    std::unique_ptr<test::TlsDial> m_tls;
    bool m_closed = false;
    std::string m_partial;
    std::vector<std::string> m_messages;
    std::size_t m_next = 0;
};

// A socket connected to the numeric `host`:`port` from the numeric local address `source` (empty:
// any), or -1.
int ConnectFrom(const std::string& host, int port, const std::string& source);

// Runs `body` on a thread of its own in a new network namespace with only a loopback interface,
// up and holding the given extra addresses ("fd00::1/64"). Everything the body starts (servers,
// sockets) lives in that namespace, which goes when the last of them has ended. False when the
// namespace or an address cannot be made.
bool RunInOwnNetwork(const std::vector<std::string>& addresses, const std::function<void()>& body);

// A room record as the create-room window sends it, with the given host, name and limit.
std::string RoomRecord(const std::string& host, const std::string& name,
                       const std::string& password = "", int driverLimit = 4);

// A CHAT line payload from `sender` with `text`.
std::string ChatPayload(const std::string& sender, const std::string& text);

} // namespace qorsa::lobbyd::testing
