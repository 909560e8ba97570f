// SPDX-License-Identifier: MIT
#pragma once

#include "ui/system/Desktop.h"

namespace mantelix {

class SystemDesktop : public Desktop {
public:
    void openUrl(const std::string& address) override;
};

} // namespace mantelix
