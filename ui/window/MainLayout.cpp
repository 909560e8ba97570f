// SPDX-License-Identifier: MIT
// The window's controls, where they sit, and the keys that reach them.
#include "ui/window/MainUnit.h"

#include "ui/shell/ShellFileList.h"
#include "ui/shell/ShellFolderTree.h"
#include "ui/widgets/Backgrounds.h"
#include "ui/widgets/DecorativePanel.h"
#include "ui/widgets/PanelStatusBar.h"
#include "ui/widgets/Pictures.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/TwoImageButton.h"
#include "ui/widgets/UiFonts.h"
#include "ui/window/Accessibility.h"
#include "ui/window/ProgramInfo.h"
#include "ui/window/WindowTexts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSizeGrip>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace mantelix {

namespace {

const QColor kHeadingColour(240, 202, 166);
constexpr int kHeadingHeight = 33;
constexpr int kPanelWidth = 209;
constexpr int kBottomRowHeight = 41;
const QSize kListMinimum(80, 48);
// The heights the run pages' check boxes and the message's label are laid out with.
constexpr int kCheckHeight = 20;
constexpr int kLabelHeight = 14;
// Where a run page's controls start, counted from its body's top left corner.
constexpr int kBodyLeft = 216 - kPanelWidth;
constexpr int kBodyTop = 40 - kHeadingHeight;

// The narrowest width at which `label`'s wrapped text still fits its fixed height.
int narrowestWidth(const QLabel* label) {
    const int room = label->height() - 2 * label->frameWidth();
    int low = 1;
    int high = label->sizeHint().width();
    while (low < high) {
        const int mid = (low + high) / 2;
        if (label->heightForWidth(mid) - 2 * label->frameWidth() <= room)
            high = mid;
        else
            low = mid + 1;
    }
    return high;
}

QLabel* headingBar(const QString& text, QWidget* parent) {
    auto* bar = new QLabel(text, parent);
    bar->setFixedHeight(kHeadingHeight);
    bar->setFont(UiFonts::windowBold());
    bar->setIndent(8);
    bar->setFrameStyle(QFrame::Panel | QFrame::Raised);
    setDesignColour(bar, kHeadingColour);
    // One line where the window is wide enough, two where it is not.
    bar->setWordWrap(true);
    bar->setMinimumWidth(narrowestWidth(bar));
    return bar;
}

// A control in a row that is `width` wide where there is room and gives that up, down to
// what its own contents need, where there is not.
class PreferredWidth : public QWidgetItem {
public:
    PreferredWidth(QWidget* widget, int width) : QWidgetItem(widget), m_width(width) {}
    QSize sizeHint() const override {
        return QSize(m_width, QWidgetItem::sizeHint().height()).expandedTo(minimumSize()).boundedTo(maximumSize());
    }

private:
    int m_width;
};

void addPreferred(QHBoxLayout* row, QWidget* widget, int width) {
    widget->setSizePolicy(QSizePolicy::Preferred, widget->sizePolicy().verticalPolicy());
    row->addItem(new PreferredWidth(widget, width));
    // addItem, unlike addWidget, leaves the parent to the caller.
    if (row->parentWidget() != nullptr && widget->parentWidget() != row->parentWidget())
        widget->setParent(row->parentWidget());
}

// `widget` as wide as its text where there is room, narrower (its text wrapped) where not.
void preferWidth(QWidget* widget, int width) {
    widget->setMaximumWidth(width);
    widget->setSizePolicy(QSizePolicy::Expanding, widget->sizePolicy().verticalPolicy());
}

QToolButton* toolButton(const QString& name, const QString& text, const QString& hint, Pictures::Glyph glyph,
                        QHBoxLayout* row) {
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(hint);
    button->setIcon(Pictures::glyph(glyph));
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    // Toolbar buttons act on the window and never take the focus from the list.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedHeight(25);
    addPreferred(row, button, 121);
    return button;
}

QPushButton* glyphButton(const QString& name, const QString& text, Pictures::Glyph glyph, QWidget* parent) {
    auto* button = new QPushButton(Pictures::glyph(glyph), text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

// `background`: what lies under the picture, painted into its corners; drawn again when
// the application's colours change.
TwoImageButton* imageButton(const QString& normalName, const QString& pressedName, Pictures::Button kind,
                            const QString& word, const QString& hint, std::function<QBrush()> background,
                            QWidget* parent) {
    auto* button = new TwoImageButton(normalName, pressedName, parent);
    button->setObjectName(normalName + QStringLiteral("Pair"));
    followPalette(button, [button, kind, background = std::move(background)] {
        const QBrush under = background();
        button->setPictures(Pictures::imageButton(kind, false, under), Pictures::imageButton(kind, true, under));
    });
    button->setToolTip(hint);
    button->setAccessibleTexts(word, hint);
    return button;
}

// A run page: heading, decorative panel on the left, the page's own controls in `body`,
// placed with positions counted from the page's top left corner.
QWidget* runPage(const QString& heading, Pictures::Page page, const QString& caption, QWidget*& body,
                 QVBoxLayout*& bodyColumn) {
    auto* sheet = new QWidget;
    // The window's font from the start, so the controls' sizes are worked out in it.
    sheet->setFont(UiFonts::window());
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(headingBar(heading, sheet));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new DecorativePanel(Pictures::panelPicture(page), caption, sheet));
    body = new QWidget(sheet);
    setPageBackground(body);
    bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(kBodyLeft, kBodyTop, 0, kBodyTop);
    bodyColumn->setSpacing(0);
    row->addWidget(body, 1);
    column->addLayout(row, 1);
    return sheet;
}

// A label's text as a screen reader names the control beside it: no access key, no colon.
QString accessibleLabel(QString text) {
    text.remove(QLatin1Char('&'));
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text;
}

} // namespace

void TMainForm::buildWindow() {
    InstallAccessibility();
    setFont(UiFonts::window());
    setWindowIcon(Pictures::programIcon());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* toolbar = new QWidget(this);
    toolbar->setFixedHeight(27);
    toolbar->setProperty("accessibleToolBar", true);
    toolbar->setAccessibleName(fromUtf8(texts::kToolbarName));
    setSheen(toolbar);
    buildToolbar(toolbar);
    column->addWidget(toolbar);

    PageControl2 = new QTabWidget(this);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    PageControl2->setIconSize(QSize(16, 16));
    PageControl2->setDocumentMode(false);
    PageControl2->tabBar()->setAttribute(Qt::WA_Hover);
    PageControl2->addTab(buildAddPage(), Pictures::tabIcon(Pictures::Page::AddFiles), fromUtf8(texts::kAddPage));
    PageControl2->addTab(buildEncryptPage(), Pictures::tabIcon(Pictures::Page::Encrypt), fromUtf8(texts::kEncryptPage));
    PageControl2->addTab(buildDecryptPage(), Pictures::tabIcon(Pictures::Page::Decrypt), fromUtf8(texts::kDecryptPage));
    PageControl2->setCurrentIndex(0);
    PageControl2->setAccessibleName(fromUtf8(texts::kPagesName));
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
    StatusBar1->setAccessibleName(fromUtf8(texts::kStatusBarName));
    StatusBar1->setProgressName(fromUtf8(texts::kProgressName));
    if (auto* grip = StatusBar1->findChild<QSizeGrip*>())
        grip->setAccessibleName(fromUtf8(texts::kSizeGripName));
    StatusBar1->setDrawPanel([this](QPainter& painter, int panel, const QRect& rect) {
        if (panel == 1)
            StatusBar1DrawPanel(painter, panel, rect);
    });
    column->addWidget(StatusBar1);
}

void TMainForm::wireKeys() {
    // DelBtn is the window's cancel button: Escape presses it while it can be seen.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (DelBtn->isEnabled() && DelBtn->isVisible())
            DelBtn->click();
    });

    // Ctrl+Q quits as the title bar does: through close(), so the same question is asked.
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    quit->setContext(Qt::WindowShortcut);
    connect(quit, &QShortcut::activated, this, &QWidget::close);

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
}

