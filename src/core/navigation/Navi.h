#pragma once

#include <QString>
#include <QStringList>

namespace zelk {

// The folders the window showed, most recent last, at most `max` of them.
// A plain log: paths are kept exactly as given, duplicates included.
class TnaviSL
{
public:
    explicit TnaviSL(int capacity) : max(capacity) {}

    // Appends s, dropping the oldest entry first when the log is full.
    void Add(const QString &s);
    // The entry at i, with i clamped to 0..max-1 (the capacity, not Count);
    // an index past the recorded entries gives an empty path.
    QString Read(int i) const;

    const int max;
    int Count = 0;

private:
    QStringList List;
};

} // namespace zelk
