#pragma once

#include "core/fileops/TrashScan.h"
#include "core/listing/FileRec.h"
#include "core/navigation/Navi.h"
#include "ui/fileops/FileCommandService.h"
#include "ui/fileops/FileOpQuestions.h"
#include "ui/listing/FolderView.h"
#include "core/preview/PreviewKind.h"
#include "ui/platform/Desktop.h"
#include "ui/platform/Dialogs.h"
#include "core/platform/DirectoryReader.h"
#include "core/platform/FileOpsSystem.h"
#include "core/platform/FileSystem.h"
#include "core/platform/RecentFiles.h"
#include "ui/platform/OpenWith.h"
#include "ui/platform/Processes.h"
#include "ui/settings/Scaling.h"
#include "core/platform/Volumes.h"

#include <QMainWindow>
#include <QPoint>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTimeEdit;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace zelk {

class FileListModel;
class FileListView;
class PicturePreview;
class SvgPreview;
struct InstalledPrograms;
class TaskRunner;
class SmartPath;
class TplFolderWatcher;
class TplContextMenu;
class ContextMenuActions;
struct MenuApp;
struct MenuTemplate;
class ContextMenuShell;
class TExIniFile;
class TrashPlace;
struct FolderSnapshot;
namespace platform {
struct TrashEntry;
}

// What the window needs of the system; tests pass their own pieces.
struct PlatformServices
{
    std::shared_ptr<platform::DirectoryReader> reader = platform::systemDirectoryReader();
    std::shared_ptr<platform::Desktop> desktop = platform::systemDesktop();
    std::shared_ptr<platform::Dialogs> dialogs = platform::systemDialogs();
    std::shared_ptr<platform::VolumeMonitor> volumes = platform::systemVolumeMonitor();
    std::shared_ptr<platform::FileOpsSystem> fileOps = platform::systemFileOps();
    std::shared_ptr<platform::Processes> processes = platform::systemProcesses();
    std::shared_ptr<FileOpQuestioner> questions = systemFileOpQuestioner();
    std::shared_ptr<platform::Applications> applications = platform::systemApplications();
    // The desktop's recent files, which every file opened here joins.
    std::shared_ptr<platform::RecentFiles> recent = platform::systemRecentFiles();
    // Where the trash place looks: the home trash and every mounted volume.
    std::function<std::vector<TrashScanSource>()> trashSources = userTrashSources;
};

// A drive of the drive list.
struct TDriveRec
{
    QString Char;  // the volume's mount point, with a trailing "/"
    QString Name;  // its label in upper case; empty when it has none
    int index = 0; // icon: 49 fixed, 51 removable, 3 optical
};

// The main window: holds the program's state; its handlers read controls,
// call the logic and write controls.
class TForm1 final : public QMainWindow
{
    Q_OBJECT

    // Made first: FileList below is its rows.
    FolderView *const m_folderView;

public:
    // `programPath` is the program file the window behaves as if it were
    // started from: it decides the start folder and where settings live.
    // `startPath`, when given, is shown at start instead of the volume root:
    // a folder, or a file's folder with the file selected.
    explicit TForm1(const QString &programPath, PlatformServices services = {}, QWidget *parent = nullptr,
                    const QString &startPath = {});
    ~TForm1() override;

    // --- state (names as the rest of the program uses them) ---
    QString FRootFolder;
    QString BasePath;
    QString homePath;
    bool isCut = false;
    QStringList LaunchList;
    int LauncherSelection = 0;
    QString LauncPrgPath;
    QStringList FavList;
    QStringList SelectList;
    // The names SelectList's items take when copied, by index: their
    // original names when taken in the trash place (an item's name in the
    // trash is no name of the user's); empty elsewhere.
    QStringList SelectNames;
    int SortOrder = 1;
    int SortNo = 0;
    qint64 allSize = 0;
    int LineNo = 0;
    QString FocusNameStr;
    QString FocusNameExtStr;
    QString CopyNameStr;
    QString TargetFolder;
    int NaviIndex = 0;
    std::unique_ptr<TnaviSL> Navi;
    bool isNavi = false;
    bool isDoubleClick = false;
    bool isEvent = false;
    int hwidth = 0, hheight = 0, htop = 0, hleft = 0;
    bool isInclude = false;
    QString DateStr;
    bool isDelete = false;
    bool isShowImage = false;
    int FileAttr = 0;
    // The shown folder's records: the rows the folder view's model owns.
    const TFileList &FileList;
    std::vector<TDriveRec> DriveList;

