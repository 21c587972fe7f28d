// The "属性" tab: attributes and the last-write time of the selection. The
// work runs on the runner; the window only reads the controls and shows
// what came back.
#include "ui/app/TForm1.h"

#include "core/platform/LocalTime.h"
#include "ui/settings/ExIniFile.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>

namespace zelk {

// Wires the tab's three buttons and refreshes its date and time whenever the tab comes to the
// front.
void TForm1::connectAttributes()
{
    connect(ChangeAtr, &QPushButton::clicked, this, &TForm1::ChangeAtrClick);
    connect(ChangeCreateDate, &QPushButton::clicked, this, &TForm1::ChangeCreateDateClick);
    connect(ChangeLastDate, &QPushButton::clicked, this, &TForm1::ChangeLastDateClick);
    // The signal's index is ignored and the current widget compared instead, so the tab can move
    // to another position without breaking this.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (PageControl1->currentWidget() == TabSheet5)
            TabSheet5Show();
    });
}

// Resets both pickers to the present moment, so a date typed earlier is lost once the user leaves
// the tab and returns.
void TForm1::TabSheet5Show()
{
    DateTimePicker1->setDate(QDate::currentDate());
    DateTimePicker2->setTime(QTime::currentTime());
}

void TForm1::ChangeAtrClick()
{
    if (inTrashPlace())
        return; // the items of the trash are not changed in place
    quint32 attributes = 0;
    if (ReadonlyCheck->isChecked())
        attributes |= kAttributeReadOnly;
    if (HiddenCheck->isChecked())
        attributes |= kAttributeHidden;
    GetSelection();
    if (SelectList.isEmpty())
        return;
    AttributesCommand command{.sources = SelectList,
                              .attributes = attributes,
                              .own = ProgramFiles{m_programPath, Ini ? Ini->FileName() : QString()}};
    // The list shows the change when the watcher reports it.
    m_commands->run(std::move(command));
}

void TForm1::ChangeCreateDateClick()
{
    GetSelection();
    if (!SelectList.isEmpty())
        m_services.dialogs->message(this, QStringLiteral("作成日時はこの環境では変更できません"));
}

void TForm1::ChangeLastDateClick()
{
    if (inTrashPlace())
        return; // the items of the trash are not changed in place
    GetSelection();
    const QDate date = DateTimePicker1->date();
    const QTime time = DateTimePicker2->time();
    qint64 seconds = 0;
    long nanoseconds = 0;
    if (!platform::localToFileTime(date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(),
                                   time.msec(), seconds, nanoseconds)) {
        m_services.dialogs->error(this, QStringLiteral("この日時はファイルに設定できません"));
        return;
    }
    TimesCommand command{.sources = SelectList, .seconds = seconds, .nanoseconds = nanoseconds};
    m_commands->run(std::move(command));
}

} // namespace zelk
