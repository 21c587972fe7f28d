#pragma once

#include <QString>
#include <QStringView>

namespace zelk {

// The mask of the folder listing, matched as the Windows directory search
// matches it: case-insensitive, "*" any run of characters (dots and the
// empty run included), "?" one character, and a mask ending in ".*" also
// takes names without a dot, so "*.*" takes every name.
class WildcardMask
{
public:
    explicit WildcardMask(const QString &mask);
    bool matches(QStringView name) const;
    bool matchesEverything() const { return m_all; }

private:
    QString m_pattern; // case-folded
    bool m_all = false;
    bool m_dotStarTail = false;
};

} // namespace zelk
