// The serial-number rename: the number text, and the renames a click makes
// in a real window over a fixture folder.
#include "core/fileops/SerialNames.h"
#include "core/watch/plFolderWatcher.h"
#include "support/ui/Fixtures.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <climits>

using namespace zelk;
using zelk::test::FixtureDir;
using zelk::test::Window;

// Checks the number text by itself, then the renames that a click on serialRenam makes over a real
// folder. A RenameCase holds the files, the selection, the inputs and the expected names. make
// builds the folder, shows it, selects the rows and fills in the inputs, so it must come before
// any click. click presses the button and waits for the command and for the listing after it, and
// the test then compares disk and rows with the expected names. The tests at the end press the
// button themselves, because they look at the state right after the click or expect no renames.
TEST(SerialNumberText, PadsWithZerosAfterTheSign)
{
    // digits is a minimum that leaves the sign out: -7 with 2 gives "-07", and 123 with 2 stays
    // "123". Zero digits means no padding, yet 0 still gives "0".
    struct Case
    {
        // Wider than int, so that a count can run past INT_MAX: INT_MAX + 1 has ten digits and
        // gets two zeros to fill twelve.
        qint64 counter;
        int digits;
        const char *text;
    };
    const Case cases[] = {
        {0, 2, "00"},
        {7, 2, "07"},
        {123, 2, "123"},
        {-7, 2, "-07"},
        {-123, 2, "-123"},
        {0, 0, "0"},
        {42, 0, "42"},
        {-3, 0, "-3"},
        {5, 3, "005"},
        {1, 1, "1"},
        {INT_MIN, 2, "-2147483648"},
        {qint64(INT_MAX) + 1, 12, "002147483648"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(serialNumberText(c.counter, c.digits), QString::fromLatin1(c.text))
            << c.counter << " with " << c.digits << " digits";
    // A negative digit count gives no value at all, not an unpadded number.
    EXPECT_FALSE(serialNumberText(5, -1).has_value());
}

TEST(SerialNumberText, AHugeDigitCountStaysBounded)
{
    // No name can hold such a number; it must not cost gigabytes to find out.
    const auto text = serialNumberText(1, INT_MAX);
    ASSERT_TRUE(text.has_value());
    // Linux file systems commonly limit a name to 255 bytes, so a longer text stays unusable as a
    // name even though it is cut short.
    EXPECT_GT(text->size(), 255);
    EXPECT_LT(text->size(), 4096);
}

namespace {

// One click of "実行" in the serial group and what the folder holds after it.
struct RenameCase
{
    // Also becomes part of the gtest name, so it must be unique among the cases and hold only
    // letters, digits or underscores.
    const char *title;
    std::vector<const char *> files; // made in the folder ("name/" is a folder)
    std::vector<const char *> selected;
    const char *newName;
    int start;
    int digits;
    // True checks IsTail and gives "img01"; false checks RadioButton2 and gives "01img".
    bool numberAfter;
    std::vector<const char *> after; // the folder's names afterwards, sorted
};

// gtest prints parameters through this operator; without it a failure would show the struct as raw
// bytes.
std::ostream &operator<<(std::ostream &os, const RenameCase &c)
{
    return os << c.title;
}

QStringList namesOnDisk(const QString &folder)
{
    // Hidden is needed for names such as .bashrc, which entryList leaves out otherwise.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

QStringList toList(const std::vector<const char *> &names)
{
    QStringList list;
    for (const char *n : names)
        list << QString::fromUtf8(n);
    // Sorted by the same rule as namesOnDisk, so a case may list its names in any order.
    list.sort();
    return list;
}

// TEST_P and TEST_F share this fixture. GetParam is valid only under TEST_P, so make takes its
// case as an argument.
class SerialRenameTest : public ::testing::TestWithParam<RenameCase>
{
protected:
    void make(const RenameCase &c)
    {
        for (const char *f : c.files) {
            const QByteArray name(f);
            // "sub/" makes a folder named sub; any other entry becomes a file of 3 bytes.
            if (name.endsWith('/'))
                dir.dir(name.chopped(1));
            else
                dir.file(name, 3);
        }
        ASSERT_TRUE(w.show(dir.path()));
        QStringList selected;
        for (const char *s : c.selected)
            selected << QString::fromUtf8(s);
        w.selectNames(selected);
        w.form->NewNameEdit->setText(QString::fromUtf8(c.newName));
        // QSpinBox clamps a value to its range, so the cases with -1 rely on both boxes having a
        // minimum below zero.
        w.form->StartNoEdit->setValue(c.start);
        w.form->KetaEdit->setValue(c.digits);
        (c.numberAfter ? w.form->IsTail : w.form->RadioButton2)->setChecked(true);
    }
    // Clicks and waits for the renames and the one listing after them.
    void click()
    {
        QSignalSpy done(w.form.get(), &TForm1::fileCommandDone);
        QTest::mouseClick(w.form->serialRenam, Qt::LeftButton);
        // The count is looked at first, since wait() would miss a signal that was emitted during
        // the click.
        ASSERT_TRUE(done.count() > 0 || done.wait(10000));
        ASSERT_TRUE(w.settle());
    }

    Window w;
    FixtureDir dir;
};

} // namespace

TEST_P(SerialRenameTest, RenamesTheSelectionInListOrder)
{
    const RenameCase &c = GetParam();
    make(c);
    click();
    EXPECT_EQ(namesOnDisk(dir.path()), toList(c.after));
    // The list shows what the folder holds, and the watcher is back.
    QStringList rows = w.rowNames();
    rows.sort();
    // Comparing the rows as well catches a list left stale after the disk has changed.
    EXPECT_EQ(rows, toList(c.after));
    // Either mode will do, as a watcher may poll the folder instead of being notified.
    EXPECT_TRUE(w.form->plFolderWatcher1->isWatching() || w.form->plFolderWatcher1->isPolling());
    // Holds for the taken-name case too: skipping a file is not reported as an error.
    EXPECT_TRUE(w.dialogs->errors.isEmpty()) << w.dialogs->errors.join(u'\n').toStdString();
}

// Numbers follow the order of the rows, while the expected names are compared sorted. Starting at
// 9 without padding, a.txt becomes p9.txt and b.txt p10.txt, and as text p10 sorts before p9. In
// the folder case sub stands above a.txt in the list, so it takes 1 and the file takes 2. The
// suffix starts at the last dot: photo.2020.jpeg keeps only .jpeg, and .bashrc counts as suffix
// from its first character.
INSTANTIATE_TEST_SUITE_P(
    Cases, SerialRenameTest,
    ::testing::Values(
        RenameCase{"NumberAfterTheName",
                   {"a.jpg", "b.png", "c"},
                   {"a.jpg", "b.png", "c"},
                   "img",
                   1,
                   2,
                   true,
                   {"img01.jpg", "img02.png", "img03"}},
        RenameCase{"NumberBeforeTheName",
                   {"a.jpg", "b.png", "c"},
                   {"a.jpg", "b.png", "c"},
                   "img",
                   1,
                   2,
                   false,
                   {"01img.jpg", "02img.png", "03img"}},
        RenameCase{"UnselectedRowsTakeNoNumber",
                   {"a.jpg", "b.jpg", "c.jpg", "d.jpg"},
                   {"a.jpg", "c.jpg", "d.jpg"},
                   "x",
                   1,
                   2,
                   true,
                   {"b.jpg", "x01.jpg", "x02.jpg", "x03.jpg"}},
        // b.txt's new name is taken: b keeps its name, the number is used up,
        // and c still gets its own.
        RenameCase{"ATakenNameIsSkippedNotReplaced",
                   {"a.txt", "b.txt", "c.txt", "n2.txt"},
                   {"a.txt", "b.txt", "c.txt"},
                   "n",
                   1,
                   0,
                   true,
                   {"b.txt", "n1.txt", "n2.txt", "n3.txt"}},
        RenameCase{"ANameWithOnlyALeadingDotKeepsItWhole",
                   {".bashrc", "z.txt"},
                   {".bashrc"},
                   "cfg",
                   5,
                   2,
                   true,
                   {"cfg05.bashrc", "z.txt"}},
        RenameCase{"DigitCountZero", {"a.txt", "b.txt"}, {"a.txt", "b.txt"}, "p", 9, 0, true, {"p10.txt", "p9.txt"}},
        RenameCase{
            "DigitCountThree", {"a.txt", "b.txt"}, {"a.txt", "b.txt"}, "p", 9, 3, true, {"p009.txt", "p010.txt"}},
        RenameCase{"NegativeStart",
                   {"a.txt", "b.txt", "c.txt"},
                   {"a.txt", "b.txt", "c.txt"},
                   "p",
                   -1,
                   2,
                   true,
                   {"p-01.txt", "p00.txt", "p01.txt"}},
        // A folder takes its number like a file, with no suffix: "DIR" is its kind.
        RenameCase{"AFolderGetsNoSuffix", {"a.txt", "sub/"}, {"a.txt", "sub"}, "s", 1, 1, true, {"s1", "s2.txt"}},
        RenameCase{"TheLastDotDecides", {"photo.2020.jpeg"}, {"photo.2020.jpeg"}, "y", 0, 2, true, {"y00.jpeg"}}),
    [](const ::testing::TestParamInfo<RenameCase> &info) { return std::string(info.param.title); });

TEST_F(SerialRenameTest, AnEmptyNewNameDoesNothing)
{
    make({"", {"a.txt", "b.txt"}, {"a.txt", "b.txt"}, "", 1, 2, true, {}});
    // Created after make, so the listing that make causes is not counted.
    QSignalSpy shown(w.form.get(), &TForm1::folderShown);
    QTest::mouseClick(w.form->serialRenam, Qt::LeftButton);
    // Looked at straight after the click, without waiting: an empty name must not even begin a
    // listing.
    EXPECT_FALSE(w.form->folderView()->isListing());
    EXPECT_EQ(namesOnDisk(dir.path()), (QStringList{"a.txt", "b.txt"}));
    EXPECT_EQ(w.selectedNames(), (QStringList{"a.txt", "b.txt"}));
    EXPECT_TRUE(w.form->plFolderWatcher1->isWatching());
    EXPECT_EQ(shown.count(), 0);
}

TEST_F(SerialRenameTest, ANegativeDigitCountRenamesNothingAndSaysSo)
{
    make({"", {"a.txt", "b.txt"}, {"a.txt", "b.txt"}, "p", 1, -1, true, {}});
    QTest::mouseClick(w.form->serialRenam, Qt::LeftButton);
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(namesOnDisk(dir.path()), (QStringList{"a.txt", "b.txt"}));
    // One error for the whole click, although two files were selected.
    EXPECT_EQ(w.dialogs->errors.size(), 1);
    EXPECT_TRUE(w.form->plFolderWatcher1->isWatching());
}

TEST_F(SerialRenameTest, TheRenamesCauseOneListingAtTheEnd)
{
    make({"", {"a.txt", "b.txt", "c.txt", "d.txt"}, {"a.txt", "b.txt", "c.txt", "d.txt"}, "q", 1, 2, true, {}});
    QSignalSpy shown(w.form.get(), &TForm1::folderShown);
    QSignalSpy done(w.form.get(), &TForm1::fileCommandDone);
    QTest::mouseClick(w.form->serialRenam, Qt::LeftButton);
    // No change notice can list the folder while the renames run.
    EXPECT_FALSE(w.form->plFolderWatcher1->isWatching());
    // The click returns with the work merely started; the listing has to wait until the renames
    // are over.
    EXPECT_FALSE(w.form->folderView()->isListing());
    ASSERT_TRUE(done.count() > 0 || done.wait(10000));
    ASSERT_TRUE(w.settle());
    // Four renames, one listing: had each rename caused its own, the count would be higher.
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(w.rowNames(), (QStringList{"q01.txt", "q02.txt", "q03.txt", "q04.txt"}));
}
