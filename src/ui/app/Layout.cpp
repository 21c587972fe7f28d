// The main window's regions and controls, top to bottom.
#include "ui/app/TForm1.h"

#include "ui/app/Glyphs.h"
#include "ui/listing/FileListModel.h"
#include "ui/listing/FileListView.h"
#include "ui/navigation/SmartPath.h"
#include "ui/preview/PreviewWidgets.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace zelk {

namespace {

template<typename W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QAction *makeAction(QObject *owner, const char *name, const QString &caption, const QString &hint, char32_t glyph = 0)
{
    auto *action = named(new QAction(owner), name);
    action->setText(caption);
    if (!hint.isEmpty())
        action->setToolTip(hint);
    if (glyph)
        action->setIcon(glyphIcon(glyph));
    return action;
}

QToolButton *glyphButton(QWidget *parent, const char *name, char32_t glyph, const QString &hint, QSize size)
{
    auto *button = named(new QToolButton(parent), name);
    button->setIcon(glyphIcon(glyph));
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setFixedSize(size);
    return button;
}

// A button bound to an action shows its own glyph and hint, which win over
// the action's, and follows the action's enabled state.
QToolButton *actionButton(QWidget *parent, const char *name, QAction *action, char32_t glyph, const QString &hint, QSize size)
{
    auto *button = glyphButton(parent, name, glyph, hint, size);
    QObject::connect(button, &QToolButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
    return button;
}

// A status bar panel: as wide as its design width (scaled) or its text,
// whichever is wider, so that counts, the selection and the free space are
// never cut. The target folder's panel is the one that gives way when the
// window is narrow: a long path there would otherwise widen the window.
class StatusPanel final : public QLabel
{
public:
    StatusPanel(QWidget *parent, bool fitText) : QLabel(parent), m_fitText(fitText) {}

    QSize sizeHint() const override
    {
        const int designed = property("panelWidth").toInt();
        const QSize text = QLabel::sizeHint();
        return QSize(m_fitText ? std::max(designed, text.width() + 8) : designed, text.height());
    }
    QSize minimumSizeHint() const override
    {
        if (m_fitText)
            return sizeHint();
        return QSize(std::min(sizeHint().width(), fontMetrics().averageCharWidth() * 4), QLabel::minimumSizeHint().height());
    }

private:
    bool m_fitText;
};

} // namespace

void TForm1::buildActions()
{
    auto *list = named(new QObject(this), "ActionList1");
    UPDirCmd = makeAction(list, "UPDirCmd", QStringLiteral("フォルダーアップ"), {}, 0xE00F);
    MakeFolderCmd = makeAction(list, "MakeFolderCmd", QStringLiteral("フォルダー作成"), QStringLiteral("フォルダー作成"), 0xEC51);
    DelCmd = makeAction(list, "DelCmd", QStringLiteral("完全削除"), QStringLiteral("完全削除"), 0xE10A);
    CopyCmd = makeAction(list, "CopyCmd", QStringLiteral("コピー"), QStringLiteral("コピー"), 0xE923);
    CutCmd = makeAction(list, "CutCmd", QStringLiteral("カット"), QStringLiteral("カット"), 0xE16B);
    PasteCmd = makeAction(list, "PasteCmd", QStringLiteral("貼り付け"), QStringLiteral("貼り付け"), 0xE77F);
    MoveTrashCmd = makeAction(list, "MoveTrashCmd", QStringLiteral("ゴミ箱"), QStringLiteral("ゴミ箱"), 0xE107);
    ShellCmd = makeAction(list, "ShellCmd", QStringLiteral("エクスプローラー"), {});
    ConsoleCmd = makeAction(list, "ConsoleCmd", QStringLiteral("コンソール"), {});
    PShellCmd = makeAction(list, "PShellCmd", QStringLiteral("パワーシェル"), {});
    GetAllFileNameCmd = makeAction(list, "GetAllFileNameCmd", QStringLiteral("全ファイル名コピー"), {});
    GetAllFileNameExtCmd = makeAction(list, "GetAllFileNameExtCmd", QStringLiteral("全ファイル名コピー（拡張子付き）"), {});
    GetFilerNameCmd = makeAction(list, "GetFilerNameCmd", QStringLiteral("ファイル名コピー"), {});
    GetFillnameExtCmd = makeAction(list, "GetFillnameExtCmd", QStringLiteral("ファイル名コピー（拡張子付き）"), {});
    GetPathNameCmd = makeAction(list, "GetPathNameCmd", QStringLiteral("パス名コピー"), {});
    GetFilenameFullCmd = makeAction(list, "GetFilenameFullCmd", QStringLiteral("ファイル名コピー（パス付）"), {});
    ReNameCmd = makeAction(list, "ReNameCmd", QStringLiteral("ファイル名変更"), QStringLiteral("ファイル名変更"), 0xE104);
    // Not on the toolbar: the file list's keys and its menu reach them.
    UndoCmd = makeAction(list, "UndoCmd", QStringLiteral("元に戻す"), {});
    RedoCmd = makeAction(list, "RedoCmd", QStringLiteral("やり直し"), {});

    ShellMenu = named(new QMenu(this), "ShellMenu");
    ShellMenu->addActions({ShellCmd, ConsoleCmd, PShellCmd});

    NameCopyMenu = named(new QMenu(this), "NameCopyMenu");
    NameCopyMenu->addActions({GetFilerNameCmd, GetFillnameExtCmd, GetFilenameFullCmd});
    NameCopyMenu->addSeparator();
    NameCopyMenu->addActions({GetAllFileNameCmd, GetAllFileNameExtCmd});
    NameCopyMenu->addSeparator();
    NameCopyMenu->addAction(GetPathNameCmd);

    TargetMenu = named(new QMenu(this), "TargetMenu");
    TargetMenu->addAction(QStringLiteral("ターゲットフォルダーに設定"))->setObjectName(QStringLiteral("SetTargetCmd"));
    TargetMenu->addSeparator();
    TargetMenu->addAction(QStringLiteral("コピー"))->setObjectName(QStringLiteral("CopyTargetCmd"));
    TargetMenu->addAction(QStringLiteral("移動"))->setObjectName(QStringLiteral("MoveTargetCmd"));

    LauncherPopup = named(new QMenu(this), "LauncherPopup");

    Timer1 = named(new QTimer(this), "Timer1");
    Timer1->setInterval(300);
}

void TForm1::buildToolBar()
{
    ToolBar1 = named(new QToolBar(Panel2), "ToolBar1");
    ToolBar1->setFixedHeight(44);
    ToolBar1->setIconSize(QSize(24, 24));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    const QSize size(37, 40);

    auto separator = [this](const char *name, int width) {
        auto *gap = named(new QWidget(ToolBar1), name);
        gap->setFixedWidth(width);
        ToolBar1->addWidget(gap);
    };
    auto dropDown = [&](const char *name, char32_t glyph, const QString &hint, QMenu *menu) {
        auto *button = glyphButton(ToolBar1, name, glyph, hint, QSize(size.width() + 12, size.height()));
        button->setMenu(menu);
        button->setPopupMode(QToolButton::InstantPopup);
        ToolBar1->addWidget(button);
        return button;
    };
    auto check = [&](const char *name, char32_t glyph, const QString &hint) {
        auto *button = glyphButton(ToolBar1, name, glyph, hint, size);
        button->setCheckable(true);
        ToolBar1->addWidget(button);
        return button;
    };
    auto act = [&](const char *name, QAction *action, char32_t glyph, const QString &hint) {
        auto *button = actionButton(ToolBar1, name, action, glyph, hint, size);
        ToolBar1->addWidget(button);
        return button;
    };

    MakeDirBtn = act("MakeDirBtn", MakeFolderCmd, 0xE1DA, QStringLiteral("フォルダー作成"));
    ToolButton5 = act("ToolButton5", ReNameCmd, 0xE104, QStringLiteral("ファイル名変更"));
    separator("ToolButton1", 8);
    CutBtn = act("CutBtn", CutCmd, 0xE16B, QStringLiteral("カット"));
    CopyBtn = act("CopyBtn", CopyCmd, 0xE16F, QStringLiteral("コピー"));
    PasteBtn = act("PasteBtn", PasteCmd, 0xE77F, QStringLiteral("貼り付け"));
    TargetBtn = dropDown("TargetBtn", 0xE8DE, QStringLiteral("ターゲットフォルダー"), TargetMenu);
    separator("ToolButton3", 8);
    TrashBtn = act("TrashBtn", MoveTrashCmd, 0xE107, QStringLiteral("ゴミ箱"));
    DelBtn = act("DelBtn", DelCmd, 0xE10A, QStringLiteral("完全削除"));
    separator("ToolButton2", 8);
    ShellBtn = dropDown("ShellBtn", 0xE7F4, QStringLiteral("シェル起動"), ShellMenu);
    NameCopyBtn = dropDown("NameCopyBtn", 0xF0E3, QStringLiteral("ファイル名コピー"), NameCopyMenu);
    separator("ToolButton4", 8);
    ShowListBtn = check("ShowListBtn", 0xE75F, QStringLiteral("リスト  / レポート切り替え"));
    IsolationBtn = check("IsolationBtn", 0xEA61, QStringLiteral("左右独立動作"));
    SearchBtn = check("SearchBtn", 0xE094, QStringLiteral("検索"));
    separator("ToolButton6", 8);
    SetBtn = check("SetBtn", 0xE713, QStringLiteral("設定"));

    connect(ShowListBtn, &QToolButton::clicked, this, &TForm1::ShowListBtnClick);
}

void TForm1::buildNavigationStrip(QWidget *panel3)
{
    Panel4 = named(new QWidget(panel3), "Panel4");
    auto *column = new QVBoxLayout(Panel4);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *strip = named(new QWidget(Panel4), "NavigationStrip");
    strip->setFixedHeight(41);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    const QSize navSize(36, 36);
    BackBtn = glyphButton(strip, "BackBtn", 0xE973, QStringLiteral("戻る"), navSize);
    ForwardBtn = glyphButton(strip, "ForwardBtn", 0xE974, QStringLiteral("進む"), navSize);
    ForwardBtn->setEnabled(false);
    UPDirBut = actionButton(strip, "UPDirBut", UPDirCmd, 0xE197, QStringLiteral("フォルダーアップ"), navSize);
    LauncherBtn = named(new QToolButton(strip), "LauncherBtn");
    LauncherBtn->setFixedSize(153, 36);
    LauncherBtn->setToolTip(QStringLiteral("アプリ起動"));
    LauncherBtn->setPopupMode(QToolButton::MenuButtonPopup);
    LauncherBtn->setMenu(LauncherPopup);
    LauncherBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    RefreshBtn = glyphButton(strip, "RefreshBtn", 0xE895, QStringLiteral("更新"), navSize);
    for (QWidget *w : {static_cast<QWidget *>(BackBtn), static_cast<QWidget *>(ForwardBtn),
                       static_cast<QWidget *>(UPDirBut), static_cast<QWidget *>(LauncherBtn)})
        row->addWidget(w);
    row->addStretch(1);
    row->addWidget(RefreshBtn); // kept at the right edge
    column->addWidget(strip);

    // The mask row shows only while the search button is down.
    MaskRow = named(new QWidget(Panel4), "MaskRow");
    auto *maskLayout = new QHBoxLayout(MaskRow);
    maskLayout->setContentsMargins(2, 0, 2, 2);
    MaskEdit = named(new QLineEdit(QStringLiteral("*.*"), MaskRow), "MaskEdit");
    MaskEdit->setToolTip(QStringLiteral("マスク"));
    MaskEdit->setMaximumWidth(220);
    SearchSpBtn = glyphButton(MaskRow, "SearchSpBtn", 0xE094, QStringLiteral("更新"), QSize(28, 26));
    maskLayout->addWidget(MaskEdit);
    maskLayout->addWidget(SearchSpBtn);
    maskLayout->addStretch(1);
    MaskRow->setVisible(false);
    column->addWidget(MaskRow);
}

void TForm1::buildPages()
{
    PageControl1 = named(new QTabWidget(Panel5), "PageControl1");
    PageControl1->setUsesScrollButtons(true);

    // Folder: drives above the tree.
    TabSheet1 = named(new QWidget, "TabSheet1");
    auto *folderLayout = new QVBoxLayout(TabSheet1);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    Splitter1 = named(new QSplitter(Qt::Vertical, TabSheet1), "Splitter1");
    DriveListView = named(new QTreeWidget(Splitter1), "DriveListView");
    DriveListView->setHeaderLabels({QStringLiteral("Drives")});
    DriveListView->setRootIsDecorated(false);
    TreeView1 = named(new QTreeWidget(Splitter1), "TreeView1");
    TreeView1->setHeaderHidden(true);
    Splitter1->addWidget(DriveListView);
    Splitter1->addWidget(TreeView1);
    Splitter1->setSizes({73, 400});
    m_scaledDrives = {73, 73};
    Splitter1->setStretchFactor(1, 1);
    folderLayout->addWidget(Splitter1);
    PageControl1->addTab(TabSheet1, QStringLiteral("Folder"));

    TabSheet4 = named(new QWidget, "TabSheet4");
    auto *favLayout = new QVBoxLayout(TabSheet4);
    favLayout->setContentsMargins(0, 0, 0, 0);
    FavListBox = named(new QListWidget(TabSheet4), "FavListBox");
    favLayout->addWidget(FavListBox);
    PageControl1->addTab(TabSheet4, QStringLiteral("BookMark"));

    // Serial renaming and the folder total.
    TabSheet2 = named(new QWidget, "TabSheet2");
    auto *serialLayout = new QVBoxLayout(TabSheet2);
    auto *serialGroup = named(new QGroupBox(QStringLiteral("ファイル名連番変換"), TabSheet2), "GroupBox5");
    auto *serialForm = new QFormLayout(serialGroup);
    StartNoEdit = named(new QSpinBox(serialGroup), "StartNoEdit");
    StartNoEdit->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    StartNoEdit->setValue(0);
    KetaEdit = named(new QSpinBox(serialGroup), "KetaEdit");
    KetaEdit->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    KetaEdit->setValue(2);
    NewNameEdit = named(new QLineEdit(serialGroup), "NewNameEdit");
    IsTail = named(new QRadioButton(QStringLiteral("後ろに番号"), serialGroup), "IsTail");
    IsTail->setChecked(true);
    RadioButton2 = named(new QRadioButton(QStringLiteral("前に番号"), serialGroup), "RadioButton2");
    serialRenam = named(new QPushButton(QStringLiteral("実行"), serialGroup), "serialRenam");
    serialForm->addRow(QStringLiteral("開始番号"), StartNoEdit);
    serialForm->addRow(QStringLiteral("桁数"), KetaEdit);
    serialForm->addRow(QStringLiteral("新しい名前"), NewNameEdit);
    serialForm->addRow(IsTail);
    serialForm->addRow(RadioButton2);
    serialForm->addRow(serialRenam);
    serialLayout->addWidget(serialGroup);
    auto *totalGroup = named(new QGroupBox(QStringLiteral("フォルダー合計"), TabSheet2), "GroupBox4");
    auto *totalLayout = new QVBoxLayout(totalGroup);
    TotalFileSizeBtn = named(new QPushButton(QStringLiteral("実行"), totalGroup), "TotalFileSizeBtn");
    TotalLabel = named(new QLabel(totalGroup), "TotalLabel");
    totalLayout->addWidget(TotalFileSizeBtn);
    totalLayout->addWidget(TotalLabel);
    serialLayout->addWidget(totalGroup);
    serialLayout->addStretch(1);
    PageControl1->addTab(TabSheet2, QStringLiteral("連番"));

    // Image preview.
    TabSheet3 = named(new QWidget, "TabSheet3");
    auto *imageLayout = new QVBoxLayout(TabSheet3);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    Splitter3 = named(new QSplitter(Qt::Vertical, TabSheet3), "Splitter3");
    Splitter3->setHandleWidth(3);
    Splitter3->setChildrenCollapsible(false);
    Panel6 = named(new QWidget(Splitter3), "Panel6");
    // The two picture controls share the area; one is hidden.
    auto *pictureLayout = new QVBoxLayout(Panel6);
    pictureLayout->setContentsMargins(0, 0, 0, 0);
    Image1 = named(new PicturePreview(Panel6), "Image1");
    SVGIconImage1 = named(new SvgPreview(Panel6), "SVGIconImage1");
    SVGIconImage1->setVisible(false);
    pictureLayout->addWidget(Image1);
    pictureLayout->addWidget(SVGIconImage1);
    Panel7 = named(new QWidget(Splitter3), "Panel7");
    auto *panel7Layout = new QVBoxLayout(Panel7);
    StretchCheck = named(new QCheckBox(QStringLiteral("Stretch"), Panel7), "StretchCheck");
    StretchCheck->setChecked(true);
    panel7Layout->addWidget(StretchCheck);
    panel7Layout->addStretch(1);
    Splitter3->addWidget(Panel6);
    Splitter3->addWidget(Panel7);
    Splitter3->setSizes({95, 300});
    imageLayout->addWidget(Splitter3);
    PageControl1->addTab(TabSheet3, QStringLiteral("画像"));

    // Attributes and time stamps.
    TabSheet5 = named(new QWidget, "TabSheet5");
    auto *attrLayout = new QVBoxLayout(TabSheet5);
    auto *attrGroup = named(new QGroupBox(QStringLiteral("属性変更"), TabSheet5), "GroupBox6");
    auto *attrGroupLayout = new QVBoxLayout(attrGroup);
    ReadonlyCheck = named(new QCheckBox(QStringLiteral("読み取り専用"), attrGroup), "ReadonlyCheck");
    HiddenCheck = named(new QCheckBox(QStringLiteral("隠しファイル"), attrGroup), "HiddenCheck");
    ChangeAtr = named(new QPushButton(QStringLiteral("変更"), attrGroup), "ChangeAtr");
    attrGroupLayout->addWidget(ReadonlyCheck);
    attrGroupLayout->addWidget(HiddenCheck);
    attrGroupLayout->addWidget(ChangeAtr);
    attrLayout->addWidget(attrGroup);
    auto *timeGroup = named(new QGroupBox(QStringLiteral("日時変更"), TabSheet5), "GroupBox8");
    auto *timeLayout = new QVBoxLayout(timeGroup);
    DateTimePicker1 = named(new QDateEdit(QDate::currentDate(), timeGroup), "DateTimePicker1");
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker2 = named(new QTimeEdit(QTime::currentTime(), timeGroup), "DateTimePicker2");
    DateTimePicker2->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    ChangeCreateDate = named(new QPushButton(QStringLiteral("作成時間"), timeGroup), "ChangeCreateDate");
    ChangeLastDate = named(new QPushButton(QStringLiteral("最終書き込み"), timeGroup), "ChangeLastDate");
    timeLayout->addWidget(DateTimePicker1);
    timeLayout->addWidget(DateTimePicker2);
    timeLayout->addWidget(ChangeCreateDate);
    timeLayout->addWidget(ChangeLastDate);
    attrLayout->addWidget(timeGroup);
    attrLayout->addStretch(1);
    PageControl1->addTab(TabSheet5, QStringLiteral("属性"));
}

void TForm1::buildSettingsPane()
{
    SplitView1 = named(new QWidget(centralWidget()), "SplitView1");
    SplitView1->setFixedWidth(375);
    SplitView1->setAutoFillBackground(true);
    auto *paneLayout = new QVBoxLayout(SplitView1);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    ScrollBox2 = named(new QScrollArea(SplitView1), "ScrollBox2");
    ScrollBox2->setWidgetResizable(true);
    ScrollBox2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    paneLayout->addWidget(ScrollBox2);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);

