// SPDX-License-Identifier: MIT
#pragma once

class QApplication;
class QTranslator;

namespace mantelix {

// What the program sets up before its window: its title, a German Qt (buttons read
// "OK" and "Abbrechen", dialogs speak German), a look that does not depend on the
// desktop's theme, and the fonts. `translator` must live as long as `app`.
void SetUpApplication(QApplication& app, QTranslator& translator);

} // namespace mantelix