void TMainForm::buildToolbar(QWidget* row) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 1, 0, 1);
    layout->setSpacing(0);
    NewBtn = toolButton(QStringLiteral("NewBtn"), fromUtf8(texts::kNew), fromUtf8(texts::kNewHint),
                        Pictures::Glyph::New, layout);
    OpenBtn = toolButton(QStringLiteral("OpenBtn"), fromUtf8(texts::kOpen), fromUtf8(texts::kOpenHint),
                         Pictures::Glyph::Open, layout);
    SaveBtn = toolButton(QStringLiteral("SaveBtn"), fromUtf8(texts::kSave), fromUtf8(texts::kSaveHint),
                         Pictures::Glyph::Save, layout);
    SaveAsBtn = toolButton(QStringLiteral("SaveAsBtn"), fromUtf8(texts::kSaveAs), fromUtf8(texts::kSaveAsHint),
                           Pictures::Glyph::SaveAs, layout);
    layout->addStretch(1);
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
    column->addWidget(headingBar(fromUtf8(texts::kAddHeading), TabSheet1));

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
    auto* favouritesLabel = new QLabel(fromUtf8(texts::kFavourites), upper);
    favouritesLabel->setFont(UiFonts::windowBold());
    favouritesLabel->setFixedSize(121, 33);
    favouritesLabel->setIndent(8);
    favouritesLabel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    setDesignColour(favouritesLabel, kHeadingColour);
    favouritesRow->addWidget(favouritesLabel);
    PrefListBox = new QListWidget(upper);
    PrefListBox->setObjectName(QStringLiteral("PrefListBox"));
    PrefListBox->setFixedHeight(33);
    PrefListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    PrefListBox->setAccessibleName(accessibleLabel(favouritesLabel->text()));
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
    JamShellTree1->setAccessibleName(fromUtf8(texts::kFolderTreeName));
    JamShellTree1->setAccessibleDescription(fromUtf8(texts::kFolderTreeHint));
    JamShellList1 = new ShellFileList(shellSplit);
    JamShellList1->setObjectName(QStringLiteral("JamShellList1"));
    JamShellList1->setFont(UiFonts::shell());
    JamShellList1->setAccessibleName(fromUtf8(texts::kShellListName));
    JamShellList1->setAccessibleDescription(fromUtf8(texts::kShellListHint));
    shellSplit->addWidget(JamShellTree1);
    shellSplit->addWidget(JamShellList1);
    shellSplit->setStretchFactor(0, 0);
    shellSplit->setStretchFactor(1, 1);
    shellSplit->setSizes({241, 381});
    // The lists give up room first when the window is small, down to a few lines each.
    JamShellTree1->setMinimumSize(kListMinimum);
    JamShellList1->setMinimumSize(kListMinimum);
    shellSplit->handle(1)->setAccessibleName(fromUtf8(texts::kTreeListDivider));
    upperColumn->addWidget(shellSplit, 1);
    connect(JamShellTree1, &ShellFolderTree::folderSelected, JamShellList1, &ShellFileList::setFolder);

    // The lower area: the commands, then the file list itself.
    auto* lower = new QWidget(split);
    auto* lowerColumn = new QVBoxLayout(lower);
    lowerColumn->setContentsMargins(0, 0, 0, 0);
    lowerColumn->setSpacing(0);
    auto* commands = new QWidget(lower);
    commands->setFixedHeight(41);
    auto* commandRow = new QHBoxLayout(commands);
    commandRow->setContentsMargins(8, 8, 0, 8);
    commandRow->setSpacing(0);
    AddBtn = glyphButton(QStringLiteral("AddBtn"), fromUtf8(texts::kAdd), Pictures::Glyph::Add, commands);
    AddBtn->setFixedSize(89, 25);
    commandRow->addWidget(AddBtn);
    commandRow->addSpacing(7);
    DelBtn = glyphButton(QStringLiteral("DelBtn"), fromUtf8(texts::kDelete), Pictures::Glyph::Delete, commands);
    DelBtn->setFixedSize(89, 25);
    DelBtn->setEnabled(false);
    commandRow->addWidget(DelBtn);
    // The filter box keeps its distance where there is room and comes closer where not.
    commandRow->addSpacing(8);
    commandRow->addSpacerItem(new QSpacerItem(47, 0, QSizePolicy::Preferred, QSizePolicy::Minimum));
    FilterComboBox1 = new QComboBox(commands);
    FilterComboBox1->setObjectName(QStringLiteral("FilterComboBox1"));
    FilterComboBox1->addItem(fromUtf8(texts::kHtmlFiles), QStringLiteral("*.htm;*.html"));
    FilterComboBox1->addItem(fromUtf8(texts::kAllFiles), QStringLiteral("*.*"));
    FilterComboBox1->setFixedSize(145, 25);
    commandRow->addWidget(FilterComboBox1);
    commandRow->addStretch(1);
    FilterComboBox1->setCurrentIndex(0);
    // Qt names a box of choices by its choice on Linux; readers name it by its label.
    // The window has no room for one to be seen, so the label is there for them alone.
    auto* filterLabel = new QLabel(fromUtf8(texts::kFilterName), commands);
    filterLabel->setBuddy(FilterComboBox1);
    filterLabel->hide();
    FilterComboBox1->setAccessibleName(filterLabel->text());
    lowerColumn->addWidget(commands);
    ImageList = new QListWidget(lower);
    ImageList->setObjectName(QStringLiteral("ImageList"));
    ImageList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ImageList->setAccessibleName(fromUtf8(texts::kFileListName));
    ImageList->setAccessibleDescription(fromUtf8(texts::kFileListHint));
    ImageList->setMinimumSize(kListMinimum);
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
    split->handle(1)->setAccessibleName(fromUtf8(texts::kListDivider));

    JamShellList1->setMask(FilterComboBox1->currentData().toString());
    connect(AddBtn, &QPushButton::clicked, this, &TMainForm::AddBtnClick);
    connect(DelBtn, &QPushButton::clicked, this, &TMainForm::DelBtnClick);
    connect(FilterComboBox1, &QComboBox::currentIndexChanged, this, &TMainForm::FilterComboBox1Change);
    return TabSheet1;
}

