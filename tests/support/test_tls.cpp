/*
 * Makes short-lived P-256 certificates with OpenSSL, writes them as PEM pairs, and dials a TLS
 * server that may present them. Authority, issued leaf and self-signed leaf all pass through
 * MakeCertificate and then WritePair. The authority keeps its key and certificate in memory to
 * sign later leaves, while a leaf's objects are freed once its files are written. Fingerprint
 * serves both a PEM file and a live peer, so the two results can be compared as strings. TlsDial
 * runs the whole handshake in its constructor and ends with either a session or an error text.
 */
#include "support/test_tls.h"

#include "support/tcp_listener.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>

namespace qorsa::test {

namespace {

std::string AltNames(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        // Sixteen bytes hold the larger, IPv6 form; only whether the parse succeeded matters, not
        // the bytes.
        unsigned char address[16];
        const bool ip = inet_pton(AF_INET, name.c_str(), address) == 1 ||
                        inet_pton(AF_INET6, name.c_str(), address) == 1;
        text += (text.empty() ? "" : ",") + std::string(ip ? "IP:" : "DNS:") + name;
    }
    return text;
}

// The context carries both certificates because "hash" reads the subject's public key and "keyid"
// reads the issuer's key identifier. A value OpenSSL cannot turn into an extension leaves the
// certificate without it.
void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (ext != nullptr) {
        // X509_add_ext stores a copy, so the extension made here is still ours to free.
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
}

// `issuer` null: signed by its own key.
X509* MakeCertificate(EVP_PKEY* key, const CertificateTerms& terms, bool authority, X509* issuer,
                      EVP_PKEY* issuerKey) {
    X509* cert = X509_new();
    // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    std::uint64_t serial = 0;
    RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial);
    // The shift clears the top bit, so the serial fits eight bytes as a positive number.
    ASN1_INTEGER_set_uint64(X509_get_serialNumber(cert), serial >> 1);
    // Both times are offsets in seconds from now: the defaults, -3600 and 86400, give a
    // certificate valid since an hour ago and for another day.
    X509_gmtime_adj(X509_getm_notBefore(cert), static_cast<long>(terms.notBefore.count()));
    X509_gmtime_adj(X509_getm_notAfter(cert), static_cast<long>(terms.notAfter.count()));
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(terms.commonName.c_str()), -1,
                               -1, 0);
    // Without an issuer the certificate stands in as its own signer, so its subject name must be
    // filled in before it is copied as the issuer name.
    X509* signer = issuer != nullptr ? issuer : cert;
    X509_set_issuer_name(cert, X509_get_subject_name(signer));
    AddExtension(cert, signer, NID_basic_constraints, authority ? "critical,CA:TRUE" : "CA:FALSE");
    AddExtension(cert, signer, NID_key_usage,
                 authority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
    // Hashes the public key, which therefore has to be set already.
    AddExtension(cert, signer, NID_subject_key_identifier, "hash");
    if (!authority) {
        AddExtension(cert, signer, NID_ext_key_usage, "serverAuth");
        if (!terms.names.empty()) {
            AddExtension(cert, signer, NID_subject_alt_name, AltNames(terms.names));
        }
    }
    // Copies the key identifier that the issuer received when it was made by this same function.
    if (issuer != nullptr) {
        AddExtension(cert, signer, NID_authority_key_identifier, "keyid");
    }
    // Signing comes last because the signature covers every field and extension set above.
    X509_sign(cert, issuerKey != nullptr ? issuerKey : key, EVP_sha256());
    return cert;
}

// Either pointer may be null, and that part is then left out.
void WritePem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key) {
    FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) {
        return;
    }
    if (cert != nullptr) {
        PEM_write_X509(out, cert);
    }
    if (key != nullptr) {
        // No cipher is given, so the key is written unencrypted and loads without a passphrase.
        PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    }
    std::fclose(out);
}

CertificateFiles WritePair(const std::filesystem::path& folder, const std::string& stem, X509* cert,
                           EVP_PKEY* key) {
    CertificateFiles files{folder / (stem + ".pem"), folder / (stem + "-key.pem")};
    WritePem(files.certificate, cert, nullptr);
    WritePem(files.key, nullptr, key);
    // Replaces the mode with 0600, since the default option overwrites the old bits instead of
    // adding to them.
    std::filesystem::permissions(files.key, std::filesystem::perms::owner_read |
                                                std::filesystem::perms::owner_write);
    return files;
}

