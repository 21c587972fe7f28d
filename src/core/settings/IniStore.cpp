/*
 * Keeps one INI file in memory as a Document and ties it to a path. A change of name or base
 * folder runs through resolveFile, which drops the document, works out m_path and passes the
 * file's bytes to loadBytes. Reads look entries up in memory; edits alter the document, set its
 * changed flag and end in AfterWrite, which saves while AutoUpdate is on. That flag decides what a
 * save writes: while it is unset fileBytes returns the original bytes, so an edit that fails to
 * set it would never reach the disk.
 */
#include "core/settings/IniStore.h"

#include "core/platform/FileNames.h"
#include "core/platform/SettingsLocation.h"
#include "core/settings/IniDocument.h"
#include "core/settings/IniEncoding.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

namespace zelk {

using ini::Document;

// ----------------------------------------------------------- the file -------

IniStore::IniStore() : FIniFile(std::make_unique<Document>())
{
    // FFileName is still empty here, so resolveFile works out the folder and returns before it
    // reads anything.
    setBaseDir(TBaseDir::bdApplication);
    FFence = TFence::fcNone;
    setCaseSensitive(false);
    FAutoUpdate = true;
}

// The header only declares Document; destroying the unique_ptr needs the full type, so the
// destructor is defined here, where IniDocument.h is included.
IniStore::~IniStore() = default;

// Without an application object there is no program path to derive a name from, so the store stays
// unnamed. An IniReadError from setFileName passes through to the caller.
void IniStore::Loaded()
{
    if (!FFileName.isEmpty() || !QCoreApplication::instance())
        return;
    QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // A leading dot marks a hidden file, not an extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    // Only the last extension goes: "tool.x.bin" gives "tool.x.ini". A dot at 0 (".tool") or none
    // at all (-1) leaves the name whole.
    if (dot > 0)
        name.truncate(dot);
    setFileName(name + QStringLiteral(".ini"));
}

void IniStore::setBaseDir(TBaseDir value)
{
    // Assigned before the reload, which may throw: the property then already holds the new value.
    FBaseDir = value;
    resolveFile();
}

void IniStore::setFileName(const QString &value)
{
    FFileName = value;
    resolveFile();
}

bool IniStore::CaseSensitive() const
{
    return m_caseSensitive;
}

void IniStore::setCaseSensitive(bool value)
{
    // The store holds its own copy because resolveFile and loadBytes replace the document and must
    // hand the setting on to the new one.
    m_caseSensitive = value;
    if (FIniFile->caseSensitive != value) {
        FIniFile->caseSensitive = value;
        FIniFile->rebuild();
    }
}

QString IniStore::filePath() const
{
    return m_path;
}

TIniEncoding IniStore::encoding() const
{
    return FIniFile->encoding;
}

void IniStore::resolveFile()
{
    // Whatever happens next, the old document is gone.
    m_readFailed = false;
    FIniFile = std::make_unique<Document>();
    FIniFile->caseSensitive = m_caseSensitive;

    // An empty folder stays empty: adding the slash would turn a relative "a.ini" into "/a.ini".
    auto folder = [](QString dir) {
        if (!dir.isEmpty() && !dir.endsWith(u'/'))
            dir += u'/';
        return dir;
    };
    // A name with a slash ignores FBaseDir; "conf/a.ini" stays relative to the current folder.
    if (FFileName.contains(u'/')) {
        m_path = FFileName;
    } else {
        switch (FBaseDir) {
        case TBaseDir::bdWindows: m_path = QStringLiteral("/etc/") + FFileName; break;
        case TBaseDir::bdApplication:
            m_path =
                folder(QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString()) + FFileName;
            break;
        case TBaseDir::bdAppData: {
            const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
            if (dir.isEmpty()) {
                // Set before the throw, so that filePath() does not go on naming the previous
                // file.
                m_path = FFileName;
                throw IniReadError(FFileName,
                                   QStringLiteral("設定ファイル \"%1\" を置くフォルダーがありません。")
                                       .arg(platform::displayFileName(FFileName)));
            }
            m_path = folder(dir) + FFileName;
            break;
        }
        case TBaseDir::bdNone: m_path = FFileName; break;
        }
    }

    // Without a name the path is only a folder: there is nothing to read.
    if (FFileName.isEmpty())
        return;
    const platform::SettingsFileRead read = platform::readSettingsFile(m_path);
    if (read.status == platform::SettingsFileRead::Status::Failed) {
        // The document stays empty, and what the file holds must not be
        // replaced by it: a save writes only where the file is gone.
        m_readFailed = true;
        throw IniReadError(
            m_path,
            QStringLiteral("ファイル \"%1\" を開けません。%2").arg(platform::displayFileName(m_path), read.reason));
    }
    loadBytes(read.bytes);
}

void IniStore::loadBytes(const QByteArray &bytes)
{
    // Parsing starts from a fresh document, so nothing of the old one mixes in. m_path and
    // m_readFailed stay as they are: a later save puts this content at the current path.
    FIniFile = std::make_unique<Document>();
    FIniFile->caseSensitive = m_caseSensitive;
    FIniFile->parse(ini::decodeFile(bytes, FIniFile->encoding));
    FIniFile->original = bytes;
}

QByteArray IniStore::fileBytes(TIniEncoding *encoding) const
{
    // A copy, since encodeFile switches it to UTF-8 when code page 932 cannot hold the text. The
    // document takes the new encoding over only in UpdateFile, once the write has succeeded.
    TIniEncoding used = FIniFile->encoding;
    QByteArray bytes = FIniFile->changed ? ini::encodeFile(FIniFile->serialize(), used) : FIniFile->original;
    if (encoding)
        *encoding = used;
    return bytes;
}

void IniStore::UpdateFile()
{
    TIniEncoding encoding = FIniFile->encoding;
    const QByteArray bytes = fileBytes(&encoding);
    // The new text goes to a temporary file beside the old one, which is
    // synced and renamed over it: a failure at any point leaves the old file.
    const QString reason = platform::writeSettingsFile(
        m_path, bytes, m_readFailed ? platform::SettingsReplace::OnlyIfMissing : platform::SettingsReplace::Replace);
    if (!reason.isEmpty()) {
        throw IniWriteError(
            m_path,
            QStringLiteral("ファイル \"%1\" を作成できません。%2").arg(platform::displayFileName(m_path), reason));
    }
    // Reached only after a successful write. When the write throws, changed and original keep
    // their values, so the next save tries the same edits again. From here on the file is the
    // store's own and may be replaced, and a fallback to UTF-8 becomes lasting.
    m_readFailed = false;
    FIniFile->encoding = encoding;
    FIniFile->original = bytes;
    FIniFile->changed = false;
}

void IniStore::AfterWrite()
{
    if (FAutoUpdate)
        UpdateFile();
}

QString IniStore::ReadFenced(const QString &Section, const QString &Ident, TFence fence, const QString &Default) const
{
    // The default is wrapped like a stored value so that the unwrapping below takes off only what
    // was added: with double quotes as both fences, a default of "a" in quotes becomes ""a"" and
    // comes back with its own quotes.
    QString d = Default;
    if (fence == TFence::fcDoubleQuote)
        d = u'"' + d + u'"';
    else if (fence == TFence::fcSingleQuote)
        d = u'\'' + d + u'\'';
    const Document::Entry *e = FIniFile->entry(Section, Ident);
    QString v = e ? e->value : d;
    // The store's own fence decides, not the argument: values that a user
    // quoted by hand come back unquoted also where the program never quotes.
    if (v.size() >= 2
        && ((FFence == TFence::fcDoubleQuote && v.front() == u'"' && v.back() == u'"')
            || (FFence == TFence::fcSingleQuote && v.front() == u'\'' && v.back() == u'\''))) {
        // The size check above matters for a value that is a single quote mark: it would match as
        // front and back alike and give a length of -1.
        v = v.sliced(1, v.size() - 2);
    }
    // Unwrapped first, decoded second, the reverse of WriteFenced. A default was never encoded, so
    // it is returned without decoding even if it looks like "@Bytes(...)".
    return e ? ini::valueOf(v) : v;
}

void IniStore::storeValue(const QString &Section, const QString &Ident, const QString &Value)
{
    Document &doc = *FIniFile;
    Document::Section *s = doc.section(Section);
    if (!s)
        s = &doc.addSection(Section);
    // The map gives the entry's position in entries. An existing entry keeps the key's spelling
    // from the file and only its value changes; an equal value leaves changed alone, so the file's
    // bytes stay as they are.
    const auto it = s->keys.constFind(doc.fold(Ident));
    if (it == s->keys.cend()) {
        doc.addEntry(*s, Document::Entry{Ident, Value, false});
        doc.changed = true;
    } else if (QString &stored = s->entries[size_t(*it)].value; stored != Value) {
        stored = Value;
        doc.changed = true;
    }
}

void IniStore::WriteFenced(const QString &Section, const QString &Ident, TFence fence, const QString &Value)
{
    // A value read from the file with its stray bytes as they were, written
    // back unchanged, stays as it was: the file keeps its bytes.
    if (const Document::Entry *e = FIniFile->entry(Section, Ident);
        e && ini::hasLoneSurrogate(e->value) && ReadFenced(Section, Ident, fence, QString()) == Value) {
        // Still called, so that edits made while AutoUpdate was off are saved by this write too.
        AfterWrite();
        return;
    }
    // Encoded before the quotes go on, so the fence stands outside the form. An "a" followed by
    // the carried byte E9 is stored as "@Bytes(a%E9)", and a plain "@Bytes(a)" as
    // "@Bytes(@Bytes(a))".
    const QString stored = ini::storedForm(Value);
    switch (fence) {
    case TFence::fcNone: storeValue(Section, Ident, stored); break;
    case TFence::fcDoubleQuote: storeValue(Section, Ident, u'"' + stored + u'"'); break;
    case TFence::fcSingleQuote: storeValue(Section, Ident, u'\'' + stored + u'\''); break;
    }
    AfterWrite();
}

// ------------------------------------------------------------ strings -------

QString IniStore::ReadString(const QString &Section, const QString &Ident, const QString &Default) const
{
    return ReadFenced(Section, Ident, FFence, Default);
}

void IniStore::WriteString(const QString &Section, const QString &Ident, const QString &Value)
{
    WriteFenced(Section, Ident, FFence, Value);
}

// ------------------------------------------------------- the document -------

bool IniStore::SectionExists(const QString &Section) const
{
    return FIniFile->section(Section) != nullptr;
}

bool IniStore::ValueExists(const QString &Section, const QString &Ident) const
{
    return FIniFile->entry(Section, Ident) != nullptr;
}

void IniStore::ReadSection(const QString &Section, QStringList &Strings) const
{
    // Cleared first, so a missing section gives an empty list and not the caller's old content.
    Strings.clear();
    if (const Document::Section *s = FIniFile->section(Section)) {
        for (const Document::Entry &e : s->entries) {
            if (!e.bare)
                Strings << e.key;
        }
    }
}

void IniStore::ReadSections(QStringList &Strings) const
{
    Strings.clear();
    for (const Document::Section &s : FIniFile->sections)
        Strings << s.name;
}

void IniStore::ReadSectionValues(const QString &Section, QStringList &Strings) const
{
    Strings.clear();
    if (const Document::Section *s = FIniFile->section(Section)) {
        // These are lines, not values: neither the fence nor the "@Bytes(" form is undone here,
        // unlike in ReadString.
        for (const Document::Entry &e : s->entries)
            Strings << FIniFile->lineOf(e);
    }
}

void IniStore::EraseSection(const QString &Section)
{
    Document &doc = *FIniFile;
    const auto it = doc.index.constFind(doc.fold(Section));
    if (it != doc.index.cend()) {
        // The index holds positions, and erasing shifts the later sections down: with section 1 of
        // three gone, the former 2 is at 1. Without reindex lookups would reach the wrong section.
        doc.sections.erase(doc.sections.begin() + *it);
        doc.reindex();
        doc.changed = true;
    }
    AfterWrite();
}

void IniStore::DeleteKey(const QString &Section, const QString &Ident)
{
    Document &doc = *FIniFile;
    if (Document::Section *s = doc.section(Section)) {
        const auto it = s->keys.constFind(doc.fold(Ident));
        if (it != s->keys.cend()) {
            // Removes one entry only; the positions in keys behind it are off by one until reindex
            // has run.
            s->entries.erase(s->entries.begin() + *it);
            // A second key of that name, if any, now answers.
            doc.reindex(*s);
            doc.changed = true;
        }
    }
    // Runs even when no key was found, so with AutoUpdate on this call can still throw
    // IniWriteError.
    AfterWrite();
}

} // namespace zelk
