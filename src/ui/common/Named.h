#pragma once

#include <QLabel>
#include <QLatin1String>
#include <QWidget>

#include <initializer_list>

namespace zelk {

// Gives a new control its object name (the name tests and the settings find
// it by) and hands it back, so a control is made and named in one line.
template<typename T>
T *named(T *object, const char *name)
{
    object->setObjectName(QLatin1String(name));
    return object;
}

// A label that names a field: a screen reader calls the field by the
// label's text, and the label is tied to the field.
inline void labelled(QLabel *label, QWidget *field)
{
    label->setBuddy(field);
    field->setAccessibleName(label->text());
}

// A screen reader reads a window's controls in the order of their parent's
// children, which is the order they were made in: this puts them in the
// order they are seen, top to bottom and left to right, when they were made
// in another. (Raising changes nothing on screen for controls side by side.)
inline void inReadingOrder(std::initializer_list<QWidget *> widgets)
{
    for (QWidget *widget : widgets)
        widget->raise();
}

} // namespace zelk
