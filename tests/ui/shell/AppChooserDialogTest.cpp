// The application chooser with a fixed list of applications that arrives
// when the test lets it.
#include "core/base/TaskRunner.h"
#include "ui/platform/OpenWith.h"
#include "ui/platform/SystemIcons.h"
#include "support/ui/Fixtures.h"

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "ui/shell/AppChooserDialog.h"

using namespace zelk;
using platform::AppEntry;

namespace {

// Answers all() with a fixed list, once the test opens the gate.
// Types into the box: key by key where QTest has keys for the text, else as
// an input method hands over composed text.
void type(QLineEdit *box, const QString &text)
{
    // One character outside ASCII sends the whole text through the input method: "プレーヤー" goes that
    // way, "editor" does not. Empty text counts as ASCII and types nothing.
    bool ascii = true;
    for (const QChar ch : text)
        ascii = ascii && ch.unicode() < 0x80;
    if (ascii) {
        QTest::keyClicks(box, text);
        return;
    }
    QInputMethodEvent event;
    event.setCommitString(text);
    // sendEvent delivers before it returns, so the event may live on the stack and the text is in
    // the box when type() ends.
    QCoreApplication::sendEvent(box, &event);
}

// QTest's double-click alone does not make a press the view remembers.
void doubleClick(QListWidget *list, QListWidgetItem *item)
{
    // visualItemRect is in viewport coordinates, which is why the mouse events go to the viewport
    // and not to the list itself.
    const QPoint at = list->visualItemRect(item).center();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// all() is called on a worker thread while the test thread opens the gate and reads the count, so
// m_open and m_asked are touched only under m_mutex. The other queries answer with nothing.
class FixedApplications final : public platform::Applications
{
public:
    QList<AppEntry> forType(const QString &) override { return {}; }
    QString defaultFor(const QString &) override { return {}; }
    QList<AppEntry> all() override
    {
        std::unique_lock lock(m_mutex);
        // Counted before the wait and under the lock. While the gate is shut, asked() can get the
        // lock only once the worker waits, so seeing 1 means the worker is held inside this call.
        ++m_asked;
        // The condition is tested first, so a gate opened earlier lets the call through at once,
        // and a wakeup without cause goes back to waiting.
        m_changed.wait(lock, [&] { return m_open; });
        return list;
    }
    bool launch(const QString &, const QStringList &, const QString &) override { return false; }

    // The gate never shuts again, so a second call changes nothing. Chooser counts on that: load()
    // opens it and the destructor opens it once more.
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        // Notified after the lock is released, so the woken worker does not have to wait for it
        // again.
        m_changed.notify_all();
    }
    int asked() const
    {
        std::lock_guard lock(m_mutex);
        return m_asked;
    }

    // The tests rely on this order, for example on row 2 being Web Browser. Some ids hold words
    // their names lack, such as "gimp" for Image Editor, which tells a match by id from one by
    // name.
    QList<AppEntry> list = {
        {"org.gnome.TextEditor.desktop", "Text Editor", "accessories-text-editor", "/usr/share/applications/a.desktop"},
        {"org.gimp.GIMP.desktop", "Image Editor", "applications-graphics", "/usr/share/applications/b.desktop"},
        {"firefox-esr.desktop", "Web Browser", "web-browser", "/usr/share/applications/c.desktop"},
        {"xterm.desktop", "XTerm", "utilities-terminal", "/usr/share/applications/d.desktop"},
        {"vlc.desktop", "メディアプレーヤー", "multimedia-video-player", "/usr/share/applications/e.desktop"},
    };

private:
    // Mutable because asked() is const and still has to lock.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_asked = 0;
};

// The filter hides rows and does not remove them, so count() stays the same and the hidden rows
// have to be skipped here.
QStringList shownNames(QListWidget *list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        if (!list->item(i)->isHidden())
            names << list->item(i)->text();
    return names;
}

// A chooser on a runner of its own, its parts found by name.
struct Chooser
{
    Chooser()
    {
        list = dialog->findChild<QListWidget *>(QStringLiteral("AppList"));
        filter = dialog->findChild<QLineEdit *>(QStringLiteral("AppFilter"));
        openButton = dialog->findChild<QPushButton *>(QStringLiteral("AppOpenButton"));
        cancelButton = dialog->findChild<QPushButton *>(QStringLiteral("AppCancelButton"));
        // An EXPECT, because an ASSERT contains a return that a constructor does not allow. A part
        // that was not found stays null.
        EXPECT_TRUE(list && filter && openButton && cancelButton);
    }
    ~Chooser()
    {
        // The order matters. A worker still held in all() could not end before the gate opens, and
        // the dialog was given a plain pointer to the runner, so it goes before the runner shuts
        // down.
        apps->open();
        dialog.reset();
        runner.shutdown(20000);
    }
    // Opens the dialog and lets the list arrive.
    bool load()
    {
        // The dialog asks for the list first and the gate opens after that. Waiting runs the event
        // loop, which lets the result reach the dialog; false means it did not come within 20
        // seconds.
        dialog->open();
        apps->open();
        return QTest::qWaitFor([&] { return dialog->isLoaded(); }, 20000);
    }