QWidget* TMainForm::buildEncryptPage() {
    QWidget* body = nullptr;
    QVBoxLayout* column = nullptr;
    TabSheet2 = runPage(fromUtf8(texts::kEncryptHeading), Pictures::Page::Encrypt, fromUtf8(texts::kEncryptPanel), body,
                        column);
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));

    BackupCheck = new QCheckBox(fromUtf8(texts::kBackup), body);
    BackupCheck->setObjectName(QStringLiteral("BackupCheck"));
    BackupCheck->setChecked(true);
    BackupCheck->setAccessibleDescription(fromUtf8(texts::kBackupHint));
    BackupCheck->setFixedHeight(kCheckHeight);
    column->addWidget(BackupCheck, 0, Qt::AlignLeft);
    column->addSpacing(67 - 40 - kCheckHeight);

    GoBtn1 = imageButton(QStringLiteral("GoBtn1"), QStringLiteral("GoBtn1Down"), Pictures::Button::Go,
                         fromUtf8(texts::kEncryptName), fromUtf8(texts::kEncryptHint), &pageBackground, body);
    wireImageButton(GoBtn1, &TMainForm::GoBtn1MouseDown, &TMainForm::GoBtn1MouseMove, &TMainForm::GoBtn1MouseUp,
                    &TMainForm::GoBtn1Click);
    column->addWidget(GoBtn1, 0, Qt::AlignLeft);
    column->addSpacing(112 - 67 - GoBtn1->height());

    auto* label = new QLabel(fromUtf8(texts::kMessageLabel), body);
    // On one line where there is room, as wide as its text; on two where there is not.
    preferWidth(label, label->sizeHint().width());
    label->setMinimumHeight(kLabelHeight);
    label->setWordWrap(true);
    column->addWidget(label);
    column->addSpacing(128 - 112 - kLabelHeight);

    noscriptED = new QPlainTextEdit(body);
    noscriptED->setObjectName(QStringLiteral("noscriptED"));
    noscriptED->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab moves on, as in any form; a tab character has no use in the message.
    noscriptED->setTabChangesFocus(true);
    label->setBuddy(noscriptED);
    noscriptED->setAccessibleName(accessibleLabel(label->text()));
    // 401 x 89 where there is room; narrower and down to three lines where there is not.
    noscriptED->setMaximumSize(401, 89);
    noscriptED->setMinimumSize(120, 3 * noscriptED->fontMetrics().lineSpacing() + 12);
    noscriptED->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Its place on a window of the default size, which the layout keeps; until the page
    // is first shown, the layout has not been asked.
    noscriptED->setGeometry(kBodyLeft, 128 - kHeadingHeight, 401, 89);
    column->addWidget(noscriptED);
    column->addStretch(1);
    return TabSheet2;
}

