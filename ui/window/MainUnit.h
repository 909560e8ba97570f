// SPDX-License-Identifier: MIT
#pragma once

#include "folders/Favourites.h"
#include "project/FileList.h"
#include "ui/system/WindowServices.h"
#include "ui/system/WmUserEvent.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace mantelix {

class IoError;
class PanelStatusBar;
class ShellFileList;
class ShellFolderTree;
class TwoImageButton;

// The program's one window: the file list and where it comes from, the runs, the
// projects, the favourite folders and the progress in the status bar.
class TMainForm : public QWidget {
    Q_OBJECT
public:
    explicit TMainForm(WindowServices services, QWidget* parent = nullptr);
    ~TMainForm() override;

    void FormCreate();
    // True when the window may close.
    bool FormCloseQuery();
    void FormDestroy();

    void NewBtnClick();
    void OpenBtnClick();
    void SaveBtnClick();
    void SaveAsBtnClick();
    void AddBtnClick();
    void DelBtnClick();
    void ImageListKeyDown(int key);
    // Ctrl+Z: puts back the lines the last removal took (Löschen, Delete or Escape), each
    // in its old place; again for the removal before it. Nothing once the list is replaced.
    void UndoDelete();
    void PrefListBoxDblClick();
    void PrefListBoxKeyPress(char key);
    void FilterComboBox1Change();
    void GoBtn1Click();
    void GoBtn2Click();
    void EndeBtnClick();
    void ueberbtnClick();
    void ueberBtn2Click();
    void wwwBtnClick();

    void GoBtn1MouseDown(Qt::MouseButton button, int x, int y);
    void GoBtn1MouseMove(int x, int y);
    void GoBtn1MouseUp();
    void GoBtn2MouseDown(Qt::MouseButton button, int x, int y);
    void GoBtn2MouseMove(int x, int y);
    void GoBtn2MouseUp();
    void EndeBtnMouseDown(Qt::MouseButton button, int x, int y);
    void EndeBtnMouseMove(int x, int y);
    void EndeBtnMouseUp();
    void ueberbtnMouseDown(Qt::MouseButton button, int x, int y);
    void ueberbtnMouseMove(int x, int y);
    void ueberbtnMouseUp();

    void StatusBar1DrawPanel(QPainter& painter, int panel, const QRect& rect);
    void SBarPaintMore();
    void SetProStatus(int p);
    void WMUser(TMessage& message);

    void UpdateListBox();
    void DelallPics();
    void Setsavedfilename(const std::string& path);
    void LoadFavourites();
    void AddToPrefFolders(const std::string& folder);
    void SaveFile(const std::string& path);
    void OpenFile(const std::string& path);
    // A project named on the command line: opened as the open command opens it, without
    // the question (nothing is lost yet); a relative name counts from the working folder.
    void OpenProjectArgument(const std::string& path);
    void EncryptFiles();
    void DecryptFiles();

    int proStatus() const { return ProStatus; }
    const std::string& savedFileName() const { return SavedFileName; }
    const std::string& programDir() const { return ProgramDir; }
    const std::string& favouritesFolder() const { return m_favouritesDir; }
    const FileList& fileList() const { return m_items; }
    // The text of `noscriptED` as the runs and projects take it: lines end in CR LF.
    std::string visitorMessage() const;
    void setVisitorMessage(std::string message);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A rectangle as the progress panel is drawn with: right and bottom lie outside.
    struct PanelRect {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
    };

    // The controls and the keys, built in MainLayout.cpp.
    void buildWindow();
    void wireKeys();
    void buildToolbar(QWidget* row);
    QWidget* buildAddPage();
    QWidget* buildEncryptPage();
    QWidget* buildDecryptPage();
    void buildBottomRow(QWidget* row);
    // The two-image buttons' mouse, in ImageButtonPlumbing.cpp.
    void wireImageButton(TwoImageButton* button, void (TMainForm::*down)(Qt::MouseButton, int, int),
                         void (TMainForm::*move)(int, int), void (TMainForm::*up)(), void (TMainForm::*click)());
    void pressImageButton(TwoImageButton* button, bool& pressedFlag);
    void moveOnImageButton(TwoImageButton* button, bool pressedFlag, int x, int y);
    void releaseImageButton(TwoImageButton* button, bool& pressedFlag);
    void showIoError(const IoError& error);
    // Appends files as they are and, for folders, the pages under them that the mask
    // shows; reports folders that cannot be read.
    void appendPaths(const std::vector<std::string>& paths);
    bool dropOnImageList(QEvent* event);
    void fillPrefListBox();
    template <typename Run> void runOverList(Run run);

    PanelRect StatusRect;
    int ProStatus = 0;
    bool GoBtn2Pressed = false;
    bool GoBtn1Pressed = false;
    bool ueberbtnPressed = false;
    bool EndeBtnPressed = false;
    std::string SavedFileName;
    std::string ProgramDir;
    FileList m_items;
    // Each removal of lines, the last at the back: the old row and text of every line.
    std::vector<std::vector<std::pair<std::size_t, std::string>>> m_removals;

    WindowServices m_services;
    // Where the dialogs and the folder tree start, and where folders.dat lives.
    std::string m_startDir;
    std::string m_favouritesDir;
    std::optional<Favourites> m_favourites;
    // What noscriptED was last given, so text the user has not touched goes back byte
    // for byte (line ends and all).
    std::string m_messageBytes;
    QString m_messageShown;
    // Whether the window has been fitted to its screen with its frame known.
    bool m_placedWithFrame = false;

    QToolButton* NewBtn = nullptr;
    QToolButton* OpenBtn = nullptr;
    QToolButton* SaveBtn = nullptr;
    QToolButton* SaveAsBtn = nullptr;
    QTabWidget* PageControl2 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QWidget* TabSheet3 = nullptr;
    QListWidget* PrefListBox = nullptr;
    ShellFolderTree* JamShellTree1 = nullptr;
    ShellFileList* JamShellList1 = nullptr;
    QPushButton* AddBtn = nullptr;
    QPushButton* DelBtn = nullptr;
    QComboBox* FilterComboBox1 = nullptr;
    QListWidget* ImageList = nullptr;
    QCheckBox* BackupCheck = nullptr;
    QCheckBox* BackupCheck2 = nullptr;
    TwoImageButton* GoBtn1 = nullptr;
    TwoImageButton* GoBtn2 = nullptr;
    QPlainTextEdit* noscriptED = nullptr;
    QPushButton* wwwBtn = nullptr;
    TwoImageButton* ueberbtn = nullptr;
    TwoImageButton* EndeBtn = nullptr;
    PanelStatusBar* StatusBar1 = nullptr;
};

} // namespace mantelix
