// SPDX-License-Identifier: MIT
#include "ui/MainUnit.h"

#include "run/EncryptionRun.h"
#include "encoding/VisitorMessage.h"
#include "folders/FavouritesLocation.h"
#include "folders/FolderWalk.h"
#include "platform/FileSystem.h"
#include "platform/UserFolders.h"
#include "project/ProjectFile.h"
#include "ui/AboutBoxUnit.h"
#include "ui/DecorativePanel.h"
#include "ui/FocusRing.h"
#include "ui/PanelStatusBar.h"
#include "ui/Pictures.h"
#include "ui/ProgramInfo.h"
#include "ui/ShellFileList.h"
#include "ui/ShellFolderTree.h"
#include "ui/TwoImageButton.h"
#include "ui/UiFonts.h"
#include "ui/WindowPlacement.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <utility>

namespace mantelix {

namespace {

const QColor kHeadingColour(240, 202, 166);
const QColor kNavy(0, 0, 128);
constexpr int kHeadingHeight = 33;
constexpr int kPanelWidth = 209;
constexpr int kBottomRowHeight = 41;
constexpr char kEnterKey = 13;

const char* const kLoseUnsaved = "Hiermit gehen alle nicht gespeicherten Informationen verloren.";

QString fromUtf8(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
QString fromPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

void setBackground(QWidget* widget, const QColor& colour) {
    widget->setAutoFillBackground(true);
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, colour);
    widget->setPalette(pal);
}

void addSheenStops(QGradient& sheen, const QColor& base) {
    sheen.setColorAt(0.0, base.lighter(108));
    sheen.setColorAt(1.0, base.darker(104));
}

// The toolbar and the bottom row: a light sheen from top to bottom.
void setSheen(QWidget* widget) {
    QLinearGradient sheen(0, 0, 0, 1);
    sheen.setCoordinateMode(QGradient::ObjectMode);
    addSheenStops(sheen, widget->palette().color(QPalette::Window));
    widget->setAutoFillBackground(true);
    QPalette pal = widget->palette();
    pal.setBrush(QPalette::Window, sheen);
    widget->setPalette(pal);
}

QLabel* headingBar(const QString& text, QWidget* parent) {
    auto* bar = new QLabel(text, parent);
    bar->setFixedHeight(kHeadingHeight);
    bar->setFont(UiFonts::windowBold());
    bar->setIndent(8);
    bar->setFrameStyle(QFrame::Panel | QFrame::Raised);
    setBackground(bar, kHeadingColour);
    return bar;
}

QToolButton* toolButton(const QString& name, const QString& text, const QString& hint, Pictures::Glyph glyph, int left,
                        QWidget* row) {
    auto* button = new QToolButton(row);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(hint);
    button->setIcon(Pictures::glyph(glyph));
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    // Toolbar buttons act on the window and never take the focus from the list.
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(left, 1, 121, 25);
    return button;
}

QPushButton* glyphButton(const QString& name, const QString& text, Pictures::Glyph glyph, QWidget* parent) {
    auto* button = new QPushButton(Pictures::glyph(glyph), text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

// The sheen of a row `height` high as it lies under a picture `top` pixels down the row.
QBrush sheenUnder(const QColor& base, int top, int height) {
    QLinearGradient sheen(0, -top, 0, height - top);
    addSheenStops(sheen, base);
    return sheen;
}

// `background`: what lies under the picture, painted into its corners.
TwoImageButton* imageButton(const QString& normalName, const QString& pressedName, Pictures::Button kind,
                            const QString& word, const QString& hint, const QBrush& background, QWidget* parent) {
    auto* button = new TwoImageButton(normalName, pressedName, parent);
    button->setObjectName(normalName + QStringLiteral("Pair"));
    button->setPictures(Pictures::imageButton(kind, false, background), Pictures::imageButton(kind, true, background));
    button->setToolTip(hint);
    button->setAccessibleTexts(word, hint);
    return button;
}

// What a run page shows behind its controls, filled in by the page itself so that the
// corners of its image buttons can carry the same.
QBrush pageBackground() {
    // The shade of the page pane around it, a little lighter than the window.
    return QApplication::palette().color(QPalette::Window).lighter(105);
}

// A run page: heading, decorative panel on the left, the page's own controls in `body`,
// placed with positions counted from the page's top left corner.
QWidget* runPage(const QString& heading, Pictures::Page page, const QString& caption, QWidget*& body) {
    auto* sheet = new QWidget;
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(headingBar(heading, sheet));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new DecorativePanel(Pictures::panelPicture(page), caption, sheet));
    body = new QWidget(sheet);
    setBackground(body, pageBackground().color());
    row->addWidget(body, 1);
    column->addLayout(row, 1);
    return sheet;
}

QPoint onPage(int left, int top) {
    return QPoint(left - kPanelWidth, top - kHeadingHeight);
}

} // namespace

TMainForm::TMainForm(WindowServices services, QWidget* parent) : QWidget(parent), m_services(std::move(services)) {
    setFont(UiFonts::window());
    setWindowIcon(Pictures::programIcon());
    resize(622, 476);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* toolbar = new QWidget(this);
    toolbar->setFixedHeight(27);
    setSheen(toolbar);
    buildToolbar(toolbar);
    column->addWidget(toolbar);

    PageControl2 = new QTabWidget(this);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    PageControl2->setIconSize(QSize(16, 16));
    PageControl2->setDocumentMode(false);
    PageControl2->tabBar()->setAttribute(Qt::WA_Hover);
    PageControl2->addTab(buildAddPage(), Pictures::tabIcon(Pictures::Page::AddFiles),
                         QStringLiteral("Dateien hinzuf\u00fcgen"));
    PageControl2->addTab(buildEncryptPage(), Pictures::tabIcon(Pictures::Page::Encrypt),
                         QStringLiteral("Verschl\u00fcsseln"));
    PageControl2->addTab(buildDecryptPage(), Pictures::tabIcon(Pictures::Page::Decrypt),
                         QStringLiteral("Entschl\u00fcsseln"));
    PageControl2->setCurrentIndex(0);
    column->addWidget(PageControl2, 1);

    auto* bottom = new QWidget(this);
    bottom->setFixedHeight(kBottomRowHeight);
    setSheen(bottom);
    buildBottomRow(bottom);
    column->addWidget(bottom);

    StatusBar1 = new PanelStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->addPanel(250);
    StatusBar1->addPanel(50, true);
    StatusBar1->setDrawPanel([this](QPainter& painter, int panel, const QRect& rect) {
        if (panel == 1)
            StatusBar1DrawPanel(painter, panel, rect);
    });
    column->addWidget(StatusBar1);

    // DelBtn is the window's cancel button: Escape presses it while it can be seen.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (DelBtn->isEnabled() && DelBtn->isVisible())
            DelBtn->click();
    });

