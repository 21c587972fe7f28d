#include "core/listing/Wildcard.h"

namespace zelk {

namespace {

QString fold(QStringView s)
{
    return s.toString().toCaseFolded();
}

// Iterative glob with backtracking to the last star: linear for the usual masks.
bool globMatch(QStringView pat, QStringView str)
{
    qsizetype p = 0, s = 0, starP = -1, starS = 0;
    while (s < str.size()) {
        if (p < pat.size() && (pat[p] == u'?' || pat[p] == str[s])) {
            ++p;
            ++s;
        } else if (p < pat.size() && pat[p] == u'*') {
            starP = p++;
            starS = s;
        } else if (starP >= 0) {
            p = starP + 1;
            s = ++starS;
        } else {
            return false;
        }
    }
    while (p < pat.size() && pat[p] == u'*')
        ++p;
    return p == pat.size();
}

} // namespace

WildcardMask::WildcardMask(const QString &mask) : m_pattern(fold(mask))
{
    m_all = true;
    for (QChar c : m_pattern) {
        if (c != u'*' && c != u'.') {
            m_all = false;
            break;
        }
    }
    // "*" and "*.*" take everything; ".", ".*" and the empty mask do not.
    m_all = m_all && m_pattern.startsWith(u'*') && (m_pattern == u"*" || m_pattern.endsWith(u".*"));
    m_dotStarTail = m_pattern.size() >= 2 && m_pattern.endsWith(u".*");
}

bool WildcardMask::matches(QStringView name) const
{
    if (m_all)
        return true;
    if (m_pattern.isEmpty())
        return false;
    const QString folded = fold(name);
    if (globMatch(m_pattern, folded))
        return true;
    // "name.*" also takes "name": the dot and what follows may be missing.
    if (m_dotStarTail && !folded.contains(u'.'))
        return globMatch(QStringView(m_pattern).chopped(2), folded);
    return false;
}

} // namespace zelk
