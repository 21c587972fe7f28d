#pragma once

#include <QWidget>

class QCheckBox;
class QDateEdit;
class QPushButton;
class QTimeEdit;

namespace zelk {

// The "属性" tab ("TabSheet5"): the read-only and hidden attributes, and
// the creation and last-write times, of the selection.
class AttributesPage final : public QWidget
{
    Q_OBJECT

public:
    AttributesPage();

    QCheckBox *ReadonlyCheck, *HiddenCheck;
    QPushButton *ChangeAtr;
    QDateEdit *DateTimePicker1;
    QTimeEdit *DateTimePicker2;
    QPushButton *ChangeCreateDate, *ChangeLastDate;
};

} // namespace zelk
