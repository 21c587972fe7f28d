// The window on the desktop's session bus, each test on a bus of its own
// with gdbus as the client: the file-manager interface other programs call
// for "Show in folder", one window for every start, and the service file
// that starts the program for a call.
#include "ui/app/DesktopSession.h"
#include "core/app/CommandLine.h"
#include "core/platform/FileNames.h"
#include "core/platform/FileSystem.h"
#include "core/platform/RecentFiles.h"
#include "ui/listing/FileListView.h"
#include "ui/shell/PropertiesDialog.h"
#include "support/core/PrivateSessionBus.h"
#include "support/ui/FakeSessionBus.h"
#include "support/ui/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace zelk;
using namespace zelk::test;

namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");
constexpr int kWaitMs = 60000;

QString uriOf(const QString &path)
{
    return QString::fromLatin1(platform::fileUri(path));
}

// Whether process `pid` watches `folder` through inotify, as the window
// does the folder it shows: what another process of the program shows,
// seen from outside it.
bool watches(qint64 pid, const QString &folder)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return false;
    // The kernel writes the device as major << 20 | minor.
    const QString needle = QStringLiteral("ino:%1 sdev:%2 ")
                               .arg(qulonglong(st.st_ino), 0, 16)
                               .arg((qulonglong(major(st.st_dev)) << 20) | minor(st.st_dev), 0, 16);
    const QString fdinfo = QStringLiteral("/proc/%1/fdinfo").arg(pid);
    for (const QString &fd : QDir(fdinfo).entryList(QDir::Files)) {
        QFile info(fdinfo + u'/' + fd);
        if (info.open(QIODevice::ReadOnly) && QString::fromLatin1(info.readAll()).contains(needle))
            return true;
    }
    return false;
}

class DesktopSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.running()) << bus.why().toStdString();
        dir.dir("Photos");
        dir.file("Photos/a.jpg", 1);
        dir.file("Photos/b.jpg", 2);
        dir.file("Photos/c.jpg", 3);
        dir.dir("Photos/sub");
        dir.dir("Other");
        dir.file("Other/x.txt", 4);
        photos = dir.path() + QStringLiteral("Photos/");
        ASSERT_TRUE(w.show(dir.path() + QStringLiteral("Other/")));
        w.selectNames({QStringLiteral("x.txt")});
        w.form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.form.get()));
        // Another window has the focus: the call must bring this one forward.
        elsewhere.show();
        elsewhere.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return elsewhere.isActiveWindow(); }, kWaitMs));

        session = std::make_unique<DesktopSession>(platform::sessionBusAt(bus.address()));
        ASSERT_FALSE(session->handedToRunning({}));
        session->serve(*w.form);
        ASSERT_NE(bus.ownerPid(kService), 0) << "the window owns the file manager's name";
    }

    PrivateSessionBus::Result call(const QString &method, const QStringList &uris, const QString &startupId = QString())
    {
        return bus.call(kService, kPath, QStringLiteral("org.freedesktop.FileManager1.") + method,
                        {gvariantStrings(uris), gvariantString(startupId)});
    }
    bool shown(const QString &folder)
    {
        return QTest::qWaitFor([&] { return w.form->BasePath == folder && !w.form->folderView()->isListing(); },
                               kWaitMs);
    }
    // Starts the program itself, on this bus (or `busAddress`), with `arguments`.
    std::unique_ptr<QProcess> startProgram(const QStringList &arguments, const QString &busAddress = QString())
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = bus.environment();
        if (!busAddress.isEmpty())
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(QStringLiteral(ZELK_PROGRAM), arguments);
        EXPECT_TRUE(process->waitForStarted(kWaitMs));
        return process;
    }
    bool finished(QProcess &process)
    {
        return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, kWaitMs);
    }

    PrivateSessionBus bus;
    FixtureDir dir;
    QString photos;
    Window w;
    QWidget elsewhere;
    std::unique_ptr<DesktopSession> session;
};

