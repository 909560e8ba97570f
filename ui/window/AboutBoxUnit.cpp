// SPDX-License-Identifier: MIT
#include "ui/window/AboutBoxUnit.h"

#include "ui/system/Clock.h"
#include "ui/system/Desktop.h"
#include "ui/widgets/Backgrounds.h"
#include "ui/widgets/ImageControl.h"
#include "ui/widgets/Pictures.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/UiFonts.h"
#include "ui/window/ProgramInfo.h"
#include "ui/window/WindowPlacement.h"
#include "ui/window/WindowTexts.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>

namespace mantelix {

namespace {

const QColor kPanelColour(240, 202, 166);
// The box as designed, and what of it lies above the row of the OK button.
const QSize kDesignSize(664, 453);
constexpr int kSheetHeight = 401;
const QSize kOkSize(181, 37);
constexpr int kOkBelow = 12; // from the button's lower edge to the box's
// Room for the OK button and a little of what lies above it, however small the screen.
const QSize kLeastSize(kOkSize.width() + 16, kDesignSize.height() - kSheetHeight + 64);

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
    setMinimumSize(kLeastSize);
    setMaximumSize(kDesignSize);
    resize(kDesignSize);

    // What lies above the OK button keeps the design's places and sizes; where the
    // screen has less room than that, it scrolls, and the OK button stays in sight.
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("AboutSheet"));
    sheet->resize(kDesignSize.width(), kSheetHeight);
    m_sheetArea = new QScrollArea(this);
    m_sheetArea->setObjectName(QStringLiteral("AboutSheetArea"));
    m_sheetArea->setFrameShape(QFrame::NoFrame);
    m_sheetArea->setFocusPolicy(Qt::NoFocus);
    m_sheetArea->setWidget(sheet);

    auto* frame = new QFrame(sheet);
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
    OKButton->resize(kOkSize);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    placeControls();

    FitOnScreen(*this, kDesignSize, FreeAreaFor(*this, parentWidget()));
    FormCreate();
}

void TAboutBox::placeControls() {
    m_sheetArea->setGeometry(0, 0, width(), height() - (kDesignSize.height() - kSheetHeight));
    OKButton->move((width() - kOkSize.width()) / 2, height() - kOkBelow - kOkSize.height());
}

void TAboutBox::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    placeControls();
}

bool TAboutBox::event(QEvent* event) {
    KeepInsideOnceFramed(*this, *event, m_placedWithFrame);
    return QDialog::event(event);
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
