#pragma once
// Typed per-user settings, keyed like the registry the program was designed around:
// keys are backslash paths ("QORSA\\Login"), each holding named values of one type.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/user_folders.h"

namespace qorsa::platform {

class Settings {
public:
    virtual ~Settings() = default;

    // A value stored with another type reads as missing.
    virtual std::optional<std::string> GetString(std::string_view key,
                                                 std::string_view name) const = 0;
    virtual std::optional<std::uint32_t> GetDword(std::string_view key,
                                                  std::string_view name) const = 0;
    // Binary values are raw bytes.
    virtual std::optional<std::string> GetBinary(std::string_view key,
                                                 std::string_view name) const = 0;

    // Setting a value replaces any value of that name, whatever its type. False on a write error.
    virtual bool SetString(std::string_view key, std::string_view name, std::string_view value) = 0;
    virtual bool SetDword(std::string_view key, std::string_view name, std::uint32_t value) = 0;
    virtual bool SetBinary(std::string_view key, std::string_view name, std::string_view bytes) = 0;

    // Direct subkey names of `key` and value names held by `key`, in byte order.
    virtual std::vector<std::string> SubKeys(std::string_view key) const = 0;
    virtual std::vector<std::string> ValueNames(std::string_view key) const = 0;

    // False when there was no such value, or on a write error.
    virtual bool DeleteValue(std::string_view key, std::string_view name) = 0;
    // Removes the key, its values and every subkey below it. False when there was no such key
    // (the root "" is never removed), or on a write error.
    virtual bool DeleteTree(std::string_view key) = 0;
};

// The settings in one SQLite file; every write is its own transaction. Key paths are split at
// backslashes (empty parts ignored); key and value names compare case-insensitively (ASCII
// letters) and keep the case they were first written with. The file holds two plain tables,
// "keys" and "vals", that the sqlite3 tool can read. The file and its folder are created when
// missing; a file that is not a sound settings file gives nullptr and the reason in `error`.
std::unique_ptr<Settings> OpenSettingsFile(const std::filesystem::path& file,
                                           std::string* error = nullptr);

// The per-user settings file: $XDG_CONFIG_HOME/qorsa/settings.sqlite (else ~/.config/...).
std::filesystem::path DefaultSettingsFile();
std::filesystem::path DefaultSettingsFile(const UserEnvironment& env);

} // namespace qorsa::platform
