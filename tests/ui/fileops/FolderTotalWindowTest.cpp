// The folder total through a real window: the button, the label, a second
// click and navigation while a count is under way.
#include "core/base/TaskRunner.h"
#include "support/core/TreeTotals.h"
#include "core/text/SizeText.h"
#include "support/ui/Fixtures.h"
#include "support/core/SlowReaders.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace zelk;
using zelk::test::FixtureDir;
using zelk::test::physicalTotal;
using zelk::test::Window;

namespace {

QString totalText(qint64 bytes)
{
    return QStringLiteral("合計: ") + FormatSize(bytes);
}

// The real reader, except that the first count to read one folder is held
// there until released, as a slow share would hold it; later counts pass.
class HoldFirstCount final : public platform::DirectoryReader, public test::PathGate
{
public:
    explicit HoldFirstCount(QByteArray folder) : m_folder(std::move(folder)) { block(QString::fromUtf8(m_folder)); }

    bool read(const QString &path, const std::function<bool(const QString &)> &wanted,
              const std::function<void(platform::DirEntry &)> &visit, const std::atomic_bool &cancel) override
    {
        return platform::systemDirectoryReader()->read(path, wanted, visit, cancel);
    }
    bool readSizes(const QByteArray &path, platform::FolderSizes &out,
                   const std::function<bool(quint64, quint64)> &enter, const std::atomic_bool &cancel) override
    {
        if (path == m_folder && !m_held.exchange(true))
            pass(QString::fromUtf8(path));
        return platform::systemDirectoryReader()->readSizes(path, out, enter, cancel);
    }

private:
    QByteArray m_folder;
    std::atomic_bool m_held{false};
};

void openTotalTab(TForm1 &form)
{
    form.PageControl1->setCurrentWidget(form.TabSheet2);
}

TEST(FolderTotalWindow, ShowsRunningAtOnceThenTheTotalOfTheShownFolderHiddenFilesIncluded)
{
    Window w;
    ASSERT_TRUE(w.settle());
    FixtureDir dir;
    dir.file("a.txt", 1234);
    dir.file(".dot", 5);
    dir.dir("sub");
    dir.file("sub/listed-hidden", 2000);
    test::writeFile(dir.path() + "sub/.hidden", "listed-hidden\n");
    dir.dir("sub/deeper");
    dir.file("sub/deeper/c", 70000);
    dir.symlink("sub", "link-to-sub"); // the same folder once more: counted once
    // The list hides hidden entries; the count does not.
    w.form->AllFileCheck->setChecked(false);
    ASSERT_TRUE(w.show(dir.path()));
    ASSERT_FALSE(w.rowNames().contains(QStringLiteral(".dot")));
    openTotalTab(*w.form);

    w.form->TotalFileSizeBtn->click();
    EXPECT_EQ(w.form->TotalLabel->text(), QStringLiteral("実行中..."));
    const QString expected = totalText(physicalTotal(dir.nativePath()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.form->TotalLabel->text() == expected; }, 20000))
        << w.form->TotalLabel->text().toStdString() << " instead of " << expected.toStdString();
}

TEST(FolderTotalWindow, AnEmptyFolderGivesTheSizeTextOfZero)
{
    Window w;
    ASSERT_TRUE(w.settle());
    FixtureDir dir;
    ASSERT_TRUE(w.show(dir.path()));
    w.form->TotalFileSizeBtn->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.form->TotalLabel->text() == totalText(0); }, 20000))
        << w.form->TotalLabel->text().toStdString();
}

// A second click is a run of its own, navigation stops neither, and the
// label shows the text of the run that ends last: here the first, held back
// until a file had been added to the folder it was waiting for.
TEST(FolderTotalWindow, ASecondClickIsASecondRunAndNavigationStopsNeither)
{
    FixtureDir a, b;
    a.file("g", 10);
    a.dir("sub");
    a.file("sub/f", 100);
    b.file("h", 7);
    auto reader = std::make_shared<HoldFirstCount>(a.nativePath() + "sub");
    Window w(reader);
    ASSERT_TRUE(w.settle());
    ASSERT_TRUE(w.show(a.path()));
    openTotalTab(*w.form);

    w.form->TotalFileSizeBtn->click();
    EXPECT_EQ(w.form->TotalLabel->text(), QStringLiteral("実行中..."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader->waiting() == 1; }, 20000));

    w.form->TotalFileSizeBtn->click();
    EXPECT_EQ(w.form->TotalLabel->text(), QStringLiteral("実行中..."));
    const QString before = totalText(physicalTotal(a.nativePath()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.form->TotalLabel->text() == before; }, 20000))
        << w.form->TotalLabel->text().toStdString();

    // Elsewhere now; the label keeps its text and the first count goes on.
    ASSERT_TRUE(w.show(b.path()));
    EXPECT_EQ(w.form->TotalLabel->text(), before);
    EXPECT_EQ(w.form->taskRunner()->activeWithPrefix(QStringLiteral("total:")), 1);

    a.file("sub/late", 5000);
    reader->release();
    const QString after = totalText(physicalTotal(a.nativePath()));
    ASSERT_NE(after, before);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.form->TotalLabel->text() == after; }, 20000))
        << w.form->TotalLabel->text().toStdString();
    EXPECT_TRUE(w.settleWorkers());
}

// Closing the window while a count hangs leaves the count behind; when the
// folder answers at last, the count ends without reaching for the window.
TEST(FolderTotalWindow, ClosingWhileACountHangsLeavesItBehindHarmlessly)
{
    FixtureDir a;
    a.dir("sub");
    a.file("sub/f", 100);
    auto reader = std::make_shared<HoldFirstCount>(a.nativePath() + "sub");
    {
        Window w(reader);
        ASSERT_TRUE(w.settle());
        ASSERT_TRUE(w.show(a.path()));
        w.form->TotalFileSizeBtn->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return reader->waiting() == 1; }, 20000));
        w.form.reset();
    }
    reader->release();
    // The held read returns and its count ends; nothing of the window is left
    // to reach, which the sanitizers would report.
    EXPECT_TRUE(QTest::qWaitFor([&] { return reader.use_count() == 1; }, 20000));
}

} // namespace
