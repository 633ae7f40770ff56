#pragma once
// What the core says to the user. The core decides every text; the shell only shows it.
#include <string>

namespace qorsa::platform {

class Prompts {
public:
    virtual ~Prompts() = default;
    // A modal message box with one OK button.
    virtual void MessageBox(const std::string& text) = 0;
    // A modal question with Yes and No; true for Yes.
    virtual bool AskYesNo(const std::string& text) = 0;
    // The main window's status line.
    virtual void SetStatusText(const std::string& text) = 0;
};

} // namespace qorsa::platform
