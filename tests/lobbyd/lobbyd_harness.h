#pragma once
// Runs the real qorsa-lobbyd and talks to it over raw sockets, as a client would.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace qorsa::lobbyd::testing {

// A temporary folder removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// One qorsa-lobbyd process, started with --port 0 and stopped with SIGTERM.
class LobbydProcess {
public:
    // Starts the binary with `args` (the caller passes --db and the rest) and reads the lines it
    // prints until it has said where it listens.
    explicit LobbydProcess(std::vector<std::string> args, bool expectWeb = false);
    ~LobbydProcess();

    bool Running() const { return m_pid > 0 && m_lobbyPort > 0; }
    int LobbyPort() const { return m_lobbyPort; }
    int WebPort() const { return m_webPort; }
    // Sends SIGTERM (or `signal`) and returns the exit status as waitpid reports it.
    std::optional<int> Stop(int signal);

private:
    pid_t m_pid = -1;
    int m_stdout = -1;
    int m_lobbyPort = 0;
    int m_webPort = 0;
};

// Runs the binary to completion and returns its exit code, or -1 when it did not exit normally.
int RunLobbyd(const std::vector<std::string>& args);

// A lobby connection that collects the server's messages, cut at ";".
class LobbyClient {
public:
    explicit LobbyClient(int port);
    ~LobbyClient();
    LobbyClient(const LobbyClient&) = delete;
    LobbyClient& operator=(const LobbyClient&) = delete;

    bool Connected() const { return m_fd >= 0; }
    // Sends the command with the client's line end.
    void Send(std::string_view command);
    void SendRaw(std::string_view bytes);

    // Waits (bounded) for the next message that begins with `prefix`; the messages before it
    // are consumed.
    std::optional<std::string> WaitFor(std::string_view prefix);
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
    bool m_closed = false;
    std::string m_partial;
    std::vector<std::string> m_messages;
    std::size_t m_next = 0;
};

std::string LobbydBinary();

// A room record as the create-room window sends it, with the given host, name and limit.
std::string RoomRecord(const std::string& host, const std::string& name,
                       const std::string& password = "", int driverLimit = 4);

// A CHAT line payload from `sender` with `text`.
std::string ChatPayload(const std::string& sender, const std::string& text);

} // namespace qorsa::lobbyd::testing
