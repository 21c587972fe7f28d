#pragma once

// Acts on a popup menu once it is open: menus run their own event loop
// (QMenu::exec), so what the user does in one is queued before it opens.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace zelk::test {

// Calls `act` once `ready` gives a visible menu, from the event loop.
inline void whenShown(std::function<QMenu *()> ready, std::function<void(QMenu *)> act)
{
    auto *timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, ready = std::move(ready), act = std::move(act)] {
        QMenu *menu = ready();
        if (!menu || !menu->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(menu);
    });
    timer->start();
}

// Calls `act` with the popup menu as soon as one is open.
inline void whenMenuOpens(std::function<void(QMenu *)> act)
{
    whenShown([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }, std::move(act));
}

// The captions of a menu's items in order, "-" for a separator.
inline QStringList captions(const QMenu *menu)
{
    QStringList out;
    for (const QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

inline QAction *findItem(const QMenu *menu, const QString &caption)
{
    for (QAction *a : menu->actions())
        if (a->text() == caption)
            return a;
    return nullptr;
}

// Chooses the item as a user does: makes it the active one and presses Enter.
inline void choose(QMenu *menu, QAction *item)
{
    menu->setActiveAction(item);
    QTest::keyClick(menu, Qt::Key_Return);
}

// Opens the submenu of `item`, then calls `act` with it once it is shown:
// from the event loop, after the caller has returned, so `act` keeps what it
// needs of the caller's (the parent menu) by value.
inline void openSubmenu(QMenu *menu, QAction *item, std::function<void(QMenu *)> act)
{
    QMenu *sub = item->menu();
    menu->setActiveAction(item);
    QTest::keyClick(menu, Qt::Key_Right);
    whenShown([sub] { return sub; }, std::move(act));
}

inline void dismiss(QMenu *menu)
{
    QTest::keyClick(menu, Qt::Key_Escape);
}

} // namespace zelk::test
