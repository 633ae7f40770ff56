/*
 * Seals and opens the remembered password, testing whether a stored value is sealed before the box
 * is asked to open it.
 */
#include "core/accounts/login_secret_box.h"

namespace qorsa::accounts {

std::string SecretBoxProtector::Protect(std::string_view plain) {
    return m_box.Protect(plain).value_or(std::string());
}

std::optional<std::string> SecretBoxProtector::Unprotect(std::string_view stored) {
    if (!platform::SecretBox::IsProtected(stored)) {
        return std::nullopt;
    }
    return m_box.Unprotect(stored).value_or(std::string());
}

} // namespace qorsa::accounts
