// SPDX-License-Identifier: MIT
#pragma once

#include "tests/support/Printable.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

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
        add(std::string(what) + " is " + shown(actual) + ", expected " + shown(expected));
        return false;
    }

    // Empty when everything held.
    const std::string& Text() const { return m_text; }

private:
    // Texts cut short, as a whole page would bury the mismatch.
    template <class Value> static std::string shown(const Value& value) {
        if constexpr (std::is_convertible_v<const Value&, std::string_view>)
            return Printable(value);
        else
            return ::testing::PrintToString(value);
    }
    void add(const std::string& mismatch) {
        m_text += (m_context.empty() ? "" : m_context + ": ") + mismatch + "\n";
    }

    std::string m_context;
    std::string m_text;
};

} // namespace mantelix::test
