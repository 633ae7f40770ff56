#pragma once
// Runs the real qorsa-lobbyd as a child process for tests that need the server itself.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "support/temp_folder.h"

namespace qorsa::test {

#ifdef QORSA_BINARY_DIR
// Where the build puts the server; known only to test executables, which get the build folder.
inline std::string LobbydBinary() {
    return QORSA_BINARY_DIR "/src/lobbyd/qorsa-lobbyd";
}
#endif

// The earlier name of TempFolder, still used by the end-to-end tests.
using TempDir = TempFolder;

// One server process, started with the caller's arguments (normally --port 0 and a --db in a
// temporary folder) and killed when the object goes.
class LobbydProcess {
public:
    // Starts `binary` with `args` and reads what it prints until it has said where it listens
    // (and, with `expectWeb`, where its web service listens). With `errorFile` its standard
    // error goes there.
    LobbydProcess(const std::string& binary, std::vector<std::string> args, bool expectWeb = false,
                  const std::filesystem::path& errorFile = {});
    ~LobbydProcess();
    LobbydProcess(const LobbydProcess&) = delete;
    LobbydProcess& operator=(const LobbydProcess&) = delete;

    bool Running() const { return m_pid > 0 && m_lobbyPort > 0; }
    int LobbyPort() const { return m_lobbyPort; }
    int WebPort() const { return m_webPort; }
    // The plain port beside a TLS one (--plain-port), 0 when there is none.
    int PlainPort() const { return m_plainPort; }
    // Sends `signal` and lets the server run on.
    void Signal(int signal) const;
    // Sends `signal` and returns the exit status as waitpid reports it.
    std::optional<int> Stop(int signal);

private:
    pid_t m_pid = -1;
    int m_stdout = -1;
    int m_lobbyPort = 0;
    int m_webPort = 0;
    int m_plainPort = 0;
};

// Runs `binary` with `args` to completion, output discarded; its exit code, or -1 when it did not
// exit normally.
int RunProgram(const std::string& binary, const std::vector<std::string>& args);

#ifdef QORSA_BINARY_DIR
// A lobby with its web service, both on free ports, its database "lobby.sqlite" and its web root
// "web" in `dir`; `more` are further options.
inline std::unique_ptr<LobbydProcess> StartLobbydWithWeb(const std::filesystem::path& dir,
                                                         std::vector<std::string> more = {}) {
    std::vector<std::string> args{"--port",     "0",
                                  "--db",       (dir / "lobby.sqlite").string(),
                                  "--web-root", (dir / "web").string(),
                                  "--web-port", "0"};
    args.insert(args.end(), more.begin(), more.end());
    return std::make_unique<LobbydProcess>(LobbydBinary(), std::move(args), true);
}
#endif

} // namespace qorsa::test
