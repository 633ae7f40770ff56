/*
 * Checks that RecordingPrompts keeps texts in the order they arrive and answers yes/no questions
 * from a queue filled beforehand. Talk makes the calls through the Prompts interface, and the test
 * then reads the records from the concrete object.
 */
#include "support/recording_prompts.h"

#include <gtest/gtest.h>

using qorsa::test_support::RecordingPrompts;
using Texts = std::vector<std::string>;

namespace {

// Used through the port, as the core uses it.
void Talk(qorsa::platform::Prompts& prompts, Texts& answers) {
    prompts.MessageBox("QORSA is already running !");
    prompts.SetStatusText("Connecting...");
    for (const char* question : {"first?", "second?", "third?"}) {
        answers.push_back(prompts.AskYesNo(question) ? "yes" : "no");
    }
    prompts.SetStatusText("Connected");
    prompts.MessageBox("done");
}

TEST(RecordingPrompts, RecordsTextsAndAnswersFromTheQueue) {
    RecordingPrompts prompts;
    // Two answers for three questions: the third finds the queue empty, gets "no" and is counted
    // as unanswered.
    prompts.QueueAnswers({true, false});
    Texts answers;
    Talk(prompts, answers);
    EXPECT_EQ(prompts.Messages(), (Texts{"QORSA is already running !", "done"}));
    EXPECT_EQ(prompts.LastMessage(), "done");
    EXPECT_EQ(prompts.Questions(), (Texts{"first?", "second?", "third?"}));
    EXPECT_EQ(answers, (Texts{"yes", "no", "no"}));
    EXPECT_EQ(prompts.UnansweredQuestions(), 1);
    EXPECT_EQ(prompts.PendingAnswers(), 0u);
    EXPECT_EQ(prompts.StatusText(), "Connected");
    EXPECT_EQ(prompts.StatusTexts(), (Texts{"Connecting...", "Connected"}));

    // Drops the status text and the count of unanswered questions along with the messages.
    prompts.Clear();
    EXPECT_TRUE(prompts.Messages().empty());
    EXPECT_EQ(prompts.LastMessage(), "");
    EXPECT_EQ(prompts.StatusText(), "");
    EXPECT_EQ(prompts.UnansweredQuestions(), 0);
}

} // namespace