    // --- folder view (the list's behaviour is FolderView's; these forward) ---
    void ShowFolder(const QString &path, const QString &mask);
    void SelectIndex(int index);
    void SelectName(const QString &text);
    void SelectNameExt(const QString &text);
    void ShowDiskSpace(const platform::DiskSpace &space);

    void ListView1Click();
    void ListView1DblClick();
    // Returns true when the key was one of the list's commands.
    bool ListView1KeyDown(int key, Qt::KeyboardModifiers modifiers);
    void ListView1ColumnClick(int column);
    void ShowListBtnClick();
    // The thumbnail view, or back to the view the list button chooses.
    void ThumbnailBtnClick();
    // The view the two buttons choose together.
    void applyViewKind();

    // --- navigation ---
    void BackBtnClick();
    void ForwardBtnClick();
    void UPDirCmdExecute();
    void rkSmartPath1Click(const QString &path);
    // A path typed into the breadcrumb bar (Ctrl+L): opened when it is a folder.
    void rkSmartPath1PathEntered(const QString &text);
    void RefreshBtnClick();
    void SearchBtnClick();
    void SearchSpBtnClick();

    // The tree reads folders on worker threads; `then` runs once the top
    // level is in. A level's answer finds its node by path: a node removed
    // meanwhile is simply not found.
    void BuildFolderTree(const QString &root, std::function<void()> then = {});
    void AddSubFolders(const QString &path, bool addNodes, std::function<void()> then = {});
    QString NodePath(const QTreeWidgetItem *node) const;
    QTreeWidgetItem *SelectTreeNode(const QString &path) const;
    void TreeView1Click();
    void TreeView1DblClick();
    void TreeView1Expanding(QTreeWidgetItem *node);
    void RadioGroup1Click();
    bool isTreeLoading() const;

    void LoadDrives();
    void DriveListViewClick();

    // --- file operations ---
    void GetSelection();
    // The owner stands for the window the operation's dialogs belong to.
    void DeleteFiles(QWidget *owner, const QStringList &list);
    void TrashFiles(QWidget *owner, const QStringList &list);
    // Mode 0 move, 1 copy, 2 delete, 3 rename; any other starts nothing.
    void ShellFileOperation(QWidget *owner, const QStringList &list, quint8 mode, const QString &destination);
    void DelCmdExecute();
    void MoveTrashCmdExecute();
    void CopyCmdExecute();
    void CutCmdExecute();
    void PasteCmdExecute();
    void CopyMove(const QString &destination, bool cut);
    void SetTargetCmdClick();
    void CopyTargetCmdClick();
    void MoveTargetCmdClick();
    void ReNameCmdExecute();
    void MakeFolderCmdExecute();
    void serialRenamClick();
    void ChangeAtrClick();
    void ChangeCreateDateClick();
    void ChangeLastDateClick();
    void TabSheet5Show();
    // Undo and redo of the file commands (Ctrl+Z, Ctrl+Shift+Z / Ctrl+Y).
    void UndoCmdExecute();
    void RedoCmdExecute();
    // File operations under way.
    int runningFileOperations() const;
    // Carries out every command that changes files.
    FileCommandService *fileCommands() const { return m_commands; }
    void TotalFileSizeBtnClick();

    // --- the trash place ---
    // True while the list shows the trash place (BasePath is its address).
    bool inTrashPlace() const;
    // The place itself: its drive entry, its commands, its menu.
    TrashPlace *trashPlace() const { return m_trashPlace; }

    // --- drag and drop ---
    // Drop effects: copy, move, link or none (Qt's actions, whose values
    // are the desktop's drop effects: 1, 2, 4 and 0); copy and move together
    // (the user chose neither) moves each item that is on the destination's
    // file system and copies the others.
    // The handlers set the effect to none once they have taken the drop.
    void DropFileTarget1Drop(const QStringList &Files, const QPoint &point, Qt::DropActions &effect);
    void DropFileTarget2Drop(const QStringList &Files, const QPoint &point, Qt::DropActions &effect);
    // The pointer, pressed on a row of the list, started a drag.
    void ListView1MouseDown();

    // --- opening files ---
    // With the desktop's application for the file, or the chooser when
    // there is none.
    void openFile(const QString &path);
    void openWithApplication(const QString &appId, const QStringList &paths);
    void chooseApplication(const QStringList &paths);
    void showProperties(const QStringList &paths);

