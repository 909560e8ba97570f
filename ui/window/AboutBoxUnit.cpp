// SPDX-License-Identifier: MIT
#include "ui/window/AboutBoxUnit.h"

#include "ui/widgets/Backgrounds.h"
#include "ui/system/Clock.h"
#include "ui/system/Desktop.h"
#include "ui/widgets/ImageControl.h"
#include "ui/widgets/Pictures.h"
#include "ui/window/ProgramInfo.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/UiFonts.h"
#include "ui/window/WindowPlacement.h"
#include "ui/window/WindowTexts.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace mantelix {

namespace {

const QColor kPanelColour(240, 202, 166);

QLabel* label(const QString& name, const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

TAboutBox::TAboutBox(QWidget* owner, const Clock& clock, Desktop& desktop)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::CustomizeWindowHint),
      m_clock(clock), m_desktop(desktop) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(fromUtf8(texts::kAboutCaption));
    setFont(UiFonts::window());
    setFixedSize(664, 453);

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Panel1"));
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frame->setLineWidth(1);
    frame->setGeometry(8, 8, 649, 385);
    setDesignColour(frame, kPanelColour);
    Panel1 = frame;

    ProgramIcon = new ImageControl(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setPicture(Pictures::productPicture());
    ProgramIcon->setGeometry(16, 40, 306, 322);

    ProductName = label(QStringLiteral("ProductName"),
                        QString::fromUtf8(kApplicationTitle.data(), qsizetype(kApplicationTitle.size())), Panel1);
    ProductName->setFont(UiFonts::productName());
    ProductName->move(8, 8);
    ProductName->adjustSize();

    Copyright = label(QStringLiteral("Copyright"), fromUtf8(texts::kCopyright), Panel1);
    Copyright->move(336, 40);

    Comments = label(QStringLiteral("Comments"), fromUtf8(texts::kComments), Panel1);
    Comments->setWordWrap(true);
    Comments->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Comments->setGeometry(336, 56, 257, 33);

    QLabel* maker = label(QStringLiteral("MakerLabel"), fromUtf8(texts::kMaker), Panel1);
    maker->setFont(UiFonts::windowBold());
    maker->move(336, 96);
    maker->adjustSize();
    QLabel* line = label(QStringLiteral("MakerLine"), fromUtf8(texts::kMakerLine), Panel1);
    line->move(336, 112);
    line->adjustSize();
    QLabel* contact = label(QStringLiteral("ContactLabel"), fromUtf8(texts::kContact), Panel1);
    contact->setWordWrap(true);
    contact->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    contact->setGeometry(336, 128, 238, 121);

    BitBtnXP1 = new QPushButton(Pictures::glyph(Pictures::Glyph::Web),
                                QString::fromUtf8(kMakerWebAddress.data(), qsizetype(kMakerWebAddress.size())), Panel1);
    BitBtnXP1->setObjectName(QStringLiteral("BitBtnXP1"));
    BitBtnXP1->setAutoDefault(false);
    BitBtnXP1->setCursor(Qt::PointingHandCursor);
    BitBtnXP1->setGeometry(336, 240, 169, 25);
    connect(BitBtnXP1, &QPushButton::clicked, this, &TAboutBox::BitBtnXP1Click);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    OKButton->setGeometry(241, 404, 181, 37);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    PlaceOnScreen(*this, parentWidget());
    FormCreate();
}

void TAboutBox::FormCreate() {
    QString text = Copyright->text();
    const qsizetype at = text.indexOf(QStringLiteral("XXXX"));
    if (at >= 0)
        text.replace(at, 4, QString::number(m_clock.currentYear()));
    Copyright->setText(text);
    Copyright->adjustSize();
}

void TAboutBox::BitBtnXP1Click() {
    m_desktop.openUrl(std::string(kMakerWebAddress));
}

} // namespace mantelix
