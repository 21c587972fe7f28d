#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <memory>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace zelk {

class TaskRunner;
namespace platform {
class Applications;
}

// "アプリケーションの選択": every installed application (icon and name),
// a search box that narrows the list as the user types (by name or desktop
// id, whatever the case), "開く" or a double-click to choose, "キャンセル".
// The list is read on the task runner; until it arrives the dialog says
// "読み込み中…". Not modal by itself: open it with open() (window-modal)
// or show(). Closing it cancels the reading.
//
//   auto *d = new AppChooserDialog(apps, m_runner, this);
//   d->setAttribute(Qt::WA_DeleteOnClose);
//   connect(d, &AppChooserDialog::chosen, this, [=](const QString &id) { ... launch ... });
//   d->open();
class AppChooserDialog final : public QDialog
{
    Q_OBJECT

public:
    AppChooserDialog(std::shared_ptr<platform::Applications> apps, TaskRunner *runner, QWidget *parent = nullptr);
    ~AppChooserDialog() override;

    // The desktop id chosen; empty until the user chose one.
    QString chosenId() const { return m_chosen; }
    // True once the list has arrived.
    bool isLoaded() const { return m_loaded; }

    void done(int result) override;

signals:
    // The user chose an application (its desktop id); the dialog then closes.
    void chosen(const QString &appId);
    // The list of applications has arrived and is shown.
    void loaded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyFilter();
    void updateButtons();
    void choose();
    void cancelLoading();

    std::shared_ptr<platform::Applications> m_apps;
    QPointer<TaskRunner> m_runner;
    QString m_taskKey;
    QLineEdit *m_filter = nullptr;
    QListWidget *m_list = nullptr;
    QPushButton *m_open = nullptr;
    QString m_chosen;
    bool m_loaded = false;
};

} // namespace zelk
