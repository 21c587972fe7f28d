// The context-menu component against handlers of the test's own: what it
// asks, in which order, how it tidies the menu, what it runs.
#include "ui/shell/plContextMenu.h"
#include "support/ui/MenuDriver.h"
#include "support/core/QtPrinters.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

using namespace zelk;
using namespace zelk::test;

namespace {

// One menu entry as a handler would add it. Captions are UTF-8 with & before the mnemonic; for a
// separator the offset and verb mean nothing.
struct Item
{
    const char *caption; // "-" for a separator
    int offset;
    const char *verb;
};

// Logs its calls as "name:query:first id:flags" and "name:invoke:offset:verb". The log is the
// shell's and is held by reference, so entries of several handlers and of the hooks form one
// sequence, and the shell has to outlive its handlers.
class FakeHandler final : public ContextMenuHandler
{
public:
    FakeHandler(QStringList &log, QList<Item> items, QString name, bool result = true)
        : m_log(log), m_items(std::move(items)), m_name(std::move(name)), m_result(result)
    {}
    bool queryContextMenu(QMenu *menu, int index, int idFirst, int, unsigned flags) override
    {
        m_log << QStringLiteral("%1:query:%2:%3").arg(m_name).arg(idFirst).arg(flags);
        // value() gives null for an index past the end, and inserting before null appends.
        QAction *before = menu->actions().value(index);
        QMenu *into = menu;
        // The "new" handler puts its items into a submenu. The position found above belongs to the
        // outer menu, so it is cleared and the items are appended to the submenu.
        if (m_name == QLatin1String("new")) {
            into = new QMenu(QStringLiteral("新規作成(&W)"), menu);
            menu->insertMenu(before, into);
            before = nullptr;
        }
        for (const Item &i : m_items) {
            if (QByteArray(i.caption) == "-") {
                into->insertSeparator(before);
                continue;
            }
            auto *a = new QAction(QString::fromUtf8(i.caption), into);
            // The id comes from the offset, not from the position: with a first id of 1, offset 32
            // becomes 33. Separators get no id.
            a->setData(idFirst + i.offset);
            into->insertAction(before, a);
        }
        // The items have been added even when this is false, so a handler that refuses leaves
        // something for the menu to clear away.
        return fill;
    }
    QString commandVerb(int offset) const override
    {
        // Separators carry offset 0 just like the open item, so they are skipped, or one of them
        // could answer with an empty verb.
        for (const Item &i : m_items)
            if (i.offset == offset && QByteArray(i.caption) != "-")
                return QString::fromLatin1(i.verb);
        return {};
    }
    bool invokeCommand(int offset, const QByteArray &verb) override
    {
        // The verb is logged as it was passed: empty for an item chosen in the menu, filled in
        // when InvokeCommand ran it.
        m_log << QStringLiteral("%1:invoke:%2:%3").arg(m_name).arg(offset).arg(QString::fromLatin1(verb));
        return m_result;
    }
    bool fill = true;

private:
    QStringList &m_log;
    QList<Item> m_items;
    QString m_name;
    bool m_result;
};

// Makes a new handler for each request and gives it a copy of the items, so a test has to change
// the fields before it calls Popup or InvokeCommand.
class FakeShell final : public ContextMenuShell
{
public:
    std::unique_ptr<ContextMenuHandler> handlerFor(const QString &directory, const QStringList &files) override
    {
        // Logged before haveMain is looked at, so the request shows up even when no handler is
        // handed out.
        log << QStringLiteral("handlerFor:%1:%2").arg(directory, files.join(u','));
        if (!haveMain)
            return nullptr;
        auto h = std::make_unique<FakeHandler>(log, mainItems, QStringLiteral("main"), invokeResult);
        h->fill = mainFills;
        return h;
    }
    std::unique_ptr<ContextMenuHandler> newMenuFor(const QString &directory) override
    {
        log << QStringLiteral("newMenuFor:%1").arg(directory);
        return std::make_unique<FakeHandler>(log, newItems, QStringLiteral("new"));
    }
    QStringList log;
    // The offsets are neither consecutive nor rising, so an id worked out from the position in the
    // menu would not match.
    QList<Item> mainItems{{"開く(&O)", 0, "open"},
                          {"-", 0, ""},
                          {"ZIP", 32, "compress"},
                          {"-", 0, ""},
                          {"プロパティ(&R)", 19, "properties"}};
    QList<Item> newItems{{"フォルダー(&F)", 300, "newfolder"}, {"テキスト(&T)", 301, "newfile"}};
    bool haveMain = true;
    bool mainFills = true;
    bool invokeResult = true;
};

struct MenuFixture
{
    // Declared before the menu, which is built from it, and before log, which refers into it. The
    // hooks write to that same log.
    std::shared_ptr<FakeShell> shell = std::make_shared<FakeShell>();
    TplContextMenu menu{shell};
    QStringList &log = shell->log;