    // Ctrl+Z takes back a removal from the file list; in the visitor message the field's
    // own undo comes first.
    auto* undo = new QShortcut(QKeySequence::Undo, this);
    undo->setContext(Qt::WindowShortcut);
    connect(undo, &QShortcut::activated, this, &TMainForm::UndoDelete);

    // The toolbar's keys, and the pages' keys from wherever the focus is (lists and trees
    // would otherwise keep Ctrl+Tab to themselves).
    const std::pair<QKeySequence, QToolButton*> toolbarKeys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_N), NewBtn},
        {QKeySequence(Qt::CTRL | Qt::Key_O), OpenBtn},
        {QKeySequence(Qt::CTRL | Qt::Key_S), SaveBtn},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), SaveAsBtn},
    };
    for (const auto& [keys, button] : toolbarKeys) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, button, &QToolButton::click);
    }
    const std::pair<QKeySequence, int> pageKeys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
        {QKeySequence(Qt::CTRL | Qt::Key_Backtab), -1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
    };
    for (const auto& [keys, step] : pageKeys) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, step = step] {
            const int count = PageControl2->count();
            PageControl2->setCurrentIndex((PageControl2->currentIndex() + step + count) % count);
        });
    }

    PlaceOnScreen(*this);
    new FocusRing(this);

    setVisitorMessage(std::string(kDefaultVisitorMessage));
    FormCreate();
}

TMainForm::~TMainForm() {
    FormDestroy();
}

void TMainForm::buildToolbar(QWidget* row) {
    NewBtn = toolButton(QStringLiteral("NewBtn"), QStringLiteral("&Neu"), QStringLiteral("Neues Projekt erstellen"),
                        Pictures::Glyph::New, 8, row);
    OpenBtn = toolButton(QStringLiteral("OpenBtn"), QStringLiteral("\u00d6&ffnen..."),
                         QStringLiteral("Projekt \u00f6ffnen..."), Pictures::Glyph::Open, 129, row);
    SaveBtn = toolButton(QStringLiteral("SaveBtn"), QStringLiteral("&Speichern"), QStringLiteral("Projekt speichern"),
                         Pictures::Glyph::Save, 250, row);
    SaveAsBtn = toolButton(QStringLiteral("SaveAsBtn"), QStringLiteral("Speichern &unter..."),
                           QStringLiteral("Projekt speichern unter..."), Pictures::Glyph::SaveAs, 371, row);
    connect(NewBtn, &QToolButton::clicked, this, &TMainForm::NewBtnClick);
    connect(OpenBtn, &QToolButton::clicked, this, &TMainForm::OpenBtnClick);
    connect(SaveBtn, &QToolButton::clicked, this, &TMainForm::SaveBtnClick);
    connect(SaveAsBtn, &QToolButton::clicked, this, &TMainForm::SaveAsBtnClick);
}

