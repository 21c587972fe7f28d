// Files opened from the window join the desktop's recent files, whichever
// way they were opened, unless the setting says not to; and GTK's own reader
// finds them there beside another program's entry.
#include "ui/listing/FileListView.h"
#include "ui/shell/plContextMenu.h"
#include "support/core/ScopedEnvironment.h"
#include "support/ui/Fixtures.h"

#include <QCheckBox>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace zelk;
using namespace zelk::test;

namespace {

// Opens files from a shown folder in five ways and checks what lands in the recent-files store.
// Two tests read the recording double behind uses(): one expects a matching entry for each way,
// the other expects none for a folder or with the setting off. The last test swaps the double for
// the system's store and has GtkRecentReader, a Python child process, write a foreign entry first
// and read everything back afterwards. Recording can finish after the open call returns, so the
// tests wait or settle the workers before they judge the result.
class RecentFilesWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir.file("notes.txt", 10);
        dir.dir("Docs");
        ASSERT_TRUE(QImage(4, 4, QImage::Format_RGB32).save(dir.path() + QStringLiteral("pic.png")));
        ASSERT_TRUE(w.show(dir.path()));
    }
    // The static_cast is unchecked and holds only while w.recent is the recording double. Once a
    // test has put another store there, this must not be called.
    std::vector<platform::RecentUse> uses() const { return static_cast<RecordingRecentFiles &>(*w.recent).uses(); }
    void select(const QString &name) { w.form->folderView()->view()->selectOnlyRow(w.rowOf(name)); }

    // The ways a user opens the selected entry `name`.
    struct Way
    {
        const char *what;
        // Takes a bare entry name, which must be in the folder the window shows.
        std::function<void(const QString &name)> open;
    };
    // The lambdas capture this, so they are valid only as long as the fixture. The launcher stays
    // last: the folder test picks it with back().
    std::vector<Way> ways()
    {
        return {
            {"Enter",
             [this](const QString &name) {
                 select(name);
                 QTest::keyClick(w.form->folderView()->view()->currentView(), Qt::Key_Return);
             }},
            {"double-click",
             [this](const QString &name) {
                 select(name);
                 w.form->ListView1DblClick();
             }},
            {"開く",
             [this](const QString &name) {
                 // The menu gets the bare name and the folder separately, while
                 // openWithApplication below takes one joined path.
                 w.form->plContextMenu1->Files = QStringList{name};
                 w.form->plContextMenu1->Directory = w.form->BasePath;
                 w.form->plContextMenu1->InvokeCommand(600);
             }},
            {"プログラムから開く",
             [this](const QString &name) {
                 w.form->openWithApplication(QStringLiteral("viewer.desktop"), {w.form->BasePath + name});
             }},
            {"launcher",
             [this](const QString &name) {
                 select(name);
                 // The program is set before the click, so the button has something to launch.
                 w.form->LauncPrgPath = QStringLiteral("/usr/bin/viewer");
                 w.form->LauncherBtn->click();
             }},
        };
    }

    FixtureDir dir;
    Window w;
};

TEST_F(RecentFilesWindowTest, EveryWayOfOpeningAFileRecordsIt)
{
    const QString program = w.programDir.path() + QStringLiteral("Zelk");
    size_t count = 0;
    for (const Way &way : ways()) {
        SCOPED_TRACE(way.what);
        way.open(QStringLiteral("pic.png"));
        ++count;
        // The expected total grows by one with each way, so the second way waits for two uses and
        // cannot pass on the first one's entry.
        ASSERT_TRUE(QTest::qWaitFor([&] { return uses().size() >= count; }, 20000));
        const platform::RecentUse use = uses().back();
        EXPECT_EQ(use.path, dir.path() + QStringLiteral("pic.png"));
        EXPECT_EQ(use.mimeType, QStringLiteral("image/png"));
        EXPECT_EQ(use.appName, QStringLiteral("Zelk"));
        EXPECT_EQ(use.appExec, program + QStringLiteral(" %u"));
        // The difference is taken without its sign: a stamp up to ten minutes before or after now
        // passes.
        EXPECT_LE(qAbs(use.time.secsTo(QDateTime::currentDateTimeUtc())), 600);
    }
    // A second entry for the same opening could still be on its way. Once the workers are done,
    // five ways must have left exactly five uses.
    ASSERT_TRUE(w.settleWorkers());
    EXPECT_EQ(uses().size(), count);
}

TEST_F(RecentFilesWindowTest, FoldersAndASettingTurnedOffRecordNothing)
{
    // A folder the launcher is given is no recent file.
    ways().back().open(QStringLiteral("Docs"));
    // An empty list proves something only after the workers have finished.
    ASSERT_TRUE(w.settleWorkers());
    EXPECT_TRUE(uses().empty());

    w.form->RecentCheck->setChecked(false);
    for (const Way &way : ways()) {
        SCOPED_TRACE(way.what);
        ASSERT_TRUE(w.show(dir.path()));
        way.open(QStringLiteral("notes.txt"));
        ASSERT_TRUE(w.settleWorkers());
    }
    EXPECT_TRUE(uses().empty());
    // The launches are counted over the whole test, the folder's included, so just one of the six
    // openings reaches this recorder.
    EXPECT_EQ(w.applications->launches().size(), 1); // the file was still opened
}