    // Members are built in the order they are declared: the dialog needs apps and the runner, and
    // the spy needs the dialog.
    std::shared_ptr<FixedApplications> apps = std::make_shared<FixedApplications>();
    TaskRunner runner;
    std::unique_ptr<AppChooserDialog> dialog = std::make_unique<AppChooserDialog>(apps, &runner);
    QSignalSpy chosen{dialog.get(), &AppChooserDialog::chosen};
    // These four belong to the dialog and dangle once it has been reset.
    QListWidget *list = nullptr;
    QLineEdit *filter = nullptr;
    QPushButton *openButton = nullptr;
    QPushButton *cancelButton = nullptr;
};

TEST(AppChooserDialog, SaysLoadingUntilTheListArrives)
{
    Chooser c;
    // Opened directly and not through load(), so the gate stays shut and the placeholder stays in
    // the list.
    c.dialog->open();
    EXPECT_EQ(c.dialog->windowTitle(), QStringLiteral("アプリケーションの選択"));
    EXPECT_EQ(c.filter->placeholderText(), QStringLiteral("検索"));
    EXPECT_EQ(c.openButton->text(), QStringLiteral("開く"));
    EXPECT_EQ(c.cancelButton->text(), QStringLiteral("キャンセル"));
    // From here on the worker is held inside all(), so the list cannot arrive in the middle of the
    // checks below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.apps->asked() == 1; }, 20000));
    EXPECT_EQ(zelk::test::items(c.list), QStringList{QStringLiteral("読み込み中…")});
    EXPECT_FALSE(c.openButton->isEnabled());
    // The placeholder is nothing to choose.
    doubleClick(c.list, c.list->item(0));
    QTest::keyClick(c.filter, Qt::Key_Return);
    EXPECT_EQ(c.chosen.count(), 0);
    EXPECT_TRUE(c.dialog->isVisible());

    // The spy listens before the gate opens, so the signal cannot go by unseen.
    QSignalSpy loaded(c.dialog.get(), &AppChooserDialog::loaded);
    c.apps->open();
    ASSERT_TRUE(loaded.wait(20000));
    EXPECT_EQ(zelk::test::items(c.list),
              (QStringList{"Text Editor", "Image Editor", "Web Browser", "XTerm", "メディアプレーヤー"}));
    EXPECT_EQ(c.list->item(1)->toolTip(), QStringLiteral("org.gimp.GIMP.desktop"));
    // Open is ready as soon as the list is there, without the test having picked a row.
    EXPECT_TRUE(c.openButton->isEnabled());
}

TEST(AppChooserDialog, FilterNarrowsByNameOrIdAsYouType)
{
    Chooser c;
    ASSERT_TRUE(c.load());
    // The cases run one after another in the same dialog, so they also show that rows hidden by
    // one filter come back: "gimp" leaves only Image Editor, and "FIREFOX" then has to bring up
    // Web Browser.
    const struct
    {
        const char *typed;
        QStringList shown;
    } cases[] = {
        {"", {"Text Editor", "Image Editor", "Web Browser", "XTerm", "メディアプレーヤー"}},
        {"editor", {"Text Editor", "Image Editor"}},
        {"EDITOR", {"Text Editor", "Image Editor"}},
        {"gimp", {"Image Editor"}},   // by id
        {"FIREFOX", {"Web Browser"}}, // by id, whatever the case
        {"プレーヤー", {"メディアプレーヤー"}},
        {"zzz", {}},
    };
    for (const auto &k : cases) {
        c.filter->clear();
        type(c.filter, QString::fromUtf8(k.typed));
        EXPECT_EQ(shownNames(c.list), k.shown) << k.typed;
        // The choice is always one of those shown; with none, nothing opens.
        QListWidgetItem *current = c.list->currentItem();
        if (k.shown.isEmpty()) {
            EXPECT_FALSE(c.openButton->isEnabled()) << k.typed;
            QTest::keyClick(c.filter, Qt::Key_Return);
            EXPECT_EQ(c.chosen.count(), 0);
        } else {
            // Stops here when nothing is current, since the next check uses the pointer.
            ASSERT_NE(current, nullptr) << k.typed;
            EXPECT_FALSE(current->isHidden()) << k.typed;
            EXPECT_TRUE(c.openButton->isEnabled()) << k.typed;
        }
    }
}

TEST(AppChooserDialog, ChoosingByDoubleClickOpenOrEnter)
{
    const struct
    {
        const char *how;
        const char *typed;
        // Only the double-click and open cases act on this row. In the enter cases the dialog's
        // own current row has to be the expected one, and the number merely passes the bounds
        // check.
        int row; // of those shown
        const char *id;
    } cases[] = {
        {"double-click", "", 2, "firefox-esr.desktop"},
        {"open", "", 3, "xterm.desktop"},
        {"open", "image", 0, "org.gimp.GIMP.desktop"},
        {"enter", "web", 0, "firefox-esr.desktop"},
        {"down and enter", "editor", 1, "org.gimp.GIMP.desktop"},
    };
    for (const auto &k : cases) {
        // A new chooser for each case, because a successful choice closes the dialog.
        Chooser c;
        ASSERT_TRUE(c.load());
        type(c.filter, QString::fromUtf8(k.typed));
        // Collects the visible items so that a row number counts these alone: with "image" typed,
        // row 0 is Image Editor, which is row 1 of the whole list.
        QList<QListWidgetItem *> shown;
        for (int i = 0; i < c.list->count(); ++i)
            if (!c.list->item(i)->isHidden())
                shown << c.list->item(i);
        ASSERT_LT(k.row, shown.size()) << k.how;
        const QString how = QLatin1String(k.how);
        if (how == u"double-click") {
            doubleClick(c.list, shown[k.row]);
        } else if (how == u"open") {
            c.list->setCurrentItem(shown[k.row]);
            QTest::mouseClick(c.openButton, Qt::LeftButton);
        } else if (how == u"enter") {
            QTest::keyClick(c.filter, Qt::Key_Return);
        } else {
            // The key goes to the filter box and still has to move the choice in the list.
            // "editor" shows two rows with the first one current, so one Down reaches Image
            // Editor.
            QTest::keyClick(c.filter, Qt::Key_Down);
            QTest::keyClick(c.filter, Qt::Key_Return);
        }
        // Fatal, because reading the first entry of an empty spy below would be out of range.
        ASSERT_EQ(c.chosen.count(), 1) << k.how << " " << k.typed;
        EXPECT_EQ(c.chosen.at(0).at(0).toString(), QLatin1String(k.id)) << k.how;
        EXPECT_EQ(c.dialog->chosenId(), QLatin1String(k.id)) << k.how;
        EXPECT_EQ(c.dialog->result(), QDialog::Accepted) << k.how;
        EXPECT_FALSE(c.dialog->isVisible()) << k.how;
    }
}

TEST(AppChooserDialog, CancelChoosesNothing)
{
    for (const bool byEscape : {false, true}) {
        Chooser c;
        ASSERT_TRUE(c.load());
        // Makes a row current first, so the empty chosenId below shows that a current row is not
        // yet a choice.
        c.list->setCurrentRow(1);
        if (byEscape)
            QTest::keyClick(c.filter, Qt::Key_Escape);
        else
            QTest::mouseClick(c.cancelButton, Qt::LeftButton);
        EXPECT_EQ(c.chosen.count(), 0);
        EXPECT_EQ(c.dialog->result(), QDialog::Rejected);
        EXPECT_FALSE(c.dialog->isVisible());
        EXPECT_TRUE(c.dialog->chosenId().isEmpty());
    }
}

TEST(AppChooserDialog, ClosingBeforeTheListArrivesDropsIt)
{
    Chooser c;
    c.dialog->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.apps->asked() == 1; }, 20000));
    c.dialog->reject();
    // Cancelled, though its worker is still inside all().
    EXPECT_EQ(c.runner.activeWithPrefix(QStringLiteral("appchooser:")), 0);
    // The two counts differ on purpose here: the cancelled task no longer counts as active, but
    // its thread lives until all() returns.
    EXPECT_EQ(c.runner.liveThreads(), 1);
    c.apps->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.runner.liveThreads() == 0; }, 20000));
    // Delivers whatever the finished worker may have posted. Without it the checks below could
    // pass merely because a late result had not been handled yet.
    QCoreApplication::processEvents();
    EXPECT_FALSE(c.dialog->isLoaded());
    EXPECT_EQ(zelk::test::items(c.list), QStringList{QStringLiteral("読み込み中…")});
    EXPECT_EQ(c.chosen.count(), 0);
}

// A picture of the dialog, when ZELK_SHOTS_DIR names a folder (run under
// Xvfb to see the real thing).
TEST(AppChooserDialog, Picture)
{
    const QString dir = qEnvironmentVariable("ZELK_SHOTS_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "ZELK_SHOTS_DIR names no folder";
    platform::SystemIcons::ensureTheme();
    Chooser c;
    ASSERT_TRUE(c.load());
    QTest::keyClicks(c.filter, QStringLiteral("e"));
    // Counts the whole list, hidden rows included, so this is Image Editor, whose name contains
    // the typed "e".
    c.list->setCurrentRow(1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(c.dialog->grab().save(dir + QStringLiteral("/issue19-app-chooser.png")));
}

} // namespace
