/*
 * Keeps a bounded log of paths, oldest first.
 */
#include "core/navigation/Navi.h"

#include <algorithm>

namespace zelk {

void TnaviSL::Add(const QString &s)
{
    if (List.size() > max - 1 && !List.isEmpty())
        List.removeFirst();
    List.append(s);
    Count = int(List.size());
}

QString TnaviSL::Read(int i) const
{
    // The inner max keeps clamp's bounds in order for a capacity of 0.
    i = std::clamp(i, 0, std::max(0, max - 1));
    return i < List.size() ? List.at(i) : QString();
}

} // namespace zelk
