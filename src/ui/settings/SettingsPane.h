#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;

namespace zelk {

// The settings pane ("SplitView1"), closed at start: in a scroll box, the
// appearance options, the registered programs, the bookmarks, the scale,
// the folder tree's click mode, the date pattern and the version.
class SettingsPane final : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsPane(QWidget *parent);

    // The pane's width, open, at 96 pixels per inch.
    static constexpr int kWidth = 375;

    QScrollArea *ScrollBox2;
    QPushButton *selectFont;
    QComboBox *ComboBox1;
    QCheckBox *IconCheck, *ColorRowCheck, *MultiCheck, *AllFileCheck;
    // Files opened here join the desktop's recent files.
    QCheckBox *RecentCheck;
    // The thumbnail view's pictures at 256 pixels instead of 128.
    QCheckBox *LargeThumbCheck;
    QPushButton *AppRecBtn, *AppDelBtn;
    QListWidget *AppListBox;
    QLineEdit *FavNameEdit;
    QPushButton *AddFevDirBtn, *DelFavBtn;
    QListWidget *RecFavListBox;
    QComboBox *comboChooseScaleRatio;
    QSpinBox *SpinEdit1;
    QGroupBox *RadioGroup1;
    QRadioButton *TreeModeDouble, *TreeModeSingle;
    QLineEdit *DateEdit;
};

} // namespace zelk
