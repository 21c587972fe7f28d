// The main window's regions, top to bottom, put together from the pages
// each subsystem builds: the form's fields name the controls of the pages.
#include "ui/app/TForm1.h"
#include "ui/listing/FolderView.h"

#include "ui/app/MainActions.h"
#include "ui/app/MainToolBar.h"
#include "ui/common/Named.h"
#include "ui/fileops/AttributesPage.h"
#include "ui/fileops/SerialRenamePage.h"
#include "ui/listing/FileListModel.h"
#include "ui/listing/FileListView.h"
#include "ui/navigation/BookmarkPage.h"
#include "ui/navigation/FolderPage.h"
#include "ui/navigation/NavigationPanel.h"
#include "ui/navigation/SmartPath.h"
#include "ui/preview/ImagePage.h"
#include "ui/settings/SettingsPane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zelk {

namespace {

// A status bar panel: as wide as its design width (scaled) or its text,
// whichever is wider, so that counts, the selection and the free space are
// never cut. The target folder's panel is the one that gives way when the
// window is narrow: a long path there would otherwise widen the window.
class StatusPanel final : public QLabel
{
public:
    // With fitText the panel grows with its text; without it the text never changes the width.
    StatusPanel(QWidget *parent, bool fitText) : QLabel(parent), m_fitText(fitText) {}

