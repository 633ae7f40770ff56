#pragma once
// Per-user protection of secrets kept in the settings (the saved password): libsodium's
// secretbox with a random key in a file that only the user can read.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/user_folders.h"

namespace qorsa::platform {

class SecretBox {
public:
    // Protected texts start with this; texts without it are old plain values.
    static constexpr std::string_view kPrefix = "qorsa-sb1:";

    // The key file is created (mode 0600) by the first Protect when it does not exist.
    explicit SecretBox(std::filesystem::path keyFile);

    // Beside the settings file: $XDG_CONFIG_HOME/qorsa/secret.key (else ~/.config/...).
    static std::filesystem::path DefaultKeyFile();
    static std::filesystem::path DefaultKeyFile(const UserEnvironment& env);

    // kPrefix followed by the base64 of nonce and sealed text. nullopt when no key can be read
    // or made; the plain text is then never returned in its place.
    std::optional<std::string> Protect(std::string_view plain) const;
    // The plain text of a protected value; a value without kPrefix as it is; nullopt for a
    // protected value that is damaged or sealed with another key.
    std::optional<std::string> Unprotect(std::string_view stored) const;

    static bool IsProtected(std::string_view stored) {
        return stored.substr(0, kPrefix.size()) == kPrefix;
    }

    const std::filesystem::path& KeyFile() const { return m_keyFile; }

private:
    std::filesystem::path m_keyFile;
};

} // namespace qorsa::platform