TEST_F(DesktopSessionTest, ShowItemsShowsTheFolderWithExactlyThoseItemsSelected)
{
    // Items of two folders: the first one's are shown, as the other file
    // managers do.
    const auto r = call(QStringLiteral("ShowItems"),
                        {uriOf(photos + "a.jpg"), uriOf(photos + "c.jpg"), uriOf(dir.path() + "Other/x.txt")},
                        QStringLiteral("test_TIME1234"));
    ASSERT_EQ(r.exitCode, 0) << r.error.toStdString();
    EXPECT_EQ(r.output.trimmed(), QStringLiteral("()"));
    ASSERT_TRUE(shown(photos));
    ASSERT_EQ(w.selectedNames(), (QStringList{QStringLiteral("a.jpg"), QStringLiteral("c.jpg")}));
    EXPECT_EQ(w.form->folderView()->view()->selectionModel()->currentIndex().row(), w.rowOf(QStringLiteral("a.jpg")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.form->isActiveWindow(); }, kWaitMs));
    // Like any other folder the user went to, Back leads where the window was.
    EXPECT_EQ(w.form->Navi->Read(w.form->NaviIndex), photos);
    EXPECT_TRUE(w.dialogs->messages.isEmpty());

    // A folder among the items is selected in its parent.
    const auto sub = call(QStringLiteral("ShowItems"), {uriOf(photos + "sub")});
    ASSERT_EQ(sub.exitCode, 0) << sub.error.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.selectedNames() == QStringList{QStringLiteral("sub")}; }, kWaitMs));
    EXPECT_EQ(w.form->BasePath, photos);
}

TEST_F(DesktopSessionTest, ShowFoldersShowsAFolderOnAnotherVolume)
{
    // /dev/shm is a memory file system of its own on Linux.
    QTemporaryDir other(QStringLiteral("/dev/shm/zelk-test-XXXXXX"));
    ASSERT_TRUE(other.isValid());
    const QString folder = other.path() + u'/';
    ASSERT_NE(platform::mountPointOf(folder), platform::mountPointOf(dir.path()));
    QFile(folder + QStringLiteral("there.txt")).open(QIODevice::WriteOnly);

    const auto r = call(QStringLiteral("ShowFolders"), {uriOf(other.path())});
    ASSERT_EQ(r.exitCode, 0) << r.error.toStdString();
    ASSERT_TRUE(shown(folder));
    EXPECT_EQ(w.rowNames(), QStringList{QStringLiteral("there.txt")});
    // The tree is that volume's.
    EXPECT_EQ(w.form->FRootFolder, platform::mountPointOf(folder));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.form->isActiveWindow(); }, kWaitMs));

    // A file given as a folder shows where it lies, selected.
    const auto file = call(QStringLiteral("ShowFolders"), {uriOf(photos + "b.jpg")});
    ASSERT_EQ(file.exitCode, 0) << file.error.toStdString();
    ASSERT_TRUE(shown(photos));
    EXPECT_EQ(w.selectedNames(), QStringList{QStringLiteral("b.jpg")});
}

TEST_F(DesktopSessionTest, ShowItemPropertiesOpensThePropertiesOfTheFile)
{
    const auto r = call(QStringLiteral("ShowItemProperties"), {uriOf(photos + "b.jpg")});
    ASSERT_EQ(r.exitCode, 0) << r.error.toStdString();
    PropertiesDialog *dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            dialog = w.form->findChild<PropertiesDialog *>();
            return dialog && dialog->isVisible() && dialog->detailsShown();
        },
        kWaitMs));
    EXPECT_EQ(dialog->findChild<QLineEdit *>(QStringLiteral("nameValue"))->text(), QStringLiteral("b.jpg"));
    EXPECT_TRUE(
        dialog->findChild<QLineEdit *>(QStringLiteral("locationValue"))->text().startsWith(dir.path() + "Photos"));
    // The window stays on its folder.
    EXPECT_EQ(w.form->BasePath, dir.path() + QStringLiteral("Other/"));
    dialog->reject();
}

