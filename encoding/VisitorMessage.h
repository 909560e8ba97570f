// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace mantelix {

// What visitors without JavaScript see unless the user types something else.
inline constexpr std::string_view kDefaultVisitorMessage =
    "Sie m\xC3\xBCssen JavaScript aktivieren, wenn Sie diese Seite korrekt anzeigen m\xC3\xB6" "chten.\r\n"
    "<br><br>\r\n"
    "Vielen Dank f\xC3\xBCr Ihr Verst\xC3\xA4ndnis.\r\n";

} // namespace mantelix