    // --- context menu ---
    void plContextMenu1Popup();
    void plContextMenu1BeforeContextInvoke(int CmdIndex, const QString &VerbNameStr, bool &InvokeFlag);
    void plContextMenu1ContextMenuClose();

    // --- folder watcher ---
    void plFolderWatcher1Change(int AEvent, const QString &BeforeFullPath = {}, const QString &BeforeFileName = {},
                                const QString &AfterFullPath = {}, const QString &AfterFileName = {});
    void Timer1Timer();

    // --- bookmarks ---
    void ShowFavorites();
    void AddFevDirBtnClick();
    void DelFavBtnClick();
    void FavListBoxClick();

    // --- settings ---
    void LoadSettings();
    // Raises the store's error when the file cannot be written.
    void SaveSettings();
    // Saves; on failure shows the error and asks whether to close anyway.
    bool FormCloseQuery();
    // The desktop session ends: save, and say whether it may end.
    bool WMQueryEndSession();
    // The process was asked to end (SIGTERM, SIGHUP, SIGINT): closes as a
    // close request does, running file commands stopped as "中止して終了"
    // stops them, and no box asks anything on the way.
    void closeOnSignal();

    void SetBtnClick();
    void SplitView1Closed();
    void IconCheckClick();
    void LargeThumbCheckClick();
    void MultiCheckClick();
    void AllFileCheckClick();
    void ComboBox1Select(int index);
    void selectFontClick();
    void comboChooseScaleRatioSelect(int index);
    void SpinEdit1Change(int value);
    int ScaleValue = 96;

    // --- launcher ---
    void ShowLaunchers();
    void AddLauncherItem(const QString &path, int index);
    void LauncherItemClick(QAction *item);
    void AppRecBtnClick();
    void AppDelBtnClick();
    void LauncherBtnClick();
    // Process starts handed to a worker and not yet made.
    bool isLaunching() const;

    // --- shell windows and name copy ---
    void ShellCmdExecute();
    void ConsoleCmdExecute();
    void PShellCmdExecute();
    void GetFilerNameCmdExecute();
    void GetFillnameExtCmdExecute();
    void GetFilenameFullCmdExecute();
    void GetAllFileNameCmdExecute();
    void GetAllFileNameExtCmdExecute();
    void GetPathNameCmdExecute();
    // True until the installed editors, terminals and pwsh have been looked up.
    bool isFindingPrograms() const;

    // --- image preview ---
    void PageControl1Change();
    void StretchCheckClick();
    // True while a picture asked for is still being read.
    bool isPreviewLoading() const;

    // Status bar panel text, 0..3.
    QString statusText(int panel) const;
    // The list: its rows, views, order, selection requests and drops (is a
    // listing or a sort under way, the model, the views).
    FolderView *folderView() const { return m_folderView; }
    // Owns every worker of the window.
    TaskRunner *taskRunner() const { return m_runner; }
    // How long the window waits for stopped workers when it closes.
    static constexpr int kShutdownWaitMs = 500;

signals:
    // A ShowFolder run ended: with the new listing shown, or found nothing.
    void folderShown(bool found);
    // A header click's order is on screen.
    void listSorted();
    // A file command's work on its worker ended (rename, new folder, a copy...).
    void fileCommandDone();
    // A drag out of the list begins, offering these files.
    void dragOffered(const QList<QUrl> &urls, Qt::DropActions actions);
    // The picture a click asked for is on the tab (true), or could not be
    // read (false).
    void previewFinished(bool shown);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Puts the pages together into the window (ui/app/Layout.cpp).
    void buildWindow();
    void buildShortcuts();
    // The mouse's back and forward buttons; true when the event was one.
    bool mouseNavigation(QObject *watched, QEvent *event);
    void FormCreate();
    // The list's part of the window: what it shows around a listing.
    void connectFolderView();
    void mountTableChanged();
    void applyStyleByName(const QString &name);
    // Saves; a failure is shown with its own text and gives false.
    bool saveSettingsReporting();
    // The usable area of the screen the saved window geometry belongs on.
    QRect savedScreenArea() const;
    // Brings htop, hleft, hwidth and hheight onto that screen.
    void fitSavedGeometry();
    // --- scaling (ui/settings/Scaling.cpp) ---
    // Rescales the whole window to `dpi` pixels per inch.
    void applyScale(int dpi);
    // The sizes the window's design fixes, at scale s (1 at 96).
    void applyFixedSizes(double s);
    // Sizes the window, at most to the screen's free area; unless asked to
    // keep its place, a window that sticks out is moved inside.
    void resizeWithinScreen(QSize size, bool keepPlace = false);
    int columnTextWidth(int column) const;
    void fitColumnsToText();
    void applySplitLengths();