TEST_F(DesktopSessionTest, BadUrisChangeNothingAndAnswerAnError)
{
    const QString good = uriOf(photos + "a.jpg");
    const struct
    {
        const char *what;
        QStringList uris;
        const char *error;
    } cases[] = {
        {"not a file", {QStringLiteral("http://example.com/a.jpg")}, "InvalidArgs"},
        {"another host", {QStringLiteral("file://elsewhere") + photos + "a.jpg"}, "InvalidArgs"},
        {"no URI", {photos + "a.jpg"}, "InvalidArgs"},
        {"missing", {uriOf(photos + "gone.jpg")}, "FileNotFound"},
        {"one missing of two", {good, uriOf(photos + "gone.jpg")}, "FileNotFound"},
        {"one not a file of two", {good, QStringLiteral("https://example.com/")}, "InvalidArgs"},
        {"empty", {}, "InvalidArgs"},
    };
    for (const QString &method :
         {QStringLiteral("ShowFolders"), QStringLiteral("ShowItems"), QStringLiteral("ShowItemProperties")}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(method.toStdString() + ": " + c.what);
            const auto r = call(method, c.uris);
            EXPECT_NE(r.exitCode, 0);
            EXPECT_TRUE(r.error.contains(QStringLiteral("org.freedesktop.DBus.Error.") + QLatin1String(c.error)))
                << r.error.toStdString();
            ASSERT_TRUE(w.settleWorkers());
            EXPECT_EQ(w.form->BasePath, dir.path() + QStringLiteral("Other/"));
            EXPECT_EQ(w.selectedNames(), QStringList{QStringLiteral("x.txt")});
            EXPECT_EQ(w.form->findChild<PropertiesDialog *>(), nullptr);
            EXPECT_TRUE(elsewhere.isActiveWindow());
        }
    }
    EXPECT_TRUE(w.dialogs->messages.isEmpty());
}

TEST_F(DesktopSessionTest, ASecondStartHandsItsArgumentToTheRunningWindowAndEnds)
{
    // As `Zelk FOLDER` and `Zelk FILE` show them at start; the desktop may
    // pass a file: URL.
    auto second = startProgram({photos});
    ASSERT_TRUE(finished(*second));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    ASSERT_TRUE(shown(photos));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.form->isActiveWindow(); }, kWaitMs));

    ASSERT_TRUE(w.show(dir.path()));
    auto third = startProgram({uriOf(photos + "c.jpg")});
    ASSERT_TRUE(finished(*third));
    EXPECT_EQ(third->exitCode(), 0);
    ASSERT_TRUE(shown(photos));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.selectedNames() == QStringList{QStringLiteral("c.jpg")}; }, kWaitMs));

    // A path that names nothing is told as at a first start; the window
    // stays where it is.
    auto fourth = startProgram({dir.path() + QStringLiteral("gone")});
    ASSERT_TRUE(finished(*fourth));
    EXPECT_EQ(fourth->exitCode(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.dialogs->messages.isEmpty(); }, kWaitMs));
    EXPECT_EQ(w.dialogs->messages,
              QStringList{QStringLiteral("フォルダーが見つかりません: ") + dir.path() + QStringLiteral("gone")});
    EXPECT_EQ(w.form->BasePath, photos);
}

TEST_F(DesktopSessionTest, WithoutASessionBusEveryStartIsItsOwnWindow)
{
    const QString nowhere = QStringLiteral("unix:path=") + dir.path() + QStringLiteral("no-bus");
    DesktopSession alone(platform::sessionBusAt(nowhere));
    EXPECT_FALSE(alone.handedToRunning(photos));

    // The program itself, with no bus to reach: it shows the folder in a
    // window of its own and goes on; the window here is left alone.
    auto own = startProgram({photos}, nowhere);
    const bool showing = QTest::qWaitFor([&] { return watches(own->processId(), photos); }, kWaitMs);
    EXPECT_EQ(own->state(), QProcess::Running);
    ::kill(pid_t(own->processId()), SIGKILL); // never closed: it writes no settings
    ASSERT_TRUE(finished(*own));
    EXPECT_TRUE(showing);
    EXPECT_EQ(w.form->BasePath, dir.path() + QStringLiteral("Other/"));
}

