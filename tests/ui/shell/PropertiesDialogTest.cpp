// The properties of entries: what is shown for a file, a folder, links and
// a selection of several, and the permission changes it hands on.
#include "core/base/TaskRunner.h"
#include "core/platform/DirectoryReader.h"
#include "core/platform/ErrorText.h"
#include "ui/platform/FileDetails.h"
#include "support/ui/Fixtures.h"
#include "support/core/Latch.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ui/shell/PropertiesDialog.h"

using namespace zelk;
using zelk::test::FixtureDir;

namespace {

// 2021-03-04 05:06:07 and 2022-11-12 13:14:15 UTC, Thursday and Saturday.
constexpr qint64 kModified = 1614834367;
constexpr qint64 kAccessed = 1668258855;

// Call it after the file is written, since a later write would move the modification time again.
// ASSERT_EQ ends just this helper, so the test goes on after a failure here, though it is marked
// as failed.
void setTimes(const QByteArray &path, qint64 access, qint64 modify)
{
    // utimensat takes the access time first and the modification time second. Swapping them would
    // put 2022 in the modified row and 2021 in the accessed row.
    const struct timespec times[2] = {{time_t(access), 0}, {time_t(modify), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
}

// A file, a folder whose files add up to 3,345 bytes, a link to the file and
// a link to nothing.
struct Fixture
{
    // The modes are set explicitly because tests compare exact digits. docs gets no chmod, yet the
    // permission cases start from 0755 for it: 0754, 0757 and 0655 are each one bit away from
    // that.
    Fixture()
    {
        dir.file("report.txt", 1234567);
        dir.chmod("report.txt", 0640);
        dir.file("other.txt", 10);
        dir.chmod("other.txt", 0600);
        // Empty, but with the same 0640 as report.txt, so the two can share one permissions
        // command and show one common mode.
        dir.file("same.txt", 0);
        dir.chmod("same.txt", 0640);
        dir.file("setuid-tool", 0);
        dir.chmod("setuid-tool", 04755);
        dir.dir("docs");
        // The total of docs is 1000 here plus 2345 one level down, 3,345 bytes, so a count that
        // stayed in the top folder would show.
        dir.file("docs/a.bin", 1000);
        dir.dir("docs/sub");
        dir.file("docs/sub/b.bin", 2345);
        dir.symlink("report.txt", "link.txt");
        // The target is never created. The link's own size is the length of its target text, and
        // "missing" has 7 characters, hence the 7 bytes expected for it.
        dir.symlink("missing", "broken");
    }
    QString path(const char *name) const { return dir.path() + QLatin1String(name); }
    // dir.path() ends with a separator, which path() relies on when it appends a name. The dialog
    // shows the folder without it, so one character is cut off.
    QString folder() const { return dir.path().chopped(1); }
    FixtureDir dir;
};

// The system's reader, whose folder totals wait at a gate; one that is
// cancelled while waiting gives up and says so.
class HeldTotals final : public platform::DirectoryReader
{
public:
    // Plain reading is passed straight on; just the folder totals are held back.
    bool read(const QString &path, const std::function<bool(const QString &)> &wanted,
              const std::function<void(platform::DirEntry &)> &visit, const std::atomic_bool &cancel) override
    {
        return platform::systemDirectoryReader()->read(path, wanted, visit, cancel);
    }
    // Held until released, or until woken once the task was cancelled.
    bool readSizes(const QByteArray &path, platform::FolderSizes &out,
                   const std::function<bool(quint64, quint64)> &enter, const std::atomic_bool &cancel) override
    {
        {
            // The lock covers the wait alone. It is dropped before the real count below starts, so
            // release() and wake() never have to wait for a count to finish.
            std::unique_lock lock(m_mutex);
            // Raised before the wait, so a test that sees entered above zero knows the count has
            // begun and has no result yet, as long as release() was not called.
            ++entered;
            // Setting the cancel flag does not notify this condition variable, so a cancelled
            // reader keeps sleeping until wake() or release() makes it test the condition again.
            m_changed.wait(lock, [&] { return m_released || cancel.load(); });
            // A release wins over a cancel: once released, the real reader runs and gets the same
            // cancel flag to look at itself.
            if (!m_released) {
                sawCancel = true;
                return false;
            }
        }
        return platform::systemDirectoryReader()->readSizes(path, out, enter, cancel);
    }
    // Stays in force: a count that starts after this call passes the gate without stopping.
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    // The reader looks at its cancel flag again.
    void wake()
    {
        // Taking the mutex keeps the notification from falling between the reader's test of the
        // flag and its going to sleep, where it would be lost. The cancel flag must be set before
        // this call.
        std::lock_guard lock(m_mutex);
        m_changed.notify_all();
    }
    // Atomic because the test thread polls these two without taking the mutex, while the reader
    // writes them from the runner.
    std::atomic_int entered{0};
    std::atomic_bool sawCancel{false};

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_released = false;
};

// A dialog on a runner of its own.
struct Props
{
    // The dialog is given the address of runner, so runner has to be declared before dialog:
    // members are built in the order of declaration.
    explicit Props(const QStringList &paths, PropertiesOptions options = {})
        : dialog(std::make_unique<PropertiesDialog>(paths, &runner, std::move(options)))
    {}
    ~Props()
    {
        // The dialog goes first, while the runner it points to is still there; then the runner is
        // shut down before its own destruction.
        dialog.reset();
        runner.shutdown(20000);
    }
    bool settle()
    {
        // qWaitFor keeps the event loop running while it polls, so results from the runner can
        // reach the dialog. Both parts must be in: the details and the size arrive separately, and
        // a folder's size can come much later.
        return QTest::qWaitFor([&] { return dialog->detailsShown() && dialog->sizeShown(); }, 20000);
    }
    // The text of a field (a label, or a read-only line for names and paths).
    QString text(const char *name) const
    {
        // Looked up as a plain QWidget and read through the "text" property, because labels and
        // line edits both have that property but share no class with a text() of its own.
        const QWidget *field = dialog->findChild<QWidget *>(QLatin1String(name));
        EXPECT_NE(field, nullptr) << name;
        return field ? field->property("text").toString() : QString();
    }
    // Shown: the row's field is visible in the dialog.
    bool rowShown(const char *name) const
    {
        const QWidget *field = dialog->findChild<QWidget *>(QLatin1String(name));
        // isHidden() tells whether the field itself was hidden, whatever the state of the dialog
        // around it; isVisible() would also be false for every row of a closed dialog. A name that
        // is not found counts as not shown.
        return field && !field->isHidden();
    }
    QCheckBox *box(const char *name) const
    {
        QCheckBox *b = dialog->findChild<QCheckBox *>(QLatin1String(name));
        EXPECT_NE(b, nullptr) << name;
        return b;
    }
    QPushButton *button(const char *name) const { return dialog->findChild<QPushButton *>(QLatin1String(name)); }
    bool permissionsEnabled() const
    {
        return dialog->findChild<QGroupBox *>(QStringLiteral("permissionsBox"))->isEnabled();
    }

    TaskRunner runner;
    std::unique_ptr<PropertiesDialog> dialog;
};

TEST(PropertiesDialog, ShowsOneEntry)
{
    Fixture f;
    // The sizes are in units of 1024: 1,234,567 / 1,048,576 is 1.177, shown as 1.18 MB, and 3,345
    // / 1,024 is 3.267, shown as 3.27 KB. link.txt takes kind and size from its target but keeps
    // its own name.
    const struct
    {
        const char *name;
        const char *kind;
        const char *size;
        const char *link; // empty: no link row
        bool permissions;
    } cases[] = {
        {"report.txt", ".txt (plain text document)", "1.18 MB (1,234,567 バイト)", "", true},
        {"docs", "DIR (folder)", "3.27 KB (3,345 バイト)", "", true},
        {"link.txt", ".txt (plain text document)", "1.18 MB (1,234,567 バイト)", "report.txt", true},
        // A dangling link: its own data; nothing to change the mode of.
        {"broken", "ファイル", "7 Bytes (7 バイト)", "missing (見つかりません)", false},
    };
    for (const auto &c : cases) {
        Props p({f.path(c.name)});
        p.dialog->open();
        ASSERT_TRUE(p.settle()) << c.name;
        EXPECT_EQ(p.dialog->windowTitle(), QStringLiteral("プロパティ"));
        EXPECT_EQ(p.text("nameValue"), QLatin1String(c.name));
        EXPECT_EQ(p.text("kindValue"), QString::fromUtf8(c.kind)) << c.name;
        EXPECT_EQ(p.text("locationValue"), f.folder()) << c.name;
        EXPECT_EQ(p.text("sizeValue"), QString::fromUtf8(c.size)) << c.name;
        EXPECT_EQ(p.rowShown("linkValue"), *c.link != 0) << c.name;
        if (*c.link) {
            EXPECT_EQ(p.text("linkValue"), QString::fromUtf8(c.link)) << c.name;
        }
        // The contents row belongs to selections of several entries, so it stays hidden here even
        // for a folder.
        EXPECT_FALSE(p.rowShown("contentsValue")) << c.name;
        EXPECT_EQ(p.permissionsEnabled(), c.permissions) << c.name;
        EXPECT_EQ(p.button("okButton")->text(), QStringLiteral("OK"));
        EXPECT_EQ(p.button("cancelButton")->text(), QStringLiteral("キャンセル"));
    }
}

TEST(PropertiesDialog, AnEntryThatCannotBeReadSaysWhy)
{
    Fixture f;
    // The fixture never creates gone.txt. The name and location can still be shown because they
    // follow from the path alone; what needs the file itself reads as unknown.
    Props p({f.path("gone.txt")});
    p.dialog->open();
    ASSERT_TRUE(p.settle());
    EXPECT_EQ(p.text("nameValue"), QStringLiteral("gone.txt"));
    EXPECT_EQ(p.text("locationValue"), f.folder());
    EXPECT_EQ(p.text("kindValue"), QStringLiteral("読み込めません: ") + platform::errorText(ENOENT));
    for (const char *row : {"sizeValue", "createdValue", "modifiedValue", "ownerValue"})
        EXPECT_EQ(p.text(row), QStringLiteral("不明")) << row;
    EXPECT_FALSE(p.permissionsEnabled());
    // Each emission adds one list, so an empty outer list means the signal was never sent, which
    // is stricter than a signal with no commands in it.
    QList<QList<FileCommand>> emitted;
    QObject::connect(p.dialog.get(), &PropertiesDialog::permissionsChosen,
                     [&](const QList<FileCommand> &commands) { emitted << commands; });
    p.dialog->accept();
    EXPECT_TRUE(emitted.isEmpty());
}

TEST(PropertiesDialog, ShowsTheFourTimesOwnerAndGroup)
{
    // The expected texts are UTC times, so the zone is fixed before any dialog turns a time into
    // text.
    zelk::test::TimeZoneScope utc("UTC");
    Fixture f;
    setTimes(f.dir.nativePath() + "report.txt", kAccessed, kModified);
    // For times the test cannot choose: the shape of the date is checked instead of its value, a
    // three-letter weekday included.
    const QRegularExpression aDate(QStringLiteral(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d \(\w{3}\)$)"));

    struct stat st = {};
    ASSERT_EQ(::stat((f.dir.nativePath() + "report.txt").constData(), &st), 0);
    // getpwuid and getgrgid return storage that a later call may overwrite, so each name is copied
    // into a QString at once.
    const QString owner = QString::fromLocal8Bit(::getpwuid(st.st_uid)->pw_name);
    const QString group = QString::fromLocal8Bit(::getgrgid(st.st_gid)->gr_name);

    // The creation time as the file system gives it, then as one that keeps
    // it and one that does not.
    const struct
    {
        const char *what;
        std::function<platform::FileDetails(const QString &)> details;
        QString created; // empty: whatever the file system says, as a date or "不明"
    } cases[] = {
        {"real", {}, {}},
        {"kept",
         [](const QString &path) {
             // Starts from the real details and replaces just the creation time, so the other rows
             // must still show what the file system says.
             platform::FileDetails d = platform::readFileDetails(path);
             d.birth = {true, 946684800, 0}; // 2000-01-01 00:00:00
             return d;
         },
         QStringLiteral("2000/01/01 00:00:00 (Sat)")},
        {"not kept",
         [](const QString &path) {
             platform::FileDetails d = platform::readFileDetails(path);
             d.birth = {};
             return d;
         },
         QStringLiteral("不明")},
    };
    for (const auto &c : cases) {
        PropertiesOptions options;
        options.details = c.details;
        Props p({f.path("report.txt")}, options);
        p.dialog->open();
        ASSERT_TRUE(p.settle()) << c.what;
        EXPECT_EQ(p.text("modifiedValue"), QStringLiteral("2021/03/04 05:06:07 (Thu)")) << c.what;
        EXPECT_EQ(p.text("accessedValue"), QStringLiteral("2022/11/12 13:14:15 (Sat)")) << c.what;
        // The system sets the change time itself, and utimensat cannot choose it, so no fixed text
        // can be expected here.
        EXPECT_TRUE(aDate.match(p.text("changedValue")).hasMatch()) << qPrintable(p.text("changedValue"));
        const QString created = p.text("createdValue");
        if (c.created.isEmpty())
            EXPECT_TRUE(created == u"不明" || aDate.match(created).hasMatch()) << qPrintable(created);
        else
            EXPECT_EQ(created, c.created) << c.what;
        EXPECT_EQ(p.text("ownerValue"), owner);
        EXPECT_EQ(p.text("groupValue"), group);
        for (const char *row : {"createdValue", "modifiedValue", "accessedValue", "changedValue"})
            EXPECT_TRUE(p.rowShown(row)) << row;
    }
}

TEST(PropertiesDialog, SeveralEntriesAddUp)
{
    Fixture f;
    // Two files and a folder directly selected: the contents row counts these three, not the files
    // inside docs, while the size does include what docs holds.
    Props p({f.path("report.txt"), f.path("other.txt"), f.path("docs")});
    p.dialog->open();
    ASSERT_TRUE(p.settle());
    EXPECT_EQ(p.text("nameValue"), QStringLiteral("3 個の項目"));
    EXPECT_EQ(p.text("kindValue"), QStringLiteral("複数の種類"));
    EXPECT_EQ(p.text("locationValue"), f.folder());
    EXPECT_EQ(p.text("contentsValue"), QStringLiteral("ファイル 2 個、フォルダー 1 個"));
    // 1,234,567 + 10 + 3,345
    EXPECT_EQ(p.text("sizeValue"), QStringLiteral("1.18 MB (1,237,922 バイト)"));
    for (const char *row : {"createdValue", "modifiedValue", "accessedValue", "changedValue", "linkValue"})
        EXPECT_FALSE(p.rowShown(row)) << row;

    // Different folders, one kind.
    Fixture g;
    // Both names end in .txt, so the kind stays common although the two fixtures are separate
    // folders.
    Props q({f.path("report.txt"), g.path("other.txt")});
    q.dialog->open();
    ASSERT_TRUE(q.settle());
    EXPECT_EQ(q.text("locationValue"), QStringLiteral("複数の場所"));
    EXPECT_EQ(q.text("kindValue"), QStringLiteral(".txt (plain text document)"));
}

TEST(PropertiesDialog, ReadsOnTheRunnerAndCountsFoldersThere)
{
    Fixture f;
    // Two gates hold the two stages apart: the latch stops the reading of details, and HeldTotals
    // stops the folder count that follows. The texts go from loading to the details, then from
    // counting to the total.
    auto gate = std::make_shared<test::Latch>();
    auto totals = std::make_shared<HeldTotals>();
    PropertiesOptions options;
    options.reader = totals;
    // The lambda holds its own share of the latch, so the latch lives as long as any copy of the
    // options does.
    options.details = [gate](const QString &path) {
        gate->wait();
        return platform::readFileDetails(path);
    };
    Props p({f.path("docs")}, options);
    // The spies are attached before open(), so that no arrival can come before they listen.
    QSignalSpy details(p.dialog.get(), &PropertiesDialog::detailsArrived);
    QSignalSpy size(p.dialog.get(), &PropertiesDialog::sizeArrived);
    p.dialog->open();

    // One job at the latch shows that reading has started off the GUI thread; were it done in
    // open() itself, open() would block there and this line would not be reached.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, 20000));
    EXPECT_EQ(p.text("nameValue"), QStringLiteral("docs"));
    for (const char *row : {"kindValue", "sizeValue", "modifiedValue", "ownerValue"})
        EXPECT_EQ(p.text(row), QStringLiteral("読み込み中…")) << row;
    EXPECT_FALSE(p.permissionsEnabled());

    gate->open();
    // wait() looks for an emission made after it starts. No events are processed between opening
    // the gate and this call, so a result queued for the dialog is still to come.
    ASSERT_TRUE(details.wait(20000));
    EXPECT_EQ(p.text("kindValue"), QStringLiteral("DIR (folder)"));
    // The details may arrive before the count has begun, so wait until the reader is inside before
    // checking the text for counting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return totals->entered.load() > 0; }, 20000));
    EXPECT_EQ(p.text("sizeValue"), QStringLiteral("計算中…"));
    EXPECT_EQ(size.count(), 0);

    totals->release();
    ASSERT_TRUE(size.wait(20000));
    EXPECT_EQ(p.text("sizeValue"), QStringLiteral("3.27 KB (3,345 バイト)"));
}

TEST(PropertiesDialog, ClosingCancelsTheCount)
{
    // Cancel and OK take different ways out of the dialog, and both have to stop the count.
    for (const bool byOk : {false, true}) {
        Fixture f;
        auto totals = std::make_shared<HeldTotals>();
        PropertiesOptions options;
        options.reader = totals;
        Props p({f.path("docs")}, options);
        QSignalSpy size(p.dialog.get(), &PropertiesDialog::sizeArrived);
        p.dialog->open();
        // Closing earlier might drop the count before it reaches the reader, and then sawCancel
        // would never be set.
        ASSERT_TRUE(QTest::qWaitFor([&] { return totals->entered.load() > 0; }, 20000));
        if (byOk)
            p.dialog->accept();
        else
            p.dialog->reject();
        // Closing cancelled the count at once; the held reader looks again.
        totals->wake();
        ASSERT_TRUE(QTest::qWaitFor([&] { return totals->sawCancel.load(); }, 20000));
        // With no threads left, whatever the count posted is already queued. The next line
        // delivers it, so a late total would show up in the spy rather than slip past the check.
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.runner.liveThreads() == 0; }, 20000));
        QCoreApplication::processEvents();
        EXPECT_EQ(size.count(), 0);
        // The closed dialog can still be read because Props owns it; closing it does not delete
        // it.
        EXPECT_EQ(p.text("sizeValue"), QStringLiteral("計算中…"));
    }
}

// The boxes a test clicks, by object name, one click each.
using Clicks = std::vector<const char *>;

// expected lists the commands in the order they must come, each with its full mode and the entries
// it names. An empty list means that the signal must not be sent at all.
struct ModeCase
{
    const char *what;
    std::vector<const char *> entries;
    Clicks clicks;
    bool ok;                                                            // OK, else Cancel
    std::vector<std::pair<mode_t, std::vector<const char *>>> expected; // mode and its entries
};

TEST(PropertiesDialog, PermissionBoxesGiveTheCommands)
{
    // One click toggles a plain box: 0640 with group write (020) and others read (04) gives 0664.
    // A half-checked box goes to checked, then to cleared, then back to half-checked. Group read
    // on 0640, 0600 and 0755 starts half-checked; one click changes just other.txt, to 0640, and
    // three clicks leave all as they were.
    const ModeCase cases[] = {
        {"unchanged", {"report.txt"}, {}, true, {}},
        {"changed, then cancelled", {"report.txt"}, {"groupWrite", "othersRead"}, false, {}},
        {"changed back", {"report.txt"}, {"ownerWrite", "ownerWrite"}, true, {}},
        {"two bits added", {"report.txt"}, {"groupWrite", "othersRead"}, true, {{0664, {"report.txt"}}}},
        {"one taken", {"report.txt"}, {"ownerRead"}, true, {{0240, {"report.txt"}}}},
        {"through a link", {"link.txt"}, {"ownerExecute"}, true, {{0740, {"link.txt"}}}},
        {"folder", {"docs"}, {"othersExecute"}, true, {{0754, {"docs"}}}},
        // Set-id bits stay as they are.
        {"set-id kept", {"setuid-tool"}, {"othersExecute"}, true, {{04754, {"setuid-tool"}}}},
        // Several: a bit they share is set for all, those with the same
        // result share a command, and only entries that change are named.
        {"several",
         {"report.txt", "other.txt", "same.txt", "docs"},
         {"othersWrite"},
         true,
         {{0642, {"report.txt", "same.txt"}}, {0602, {"other.txt"}}, {0757, {"docs"}}}},
        // A half-checked box leaves each entry's bit; one click sets it for all.
        {"half-checked set", {"report.txt", "other.txt", "docs"}, {"groupRead"}, true, {{0600 | 040, {"other.txt"}}}},
        {"half-checked cleared",
         {"report.txt", "other.txt", "docs"},
         {"ownerExecute", "ownerExecute"},
         true,
         {{0655, {"docs"}}}},
        {"half-checked round", {"report.txt", "other.txt", "docs"}, {"groupRead", "groupRead", "groupRead"}, true, {}},
    };
    for (const ModeCase &c : cases) {
        // Each case gets a new folder and a new dialog, so no clicks or modes carry over from the
        // case before.
        Fixture f;
        QStringList paths;
        for (const char *e : c.entries)
            paths << f.path(e);
        Props p(paths);
        QList<QList<FileCommand>> emitted;
        QObject::connect(p.dialog.get(), &PropertiesDialog::permissionsChosen,
                         [&](const QList<FileCommand> &commands) { emitted << commands; });
        p.dialog->open();
        ASSERT_TRUE(p.settle()) << c.what;
        ASSERT_TRUE(p.permissionsEnabled()) << c.what;
        for (const char *name : c.clicks)
            QTest::mouseClick(p.box(name), Qt::LeftButton);
        // Real clicks on the buttons, so their connection to accepting and rejecting is tested
        // along with the boxes.
        QTest::mouseClick(p.button(c.ok ? "okButton" : "cancelButton"), Qt::LeftButton);
        EXPECT_FALSE(p.dialog->isVisible()) << c.what;

        if (c.expected.empty()) {
            EXPECT_TRUE(emitted.isEmpty()) << c.what;
            continue;
        }
        // All commands come in a single emission, even when the entries end up with different
        // modes.
        ASSERT_EQ(emitted.size(), 1) << c.what;
        const QList<FileCommand> &commands = emitted.front();
        ASSERT_EQ(commands.size(), qsizetype(c.expected.size())) << c.what;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            // A FileCommand can hold other kinds of command. get_if gives null for those, and the
            // assertion stops the test before the pointer is used.
            const auto *permissions = std::get_if<PermissionsCommand>(&commands[i]);
            ASSERT_NE(permissions, nullptr) << c.what;
            EXPECT_EQ(permissions->mode, c.expected[i].first) << c.what << " #" << i;
            QStringList sources;
            for (const char *e : c.expected[i].second)
                sources << f.path(e);
            // Compared as lists, so the order of the selection matters too. The link case expects
            // the path of the link, not that of its target.
            EXPECT_EQ(permissions->sources, sources) << c.what << " #" << i;
        }
        // The dialog changed nothing itself.
        struct stat st = {};
        ASSERT_EQ(::stat((f.dir.nativePath() + "report.txt").constData(), &st), 0);
        // The mask drops the file type bits and keeps the set-id and sticky bits. 0640 is what the
        // fixture gave the file.
        EXPECT_EQ(st.st_mode & 07777, 0640u) << c.what;
    }
}

