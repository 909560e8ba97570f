// SPDX-License-Identifier: MIT
#include "ui/system/WmUserEvent.h"

namespace mantelix {

WmUserEvent::WmUserEvent(std::intptr_t wParam, std::intptr_t lParam) : QEvent(eventType()) {
    message.WParam = wParam;
    message.LParam = lParam;
}

QEvent::Type WmUserEvent::eventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType(QEvent::User + int(kWmUser)));
    return type;
}

} // namespace mantelix