    MenuFixture()
    {
        menu.Directory = QStringLiteral("/home/u/docs/");
        menu.OnPopup = [this](TplContextMenu *) { log << QStringLiteral("popup"); };
        menu.OnBeforeContextShowMenu = [this](TplContextMenu *, QMenu *) { log << QStringLiteral("show"); };
        // invoke is an out parameter: setting it to false keeps the command from reaching the
        // handler.
        menu.OnBeforeContextInvoke = [this](TplContextMenu *, int id, const QString &verb, bool &invoke) {
            log << QStringLiteral("before-invoke:%1:%2").arg(id).arg(verb);
            invoke = invokeFlag;
        };
        // The verb and id are set by the time the menu closes. Nothing chosen reads "close::0".
        menu.OnContextMenuClose = [this](TplContextMenu *m) {
            log << QStringLiteral("close:%1:%2").arg(m->VerbNameStr()).arg(m->VerbCmdID());
        };
    }
    bool invokeFlag = true;
};

} // namespace

TEST(TplContextMenu, ChoosingAnItemRunsTheHooksInOrder)
{
    MenuFixture f;
    f.menu.Files = QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")};
    QStringList shown;
    // Popup returns only after the menu has closed, so what is to happen in the open menu has to
    // be set up beforehand.
    whenMenuOpens([&](QMenu *m) {
        shown = captions(m);
        choose(m, findItem(m, QStringLiteral("ZIP")));
    });
    f.menu.Popup(10, 10);
    EXPECT_EQ(shown, (QStringList{"開く(&O)", "-", "ZIP", "-", "プロパティ(&R)"}));
    // The command id of offset 32 in a menu without items of its own is 33.
    EXPECT_EQ(f.log,
              (QStringList{"popup", "handlerFor:/home/u/docs/:a.txt,b.txt", "main:query:1:20", "show",
                           "before-invoke:33:compress", "main:invoke:32:", "close:compress:33"}));
    EXPECT_EQ(f.menu.VerbNameStr(), QStringLiteral("compress"));
    EXPECT_EQ(f.menu.VerbCmdID(), 33);
    EXPECT_TRUE(f.menu.actions().isEmpty()) << "the handlers' items stay behind";
}

TEST(TplContextMenu, FlagsFollowTheOptions)
{
    struct Case
    {
        TplContextShowFlags options;
        unsigned flags;
    };
    // The options add up to a bit mask. Having csf_CANRENAME in the set turns 4 into 0x14, so it
    // is worth 0x10. The log writes the mask in decimal, which makes 0x14 the 20 seen in the other
    // tests.
    const Case cases[] = {
        {{csf_NORMAL}, 0},
        {{csf_NORMAL, csf_EXPLORE, csf_CREATENEW}, 4},
        {{csf_EXPLORE, csf_CANRENAME, csf_CREATENEW}, 0x14},
        {{csf_DEFAULTONLY}, 1},
    };
    for (const Case &c : cases) {
        MenuFixture f;
        f.menu.Files = QStringList{QStringLiteral("a.txt")};
        f.menu.MenuOptions = c.options;
        whenMenuOpens([](QMenu *m) { dismiss(m); });
        f.menu.Popup(0, 0);
        EXPECT_TRUE(f.log.contains(QStringLiteral("main:query:1:%1").arg(c.flags))) << f.log.join(u' ').toStdString();
    }
}

TEST(TplContextMenu, EscapeRunsNothing)
{
    MenuFixture f;
    f.menu.Files = QStringList{QStringLiteral("a.txt")};
    whenMenuOpens([](QMenu *m) { dismiss(m); });
    f.menu.Popup(0, 0);
    // "invoke" is part of both "before-invoke" and "main:invoke", so an empty result means that
    // neither the hook nor the handler was called.
    EXPECT_EQ(f.log.filter(QStringLiteral("invoke")), QStringList{});
    // Closing is reported even though nothing was chosen, with an empty verb and id 0.
    EXPECT_EQ(f.log.back(), QStringLiteral("close::0"));
    EXPECT_TRUE(f.menu.VerbNameStr().isEmpty());
}

