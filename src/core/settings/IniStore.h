#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>

#include <memory>
#include <stdexcept>

class QIODevice;

namespace zelk {

// Where a bare file name (one without a "/") is placed.
enum class TBaseDir {
    bdWindows,     // the system's configuration folder, /etc/
    bdApplication, // the folder of the running program
    bdAppData,     // the user's configuration folder ($XDG_CONFIG_HOME, ~/.config)
    bdNone,        // the name as given, relative to the current folder
};

// Quoting of string values written by WriteString.
enum class TFence {
    fcNone,
    fcDoubleQuote,
    fcSingleQuote,
};

// A stored list count larger than this is taken as this many elements: ten
// thousand bookmarks or programs are more than anyone keeps, and a broken
// file must not make the program allocate itself to death.
constexpr int kMaxIniListCount = 10000;

// The text encoding the settings file is kept in on disk.
enum class TIniEncoding {
    Utf8, // no byte-order mark; also every new file
    Utf8Bom,
    Utf16LE,  // always with its byte-order mark
    Utf16BE,  // always with its byte-order mark
    ShiftJis, // code page 932, for files written on Japanese Windows
};

// The settings file could not be read or written. The text, in Japanese,
// names the file and the cause.
class IniFileError : public std::runtime_error
{
public:
    IniFileError(const QString &path, const QString &message)
        : std::runtime_error(message.toStdString()), m_path(path), m_message(message)
    {}
    const QString &path() const { return m_path; }
    const QString &message() const { return m_message; }

private:
    QString m_path;
    QString m_message;
};

// A file that exists but could not be read, or a folder or other non-file in
// its place (raised by setFileName/setBaseDir). The document is then empty,
// and saves write only where nothing is in the way any more, so that a file
// the program could not read is never replaced by what it did not know.
class IniReadError : public IniFileError
{
    using IniFileError::IniFileError;
};

// A save that failed (raised by UpdateFile and so by every write while
// AutoUpdate is on). The old file is left as it was; memory holds the change.
class IniWriteError : public IniFileError
{
    using IniFileError::IniFileError;
};

// A hexadecimal value or colour whose stored text is not a number.
class IniConvertError : public std::runtime_error
{
    using std::runtime_error::runtime_error;
};

namespace ini {
struct Document;
}

// The program's settings: one INI file held in memory as sections of
// key=value entries. Reads are answered from memory; each write changes
// memory and, while AutoUpdate is on, replaces the whole file on disk at once
// (a temporary file beside it, synced and renamed over it; see
// platform::writeSettingsFile for what is never written).
//
// Nothing of the file is lost: saved without a change it comes back byte for
// byte; bytes that are not text in its encoding are carried as U+DC80..U+DCFF
// and written back as they were; a string value holding such bytes (a path
// that is not UTF-8) is stored in a form that survives every encoding.
//
// Errors: a write whose save fails throws IniWriteError after memory was
// changed; the old file stays untouched. Setting a name of a file that exists
// but cannot be read throws IniReadError. ReadHex throws IniConvertError on a
// stored value that is not hexadecimal. Nothing else throws: bad integers,
// Booleans, numbers and dates give their defaults.
//
// The values only a window has (colours, fonts, window placement) and the
// component the window owns are TExIniFile (ui/settings/ExIniFile.h), built
// on this store.
class IniStore
{
public:
    // An empty document, BaseDir bdApplication, no fence, names matched
    // without case, AutoUpdate on, no file name (nothing is read).
    IniStore();
    // Nothing is written: unsaved changes only exist with AutoUpdate off.
    virtual ~IniStore();
    IniStore(const IniStore &) = delete;
    IniStore &operator=(const IniStore &) = delete;

    // When no file name has been set, takes the program's file name with its
    // extension replaced by ".ini" (added when it has none), which reads it.
    void Loaded();

    // --- properties ---
    TBaseDir BaseDir() const { return FBaseDir; }
    // Places FileName anew and reloads; unsaved changes are lost.
    void setBaseDir(TBaseDir value);
    // The name as set, not the path it resolved to.
    QString FileName() const { return FFileName; }
    // Resolves the name and reads the file when it exists; unsaved changes
    // are lost. Throws IniReadError when the file exists but cannot be read.
    void setFileName(const QString &value);
    TFence Fence() const { return FFence; }
    void setFence(TFence value) { FFence = value; }
    // Kept across file name changes. Switching it rebuilds the document as if
    // it were read again: turning it off merges sections whose names differ
    // only in case, the first one winning.
    bool CaseSensitive() const;
    void setCaseSensitive(bool value);
    bool AutoUpdate() const { return FAutoUpdate; }
    void setAutoUpdate(bool value) { FAutoUpdate = value; }

    // The file the document belongs to, after BaseDir was applied.
    QString filePath() const;
    // The encoding the next save uses.
    TIniEncoding encoding() const;
    // The file exists but could not be read (see IniReadError).
    bool readFailed() const { return m_readFailed; }