    void setPageControlWidth(int width);
    void setMultiLineTabs(bool on);
    void addDefaultBookmarks();
    // A permanent delete of `list`; `confirmed` runs once the user said yes.
    void deleteFiles(const QStringList &list, std::function<void()> confirmed);
    void fileCommandFinished(const FileCommandService::Report &report);
    // Closes once no file command runs any more (after the close question).
    void closeWhenIdle();
    // Stops every file command and closes once they are over, or after the
    // shutdown's wait at most.
    void stopCommandsAndClose();
    void toTargetFolder(bool move);
    void connectDragDrop();
    // Drag enter, move and drop over the tree (the list takes its own).
    bool dragDropEvent(QObject *watched, QEvent *event);
    void connectContextMenu();
    // The applications of Open With and the templates of New, read on a
    // worker; `then` runs on the window's thread while `context` lives.
    void menuApplications(const QString &mimeType, QObject *context, std::function<void(const QList<MenuApp> &)> then);
    void menuTemplates(QObject *context, std::function<void(const QList<MenuTemplate> &)> then);
    friend class WindowMenuActions;
    friend class TrashPlace;
    friend class DesktopRequests;
    void connectLauncher();
    void startLaunchers();
    void programsFound(const InstalledPrograms &programs);
    void startProcess(const QString &program, const QStringList &arguments, bool desktopEntry);
    // Adds the files (folders are left out) to the desktop's recent files,
    // on a worker, unless the setting says not to.
    void recordRecent(const QStringList &paths);
    void copyNames(int command);
    void connectPreview();
    void connectSerialRename();
    void connectAttributes();
    void previewRow(int row);
    void requestPicture(const QString &path, const PreviewFormat &format, bool fromClick);
    // Where the window opens when no folder was asked for: the top of the
    // program's volume, or the home of an installed program.
    QString startFolder() const;
    void showStartPath(const QString &fallbackFolder);

    PlatformServices m_services;
    TrashPlace *m_trashPlace = nullptr;
    // Sees every press of the application (the mouse's back and forward
    // buttons); goes first when the window does.
    QObject *m_pressFilter = nullptr;
    QString m_programPath;
    QString m_startPath;
    TaskRunner *m_runner = nullptr;
    FileCommandService *m_commands = nullptr;
    std::unique_ptr<ContextMenuActions> m_menuActions;
    std::shared_ptr<ContextMenuShell> m_menuShell;
    quint64 m_openCount = 0;
    // The close question was answered: close once the file commands are over.
    bool m_closeWhenIdle = false;
    bool m_closeAsked = false;
    // Past the wait for stopped commands: close whatever still runs.
    bool m_closeForced = false;
    // The commands were told to stop on the way to a close.
    bool m_commandsStopping = false;
    // Closing because the process was asked to end.
    bool m_closingOnSignal = false;
    quint64 m_totalSerial = 0;

    // Why the last listing showed nothing, as the status bar says it; gone
    // with the next listing that reads its folder.
    QString m_listingMessage;
    void showListingMessage(const QString &text);

    // tree state
    quint64 m_treeGeneration = 0;
    std::vector<platform::Volume> m_volumes;

    // launcher and shell windows
    QString m_defaultLauncher;
    QString m_terminalProgram, m_terminalName, m_pwsh;
    bool m_programsFound = false;
    bool m_launchersApplied = false;
    quint64 m_launchCount = 0;

    // preview: the file Image1 shows, and the newest request
    QString m_picturePath;
    PreviewFormat m_pictureFormat;
    // Reads a reduced picture again once the area has grown past it.
    QTimer *m_previewRedo = nullptr;
    quint64 m_previewGeneration = 0;

    bool m_multiLineTabs = false;
    bool m_closeAnswered = false;
    bool m_fillingFavorites = false;
    WindowScaling m_scaling;

public:
    // --- controls, named as their object names; the pages made them (ui/app/Layout.cpp) ---
    QWidget *Panel2 = nullptr;
    QToolBar *ToolBar1 = nullptr;
    SmartPath *rkSmartPath1 = nullptr;
    QWidget *Panel1 = nullptr;
    QWidget *Panel5 = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QSplitter *Splitter2 = nullptr;
    QWidget *Panel3 = nullptr;
    QWidget *Panel4 = nullptr;
    FileListView *ListView1 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QLabel *StatusPanels[4] = {};
    // What the last undo or redo did ("元に戻しました: …").
    QLabel *StatusMessage = nullptr;
    QWidget *SplitView1 = nullptr;
    QScrollArea *ScrollBox2 = nullptr;