// Two lowercase digits per byte, so 32 digest bytes give 64 characters. A null certificate gives
// an empty string, which lets callers pass on a failed read unchecked.
std::string Fingerprint(const X509* cert) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (cert == nullptr || X509_digest(cert, EVP_sha256(), digest, &size) != 1) {
        return {};
    }
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < size; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

} // namespace

TestAuthority::TestAuthority(const std::filesystem::path& folder, const std::string& stem)
    : m_folder(folder) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    CertificateTerms terms;
    terms.commonName = "QORSA test authority " + stem;
    X509* cert = MakeCertificate(key, terms, true, nullptr, nullptr);
    m_files = WritePair(folder, stem, cert, key);
    // Ownership moves to the members here; the destructor frees both.
    m_key = key;
    m_cert = cert;
}

TestAuthority::~TestAuthority() {
    X509_free(static_cast<X509*>(m_cert));
    EVP_PKEY_free(static_cast<EVP_PKEY*>(m_key));
}

// A stem already used in this folder overwrites the earlier pair, the authority's own included.
CertificateFiles TestAuthority::Issue(const CertificateTerms& terms,
                                      const std::string& stem) const {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = MakeCertificate(key, terms, false, static_cast<X509*>(m_cert),
                                 static_cast<EVP_PKEY*>(m_key));
    const CertificateFiles files = WritePair(m_folder, stem, cert, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    return files;
}

CertificateFiles MakeSelfSigned(const std::filesystem::path& folder, const CertificateTerms& terms,
                                const std::string& stem) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    // Null issuer and key select self-signing, yet the result is still a server leaf marked
    // CA:FALSE.
    X509* cert = MakeCertificate(key, terms, false, nullptr, nullptr);
    const CertificateFiles files = WritePair(folder, stem, cert, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    return files;
}

std::string FileFingerprint(const std::filesystem::path& pemFile) {
    FILE* in = std::fopen(pemFile.c_str(), "r");
    if (in == nullptr) {
        return {};
    }
    X509* cert = PEM_read_X509(in, nullptr, nullptr, nullptr);
    std::fclose(in);
    const std::string hex = Fingerprint(cert);
    X509_free(cert);
    return hex;
}

// No network is involved: SSL_connect writes its hello into one memory buffer, then stops because
// the other has no reply to read.
std::string ClientHelloBytes(const std::string& serverName) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL* ssl = SSL_new(ctx);
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl, in, out);
    SSL_set_tlsext_host_name(ssl, serverName.c_str());
    SSL_connect(ssl);
    char* data = nullptr;
    const long size = BIO_get_mem_data(out, &data);
    // Copied now, because the session owns both buffers and SSL_free releases them.
    std::string hello(data, static_cast<std::size_t>(size > 0 ? size : 0));
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    ERR_clear_error();
    return hello;
}

TlsDial::TlsDial(int port, const std::filesystem::path& caFile, const std::string& serverName,
                 const std::string& source, const std::string& groups) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    // Stored before any return, so the destructor frees the context even when connecting fails.
    m_ctx = ctx;
    if (!groups.empty()) {
        SSL_CTX_set1_groups_list(ctx, groups.c_str());
    }
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_load_verify_locations(ctx, caFile.c_str(), nullptr);
    m_fd = ConnectFrom(source.c_str(), port);
    if (m_fd < 0) {
        m_error = "no connection";
        return;
    }
    // Every wait of the test is bounded.
    timeval limit{10, 0};
    setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, m_fd);
    SSL_set_tlsext_host_name(ssl, serverName.c_str());
    // The previous call only sends the name to the server; this one makes verification compare it
    // with the certificate.
    SSL_set1_host(ssl, serverName.c_str());
    if (SSL_connect(ssl) == 1) {
        m_ssl = ssl;
        return;
    }
    // Read before the session is freed. A verification failure explains more than the general
    // error queue, so it is preferred.
    const long verify = SSL_get_verify_result(ssl);
    m_error = verify != X509_V_OK ? X509_verify_cert_error_string(verify)
                                  : ERR_error_string(ERR_get_error(), nullptr);
    SSL_free(ssl);
}

TlsDial::~TlsDial() {
    SSL_free(m_ssl);
    SSL_CTX_free(static_cast<SSL_CTX*>(m_ctx));
    // SSL_set_fd leaves the descriptor with the caller, so SSL_free does not close it.
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

std::string TlsDial::PeerFingerprint() const {
    if (m_ssl == nullptr) {
        return {};
    }
    // Returns a reference of our own, hence the free below.
    X509* cert = SSL_get1_peer_certificate(m_ssl);
    const std::string hex = Fingerprint(cert);
    X509_free(cert);
    return hex;
}

} // namespace qorsa::test
