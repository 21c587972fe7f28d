#pragma once

// Extract: each archive into a new folder beside it, made hidden and named
// only once every entry is in (core/fileops/ArchiveCommands.h says what it
// promises). The archive as a whole is handled in ArchiveUnpacker.cpp, its
// entries one by one, with the checks that keep them inside the new
// folder, in ArchiveEntries.cpp. Internal to core/fileops.

#include "core/fileops/ArchiveSupport.h"
#include "core/platform/Fd.h"
#include "core/platform/FileOpsSystem.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

#include <sys/types.h>

namespace zelk::commands::archive {

// Where libarchive reads an archive from: the archive file, through the
// file-operation calls. The first error of the system is kept. Every read
// looks at the command's Cancel first, so a cancel reaches a worker that is
// deep inside libarchive (skipping an entry's data, decompressing a solid
// block) at its next read rather than when libarchive next returns.
struct ArchiveInput
{
    FileOpHost *host = nullptr;
    platform::FileOpsSystem *sys = nullptr;
    int fd = -1;
    int error = 0;
    std::unique_ptr<char[]> buffer;
};

class Unpacker
{
public:
    Unpacker(FileOpHost &host, platform::FileOpsSystem &sys, CommandOutcome &out)
        : m_host(host), m_sys(sys), m_asker(host), m_out(out)
    {}

    // Unpacks every archive; the outcome says what came of each.
    void run(const QStringList &archives);

private:
    enum class Step { Done, Restart, Failed, Cancel };
    // A folder whose mode and time are set once everything is in it.
    struct FolderFix
    {
        mode_t mode = 0;
        bool timed = false;
        struct timespec modified = {};
    };

    Step attempt(const QString &archive);
    Step entries(struct archive *a, const QString &archive);
    // One entry; Done also when it was refused (then noted in m_refused).
    Step entry(struct archive *a, struct archive_entry *e, const QString &archive);
    Step writeData(struct archive *a, struct archive_entry *e, int fd, const QString &archive, const QString &where,
                   bool &refused);
    void fixFolders();
    bool place(const QString &archive);
    void removeTemporary();
    Step sourceFailed(const QString &archive, int error);
    Step destinationFailed(const QString &archive, int error);
    Step broken(const QString &archive);
    Step notAFile(const QString &archive);

    // The folder of `parts[0..count)` below the new folder, never through a
    // link; missing folders are made when `make`. The descriptor (owned by
    // the cache when `make`), or -errno with `refusal` set when the way
    // passes through a link or a file.
    int openWay(const QList<QByteArray> &parts, qsizetype count, bool make, platform::Fd &owned, QString &refusal);
    int makeName(int dirFd, const QByteArray &leaf, const std::function<int()> &make, QString &refusal);
    void refuse(const QString &archive, const QByteArray &raw, const QString &reason)
    {
        m_refused.push_back({archive + u'/' + platform::decodeFileName(raw), reason, 0});
    }
    void refuseEncrypted(const QString &where)
    {
        m_refused.push_back({where, encryptedText(), 0});
        ++m_encrypted;
    }
    static QString encryptedText() { return QStringLiteral("暗号化されているため展開できませんでした"); }
    // The mode an entry is given (core/fileops/ArchiveEntries.cpp says which).
    mode_t modeOf(struct archive_entry *e, bool folder) const;
    void report() { m_host.progress(m_progress); }

    FileOpHost &m_host;
    platform::FileOpsSystem &m_sys;
    Asker m_asker;
    CommandOutcome &m_out;
    FileOpProgress m_progress;
    qint64 m_bytesBefore = 0; // the sizes of the archives done before this one
    mode_t m_umask = 022;

    // One archive.
    platform::Fd m_parent;
    QString m_parentPath;
    QByteArray m_tempName;
    platform::Fd m_root;
    ArchiveInput m_input;
    bool m_zip = false;
    QList<FileOpFailure> m_refused;
    int m_extracted = 0; // entries that came out
    int m_encrypted = 0; // entries refused for their password
    std::map<QByteArray, FolderFix> m_folders;
    QByteArray m_wayKey;
    platform::Fd m_way;
    QString m_made;
};

} // namespace zelk::commands::archive