QWidget* TMainForm::buildAddPage() {
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    auto* column = new QVBoxLayout(TabSheet1);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(headingBar(QStringLiteral("Dateien und Verzeichnisse hinzuf\u00fcgen - Dateien markieren und "
                                                "auf \"Hinzuf\u00fcgen\" klicken"),
                                 TabSheet1));

    auto* split = new QSplitter(Qt::Vertical, TabSheet1);
    split->setObjectName(QStringLiteral("Splitter2"));
    split->setChildrenCollapsible(false);
    split->setHandleWidth(3);
    column->addWidget(split, 1);

    // The upper area: favourites, then the folder tree and the file list.
    auto* upper = new QWidget(split);
    auto* upperColumn = new QVBoxLayout(upper);
    upperColumn->setContentsMargins(0, 0, 0, 0);
    upperColumn->setSpacing(0);
    auto* favouritesRow = new QHBoxLayout;
    favouritesRow->setContentsMargins(0, 0, 0, 0);
    favouritesRow->setSpacing(0);
    auto* favouritesLabel = new QLabel(QStringLiteral("Lieblings Ordner:"), upper);
    favouritesLabel->setFont(UiFonts::windowBold());
    favouritesLabel->setFixedSize(121, 33);
    favouritesLabel->setIndent(8);
    favouritesLabel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    setBackground(favouritesLabel, kHeadingColour);
    favouritesRow->addWidget(favouritesLabel);
    PrefListBox = new QListWidget(upper);
    PrefListBox->setObjectName(QStringLiteral("PrefListBox"));
    PrefListBox->setFixedHeight(33);
    PrefListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    PrefListBox->installEventFilter(this);
    PrefListBox->viewport()->installEventFilter(this);
    favouritesRow->addWidget(PrefListBox, 1);
    upperColumn->addLayout(favouritesRow);

    auto* shellSplit = new QSplitter(Qt::Horizontal, upper);
    shellSplit->setObjectName(QStringLiteral("Splitter1"));
    shellSplit->setChildrenCollapsible(false);
    shellSplit->setHandleWidth(3);
    JamShellTree1 = new ShellFolderTree(shellSplit);
    JamShellTree1->setObjectName(QStringLiteral("JamShellTree1"));
    JamShellTree1->setFont(UiFonts::shell());
    JamShellList1 = new ShellFileList(shellSplit);
    JamShellList1->setObjectName(QStringLiteral("JamShellList1"));
    JamShellList1->setFont(UiFonts::shell());
    shellSplit->addWidget(JamShellTree1);
    shellSplit->addWidget(JamShellList1);
    shellSplit->setStretchFactor(0, 0);
    shellSplit->setStretchFactor(1, 1);
    shellSplit->setSizes({241, 381});
    upperColumn->addWidget(shellSplit, 1);
    connect(JamShellTree1, &ShellFolderTree::folderSelected, JamShellList1, &ShellFileList::setFolder);

    // The lower area: the commands, then the file list itself.
    auto* lower = new QWidget(split);
    auto* lowerColumn = new QVBoxLayout(lower);
    lowerColumn->setContentsMargins(0, 0, 0, 0);
    lowerColumn->setSpacing(0);
    auto* commands = new QWidget(lower);
    commands->setFixedHeight(41);
    AddBtn = glyphButton(QStringLiteral("AddBtn"), QStringLiteral("&Hinzuf\u00fcgen"), Pictures::Glyph::Add, commands);
    AddBtn->setGeometry(8, 8, 89, 25);
    DelBtn = glyphButton(QStringLiteral("DelBtn"), QStringLiteral("&L\u00f6schen"), Pictures::Glyph::Delete, commands);
    DelBtn->setGeometry(104, 8, 89, 25);
    DelBtn->setEnabled(false);
    FilterComboBox1 = new QComboBox(commands);
    FilterComboBox1->setObjectName(QStringLiteral("FilterComboBox1"));
    FilterComboBox1->addItem(QStringLiteral("HTML-Dateien"), QStringLiteral("*.htm;*.html"));
    FilterComboBox1->addItem(QStringLiteral("Alle Dateien(*.*)"), QStringLiteral("*.*"));
    FilterComboBox1->setGeometry(248, 8, 145, 25);
    FilterComboBox1->setCurrentIndex(0);
    lowerColumn->addWidget(commands);
    ImageList = new QListWidget(lower);
    ImageList->setObjectName(QStringLiteral("ImageList"));
    ImageList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ImageList->installEventFilter(this);
    // Files and folders from a file manager; the list's own moving of lines stays off.
    ImageList->setAcceptDrops(true);
    ImageList->viewport()->setAcceptDrops(true);
    ImageList->viewport()->installEventFilter(this);
    lowerColumn->addWidget(ImageList, 1);

    split->addWidget(upper);
    split->addWidget(lower);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({209, 120});

    JamShellList1->setMask(FilterComboBox1->currentData().toString());
    connect(AddBtn, &QPushButton::clicked, this, &TMainForm::AddBtnClick);
    connect(DelBtn, &QPushButton::clicked, this, &TMainForm::DelBtnClick);
    connect(FilterComboBox1, &QComboBox::currentIndexChanged, this, &TMainForm::FilterComboBox1Change);
    return TabSheet1;
}