TEST(TplContextMenu, SeparatorsNeverLeadTrailOrDouble)
{
    struct Case
    {
        QList<Item> items;
        QStringList shown;
    };
    // The first case joins all three rules: the separators at both ends go and the pair between A
    // and B becomes one. The second shows that a run of three shrinks to one as well.
    const Case cases[] = {
        {{{"-", 0, ""}, {"A", 1, "a"}, {"-", 0, ""}, {"-", 0, ""}, {"B", 2, "b"}, {"-", 0, ""}}, {"A", "-", "B"}},
        {{{"A", 1, "a"}, {"-", 0, ""}, {"-", 0, ""}, {"-", 0, ""}, {"B", 2, "b"}}, {"A", "-", "B"}},
        {{{"-", 0, ""}, {"-", 0, ""}, {"A", 1, "a"}}, {"A"}},
        {{{"A", 1, "a"}, {"-", 0, ""}}, {"A"}},
    };
    for (const Case &c : cases) {
        MenuFixture f;
        f.shell->mainItems = c.items;
        f.menu.Files = QStringList{QStringLiteral("a.txt")};
        QStringList shown;
        whenMenuOpens([&](QMenu *m) {
            shown = captions(m);
            dismiss(m);
        });
        f.menu.Popup(0, 0);
        EXPECT_EQ(shown, c.shown);
    }
}

TEST(TplContextMenu, TheNewSubmenuComesOnlyForTheFolderItself)
{
    struct Case
    {
        QStringList files;
        QString directory;
        bool withNew;
    };
    // The submenu needs an empty selection, and even then a folder whose path holds "::" goes
    // without it.
    const Case cases[] = {
        {{}, QStringLiteral("/home/u/docs/"), true},
        {{QStringLiteral("a.txt")}, QStringLiteral("/home/u/docs/"), false},
        {{}, QStringLiteral("/home/u/a::b/"), false},
    };
    for (const Case &c : cases) {
        MenuFixture f;
        // Two separators from two handlers meet: one is shown.
        f.shell->mainItems = {{"貼り付け(&P)", 26, "paste"}, {"-", 0, ""}};
        f.menu.Files = c.files;
        f.menu.Directory = c.directory;
        QStringList shown;
        whenMenuOpens([&](QMenu *m) {
            shown = captions(m);
            dismiss(m);
        });
        f.menu.Popup(0, 0);
        EXPECT_EQ(f.log.filter(QStringLiteral("newMenuFor")).size(), c.withNew ? 1 : 0);
        // Without the submenu the separator after the paste item would be the last entry, so it is
        // dropped.
        if (c.withNew)
            EXPECT_EQ(shown, (QStringList{"貼り付け(&P)", "-", "新規作成(&W)"}));
        else
            EXPECT_EQ(shown, QStringList{"貼り付け(&P)"});
    }
}

TEST(TplContextMenu, AnItemOfTheNewSubmenuRunsInItsOwnHandler)
{
    // Files is left empty, since the submenu comes only for the folder itself.
    MenuFixture f;
    // The main handler has an item at the same offset: it must not run.
    f.shell->mainItems = {{"同じ番号", 300, "same"}};
    QStringList asked;
    // The hook is asked once for each item of the submenu and drops an item by setting add to
    // false.
    f.menu.OnBeforeContextAddSubItem = [&](TplContextMenu *, const QString &caption, int, bool &add) {
        asked << caption;
        add = caption != QStringLiteral("テキスト(&T)");
    };
    QStringList inNew;
    whenMenuOpens([&](QMenu *m) {
        openSubmenu(m, findItem(m, QStringLiteral("新規作成(&W)")), [&](QMenu *sub) {
            inNew = captions(sub);
            choose(sub, findItem(sub, QStringLiteral("フォルダー(&F)")));
        });
    });
    f.menu.Popup(0, 0);
    // The main handler's item is not among the captions: only the submenu's items are put to this
    // hook.
    EXPECT_EQ(asked, (QStringList{"フォルダー(&F)", "テキスト(&T)"}));
    EXPECT_EQ(inNew, QStringList{"フォルダー(&F)"}) << "the hook dropped the text item";
    // Both handlers use offset 300, so the offset alone cannot say whose item was chosen.
    EXPECT_TRUE(f.log.contains(QStringLiteral("new:invoke:300:")));
    EXPECT_FALSE(f.log.contains(QStringLiteral("main:invoke:300:")));
}