    QSize sizeHint() const override
    {
        // The design width is a property read anew at each call, so it can change after the panel
        // is made. Until it is set it counts as 0.
        const int designed = property("panelWidth").toInt();
        const QSize text = QLabel::sizeHint();
        // A design width of 110 with a text 120 wide gives 128; a text 90 wide needs only 98, so
        // 110 stays.
        return QSize(m_fitText ? std::max(designed, text.width() + 8) : designed, text.height());
    }
    QSize minimumSizeHint() const override
    {
        // The minimum equals the wanted size, so the layout has no room to cut the text.
        if (m_fitText)
            return sizeHint();
        // QLabel's own minimum would be as wide as the whole text. About four characters take its
        // place, or the design width if that is smaller.
        return QSize(std::min(sizeHint().width(), fontMetrics().averageCharWidth() * 4),
                     QLabel::minimumSizeHint().height());
    }

private:
    bool m_fitText;
};

// The form's fields point at the controls a page made: the handlers, the
// settings and the tests reach them by these names.
void takeControls(TForm1 &f, const MainActions *a)
{
    // Only pointers are copied; the objects stay owned by their Qt parents. UPDirCmd and
    // LauncherPopup are handed on to the navigation panel later, so this runs before that panel is
    // made.
    f.UPDirCmd = a->UPDirCmd;
    f.MakeFolderCmd = a->MakeFolderCmd;
    f.DelCmd = a->DelCmd;
    f.CopyCmd = a->CopyCmd;
    f.CutCmd = a->CutCmd;
    f.PasteCmd = a->PasteCmd;
    f.MoveTrashCmd = a->MoveTrashCmd;
    f.ShellCmd = a->ShellCmd;
    f.ConsoleCmd = a->ConsoleCmd;
    f.PShellCmd = a->PShellCmd;
    f.GetAllFileNameCmd = a->GetAllFileNameCmd;
    f.GetAllFileNameExtCmd = a->GetAllFileNameExtCmd;
    f.GetFilerNameCmd = a->GetFilerNameCmd;
    f.GetFillnameExtCmd = a->GetFillnameExtCmd;
    f.GetPathNameCmd = a->GetPathNameCmd;
    f.GetFilenameFullCmd = a->GetFilenameFullCmd;
    f.ReNameCmd = a->ReNameCmd;
    f.UndoCmd = a->UndoCmd;
    f.RedoCmd = a->RedoCmd;
    f.ShellMenu = a->ShellMenu;
    f.NameCopyMenu = a->NameCopyMenu;
    f.TargetMenu = a->TargetMenu;
    f.LauncherPopup = a->LauncherPopup;
}

void takeControls(TForm1 &f, MainToolBar *t)
{
    // The toolbar itself becomes a field as well, which buildWindow then puts into the layout.
    f.ToolBar1 = t;
    f.MakeDirBtn = t->MakeDirBtn;
    f.ToolButton5 = t->ToolButton5;
    f.CutBtn = t->CutBtn;
    f.CopyBtn = t->CopyBtn;
    f.PasteBtn = t->PasteBtn;
    f.TargetBtn = t->TargetBtn;
    f.TrashBtn = t->TrashBtn;
    f.DelBtn = t->DelBtn;
    f.ShellBtn = t->ShellBtn;
    f.NameCopyBtn = t->NameCopyBtn;
    f.ShowListBtn = t->ShowListBtn;
    f.IsolationBtn = t->IsolationBtn;
    f.SearchBtn = t->SearchBtn;
    f.SetBtn = t->SetBtn;
    f.ThumbnailBtn = t->ThumbnailBtn;
}

void takeControls(TForm1 &f, SettingsPane *p)
{
    // The pane itself is SplitView1; buildWindow adds it to the middle row under that name.
    f.SplitView1 = p;
    f.ScrollBox2 = p->ScrollBox2;
    f.selectFont = p->selectFont;
    f.ComboBox1 = p->ComboBox1;
    f.IconCheck = p->IconCheck;
    f.ColorRowCheck = p->ColorRowCheck;
    f.MultiCheck = p->MultiCheck;
    f.AllFileCheck = p->AllFileCheck;
    f.RecentCheck = p->RecentCheck;
    f.LargeThumbCheck = p->LargeThumbCheck;
    f.AppRecBtn = p->AppRecBtn;
    f.AppListBox = p->AppListBox;
    f.AppDelBtn = p->AppDelBtn;
    f.FavNameEdit = p->FavNameEdit;
    f.AddFevDirBtn = p->AddFevDirBtn;
    f.RecFavListBox = p->RecFavListBox;
    f.DelFavBtn = p->DelFavBtn;
    f.comboChooseScaleRatio = p->comboChooseScaleRatio;
    f.SpinEdit1 = p->SpinEdit1;
    f.RadioGroup1 = p->RadioGroup1;
    f.TreeModeDouble = p->TreeModeDouble;
    f.TreeModeSingle = p->TreeModeSingle;
    f.DateEdit = p->DateEdit;
}

void takeControls(TForm1 &f, FolderPage *p)
{
    f.TabSheet1 = p;
    f.Splitter1 = p->Splitter1;
    f.DriveListView = p->DriveListView;
    f.TreeView1 = p->TreeView1;
}

void takeControls(TForm1 &f, BookmarkPage *p)
{
    // The sheet numbers do not follow the order of the tabs: this one is the second tab, and
    // TabSheet2 the third.
    f.TabSheet4 = p;
    f.FavListBox = p->FavListBox;
}

void takeControls(TForm1 &f, SerialRenamePage *p)
{
    f.TabSheet2 = p;
    f.StartNoEdit = p->StartNoEdit;
    f.KetaEdit = p->KetaEdit;
    f.NewNameEdit = p->NewNameEdit;
    f.IsTail = p->IsTail;
    f.RadioButton2 = p->RadioButton2;
    f.serialRenam = p->serialRenam;
    f.TotalFileSizeBtn = p->TotalFileSizeBtn;
    f.TotalLabel = p->TotalLabel;
}

void takeControls(TForm1 &f, ImagePage *p)
{
    f.TabSheet3 = p;
    f.Splitter3 = p->Splitter3;
    f.Panel6 = p->Panel6;
    f.Image1 = p->Image1;
    f.SVGIconImage1 = p->SVGIconImage1;
    f.Panel7 = p->Panel7;
    f.StretchCheck = p->StretchCheck;
}

void takeControls(TForm1 &f, AttributesPage *p)
{
    f.TabSheet5 = p;
    f.ReadonlyCheck = p->ReadonlyCheck;
    f.HiddenCheck = p->HiddenCheck;
    f.ChangeAtr = p->ChangeAtr;
    f.DateTimePicker1 = p->DateTimePicker1;
    f.DateTimePicker2 = p->DateTimePicker2;
    f.ChangeCreateDate = p->ChangeCreateDate;
    f.ChangeLastDate = p->ChangeLastDate;
}

void takeControls(TForm1 &f, NavigationPanel *p)
{
    // Panel4 is the whole navigation panel, the row that lies over the file list.
    f.Panel4 = p;
    f.BackBtn = p->BackBtn;
    f.ForwardBtn = p->ForwardBtn;
    f.UPDirBut = p->UPDirBut;
    f.LauncherBtn = p->LauncherBtn;
    f.RefreshBtn = p->RefreshBtn;
    f.MaskRow = p->MaskRow;
    f.MaskEdit = p->MaskEdit;
    f.SearchSpBtn = p->SearchSpBtn;
}

} // namespace

