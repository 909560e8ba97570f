// SPDX-License-Identifier: MIT
// How the window's two-image buttons follow the mouse: pressed while the button is held
// over them, normal again when the mouse leaves or lets go.
#include "ui/window/MainUnit.h"

#include "ui/widgets/TwoImageButton.h"

namespace mantelix {

void TMainForm::wireImageButton(TwoImageButton* button, void (TMainForm::*down)(Qt::MouseButton, int, int),
                                void (TMainForm::*move)(int, int), void (TMainForm::*up)(),
                                void (TMainForm::*click)()) {
    connect(button, &TwoImageButton::mouseDown, this, down);
    connect(button, &TwoImageButton::mouseMove, this, move);
    connect(button, &TwoImageButton::mouseUp, this, [this, up] { (this->*up)(); });
    connect(button, &TwoImageButton::clicked, this, click);
}

void TMainForm::pressImageButton(TwoImageButton* button, bool& pressedFlag) {
    button->showPressed();
    pressedFlag = true;
}

void TMainForm::moveOnImageButton(TwoImageButton* button, bool pressedFlag, int x, int y) {
    if (!pressedFlag)
        return;
    const QSize size = button->normal()->size();
    if (x >= 0 && x < size.width() && y >= 0 && y < size.height())
        button->showPressed();
    else
        button->showNormal();
}

void TMainForm::releaseImageButton(TwoImageButton* button, bool& pressedFlag) {
    button->showNormal();
    pressedFlag = false;
}

} // namespace mantelix
