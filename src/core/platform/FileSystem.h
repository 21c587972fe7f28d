#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <sys/types.h>

namespace zelk::platform {

struct DiskSpace
{
    QString mountPoint;    // with a trailing "/"
    qint64 freeBytes = 0;  // f_bavail * f_frsize
    qint64 totalBytes = 0; // f_blocks * f_frsize
};

// The mount point that holds `path` (the longest matching mount point of the
// live mount table), with a trailing "/". "/" when nothing better is known
// (a path that is not absolute lies on no mount point but the root's).
QString mountPointOf(const QString &path);

// Free and total space of the volume that holds `path`; zeros when unknown.
// A path that is not absolute names no volume: nothing at all (no mount
// point either).
DiskSpace diskSpaceOf(const QString &path);

// The live mount table, /proc/self/mountinfo, as it reads; empty when it
// cannot be read.
QByteArray readMountTable();
// The mount points of the live mount table, in its order, unescaped and as
// the table gives them (no trailing "/" but the root's).
QList<QByteArray> mountPoints();

// A field of /proc/self/mountinfo with its \ooo escapes (space, tab,
// newline, backslash) turned back into bytes.
QByteArray unescapeMountField(const QByteArray &field);

// The process's file-creation mask, read without changing it (umask(2)
// can only be read by setting it, which would hold for every thread
// meanwhile). 022 when the system does not tell.
mode_t processUmask();

} // namespace zelk::platform
