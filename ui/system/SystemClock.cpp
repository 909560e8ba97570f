// SPDX-License-Identifier: MIT
#include "ui/system/SystemClock.h"

#include <QDate>

namespace mantelix {

int SystemClock::currentYear() const {
    return QDate::currentDate().year();
}

} // namespace mantelix
