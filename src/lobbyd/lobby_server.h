#pragma once
// The lobby's network side: one thread, one poll loop over non-blocking sockets, feeding the
// Lobby state machine and writing what it says back out.
#include "lobbyd/lobby.h"

#include <map>
#include <optional>
#include <string>

#include <sys/types.h>

namespace qorsa::lobbyd {

class LobbyServer : private LobbyOutput {
public:
    // A client whose unsent output grows past this is dropped: it is not reading.
    static constexpr std::size_t kOutputLimit = 16 * 1024 * 1024;

    LobbyServer(AccountStore& store, LobbySettings settings);
    ~LobbyServer() override;
    LobbyServer(const LobbyServer&) = delete;
    LobbyServer& operator=(const LobbyServer&) = delete;

    // Binds and listens; port 0 lets the system choose. Returns the bound "address:port", or
    // nothing when the address cannot be used.
    std::optional<std::string> Listen(const std::string& address, int port);

    // Serves until `stopFd` becomes readable (a signalfd, eventfd or pipe).
    void Run(int stopFd);

private:
    struct Connection {
        int fd = -1;
        std::string output;
        bool closing = false;
    };

    void Send(ClientId client, std::string_view bytes) override;
    void Close(ClientId client) override;

    void Accept();
    void ReadFrom(ClientId client);
    void Flush(ClientId client);
    // After a recv or send of `client` that moved nothing: true when it was only interrupted and
    // should be repeated. Otherwise the loop ends; the client is dropped unless its socket
    // merely has nothing to read or no room to write for now.
    bool TryAgain(ClientId client, ssize_t result);
    void Drop(ClientId client);
    void CloseAll();

    Lobby m_lobby;
    int m_listenFd = -1;
    std::map<ClientId, Connection> m_connections;
};

} // namespace qorsa::lobbyd
