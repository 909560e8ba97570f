// SPDX-License-Identifier: MIT
#include "tests/support/RecordingMessages.h"

namespace mantelix::test {

void RecordingMessages::error(std::string_view text, std::string_view caption) {
    messages.push_back({Kind::Error, std::string(text), std::string(caption)});
}

void RecordingMessages::information(std::string_view text, std::string_view caption) {
    messages.push_back({Kind::Information, std::string(text), std::string(caption)});
}

bool RecordingMessages::confirm(std::string_view text, std::string_view caption) {
    messages.push_back({Kind::Question, std::string(text), std::string(caption)});
    if (answers.empty())
        return true;
    bool answer = answers.front();
    answers.pop_front();
    return answer;
}

std::vector<std::string> RecordingMessages::errorTexts() const {
    std::vector<std::string> texts;
    for (const Message& m : messages)
        if (m.kind == Kind::Error)
            texts.push_back(m.text);
    return texts;
}

} // namespace mantelix::test
