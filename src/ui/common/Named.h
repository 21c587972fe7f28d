#pragma once

#include <QLatin1String>

namespace zelk {

// Gives a new control its object name (the name tests and the settings find
// it by) and hands it back, so a control is made and named in one line.
template<typename T>
T *named(T *object, const char *name)
{
    object->setObjectName(QLatin1String(name));
    return object;
}

} // namespace zelk
