// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace mantelix::test {

// What did not hold, as text: a child process checks with this and hands the text back,
// since gtest's own checks made in a child would never reach the parent's report.
class Mismatches {
public:
    // Every mismatch is told with `context` in front (a table row's name, say).
    explicit Mismatches(std::string context = {}) : m_context(std::move(context)) {}

    bool Check(bool held, std::string_view what) {
        if (!held)
            add(std::string(what) + " does not hold");
        return held;
    }

    template <class Actual, class Expected>
    bool Equal(const Actual& actual, const Expected& expected, std::string_view what) {
        if (actual == expected)
            return true;
        add(std::string(what) + " is " + ::testing::PrintToString(actual) + ", expected " +
            ::testing::PrintToString(expected));
        return false;
    }

    // Empty when everything held.
    const std::string& Text() const { return m_text; }

private:
    void add(const std::string& mismatch) {
        m_text += (m_context.empty() ? "" : m_context + ": ") + mismatch + "\n";
    }

    std::string m_context;
    std::string m_text;
};

} // namespace mantelix::test
