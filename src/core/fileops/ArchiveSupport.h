#pragma once

// What the zip writer and the unpacker share (core/fileops/ArchiveCommands.h is
// what runs them): the block size, the error questions, libarchive's
// objects owned, names as UTF-8 while an archive is open. Internal to
// core/fileops.

#include "core/fileops/FileCommand.h"
#include "core/platform/FileNames.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <locale.h>

namespace zelk::commands::archive {

inline constexpr size_t kBlock = size_t(256) << 10; // read and written at a time; Cancel is looked at in between
inline constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;

// libarchive converts names between the charset of the thread's locale and
// the one an archive keeps them in. A name here is the file system's bytes,
// UTF-8 whatever the user's locale says, so while an archive is open the
// thread's character type is UTF-8.
class Utf8Thread
{
public:
    Utf8Thread()
    {
        for (const char *name : {"C.UTF-8", "en_US.UTF-8"}) {
            locale_t base = duplocale(uselocale(locale_t(0)));
            if (!base)
                return;
            m_locale = newlocale(LC_CTYPE_MASK, name, base);
            if (m_locale) {
                m_previous = uselocale(m_locale);
                return;
            }
            freelocale(base);
        }
    }
    ~Utf8Thread()
    {
        if (m_locale) {
            uselocale(m_previous);
            freelocale(m_locale);
        }
    }
    Utf8Thread(const Utf8Thread &) = delete;
    Utf8Thread &operator=(const Utf8Thread &) = delete;

private:
    locale_t m_locale = locale_t(0);
    locale_t m_previous = locale_t(0);
};

inline bool isUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

inline QString shown(const QString &path)
{
    return platform::displayFileName(path);
}

inline int errnoOf(int error)
{
    return error < 0 ? -error : error;
}

// A full disk and its kin end the whole archive; other refusals concern one name.
inline bool endsTheWork(int error)
{
    return error == -ENOSPC || error == -EDQUOT || error == -EIO || error == -EROFS || error == -ENOMEM
        || error == -EMFILE || error == -ENFILE || error == -EFBIG;
}

// The error questions of one command: Retry, Skip (for all), Cancel.
class Asker
{
public:
    explicit Asker(FileOpHost &host) : m_host(host) {}

    FileOpAnswer::Choice ask(const QString &path, const QString &item, const QString &text)
    {
        if (m_host.cancelled())
            return FileOpAnswer::Cancel;
        if (m_skipAll)
            return FileOpAnswer::Skip;
        FileOpQuestion q;
        q.kind = FileOpQuestion::Error;
        q.operation = FileOpKind::Copy;
        q.path = path;
        q.item = item;
        q.reason = text;
        const FileOpAnswer a = m_host.ask(q);
        if (a.choice == FileOpAnswer::Retry)
            return a.choice;
        if (a.choice == FileOpAnswer::Skip) {
            m_skipAll |= a.forAll;
            return a.choice;
        }
        return FileOpAnswer::Cancel;
    }

private:
    FileOpHost &m_host;
    bool m_skipAll = false;
};

struct ArchiveFree
{
    void operator()(struct archive *a) const { archive_write_free(a); }
};
struct ReaderFree
{
    void operator()(struct archive *a) const { archive_read_free(a); }
};
struct EntryFree
{
    void operator()(struct archive_entry *e) const { archive_entry_free(e); }
};
using Writer = std::unique_ptr<struct archive, ArchiveFree>;
using Reader = std::unique_ptr<struct archive, ReaderFree>;
using Entry = std::unique_ptr<struct archive_entry, EntryFree>;

} // namespace zelk::commands::archive
