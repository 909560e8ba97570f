// SPDX-License-Identifier: MIT
#pragma once

#include "ui/system/Clock.h"

namespace mantelix {

class SystemClock : public Clock {
public:
    int currentYear() const override;
};

} // namespace mantelix
