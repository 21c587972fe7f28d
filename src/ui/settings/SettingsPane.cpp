/*
 * Builds the settings pane as one widget tree: a fixed-width column holding a scroll area, whose
 * content widget stacks the groups from top to bottom. All the work happens in the constructor,
 * which leaves the controls in public pointers. It connects no signals and reads no stored
 * settings, so the values set here are only starting values, and style names, programs and
 * bookmarks begin empty.
 */
#include "ui/settings/SettingsPane.h"

#include "ui/common/Named.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

namespace zelk {

// Qt's parent chain owns the widgets, so the pointer fields must not be deleted by hand. The
// fields have no initialisers in the class; a new one must be assigned here or it holds garbage.
SettingsPane::SettingsPane(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SplitView1"));
    setFixedWidth(kWidth);
    setAutoFillBackground(true);
    auto *paneLayout = new QVBoxLayout(this);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    ScrollBox2 = named(new QScrollArea(this), "ScrollBox2");
    // Lets the content follow the viewport's width instead of staying at its own size hint.
    ScrollBox2->setWidgetResizable(true);
    // With no horizontal bar, content whose minimum width exceeds the viewport is cut off and
    // can't be reached, so captions must stay short.
    ScrollBox2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    paneLayout->addWidget(ScrollBox2);
    // Has no parent until setWidget() at the end hands it to the scroll area.
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);

    auto *look = named(new QGroupBox(QStringLiteral("外観"), content), "GroupBox2");
    auto *lookLayout = new QVBoxLayout(look);
    selectFont = named(new QPushButton(QStringLiteral("ファイルフォント"), look), "selectFont");
    lookLayout->addWidget(selectFont);
    auto *styleLabel = named(new QLabel(QStringLiteral("スタイル選択"), look), "Label4");
    lookLayout->addWidget(styleLabel);
    ComboBox1 = named(new QComboBox(look), "ComboBox1");
    // Each field is called what its label says, for a screen reader.
    labelled(styleLabel, ComboBox1);
    // Must come before the next line: lineEdit() is null until the combo box is editable.
    ComboBox1->setEditable(true);
    ComboBox1->lineEdit()->setAccessibleName(styleLabel->text());
    lookLayout->addWidget(ComboBox1);
    IconCheck = named(new QCheckBox(QStringLiteral("アイコン取得"), look), "IconCheck");
    ColorRowCheck = named(new QCheckBox(QStringLiteral("行毎に色を付ける"), look), "ColorRowCheck");
    MultiCheck = named(new QCheckBox(QStringLiteral("複数行タブ"), look), "MultiCheck");
    AllFileCheck = named(new QCheckBox(QStringLiteral("隠しファイル表示"), look), "AllFileCheck");
    LargeThumbCheck = named(new QCheckBox(QStringLiteral("縮小版を大きく表示"), look), "LargeThumbCheck");
    IconCheck->setChecked(true);
    ColorRowCheck->setChecked(true);
    AllFileCheck->setChecked(true);
    // This list, not the order of creation, sets the order on screen: LargeThumbCheck is created
    // last but shown second.
    for (QCheckBox *box : {IconCheck, LargeThumbCheck, ColorRowCheck, MultiCheck, AllFileCheck})
        lookLayout->addWidget(box);
    layout->addWidget(look);

    auto *apps = named(new QGroupBox(QStringLiteral("起動アプリ"), content), "GroupBox3");
    auto *appsLayout = new QVBoxLayout(apps);
    AppRecBtn = named(new QPushButton(QStringLiteral("選択アプリを登録"), apps), "AppRecBtn");
    AppListBox = named(new QListWidget(apps), "AppListBox");
    // A longer list scrolls within its 90 pixels and doesn't push the groups below further down.
    AppListBox->setMaximumHeight(90);
    AppListBox->setAccessibleName(QStringLiteral("起動アプリ"));
    AppDelBtn = named(new QPushButton(QStringLiteral("登録済みアプリ削除"), apps), "AppDelBtn");
    appsLayout->addWidget(AppRecBtn);
    appsLayout->addWidget(AppListBox);
    appsLayout->addWidget(AppDelBtn);
    layout->addWidget(apps);

