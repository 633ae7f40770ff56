#include "core/platform/secret_box.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace qorsa::platform {
namespace fs = std::filesystem;

namespace {

// Wipes the key from memory when it goes out of scope.
struct Key {
    std::array<unsigned char, crypto_secretbox_KEYBYTES> bytes{};
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() { sodium_memzero(bytes.data(), bytes.size()); }
};

// Repeats `transfer(done)` (a read or write of the rest from offset `done`) until `size` bytes
// have moved, resuming after interruptions and short transfers.
template <typename Transfer> bool TransferAll(std::size_t size, Transfer transfer) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = transfer(done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, unsigned char* data, std::size_t size) {
    return TransferAll(size, [&](std::size_t done) { return read(fd, data + done, size - done); });
}

bool WriteAll(int fd, const unsigned char* data, std::size_t size) {
    return TransferAll(size, [&](std::size_t done) { return write(fd, data + done, size - done); });
}

// A key file is exactly the key's bytes; anything else is unusable.
bool LoadKey(const fs::path& file, Key& key) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    unsigned char extra = 0;
    const bool ok = ReadAll(fd, key.bytes.data(), key.bytes.size()) && read(fd, &extra, 1) == 0;
    close(fd);
    return ok;
}

// Written under a temporary name and linked into place, so that a reader never sees half a key
// and two processes racing here end up with the same key.
bool CreateKey(const fs::path& file, Key& key) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::string temp = file.string() + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        return false;
    }
    randombytes_buf(key.bytes.data(), key.bytes.size());
    bool ok = fchmod(fd, S_IRUSR | S_IWUSR) == 0 &&
              WriteAll(fd, key.bytes.data(), key.bytes.size()) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok && link(temp.c_str(), file.c_str()) != 0) {
        ok = false;
        if (errno == EEXIST) {
            unlink(temp.c_str());
            return LoadKey(file, key);
        }
    }
    unlink(temp.c_str());
    return ok;
}

bool SodiumReady() {
    return sodium_init() >= 0;
}

} // namespace

SecretBox::SecretBox(fs::path keyFile) : m_keyFile(std::move(keyFile)) {}

fs::path SecretBox::DefaultKeyFile() {
    return DefaultKeyFile(UserEnvironment::FromProcess());
}

fs::path SecretBox::DefaultKeyFile(const UserEnvironment& env) {
    return env.ConfigHome() / "qorsa" / "secret.key";
}

std::optional<std::string> SecretBox::Protect(std::string_view plain) const {
    if (!SodiumReady()) {
        return std::nullopt;
    }
    Key key;
    if (!LoadKey(m_keyFile, key)) {
        // A key file that is there but unusable is left alone: replacing it would lose
        // every value sealed with it.
        std::error_code ec;
        if (fs::symlink_status(m_keyFile, ec).type() != fs::file_type::not_found ||
            !CreateKey(m_keyFile, key)) {
            return std::nullopt;
        }
    }
    std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                      plain.size());
    unsigned char* nonce = sealed.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    const unsigned char none = 0;
    const auto* message =
        plain.empty() ? &none : reinterpret_cast<const unsigned char*>(plain.data());
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, message, plain.size(), nonce,
                          key.bytes.data());
    const int variant = sodium_base64_VARIANT_ORIGINAL;
    std::string text(sodium_base64_ENCODED_LEN(sealed.size(), variant), '\0');
    sodium_bin2base64(text.data(), text.size(), sealed.data(), sealed.size(), variant);
    text.resize(text.size() - 1); // the terminating NUL
    return std::string(kPrefix) + text;
}

std::optional<std::string> SecretBox::Unprotect(std::string_view stored) const {
    if (!IsProtected(stored)) {
        return std::string(stored);
    }
    if (!SodiumReady()) {
        return std::nullopt;
    }
    const std::string_view encoded = stored.substr(kPrefix.size());
    // Never empty: the decoder wants a buffer even for an empty text.
    std::vector<unsigned char> sealed(encoded.size() + 1);
    std::size_t sealedSize = 0;
    const char* end = nullptr;
    if (sodium_base642bin(sealed.data(), sealed.size(), encoded.data(), encoded.size(), nullptr,
                          &sealedSize, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != encoded.data() + encoded.size() ||
        sealedSize < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
        return std::nullopt;
    }
    Key key;
    if (!LoadKey(m_keyFile, key)) {
        return std::nullopt;
    }
    const unsigned char* nonce = sealed.data();
    const std::size_t plainSize =
        sealedSize - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES;
    std::string plain(plainSize, '\0');
    if (crypto_secretbox_open_easy(
            reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
            sealedSize - crypto_secretbox_NONCEBYTES, nonce, key.bytes.data()) != 0) {
        return std::nullopt;
    }
    return plain;
}

} // namespace qorsa::platform