QWidget* TMainForm::buildEncryptPage() {
    QWidget* body = nullptr;
    TabSheet2 = runPage(QStringLiteral("HTML-Dateien verschl\u00fcsseln - Einstellungen \u00fcberpr\u00fcfen und "
                                       "auf Go! klicken"),
                        Pictures::Page::Encrypt, QStringLiteral("HTML-Dateien verschl\u00fcsseln..."), body);
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));

    BackupCheck = new QCheckBox(QStringLiteral("Backup-Dateien erstellen (*.~htm*)"), body);
    BackupCheck->setObjectName(QStringLiteral("BackupCheck"));
    BackupCheck->setChecked(true);
    BackupCheck->move(onPage(216, 40));
    BackupCheck->adjustSize();

    GoBtn1 = imageButton(QStringLiteral("GoBtn1"), QStringLiteral("GoBtn1Down"), Pictures::Button::Go,
                         QStringLiteral("Go!"), QStringLiteral("HTML-Dateien verschl\u00fcsseln"), pageBackground(),
                         body);
    GoBtn1->move(onPage(216, 67));
    wireImageButton(GoBtn1, &TMainForm::GoBtn1MouseDown, &TMainForm::GoBtn1MouseMove, &TMainForm::GoBtn1MouseUp,
                    &TMainForm::GoBtn1Click);

    auto* label = new QLabel(QStringLiteral("Meldung f\u00fcr Besucher, die kein JavaScript aktiviert haben:"), body);
    label->move(onPage(216, 112));
    label->adjustSize();

    noscriptED = new QPlainTextEdit(body);
    noscriptED->setObjectName(QStringLiteral("noscriptED"));
    noscriptED->setGeometry(QRect(onPage(216, 128), QSize(401, 89)));
    noscriptED->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab moves on, as in any form; a tab character has no use in the message.
    noscriptED->setTabChangesFocus(true);
    label->setBuddy(noscriptED);
    return TabSheet2;
}

QWidget* TMainForm::buildDecryptPage() {
    QWidget* body = nullptr;
    TabSheet3 = runPage(QStringLiteral("HTML-Dateien entschl\u00fcsseln - Auf Go! klicken um die Entschl\u00fcsselung "
                                       "zu starten."),
                        Pictures::Page::Decrypt, QStringLiteral("HTML-Dateien entschl\u00fcsseln..."), body);
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    // Decryption keeps backups too: the same setting, shown on both pages.
    BackupCheck2 = new QCheckBox(BackupCheck->text(), body);
    BackupCheck2->setObjectName(QStringLiteral("BackupCheck2"));
    BackupCheck2->setChecked(BackupCheck->isChecked());
    BackupCheck2->move(onPage(216, 40));
    BackupCheck2->adjustSize();
    connect(BackupCheck, &QCheckBox::toggled, BackupCheck2, &QCheckBox::setChecked);
    connect(BackupCheck2, &QCheckBox::toggled, BackupCheck, &QCheckBox::setChecked);
    GoBtn2 = imageButton(QStringLiteral("GoBtn2"), QStringLiteral("GoBtn2Down"), Pictures::Button::Go,
                         QStringLiteral("Go!"), QStringLiteral("HTML-Dateien entschl\u00fcsseln"), pageBackground(),
                         body);
    GoBtn2->move(onPage(216, 67));
    wireImageButton(GoBtn2, &TMainForm::GoBtn2MouseDown, &TMainForm::GoBtn2MouseMove, &TMainForm::GoBtn2MouseUp,
                    &TMainForm::GoBtn2Click);
    return TabSheet3;
}

