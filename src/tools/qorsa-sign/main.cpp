// Makes signing keys and signs files for the service: the client update package and add-on car
// archives. The signature goes beside the file with ".sig" appended.
//
//     qorsa-sign keygen SECRET_FILE            new key pair; prints the public key
//     qorsa-sign public SECRET_FILE            prints the public key of a secret key file
//     qorsa-sign sign SECRET_FILE FILE update VERSION
//     qorsa-sign sign SECRET_FILE FILE addon
#include "core/content/package_verify.h"

#include <sodium.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace qorsa::content;

int Usage() {
    std::fprintf(stderr, "usage: qorsa-sign keygen SECRET_FILE\n"
                         "       qorsa-sign public SECRET_FILE\n"
                         "       qorsa-sign sign SECRET_FILE FILE update VERSION\n"
                         "       qorsa-sign sign SECRET_FILE FILE addon\n");
    return 2;
}

std::optional<SecretKey> ReadSecretKey(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    // Lines starting with "#" are comments (the sample key says what it is).
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] != '#') {
            return SecretKeyFromHex(line);
        }
    }
    return std::nullopt;
}

std::string PublicHex(const SecretKey& key) {
    return ToHex(key.data() + 32, 32);
}

} // namespace

int main(int argc, char** argv) {
    if (sodium_init() < 0) {
        return 1;
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "keygen") {
        unsigned char pk[crypto_sign_PUBLICKEYBYTES];
        SecretKey sk{};
        crypto_sign_keypair(pk, sk.data());
        const mode_t old = ::umask(077);
        std::ofstream out(args[1], std::ios::trunc);
        ::umask(old);
        out << ToHex(sk.data(), sk.size()) << "\n";
        if (!out.flush()) {
            std::fprintf(stderr, "qorsa-sign: cannot write %s\n", args[1].c_str());
            return 1;
        }
        std::printf("%s\n", PublicHex(sk).c_str());
        return 0;
    }
    if (args.size() == 2 && args[0] == "public") {
        const auto key = ReadSecretKey(args[1]);
        if (!key) {
            std::fprintf(stderr, "qorsa-sign: no key in %s\n", args[1].c_str());
            return 1;
        }
        std::printf("%s\n", PublicHex(*key).c_str());
        return 0;
    }
    const bool update = args.size() == 5 && args[0] == "sign" && args[3] == "update";
    const bool addon = args.size() == 4 && args[0] == "sign" && args[3] == "addon";
    if (!update && !addon) {
        return Usage();
    }
    const auto key = ReadSecretKey(args[1]);
    if (!key) {
        std::fprintf(stderr, "qorsa-sign: no key in %s\n", args[1].c_str());
        return 1;
    }
    const auto manifest = ManifestOf(args[2], update ? PackageKind::Update : PackageKind::AddOn,
                                     update ? args[4] : "0");
    if (!manifest) {
        std::fprintf(stderr, "qorsa-sign: cannot read %s\n", args[2].c_str());
        return 1;
    }
    std::ofstream out(args[2] + ".sig", std::ios::binary | std::ios::trunc);
    out << SignatureFileText(*manifest, *key);
    if (!out.flush()) {
        std::fprintf(stderr, "qorsa-sign: cannot write %s.sig\n", args[2].c_str());
        return 1;
    }
    return 0;
}
