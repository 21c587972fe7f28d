#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QSocketNotifier;

namespace zelk::platform {

enum class VolumeKind { Fixed, Removable, Optical };

// A mounted volume backed by a block device.
struct Volume
{
    QString mountPoint; // with a trailing "/"
    QString device;     // "/dev/sda1"
    QString label;      // as udev publishes it, not yet upper-cased; may be empty
    VolumeKind kind = VolumeKind::Fixed;
    bool operator==(const Volume &) const = default;
};

// The volumes of the live mount table and a signal when that table changes.
// Tests swap in their own.
class VolumeMonitor : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    virtual std::vector<Volume> volumes() = 0;

signals:
    void mountTableChanged();
};

// Watches /proc/self/mountinfo for changes (no timer).
std::shared_ptr<VolumeMonitor> systemVolumeMonitor();

// The volumes of a mount table in /proc/self/mountinfo form: each block
// device once, at its first mount point, in mount-point order; network,
// pseudo and bind mounts left out. `sysBlock` and `byLabel` are the folders
// the kind and the label are read from.
std::vector<Volume> parseVolumes(const QByteArray &mountinfo, const QString &sysBlock = QStringLiteral("/sys/block"),
                                 const QString &byLabel = QStringLiteral("/dev/disk/by-label"));

// The mount-table change as the folder watcher reports it: kEvtDriveAdd
// (256) when a volume came, kEvtDriveRemoved (128) when one went, 0 when the
// volumes stayed the same (core/watch/WatchEvents.h).
int volumeChangeCode(const std::vector<Volume> &before, const std::vector<Volume> &after);

} // namespace zelk::platform