void TMainForm::buildBottomRow(QWidget* row) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* left = new QWidget(row);
    left->setFixedWidth(150);
    wwwBtn = glyphButton(QStringLiteral("wwwBtn"), fromUtf8(kMakerWebAddress).remove(QStringLiteral("https://")),
                         Pictures::Glyph::Web, left);
    wwwBtn->setFlat(true);
    wwwBtn->setToolTip(QStringLiteral("Auf zur Nordquell Homepage..."));
    wwwBtn->setCursor(Qt::PointingHandCursor);
    wwwBtn->setGeometry(5, 5, 137, 33);
    connect(wwwBtn, &QPushButton::clicked, this, &TMainForm::wwwBtnClick);
    layout->addWidget(left);
    layout->addStretch(1);

    auto* box = new QWidget(row);
    box->setFixedWidth(262);
    const QBrush rowSheen = sheenUnder(QApplication::palette().color(QPalette::Window), 4, kBottomRowHeight);
    ueberbtn = imageButton(QStringLiteral("ueberbtn"), QStringLiteral("ueberBtn2"), Pictures::Button::Ueber,
                           QStringLiteral("\u00dcber"), QStringLiteral("Informationen \u00fcber das Programm"), rowSheen,
                           box);
    ueberbtn->move(49, 4);
    ueberbtn->setCursor(Qt::PointingHandCursor);
    wireImageButton(ueberbtn, &TMainForm::ueberbtnMouseDown, &TMainForm::ueberbtnMouseMove, &TMainForm::ueberbtnMouseUp,
                    &TMainForm::ueberbtnClick);
    EndeBtn = imageButton(QStringLiteral("EndeBtn"), QStringLiteral("EndeBtnDown"), Pictures::Button::Ende,
                          QStringLiteral("Ende"), QStringLiteral("Hiermit verlassen Sie das Programm"), rowSheen, box);
    EndeBtn->move(153, 4);
    EndeBtn->setCursor(Qt::PointingHandCursor);
    EndeBtn->pressed()->hide();
    wireImageButton(EndeBtn, &TMainForm::EndeBtnMouseDown, &TMainForm::EndeBtnMouseMove, &TMainForm::EndeBtnMouseUp,
                    &TMainForm::EndeBtnClick);
    layout->addWidget(box);
}

void TMainForm::wireImageButton(TwoImageButton* button, void (TMainForm::*down)(Qt::MouseButton, int, int),
                                void (TMainForm::*move)(int, int), void (TMainForm::*up)(),
                                void (TMainForm::*click)()) {
    connect(button, &TwoImageButton::mouseDown, this, down);
    connect(button, &TwoImageButton::mouseMove, this, move);
    connect(button, &TwoImageButton::mouseUp, this, [this, up] { (this->*up)(); });
    connect(button, &TwoImageButton::clicked, this, click);
}

// Start-up, in the order the rest of the window relies on.
void TMainForm::FormCreate() {
    ProgramDir = WithTrailingSeparator(m_services.programDir.empty() ? ExecutableDir() : m_services.programDir);
    // An installed program's folder (/usr/bin) is nobody's place for pages or projects:
    // the dialogs and the tree start in the user's home instead.
    const std::string home = HomeDirectory();
    m_startDir = IsUsersOwnCopy(ProgramDir, home) || home.empty() ? ProgramDir : home;
    m_favouritesDir = FavouritesFolder(
        ProgramDir, m_services.configDir.empty() ? UserConfigDirectory() : WithTrailingSeparator(m_services.configDir),
        home);
    // The dialogs are given m_startDir each time they open.
    JamShellTree1->setSelectedFolder(m_startDir);
    Setsavedfilename({});
    LoadFavourites();
}

bool TMainForm::FormCloseQuery() {
    return m_services.messages.confirm(
        "Hiermit beenden Sie das Programm! Alle nicht gespeicherten Daten gehen verloren!", "Programm beenden");
}

