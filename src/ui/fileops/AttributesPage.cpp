/*
 * Builds the tab's two group boxes, one for the attribute check boxes and one for the date and
 * time pickers, each with the buttons that apply them. No signal is connected here and no file is
 * touched: the window's handlers read controls of these names when a button is clicked.
 */
#include "ui/fileops/AttributesPage.h"

#include "ui/common/Named.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace zelk {

AttributesPage::AttributesPage()
{
    setObjectName(QStringLiteral("TabSheet5"));
    auto *attrLayout = new QVBoxLayout(this);
    auto *attrGroup = named(new QGroupBox(QStringLiteral("属性変更"), this), "GroupBox6");
    auto *attrGroupLayout = new QVBoxLayout(attrGroup);
    ReadonlyCheck = named(new QCheckBox(QStringLiteral("読み取り専用"), attrGroup), "ReadonlyCheck");
    HiddenCheck = named(new QCheckBox(QStringLiteral("隠しファイル"), attrGroup), "HiddenCheck");
    ChangeAtr = named(new QPushButton(QStringLiteral("変更"), attrGroup), "ChangeAtr");
    attrGroupLayout->addWidget(ReadonlyCheck);
    attrGroupLayout->addWidget(HiddenCheck);
    attrGroupLayout->addWidget(ChangeAtr);
    attrLayout->addWidget(attrGroup);

    auto *timeGroup = named(new QGroupBox(QStringLiteral("日時変更"), this), "GroupBox8");
    auto *timeLayout = new QVBoxLayout(timeGroup);
    // Both pickers start at the moment of construction; TabSheet5Show sets them to the current
    // date and time again whenever the tab becomes the current page.
    DateTimePicker1 = named(new QDateEdit(QDate::currentDate(), timeGroup), "DateTimePicker1");
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker2 = named(new QTimeEdit(QTime::currentTime(), timeGroup), "DateTimePicker2");
    DateTimePicker2->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // The pickers have no QLabel beside them to pass to labelled(), so their screen reader names
    // are set directly.
    DateTimePicker1->setAccessibleName(QStringLiteral("日付"));
    DateTimePicker2->setAccessibleName(QStringLiteral("時刻"));
    ChangeCreateDate = named(new QPushButton(QStringLiteral("作成時間"), timeGroup), "ChangeCreateDate");
    ChangeLastDate = named(new QPushButton(QStringLiteral("最終書き込み"), timeGroup), "ChangeLastDate");
    timeLayout->addWidget(DateTimePicker1);
    timeLayout->addWidget(DateTimePicker2);
    timeLayout->addWidget(ChangeCreateDate);
    timeLayout->addWidget(ChangeLastDate);
    attrLayout->addWidget(timeGroup);
    // Takes up the spare height, so the groups stay together at the top when the page grows.
    attrLayout->addStretch(1);
}

} // namespace zelk
