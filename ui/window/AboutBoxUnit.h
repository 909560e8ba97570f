// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QScrollArea;

namespace mantelix {

class Clock;
class Desktop;
class ImageControl;

// "Info": the product picture and the maker's texts. Made for each showing.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    TAboutBox(QWidget* owner, const Clock& clock, Desktop& desktop);

    void FormCreate();
    void BitBtnXP1Click();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeControls();

    const Clock& m_clock;
    Desktop& m_desktop;
    QWidget* Panel1;
    ImageControl* ProgramIcon;
    QLabel* ProductName;
    QLabel* Copyright;
    QLabel* Comments;
    QPushButton* BitBtnXP1;
    QPushButton* OKButton;
    QScrollArea* m_sheetArea;
    bool m_placedWithFrame = false;
};

} // namespace mantelix
