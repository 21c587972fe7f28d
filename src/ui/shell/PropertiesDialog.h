#pragma once

#include "core/fileops/FileCommand.h"
#include "ui/platform/FileDetails.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace zelk {

class TaskRunner;
namespace platform {
class DirectoryReader;
}

struct PropertiesOptions
{
    // The pattern of the four times (see DateFormat.h).
    QString datePattern = QStringLiteral("yyyy/mm/dd hh:nn:ss (aaa)");
    // Reads the folders' totals; the system's reader when empty.
    std::shared_ptr<platform::DirectoryReader> reader;
    // Reads one entry; platform::readFileDetails when empty. Runs on a worker.
    std::function<platform::FileDetails(const QString &path)> details;
    // Threads that share the folders of the total.
    int totalWorkers = 2;
};

// "プロパティ" of one entry or several: name, kind, location, size (a
// folder's total counted on the task runner, "計算中…" meanwhile), the
// creation, modification, access and status-change times (one entry only;
// "不明" where the file system keeps no creation time), owner and group, and
// the permission bits as nine boxes the user can change. Everything is read
// on the task runner; the dialog fills in when it arrives. Closing it
// cancels what is still being read.
//
// It changes nothing itself: OK with changed boxes emits
// permissionsChosen() with the commands to run through FileCommandService.
// A box whose bit differs among several entries starts half-checked and
// leaves each entry's own bit while it stays so.
//
//   auto *d = new PropertiesDialog(paths, m_runner, {DateStr, m_services.reader}, this);
//   d->setAttribute(Qt::WA_DeleteOnClose);
//   connect(d, &PropertiesDialog::permissionsChosen, this, [this](const QList<FileCommand> &commands) {
//       for (const FileCommand &c : commands) m_commands->run(c);
//   });
//   d->open();
class PropertiesDialog final : public QDialog
{
    Q_OBJECT

public:
    // `paths`: absolute paths of the entries.
    PropertiesDialog(const QStringList &paths, TaskRunner *runner, PropertiesOptions options = {},
                     QWidget *parent = nullptr);
    ~PropertiesDialog() override;

    // True once the entries' details are shown; true once the size is final.
    bool detailsShown() const { return m_detailsShown; }
    bool sizeShown() const { return m_sizeShown; }

    // The Permissions commands the boxes ask for now (one per resulting
    // mode, leaving out entries whose mode would not change); empty when
    // nothing changes.
    QList<FileCommand> permissionCommands() const;

    void done(int result) override;

signals:
    // OK was pressed with boxes changed: one command per resulting mode.
    void permissionsChosen(const QList<zelk::FileCommand> &commands);
    // The details arrived and are shown (tests wait for these).
    void detailsArrived();
    // The size is final (the folders' totals are in).
    void sizeArrived();

private:
    struct Entry
    {
        QString path;
        QString kind; // kind text, MIME comment included
        platform::FileDetails details;
    };
    void showDetails(std::vector<Entry> entries);
    void showTotal(qint64 folderBytes);
    void startTotal();
    void updateModeText();
    void cancelWork();
    QLabel *addRow(QFormLayout *form, const QString &label, const char *objectName);
    QLineEdit *addPathRow(QFormLayout *form, const QString &label, const char *objectName);

    QStringList m_paths;
    QPointer<TaskRunner> m_runner;
    PropertiesOptions m_options;
    QString m_key;
    std::vector<Entry> m_entries;
    qint64 m_fileBytes = 0;
    bool m_detailsShown = false;
    bool m_sizeShown = false;
    bool m_modeEditable = false; // some entry takes a mode, and this process may set it

    QFormLayout *m_form = nullptr;
    // Names and paths can be long: they scroll in a field of their own.
    QLineEdit *m_name = nullptr, *m_location = nullptr, *m_link = nullptr;
    QLabel *m_kind = nullptr, *m_size = nullptr, *m_contents = nullptr, *m_created = nullptr, *m_modified = nullptr,
           *m_accessed = nullptr, *m_changed = nullptr, *m_owner = nullptr, *m_group = nullptr, *m_modeText = nullptr;
    QGroupBox *m_permissions = nullptr;
    QCheckBox *m_bits[9] = {}; // owner r w x, group r w x, others r w x
};

} // namespace zelk