TEST(TplContextMenu, InvokeCommandRunsAVerbWithoutAMenu)
{
    MenuFixture f;
    f.menu.Files = QStringList{QStringLiteral("a.txt")};
    EXPECT_TRUE(f.menu.InvokeCommand(600));
    // The handler still fills the menu, but neither "popup" nor "show" is logged. The id is 0
    // because no item was chosen, and the handler gets 600 together with the verb it stands for,
    // "open".
    EXPECT_EQ(f.log,
              (QStringList{"handlerFor:/home/u/docs/:a.txt", "main:query:1:20", "before-invoke:0:open",
                           "main:invoke:600:open", "close:open:0"}));
    EXPECT_TRUE(f.menu.actions().isEmpty());

    // The log keeps growing over calls, so it is emptied to see what the next one adds.
    f.log.clear();
    EXPECT_FALSE(f.menu.InvokeCommand(505));
    EXPECT_TRUE(f.log.isEmpty()) << "505 is no command: nothing is asked";

    // The hook can stop the command.
    f.invokeFlag = false;
    EXPECT_FALSE(f.menu.InvokeCommand(570));
    EXPECT_FALSE(f.log.contains(QStringLiteral("main:invoke:570:delete")));
    // The hook was asked and told the verb, so it was its answer that stopped the command.
    EXPECT_TRUE(f.log.contains(QStringLiteral("before-invoke:0:delete")));
}

TEST(TplContextMenu, WithoutAHandlerNothingShowsAndCloseIsNotRaised)
{
    for (const bool fills : {false, true}) {
        MenuFixture f;
        f.shell->haveMain = fills; // no handler at all, or one that cannot fill the menu
        f.shell->mainFills = false;
        f.menu.Files = QStringList{QStringLiteral("a.txt")};
        // No step is waiting for an open menu here, so one that did show would keep Popup from
        // returning.
        f.menu.Popup(0, 0); // returns at once: no menu is shown
        EXPECT_FALSE(f.log.filter(QStringLiteral("close")).size());
        EXPECT_FALSE(f.log.contains(QStringLiteral("show")));
        // With fills set, the handler did add its items before it refused, so they must have been
        // taken out again.
        EXPECT_TRUE(f.menu.actions().isEmpty());
    }
}

TEST(TplContextMenu, ItsOwnItemsComeFirstInNumberAndStay)
{
    MenuFixture f;
    int clicked = 0;
    // Takes id 1, which moves the first id given to the handler from 1 to 2.
    QAction *own = f.menu.addAction(QStringLiteral("自前"));
    QObject::connect(own, &QAction::triggered, [&] { ++clicked; });
    f.menu.Files = QStringList{QStringLiteral("a.txt")};
    whenMenuOpens([&](QMenu *m) { choose(m, findItem(m, QStringLiteral("自前"))); });
    f.menu.Popup(0, 0);
    EXPECT_EQ(clicked, 1);
    EXPECT_TRUE(f.log.contains(QStringLiteral("main:query:2:20"))) << "ids start after the one own item";
    // An item of the menu's own runs through its triggered signal, without the hook or a handler.
    // Its id is still reported below.
    EXPECT_EQ(f.log.filter(QStringLiteral("invoke")), QStringList{});
    EXPECT_EQ(f.menu.VerbCmdID(), 1);
    // Clearing up after the menu removes the handler's items only. Fatal, because front() needs an
    // entry.
    ASSERT_EQ(f.menu.actions().size(), 1);
    EXPECT_EQ(f.menu.actions().front(), own);

    // With the own item, the handler's offset 32 has id 34.
    f.log.clear();
    whenMenuOpens([&](QMenu *m) { choose(m, findItem(m, QStringLiteral("ZIP"))); });
    f.menu.Popup(0, 0);
    EXPECT_TRUE(f.log.contains(QStringLiteral("main:invoke:32:")));
    EXPECT_EQ(f.menu.VerbCmdID(), 34);
}