TEST(PropertiesDialog, BoxesShowTheModeAsItIs)
{
    // In the mixed case, 0640 and 0600 differ in group read alone: that place shows a question
    // mark, and no octal number follows as there is no single mode. The set-id bit appears in the
    // number 4755 but not in the letters.
    const struct
    {
        std::vector<const char *> entries;
        const char *modeText;
        const char *halfChecked; // the boxes that start half-checked
    } cases[] = {
        {{"report.txt"}, "rw-r----- (0640)", ""},
        {{"setuid-tool"}, "rwxr-xr-x (4755)", ""},
        {{"report.txt", "same.txt"}, "rw-r----- (0640)", ""},
        {{"report.txt", "other.txt"}, "rw-?----- ", "groupRead"},
    };
    for (const auto &c : cases) {
        Fixture f;
        QStringList paths;
        for (const char *e : c.entries)
            paths << f.path(e);
        Props p(paths);
        p.dialog->open();
        ASSERT_TRUE(p.settle());
        // The mixed text in the table ends with a space, which trimmed() removes before comparing.
        EXPECT_EQ(p.text("modeValue"), QString::fromUtf8(c.modeText).trimmed());
        for (const char *name : {"ownerRead", "ownerWrite", "ownerExecute", "groupRead", "groupWrite", "groupExecute",
                                 "othersRead", "othersWrite", "othersExecute"}) {
            // An empty halfChecked splits into one empty string, which equals no box name, so no
            // box may then be half-checked.
            const bool half = QByteArray(c.halfChecked).split(' ').contains(name);
            EXPECT_EQ(p.box(name)->checkState() == Qt::PartiallyChecked, half) << name;
        }
    }
}

