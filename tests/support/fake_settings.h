/*
 * Keeps settings in a flat map from full key path to named values, so the key tree exists only
 * through backslashes in the paths: listing and deleting subkeys work by prefix. The typed getters
 * and setters share one private reader and one private writer, which hold the rules on types and
 * on failing writes. The map is public, so a test can prepare or inspect the contents directly.
 */
#pragma once
// In-memory settings with the store's semantics (typed values, keys with subkeys, byte-ordered
// listings), for tests of code that reads and writes settings. Writes can be made to fail.
#include "core/platform/settings_store.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <variant>

namespace qorsa::test_support {

class FakeSettings : public platform::Settings {
public:
    // A type of its own, so that the variant can tell bytes from text although both are held in a
    // std::string.
    struct Binary {
        std::string bytes;
        bool operator==(const Binary&) const = default;
    };
    using Value = std::variant<std::string, std::uint32_t, Binary>;
    // Key -> value name -> value. A key exists when it holds values or was written below.
    std::map<std::string, std::map<std::string, Value>, std::less<>> keys;
    // While set, setters and deletions return false before touching the map, so the old contents
    // stay intact.
    bool failWrites = false;

    std::optional<std::string> GetString(std::string_view key,
                                         std::string_view name) const override {
        return Get<std::string>(key, name);
    }
    std::optional<std::uint32_t> GetDword(std::string_view key,
                                          std::string_view name) const override {
        return Get<std::uint32_t>(key, name);
    }
    std::optional<std::string> GetBinary(std::string_view key,
                                         std::string_view name) const override {
        auto value = Get<Binary>(key, name);
        return value ? std::optional<std::string>(value->bytes) : std::nullopt;
    }

    bool SetString(std::string_view key, std::string_view name, std::string_view value) override {
        return Set(key, name, std::string(value));
    }
    bool SetDword(std::string_view key, std::string_view name, std::uint32_t value) override {
        return Set(key, name, value);
    }
    bool SetBinary(std::string_view key, std::string_view name, std::string_view bytes) override {
        return Set(key, name, Binary{std::string(bytes)});
    }

    std::vector<std::string> SubKeys(std::string_view key) const override {
        // The closing backslash keeps siblings apart: for "A\B" the key "A\BC" is not a subkey.
        const std::string prefix = std::string(key) + "\\";
        std::set<std::string> names;
        for (const auto& [path, values] : keys) {
            if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0) {
                const auto rest = path.substr(prefix.size());
                // Only the next path part counts: under "A", both "A\B" and "A\B\C" give "B",
                // which the set keeps once. "B" is listed even if only "A\B\C" has an entry.
                names.insert(rest.substr(0, rest.find('\\')));
            }
        }
        return {names.begin(), names.end()};
    }
    std::vector<std::string> ValueNames(std::string_view key) const override {
        std::vector<std::string> names;
        if (const auto it = keys.find(key); it != keys.end()) {
            for (const auto& [name, value] : it->second) {
                names.push_back(name);
            }
        }
        return names;
    }

    bool DeleteValue(std::string_view key, std::string_view name) override {
        if (failWrites) {
            return false;
        }
        // A missing key or value still counts as success, and a key that loses its last value
        // stays in the map as an empty key.
        if (const auto it = keys.find(key); it != keys.end()) {
            it->second.erase(std::string(name));
        }
        return true;
    }
    bool DeleteTree(std::string_view key) override {
        if (failWrites) {
            return false;
        }
        const std::string prefix = std::string(key) + "\\";
        // Removes the key itself and everything below it. erase returns the next valid iterator,
        // so only the other branch may advance.
        for (auto it = keys.begin(); it != keys.end();) {
            if (it->first == key || it->first.compare(0, prefix.size(), prefix) == 0) {
                it = keys.erase(it);
            } else {
                ++it;
            }
        }
        return true;
    }

    // Makes a key exist without values (as a created but empty registry key).
    void CreateKey(std::string_view key) { keys[std::string(key)]; }

private:
    // A value of another type reads as absent, just like a missing key or name; a number is not
    // converted to text. The type check also keeps std::get from throwing.
    template <typename T> std::optional<T> Get(std::string_view key, std::string_view name) const {
        const auto it = keys.find(key);
        if (it == keys.end()) {
            return std::nullopt;
        }
        const auto value = it->second.find(std::string(name));
        if (value == it->second.end() || !std::holds_alternative<T>(value->second)) {
            return std::nullopt;
        }
        return std::get<T>(value->second);
    }
    bool Set(std::string_view key, std::string_view name, Value value) {
        if (failWrites) {
            return false;
        }
        // Creates the key and the name as needed and replaces an earlier value even if its type
        // was different.
        keys[std::string(key)][std::string(name)] = std::move(value);
        return true;
    }
};

} // namespace qorsa::test_support
