/*
 * Finds the user's templates folder and lists the files in it. The folder found by the first step
 * is passed to the second, where an empty or unreadable one gives an empty list.
 */
#include "ui/platform/Templates.h"

#include "core/base/Paths.h"
#include "core/platform/FileNames.h"

#include <QDir>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include <glib.h>

namespace zelk::platform {

QString templatesFolder()
{
    // Read afresh: the user may have moved the folder since the last menu.
    g_reload_user_special_dirs_cache();
    const char *dir = g_get_user_special_dir(G_USER_DIRECTORY_TEMPLATES);
    const QString home = QDir::homePath();
    QString folder = dir ? decodeFileName(QByteArray(dir)) : home + QStringLiteral("/Templates");
    // A trailing slash would make the comparison with home below fail.
    folder = paths::withoutSlash(folder);
    // Set to the home folder means none (the user turned it off).
    if (folder.isEmpty() || folder == home)
        return {};
    return folder;
}

QList<TemplateFile> templateFiles(const QString &folder)
{
    QList<TemplateFile> out;
    if (folder.isEmpty())
        return out;
    const QByteArray path = encodeFileName(folder);
    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return out;
    const int fd = ::dirfd(dir);
    while (const dirent *e = ::readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        struct stat st = {};
        // Flag 0 follows links: a link to a regular file is listed, while a dangling one fails
        // here and is skipped.
        if (::fstatat(fd, e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
            continue;
        const QString name = decodeFileName(QByteArray(e->d_name));
        out.push_back({folder + u'/' + name, name});
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end(), [](const TemplateFile &a, const TemplateFile &b) {
        const int c = QString::compare(a.name, b.name, Qt::CaseInsensitive);
        // Names differing only in case tie above; the exact comparison then puts "A.txt" before
        // "a.txt", whatever order readdir gave.
        return c != 0 ? c < 0 : a.name < b.name;
    });
    return out;
}

} // namespace zelk::platform
