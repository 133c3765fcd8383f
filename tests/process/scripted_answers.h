// The answers a test gives the retry prompts, in turn. When they run out the
// test fails there, plainly, instead of waiting for an answer that never
// comes (a policy that took Cancel for Retry would prompt for good).
#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/message_box_answer.h"

struct AnswersRanOut : std::runtime_error {
    explicit AnswersRanOut(const std::string& prompt)
        : std::runtime_error("no scripted answer left for the prompt: " + prompt) {}
};

struct ScriptedAnswers {
    std::deque<MessageBoxAnswer> answers;
    std::vector<std::string> prompts;  // every prompt shown, in order

    MessageBoxAnswer next(const std::string& prompt) {
        prompts.push_back(prompt);
        if (answers.empty()) throw AnswersRanOut(prompt);
        MessageBoxAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
};
