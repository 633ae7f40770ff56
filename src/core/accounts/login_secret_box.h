#pragma once
// The saved password sealed with the per-user secret box.
#include "core/accounts/login.h"
#include "core/platform/secret_box.h"

namespace qorsa::accounts {

class SecretBoxProtector final : public PasswordProtector {
public:
    explicit SecretBoxProtector(const platform::SecretBox& box) : m_box(box) {}

    // Empty when no key can be made: the password is then not remembered rather than kept in
    // plain text.
    std::string Protect(std::string_view plain) override;
    // nullopt for a plain value of an earlier installation (taken as it stands); an empty
    // password for a sealed value that cannot be opened, never the sealed text itself.
    std::optional<std::string> Unprotect(std::string_view stored) override;

private:
    const platform::SecretBox& m_box;
};

} // namespace qorsa::accounts
