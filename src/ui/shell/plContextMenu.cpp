/*
 * Fills a QMenu with commands from shell handlers for the moment it is needed, runs the one
 * picked, then strips the menu back to its own items. Popup and InvokeCommand both go through
 * TrackAndInvoke, the first with command 0 to show the menu, the second with a verb number and
 * nothing shown. Items already present when the run starts are recorded first; their count decides
 * where handler ids begin, and anything not recorded is removed at the end.
 */
#include "ui/shell/plContextMenu.h"

#include <QAction>
#include <QPointer>

namespace zelk {

namespace {

constexpr int kLastId = 0x7FFF;

struct NumberedVerb
{
    int number;
    const char *verb;
};
constexpr NumberedVerb kVerbs[] = {
    {510, "preview"}, {520, "print"},      {530, "edit"},    {540, "cut"},  {550, "copy"}, {560, "paste"},
    {570, "delete"},  {580, "properties"}, {590, "explore"}, {600, "open"}, {610, "find"},
};

// csf_NORMAL and csf_CREATENEW add no bit, so the default options give cmfExplore and cmfCanRename
// on top of cmfNormal.
unsigned queryFlags(const TplContextShowFlags &options)
{
    unsigned flags = cmfNormal;
    if (options.count(csf_DEFAULTONLY))
        flags |= cmfDefaultOnly;
    if (options.count(csf_EXPLORE))
        flags |= cmfExplore;
    if (options.count(csf_CANRENAME))
        flags |= cmfCanRename;
    return flags;
}

} // namespace

TplContextMenu::TplContextMenu(std::shared_ptr<ContextMenuShell> shell, QWidget *owner)
    : QMenu(owner), m_shell(std::move(shell))
{}

TplContextMenu::~TplContextMenu() = default;

QString TplContextMenu::verbOfNumber(int number)
{
    for (const NumberedVerb &v : kVerbs)
        if (v.number == number)
            return QString::fromLatin1(v.verb);
    return {};
}

void TplContextMenu::Popup(int x, int y)
{
    m_inputCommand.clear();
    if (OnPopup)
        OnPopup(this);
    TrackAndInvoke(0, QPoint(x, y));
}

bool TplContextMenu::InvokeCommand(int number)
{
    m_inputCommand.clear();
    const QString verb = verbOfNumber(number);
    if (verb.isEmpty())
        return false;
    // Must be set before TrackAndInvoke, which hands this text to the handler in place of an
    // offset.
    m_inputCommand = verb.toLatin1();
    return TrackAndInvoke(number, {});
}

void TplContextMenu::removeAddedItems()
{
    const QList<QAction *> all = actions();
    for (QAction *a : all)
        if (!m_ownItems.contains(a)) {
            // Detached at once, because deleteLater only takes effect when control is back in the
            // event loop.
            removeAction(a);
            if (QMenu *sub = a->menu(); sub && sub->parent() == this)
                sub->deleteLater();
            a->deleteLater();
        }
}

void TplContextMenu::dropExtraSeparators()
{
    // Walks from the bottom up, so of a run of separators the lowest stays. A removed one still
    // counts as a separator for the one above it: item, three separators, item ends with a single
    // separator.
    bool belowWasSeparator = false;
    QList<QAction *> list = actions();
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        QAction *a = list[i];
        const bool separator = a->isSeparator();
        if (separator && (belowWasSeparator || i == 0)) {
            removeAction(a);
            if (!m_ownItems.contains(a))
                a->deleteLater();
        }
        belowWasSeparator = separator;
        // The New submenu is found by its caption.
        if (m_new && MenuOptions.count(csf_CREATENEW) && a->menu()
            && (a->text().contains(QStringLiteral("新規作成(&W)"))
                || a->text().contains(QStringLiteral("新規作成(&X)"))))
            m_newSubmenu = a->menu();
    }
    // Nor first or last once the doubles are gone.
    list = actions();
    while (!list.isEmpty() && (list.back()->isSeparator() || list.front()->isSeparator())) {
        QAction *a = list.back()->isSeparator() ? list.takeLast() : list.takeFirst();
        removeAction(a);
        if (!m_ownItems.contains(a))
            a->deleteLater();
    }
}

int TplContextMenu::handlerOf(const QAction *item) const
{
    // The New handler's items carry its mark, or sit in a submenu that does
    // (one filled later, too).
    if (const QVariant mark = item->property(kHandlerProperty); mark.isValid())
        return mark.toInt();
    // An item in a submenu has no mark itself, so the search climbs from each menu holding it
    // through the parents, stopping at this menu.
    for (const QObject *holder : item->associatedObjects())
        for (const QObject *o = holder; o && o != this; o = o->parent())
            if (const QVariant mark = o->property(kHandlerProperty); mark.isValid())
                return mark.toInt();
    return 0;
}

