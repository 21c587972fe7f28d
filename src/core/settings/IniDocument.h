#pragma once

// The settings file as the store holds it in memory: sections of entries in
// file order, with the rules of reading and writing its text. Used by
// IniStore alone.

#include "core/settings/IniStore.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringView>

#include <utility>
#include <vector>

namespace zelk::ini {

struct Document
{
    struct Entry
    {
        QString key; // the whole line of a bare entry
        QString value;
        bool bare = false;
    };
    struct Section
    {
        QString name;
        std::vector<Entry> entries;
        QHash<QString, qsizetype> keys; // folded key -> its first entry
    };

    std::vector<Section> sections;
    QHash<QString, qsizetype> index; // folded name -> section
    bool caseSensitive = false;
    TIniEncoding encoding = TIniEncoding::Utf8;
    // The file as it was read or last written. While nothing has changed
    // since, a save writes exactly these bytes: comments, blank lines, line
    // ends and anything else the document does not keep stay as they were.
    QByteArray original;
    bool changed = false;

    QString fold(const QString &s) const { return caseSensitive ? s : s.toCaseFolded(); }

    const Section *section(const QString &name) const
    {
        const auto it = index.constFind(fold(name));
        return it == index.cend() ? nullptr : &sections[size_t(*it)];
    }
    Section *section(const QString &name) { return const_cast<Section *>(std::as_const(*this).section(name)); }

    const Entry *entry(const QString &sectionName, const QString &key) const
    {
        const Section *s = section(sectionName);
        if (!s)
            return nullptr;
        const auto it = s->keys.constFind(fold(key));
        return it == s->keys.cend() ? nullptr : &s->entries[size_t(*it)];
    }

    Section &addSection(const QString &name);
    // Of two keys with one name the first answers; the second stays a line
    // of the file.
    void addEntry(Section &s, Entry e);
    // The key index of `s`, and the section index, built anew after a removal.
    void reindex(Section &s);
    void reindex();
    // Lays the sections out again under the current case rule; sections that
    // now share a name give way to the first of them.
    void rebuild();

    // Reads the text of a file into the (empty) document.
    void parse(QStringView text);
    QString lineOf(const Entry &e) const { return e.bare ? e.key : e.key + u'=' + e.value; }
    // The text of the file: sections in order, CR LF after every line, an
    // empty line after each section.
    QString serialize() const;

private:
    // Returns the section the following lines belong to (-1: none).
    qsizetype parseLine(QStringView raw, qsizetype current);
};

} // namespace zelk::ini
