#pragma once
// Stands in for the per-user secret box in tests: reversible and visibly different from the plain
// text, and plain values (without the mark) are not its own.
#include "core/accounts/login.h"

#include <optional>
#include <string>
#include <string_view>

namespace qorsa::test_support {

class MarkingProtector : public accounts::PasswordProtector {
public:
    std::string Protect(std::string_view plain) override {
        std::string out = "sealed:";
        for (char c : plain) {
            out += static_cast<char>(c ^ 0x5A);
        }
        return out;
    }
    std::optional<std::string> Unprotect(std::string_view stored) override {
        if (stored.rfind("sealed:", 0) != 0) {
            return std::nullopt;
        }
        std::string out;
        for (char c : stored.substr(7)) {
            out += static_cast<char>(c ^ 0x5A);
        }
        return out;
    }
};

} // namespace qorsa::test_support
