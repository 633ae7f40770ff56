#pragma once
// What the TLS benchmarks share: a certificate made for the run.
#include <cstdlib>
#include <string>

namespace qorsa::bench {

// A self-signed P-256 certificate for localhost and its key, as `dir`/cert.pem and `dir`/key.pem,
// made by the openssl command. False when it could not.
inline bool MakeSelfSigned(const std::string& dir) {
    const std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 "
        "-subj /CN=localhost -keyout '" +
        dir + "/key.pem' -out '" + dir + "/cert.pem' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

} // namespace qorsa::bench