void TMainForm::FormDestroy() {
    DelallPics();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

bool TMainForm::event(QEvent* event) {
    if (event->type() == WmUserEvent::eventType()) {
        WMUser(static_cast<WmUserEvent*>(event)->message);
        return true;
    }
    return QWidget::event(event);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ImageList && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        ImageListKeyDown(key);
        if (key == Qt::Key_Delete)
            return true;
    } else if (watched == PrefListBox && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (text.size() == 1 && text.at(0).unicode() < 0x80) {
            PrefListBoxKeyPress(static_cast<char>(text.at(0).unicode()));
            if (text.at(0).unicode() == kEnterKey)
                return true;
        }
    } else if (PrefListBox != nullptr && watched == PrefListBox->viewport() &&
               event->type() == QEvent::MouseButtonDblClick) {
        PrefListBoxDblClick();
    } else if (ImageList != nullptr && watched == ImageList->viewport()) {
        return dropOnImageList(event);
    }
    return QWidget::eventFilter(watched, event);
}

// --- the file list -------------------------------------------------------------------

void TMainForm::UpdateListBox() {
    ImageList->clear();
    for (const std::string& path : m_items.Items())
        ImageList->addItem(fromPath(path));
    DelBtn->setEnabled(m_items.ItemCount() > 0);
    if (m_items.ItemCount() > 0) {
        ImageList->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    }
}

void TMainForm::DelBtnClick() {
    std::vector<bool> selected(static_cast<std::size_t>(ImageList->count()));
    std::vector<std::pair<std::size_t, std::string>> removed;
    for (int i = 0; i < ImageList->count(); ++i) {
        const auto row = static_cast<std::size_t>(i);
        selected[row] = ImageList->item(i)->isSelected();
        if (selected[row] && row < m_items.Items().size())
            removed.emplace_back(row, m_items.Items()[row]);
    }
    m_items.DeleteSelected(selected);
    if (!removed.empty())
        m_removals.push_back(std::move(removed));
    UpdateListBox();
}

void TMainForm::UndoDelete() {
    if (m_removals.empty())
        return;
    std::vector<std::pair<std::size_t, std::string>> removed = std::move(m_removals.back());
    m_removals.pop_back();
    // Lines are only ever appended after a removal, and later removals are undone first,
    // so the old rows, in rising order, are the places again.
    std::vector<std::string> items = m_items.Items();
    std::vector<int> rows;
    for (auto& [row, path] : removed) {
        const std::size_t at = std::min(row, items.size());
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), std::move(path));
        rows.push_back(static_cast<int>(at));
    }
    m_items.Replace(std::move(items));
    UpdateListBox();
    // The lines that came back are the marked ones, as they were when they went.
    ImageList->setCurrentRow(rows.front(), QItemSelectionModel::ClearAndSelect);
    for (int row : rows)
        ImageList->item(row)->setSelected(true);
}

void TMainForm::ImageListKeyDown(int key) {
    if (key == Qt::Key_Delete)
        DelBtnClick();
}

void TMainForm::DelallPics() {
    m_items.DelallPics();
}

void TMainForm::AddBtnClick() {
    const std::string folder = JamShellTree1->selectedFolder();
    // No folder of the file system is selected: nothing could be added with a folder part.
    if (folder.empty())
        return;
    AddToPrefFolders(folder);
    std::vector<std::string> paths;
    for (const std::string& name : JamShellList1->selectedNames())
        paths.push_back(folder + name);
    appendPaths(paths);
    UpdateListBox();
}

void TMainForm::appendPaths(const std::vector<std::string>& paths) {
    const std::vector<std::string> masks = SplitMasks(FilterComboBox1->currentData().toString().toStdString());
    std::vector<std::string> unreadable;
    for (std::string& path : ExpandFolders(paths, masks, &unreadable))
        m_items.Append(std::move(path));
    for (const std::string& dir : unreadable)
        m_services.messages.error("Konnte den Ordner " + dir + " nicht lesen!");
}

bool TMainForm::dropOnImageList(QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    auto* drop = static_cast<QDropEvent*>(event);
    std::vector<std::string> paths;
    if (drop->mimeData() != nullptr)
        for (const QUrl& url : drop->mimeData()->urls())
            if (url.isLocalFile() && !url.toLocalFile().isEmpty())
                paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
    if (paths.empty()) {
        drop->ignore();
        return true;
    }
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop) {
        appendPaths(paths);
        UpdateListBox();
    }
    return true;
}

void TMainForm::FilterComboBox1Change() {
    JamShellList1->setMask(FilterComboBox1->currentData().toString());
}

// --- favourite folders ---------------------------------------------------------------

