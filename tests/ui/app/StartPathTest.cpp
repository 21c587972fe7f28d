// A folder or file named on the command line is shown at start.
#include "core/app/CommandLine.h"
#include "ui/listing/FileListView.h"
#include "core/platform/FileSystem.h"
#include "support/ui/Fixtures.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

using namespace zelk;
using namespace zelk::test;

namespace {

// Builds the main window on a start path with recording and fake services, then checks which
// folder it shows, which rows are listed or selected, and what messages it gave. Each test fills
// the fixture folder first, since the window begins listing as it is built. Two tests turn a
// command-line argument into a path with startPathFromArguments; the others hand the path over
// directly.
class StartPathTest : public ::testing::Test
{
protected:
    std::unique_ptr<TForm1> start(const QString &startPath)
    {
        PlatformServices services;
        services.desktop = std::make_shared<RecordingDesktop>();
        services.dialogs = dialogs;
        services.questions = dialogs;
        services.volumes = std::make_shared<FakeVolumes>();
        services.processes = std::make_shared<RecordingProcesses>();
        services.recent = std::make_shared<RecordingRecentFiles>();
        // The trash place looks at the fixture's trash only.
        services.trashSources = [home = QFile::encodeName(dir.path() + QStringLiteral("data"))] {
            // The encoded path is captured by value, so the callback still works when it is called
            // after this function has returned.
            TrashScanSource s;
            s.home = true;
            s.dataHome = home;
            return std::vector<TrashScanSource>{s};
        };
        auto form = std::make_unique<TForm1>(programDir.path() + QStringLiteral("Zelk"), services, nullptr, startPath);
        // The listing ends through the event loop, so rows may be read only after this wait. It is
        // an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form->folderView()->isListing(); }, 20000));
        return form;
    }
    static QStringList selected(const TForm1 &form)
    {
        QStringList names;
        // View rows are used directly as indexes into FileList.
        for (int row : form.folderView()->view()->selectedRows())
            names << form.FileList[size_t(row)].name;
        return names;
    }

    // Kept apart so that nothing written beside the program's path adds to the rows counted in
    // dir.
    FixtureDir programDir, dir;
    std::shared_ptr<RecordingDialogs> dialogs = std::make_shared<RecordingDialogs>();
};

TEST_F(StartPathTest, AFolderIsShown)
{
    dir.dir("my photos");
    dir.file("my photos/a.png");
    // As the desktop passes it: a file: URL.
    const QString path = startPathFromArguments({"file://" + QUrl::toPercentEncoding(dir.path() + "my photos", "/")},
                                                QStringLiteral("/"));
    // The space went in as %20, while "/" was excluded from the encoding; BasePath must have the
    // plain space back.
    auto form = start(path);
    EXPECT_EQ(form->BasePath, dir.path() + QStringLiteral("my photos/"));
    ASSERT_EQ(form->FileList.size(), 1u);
    EXPECT_EQ(form->FileList[0].name, QStringLiteral("a.png"));
    EXPECT_TRUE(dialogs->messages.isEmpty());
    // The history starts there.
    EXPECT_EQ(form->Navi->Count, 1);
}

TEST_F(StartPathTest, AFileShowsItsFolderWithTheFileSelected)
{
    dir.file("one.txt");
    dir.file("two.txt");
    dir.file("three.txt");
    auto form = start(dir.path() + QStringLiteral("two.txt"));
    EXPECT_EQ(form->BasePath, dir.path());
    EXPECT_EQ(form->FileList.size(), 3u);
    EXPECT_EQ(selected(*form), QStringList{QStringLiteral("two.txt")});
}

TEST_F(StartPathTest, TheTrashPlacesAddressShowsThePlace)
{
    dir.dir("data");
    dir.dir("data/Trash");
    dir.dir("data/Trash/files");
    dir.dir("data/Trash/info");
    dir.file("data/Trash/files/memo.txt");
    // The trash pairs files/memo.txt with info/memo.txt.trashinfo by name, so the two must match.
    dir.write("data/Trash/info/memo.txt.trashinfo",
              "[Trash Info]\nPath=/nowhere/memo.txt\nDeletionDate=2026-03-04T05:06:07\n");
    auto form = start(startPathFromArguments({"trash:///"}, QStringLiteral("/")));
    EXPECT_EQ(form->BasePath, QStringLiteral("trash:///"));
    ASSERT_EQ(form->FileList.size(), 1u);
    EXPECT_EQ(form->FileList[0].name, QStringLiteral("memo.txt"));
    EXPECT_TRUE(dialogs->messages.isEmpty());
}

TEST_F(StartPathTest, AMissingPathShowsTheVolumeRootAndSaysSo)
{
    auto form = start(dir.path() + QStringLiteral("gone/away"));
    // The root expected is that of the program's folder, not of the missing path.
    EXPECT_EQ(form->BasePath, platform::mountPointOf(programDir.path()));
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_TRUE(dialogs->messages[0].contains(QStringLiteral("gone/away")));
}

} // namespace
