// Qt's own buttons and dialogs speak Japanese, as the rest of the window.
#include "ui/listing/FileListView.h"
#include "ui/fileops/FileOpQuestions.h"
#include "ui/platform/Dialogs.h"
#include "ui/platform/FontDialog.h"
#include "ui/platform/Translations.h"
#include "support/ui/Fixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

using namespace zelk;
using zelk::test::FixtureDir;
using zelk::test::Window;

namespace {

// A button's text as it reads: without the mark of its shortcut letter
// ("はい(&Y)" reads はい, with Y underlined as on Windows).
QString reads(const QString &text)
{
    QString t = text;
    t.remove(QRegularExpression(QStringLiteral("\\(&.\\)$")));
    t.remove(u'&');
    return t;
}

QStringList buttonTexts(QWidget *box)
{
    QStringList texts;
    for (QAbstractButton *b : box->findChildren<QAbstractButton *>())
        if (b->isVisible() && !b->text().isEmpty())
            texts << reads(b->text());
    texts.sort();
    return texts;
}

QAbstractButton *buttonReading(QWidget *box, const QString &text)
{
    for (QAbstractButton *b : box->findChildren<QAbstractButton *>())
        if (b->isVisible() && reads(b->text()) == text)
            return b;
    return nullptr;
}

// Saves a picture of the screen while a box is open, when asked to.
void shoot(const char *name)
{
    const QString dir = qEnvironmentVariable("ZELK_SHOTS_DIR");
    if (dir.isEmpty())
        return;
    QApplication::processEvents();
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->grabWindow(0).save(dir + u'/' + QLatin1String(name)));
}

// Runs `open`, which opens a modal box and returns when it closes, and
// hands the box to `answer` as soon as it is open (the box's own event loop
// runs the check; no time is waited).
void whenOpen(const std::function<void()> &open, const std::function<void(QWidget *)> &answer)
{
    bool answered = false;
    QTimer check;
    check.setInterval(0);
    QObject::connect(&check, &QTimer::timeout, [&] {
        QWidget *box = QApplication::activeModalWidget();
        if (answered || !box || !box->isVisible())
            return;
        answered = true;
        check.stop();
        answer(box);
    });
    check.start();
    open();
    EXPECT_TRUE(answered) << "no box opened";
}

class QtTranslationsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(platform::installQtTranslations()) << "qt6-translations-l10n missing"; }
    void TearDown() override { platform::removeQtTranslations(); }
};

TEST_F(QtTranslationsTest, TheBoxesButtonsReadJapanese)
{
    const auto dialogs = platform::systemDialogs();
    const struct
    {
        const char *title;
        std::function<void()> open;
        QStringList buttons; // as they read, sorted
        const char *click;
    } cases[] = {
        {"question",
         [&] { EXPECT_FALSE(dialogs->question(nullptr, QStringLiteral("よろしいですか？"))); },
         {"いいえ", "はい"},
         "いいえ"},
        {"confirmation of a permanent delete",
         [&] {
             FileOpQuestion q;
             q.kind = FileOpQuestion::ConfirmDelete;
             q.path = QStringLiteral("/tmp/report2.txt");
             q.count = 1;
             // The question opens without waiting; the answer comes when a button is pressed.
             std::optional<FileOpAnswer> answer;
             systemFileOpQuestioner()->ask(nullptr, q, [&](FileOpAnswer a) { answer = a; });
             ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 20000));
             EXPECT_EQ(answer->choice, FileOpAnswer::Delete);
         },
         {"いいえ", "はい"},
         "はい"},
        {"input box",
         [&] {
             EXPECT_EQ(dialogs->input(nullptr, QStringLiteral("名前の変更"), QStringLiteral("新しい名前"),
                                      QStringLiteral("report2.txt")),
                       std::optional<QString>(QStringLiteral("report3.txt")));
         },
         {"OK", "キャンセル"},
         "OK"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        whenOpen(c.open, [&](QWidget *box) {
            EXPECT_EQ(buttonTexts(box), c.buttons);
            if (auto *edit = box->findChild<QLineEdit *>())
                edit->setText(QStringLiteral("report3.txt"));
            QAbstractButton *button = buttonReading(box, QString::fromUtf8(c.click));
            ASSERT_NE(button, nullptr);
            button->click();
        });
    }
}

TEST_F(QtTranslationsTest, TheFontDialogSpeaksJapanese)
{
    platform::FontDialog dialog(QApplication::font());
    QStringList labels;
    for (QLabel *label : dialog.findChildren<QLabel *>())
        labels << reads(label->text());
    EXPECT_TRUE(labels.contains(QStringLiteral("フォント"))) << labels.join(u'|').toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("サイズ"))) << labels.join(u'|').toStdString();
    EXPECT_FALSE(labels.contains(QStringLiteral("Font")));
    EXPECT_FALSE(labels.contains(QStringLiteral("Size")));
    QDialogButtonBox *buttons = dialog.findChild<QDialogButtonBox *>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(reads(buttons->button(QDialogButtonBox::Cancel)->text()), QStringLiteral("キャンセル"));
}

// With Qt's texts in Japanese, a font without a style name still opens on
// its own upright style (Qt would look for a translated "Normal").
TEST_F(QtTranslationsTest, TheFontDialogOpensOnTheFontsOwnStyle)
{
    for (const char *family : {"DejaVu Sans", "Noto Sans CJK JP"}) {
        SCOPED_TRACE(family);
        platform::FontDialog dialog(QFont(QString::fromUtf8(family), 11));
        EXPECT_EQ(dialog.currentFont().family(), QString::fromUtf8(family));
        EXPECT_FALSE(dialog.currentFont().italic());
        EXPECT_FALSE(dialog.currentFont().bold());
        EXPECT_EQ(dialog.currentFont().pointSize(), 11);
    }
}

// The whole way: Shift+Delete in the list asks before deleting, in
// Japanese, and いいえ keeps the file.
TEST_F(QtTranslationsTest, ShiftDeleteAsksWithJapaneseButtons)
{
    FixtureDir dir;
    dir.file("report1.txt", 100);
    dir.file("report2.txt", 200);
    Window w;
    ASSERT_TRUE(w.settle());
    PlatformServices services;
    services.dialogs = platform::systemDialogs();
    services.volumes = w.volumes;
    services.processes = w.processes;
    services.desktop = w.desktop;
    services.recent = w.recent;
    w.form.reset();
    w.form = std::make_unique<TForm1>(w.programDir.path() + QStringLiteral("Zelk"), services);
    w.form->resize(900, 600);
    w.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.form.get()));
    ASSERT_TRUE(w.settle());
    ASSERT_TRUE(w.show(dir.path()));
    w.selectNames({QStringLiteral("report2.txt")});
    auto *list = w.form->folderView()->view()->reportView();
    list->setFocus();

    bool asked = false;
    QTimer check;
    check.setInterval(0);
    QObject::connect(&check, &QTimer::timeout, [&] {
        QWidget *box = QApplication::activeModalWidget();
        if (asked || !box || !box->isVisible())
            return;
        asked = true;
        check.stop();
        EXPECT_EQ(buttonTexts(box), (QStringList{"いいえ", "はい"}));
        shoot("delete-confirmation.png");
        QAbstractButton *no = buttonReading(box, QStringLiteral("いいえ"));
        ASSERT_NE(no, nullptr);
        no->click();
    });
    check.start();
    QTest::keyClick(list, Qt::Key_Delete, Qt::ShiftModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked && w.form->runningFileOperations() == 0; }, 20000));
    ASSERT_TRUE(w.settleWorkers());
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("report2.txt")));
}

} // namespace
