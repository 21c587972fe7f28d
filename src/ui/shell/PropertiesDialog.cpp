/*
 * Shows the properties of one or more entries and turns edited permission boxes into file
 * commands. The constructor lays out the rows with loading texts and starts a worker that reads
 * the details of the entries; showDetails() then fills the rows and boxes and, if there are
 * folders, starts a second worker to add up their sizes. The entries stored by showDetails() are
 * the basis for the mode text, the size and the commands. On acceptance done() sends the commands
 * by signal before it cancels the workers; the dialog changes no file itself.
 */
#include "ui/shell/PropertiesDialog.h"

#include "core/base/Paths.h"
#include "core/base/TaskRunner.h"
#include "core/fileops/FolderTotal.h"
#include "core/text/DateFormat.h"
#include "core/text/SizeText.h"
#include "core/platform/DirectoryReader.h"
#include "core/platform/ErrorText.h"
#include "core/platform/FileNames.h"
#include "core/platform/LocalTime.h"
#include "ui/platform/OpenWith.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QMimeDatabase>
#include <QPushButton>
#include <QVBoxLayout>

#include <map>
#include <optional>

#include <sys/stat.h>

namespace zelk {

namespace {

const QString kUnknown = QStringLiteral("不明");
const QString kCounting = QStringLiteral("計算中…");
const QString kLoading = QStringLiteral("読み込み中…");

quint64 nextSerial()
{
    static quint64 serial = 0;
    return ++serial;
}

// The entry's own name as shown: the root, which has none, shows as "/".
QString shownName(const QString &path)
{
    return path == u"/" ? path : paths::lastComponent(path);
}

// The folder that holds the entry, as shown: no trailing "/" but the root's.
QString shownFolder(const QString &path)
{
    return paths::withoutSlash(paths::parentFolder(path));
}

// The kind as the listing shows it ("DIR", ".txt"), with the desktop's
// words for the type after it.
QString kindText(const QString &path, const platform::FileDetails &d)
{
    // Shared by all calls, which run on worker threads: the initialisation of a static is
    // thread-safe, and so are the functions of QMimeDatabase.
    static const QMimeDatabase db;
    const QString name = shownName(path);
    QString listed;
    QString comment;
    if (d.isDir) {
        listed = QStringLiteral("DIR");
        comment = db.mimeTypeForName(QStringLiteral("inode/directory")).comment();
    } else {
        // Only the last extension counts: "a.tar.gz" gives ".gz", and ".profile" gives ".profile".
        // A name without a dot leaves `listed` empty, and the type's description then stands
        // alone.
        const qsizetype dot = name.lastIndexOf(u'.');
        if (dot >= 0)
            listed = platform::displayFileName(name.mid(dot));
        const QString type = platform::mimeTypeOfName(name);
        // This is the catch-all type for unknown data. Its description would say nothing about the
        // file, so the extension is shown without one.
        if (type != u"application/octet-stream")
            comment = db.mimeTypeForName(type).comment();
    }
    if (listed.isEmpty())
        return comment.isEmpty() ? QStringLiteral("ファイル") : comment;
    return comment.isEmpty() ? listed : listed + QStringLiteral(" (") + comment + u')';
}

// "1.17 MB (1,234,567 バイト)": the list's size text and the exact count.
QString sizeText(qint64 bytes)
{
    QString digits = QString::number(bytes);
    // Commas go in from the right: 1234567 becomes "1234,567" and then "1,234,567". The lower
    // bound prevents a leading comma in 123456 and one right after the minus sign in -123456.
    for (qsizetype at = digits.size() - 3; at > (bytes < 0 ? 1 : 0); at -= 3)
        digits.insert(at, u',');
    return FormatSize(bytes) + QStringLiteral(" (") + digits + QStringLiteral(" バイト)");
}

QString timeText(const platform::FileTime &t, const QString &pattern)
{
    // A time that could not be had is said to be unknown, instead of showing the date its number
    // fields would give.
    if (!t.known)
        return kUnknown;
    return formatDateText(pattern, platform::fileTimeToDate(t.seconds, t.nanoseconds), QLocale());
}

// Row by row in the order of the grid: owner, group, others, each with read, write, execute. The
// index is row * 3 + column, so 5 is the group's execute bit. m_bits and the letters in
// updateModeText() rely on this order.
constexpr mode_t kBits[9] = {S_IRUSR, S_IWUSR, S_IXUSR, S_IRGRP, S_IWGRP, S_IXGRP, S_IROTH, S_IWOTH, S_IXOTH};

// A permission box. When the entries disagree on its bit it starts
// half-checked, meaning "leave each as it is", and a click goes on to
// checked, unchecked and back to half-checked.
class BitBox final : public QCheckBox
{
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override
    {
        // showDetails() allows the third state only where the entries differ. Elsewhere the plain
        // two-state click applies, so a bit they agree on cannot be turned into "leave as it is".
        if (!isTristate()) {
            QCheckBox::nextCheckState();
            return;
        }
        switch (checkState()) {
        case Qt::PartiallyChecked: setCheckState(Qt::Checked); break;
        case Qt::Checked: setCheckState(Qt::Unchecked); break;
        case Qt::Unchecked: setCheckState(Qt::PartiallyChecked); break;
        }
    }
};

// An entry whose mode a change can set.
bool takesMode(const platform::FileDetails &d)
{
    // An entry that could not be read has no known mode, and a dangling link has no target to
    // carry one. The boxes, the mode text and the commands all use this test, so they speak of the
    // same entries.
    return d.error == 0 && !d.dangling;
}

} // namespace

// The key ends in ":" because work is cancelled by prefix. Without it, cancelling "properties:1"
// would also stop the work of "properties:12".
PropertiesDialog::PropertiesDialog(const QStringList &paths, TaskRunner *runner, PropertiesOptions options,
                                   QWidget *parent)
    : QDialog(parent),
      m_runner(runner),
      m_options(std::move(options)),
      m_key(QStringLiteral("properties:") + QString::number(nextSerial()) + u':')
{
    // A trailing slash is dropped, so "/home/u/docs/" and "/home/u/docs" are treated alike.
    for (const QString &path : paths)
        m_paths << paths::withoutSlash(path);
    // The caller may supply its own reader and details function; the system's are used only where
    // none was given.
    if (!m_options.reader)
        m_options.reader = platform::systemDirectoryReader();
    if (!m_options.details)
        m_options.details = platform::readFileDetails;

    setObjectName(QStringLiteral("PropertiesDialog"));
    setWindowTitle(QStringLiteral("プロパティ"));

    auto *general = new QWidget(this);
    m_form = new QFormLayout(general);
    m_form->setLabelAlignment(Qt::AlignLeft);
    m_form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    m_name = addPathRow(m_form, QStringLiteral("名前"), "nameValue");
    m_kind = addRow(m_form, QStringLiteral("種類"), "kindValue");
    m_location = addPathRow(m_form, QStringLiteral("場所"), "locationValue");
    m_link = addPathRow(m_form, QStringLiteral("リンク先"), "linkValue");
    m_size = addRow(m_form, QStringLiteral("サイズ"), "sizeValue");
    m_contents = addRow(m_form, QStringLiteral("内容"), "contentsValue");
    m_created = addRow(m_form, QStringLiteral("作成日時"), "createdValue");
    m_modified = addRow(m_form, QStringLiteral("更新日時"), "modifiedValue");
    m_accessed = addRow(m_form, QStringLiteral("アクセス日時"), "accessedValue");
    m_changed = addRow(m_form, QStringLiteral("状態変更日時"), "changedValue");
    m_owner = addRow(m_form, QStringLiteral("所有者"), "ownerValue");
    m_group = addRow(m_form, QStringLiteral("グループ"), "groupValue");

    m_permissions = new QGroupBox(QStringLiteral("アクセス権"), this);
    m_permissions->setObjectName(QStringLiteral("permissionsBox"));
    auto *grid = new QGridLayout(m_permissions);
    const QString columns[3] = {QStringLiteral("読み取り"), QStringLiteral("書き込み"), QStringLiteral("実行")};
    const QString rows[3] = {QStringLiteral("所有者"), QStringLiteral("グループ"), QStringLiteral("その他")};
    const char *rowNames[3] = {"owner", "group", "others"};
    const char *columnNames[3] = {"Read", "Write", "Execute"};
    for (int c = 0; c < 3; ++c)
        grid->addWidget(new QLabel(columns[c], m_permissions), 0, c + 1, Qt::AlignHCenter);
    for (int r = 0; r < 3; ++r) {
        grid->addWidget(new QLabel(rows[r], m_permissions), r + 1, 0);
        for (int c = 0; c < 3; ++c) {
            auto *box = new BitBox(m_permissions);
            box->setObjectName(QLatin1String(rowNames[r]) + QLatin1String(columnNames[c]));
            box->setAccessibleName(rows[r] + u' ' + columns[c]);
            grid->addWidget(box, r + 1, c + 1, Qt::AlignHCenter);
            // The same index as in kBits, so that box i stands for bit i.
            m_bits[r * 3 + c] = box;
            connect(box, &QCheckBox::stateChanged, this, &PropertiesDialog::updateModeText);
        }
    }
    m_modeText = new QLabel(m_permissions);
    m_modeText->setObjectName(QStringLiteral("modeValue"));
    m_modeText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(m_modeText, 4, 0, 1, 4);
    // The boxes mean nothing until the modes have been read; showDetails() enables them if they
    // may be changed.
    m_permissions->setEnabled(false);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(general);
    layout->addWidget(m_permissions);
    layout->addStretch(1);
    layout->addWidget(buttons);

    // What can be said before anything is read.
    const bool one = m_paths.size() == 1;
    if (one) {
        m_name->setText(platform::displayFileName(shownName(m_paths.first())));
        m_location->setText(platform::displayFileName(shownFolder(m_paths.first())));
    } else {
        m_name->setText(QStringLiteral("%1 個の項目").arg(m_paths.size()));
    }
    for (QLabel *label : {m_kind, m_size, m_created, m_modified, m_accessed, m_changed, m_owner, m_group})
        label->setText(kLoading);
    // Whether the entry is a link is known only once its details arrive. The contents row counts
    // files and folders, so it serves several entries only.
    m_form->setRowVisible(m_link, false);
    m_form->setRowVisible(m_contents, !one);
    // Several entries have no single date to show, so these rows are hidden and showDetails()
    // leaves them alone.
    for (QLabel *label : {m_created, m_modified, m_accessed, m_changed})
        m_form->setRowVisible(label, one);
    setMinimumWidth(fontMetrics().averageCharWidth() * 64);

    // Without a runner nothing is read, and the loading texts stay.
    if (!m_runner)
        return;
    QPointer<PropertiesDialog> self(this);
    TaskOptions taskOptions;
    // Several entries may lie in different folders, so a resource is named only for a single one.
    taskOptions.resource = one ? shownFolder(m_paths.first()) : QString();
    // The worker gets copies of the paths and of the details function and never touches the
    // dialog, which may be destroyed while it runs. Only the result callback uses the dialog,
    // through the guarded pointer.
    m_runner->start(
        m_key + QStringLiteral("details"),
        [paths = m_paths, read = m_options.details](TaskContext &task) {
            std::vector<Entry> entries;
            for (const QString &path : paths) {
                if (task.cancelled())
                    break;
                Entry e;
                e.path = path;
                e.details = read(path);
                // The kind is worked out here on the worker, so the type lookups for a large
                // selection do not hold up the window.
                e.kind = e.details.error ? QString() : kindText(path, e.details);
                entries.push_back(std::move(e));
            }
            return entries;
        },
        [self](std::vector<Entry> entries) {
            if (self)
                self->showDetails(std::move(entries));
        },
        std::move(taskOptions));
}

PropertiesDialog::~PropertiesDialog()
{
    cancelWork();
}

QLabel *PropertiesDialog::addRow(QFormLayout *form, const QString &label, const char *objectName)
{
    auto *value = new QLabel(form->parentWidget());
    value->setObjectName(QLatin1String(objectName));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The form creates the label widget in this call, after the value already exists. Without the
    // raise below, the value would come before its label among the children.
    form->addRow(label, value);
    value->raise(); // read after its label (see inReadingOrder)
    return value;
}

QLineEdit *PropertiesDialog::addPathRow(QFormLayout *form, const QString &label, const char *objectName)
{
    // A read-only line edit lets a long path be scrolled and selected, where a label would force
    // the window wider.
    auto *value = new QLineEdit(form->parentWidget());
    value->setObjectName(QLatin1String(objectName));
    value->setReadOnly(true);
    value->setFrame(false);
    // Reads like the labels around it.
    QPalette palette = value->palette();
    palette.setBrush(QPalette::Base, Qt::transparent);
    value->setPalette(palette);
    value->setContentsMargins(0, 0, 0, 0);
    value->setTextMargins(0, 0, 0, 0);
    form->addRow(label, value);
    value->raise(); // read after its label (see inReadingOrder)
    value->setAccessibleName(label);
    return value;
}

void PropertiesDialog::cancelWork()
{
    // The prefix covers both the "details" and the "total" task, whichever of them is running.
    if (m_runner)
        m_runner->cancelWithPrefix(m_key);
}

void PropertiesDialog::done(int result)
{
    if (result == QDialog::Accepted) {
        // The commands are computed from the boxes and sent while the dialog is still whole;
        // QDialog::done() closes it, and it may be set to delete itself on closing. Accepting
        // before the details have arrived, or without a change, sends nothing.
        const QList<FileCommand> commands = permissionCommands();
        if (!commands.isEmpty())
            emit permissionsChosen(commands);
    }
    cancelWork();
    QDialog::done(result);
}

void PropertiesDialog::showDetails(std::vector<Entry> entries)
{
    m_entries = std::move(entries);
    const bool one = m_entries.size() == 1;
    const QString &pattern = m_options.datePattern;

    // Texts that are the same for every entry are shown; differing ones
    // say so.
    auto common = [&](auto text, const QString &differs) {
        QString first;
        // Kept apart from `first` because an empty text can be a real value. Entries that could
        // not be read are skipped: ".txt", an error and ".txt" give ".txt", while ".txt" and
        // ".png" give `differs`. With no readable entry the result is "不明".
        bool any = false;
        for (const Entry &e : m_entries) {
            if (e.details.error)
                continue;
            const QString t = text(e);
            if (!any) {
                first = t;
                any = true;
            } else if (t != first) {
                return differs;
            }
        }
        return any ? first : kUnknown;
    };

    // Only a single entry shows its error. Among several, the unreadable ones are left out of the
    // texts, counts and sizes.
    if (one && m_entries.front().details.error) {
        const int error = m_entries.front().details.error;
        m_kind->setText(QStringLiteral("読み込めません: ") + platform::errorText(error));
        for (QLabel *label : {m_size, m_created, m_modified, m_accessed, m_changed, m_owner, m_group})
            label->setText(kUnknown);
    } else {
        m_kind->setText(common([](const Entry &e) { return e.kind; }, QStringLiteral("複数の種類")));
        m_owner->setText(common([](const Entry &e) { return e.details.owner; }, QStringLiteral("(複数)")));
        m_group->setText(common([](const Entry &e) { return e.details.group; }, QStringLiteral("(複数)")));
        if (!one) {
            m_location->setText(common([](const Entry &e) { return platform::displayFileName(shownFolder(e.path)); },
                                       QStringLiteral("複数の場所")));
        }
    }

    if (one) {
        const platform::FileDetails &d = m_entries.front().details;
        if (d.error == 0) {
            m_created->setText(timeText(d.birth, pattern));
            m_modified->setText(timeText(d.modified, pattern));
            m_accessed->setText(timeText(d.accessed, pattern));
            m_changed->setText(timeText(d.changed, pattern));
        }
        // Tested apart from the error, so a link still shows where it leads when its details came
        // back with one.
        if (d.isLink) {
            m_link->setText(platform::displayFileName(d.linkTarget)
                            + (d.dangling ? QStringLiteral(" (見つかりません)") : QString()));
            m_form->setRowVisible(m_link, true);
        }
    } else {
        // Unreadable entries are in neither count, so the two can add up to less than the number
        // of items in the name row.
        int files = 0, folders = 0;
        for (const Entry &e : m_entries) {
            if (e.details.error)
                continue;
            (e.details.isDir ? folders : files) += 1;
        }
        m_contents->setText(QStringLiteral("ファイル %1 個、フォルダー %2 個").arg(files).arg(folders));
    }

    // The permission boxes: checked where every entry has the bit, clear
    // where none has it, half-checked where they differ.
    bool anyMode = false, mayChange = false;
    for (const Entry &e : m_entries) {
        if (takesMode(e.details)) {
            anyMode = true;
            // One entry whose mode may be changed is enough to enable the boxes.
            mayChange = mayChange || e.details.mayChangeMode;
        }
    }
    for (int i = 0; i < 9; ++i) {
        // With modes 0644 and 0755 the three execute bits are set once and clear once, so their
        // boxes start half-checked. The read bits are set in both and start checked; group write
        // is clear in both and starts unchecked.
        int set = 0, clear = 0;
        for (const Entry &e : m_entries) {
            if (takesMode(e.details))
                ++((e.details.mode & kBits[i]) ? set : clear);
        }
        QCheckBox *box = m_bits[i];
        // Without the blocker each box would trigger updateModeText() while the others still hold
        // old states. The single call after the loop does it once, with all nine in place.
        const QSignalBlocker quiet(box);
        box->setTristate(set > 0 && clear > 0);
        box->setCheckState(set > 0 && clear > 0 ? Qt::PartiallyChecked : set > 0 ? Qt::Checked : Qt::Unchecked);
    }
    m_modeEditable = anyMode && mayChange;
    m_permissions->setEnabled(m_modeEditable);
    updateModeText();

    // The size: the files' own sizes now, the folders' totals when counted.
    m_fileBytes = 0;
    bool anyFolder = false;
    for (const Entry &e : m_entries) {
        if (e.details.error)
            continue;
        if (e.details.isDir)
            anyFolder = true;
        else
            m_fileBytes += e.details.size;
    }
    // Set before the signals go out, as permissionCommands() returns nothing while it is false.
    m_detailsShown = true;
    if (anyFolder) {
        m_size->setText(kCounting);
        startTotal();
    } else if (one && m_entries.front().details.error) {
        m_sizeShown = true; // "不明", said above
    } else {
        // With no folder among the entries, the sum of the file sizes is already the whole size.
        showTotal(0);
    }
    emit detailsArrived();
    // With folders, sizeArrived() comes from the callback in startTotal() once the counting is
    // finished. Without them it follows detailsArrived() directly.
    if (!anyFolder)
        emit sizeArrived();
}

void PropertiesDialog::startTotal()
{
    QStringList folders;
    for (const Entry &e : m_entries)
        if (e.details.error == 0 && e.details.isDir)
            folders << e.path;
    // Without a runner the size row stays at "計算中…" and sizeArrived() is not sent.
    if (!m_runner || folders.isEmpty())
        return;
    QPointer<PropertiesDialog> self(this);
    TaskOptions taskOptions;
    taskOptions.resource = folders.first();
    m_runner->start(
        m_key + QStringLiteral("total"),
        [reader = m_options.reader, folders, workers = m_options.totalWorkers](TaskContext &task) {
            qint64 total = 0;
            for (const QString &folder : folders) {
                // Stops between folders; the cancel flag passed below lets GetFolderSize() notice
                // a cancellation within one.
                if (task.cancelled())
                    break;
                total += GetFolderSize(
                    *reader, folder, task.cancelFlag(), workers,
                    [&task](int count, const std::function<void(int)> &body) { task.parallel(count, body); });
            }
            return total;
        },
        [self](qint64 total) {
            if (!self)
                return;
            self->showTotal(total);
            emit self->sizeArrived();
        },
        std::move(taskOptions));
}

void PropertiesDialog::showTotal(qint64 folderBytes)
{
    // Files of 1,500 bytes and folders of 2,500 bytes are shown as one size of 4,000 bytes. The
    // folder part is 0 when only files were given.
    m_size->setText(sizeText(m_fileBytes + folderBytes));
    m_sizeShown = true;
}

void PropertiesDialog::updateModeText()
{
    static const char letters[3] = {'r', 'w', 'x'};
    QString text;
    // Stays true only while one octal number is right for all the entries; a half-checked box or
    // differing special bits rule that out.
    bool definite = true;
    mode_t mode = 0;
    for (int i = 0; i < 9; ++i) {
        switch (m_bits[i]->checkState()) {
        case Qt::Checked:
            text += QLatin1Char(letters[i % 3]);
            mode |= kBits[i];
            break;
        case Qt::Unchecked: text += u'-'; break;
        case Qt::PartiallyChecked:
            text += u'?';
            definite = false;
            break;
        }
    }
    // Before the details arrive the boxes are all unchecked, and "---------" would pass for a real
    // mode.
    if (m_entries.empty()) {
        m_modeText->clear();
        return;
    }
    // The special bits (set-id, sticky) are kept as they are; shown when
    // they are the same for all.
    std::optional<mode_t> special;
    for (const Entry &e : m_entries) {
        if (!takesMode(e.details))
            continue;
        const mode_t s = e.details.mode & 07000;
        if (!special)
            special = s;
        else if (*special != s)
            definite = false;
    }
    // Four octal digits with leading zeros: rwxr-xr-x gives "(0755)", or "(1755)" when the sticky
    // bit is set on all the entries.
    if (definite && special)
        text += QStringLiteral(" (%1)").arg(uint(mode | *special), 4, 8, QLatin1Char('0'));
    m_modeText->setText(text);
}

// Gives one command per resulting mode, not per entry. Take modes 0644, 0644 and 0755 with group
// write newly checked and the execute boxes left half-checked: the first two entries share a
// command for 0664, and the third gets one for 0775.
QList<FileCommand> PropertiesDialog::permissionCommands() const
{
    QList<FileCommand> commands;
    if (!m_detailsShown || !m_modeEditable)
        return commands;
    // Holds positions in `commands`, not pointers, because appending to the list may move its
    // elements.
    std::map<mode_t, qsizetype> byMode; // resulting mode -> its command
    for (const Entry &e : m_entries) {
        if (!takesMode(e.details))
            continue;
        // The mask drops the file-type bits but keeps the special ones. The boxes cover only the
        // lower nine bits, so set-id and sticky pass into the new mode unchanged.
        const mode_t before = e.details.mode & 07777;
        mode_t after = before;
        for (int i = 0; i < 9; ++i) {
            switch (m_bits[i]->checkState()) {
            case Qt::Checked: after |= kBits[i]; break;
            case Qt::Unchecked: after &= ~kBits[i]; break;
            case Qt::PartiallyChecked: break;
            }
        }
        // Entries that already have the wanted mode are left out, so accepting an untouched dialog
        // yields an empty list.
        if (after == before)
            continue;
        auto found = byMode.find(after);
        if (found == byMode.end()) {
            // The size is taken before the append below, so it is the index the new command will
            // get.
            found = byMode.emplace(after, commands.size()).first;
            commands.append(PermissionsCommand{.sources = {}, .mode = after});
        }
        // The variant access cannot fail, since only permission commands are put into this list.
        std::get<PermissionsCommand>(commands[found->second]).sources << e.path;
    }
    return commands;
}

} // namespace zelk
