#pragma once
// The lobby's TLS through OpenSSL: the server's certificate and key, and the non-blocking steps
// of one connection's stream.
#include <cstddef>
#include <string>

using SSL = struct ssl_st;
using SSL_CTX = struct ssl_ctx_st;

namespace qorsa::lobbyd {

// The certificate chain and key in use. A reload builds a new context; connections made before
// keep the one they started with (OpenSSL counts its users).
class TlsContext {
public:
    TlsContext() = default;
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    // Reads the PEM pair (the certificate file may hold the whole chain). On failure the pair in
    // use stays and `error` says why.
    bool Load(const std::string& certFile, const std::string& keyFile, std::string& error);
    // Reads the same files again, as after a renewal.
    bool Reload(std::string& error) { return Load(m_certFile, m_keyFile, error); }
    bool Enabled() const { return m_ctx != nullptr; }
    // A server side session over the connected socket `fd`; nullptr when OpenSSL cannot make one.
    SSL* NewSession(int fd) const;

private:
    std::string m_certFile;
    std::string m_keyFile;
    SSL_CTX* m_ctx = nullptr;
};

enum class TlsState {
    Done,
    // Nothing more until the socket is readable, or writable.
    WantRead,
    WantWrite,
    // The peer closed, or sent what is not TLS: the connection ends.
    Failed,
};

struct TlsResult {
    TlsState state;
    std::size_t bytes = 0;
};

TlsState TlsHandshake(SSL* ssl);
TlsResult TlsRead(SSL* ssl, char* buffer, std::size_t size);
TlsResult TlsWrite(SSL* ssl, const char* bytes, std::size_t size);
// Says goodbye if it can without waiting, and frees the session.
void TlsEnd(SSL* ssl, bool greet);

} // namespace qorsa::lobbyd
