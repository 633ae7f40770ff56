/*
 * Keeps values in a map of key path to value name to value and hands out copies. The typed setters
 * share one write path, which can be made to fail, and the typed getters share one lookup and give
 * nothing when the value is absent or has another type. Key paths are plain strings with
 * backslashes, compared exactly, so a tree exists only as a common prefix.
 */
#pragma once
// A settings store kept in memory, for tests that need the Settings port without a file.
#include "core/platform/settings_store.h"

#include <map>
#include <string>
#include <variant>

namespace qorsa::test_support {

class InMemorySettings : public platform::Settings {
public:
    using Value = std::variant<std::string, std::uint32_t, std::pair<int, std::string>>;

    std::optional<std::string> GetString(std::string_view key,
                                         std::string_view name) const override {
        auto v = Find(key, name);
        // No conversion takes place: a value stored with SetDword is not found as a string.
        if (v && std::holds_alternative<std::string>(*v)) {
            return std::get<std::string>(*v);
        }
        return std::nullopt;
    }
    std::optional<std::uint32_t> GetDword(std::string_view key,
                                          std::string_view name) const override {
        auto v = Find(key, name);
        if (v && std::holds_alternative<std::uint32_t>(*v)) {
            return std::get<std::uint32_t>(*v);
        }
        return std::nullopt;
    }
    std::optional<std::string> GetBinary(std::string_view key,
                                         std::string_view name) const override {
        auto v = Find(key, name);
        if (v && std::holds_alternative<std::pair<int, std::string>>(*v)) {
            return std::get<std::pair<int, std::string>>(*v).second;
        }
        return std::nullopt;
    }
    bool SetString(std::string_view key, std::string_view name, std::string_view value) override {
        return Put(key, name, std::string(value));
    }
    bool SetDword(std::string_view key, std::string_view name, std::uint32_t value) override {
        return Put(key, name, value);
    }
    bool SetBinary(std::string_view key, std::string_view name, std::string_view bytes) override {
        // The pair makes binary data a type of its own in the variant, so it is not mistaken for a
        // string; the number in it is not read.
        return Put(key, name, std::pair<int, std::string>(0, std::string(bytes)));
    }
    // With only "A\B\C" stored, SubKeys("A") gives "B": the prefix "A\" is removed and the rest is
    // cut at the next backslash. "B" need not hold values itself.
    std::vector<std::string> SubKeys(std::string_view key) const override {
        std::vector<std::string> out;
        const std::string prefix = std::string(key) + "\\";
        for (const auto& [k, values] : m_keys) {
            if (k.rfind(prefix, 0) == 0) {
                std::string sub = k.substr(prefix.size());
                sub = sub.substr(0, sub.find('\\'));
                if (out.empty() || out.back() != sub) {
                    out.push_back(sub);
                }
            }
        }
        return out;
    }
    std::vector<std::string> ValueNames(std::string_view key) const override {
        std::vector<std::string> out;
        auto it = m_keys.find(std::string(key));
        if (it != m_keys.end()) {
            for (const auto& [n, v] : it->second) {
                out.push_back(n);
            }
        }
        return out;
    }
    // False when the key or the name is unknown. A key that loses its last value stays in the map,
    // so SubKeys still lists it.
    bool DeleteValue(std::string_view key, std::string_view name) override {
        auto it = m_keys.find(std::string(key));
        return it != m_keys.end() && it->second.erase(std::string(name)) > 0;
    }
    // Deleting "A" removes "A" and "A\B" but leaves "AB", because of the added backslash. The
    // result is true even when nothing matched.
    bool DeleteTree(std::string_view key) override {
        const std::string k(key);
        for (auto it = m_keys.begin(); it != m_keys.end();) {
            if (it->first == k || it->first.rfind(k + "\\", 0) == 0) {
                // erase gives the next iterator; advancing the erased one would be undefined.
                it = m_keys.erase(it);
            } else {
                ++it;
            }
        }
        return true;
    }

    // Every write fails while set, as a store on a full or read-only disk does.
    bool failWrites = false;

private:
    std::optional<Value> Find(std::string_view key, std::string_view name) const {
        auto it = m_keys.find(std::string(key));
        if (it == m_keys.end()) {
            return std::nullopt;
        }
        auto v = it->second.find(std::string(name));
        if (v == it->second.end()) {
            return std::nullopt;
        }
        return v->second;
    }
    bool Put(std::string_view key, std::string_view name, Value value) {
        if (failWrites) {
            return false;
        }
        // Creates the key when needed and replaces an older value, even one of another type.
        m_keys[std::string(key)][std::string(name)] = std::move(value);
        return true;
    }

    std::map<std::string, std::map<std::string, Value>> m_keys;
};

} // namespace qorsa::test_support
