// Creating the window, its start-up sequence, and the settings it starts with.
#include "ui/app/TForm1.h"
#include "ui/navigation/TrashPlace.h"
#include "ui/listing/TrashRowSource.h"
#include "ui/listing/FolderView.h"

#include "ui/app/KeyboardReach.h"
#include "ui/listing/FileListModel.h"
#include "ui/listing/FileListView.h"
#include "core/base/Paths.h"
#include "core/base/TaskRunner.h"
#include "core/listing/Sorting.h"
#include "ui/navigation/SmartPath.h"
#include "core/platform/SettingsLocation.h"
#include "ui/settings/ExIniFile.h"
#include "ui/settings/Styles.h"
#include "ui/shell/ZelkMenuShell.h"
#include "ui/shell/plContextMenu.h"
#include "core/watch/plFolderWatcher.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QSessionManager>
#include <QApplication>
#include <QTimer>

#include <climits>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace zelk {

// Builds the window in an order the later steps depend on: settings store, workers and file
// commands, row sources, watcher, controls, connections, and last FormCreate, which fills the
// controls. FolderView gets a reference to the window while the members after it are still
// unconstructed. `services` is moved from in the initializer list, so the body uses only
// m_services.
TForm1::TForm1(const QString &programPath, PlatformServices services, QWidget *parent, const QString &startPath)
    : QMainWindow(parent),
      m_folderView(new FolderView(*this)),
      FileList(m_folderView->rows()),
      m_services(std::move(services)),
      m_programPath(programPath),
      m_startPath(startPath)
{
    // The settings file is read before anything else is built; one that
    // cannot be read leaves the store empty, and LoadSettings says so.
    Ini = new TExIniFile(this);
    Ini->setObjectName(QStringLiteral("Ini"));
    Ini->setBaseDir(TBaseDir::bdNone);
    try {
        Ini->setFileName(platform::settingsFilePath(programPath));
    } catch (const IniReadError &) {}
    // A font sized in pixels reports a point size of -1; 9 is then taken instead.
    m_scaling.designedPointSize = font().pointSizeF() > 0 ? font().pointSizeF() : 9;

    m_runner = new TaskRunner(this);
    // Takes the runner as an argument, so the runner is made first; setServices below needs both.
    m_commands = new FileCommandService(this, m_runner, m_services.fileOps, m_services.questions);
    connect(m_commands, &FileCommandService::finished, this, &TForm1::fileCommandFinished);
    connect(m_commands, &FileCommandService::message, this,
            [this](const QString &text) { m_services.dialogs->message(this, text); });
    m_folderView->setServices({m_runner, m_commands, m_services.fileOps, m_services.dialogs});
    // The trash place brings its rows as a folder does.
    m_trashPlace = new TrashPlace(*this);
    // Joins two sources of rows, one for folders and one for the trash place. TrashPlace has to
    // exist by now, because its source is passed in.
    m_folderView->setRowSource(std::make_unique<PlaceRowSource>(
        m_runner, std::make_unique<FolderListingSource>(m_runner, m_services.reader), m_trashPlace->source()));
    plFolderWatcher1 = new TplFolderWatcher(this);
    plFolderWatcher1->setObjectName(QStringLiteral("plFolderWatcher1"));
    // Only the watched folder itself is followed, not the folders below it.
    plFolderWatcher1->setRecursive(false);
    plFolderWatcher1->setOptions({evt_RENAMEITEM, evt_CREATE, evt_DELETE, evt_MKDIR, evt_RMDIR, evt_DRIVEREMOVED,
                                  evt_DRIVEADD, evt_UPDATEDIR, evt_RENAMEFOLDER});
    // The control and action pointers start as null and are filled in here, so whatever uses them,
    // the connections above all, has to come after this call.
    buildWindow();
    // The watcher's checks of a folder it may not listen to (stat calls)
    // run on the window's workers, never on its thread.
    plFolderWatcher1->setOffThread(
        [this](std::function<platform::FolderStamp()> check, std::function<void(platform::FolderStamp)> done) {
            m_runner->start(
                QStringLiteral("watch-check"), [check = std::move(check)](TaskContext &) { return check(); },
                std::move(done));
        });
    // This closer works through m_runner, which is why the destructor empties it once the runner
    // is shut down.
    plFolderWatcher1->setCloser(TplFolderWatcher::closingOn(m_runner, QStringLiteral("watch-close")));

    // An event filter sees only the objects it is installed on, so each view of the list needs it
    // separately.
    for (QAbstractItemView *view : ListView1->views())
        view->installEventFilter(this);
    connectFolderView();
    connectDragDrop();
    connectContextMenu();
    connect(ListView1, &FileListView::clicked, this, &TForm1::ListView1Click);
    connect(ListView1, &FileListView::doubleClicked, this, &TForm1::ListView1DblClick);
    connect(ListView1, &FileListView::columnClicked, this, &TForm1::ListView1ColumnClick);
    connect(ColorRowCheck, &QCheckBox::toggled, m_folderView, &FolderView::setRowTint);

    connect(BackBtn, &QToolButton::clicked, this, &TForm1::BackBtnClick);
    connect(ForwardBtn, &QToolButton::clicked, this, &TForm1::ForwardBtnClick);
    connect(UPDirCmd, &QAction::triggered, this, &TForm1::UPDirCmdExecute);
    connect(rkSmartPath1, &SmartPath::pathClicked, this, &TForm1::rkSmartPath1Click);
    connect(RefreshBtn, &QToolButton::clicked, this, &TForm1::RefreshBtnClick);
    connect(SearchBtn, &QToolButton::clicked, this, &TForm1::SearchBtnClick);
    connect(SearchSpBtn, &QToolButton::clicked, this, &TForm1::SearchSpBtnClick);
    connect(TreeView1, &QTreeWidget::itemClicked, this, &TForm1::TreeView1Click);
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, &TForm1::TreeView1DblClick);
    connect(TreeView1, &QTreeWidget::itemExpanded, this, &TForm1::TreeView1Expanding);
    // toggled fires both when the button is set and when it is cleared, so with two buttons that
    // exclude each other one connection covers both choices.
    connect(TreeModeDouble, &QRadioButton::toggled, this, &TForm1::RadioGroup1Click);
    connect(DriveListView, &QTreeWidget::itemClicked, this, &TForm1::DriveListViewClick);
    // The monitor is shared and may outlive the window; Qt drops the connection when the window is
    // destroyed.
    connect(m_services.volumes.get(), &platform::VolumeMonitor::mountTableChanged, this, &TForm1::mountTableChanged);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(plFolderWatcher1, &TplFolderWatcher::OnChange, this, &TForm1::plFolderWatcher1Change);

    connect(DelCmd, &QAction::triggered, this, &TForm1::DelCmdExecute);
    connect(MoveTrashCmd, &QAction::triggered, this, &TForm1::MoveTrashCmdExecute);
    connect(CopyCmd, &QAction::triggered, this, &TForm1::CopyCmdExecute);
    connect(CutCmd, &QAction::triggered, this, &TForm1::CutCmdExecute);
    connect(PasteCmd, &QAction::triggered, this, &TForm1::PasteCmdExecute);
    connect(ReNameCmd, &QAction::triggered, this, &TForm1::ReNameCmdExecute);
    connect(UndoCmd, &QAction::triggered, this, &TForm1::UndoCmdExecute);
    connect(RedoCmd, &QAction::triggered, this, &TForm1::RedoCmdExecute);
    connect(MakeFolderCmd, &QAction::triggered, this, &TForm1::MakeFolderCmdExecute);
    connect(TotalFileSizeBtn, &QPushButton::clicked, this, &TForm1::TotalFileSizeBtnClick);
    // Index 1 is the separator, which QMenu counts among its actions. The order must match the one
    // in which MainActions fills the menu.
    const QList<QAction *> targetItems = TargetMenu->actions();
    connect(targetItems[0], &QAction::triggered, this, &TForm1::SetTargetCmdClick);
    connect(targetItems[2], &QAction::triggered, this, &TForm1::CopyTargetCmdClick);
    connect(targetItems[3], &QAction::triggered, this, &TForm1::MoveTargetCmdClick);

    connect(SetBtn, &QToolButton::clicked, this, &TForm1::SetBtnClick);
    // toggled also fires when code changes a box, so setChecked calls made after this point can
    // run these handlers.
    connect(IconCheck, &QCheckBox::toggled, this, &TForm1::IconCheckClick);
    connect(LargeThumbCheck, &QCheckBox::toggled, this, &TForm1::LargeThumbCheckClick);
    connect(MultiCheck, &QCheckBox::toggled, this, &TForm1::MultiCheckClick);
    connect(AllFileCheck, &QCheckBox::toggled, this, &TForm1::AllFileCheckClick);
    // activated fires only for a choice by the user, so filling the box in FormCreate does not run
    // the handler.
    connect(ComboBox1, &QComboBox::activated, this, &TForm1::ComboBox1Select);
    connect(selectFont, &QPushButton::clicked, this, &TForm1::selectFontClick);
    connect(comboChooseScaleRatio, &QComboBox::activated, this, &TForm1::comboChooseScaleRatioSelect);
    connect(SpinEdit1, &QSpinBox::valueChanged, this, &TForm1::SpinEdit1Change);
    connect(AddFevDirBtn, &QPushButton::clicked, this, &TForm1::AddFevDirBtnClick);
    connect(DelFavBtn, &QPushButton::clicked, this, &TForm1::DelFavBtnClick);
    connect(FavListBox, &QListWidget::itemClicked, this, &TForm1::FavListBoxClick);
    // Stepping through the list with the keys opens each bookmark in turn.
    connect(FavListBox, &QListWidget::currentRowChanged, this, [this] {
        // Filling the list can change its current row as well; without this test that would open a
        // bookmark nobody chose.
        if (!m_fillingFavorites)
            FavListBoxClick();
    });
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
        // A false answer asks the session manager to call off the end of the session.
        if (!WMQueryEndSession())
            manager.cancel();
    });
    // The breadcrumb's subfolder lists are read away from the window too.
    rkSmartPath1->setSubfolderSource([this](const QString &folder, std::function<void(QStringList)> show) {
        TaskOptions options;
        options.resource = folder;
        // The task holds its own copies of the reader pointer and the folder name and does not
        // touch the window. The names are sorted on the worker too, so `show` gets a finished
        // list.
        m_runner->start(
            QStringLiteral("breadcrumb"),
            [reader = m_services.reader, folder](TaskContext &) {
                QStringList names = reader->subfolders(folder, true, INT_MAX);
                sortEntryNames(names);
                return names;
            },
            std::move(show), std::move(options));
    });
    connectLauncher();
    connectPreview();
    connectSerialRename();
    connectAttributes();

    buildShortcuts();
    new KeyboardReach(*this);
    // Comes last because it sets controls and shows the first folder, which needs everything above
    // built and connected.
    FormCreate();
}

