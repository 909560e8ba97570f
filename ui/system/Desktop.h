// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace mantelix {

// What the window asks of the desktop.
class Desktop {
public:
    virtual ~Desktop() = default;

    // Shows `address` in the user's default browser.
    virtual void openUrl(const std::string& address) = 0;
};

} // namespace mantelix
