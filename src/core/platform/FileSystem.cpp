/*
 * Answers questions about mounted volumes and the process's file mask from the text under /proc,
 * with statvfs for the space. diskSpaceOf goes through mountPointOf and mountPoints to
 * readMountTable, which reads the table again on each call, so a volume mounted meanwhile is seen.
 * Paths are matched as bytes and decoded only for the result.
 */
#include "core/platform/FileSystem.h"

#include "core/platform/FileNames.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <sys/statvfs.h>
#include <unistd.h>

namespace zelk::platform {

QByteArray readMountTable()
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // /proc files report a size of 0: read until the end.
    return file.readAll();
}

QList<QByteArray> mountPoints()
{
    QList<QByteArray> points;
    for (const QByteArray &line : readMountTable().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // The mount point is the fifth field, index 4. The size check also drops the empty piece
        // that split leaves after the last newline.
        if (fields.size() > 4)
            points.append(unescapeMountField(fields[4]));
    }
    return points;
}

QByteArray unescapeMountField(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // Three characters must follow the backslash: \040 becomes byte 32, a space. A sequence
        // that is not octal is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray oct = field.mid(i + 1, 3);
            bool ok = false;
            const int v = oct.toInt(&ok, 8);
            if (ok && oct.size() == 3) {
                out.append(char(v));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return out;
}

QString mountPointOf(const QString &path)
{
    QByteArray native = encodeFileName(path);
    if (!native.endsWith('/'))
        native.append('/');
    QByteArray best = "/";
    for (QByteArray point : mountPoints()) {
        // With a slash on both sides only whole names match: /mnt/a holds /mnt/a itself but not
        // /mnt/ab.
        if (!point.endsWith('/'))
            point.append('/');
        if (native.startsWith(point) && point.size() > best.size())
            best = point;
    }
    return decodeFileName(best);
}

DiskSpace diskSpaceOf(const QString &path)
{
    DiskSpace space;
    // Anything else would be looked up from the process's current folder.
    if (!path.startsWith(u'/'))
        return space;
    // Set before statvfs, so it stays filled in when the sizes are unknown.
    space.mountPoint = mountPointOf(path);
    struct statvfs st = {};
    if (statvfs(encodeFileName(path).constData(), &st) == 0) {
        space.freeBytes = qint64(st.f_bavail) * qint64(st.f_frsize);
        space.totalBytes = qint64(st.f_blocks) * qint64(st.f_frsize);
    }
    return space;
}

mode_t processUmask()
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.startsWith("Umask:"))
                continue;
            bool ok = false;
            // The value is octal: "0022" gives 18.
            const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok && mask <= 0777)
                return mode_t(mask);
        }
    }
    return 022;
}

} // namespace zelk::platform