// GTK's recent-files reader, run by the system's Python with its GObject
// bindings, in the test's own data folder.
class GtkRecentReader
{
public:
    explicit GtkRecentReader(const QString &dataHome) : m_dataHome(dataHome)
    {
        m_python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
        // Returning here leaves m_available false and m_why at its initial text about the missing
        // interpreter.
        if (m_python.isEmpty())
            return;
        // run() needs m_python and m_dataHome, both set by now. If the import fails, the script
        // prints the reason and exits with 0, so that output becomes m_why.
        const QString probe = run({QStringLiteral("probe")});
        m_available = probe.trimmed() == u"ok";
        m_why = probe;
    }
    bool available() const { return m_available; }
    QString why() const { return m_why; }
    // Runs the script with `args`; its output.
    QString run(const QStringList &args) const
    {
        QProcess python;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dataHome);
        env.insert(QStringLiteral("HOME"), m_dataHome);
        // Without a display in its environment the child does not connect to the desktop session
        // the tests run in.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        python.setProcessEnvironment(env);
        // GTK's bindings warn on stderr about things of their own.
        python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // With -c, Python puts "-c" in sys.argv[0], so the first of args is the mode in
        // sys.argv[1] and paths begin at sys.argv[2].
        python.start(m_python, QStringList{QStringLiteral("-c"), QString::fromUtf8(kScript)} + args);
        // Also false when Python could not start. The text returned is neither "ok" nor empty, so
        // both the probe and the write check fail on it.
        if (!python.waitForFinished(60000))
            return QStringLiteral("python did not finish");
        return QString::fromUtf8(python.readAll());
    }

private:
    static constexpr const char *kScript = R"PY(
import os, sys
try:
    import gi
    gi.require_version('Gtk', '3.0')
    from gi.repository import GLib, Gtk
except Exception as e:
    print('unavailable:', e)
    sys.exit(0)
mode = sys.argv[1]
if mode == 'probe':
    print('ok')
elif mode == 'write':
    # Another program's entry, written by GTK's own recent manager, which
    # writes the file once the main loop runs.
    manager = Gtk.RecentManager.get_default()
    loop = GLib.MainLoop()
    manager.connect('changed', lambda *a: loop.quit())
    GLib.timeout_add_seconds(60, loop.quit)
    data = Gtk.RecentData()
    data.mime_type = 'text/x-other'
    data.app_name = 'Other Program'
    data.app_exec = 'other %u'
    manager.add_full(GLib.filename_to_uri(sys.argv[2], None), data)
    loop.run()
else:
    manager = Gtk.RecentManager.get_default()
    print('items', len(manager.get_items()))
    for path in sys.argv[2:]:
        uri = GLib.filename_to_uri(path, None)
        if not manager.has_item(uri):
            print('missing', path)
            continue
        info = manager.lookup_item(uri)
        print('\t'.join(['found', path, info.get_mime_type(), ','.join(sorted(info.get_applications()))]))
)PY";
    QString m_dataHome, m_python, m_why = QStringLiteral("/usr/bin/python3 is not installed");
    bool m_available = false;
};

TEST_F(RecentFilesWindowTest, GtksReaderListsTheOpenedFilesBesideAnotherProgramsEntry)
{
    FixtureDir data;
    ScopedEnvironment env;
    // Set before systemRecentFiles() is called below, and the same folder the reader's child gets,
    // so both sides work on one store.
    env.set("XDG_DATA_HOME", data.nativePath() + "share");
    data.dir("share");
    GtkRecentReader gtk(data.path() + QStringLiteral("share"));
    // scripts/install-deps.sh test installs them; without them this is
    // no test of the format.
    ASSERT_TRUE(gtk.available()) << "GTK's reader cannot run here (python3-gi and gir1.2-gtk-3.0): "
                                 << gtk.why().toStdString();

    // Names whose URIs need escaping, so that GTK finds them only if the
    // entries are spelt as GLib spells them.
    dir.file("a & b's #1.txt", 5);
    ASSERT_TRUE(QImage(4, 4, QImage::Format_RGB32).save(dir.path() + QStringLiteral("写真 1.png")));
    dir.file("other.odt", 5);
    const QString other = dir.path() + QStringLiteral("other.odt");
    const QString wrote = gtk.run({QStringLiteral("write"), other});
    // The write mode prints nothing when it succeeds; any output is an error text.
    ASSERT_TRUE(wrote.trimmed().isEmpty()) << wrote.toStdString();

    // The foreign entry is already in the store, so the window has to add to an existing list
    // rather than start one.
    w.recent = platform::systemRecentFiles();
    w.restart();
    ASSERT_TRUE(w.show(dir.path()));
    for (const QString &name : {QStringLiteral("a & b's #1.txt"), QStringLiteral("写真 1.png")}) {
        w.form->folderView()->view()->selectOnlyRow(w.rowOf(name));
        w.form->ListView1DblClick();
        // Each opening is finished before the next, and the last before GTK reads the store.
        ASSERT_TRUE(w.settleWorkers());
    }

    const QString listed = gtk.run({QStringLiteral("read"), dir.path() + QStringLiteral("a & b's #1.txt"),
                                    dir.path() + QStringLiteral("写真 1.png"), other});
    const QStringList lines = listed.trimmed().split(u'\n');
    // Lines after the count follow the order of the paths passed in, not the store's. Two opened
    // files and the foreign entry make 3; had the window's writing dropped the latter, the count
    // would be 2 and the last line "missing".
    EXPECT_EQ(lines,
              (QStringList{
                  QStringLiteral("items 3"),
                  QStringLiteral("found\t%1a & b's #1.txt\ttext/plain\tZelk").arg(dir.path()),
                  QStringLiteral("found\t%1写真 1.png\timage/png\tZelk").arg(dir.path()),
                  QStringLiteral("found\t%1\ttext/x-other\tOther Program").arg(other),
              }))
        << listed.toStdString();
}

} // namespace
