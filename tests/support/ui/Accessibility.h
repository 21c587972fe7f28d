#pragma once

#include <QAccessible>
#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

namespace zelk::test {

// An assistive technology listening, as far as the program can tell: the
// platform's accessibility is on (QAccessible::isActive()) and every event
// comes here instead of going to the platform. Each event is read the way a
// bridge to a screen reader reads it, at once: the object it names, that
// object's role, name, cell and state. One at a time.
class AccessibilityRecorder
{
public:
    AccessibilityRecorder();
    ~AccessibilityRecorder();
    AccessibilityRecorder(const AccessibilityRecorder &) = delete;
    AccessibilityRecorder &operator=(const AccessibilityRecorder &) = delete;

    struct Event
    {
        QAccessible::Event type = QAccessible::InvalidEvent;
        QPointer<QObject> object; // whose event it is
        int child = -1;
        QAccessible::Role role = QAccessible::NoRole; // of the interface it names
        QString name;
        int row = -1, column = -1; // of a table cell or list item
        bool selected = false, focused = false;
    };
    std::vector<Event> events;

    // The events of one kind about `object`, in order.
    std::vector<Event> of(QAccessible::Event type, const QObject *object) const;
    void clear() { events.clear(); }

    // Accessibility on or off while the recorder lives.
    static void setActive(bool active);

private:
    static void record(QAccessibleEvent *event);
    static AccessibilityRecorder *s_current;
};

} // namespace zelk::test