    auto *look = named(new QGroupBox(QStringLiteral("外観"), content), "GroupBox2");
    auto *lookLayout = new QVBoxLayout(look);
    selectFont = named(new QPushButton(QStringLiteral("ファイルフォント"), look), "selectFont");
    lookLayout->addWidget(selectFont);
    lookLayout->addWidget(named(new QLabel(QStringLiteral("スタイル選択"), look), "Label4"));
    ComboBox1 = named(new QComboBox(look), "ComboBox1");
    ComboBox1->setEditable(true);
    lookLayout->addWidget(ComboBox1);
    IconCheck = named(new QCheckBox(QStringLiteral("アイコン取得"), look), "IconCheck");
    ColorRowCheck = named(new QCheckBox(QStringLiteral("行毎に色を付ける"), look), "ColorRowCheck");
    MultiCheck = named(new QCheckBox(QStringLiteral("複数行タブ"), look), "MultiCheck");
    AllFileCheck = named(new QCheckBox(QStringLiteral("隠しファイル表示"), look), "AllFileCheck");
    IconCheck->setChecked(true);
    ColorRowCheck->setChecked(true);
    AllFileCheck->setChecked(true);
    for (QCheckBox *box : {IconCheck, ColorRowCheck, MultiCheck, AllFileCheck})
        lookLayout->addWidget(box);
    layout->addWidget(look);

