#include "lobbyd/tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <climits>

namespace qorsa::lobbyd {

namespace {

std::string LastError() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) {
        return "unknown error";
    }
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

SSL_CTX* NewServerContext() {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (ctx == nullptr) {
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION |
                                 SSL_OP_CIPHER_SERVER_PREFERENCE);
    // Idle drivers are most of a lobby: their read and write buffers are given back between
    // records. Writes go out in pieces as the socket takes them, from a buffer that moves.
    SSL_CTX_set_mode(ctx, SSL_MODE_RELEASE_BUFFERS | SSL_MODE_ENABLE_PARTIAL_WRITE |
                              SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // Key exchange on X25519 first: both key shares stay with the connection after the handshake,
    // and an X25519 pair is a few hundred bytes where a NIST curve's is kilobytes. A client whose
    // first share is on another curve is asked again for X25519 (one more round trip, once).
    SSL_CTX_set1_groups_list(ctx, "X25519:P-256");
    // Resumption by tickets only: the server keeps no session per client.
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    return ctx;
}

TlsResult Outcome(SSL* ssl, int result) {
    if (result > 0) {
        return {TlsState::Done, static_cast<std::size_t>(result)};
    }
    const int error = SSL_get_error(ssl, result);
    ERR_clear_error();
    switch (error) {
    case SSL_ERROR_WANT_READ:
        return {TlsState::WantRead};
    case SSL_ERROR_WANT_WRITE:
        return {TlsState::WantWrite};
    default:
        return {TlsState::Failed};
    }
}

int Clamp(std::size_t size) {
    return size > INT_MAX ? INT_MAX : static_cast<int>(size);
}

} // namespace

TlsContext::~TlsContext() {
    SSL_CTX_free(m_ctx);
}

bool TlsContext::Load(const std::string& certFile, const std::string& keyFile, std::string& error) {
    ERR_clear_error();
    SSL_CTX* ctx = NewServerContext();
    if (ctx == nullptr) {
        error = LastError();
        return false;
    }
    if (SSL_CTX_use_certificate_chain_file(ctx, certFile.c_str()) != 1) {
        error = certFile + ": " + LastError();
    } else if (SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        error = keyFile + ": " + LastError();
    } else if (SSL_CTX_check_private_key(ctx) != 1) {
        error = "the key does not belong to the certificate";
    } else {
        SSL_CTX_free(m_ctx);
        m_ctx = ctx;
        m_certFile = certFile;
        m_keyFile = keyFile;
        return true;
    }
    ERR_clear_error();
    SSL_CTX_free(ctx);
    return false;
}

SSL* TlsContext::NewSession(int fd) const {
    SSL* ssl = m_ctx != nullptr ? SSL_new(m_ctx) : nullptr;
    if (ssl != nullptr && SSL_set_fd(ssl, fd) != 1) {
        SSL_free(ssl);
        ssl = nullptr;
    }
    if (ssl != nullptr) {
        SSL_set_accept_state(ssl);
    }
    ERR_clear_error();
    return ssl;
}

TlsState TlsHandshake(SSL* ssl) {
    return Outcome(ssl, SSL_do_handshake(ssl)).state;
}

TlsResult TlsRead(SSL* ssl, char* buffer, std::size_t size) {
    return Outcome(ssl, SSL_read(ssl, buffer, Clamp(size)));
}

TlsResult TlsWrite(SSL* ssl, const char* bytes, std::size_t size) {
    return Outcome(ssl, SSL_write(ssl, bytes, Clamp(size)));
}

void TlsEnd(SSL* ssl, bool greet) {
    if (ssl == nullptr) {
        return;
    }
    if (greet && SSL_is_init_finished(ssl)) {
        SSL_shutdown(ssl);
    }
    ERR_clear_error();
    SSL_free(ssl);
}

} // namespace qorsa::lobbyd
