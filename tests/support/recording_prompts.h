#pragma once
// Stands in for the message boxes and the status line in tests: records every text and answers
// questions from a queue.
#include <cstddef>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/platform/prompts.h"

namespace qorsa::test_support {

class RecordingPrompts final : public platform::Prompts {
public:
    void MessageBox(const std::string& text) override { m_messages.push_back(text); }

    // Answers with the next queued answer; with none queued, No, counted as unanswered.
    bool AskYesNo(const std::string& text) override {
        m_questions.push_back(text);
        if (m_answers.empty()) {
            ++m_unanswered;
            return false;
        }
        const bool yes = m_answers.front();
        m_answers.pop_front();
        return yes;
    }

    void SetStatusText(const std::string& text) override {
        m_statusText = text;
        m_statusTexts.push_back(text);
    }

    void QueueAnswer(bool yes) { m_answers.push_back(yes); }
    void QueueAnswers(std::initializer_list<bool> answers) {
        m_answers.insert(m_answers.end(), answers.begin(), answers.end());
    }

    // Message box texts in the order shown.
    const std::vector<std::string>& Messages() const { return m_messages; }
    // The last message box text; empty when none was shown.
    std::string LastMessage() const {
        return m_messages.empty() ? std::string() : m_messages.back();
    }
    // Yes/No question texts in the order asked.
    const std::vector<std::string>& Questions() const { return m_questions; }
    // Questions asked while no answer was queued.
    int UnansweredQuestions() const { return m_unanswered; }
    std::size_t PendingAnswers() const { return m_answers.size(); }
    // The status line as it reads now, and every text it was given.
    const std::string& StatusText() const { return m_statusText; }
    const std::vector<std::string>& StatusTexts() const { return m_statusTexts; }

    void Clear() { *this = RecordingPrompts(); }

private:
    std::vector<std::string> m_messages;
    std::vector<std::string> m_questions;
    std::deque<bool> m_answers;
    int m_unanswered = 0;
    std::string m_statusText;
    std::vector<std::string> m_statusTexts;
};

} // namespace qorsa::test_support
