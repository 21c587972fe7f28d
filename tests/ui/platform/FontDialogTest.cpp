// The font dialog keeps the weight and slant chosen when another family is
// picked, and the size it shows is the size it gives.
#include "ui/platform/FontDialog.h"

#include <QFontDatabase>
#include <QListView>

#include <gtest/gtest.h>

using zelk::platform::FontDialog;

namespace {

// The dialog's lists, in the order Qt lays them out: families, styles, sizes.
QList<QListView *> lists(FontDialog &dialog)
{
    return dialog.findChildren<QListView *>();
}

// Picks `text` in a list as a click would.
bool pick(QListView *list, const QString &text)
{
    const QAbstractItemModel *model = list->model();
    for (int i = 0; i < model->rowCount(); ++i) {
        if (model->index(i, 0).data().toString() == text) {
            list->setCurrentIndex(model->index(i, 0));
            return true;
        }
    }
    return false;
}

QString currentText(QListView *list)
{
    return list->currentIndex().data().toString();
}

TEST(FontDialog, AnotherFamilyKeepsTheStyleChosenSoFar)
{
    for (const char *family : {"Noto Sans CJK JP", "DejaVu Sans", "DejaVu Serif"})
        ASSERT_TRUE(QFontDatabase::hasFamily(QString::fromUtf8(family)))
            << family << " missing (scripts/install-deps.sh installs fonts-noto-cjk and fonts-dejavu-core)";
    const struct
    {
        const char *from, *fromStyle, *to;
        const char *style; // the style the new family offers for it
        bool bold, italic;
    } cases[] = {
        // Qt's dialog would take DejaVu Sans's first style, "Oblique".
        {"Noto Sans CJK JP", "Regular", "DejaVu Sans", "Book", false, false},
        {"Noto Sans CJK JP", "Bold", "DejaVu Sans", "Bold", true, false},
        {"DejaVu Sans", "Oblique", "DejaVu Serif", "Italic", false, true},
        {"DejaVu Serif", "Bold Italic", "DejaVu Sans", "Bold Oblique", true, true},
        {"DejaVu Sans", "Bold Oblique", "Noto Sans CJK JP", "Bold", true, false}, // no slanted style there
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + c.fromStyle + " -> " + c.to);
        FontDialog dialog(QFontDatabase::font(QString::fromUtf8(c.from), QString::fromUtf8(c.fromStyle), 11));
        const QList<QListView *> l = lists(dialog);
        ASSERT_EQ(l.size(), 3);
        ASSERT_EQ(currentText(l[1]), QString::fromUtf8(c.fromStyle));
        ASSERT_TRUE(pick(l[0], QString::fromUtf8(c.to)));
        EXPECT_EQ(currentText(l[1]), QString::fromUtf8(c.style));
        const QFont chosen = dialog.currentFont();
        EXPECT_EQ(chosen.family(), QString::fromUtf8(c.to));
        EXPECT_EQ(chosen.bold(), c.bold);
        EXPECT_EQ(chosen.italic(), c.italic);
        EXPECT_EQ(chosen.pointSize(), 11);
    }
}

TEST(FontDialog, TheSizePickedIsTheSizeGiven)
{
    FontDialog dialog(QFontDatabase::font(QStringLiteral("DejaVu Sans"), QStringLiteral("Book"), 10));
    const QList<QListView *> l = lists(dialog);
    ASSERT_EQ(l.size(), 3);
    ASSERT_TRUE(pick(l[2], QStringLiteral("14")));
    EXPECT_EQ(dialog.currentFont().pointSize(), 14);
    // A style picked by the user is the user's: it stays when the size changes.
    ASSERT_TRUE(pick(l[1], QStringLiteral("Oblique")));
    ASSERT_TRUE(pick(l[2], QStringLiteral("16")));
    EXPECT_TRUE(dialog.currentFont().italic());
    EXPECT_EQ(dialog.currentFont().pointSize(), 16);
}

} // namespace