    auto *apps = named(new QGroupBox(QStringLiteral("起動アプリ"), content), "GroupBox3");
    auto *appsLayout = new QVBoxLayout(apps);
    AppRecBtn = named(new QPushButton(QStringLiteral("選択アプリを登録"), apps), "AppRecBtn");
    AppListBox = named(new QListWidget(apps), "AppListBox");
    AppListBox->setMaximumHeight(90);
    AppDelBtn = named(new QPushButton(QStringLiteral("登録済みアプリ削除"), apps), "AppDelBtn");
    appsLayout->addWidget(AppRecBtn);
    appsLayout->addWidget(AppListBox);
    appsLayout->addWidget(AppDelBtn);
    layout->addWidget(apps);

    auto *favorites = named(new QGroupBox(QStringLiteral("お気に入り"), content), "GroupBox1");
    auto *favLayout = new QVBoxLayout(favorites);
    favLayout->addWidget(new QLabel(QStringLiteral("登録名空の場合はフォルダー名"), favorites));
    FavNameEdit = named(new QLineEdit(favorites), "FavNameEdit");
    AddFevDirBtn = named(new QPushButton(QStringLiteral("現在のフォルダー追加"), favorites), "AddFevDirBtn");
    RecFavListBox = named(new QListWidget(favorites), "RecFavListBox");
    RecFavListBox->setMaximumHeight(90);
    DelFavBtn = named(new QPushButton(QStringLiteral("登録済み削除"), favorites), "DelFavBtn");
    for (QWidget *w : {static_cast<QWidget *>(FavNameEdit), static_cast<QWidget *>(AddFevDirBtn),
                       static_cast<QWidget *>(RecFavListBox), static_cast<QWidget *>(DelFavBtn)})
        favLayout->addWidget(w);
    layout->addWidget(favorites);

