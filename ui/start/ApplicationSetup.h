// SPDX-License-Identifier: MIT
#pragma once

class QApplication;
class QPalette;
class QTranslator;

namespace mantelix {

// What the program sets up before its window: its title, a German Qt (buttons read
// "OK" and "Abbrechen", dialogs speak German), the window's style with the desktop's
// colours (followed while it runs), and the fonts. `translator` must live as long as `app`.
void SetUpApplication(QApplication& app, QTranslator& translator);

// `desktop`'s colours with every text colour standing out 4.5 : 1 or more from the ground
// it is drawn on: a text colour moves towards black or white as far as that needs, a
// marked row's ground towards the other end from its text.
QPalette ReadablePalette(QPalette desktop);
// The application's colours from now on: `desktop`, made readable.
void UseDesktopPalette(const QPalette& desktop);
// From now on, colours the desktop gives while the program runs (a new theme, a palette
// set for the whole application) are made readable as they come.
void FollowDesktopColours(QApplication& app);

} // namespace mantelix
