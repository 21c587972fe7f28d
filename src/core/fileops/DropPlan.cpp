/*
 * Decides for each dropped item whether it is moved or copied, and turns that plan into a command
 * to run. The second planDrop looks up devices on disk and passes them to the first, which makes
 * the decisions from paths and devices alone; dropCommand then takes the finished plan.
 */
#include "core/fileops/DropPlan.h"

#include "core/base/Paths.h"
#include "core/fileops/FileOperation.h"
#include "core/platform/FileNames.h"
#include "core/platform/FileOpsSystem.h"

#include <fcntl.h>

namespace zelk {

namespace {

std::optional<dev_t> deviceAt(platform::FileOpsSystem &sys, const QString &path, bool follow)
{
    platform::FileStatus st;
    if (sys.statAt(AT_FDCWD, platform::encodeFileName(paths::withoutSlash(path)), st, follow) < 0)
        return std::nullopt;
    return st.device;
}

} // namespace

DropPlan planDrop(const QStringList &items, const QString &destination, DropKind kind,
                  std::optional<dev_t> destinationDevice, const DeviceOf &deviceOf)
{
    DropPlan plan;
    const QString into = paths::withSlash(destination);
    auto moves = [&](const QString &path) {
        if (kind != DropKind::ByFileSystem)
            return kind == DropKind::Move;
        // Without a known destination device the answer is a copy, which leaves the original where
        // it is. An item whose own device is unknown is treated the same way.
        if (!destinationDevice || !deviceOf)
            return false;
        const std::optional<dev_t> device = deviceOf(path);
        return device && *device == *destinationDevice;
    };
    for (const QString &item : items) {
        const QString path = paths::withoutSlash(item);
        if (paths::isSameOrBelow(into, path)) {
            // As a paste refuses it: nothing of the drop is done.
            return {{}, {}, intoItselfRefusal(path, moves(path) ? FileOpKind::Move : FileOpKind::Copy)};
        }
    }
    // A drop of /a/x.txt on /a is passed over for a move or a drop without keys, but an explicit
    // copy stays in the plan.
    for (const QString &item : items) {
        const QString path = paths::withoutSlash(item);
        // A move into the folder it is in changes nothing; nor does a drop
        // without keys, whatever file system the item is (a mount point).
        if (kind != DropKind::Copy && paths::parentFolder(path) == into)
            continue;
        (moves(path) ? plan.moved : plan.copied) << path;
    }
    return plan;
}

DropPlan planDrop(const QStringList &items, const QString &destination, DropKind kind, platform::FileOpsSystem &sys)
{
    if (kind != DropKind::ByFileSystem)
        return planDrop(items, destination, kind);
    // The destination is followed because items land where a link leads; an item is not, since a
    // dropped link is itself what gets moved or copied.
    return planDrop(items, destination, kind, deviceAt(sys, destination, true),
                    [&sys](const QString &path) { return deviceAt(sys, path, false); });
}

std::optional<FileCommand> dropCommand(const DropPlan &plan, const QString &destination)
{
    if (!plan.refusal.isEmpty() || (plan.moved.isEmpty() && plan.copied.isEmpty()))
        return std::nullopt;
    if (plan.moved.isEmpty())
        return CopyCommand{.sources = plan.copied, .destination = destination};
    // One command covers a mixed drop: sources holds all the items, and copies repeats those to be
    // copied.
    return MoveCommand{.sources = plan.moved + plan.copied, .destination = destination, .copies = plan.copied};
}

} // namespace zelk
