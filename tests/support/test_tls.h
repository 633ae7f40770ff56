#pragma once
// Certificates made while the tests run (none is ever committed), and the client side of a TLS
// connection to the lobby, through OpenSSL.
#include "support/tcp_listener.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using SSL = struct ssl_st;

namespace qorsa::test {

struct CertificateTerms {
    std::string commonName = "localhost";
    // Subject alternative names; a name that parses as an IP address is made an IP entry.
    std::vector<std::string> names{"localhost", "127.0.0.1"};
    // Validity, relative to now.
    std::chrono::seconds notBefore{-3600};
    std::chrono::seconds notAfter{24 * 3600};
};

// A certificate and its key as PEM files.
struct CertificateFiles {
    std::filesystem::path certificate;
    std::filesystem::path key;
};

// A certificate authority of the test run: its own certificate, and leaves it signs.
class TestAuthority {
public:
    // Writes the authority's certificate and key into `folder` as `<stem>.pem` / `<stem>-key.pem`.
    TestAuthority(const std::filesystem::path& folder, const std::string& stem = "ca");
    ~TestAuthority();
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;

    const std::filesystem::path& Certificate() const { return m_files.certificate; }
    // A leaf for `terms`, signed by this authority, written as `<stem>.pem` / `<stem>-key.pem`.
    CertificateFiles Issue(const CertificateTerms& terms, const std::string& stem) const;

private:
    std::filesystem::path m_folder;
    CertificateFiles m_files;
    void* m_key = nullptr;
    void* m_cert = nullptr;
};

// A certificate signed by its own key.
CertificateFiles MakeSelfSigned(const std::filesystem::path& folder, const CertificateTerms& terms,
                                const std::string& stem);

// The SHA-256 fingerprint of the first certificate of a PEM file, in hex.
std::string FileFingerprint(const std::filesystem::path& pemFile);

// The bytes a TLS client sends first (its client hello), as a trickling peer would send them.
std::string ClientHelloBytes(const std::string& serverName = "localhost");

// A blocking TLS client connection to 127.0.0.1, checked against `caFile` for `serverName`,
// from the loopback address `source` (another address of 127.0.0.0/8 counts as another peer).
class TlsDial {
public:
    // `groups`, when given, are the key exchange groups offered, a key share for the first.
    TlsDial(int port, const std::filesystem::path& caFile,
            const std::string& serverName = "localhost", const std::string& source = "127.0.0.1",
            const std::string& groups = {});
    ~TlsDial();
    TlsDial(const TlsDial&) = delete;
    TlsDial& operator=(const TlsDial&) = delete;

    // The handshake completed and the server's chain and name were accepted.
    bool Ok() const { return m_ssl != nullptr; }
    // Why not, as OpenSSL says it.
    const std::string& Error() const { return m_error; }
    SSL* Session() const { return m_ssl; }
    int Descriptor() const { return m_fd; }
    // The SHA-256 fingerprint of the server's certificate, in hex.
    std::string PeerFingerprint() const;

private:
    int m_fd = -1;
    SSL* m_ssl = nullptr;
    void* m_ctx = nullptr;
    std::string m_error;
};

} // namespace qorsa::test