void TMainForm::fillPrefListBox() {
    PrefListBox->clear();
    for (const std::string& line : m_favourites->Lines())
        PrefListBox->addItem(fromPath(line));
}

void TMainForm::LoadFavourites() {
    m_favourites.emplace(m_favouritesDir);
    m_favourites->LoadFavourites();
    fillPrefListBox();
    if (!m_favourites->Lines().empty())
        JamShellTree1->setSelectedFolder(m_favourites->Lines().front());
}

void TMainForm::AddToPrefFolders(const std::string& folder) {
    m_favourites->AddToPrefFolders(folder);
    fillPrefListBox();
}

void TMainForm::PrefListBoxDblClick() {
    const int index = PrefListBox->currentRow();
    const auto& lines = m_favourites->Lines();
    if (index < 0 || index >= static_cast<int>(lines.size()) || !PrefListBox->item(index)->isSelected())
        return;
    // The stored bytes, not the shown text, so a name the screen cannot show still works.
    JamShellTree1->setSelectedFolder(lines[static_cast<std::size_t>(index)]);
}

void TMainForm::PrefListBoxKeyPress(char key) {
    if (key == kEnterKey)
        PrefListBoxDblClick();
}

// --- projects ------------------------------------------------------------------------

void TMainForm::Setsavedfilename(const std::string& path) {
    SavedFileName = path;
    setWindowTitle(fromUtf8(ProjectTitle(path)));
}

void TMainForm::showIoError(const IoError& error) {
    m_services.messages.error(IoErrorText(error.code()), kApplicationTitle);
}

void TMainForm::SaveFile(const std::string& path) {
    try {
        Project project;
        project.items = m_items.Items();
        project.message = visitorMessage();
        if (mantelix::SaveFile(path, project, m_services.messages))
            Setsavedfilename(path);
    } catch (const IoError& error) {
        showIoError(error);
    }
}

void TMainForm::OpenFile(const std::string& path) {
    try {
        std::optional<Project> project = mantelix::OpenFile(path, m_services.messages);
        if (!project)
            return;
        m_items.Replace(std::move(project->items));
        m_removals.clear();
        if (project->message)
            setVisitorMessage(std::move(*project->message));
        Setsavedfilename(path);
        UpdateListBox();
    } catch (const IoError& error) {
        showIoError(error);
        UpdateListBox();
    }
}

void TMainForm::OpenProjectArgument(const std::string& path) {
    // "./site.mtx" names the project as "site.mtx" does; ".." stays, as a link may lead there.
    std::filesystem::path clean;
    for (const std::filesystem::path& part : std::filesystem::path(MakeAbsolute(path)))
        if (part != ".")
            clean /= part;
    OpenFile(clean.string());
}

void TMainForm::NewBtnClick() {
    if (!m_services.messages.confirm(kLoseUnsaved, "Datei/Neu"))
        return;
    DelallPics();
    m_removals.clear();
    UpdateListBox();
    Setsavedfilename({});
}

void TMainForm::OpenBtnClick() {
    if (!m_services.messages.confirm(kLoseUnsaved, "Datei/\xC3\x96"
                                                   "ffnen"))
        return;
    if (std::optional<std::string> path = m_services.dialogs.openProjectName(m_startDir))
        OpenFile(*path);
}

void TMainForm::SaveBtnClick() {
    if (!SavedFileName.empty())
        SaveFile(SavedFileName);
    else
        SaveAsBtnClick();
}

void TMainForm::SaveAsBtnClick() {
    if (std::optional<std::string> path = m_services.dialogs.saveProjectName(m_startDir))
        SaveFile(*path);
}

// --- the visitor message -------------------------------------------------------------

std::string TMainForm::visitorMessage() const {
    // The raw text keeps non-breaking spaces, which the plain text would turn into spaces.
    QString shown = noscriptED->document()->toRawText();
    shown.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    shown.replace(QChar::LineSeparator, QLatin1Char('\n'));
    if (shown == m_messageShown)
        return m_messageBytes;
    shown.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return shown.toStdString();
}

void TMainForm::setVisitorMessage(std::string message) {
    QString shown = QString::fromStdString(message);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    noscriptED->setPlainText(shown);
    m_messageBytes = std::move(message);
    m_messageShown = noscriptED->document()->toRawText();
    m_messageShown.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    m_messageShown.replace(QChar::LineSeparator, QLatin1Char('\n'));
}

// --- runs ----------------------------------------------------------------------------

