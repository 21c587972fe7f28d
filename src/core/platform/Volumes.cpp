/*
 * Turns the text of the kernel's mount table into a list of volumes and tells two such lists
 * apart. parseVolumes() filters the lines, then asks kindOf() and labelOf() for what the table
 * does not say, which they look up in the sysfs and by-label folders passed in.
 * SystemVolumeMonitor keeps a descriptor on the table just to learn of changes:
 * mountTableChanged() carries no list, so a listener calls volumes() again and can hand the old
 * and new lists to volumeChangeCode().
 */
#include "core/platform/Volumes.h"

#include "core/base/Paths.h"
#include "core/platform/FileNames.h"
#include "core/platform/FileSystem.h"
#include "core/watch/WatchEvents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace zelk::platform {

namespace {

// udev escapes unsafe characters of a label as \xHH.
QString unescapeHex(const QByteArray &name)
{
    // Bytes are gathered first and decoded at the end, because one UTF-8 character may be spread
    // over several escapes: "\xc3\xa9" is two bytes but the single letter "é".
    QByteArray out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            bool ok = false;
            const int v = name.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(v));
                i += 3;
                continue;
            }
        }
        out.append(name[i]);
    }
    return QString::fromUtf8(out);
}

// The whole disk a partition belongs to: sda1 -> sda, nvme0n1p2 -> nvme0n1.
QString diskOf(const QString &sysBlock, const QString &deviceName)
{
    if (QFileInfo::exists(sysBlock + u'/' + deviceName))
        return deviceName;
    const QDir blocks(sysBlock);
    for (const QString &disk : blocks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (QFileInfo::exists(sysBlock + u'/' + disk + u'/' + deviceName))
            return disk;
    // Neither a disk nor a partition of one: kindOf() then finds nothing under this name and ends
    // at Fixed.
    return deviceName;
}

VolumeKind kindOf(const QString &sysBlock, const QString &deviceName, const QByteArray &fsType)
{
    if (deviceName.startsWith(QLatin1String("sr")) || fsType == "iso9660" || fsType == "udf")
        return VolumeKind::Optical;
    const QString disk = diskOf(sysBlock, deviceName);
    QFile removable(sysBlock + u'/' + disk + QStringLiteral("/removable"));
    if (removable.open(QIODevice::ReadOnly) && removable.readAll().trimmed() == "1")
        return VolumeKind::Removable;
    // A USB hard disk can report 0 in "removable", so the resolved device path is searched for a
    // USB bus as well.
    if (QFileInfo(sysBlock + u'/' + disk).canonicalFilePath().contains(QLatin1String("/usb")))
        return VolumeKind::Removable;
    return VolumeKind::Fixed;
}

QString labelOf(const QString &byLabel, const QString &device)
{
    const QString target = QFileInfo(device).canonicalFilePath();
    const QDir labels(byLabel);
    // QDir::System is needed because the links lead to device nodes, which QDir::Files alone would
    // leave out.
    for (const QFileInfo &link : labels.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        if (link.canonicalFilePath() == target)
            return unescapeHex(QFile::encodeName(link.fileName()));
    return {};
}

class SystemVolumeMonitor final : public VolumeMonitor
{
public:
    SystemVolumeMonitor()
    {
        // The kernel flags the mount table with POLLPRI when it changes.
        m_fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        // Without the descriptor there is no notifier and no signal, but volumes() does not depend
        // on m_fd.
        if (m_fd >= 0) {
            m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Exception, this);
            connect(m_notifier, &QSocketNotifier::activated, this, [this] {
                drain();
                emit mountTableChanged();
            });
            drain();
        }
    }
    ~SystemVolumeMonitor() override
    {
        // Deleted by hand although it is a child: QObject would delete it only after this body,
        // when the descriptor it watches is already closed.
        delete m_notifier;
        if (m_fd >= 0)
            ::close(m_fd);
    }

    std::vector<Volume> volumes() override { return parseVolumes(readMountTable()); }

private:
    // Reading the file to its end re-arms the notification.
    void drain()
    {
        char buf[8192];
        ::lseek(m_fd, 0, SEEK_SET);
        while (::read(m_fd, buf, sizeof buf) > 0) {}
    }

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace

std::vector<Volume> parseVolumes(const QByteArray &mountinfo, const QString &sysBlock, const QString &byLabel)
{
    std::vector<Volume> volumes;
    for (const QByteArray &line : mountinfo.split('\n')) {
        // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
        const QList<QByteArray> fields = line.split(' ');
        // The number of optional fields before the dash varies, so type and source are counted
        // from it: in "36 35 8:1 / /mnt rw shared:1 - ext4 /dev/sda1 rw" the dash is field 7, the
        // type field 8 and the source field 9.
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() < 5 || dash < 0 || dash + 2 >= fields.size())
            continue;
        const QByteArray root = unescapeMountField(fields[3]);
        const QByteArray point = unescapeMountField(fields[4]);
        const QByteArray fsType = fields[dash + 1];
        const QByteArray source = unescapeMountField(fields[dash + 2]);
        if (!source.startsWith("/dev/") || root != "/")
            continue; // pseudo, network and bind mounts
        Volume v;
        v.device = decodeFileName(source);
        v.mountPoint = decodeFileName(point.endsWith('/') ? point : point + '/');
        if (std::any_of(volumes.begin(), volumes.end(), [&](const Volume &o) { return o.device == v.device; }))
            continue;
        const QString deviceName = paths::lastComponent(v.device);
        v.kind = kindOf(sysBlock, deviceName, fsType);
        v.label = labelOf(byLabel, v.device);
        volumes.push_back(v);
    }
    std::stable_sort(volumes.begin(), volumes.end(),
                     [](const Volume &a, const Volume &b) { return a.mountPoint < b.mountPoint; });
    return volumes;
}

int volumeChangeCode(const std::vector<Volume> &before, const std::vector<Volume> &after)
{
    // Label and kind are not compared. A device moved from "/a/" to "/b/" counts as new, and since
    // additions are looked for first, the result is kEvtDriveAdd though the old mount went too.
    const auto has = [](const std::vector<Volume> &list, const Volume &v) {
        return std::any_of(list.begin(), list.end(),
                           [&](const Volume &o) { return o.device == v.device && o.mountPoint == v.mountPoint; });
    };
    for (const Volume &v : after)
        if (!has(before, v))
            return kEvtDriveAdd;
    for (const Volume &v : before)
        if (!has(after, v))
            return kEvtDriveRemoved;
    return 0;
}

std::shared_ptr<VolumeMonitor> systemVolumeMonitor()
{
    return std::make_shared<SystemVolumeMonitor>();
}

} // namespace zelk::platform
