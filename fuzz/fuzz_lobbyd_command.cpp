// Drives the lobby's command framer and state machine with arbitrary bytes from three clients,
// without sockets. Whatever comes in, every message going out must be one whole message: it ends
// with ";", holds no other ";" and no NUL byte.
#include "lobbyd/command.h"
#include "lobbyd/lobby.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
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

// The accounts are made once (hashing is the slow part); every input starts from a copy of them
// and from a lobby reset to new, instead of building a store and a lobby per input.
const MemoryAccountStore& Pristine() {
    static const MemoryAccountStore pristine = [] {
        MemoryAccountStore s;
        const PasswordHasher hasher(HashStrength::Minimal);
        for (const char* name : {"Ace", "Bob", "Cid"}) {
            const auto hash = hasher.Hash("pw");
            if (!hash || s.Register({name, *hash, "R", "e", 1, 1, 1}) != AccountStore::Status::Ok) {
                std::abort();
            }
        }
        return s;
    }();
    return pristine;
}

struct Rig {
    MemoryAccountStore store = Pristine();
    InlineCredentialWork work;
    CheckingOutput output;
    Lobby lobby{store, work, PasswordHasher(HashStrength::Minimal), output, [] {
                    LobbySettings settings;
                    settings.lineLimit = 4096;
                    settings.chatLineLimit = 512;
                    return settings;
                }()};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    (void)ParseCommands(input, 4096);

    static Rig rig;
    rig.store = Pristine();
    rig.lobby.Reset();
    auto& lobby = rig.lobby;
    // Time moves up to five seconds per chunk (the control byte says how far), so delayed
    // answers, chat allowances and address windows come due within an input.
    auto now = Clock::time_point{} + std::chrono::hours(1);
    lobby.Tick(now);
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
        now += std::chrono::seconds(control / 48);
        lobby.Tick(now);
    }
    for (const auto id : clients) {
        lobby.Disconnect(id);
    }
    return 0;
}
