// The size chosen in the font dialog: the lists take it at once, and it
// comes back at the next start, at whatever scale the window has.
#include "ui/listing/FileListView.h"
#include "ui/navigation/SmartPath.h"
#include "ui/settings/Styles.h"
#include "support/ui/Fixtures.h"

#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cmath>

using namespace zelk;
using zelk::test::readFile;
using zelk::test::Window;

namespace {

// The lists that take the dialog's name and size.
QList<QWidget *> sizedByTheDialog(TForm1 &f)
{
    return {f.folderView()->view(), f.TreeView1, f.FavListBox, f.PageControl1, f.rkSmartPath1};
}

class FontSizeTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        applyStyle(QStringLiteral("Glow"));
        setStyleScale(1.0);
    }
};

TEST_F(FontSizeTest, TheChosenSizeTakesEffectAndSurvivesARestart)
{
    const struct
    {
        int scale;  // of the window when the size is chosen
        int points; // chosen in the dialog (at that scale)
        int saved;  // in the settings file: the size at 100 %
    } cases[] = {{96, 14, 14}, {120, 15, 12}, {144, 9, 6}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scale);
        Window w;
        ASSERT_TRUE(w.settle());
        {
            TForm1 &f = *w.form;
            f.SpinEdit1->setValue(c.scale);
            QFont chosen(QStringLiteral("DejaVu Sans"));
            chosen.setPointSize(c.points);
            w.dialogs->font = platform::Dialogs::FontChoice{chosen, Qt::black};
            f.selectFontClick();
            for (QWidget *list : sizedByTheDialog(f)) {
                EXPECT_EQ(list->font().pointSizeF(), c.points) << list->objectName().toStdString();
                EXPECT_EQ(list->font().family(), QStringLiteral("DejaVu Sans")) << list->objectName().toStdString();
            }
            // The bar grows with its text.
            EXPECT_GE(f.rkSmartPath1->height(), f.rkSmartPath1->fontMetrics().height());
            ASSERT_TRUE(f.close());
        }
        QList<QByteArray> lines;
        for (const QByteArray &line : readFile(w.settingsFile()).split('\n'))
            lines << line.trimmed();
        EXPECT_TRUE(lines.contains("Font.Size=" + QByteArray::number(c.saved)));
        applyStyle(QStringLiteral("Glow"));
        w.restart();
        ASSERT_TRUE(w.settle());
        TForm1 &f = *w.form;
        EXPECT_EQ(f.ScaleValue, c.scale);
        for (QWidget *list : sizedByTheDialog(f))
            EXPECT_NEAR(list->font().pointSizeF(), c.points, 0.01) << list->objectName().toStdString();
    }
}

// No size chosen: the lists keep the size the window is made with, start
// after start, at any scale.
TEST_F(FontSizeTest, WithoutAChoiceTheDesignedSizeStays)
{
    for (const int scale : {96, 120}) {
        SCOPED_TRACE(scale);
        Window w;
        ASSERT_TRUE(w.settle());
        w.form->SpinEdit1->setValue(scale);
        const double designed = w.form->folderView()->view()->font().pointSizeF();
        for (int start = 0; start < 3; ++start) {
            ASSERT_TRUE(w.form->close());
            w.restart();
            ASSERT_TRUE(w.settle());
            EXPECT_NEAR(w.form->folderView()->view()->font().pointSizeF(), designed, 0.01) << start;
        }
    }
}

} // namespace
