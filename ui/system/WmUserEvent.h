// SPDX-License-Identifier: MIT
#pragma once

#include <QEvent>

#include <cstdint>

namespace mantelix {

// The number other programs know the window's progress message by.
inline constexpr unsigned kWmUser = 0x0400;

struct TMessage {
    unsigned Msg = kWmUser;
    std::intptr_t WParam = 0;
    std::intptr_t LParam = 0;
    std::intptr_t Result = 0;
};

// The window's own message: its first parameter sets the progress in the status bar.
class WmUserEvent : public QEvent {
public:
    explicit WmUserEvent(std::intptr_t wParam, std::intptr_t lParam = 0);

    static QEvent::Type eventType();

    TMessage message;
};

} // namespace mantelix
