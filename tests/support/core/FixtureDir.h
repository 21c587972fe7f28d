#pragma once

#include "support/core/QtPrinters.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace zelk::test {

// Writes `content` as the whole file at `path`.
void writeFile(const QString &path, const QByteArray &content);
// The whole file at `path`; "<missing>" when it cannot be read.
QByteArray readFile(const QString &path);

// The process's time zone, set for as long as the object lives.
class TimeZoneScope
{
public:
    explicit TimeZoneScope(const char *zone);
    ~TimeZoneScope();
    TimeZoneScope(const TimeZoneScope &) = delete;
    TimeZoneScope &operator=(const TimeZoneScope &) = delete;

private:
    QByteArray m_old;
    bool m_had;
};

// A fresh temporary folder; paths given to it are relative to it.
class FixtureDir
{
public:
    FixtureDir();
    // Removes the folder whatever its names: QTemporaryDir's own removal
    // leaves behind names that are not UTF-8 and folders without rights.
    ~FixtureDir();
    // Its path with a trailing "/", as the window keeps folders.
    QString path() const;
    QByteArray nativePath() const;

    void file(const QByteArray &relative, qint64 size = 0);
    // A file holding `bytes`.
    void write(const QByteArray &relative, const QByteArray &bytes);
    void dir(const QByteArray &relative);
    void symlink(const QByteArray &target, const QByteArray &relative);
    void setMTime(const QByteArray &relative, qint64 secondsSinceEpoch);
    void chmod(const QByteArray &relative, int mode);

private:
    QTemporaryDir m_dir;
};

} // namespace zelk::test