QWidget* TMainForm::buildDecryptPage() {
    QWidget* body = nullptr;
    QVBoxLayout* column = nullptr;
    TabSheet3 = runPage(fromUtf8(texts::kDecryptHeading), Pictures::Page::Decrypt, fromUtf8(texts::kDecryptPanel), body,
                        column);
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    // Decryption keeps backups too: the same setting, shown on both pages.
    BackupCheck2 = new QCheckBox(BackupCheck->text(), body);
    BackupCheck2->setObjectName(QStringLiteral("BackupCheck2"));
    BackupCheck2->setChecked(BackupCheck->isChecked());
    BackupCheck2->setAccessibleDescription(fromUtf8(texts::kBackupHint));
    connect(BackupCheck, &QCheckBox::toggled, BackupCheck2, &QCheckBox::setChecked);
    connect(BackupCheck2, &QCheckBox::toggled, BackupCheck, &QCheckBox::setChecked);
    BackupCheck2->setFixedHeight(kCheckHeight);
    column->addWidget(BackupCheck2, 0, Qt::AlignLeft);
    column->addSpacing(67 - 40 - kCheckHeight);
    GoBtn2 = imageButton(QStringLiteral("GoBtn2"), QStringLiteral("GoBtn2Down"), Pictures::Button::Go,
                         fromUtf8(texts::kDecryptName), fromUtf8(texts::kDecryptHint), &pageBackground, body);
    wireImageButton(GoBtn2, &TMainForm::GoBtn2MouseDown, &TMainForm::GoBtn2MouseMove, &TMainForm::GoBtn2MouseUp,
                    &TMainForm::GoBtn2Click);
    column->addWidget(GoBtn2, 0, Qt::AlignLeft);
    column->addStretch(1);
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
    wwwBtn->setToolTip(fromUtf8(texts::kWebHint));
    wwwBtn->setCursor(Qt::PointingHandCursor);
    wwwBtn->setGeometry(5, 5, 137, 33);
    connect(wwwBtn, &QPushButton::clicked, this, &TMainForm::wwwBtnClick);
    layout->addWidget(left);
    layout->addStretch(1);

    // The pictures keep to the right edge; the room left of them goes first.
    auto* box = new QWidget(row);
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(0, 4, 8, kBottomRowHeight - 4 - 30);
    boxRow->setSpacing(0);
    boxRow->addStretch(1);
    const auto rowSheen = [] {
        return sheenUnder(QApplication::palette().color(QPalette::Window), 4, kBottomRowHeight);
    };
    ueberbtn = imageButton(QStringLiteral("ueberbtn"), QStringLiteral("ueberBtn2"), Pictures::Button::Ueber,
                           fromUtf8(texts::kUeberName), fromUtf8(texts::kUeberHint), rowSheen, box);
    boxRow->addWidget(ueberbtn);
    boxRow->addSpacing(3);
    ueberbtn->setCursor(Qt::PointingHandCursor);
    wireImageButton(ueberbtn, &TMainForm::ueberbtnMouseDown, &TMainForm::ueberbtnMouseMove, &TMainForm::ueberbtnMouseUp,
                    &TMainForm::ueberbtnClick);
    EndeBtn = imageButton(QStringLiteral("EndeBtn"), QStringLiteral("EndeBtnDown"), Pictures::Button::Ende,
                          fromUtf8(texts::kEnde), fromUtf8(texts::kEndeHint), rowSheen, box);
    boxRow->addWidget(EndeBtn);
    addPreferred(layout, box, 262);
    EndeBtn->setCursor(Qt::PointingHandCursor);
    EndeBtn->pressed()->hide();
    wireImageButton(EndeBtn, &TMainForm::EndeBtnMouseDown, &TMainForm::EndeBtnMouseMove, &TMainForm::EndeBtnMouseUp,
                    &TMainForm::EndeBtnClick);
}

} // namespace mantelix
