// SPDX-License-Identifier: MIT
#pragma once

namespace mantelix {

class Clock {
public:
    virtual ~Clock() = default;

    virtual int currentYear() const = 0;
};

} // namespace mantelix