// Runs while the members and child objects still exist. The order matters: presses are cut off
// first, then the workers are stopped, with a wait of kShutdownWaitMs (500 ms), and only then is
// the watch ended.
TForm1::~TForm1()
{
    // Nothing of the window may be reached while it is taken apart.
    delete m_pressFilter;
    m_pressFilter = nullptr;
    // Workers end (or, stuck in a dead file system, are left to end alone)
    // before anything they would hand their results to is gone.
    m_runner->shutdown(kShutdownWaitMs);
    // Without a closer, StopWatch cannot hand its closing to the runner that was just shut down.
    plFolderWatcher1->setCloser({});
    plFolderWatcher1->StopWatch();
}

// Sets defaults, loads the settings over them, and then carries the loaded state into the
// controls, the list and the window's geometry.
void TForm1::FormCreate()
{
    Navi = std::make_unique<TnaviSL>(10);
    NaviIndex = 0;
    isNavi = false;

    // The folder that holds the program, with a trailing slash: /opt/app/bin/prog gives
    // /opt/app/bin/. startFolder() works from it, so it is set before that call.
    homePath = paths::withSlash(QFileInfo(m_programPath).absolutePath());
    SortOrder = 1;

    // The style's scale is the application's: a window built after another
    // (a restart in the same process) starts from its own scale, not the
    // last one's.
    setStyleScale(ScaleValue / 96.0);
    LoadSettings();

    // The local variable hides the method of the same name, hence the explicit this.
    const QString startFolder = this->startFolder();

    SplitView1->setVisible(false);
    // setChecked does not emit clicked, so SetBtnClick does not run here.
    SetBtn->setChecked(false);
    PageControl1->setCurrentIndex(0);

    // The scale is relative to 96: a ScaleValue of 144 gives 1.5.
    m_folderView->setThumbnailLayout(LargeThumbCheck->isChecked(), ScaleValue / 96.0);
    applyViewKind();
    ListView1->setSortIndicator(SortNo);
    m_folderView->setSystemIcons(IconCheck->isChecked());

    isEvent = false;
    if (m_startPath.isEmpty()) {
        BuildFolderTree(startFolder);
        ShowFolder(startFolder, MaskEdit->text());
    } else {
        // Returns before the path has been looked up, unless it is the trash place. The folder
        // then appears later, so the steps below cannot count on a shown listing.
        showStartPath(startFolder);
    }

    rkSmartPath1->setColors(QApplication::palette().color(QPalette::Window),
                            QApplication::palette().color(QPalette::WindowText));

    LoadDrives();

    // An empty list counts as unset: the defaults go in whatever left it empty.
    if (FavList.isEmpty())
        addDefaultBookmarks();
    m_fillingFavorites = true;
    ShowFavorites();
    m_fillingFavorites = false;
    startLaunchers();

    ComboBox1->clear();
    ComboBox1->addItems(styleNames());
    // MatchFixedString compares without regard to case. When no name matches, findText gives -1
    // and the box shows no selection.
    ComboBox1->setCurrentIndex(ComboBox1->findText(activeStyleName(), Qt::MatchFixedString));

    (isDoubleClick ? TreeModeDouble : TreeModeSingle)->setChecked(true);
    move(hleft, htop);
    // true keeps the saved position: the size is still capped to the screen, but the window is not
    // moved inside it.
    resizeWithinScreen(QSize(hwidth, hheight), true);

    fitColumnsToText();
    DateEdit->setText(DateStr);
    AllFileCheck->setChecked(FileAttr == 511);
    // toggled fires only on a change, so a box that already had its final state has told the view
    // nothing; the value is passed on once here.
    m_folderView->setRowTint(ColorRowCheck->isChecked());
}

// Panels are numbered 0 to 3. Any other number, such as -1 or 4, gives an empty string instead of
// reading past the array.
QString TForm1::statusText(int panel) const
{
    return panel >= 0 && panel < 4 ? StatusPanels[panel]->text() : QString();
}

} // namespace zelk