    QToolButton *MakeDirBtn = nullptr, *ToolButton5 = nullptr, *CutBtn = nullptr, *CopyBtn = nullptr,
                *PasteBtn = nullptr, *TargetBtn = nullptr, *TrashBtn = nullptr, *DelBtn = nullptr, *ShellBtn = nullptr,
                *NameCopyBtn = nullptr, *ShowListBtn = nullptr, *IsolationBtn = nullptr, *SearchBtn = nullptr,
                *SetBtn = nullptr, *ThumbnailBtn = nullptr;
    QToolButton *BackBtn = nullptr, *ForwardBtn = nullptr, *UPDirBut = nullptr, *LauncherBtn = nullptr,
                *RefreshBtn = nullptr, *SearchSpBtn = nullptr;
    QLineEdit *MaskEdit = nullptr;
    QWidget *MaskRow = nullptr;

    QWidget *TabSheet1 = nullptr, *TabSheet2 = nullptr, *TabSheet3 = nullptr, *TabSheet4 = nullptr,
            *TabSheet5 = nullptr;
    QTreeWidget *DriveListView = nullptr;
    QSplitter *Splitter1 = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    QListWidget *FavListBox = nullptr;
    QSpinBox *StartNoEdit = nullptr, *KetaEdit = nullptr;
    QLineEdit *NewNameEdit = nullptr;
    QRadioButton *IsTail = nullptr, *RadioButton2 = nullptr;
    QPushButton *serialRenam = nullptr, *TotalFileSizeBtn = nullptr;
    QLabel *TotalLabel = nullptr;
    QWidget *Panel6 = nullptr;
    QSplitter *Splitter3 = nullptr;
    QWidget *Panel7 = nullptr;
    PicturePreview *Image1 = nullptr;
    SvgPreview *SVGIconImage1 = nullptr;
    QCheckBox *StretchCheck = nullptr;
    QCheckBox *ReadonlyCheck = nullptr, *HiddenCheck = nullptr;
    QPushButton *ChangeAtr = nullptr, *ChangeCreateDate = nullptr, *ChangeLastDate = nullptr;
    QDateEdit *DateTimePicker1 = nullptr;
    QTimeEdit *DateTimePicker2 = nullptr;

    QPushButton *selectFont = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QCheckBox *IconCheck = nullptr, *ColorRowCheck = nullptr, *MultiCheck = nullptr, *AllFileCheck = nullptr;
    QCheckBox *RecentCheck = nullptr;
    QCheckBox *LargeThumbCheck = nullptr;
    QPushButton *AppRecBtn = nullptr, *AppDelBtn = nullptr;
    QListWidget *AppListBox = nullptr;
    QLineEdit *FavNameEdit = nullptr;
    QPushButton *AddFevDirBtn = nullptr, *DelFavBtn = nullptr;
    QListWidget *RecFavListBox = nullptr;
    QComboBox *comboChooseScaleRatio = nullptr;
    QSpinBox *SpinEdit1 = nullptr;
    QRadioButton *TreeModeDouble = nullptr, *TreeModeSingle = nullptr;
    QGroupBox *RadioGroup1 = nullptr;
    QLineEdit *DateEdit = nullptr;

    QAction *UPDirCmd = nullptr, *MakeFolderCmd = nullptr, *DelCmd = nullptr, *CopyCmd = nullptr, *CutCmd = nullptr,
            *PasteCmd = nullptr, *MoveTrashCmd = nullptr, *ShellCmd = nullptr, *ConsoleCmd = nullptr,
            *PShellCmd = nullptr, *GetAllFileNameCmd = nullptr, *GetAllFileNameExtCmd = nullptr,
            *GetFilerNameCmd = nullptr, *GetFillnameExtCmd = nullptr, *GetPathNameCmd = nullptr,
            *GetFilenameFullCmd = nullptr, *ReNameCmd = nullptr, *UndoCmd = nullptr, *RedoCmd = nullptr;
    QMenu *ShellMenu = nullptr, *NameCopyMenu = nullptr, *TargetMenu = nullptr, *LauncherPopup = nullptr;
    QTimer *Timer1 = nullptr;
    TplFolderWatcher *plFolderWatcher1 = nullptr;
    TplContextMenu *plContextMenu1 = nullptr;
    TExIniFile *Ini = nullptr;
};

} // namespace zelk
