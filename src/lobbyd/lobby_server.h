#pragma once
// The lobby's network side: one thread, one epoll loop over non-blocking sockets, feeding the
// Lobby state machine and writing what it says back out. Password work runs on a small pool
// whose answers wake the loop.
#include "core/platform/udp_socket.h"
#include "lobbyd/credential_work.h"
#include "lobbyd/lobby.h"
#include "lobbyd/tls.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace qorsa::lobbyd {

struct ServerLimits {
    std::size_t maxConnections = 4096;
    std::size_t connectionsPerAddress = 16;
    // A connection that has not logged in by then is closed. The client connects at start and
    // shows its login and registration forms on that connection, so a person filling them in
    // needs minutes; dead peers are found sooner by TCP keepalive.
    std::chrono::seconds loginTimeout{15 * 60};
    // A connection that has sent nothing for this long is closed; 0 keeps it.
    std::chrono::seconds idleTimeout{6 * 3600};
    // Unsent output beyond this means the client is not reading: it is dropped.
    std::size_t outputLimit = 4 * 1024 * 1024;
    // Until a connection logs in it has only a few short answers to read: its unsent output, and
    // its socket's kernel buffers, are held to these.
    std::size_t preLoginOutputLimit = 64 * 1024;
    int preLoginSocketBuffer = 16 * 1024;
    // The socket buffers of a logged-in connection.
    int socketBuffer = 256 * 1024;
    // TCP keepalive: first probe after this much silence, then every interval, dropping the
    // connection after `keepaliveCount` unanswered probes.
    int keepaliveIdle = 60;
    int keepaliveInterval = 10;
    int keepaliveCount = 6;
    // Password hashing threads and how many jobs may wait for them.
    std::size_t hashThreads = 2;
    std::size_t hashQueue = 256;
};

class LobbyServer : private LobbyOutput {
public:
    LobbyServer(AccountStore& store, HashStrength strength, LobbySettings settings,
                ServerLimits limits);
    ~LobbyServer() override;
    LobbyServer(const LobbyServer&) = delete;
    LobbyServer& operator=(const LobbyServer&) = delete;

    // Makes the port of Listen speak TLS only, with this certificate chain and key (PEM). False
    // with `error` filled when the pair cannot be used.
    bool UseTls(const std::string& certFile, const std::string& keyFile, std::string& error);

    // Binds and listens; port 0 lets the system choose. Returns the bound "address:port", or
    // nothing when the address cannot be used.
    std::optional<std::string> Listen(const std::string& address, int port);
    // A second port beside a TLS one, in plain TCP for clients that do not speak TLS.
    std::optional<std::string> ListenPlain(const std::string& address, int port);

    // Serves until `stopFd` becomes readable (a signalfd, eventfd or pipe). Whenever `reloadFd`
    // becomes readable its input is drained and the certificate and key are read again.
    void Run(int stopFd, int reloadFd = -1);

private:
    struct Connection {
        int fd = -1;
        // The TLS session of a connection to the TLS port; null in plain TCP.
        SSL* tls = nullptr;
        bool handshaking = false;
        // OpenSSL needs the socket writable before it can go on reading (or handshaking).
        bool tlsWantsWrite = false;
        // Nothing has arrived yet: the first bytes tell a TLS client at the plain port.
        bool fresh = true;
        std::string address;
        // What the per-address limit counts the connection under.
        std::string group;
        // Bytes before `sent` have gone out; the buffer is compacted now and then instead of
        // erased from the front at every send.
        std::string output;
        std::size_t sent = 0;
        bool closing = false;
        bool reading = true;
        bool writing = false;
        bool dirty = false;
        // Closed by the lobby, which may have said a last word: it goes out if it fits.
        bool flushOnClose = false;
        bool loggedIn = false;
        Clock::time_point connected;
        Clock::time_point lastInput;
    };

    void Send(ClientId client, std::string_view bytes) override;
    void Close(ClientId client) override;
    void Admitted(ClientId client, bool loggedIn) override;

    void Accept(bool tls);
    void PauseAccepting(int listenFd);
    // Closes a connection the round has dropped and tells the lobby.
    void CloseNow(ClientId client);
    void OnEvent(std::uint64_t tag, std::uint32_t what);
    void Reload(int reloadFd);
    void ReadFrom(ClientId client);
    // The TLS side of ReadFrom: the handshake, then records. Returns the bytes read into
    // `buffer`, 0 when there is nothing for now (or the client was dropped).
    std::size_t ReadTls(ClientId client, Connection& c, char* buffer, std::size_t size);
    std::size_t ReadPlain(ClientId client, Connection& c, char* buffer, std::size_t size);
    // Writes what it can; false when the client was dropped or must wait.
    bool WriteSome(ClientId client, Connection& c);
    int ListenOn(const std::string& address, int port, std::string& bound);
    void Flush(ClientId client);
    void Watch(ClientId client, Connection& c);
    // After a recv or send of `client` that moved nothing: true when it was only interrupted and
    // should be repeated. Otherwise the loop ends; the client is dropped unless its socket
    // merely has nothing to read or no room to write for now.
    bool TryAgain(ClientId client, ssize_t result);
    void Drop(ClientId client);
    void Sweep(Clock::time_point now);
    void ReadProbeAnswers();
    void FinishRound();
    void CloseAll();

    AccountStore& m_store;
    // Declared before the lobby, so it outlives it; answers it still holds at the end are
    // dropped unrun.
    CredentialPool m_pool;
    // Probes hosts' games (IPv4, a port of the system's choice); declared before the lobby,
    // which sends through it. Null when it could not be made.
    std::unique_ptr<platform::DatagramSocket> m_probe = platform::OpenUdpSocket(0);
    Lobby m_lobby;
    ServerLimits m_limits;
    TlsContext m_tls;
    int m_listenFd = -1;
    int m_plainListenFd = -1;
    int m_epollFd = -1;
    // Kept open so that, when descriptors run out, one can be freed to accept and close.
    int m_spareFd = -1;
    bool m_listening = true;
    Clock::time_point m_acceptPausedUntil{};
    Clock::time_point m_nextSweep{};
    // Connections came, logged in or went since the last sweep, which then gives freed pages back.
    bool m_trimDue = false;
    std::map<ClientId, Connection> m_connections;
    std::map<std::string, std::size_t> m_perAddress;
    std::vector<ClientId> m_dirty;
    std::vector<ClientId> m_paused;
    std::vector<ClientId> m_closing;
};

} // namespace qorsa::lobbyd
