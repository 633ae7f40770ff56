#pragma once
// Runs a test under a German locale, whose decimal separator is a comma, as a desktop in German
// does (Qt sets the C library's locale from the desktop). The locale is compiled into a
// temporary folder with localedef and found through LOCPATH, so nothing outside the test changes.
#include "support/temp_folder.h"

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

namespace qorsa::test {

class ScopedCommaLocale {
public:
    ScopedCommaLocale() {
        if (const char* old = std::getenv("LOCPATH")) {
            m_oldLocPath = old;
        }
        m_old = std::setlocale(LC_ALL, nullptr);
        const std::string name = "de_DE.UTF-8";
        if (std::setlocale(LC_ALL, name.c_str()) == nullptr) {
            const std::string command = "localedef -i de_DE -f UTF-8 '" +
                                        (m_folder.Path() / name).string() + "' >/dev/null 2>&1";
            if (std::system(command.c_str()) != -1) {
                ::setenv("LOCPATH", m_folder.Path().c_str(), 1);
                std::setlocale(LC_ALL, name.c_str());
            }
        }
    }
    ~ScopedCommaLocale() {
        std::setlocale(LC_ALL, m_old.c_str());
        if (m_oldLocPath) {
            ::setenv("LOCPATH", m_oldLocPath->c_str(), 1);
        } else {
            ::unsetenv("LOCPATH");
        }
    }
    ScopedCommaLocale(const ScopedCommaLocale&) = delete;
    ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;

    // True when the C library now writes 0.5 as "0,5" (the locales package provides the source).
    static bool Active() {
        const std::lconv* conv = std::localeconv();
        return conv != nullptr && std::string(conv->decimal_point) == ",";
    }

private:
    TempFolder m_folder;
    std::string m_old;
    std::optional<std::string> m_oldLocPath;
};

} // namespace qorsa::test