template <typename Run> void TMainForm::runOverList(Run run) {
    // The run reads its own copy: nothing the window does meanwhile can change it.
    const std::vector<std::string> items = m_items.Items();
    const std::string message = visitorMessage();
    RunOptions options;
    options.message = message;
    options.backup = BackupCheck->isChecked();
    options.progress = [this](int done, int total) {
        SetProStatus(total > 0 ? static_cast<int>(static_cast<long long>(done) * 100 / total) : 0);
    };
    run(items, options, m_services.messages);
    SetProStatus(0);
}

void TMainForm::EncryptFiles() {
    runOverList(&mantelix::EncryptFiles);
}

void TMainForm::DecryptFiles() {
    runOverList(&mantelix::DecryptFiles);
}

void TMainForm::GoBtn1Click() {
    EncryptFiles();
}

void TMainForm::GoBtn2Click() {
    DecryptFiles();
}

// --- the bottom row ------------------------------------------------------------------

void TMainForm::EndeBtnClick() {
    EndeBtn->showNormal();
    EndeBtnPressed = false;
    close();
}

void TMainForm::ueberbtnClick() {
    TAboutBox box(this, m_services.clock, m_services.desktop);
    ueberbtn->showNormal();
    ueberbtnPressed = false;
    m_services.dialogs.showModal(box);
}

void TMainForm::ueberBtn2Click() {
    ueberbtnClick();
}

void TMainForm::wwwBtnClick() {
    m_services.desktop.openUrl(std::string(kMakerWebAddress));
}

// --- the two-image buttons -----------------------------------------------------------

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

void TMainForm::GoBtn1MouseDown(Qt::MouseButton, int, int) {
    pressImageButton(GoBtn1, GoBtn1Pressed);
}
void TMainForm::GoBtn1MouseMove(int x, int y) {
    moveOnImageButton(GoBtn1, GoBtn1Pressed, x, y);
}
void TMainForm::GoBtn1MouseUp() {
    releaseImageButton(GoBtn1, GoBtn1Pressed);
}
void TMainForm::GoBtn2MouseDown(Qt::MouseButton, int, int) {
    pressImageButton(GoBtn2, GoBtn2Pressed);
}
void TMainForm::GoBtn2MouseMove(int x, int y) {
    moveOnImageButton(GoBtn2, GoBtn2Pressed, x, y);
}
void TMainForm::GoBtn2MouseUp() {
    releaseImageButton(GoBtn2, GoBtn2Pressed);
}
void TMainForm::EndeBtnMouseDown(Qt::MouseButton, int, int) {
    pressImageButton(EndeBtn, EndeBtnPressed);
}
void TMainForm::EndeBtnMouseMove(int x, int y) {
    moveOnImageButton(EndeBtn, EndeBtnPressed, x, y);
}
void TMainForm::EndeBtnMouseUp() {
    releaseImageButton(EndeBtn, EndeBtnPressed);
}
void TMainForm::ueberbtnMouseDown(Qt::MouseButton, int, int) {
    pressImageButton(ueberbtn, ueberbtnPressed);
}
void TMainForm::ueberbtnMouseMove(int x, int y) {
    moveOnImageButton(ueberbtn, ueberbtnPressed, x, y);
}
void TMainForm::ueberbtnMouseUp() {
    releaseImageButton(ueberbtn, ueberbtnPressed);
}

// --- the progress panel --------------------------------------------------------------

void TMainForm::StatusBar1DrawPanel(QPainter& painter, int, const QRect& rect) {
    const PanelRect r{rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
    const int barRight = r.left + (r.right - r.left) * ProStatus / 100;
    // Covers left up to, not including, barRight; a bar of no width draws nothing.
    if (barRight != r.left) {
        const int from = std::min(r.left, barRight);
        painter.fillRect(QRect(from, r.top, std::abs(barRight - r.left), r.bottom - r.top), kNavy);
    }
    StatusRect = r;
}

void TMainForm::SBarPaintMore() {
    // Qt paints only in paint events: repaint the panel now, which draws the same bar.
    StatusBar1->repaint(
        QRect(QPoint(StatusRect.left, StatusRect.top), QPoint(StatusRect.right - 1, StatusRect.bottom - 1)));
}

void TMainForm::SetProStatus(int p) {
    if (p < ProStatus) {
        ProStatus = p;
        StatusBar1->update();
    } else {
        ProStatus = p;
        SBarPaintMore();
    }
}

void TMainForm::WMUser(TMessage& message) {
    SetProStatus(static_cast<int>(message.WParam));
}

} // namespace mantelix
