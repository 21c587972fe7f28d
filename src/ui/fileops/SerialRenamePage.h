#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace zelk {

// The "連番" tab ("TabSheet2"): the serial renaming of the selection, and
// the folder total below it.
class SerialRenamePage final : public QWidget
{
    Q_OBJECT

public:
    SerialRenamePage();

    QSpinBox *StartNoEdit, *KetaEdit;
    QLineEdit *NewNameEdit;
    QRadioButton *IsTail, *RadioButton2;
    QPushButton *serialRenam;
    QPushButton *TotalFileSizeBtn;
    QLabel *TotalLabel;
};

} // namespace zelk