// Pictures of the dialog, when ZELK_SHOTS_DIR names a folder (run under Xvfb
// to see the real thing).
TEST(PropertiesDialog, Picture)
{
    const QString dir = qEnvironmentVariable("ZELK_SHOTS_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "ZELK_SHOTS_DIR names no folder";
    Fixture f;
    {
        Props p({f.path("report.txt")});
        p.dialog->open();
        ASSERT_TRUE(p.settle());
        // One changed box, so the picture shows an edit that was not yet accepted.
        QTest::mouseClick(p.box("groupWrite"), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_TRUE(p.dialog->grab().save(dir + QStringLiteral("/issue19-properties-file.png")));
    }
    {
        auto totals = std::make_shared<HeldTotals>();
        PropertiesOptions options;
        options.reader = totals;
        Props p({f.path("report.txt"), f.path("other.txt"), f.path("docs")}, options);
        p.dialog->open();
        // The count is held at the gate, so the picture shows the dialog while the size is still
        // being worked out.
        ASSERT_TRUE(QTest::qWaitFor([&] { return totals->entered.load() > 0; }, 20000));
        QCoreApplication::processEvents();
        EXPECT_TRUE(p.dialog->grab().save(dir + QStringLiteral("/issue19-properties-several.png")));
        // Lets the held reader go before Props is destroyed. Otherwise it would still sleep at the
        // gate while the runner is shut down, since nothing else here wakes it.
        totals->release();
    }
}

} // namespace