    // The document the file holding `bytes` gives, as if it were read now;
    // the disk is not touched.
    void loadBytes(const QByteArray &bytes);
    // The bytes UpdateFile writes now: while nothing changed since the file
    // was read or written, exactly the bytes it held. `encoding` receives
    // the encoding they are in (UTF-8 where code page 932 cannot hold the
    // text).
    QByteArray fileBytes(TIniEncoding *encoding = nullptr) const;

    // --- strings ---
    QString ReadString(const QString &Section, const QString &Ident, const QString &Default) const;
    QString ReadStr(const QString &Section, const QString &Ident, const QString &Default) const
    {
        return ReadString(Section, Ident, Default);
    }
    void WriteString(const QString &Section, const QString &Ident, const QString &Value);
    void WriteStr(const QString &Section, const QString &Ident, const QString &Value)
    {
        WriteString(Section, Ident, Value);
    }

    // --- numbers ---
    // Decimal, "$" + hex, or "0x" + hex (1 to 8 digits, as a 32-bit pattern);
    // anything else, out of range or missing gives Default.
    int ReadInteger(const QString &Section, const QString &Ident, int Default) const;
    int ReadInt(const QString &Section, const QString &Ident, int Default) const
    {
        return ReadInteger(Section, Ident, Default);
    }
    void WriteInteger(const QString &Section, const QString &Ident, int Value);
    void WriteInt(const QString &Section, const QString &Ident, int Value) { WriteInteger(Section, Ident, Value); }
    // Any non-zero integer is true; stored as "1" or "0".
    bool ReadBool(const QString &Section, const QString &Ident, bool Default) const;
    void WriteBool(const QString &Section, const QString &Ident, bool Value);
    // Stored as "0x" + 8 upper-case digits. The read drops the first two
    // characters whatever they are and takes up to 8 digits after them.
    int ReadHex(const QString &Section, const QString &Item, int Default) const;
    void WriteHex(const QString &Section, const QString &Item, int Value);
    // In the user's locale format; unreadable text gives Default.
    double ReadFloat(const QString &Section, const QString &Name, double Default) const;
    void WriteFloat(const QString &Section, const QString &Name, double Value);
    QDate ReadDate(const QString &Section, const QString &Name, const QDate &Default) const;
    void WriteDate(const QString &Section, const QString &Name, const QDate &Value);
    QTime ReadTime(const QString &Section, const QString &Name, const QTime &Default) const;
    void WriteTime(const QString &Section, const QString &Name, const QTime &Value);
    QDateTime ReadDateTime(const QString &Section, const QString &Name, const QDateTime &Default) const;
    void WriteDateTime(const QString &Section, const QString &Name, const QDateTime &Value);
    // Bytes as two upper-case hex digits each. The read writes the bytes at
    // the device's position and returns how many bytes lie from that
    // position to the device's end (0 when the key is missing). The write
    // stores the bytes from the device's position to its end.
    int ReadBinaryStream(const QString &Section, const QString &Name, QIODevice &Value) const;
    void WriteBinaryStream(const QString &Section, const QString &Name, QIODevice &Value);

    // --- compound values under derived keys ---
    // Item.Count, Item.0, Item.1, ...; a missing count keeps the list's
    // length and each element's current value as default. Element keys
    // beyond a shorter list written later stay in the file.
    void ReadList(const QString &Section, const QString &Item, QStringList &List) const;
    void WriteList(const QString &Section, const QString &Item, const QStringList &Value);

    // --- the document as such ---
    bool SectionExists(const QString &Section) const;
    bool ValueExists(const QString &Section, const QString &Ident) const;
    // Key names of the section in order (bare lines are not keys).
    void ReadSection(const QString &Section, QStringList &Strings) const;
    void ReadSections(QStringList &Strings) const;
    // The section's lines in order: key=value and bare lines.
    void ReadSectionValues(const QString &Section, QStringList &Strings) const;
    void EraseSection(const QString &Section);
    void DeleteKey(const QString &Section, const QString &Ident);
    // Writes the whole document now, whatever AutoUpdate says. Throws
    // IniWriteError when the file cannot be replaced.
    void UpdateFile();

protected:
    // A string under `fence` rather than the store's own Fence, for the
    // parts of compound values that are never quoted. The read unwraps by
    // the store's Fence all the same (see ReadString).
    QString ReadFenced(const QString &Section, const QString &Ident, TFence fence, const QString &Default) const;
    void WriteFenced(const QString &Section, const QString &Ident, TFence fence, const QString &Value);

private:
    void resolveFile();
    void storeValue(const QString &Section, const QString &Ident, const QString &Value);
    void AfterWrite();

    std::unique_ptr<ini::Document> FIniFile;
    TBaseDir FBaseDir = TBaseDir::bdApplication;
    QString FFileName;
    TFence FFence = TFence::fcNone;
    bool FAutoUpdate = true;
    bool m_caseSensitive = false;
    bool m_readFailed = false;
    QString m_path;
};

} // namespace zelk
