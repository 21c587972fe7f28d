/*
 * Intercepts Qt's accessibility updates and keeps a snapshot of each for tests to query. Qt takes
 * a plain function as handler, so the static record() finds the living recorder through s_current.
 * That pointer is set before the handler is installed and cleared after it is removed.
 */
#include "support/ui/Accessibility.h"

#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

namespace zelk::test {

AccessibilityRecorder *AccessibilityRecorder::s_current = nullptr;

AccessibilityRecorder::AccessibilityRecorder()
{
    s_current = this;
    QAccessible::installUpdateHandler(&AccessibilityRecorder::record);
    setActive(true);
}

AccessibilityRecorder::~AccessibilityRecorder()
{
    setActive(false);
    QAccessible::installUpdateHandler(nullptr);
    s_current = nullptr;
}

void AccessibilityRecorder::setActive(bool active)
{
    // What the platform does when a screen reader connects or goes away.
    if (QPlatformAccessibility *platform = QGuiApplicationPrivate::platformIntegration()->accessibility())
        platform->setActive(active);
}

std::vector<AccessibilityRecorder::Event> AccessibilityRecorder::of(QAccessible::Event type,
                                                                    const QObject *object) const
{
    std::vector<Event> found;
    for (const Event &e : events)
        if (e.type == type && e.object == object)
            found.push_back(e);
    return found;
}

void AccessibilityRecorder::record(QAccessibleEvent *event)
{
    if (!s_current)
        return;
    Event e;
    e.type = event->type();
    e.object = event->object();
    e.child = event->child();
    // Without a valid interface the role, name and state keep their defaults; row and column stay
    // -1 for anything but a table cell.
    if (QAccessibleInterface *iface = event->accessibleInterface(); iface && iface->isValid()) {
        e.role = iface->role();
        e.name = iface->text(QAccessible::Name);
        if (QAccessibleTableCellInterface *cell = iface->tableCellInterface()) {
            e.row = cell->rowIndex();
            e.column = cell->columnIndex();
        }
        e.selected = iface->state().selected;
        e.focused = iface->state().focused;
    }
    s_current->events.push_back(std::move(e));
}

} // namespace zelk::test
