// What OpenSSL holds for each idle TLS connection of the lobby, and where in OpenSSL it was
// allocated. Connections made with lobbyd's own TLS context (the server's settings) shake hands
// with a client over a socket pair and pass a line each way, as a login does; then the server
// side's live OpenSSL allocations are listed per connection by the source line that made them,
// largest first. OpenSSL's allocations are counted through CRYPTO_set_mem_functions (without the
// allocator's own overhead); what a first few connections set up once is left out.
//   bench_tls_memory [connections=500] [the client's groups, e.g. P-384:X25519]
#include "bench_tls.h"
#include "lobbyd/tls.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using qorsa::lobbyd::TlsState;

// Set around every call on the server's side: what is allocated meanwhile is the server's.
bool g_server = false;
// The counting's own bookkeeping allocates too; it is not counted.
bool g_counting = false;

struct Block {
    std::size_t size;
    const char* file;
    int line;
};
std::unordered_map<void*, Block>* g_live = nullptr;

void Note(void* p, std::size_t size, const char* file, int line) {
    if (p != nullptr && g_server && !g_counting) {
        g_counting = true;
        (*g_live)[p] = {size, file, line};
        g_counting = false;
    }
}

void Forget(void* p) {
    if (p != nullptr && !g_counting) {
        g_counting = true;
        g_live->erase(p);
        g_counting = false;
    }
}

void* CountedMalloc(std::size_t size, const char* file, int line) {
    void* p = std::malloc(size);
    Note(p, size, file, line);
    return p;
}

void* CountedRealloc(void* old, std::size_t size, const char* file, int line) {
    Forget(old);
    void* p = std::realloc(old, size);
    Note(p, size, file, line);
    return p;
}

void CountedFree(void* p, const char*, int) {
    Forget(p);
    std::free(p);
}

struct Site {
    std::size_t bytes = 0;
    std::size_t blocks = 0;
};

std::map<std::string, Site> LiveBySite() {
    std::map<std::string, Site> sites;
    g_counting = true;
    for (const auto& [p, b] : *g_live) {
        Site& s =
            sites[std::string(b.file != nullptr ? b.file : "?") + ":" + std::to_string(b.line)];
        s.bytes += b.size;
        ++s.blocks;
    }
    g_counting = false;
    return sites;
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "bench_tls_memory: %s\n", what);
    std::exit(1);
}

struct Pair {
    SSL* server;
    SSL* client;
};

// Both sides step in turn until the handshake is over, then a line goes each way.
void Converse(const Pair& p) {
    bool serverDone = false;
    bool clientDone = false;
    for (int step = 0; step < 64 && !(serverDone && clientDone); ++step) {
        clientDone = clientDone || SSL_do_handshake(p.client) == 1;
        g_server = true;
        serverDone = serverDone || qorsa::lobbyd::TlsHandshake(p.server) == TlsState::Done;
        g_server = false;
    }
    if (!serverDone || !clientDone) {
        Fail("a handshake did not finish (does the server take the client's groups?)");
    }
    char buffer[65536];
    SSL_write(p.client, "VERSION:2.117\r\n", 15);
    g_server = true;
    qorsa::lobbyd::TlsRead(p.server, buffer, sizeof buffer);
    qorsa::lobbyd::TlsWrite(p.server, "VERSION:OK;", 11);
    g_server = false;
    // The tickets and the answer; then the server reads what is left (nothing).
    while (SSL_read(p.client, buffer, sizeof buffer) > 0) {
    }
    g_server = true;
    qorsa::lobbyd::TlsRead(p.server, buffer, sizeof buffer);
    g_server = false;
}

Pair Connect(const qorsa::lobbyd::TlsContext& server, SSL_CTX* client) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds) != 0) {
        Fail("no socket pair");
    }
    g_server = true;
    SSL* ssl = server.NewSession(fds[0]);
    g_server = false;
    const Pair p{ssl, SSL_new(client)};
    SSL_set_fd(p.client, fds[1]);
    SSL_set_connect_state(p.client);
    Converse(p);
    return p;
}

void Report(const std::map<std::string, Site>& before, const std::map<std::string, Site>& after,
            int connections, SSL* sample) {
    std::vector<std::pair<std::string, Site>> grown;
    Site total;
    for (const auto& [where, site] : after) {
        const auto was = before.find(where);
        Site g = site;
        if (was != before.end()) {
            g.bytes -= std::min(g.bytes, was->second.bytes);
            g.blocks -= std::min(g.blocks, was->second.blocks);
        }
        total.bytes += g.bytes;
        total.blocks += g.blocks;
        grown.emplace_back(where, g);
    }
    std::sort(grown.begin(), grown.end(),
              [](const auto& a, const auto& b) { return a.second.bytes > b.second.bytes; });
    const double n = connections;
    std::printf("%s, %s, key exchange on %s\n", SSL_get_version(sample),
                SSL_get_cipher_name(sample),
                SSL_group_to_name(sample, SSL_get_negotiated_group(sample)));
    std::printf("OpenSSL holds %.0f bytes in %.1f blocks per idle connection (%d connections)\n",
                static_cast<double>(total.bytes) / n, static_cast<double>(total.blocks) / n,
                connections);
    std::printf("%10s %8s  %s\n", "bytes", "blocks", "allocated at");
    for (const auto& [where, g] : grown) {
        if (static_cast<double>(g.bytes) / n >= 16) {
            std::printf("%10.0f %8.2f  %s\n", static_cast<double>(g.bytes) / n,
                        static_cast<double>(g.blocks) / n, where.c_str());
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    g_live = new std::unordered_map<void*, Block>();
    if (CRYPTO_set_mem_functions(CountedMalloc, CountedRealloc, CountedFree) != 1) {
        Fail("OpenSSL allocated before the counting could start");
    }
    const int connections = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("bench_tls_memory." + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    if (!qorsa::bench::MakeSelfSigned(dir.string())) {
        Fail("openssl could not make a certificate");
    }
    qorsa::lobbyd::TlsContext server;
    std::string error;
    g_server = true;
    const bool loaded = server.Load(dir / "cert.pem", dir / "key.pem", error);
    g_server = false;
    std::filesystem::remove_all(dir);
    if (!loaded) {
        Fail(error.c_str());
    }
    SSL_CTX* client = SSL_CTX_new(TLS_client_method());
    if (argc > 2 && SSL_CTX_set1_groups_list(client, argv[2]) != 1) {
        Fail("unknown groups");
    }
    std::vector<Pair> pairs;
    // What the first connections set up once (caches, tables) stays out of the figures.
    constexpr int kWarmUp = 16;
    for (int i = 0; i < kWarmUp; ++i) {
        pairs.push_back(Connect(server, client));
    }
    const auto before = LiveBySite();
    for (int i = 0; i < connections; ++i) {
        pairs.push_back(Connect(server, client));
    }
    Report(before, LiveBySite(), connections, pairs.back().server);
    return 0;
}
