// Drives the lobby's command framer and state machine with arbitrary bytes from three clients,
// without sockets. Whatever comes in, every message going out must be one whole message: it ends
// with ";", holds no other ";" and no NUL byte.
#include "lobbyd/command.h"
#include "lobbyd/lobby.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

using namespace qorsa::lobbyd;

namespace {

class CheckingOutput : public LobbyOutput {
public:
    void Send(ClientId, std::string_view bytes) override {
        if (bytes.empty() || bytes.back() != ';' || bytes.find(';') != bytes.size() - 1 ||
            bytes.find('\0') != std::string_view::npos) {
            std::abort();
        }
    }
    void Close(ClientId) override {}
};

AccountStore& Store() {
    // One store for the whole run: hashing is the slow part, and the accounts only need making
    // once.
    static std::optional<AccountStore> store = [] {
        auto s = AccountStore::Open(":memory:", HashStrength::Minimal);
        if (!s) {
            std::abort();
        }
        for (const char* name : {"Ace", "Bob", "Cid"}) {
            s->Register({name, "pw", "R", "e", 1, 1, 1});
        }
        return s;
    }();
    return *store;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    (void)ParseCommands(input, 4096);

    CheckingOutput output;
    LobbySettings settings;
    settings.lineLimit = 4096;
    Lobby lobby(Store(), output, settings);
    ClientId clients[3];
    const char* names[3] = {"Ace", "Bob", "Cid"};
    for (int i = 0; i < 3; ++i) {
        clients[i] = lobby.Connect("127.0.0." + std::to_string(i + 1));
        if (i < 2) {
            lobby.Receive(clients[i],
                          std::string("VERSION:2.117\r\nLOGIN:") + names[i] + ",pw\r\n");
        }
    }
    // Chunks: a control byte (which client; whether it drops and reconnects), a length, bytes.
    std::size_t pos = 0;
    while (pos + 2 <= size) {
        const std::uint8_t control = data[pos];
        const std::size_t length = data[pos + 1];
        pos += 2;
        const int who = control % 3;
        if ((control / 3) % 16 == 15) {
            lobby.Disconnect(clients[who]);
            clients[who] = lobby.Connect("192.0.2.1");
            continue;
        }
        const auto chunk = input.substr(pos, length);
        pos += chunk.size();
        lobby.Receive(clients[who], chunk);
    }
    for (const auto id : clients) {
        lobby.Disconnect(id);
    }
    return 0;
}
