#include "core/settings/IniDocument.h"

#include "core/settings/IniEncoding.h"

namespace zelk::ini {

namespace {

bool isBlank(QChar c)
{
    return c.unicode() <= 0x20;
}

QStringView trimmedLeft(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    return s.sliced(i);
}

QStringView trimmedRight(QStringView s)
{
    qsizetype n = s.size();
    while (n > 0 && isBlank(s[n - 1]))
        --n;
    return s.first(n);
}

// Blanks and control characters go from both ends; other white space (such as
// the ideographic space) is part of the text.
QStringView trimmed(QStringView s)
{
    return trimmedRight(trimmedLeft(s));
}

// A line break inside a name or value would split it into lines that read
// back as other entries; on disk it becomes a blank.
QString oneLine(QString s)
{
    for (QChar &c : s) {
        if (c == u'\r' || c == u'\n')
            c = u' ';
    }
    return s;
}

} // namespace

Document::Section &Document::addSection(const QString &name)
{
    index.insert(fold(name), qsizetype(sections.size()));
    sections.push_back(Section{name, {}, {}});
    return sections.back();
}

void Document::addEntry(Section &s, Entry e)
{
    if (!e.bare) {
        const QString key = fold(e.key);
        if (!s.keys.contains(key))
            s.keys.insert(key, qsizetype(s.entries.size()));
    }
    s.entries.push_back(std::move(e));
}

void Document::reindex(Section &s)
{
    s.keys.clear();
    for (qsizetype i = 0; i < qsizetype(s.entries.size()); ++i) {
        const Entry &e = s.entries[size_t(i)];
        if (!e.bare) {
            const QString key = fold(e.key);
            if (!s.keys.contains(key))
                s.keys.insert(key, i);
        }
    }
}

void Document::reindex()
{
    index.clear();
    for (qsizetype i = 0; i < qsizetype(sections.size()); ++i)
        index.insert(fold(sections[size_t(i)].name), i);
}

void Document::rebuild()
{
    std::vector<Section> old;
    old.swap(sections);
    index.clear();
    for (Section &s : old) {
        if (index.contains(fold(s.name))) {
            changed = true;
            continue;
        }
        Section &fresh = addSection(s.name);
        fresh.entries = std::move(s.entries);
        reindex(fresh);
    }
}

void Document::parse(QStringView text)
{
    qsizetype current = -1;
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype end = i;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        current = parseLine(text.sliced(i, end - i), current);
        if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n')
            ++end;
        i = end + 1;
    }
}

qsizetype Document::parseLine(QStringView raw, qsizetype current)
{
    const QStringView line = trimmed(raw);
    if (line.isEmpty() || line.front() == u';')
        return current;
    if (line.size() >= 2 && line.front() == u'[' && line.back() == u']') {
        const QString name = trimmed(line.sliced(1, line.size() - 2)).toString();
        // A name seen before: its first occurrence wins, this one is dropped.
        if (index.contains(fold(name)))
            return -1;
        addSection(name);
        return qsizetype(sections.size()) - 1;
    }
    if (current < 0)
        return current;
    Section &s = sections[size_t(current)];
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        addEntry(s, Entry{line.toString(), {}, true});
    else
        addEntry(s, Entry{trimmedRight(line.first(eq)).toString(), trimmedLeft(line.sliced(eq + 1)).toString(), false});
    return current;
}

QString Document::serialize() const
{
    QString out;
    for (const Section &s : sections) {
        // A stray lead byte of code page 932 right before "]" would take
        // the bracket as its second byte: a blank, dropped on reading,
        // keeps them apart.
        const bool strayLead = !s.name.isEmpty() && isCarriedByte(s.name.back().unicode())
            && isCp932Lead(uchar(s.name.back().unicode() - 0xDC00));
        out += oneLine(u'[' + s.name + (strayLead ? QLatin1String(" ]") : QLatin1String("]"))) + QLatin1String("\r\n");
        for (const Entry &e : s.entries)
            out += oneLine(lineOf(e)) + QLatin1String("\r\n");
        out += QLatin1String("\r\n");
    }
    return out;
}

} // namespace zelk::ini