    auto *scale = named(new QGroupBox(QStringLiteral("スケール"), content), "GroupBox7");
    auto *scaleLayout = new QHBoxLayout(scale);
    scaleLayout->addWidget(named(new QLabel(QStringLiteral("プリセット"), scale), "Label5"));
    comboChooseScaleRatio = named(new QComboBox(scale), "comboChooseScaleRatio");
    comboChooseScaleRatio->addItems({QStringLiteral("100%"), QStringLiteral("125%"), QStringLiteral("150%"),
                                     QStringLiteral("175%"), QStringLiteral("200%")});
    comboChooseScaleRatio->setCurrentIndex(0);
    scaleLayout->addWidget(comboChooseScaleRatio);
    SpinEdit1 = named(new QSpinBox(scale), "SpinEdit1");
    SpinEdit1->setRange(96, 192);
    SpinEdit1->setValue(96);
    scaleLayout->addWidget(SpinEdit1);
    layout->addWidget(scale);

    RadioGroup1 = named(new QGroupBox(QStringLiteral("フォルダーツリー　移動"), content), "RadioGroup1");
    auto *modeLayout = new QVBoxLayout(RadioGroup1);
    TreeModeDouble = named(new QRadioButton(QStringLiteral("ダブルクリック"), RadioGroup1), "RadioGroup1Item0");
    TreeModeSingle = named(new QRadioButton(QStringLiteral("シングルクリック"), RadioGroup1), "RadioGroup1Item1");
    modeLayout->addWidget(TreeModeDouble);
    modeLayout->addWidget(TreeModeSingle);
    layout->addWidget(RadioGroup1);

