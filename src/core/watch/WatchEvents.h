#pragma once

// The event codes of the folder watcher: what OnChange reports, what the
// window's handler sorts into pending work, and the options that choose
// among them. Plain values, no watcher attached, so that the mount table's
// reports and the window can name them too.

#include <QtGlobal>

#include <initializer_list>

namespace zelk {

// The codes keep the values the Windows shell gave its change events.
inline constexpr qint32 kEvtRenameItem = 0x1; // item renamed (before and after paths)
inline constexpr qint32 kEvtCreate = 0x2;     // item created
inline constexpr qint32 kEvtDelete = 0x4;     // item deleted
inline constexpr qint32 kEvtMkDir = 0x8;      // folder created
inline constexpr qint32 kEvtRmDir = 0x10;     // folder removed
inline constexpr qint32 kEvtMediaInserted = 0x20;
inline constexpr qint32 kEvtMediaRemoved = 0x40;
inline constexpr qint32 kEvtDriveRemoved = 0x80; // a volume went from the mount table
inline constexpr qint32 kEvtDriveAdd = 0x100;    // a volume came into the mount table
inline constexpr qint32 kEvtNetShare = 0x200;
inline constexpr qint32 kEvtNetUnshare = 0x400;
inline constexpr qint32 kEvtAttributes = 0x800;  // attributes or times changed
inline constexpr qint32 kEvtUpdateDir = 0x1000;  // the watched folder as a whole changed
inline constexpr qint32 kEvtUpdateItem = 0x2000; // a file's contents were written
inline constexpr qint32 kEvtServerDisconnect = 0x4000;
inline constexpr qint32 kEvtUpdateImage = 0x8000;
inline constexpr qint32 kEvtDriveAddGui = 0x10000;
inline constexpr qint32 kEvtRenameFolder = 0x20000; // folder renamed (before and after paths)
inline constexpr qint32 kEvtFreeSpace = 0x40000;
inline constexpr qint32 kEvtAssocChanged = 0x8000000;
// Groups of the above.
inline constexpr qint32 kEvtDiskEvents = 0x2381F;
inline constexpr qint32 kEvtGlobalEvents = 0xC0581E0;
inline constexpr qint32 kEvtAllEvents = 0x7FFFFFFF;

// The kinds of change a folder watcher can report, one per event code (its
// mask), in the order the option sets number them.
enum TplFolderEventOption : int {
    evt_RENAMEITEM,       // kEvtRenameItem
    evt_CREATE,           // kEvtCreate
    evt_DELETE,           // kEvtDelete
    evt_MKDIR,            // kEvtMkDir
    evt_RMDIR,            // kEvtRmDir
    evt_MEDIAINSERTED,    // kEvtMediaInserted
    evt_MEDIAREMOVED,     // kEvtMediaRemoved
    evt_DRIVEREMOVED,     // kEvtDriveRemoved
    evt_DRIVEADD,         // kEvtDriveAdd
    evt_NETSHARE,         // kEvtNetShare
    evt_NETUNSHARE,       // kEvtNetUnshare
    evt_ATTRIBUTES,       // kEvtAttributes
    evt_UPDATEDIR,        // kEvtUpdateDir
    evt_UPDATEITEM,       // kEvtUpdateItem
    evt_SERVERDISCONNECT, // kEvtServerDisconnect
    evt_UPDATEIMAGE,      // kEvtUpdateImage
    evt_DRIVEADDGUI,      // kEvtDriveAddGui
    evt_RENAMEFOLDER,     // kEvtRenameFolder
    evt_FREESPACE,        // kEvtFreeSpace
    evt_ASSOCCHANGED,     // kEvtAssocChanged
    evt_DISKEVENTS,       // kEvtDiskEvents
    evt_GLOBALEVENTS,     // kEvtGlobalEvents
    evt_ALLEVENTS,        // kEvtAllEvents
};

inline constexpr int kFolderEventOptionCount = 23;

// The event mask of one option.
constexpr qint32 folderEventMask(TplFolderEventOption option)
{
    constexpr qint32 masks[kFolderEventOptionCount] = {
        kEvtRenameItem,   kEvtCreate,       kEvtDelete,           kEvtMkDir,        kEvtRmDir,       kEvtMediaInserted,
        kEvtMediaRemoved, kEvtDriveRemoved, kEvtDriveAdd,         kEvtNetShare,     kEvtNetUnshare,  kEvtAttributes,
        kEvtUpdateDir,    kEvtUpdateItem,   kEvtServerDisconnect, kEvtUpdateImage,  kEvtDriveAddGui, kEvtRenameFolder,
        kEvtFreeSpace,    kEvtAssocChanged, kEvtDiskEvents,       kEvtGlobalEvents, kEvtAllEvents,
    };
    return (option >= 0 && option < kFolderEventOptionCount) ? masks[option] : 0;
}

// A set of options, one bit per ordinal.
class TplFolderEventOptions
{
public:
    constexpr TplFolderEventOptions() = default;
    constexpr TplFolderEventOptions(std::initializer_list<TplFolderEventOption> options)
    {
        for (TplFolderEventOption o : options)
            insert(o);
    }
    // From the bits of the ordinals (bit n = option n).
    static constexpr TplFolderEventOptions fromOrdinalBits(quint32 bits)
    {
        TplFolderEventOptions set;
        set.m_bits = bits & ((quint32(1) << kFolderEventOptionCount) - 1);
        return set;
    }

    constexpr bool contains(TplFolderEventOption o) const { return (m_bits >> o) & 1u; }
    constexpr void insert(TplFolderEventOption o) { m_bits |= quint32(1) << o; }
    constexpr void remove(TplFolderEventOption o) { m_bits &= ~(quint32(1) << o); }
    constexpr bool isEmpty() const { return m_bits == 0; }
    constexpr quint32 ordinalBits() const { return m_bits; }
    constexpr bool operator==(const TplFolderEventOptions &) const = default;

private:
    quint32 m_bits = 0;
};

// The event mask of a set: the OR of its members' masks.
constexpr qint32 folderEventMask(TplFolderEventOptions options)
{
    qint32 mask = 0;
    for (int o = 0; o < kFolderEventOptionCount; ++o)
        if (options.contains(TplFolderEventOption(o)))
            mask |= folderEventMask(TplFolderEventOption(o));
    return mask;
}

} // namespace zelk