// Builds the window from the top down, and each takeControls call fills the fields that later
// lines use. m_folderView must be set before this runs, as it makes the file list. Code that reads
// the controls, such as KeyboardReach, can only come after it.
void TForm1::buildWindow()
{
    setWindowTitle(QStringLiteral("Zelk"));
    auto *central = new QWidget(this);
    setCentralWidget(central);
    auto *rows = new QVBoxLayout(central);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    // The actions come first: the toolbar is built from them, and the navigation panel takes two
    // of their fields.
    auto *actions = new MainActions(this);
    takeControls(*this, actions);
    Timer1 = named(new QTimer(this), "Timer1");
    // The timer gets its interval here but is not started.
    Timer1->setInterval(300);

    // Top: toolbar over the breadcrumb bar.
    Panel2 = named(new QWidget(central), "Panel2");
    // The toolbar, a gap of 2 and the path bar share this height.
    Panel2->setFixedHeight(72);
    auto *top = new QVBoxLayout(Panel2);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(2);
    takeControls(*this, new MainToolBar(*actions, Panel2));
    // ShowListBtn and ThumbnailBtn are set by the takeControls call just above, so the connections
    // have to follow it.
    connect(ShowListBtn, &QToolButton::clicked, this, &TForm1::ShowListBtnClick);
    connect(ThumbnailBtn, &QToolButton::clicked, this, &TForm1::ThumbnailBtnClick);
    top->addWidget(ToolBar1);
    rkSmartPath1 = named(new SmartPath(Panel2), "rkSmartPath1");
    top->addWidget(rkSmartPath1);
    rows->addWidget(Panel2);

    // Middle: the settings pane (when open), then tabs | splitter | list.
    auto *middle = new QWidget(central);
    auto *middleLayout = new QHBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    middleLayout->setSpacing(0);
    takeControls(*this, new SettingsPane(middle));
    // Added before Panel1, the pane stands to the left. Panel1 has the stretch and takes the width
    // the pane leaves.
    middleLayout->addWidget(SplitView1);

    Panel1 = named(new QWidget(middle), "Panel1");
    auto *panel1Layout = new QHBoxLayout(Panel1);
    panel1Layout->setContentsMargins(0, 0, 0, 0);
    Splitter2 = named(new QSplitter(Qt::Horizontal, Panel1), "Splitter2");
    Panel5 = named(new QWidget(Splitter2), "Panel5");
    auto *panel5Layout = new QVBoxLayout(Panel5);
    panel5Layout->setContentsMargins(0, 0, 0, 0);
    PageControl1 = named(new QTabWidget(Panel5), "PageControl1");
    PageControl1->setUsesScrollButtons(true);
    // The pages are made without a parent; addTab gives each to the tab widget, which then owns
    // it.
    auto *folders = new FolderPage;
    takeControls(*this, folders);
    // Both values start from the page's own constant, so the record agrees with the height the
    // page is designed for.
    m_scaling.drives = {FolderPage::kDriveListHeight, FolderPage::kDriveListHeight};
    PageControl1->addTab(folders, QStringLiteral("Folder"));
    auto *bookmarks = new BookmarkPage;
    takeControls(*this, bookmarks);
    PageControl1->addTab(bookmarks, QStringLiteral("BookMark"));
    auto *serial = new SerialRenamePage;
    takeControls(*this, serial);
    PageControl1->addTab(serial, QStringLiteral("連番"));
    auto *image = new ImagePage;
    takeControls(*this, image);
    PageControl1->addTab(image, QStringLiteral("画像"));
    auto *attributes = new AttributesPage;
    takeControls(*this, attributes);
    PageControl1->addTab(attributes, QStringLiteral("属性"));
    panel5Layout->addWidget(PageControl1);

    Panel3 = named(new QWidget(Splitter2), "Panel3");
    auto *panel3Layout = new QVBoxLayout(Panel3);
    panel3Layout->setContentsMargins(0, 0, 0, 0);
    panel3Layout->setSpacing(0);
    // The action and the menu passed here are fields filled from MainActions above; before that
    // they point at nothing useful.
    takeControls(*this, new NavigationPanel(UPDirCmd, LauncherPopup, Panel3));
    panel3Layout->addWidget(Panel4);
    ListView1 = m_folderView->createView(Panel3);
    // The stretch gives the list the height that the navigation panel leaves.
    panel3Layout->addWidget(ListView1, 1);

    // Both panels are already children of the splitter; adding them in this order settles that the
    // tabs are index 0 and the list index 1. The stretch factors and sizes below count on it.
    Splitter2->addWidget(Panel5);
    Splitter2->addWidget(Panel3);
    // Neither side may vanish when the fonts grow: the window keeps room
    // for both.
    Splitter2->setChildrenCollapsible(false);
    // When the window widens by 100, the list gets the 100 and the tabs keep their width.
    Splitter2->setStretchFactor(0, 0);
    Splitter2->setStretchFactor(1, 1);
    // 180 and 783 add up to 963, the width the window is given at the end. The splitter fits them
    // to the room it really has.
    Splitter2->setSizes({180, 783});
    // Starts at the left side's width from setSizes; a change of one needs the other changed too.
    m_scaling.split = {180, 180};
    panel1Layout->addWidget(Splitter2);
    middleLayout->addWidget(Panel1, 1);
    rows->addWidget(middle, 1);

    // Bottom: four status panels.
    StatusBar1 = named(new QStatusBar(this), "StatusBar1");
    StatusBar1->setFixedHeight(19);
    StatusBar1->setSizeGripEnabled(false);
    // Widths and alignments go by panel index, so both arrays must keep the same order.
    const int widths[4] = {110, 140, 200, 150};
    const Qt::Alignment aligns[4] = {Qt::AlignCenter, Qt::AlignCenter, Qt::AlignLeft | Qt::AlignVCenter,
                                     Qt::AlignRight | Qt::AlignVCenter};
    for (int i = 0; i < 4; ++i) {
        // Only index 2, designed 200 wide, is made without fitText and can shrink in a narrow
        // window.
        StatusPanels[i] = new StatusPanel(StatusBar1, i != 2);
        StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        // StatusPanel reads this very name; under another one its design width would be 0.
        StatusPanels[i]->setProperty("panelWidth", widths[i]);
        StatusPanels[i]->setAlignment(aligns[i]);
        // The last panel alone has a stretch, so it takes the spare width and its right-aligned
        // text moves with its edge.
        StatusBar1->addWidget(StatusPanels[i], i == 3 ? 1 : 0);
    }
    StatusMessage = named(new QLabel(StatusBar1), "StatusMessage");
    // QLabel guesses the format by default, and a message with something like a tag in it would be
    // shown as rich text.
    StatusMessage->setTextFormat(Qt::PlainText);
    // A permanent widget sits at the right end and is not covered by the status bar's temporary
    // messages.
    StatusBar1->addPermanentWidget(StatusMessage);
    setStatusBar(StatusBar1);

    // Comes last, when the fields filled above are set; earlier in this method some controls would
    // not exist yet.
    applyFixedSizes(1.0);
    resize(963, 652);
}

} // namespace zelk