void TplContextMenu::askAddSubItems(QMenu *submenu)
{
    if (!OnBeforeContextAddSubItem)
        return;
    // Works on a copy of the list, as refused items leave the submenu during the loop.
    const QList<QAction *> items = submenu->actions();
    for (QAction *a : items) {
        if (a->isSeparator() || a->text().isEmpty())
            continue;
        bool add = true;
        OnBeforeContextAddSubItem(this, a->text(), a->data().toInt(), add);
        if (!add) {
            submenu->removeAction(a);
            a->deleteLater();
        }
    }
}

bool TplContextMenu::TrackAndInvoke(int command, const QPoint &pos)
{
    m_main.reset();
    m_new.reset();
    m_newSubmenu = nullptr;
    m_verbName.clear();
    const bool verbMode = command != 0;

    // The New submenu alone is not offered.
    if (MenuOptions == TplContextShowFlags{csf_CREATENEW})
        return false;
    m_main = m_shell ? m_shell->handlerFor(Directory, Files) : nullptr;
    if (!m_main)
        return false;

    // Taken before any handler adds items: cleanup, id numbering and the own-item check all
    // compare against this list.
    m_ownItems = actions();
    const int own = int(m_ownItems.size());
    bool result = false;
    bool closeRaised = false;
    // Whatever happens from here on, the menu keeps only its own items.
    struct Cleanup
    {
        TplContextMenu *menu;
        bool &closeRaised;
        // Runs on every return below. The added items go before the close hook is called, and the
        // handlers are released last.
        ~Cleanup()
        {
            menu->removeAddedItems();
            menu->m_newSubmenu = nullptr;
            if (closeRaised && menu->OnContextMenuClose)
                menu->OnContextMenuClose(menu);
            menu->m_main.reset();
            menu->m_new.reset();
        }
    } cleanup{this, closeRaised};

    if (!verbMode && Files.isEmpty() && !Directory.contains(QStringLiteral("::")) && MenuOptions.count(csf_CREATENEW)) {
        // Asked before the main handler, so the items new to the menu at this point are the New
        // handler's alone. Both handlers get the same id range, and only the mark tells equal ids
        // apart.
        m_new = m_shell->newMenuFor(Directory);
        if (m_new) {
            const QList<QAction *> before = actions();
            if (m_new->queryContextMenu(this, 0, own + 1, kLastId, cmfExplore)) {
                for (QAction *a : actions())
                    if (!before.contains(a)) {
                        a->setProperty(kHandlerProperty, 1);
                        if (a->menu())
                            a->menu()->setProperty(kHandlerProperty, 1);
                    }
            } else {
                // Only the New handler has added anything yet, so this undoes just its partial
                // work.
                removeAddedItems();
                m_new.reset();
            }
        }
    }

    if (!MenuOptions.empty()) {
        if (!m_main->queryContextMenu(this, 0, own + 1, kLastId, queryFlags(MenuOptions)))
            return false;
    }

    int chosen = 0;
    int handler = 0;
    if (!verbMode) {
        if (OnBeforeContextShowMenu)
            OnBeforeContextShowMenu(this, this);
        // Comes after the hook, so separators left doubled by the owner's changes are tidied too.
        // It also finds m_newSubmenu, used next.
        dropExtraSeparators();
        if (m_newSubmenu) {
            QPointer<QMenu> newMenu = m_newSubmenu;
            connect(newMenu, &QMenu::aboutToShow, this, [this, newMenu] {
                if (newMenu)
                    askAddSubItems(newMenu);
            });
        }
        QAction *picked = exec(pos);
        if (!picked) {
            closeRaised = true;
            return false;
        }
        if (m_ownItems.contains(picked)) {
            // One of the menu's own items: it has run as a click.
            m_verbCmdId = int(m_ownItems.indexOf(picked)) + 1;
            closeRaised = true;
            return false;
        }
        chosen = picked->data().toInt();
        handler = handlerOf(picked);
    }
    m_verbCmdId = chosen;
    // Handler ids start at own + 1; an item without an id reads as 0 and ends here.
    if (!verbMode && chosen <= own) {
        closeRaised = true;
        return false;
    }

    // Turns the id back into the handler's zero-based offset: with 2 own items ids start at 3, so
    // id 5 is offset 2.
    const int offset = verbMode ? command : chosen - 1 - own;
    ContextMenuHandler *target = handler == 1 && m_new ? m_new.get() : m_main.get();
    m_verbName = target->commandVerb(offset);
    if (offset > 500)
        m_verbName = QString::fromLatin1(m_inputCommand);
    // The hook may clear this; the command is then skipped and the result stays false.
    bool invoke = true;
    if (OnBeforeContextInvoke)
        OnBeforeContextInvoke(this, chosen, m_verbName, invoke);
    // Small offsets go as numbers alone. InvokeCommand(550) arrives here with offset 550 and
    // passes "copy" along.
    if (invoke)
        result = target->invokeCommand(offset, offset < 500 ? QByteArray() : m_inputCommand);
    closeRaised = true;
    return result;
}

} // namespace zelk