    auto *favorites = named(new QGroupBox(QStringLiteral("お気に入り"), content), "GroupBox1");
    auto *favLayout = new QVBoxLayout(favorites);
    auto *favLabel = new QLabel(QStringLiteral("登録名空の場合はフォルダー名"), favorites);
    favLayout->addWidget(favLabel);
    FavNameEdit = named(new QLineEdit(favorites), "FavNameEdit");
    labelled(favLabel, FavNameEdit);
    AddFevDirBtn = named(new QPushButton(QStringLiteral("現在のフォルダー追加"), favorites), "AddFevDirBtn");
    RecFavListBox = named(new QListWidget(favorites), "RecFavListBox");
    RecFavListBox->setMaximumHeight(90);
    RecFavListBox->setAccessibleName(QStringLiteral("お気に入り"));
    DelFavBtn = named(new QPushButton(QStringLiteral("登録済み削除"), favorites), "DelFavBtn");
    // The casts give the braced list a single element type; mixed pointer types would not compile.
    for (QWidget *w : {static_cast<QWidget *>(FavNameEdit), static_cast<QWidget *>(AddFevDirBtn),
                       static_cast<QWidget *>(RecFavListBox), static_cast<QWidget *>(DelFavBtn)})
        favLayout->addWidget(w);
    layout->addWidget(favorites);

    auto *scale = named(new QGroupBox(QStringLiteral("スケール"), content), "GroupBox7");
    auto *scaleLayout = new QHBoxLayout(scale);
    auto *presetLabel = named(new QLabel(QStringLiteral("プリセット"), scale), "Label5");
    scaleLayout->addWidget(presetLabel);
    comboChooseScaleRatio = named(new QComboBox(scale), "comboChooseScaleRatio");
    labelled(presetLabel, comboChooseScaleRatio);
    comboChooseScaleRatio->addItems({QStringLiteral("100%"), QStringLiteral("125%"), QStringLiteral("150%"),
                                     QStringLiteral("175%"), QStringLiteral("200%")});
    comboChooseScaleRatio->setCurrentIndex(0);
    scaleLayout->addWidget(comboChooseScaleRatio);
    SpinEdit1 = named(new QSpinBox(scale), "SpinEdit1");
    // Matches the presets at 96 per 100%: 125% is 120, 150% is 144 and 200% is 192. Qt's default
    // maximum of 99 would clamp those.
    SpinEdit1->setRange(96, 192);
    SpinEdit1->setValue(96);
    SpinEdit1->setAccessibleName(QStringLiteral("スケール"));
    scaleLayout->addWidget(SpinEdit1);
    layout->addWidget(scale);

    RadioGroup1 = named(new QGroupBox(QStringLiteral("フォルダーツリー　移動"), content), "RadioGroup1");
    auto *modeLayout = new QVBoxLayout(RadioGroup1);
    // Sharing RadioGroup1 as parent makes the two buttons exclusive. Neither is checked here.
    TreeModeDouble = named(new QRadioButton(QStringLiteral("ダブルクリック"), RadioGroup1), "RadioGroup1Item0");
    TreeModeSingle = named(new QRadioButton(QStringLiteral("シングルクリック"), RadioGroup1), "RadioGroup1Item1");
    modeLayout->addWidget(TreeModeDouble);
    modeLayout->addWidget(TreeModeSingle);
    layout->addWidget(RadioGroup1);

    RecentCheck = named(new QCheckBox(QStringLiteral("最近使ったファイルに記録する"), content), "RecentCheck");
    RecentCheck->setChecked(true);
    layout->addWidget(RecentCheck);

    // A layout can't parent widgets, so the label and edit belong to content; addLayout() below
    // takes over the row itself.
    auto *dateRow = new QHBoxLayout;
    auto *dateLabel = named(new QLabel(QStringLiteral("Date"), content), "Label7");
    dateRow->addWidget(dateLabel);
    DateEdit = named(new QLineEdit(QStringLiteral("yyyy/mm/dd hh:nn (aaa)"), content), "DateEdit");
    labelled(dateLabel, DateEdit);
    dateRow->addWidget(DateEdit);
    layout->addLayout(dateRow);
    layout->addWidget(named(new QLabel(QStringLiteral("Ver1.4"), content), "Label6"));
    // Takes up spare height so the groups stay packed at the top.
    layout->addStretch(1);

    ScrollBox2->setWidget(content);
    // An explicit hide outlasts the parent being shown, so the pane stays closed until it is shown
    // itself.
    setVisible(false);
}

} // namespace zelk
