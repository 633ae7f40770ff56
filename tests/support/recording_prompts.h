#pragma once
// Records what the core says to the user.
#include "core/platform/prompts.h"

#include <string>
#include <vector>

namespace qorsa::test {

class RecordingPrompts : public platform::Prompts {
public:
    void MessageBox(const std::string& text) override { messages.push_back(text); }
    bool AskYesNo(const std::string& text) override {
        questions.push_back(text);
        return answer;
    }
    void SetStatusText(const std::string& text) override { status.push_back(text); }

    std::string LastStatus() const { return status.empty() ? std::string() : status.back(); }

    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::vector<std::string> status;
    bool answer = true;
};

} // namespace qorsa::test
