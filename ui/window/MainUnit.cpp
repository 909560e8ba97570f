// SPDX-License-Identifier: MIT
#include "ui/window/MainUnit.h"

#include "encoding/VisitorMessage.h"
#include "folders/FavouritesLocation.h"
#include "folders/FolderWalk.h"
#include "platform/FileSystem.h"
#include "platform/UserFolders.h"
#include "project/ProjectFile.h"
#include "run/EncryptionRun.h"
#include "run/MessagesWithReasons.h"
#include "ui/shell/ShellFileList.h"
#include "ui/shell/ShellFolderTree.h"
#include "ui/widgets/FocusRing.h"
#include "ui/widgets/PanelStatusBar.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/TwoImageButton.h"
#include "ui/window/AboutBoxUnit.h"
#include "ui/window/ProgramInfo.h"
#include "ui/window/WindowPlacement.h"
#include "ui/window/WindowTexts.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <utility>

namespace mantelix {

namespace {

const QColor kNavy(0, 0, 128);
// The window's size on a screen of 96 dots per inch that has room for it.
const QSize kDefaultSize(622, 476);
constexpr char kEnterKey = 13;

} // namespace

TMainForm::TMainForm(WindowServices services, QWidget* parent) : QWidget(parent), m_services(std::move(services)) {
    buildWindow();
    wireKeys();
    FitOnScreen(*this, kDefaultSize);
    new FocusRing(this);

    setVisitorMessage(std::string(kDefaultVisitorMessage));
    FormCreate();
}

TMainForm::~TMainForm() {
    FormDestroy();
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
    return m_services.messages.confirm(texts::kQuit, texts::kQuitCaption);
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
    // Some desktops tell the frame only once the window is shown: then the title bar may
    // lie under a panel, and the window is fitted once more, now with its frame.
    KeepInsideOnceFramed(*this, *event, m_placedWithFrame);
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
    m_services.messages.error(error.what(), kApplicationTitle);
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
    if (!m_services.messages.confirm(texts::kLoseUnsaved, texts::kNewCaption))
        return;
    DelallPics();
    m_removals.clear();
    UpdateListBox();
    Setsavedfilename({});
}

void TMainForm::OpenBtnClick() {
    if (!m_services.messages.confirm(texts::kLoseUnsaved, texts::kOpenCaption))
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
    MessagesWithReasons messages(m_services.messages);
    run(items, options, messages);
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

// --- the two-image buttons ---------------------------------------------------------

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
    StatusBar1->setProgress(p);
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