    auto *dateRow = new QHBoxLayout;
    dateRow->addWidget(named(new QLabel(QStringLiteral("Date"), content), "Label7"));
    DateEdit = named(new QLineEdit(QStringLiteral("yyyy/mm/dd hh:nn (aaa)"), content), "DateEdit");
    dateRow->addWidget(DateEdit);
    layout->addLayout(dateRow);
    layout->addWidget(named(new QLabel(QStringLiteral("Ver1.4"), content), "Label6"));
    layout->addStretch(1);

    ScrollBox2->setWidget(content);
    SplitView1->setVisible(false);
}

void TForm1::buildWindow()
{
    setWindowTitle(QStringLiteral("Zelk"));
    auto *central = new QWidget(this);
    setCentralWidget(central);
    auto *rows = new QVBoxLayout(central);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    buildActions();

    // Top: toolbar over the breadcrumb bar.
    Panel2 = named(new QWidget(central), "Panel2");
    Panel2->setFixedHeight(72);
    auto *top = new QVBoxLayout(Panel2);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(2);
    buildToolBar();
    top->addWidget(ToolBar1);
    rkSmartPath1 = named(new SmartPath(Panel2), "rkSmartPath1");
    top->addWidget(rkSmartPath1);
    rows->addWidget(Panel2);

    // Middle: the settings pane (when open), then tabs | splitter | list.
    auto *middle = new QWidget(central);
    auto *middleLayout = new QHBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    middleLayout->setSpacing(0);
    buildSettingsPane();
    SplitView1->setParent(middle);
    middleLayout->addWidget(SplitView1);

    Panel1 = named(new QWidget(middle), "Panel1");
    auto *panel1Layout = new QHBoxLayout(Panel1);
    panel1Layout->setContentsMargins(0, 0, 0, 0);
    Splitter2 = named(new QSplitter(Qt::Horizontal, Panel1), "Splitter2");
    Panel5 = named(new QWidget(Splitter2), "Panel5");
    auto *panel5Layout = new QVBoxLayout(Panel5);
    panel5Layout->setContentsMargins(0, 0, 0, 0);
    buildPages();
    panel5Layout->addWidget(PageControl1);

    Panel3 = named(new QWidget(Splitter2), "Panel3");
    auto *panel3Layout = new QVBoxLayout(Panel3);
    panel3Layout->setContentsMargins(0, 0, 0, 0);
    panel3Layout->setSpacing(0);
    buildNavigationStrip(Panel3);
    panel3Layout->addWidget(Panel4);
    ListView1 = named(new FileListView(m_model, Panel3), "ListView1");
    panel3Layout->addWidget(ListView1, 1);

    Splitter2->addWidget(Panel5);
    Splitter2->addWidget(Panel3);
    // Neither side may vanish when the fonts grow: the window keeps room
    // for both.
    Splitter2->setChildrenCollapsible(false);
    Splitter2->setStretchFactor(0, 0);
    Splitter2->setStretchFactor(1, 1);
    Splitter2->setSizes({180, 783});
    m_scaledSplit = {180, 180};
    panel1Layout->addWidget(Splitter2);
    middleLayout->addWidget(Panel1, 1);
    rows->addWidget(middle, 1);

    // Bottom: four status panels.
    StatusBar1 = named(new QStatusBar(this), "StatusBar1");
    StatusBar1->setFixedHeight(19);
    StatusBar1->setSizeGripEnabled(false);
    const int widths[4] = {110, 140, 200, 150};
    const Qt::Alignment aligns[4] = {Qt::AlignCenter, Qt::AlignCenter, Qt::AlignLeft | Qt::AlignVCenter,
                                     Qt::AlignRight | Qt::AlignVCenter};
    for (int i = 0; i < 4; ++i) {
        StatusPanels[i] = new StatusPanel(StatusBar1, i != 2);
        StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        StatusPanels[i]->setProperty("panelWidth", widths[i]);
        StatusPanels[i]->setAlignment(aligns[i]);
        StatusBar1->addWidget(StatusPanels[i], i == 3 ? 1 : 0);
    }
    StatusMessage = named(new QLabel(StatusBar1), "StatusMessage");
    StatusMessage->setTextFormat(Qt::PlainText);
    StatusBar1->addPermanentWidget(StatusMessage);
    setStatusBar(StatusBar1);

    applyFixedSizes(1.0);
    resize(963, 652);
}

} // namespace zelk