// The service file as it is installed, on a bus with nothing running: a
// call starts the program, which then shows what the call asked.
TEST(DesktopSessionService, ACallStartsTheProgramThroughTheServiceFile)
{
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.running()) << bus.why().toStdString();
    FixtureDir dir;
    dir.dir("Music");
    const QString folder = dir.path() + QStringLiteral("Music/");

    QFile installed(QStringLiteral(ZELK_BUS_SERVICE_FILE));
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(installed.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("[D-BUS Service]"));
    EXPECT_EQ(lines[1], QStringLiteral("Name=org.freedesktop.FileManager1"));
    ASSERT_TRUE(lines[2].startsWith(QStringLiteral("Exec=")));
    // Here the program is the one just built, not the one installed.
    QFile service(bus.serviceFolder() + QStringLiteral("/org.freedesktop.FileManager1.service"));
    ASSERT_TRUE(service.open(QIODevice::WriteOnly));
    service.write(
        (lines[0] + u'\n' + lines[1] + QStringLiteral("\nExec=") + QStringLiteral(ZELK_PROGRAM) + u'\n').toUtf8());
    service.close();

    ASSERT_EQ(bus.ownerPid(kService), 0);
    const auto r = bus.call(kService, kPath, QStringLiteral("org.freedesktop.FileManager1.ShowFolders"),
                            {gvariantStrings({uriOf(folder)}), gvariantString(QString())});
    const qint64 pid = bus.ownerPid(kService);
    ASSERT_NE(pid, 0) << r.error.toStdString();
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath(),
              QFileInfo(QStringLiteral(ZELK_PROGRAM)).canonicalFilePath());
    EXPECT_EQ(r.exitCode, 0) << r.error.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return watches(pid, folder); }, kWaitMs));
    // The program's own name is its too: a start from now on hands over.
    EXPECT_EQ(bus.ownerPid(QStringLiteral("org.zelk.Zelk")), pid);
    ::kill(pid_t(pid), SIGKILL);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bus.ownerPid(kService) == 0; }, kWaitMs));
}

} // namespace

namespace {

// The same session over a bus the test plays.
TEST(DesktopSessionFake, AStartHandsItsPathOverOnlyWhileAnotherWindowHoldsTheSession)
{
    FixtureDir dir;
    // A name that is not UTF-8 goes over as its own bytes.
    const QString path = platform::decodeFileName(dir.nativePath() + "caf\xE9");
    const struct
    {
        platform::SessionBus::Instance instance;
        bool takes;
        bool handed;
    } cases[] = {
        {platform::SessionBus::Instance::Running, true, true},
        // The running window did not answer: this start has its own.
        {platform::SessionBus::Instance::Running, false, false},
        {platform::SessionBus::Instance::Only, true, false},
        {platform::SessionBus::Instance::NoBus, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.instance) * 10 + int(c.takes));
        auto bus = std::make_shared<FakeSessionBus>();
        bus->instance = c.instance;
        bus->takesHandOver = c.takes;
        DesktopSession session(bus);
        EXPECT_EQ(session.handedToRunning(path), c.handed);
        if (c.instance == platform::SessionBus::Instance::Running) {
            ASSERT_EQ(bus->handed.size(), 1);
            EXPECT_EQ(localPathOfUrl(bus->handed.front().toLatin1()), path);
        } else {
            EXPECT_TRUE(bus->handed.isEmpty());
        }
        // Asked once, whatever comes after.
        Window w;
        session.serve(*w.form);
        EXPECT_EQ(bus->claims, 1);
        EXPECT_EQ(bool(bus->handler), c.instance != platform::SessionBus::Instance::NoBus);
    }
}

TEST(DesktopSessionFake, ACallAfterTheWindowClosedIsAnsweredWithAnError)
{
    auto bus = std::make_shared<FakeSessionBus>();
    DesktopSession session(bus);
    ASSERT_FALSE(session.handedToRunning({}));
    FixtureDir dir;
    dir.file("a.txt");
    {
        Window w;
        session.serve(*w.form);
        const auto answer = bus->send({platform::FileManagerCall::ShowItems, {uriOf(dir.path() + "a.txt")}, {}});
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer->given; }, kWaitMs));
        EXPECT_TRUE(answer->errorName.isEmpty()) << answer->text.toStdString();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return w.selectedNames() == QStringList{QStringLiteral("a.txt")}; }, kWaitMs));
    }
    const auto late = bus->send({platform::FileManagerCall::ShowItems, {uriOf(dir.path() + "a.txt")}, {}});
    ASSERT_TRUE(late->given);
    EXPECT_EQ(late->errorName, QStringLiteral("org.freedesktop.DBus.Error.Failed"));
}

} // namespace
