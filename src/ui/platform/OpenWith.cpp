/*
 * Lists the applications GIO knows for a MIME type, or all that a menu shows, and starts one by
 * its desktop id. entryOf copies each GAppInfo into a plain AppEntry, so callers never hold a GLib
 * reference; the id in it is what launch later takes to find the entry again. Nothing is cached:
 * each query asks GIO anew. mimeTypeOfName stands apart from GIO and works from the name through
 * Qt's MIME database.
 */
#include "ui/platform/OpenWith.h"

#include "ui/platform/EntryLaunch.h"
#include "core/platform/FileNames.h"

#include <QMimeDatabase>
#include <QSet>

#include <algorithm>

// GLib names a struct member "signals", which Qt defines as a keyword.
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace zelk::platform {

namespace {

// GIO's getters may return null, for an id above all; that becomes an empty string here.
QString fromUtf8(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// The icon an entry names: a theme name, or the path of an image file.
QString iconNameOf(GAppInfo *info)
{
    // The icon belongs to info, and the names and the file below belong to the icon, so none of
    // them is released here. Only the path from g_file_get_path is a new string that needs g_free,
    // which accepts null.
    GIcon *icon = g_app_info_get_icon(info);
    if (!icon)
        return {};
    if (G_IS_THEMED_ICON(icon)) {
        // A themed icon lists its names in order of preference; only the first is kept.
        const gchar *const *names = g_themed_icon_get_names(G_THEMED_ICON(icon));
        return names && names[0] ? fromUtf8(names[0]) : QString();
    }
    if (G_IS_FILE_ICON(icon)) {
        GFile *file = g_file_icon_get_file(G_FILE_ICON(icon));
        gchar *path = file ? g_file_get_path(file) : nullptr;
        const QString result = path ? decodeFileName(QByteArray(path)) : QString();
        g_free(path);
        return result;
    }
    return {};
}

AppEntry entryOf(GAppInfo *info)
{
    AppEntry entry;
    entry.id = fromUtf8(g_app_info_get_id(info));
    entry.name = fromUtf8(g_app_info_get_display_name(info));
    entry.iconName = iconNameOf(info);
    if (G_IS_DESKTOP_APP_INFO(info)) {
        const char *file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info));
        if (file)
            entry.desktopFile = decodeFileName(QByteArray(file));
    }
    return entry;
}

// Takes the list and the references it holds.
class AppList
{
public:
    explicit AppList(GList *list) : m_list(list) {}
    ~AppList() { g_list_free_full(m_list, g_object_unref); }
    // A copy would release the same list and references a second time.
    AppList(const AppList &) = delete;
    AppList &operator=(const AppList &) = delete;

    // The visitor gets a borrowed pointer that is valid until the list is destroyed; one that
    // keeps it must take its own reference.
    template<typename Visit>
    void each(Visit visit) const
    {
        for (GList *l = m_list; l; l = l->next)
            visit(G_APP_INFO(l->data));
    }

private:
    GList *m_list;
};

class SystemApplications final : public Applications
{
public:
    QList<AppEntry> forType(const QString &mimeType) override
    {
        QList<AppEntry> result;
        if (mimeType.isEmpty())
            return result;
        const QByteArray type = mimeType.toUtf8();
        QSet<QString> seen;
        // The first appearance of an id decides its place: with default B and the list A, B, C the
        // result is B, A, C. An entry without an id is left out, since launch could not find it.
        auto add = [&](GAppInfo *info) {
            AppEntry entry = entryOf(info);
            if (entry.id.isEmpty() || seen.contains(entry.id))
                return;
            seen.insert(entry.id);
            result.append(std::move(entry));
        };
        // The default need not declare the type (the user may have set any
        // application), so it is asked for on its own and put first.
        if (GAppInfo *def = g_app_info_get_default_for_type(type.constData(), FALSE)) {
            add(def);
            g_object_unref(def);
        }
        // The temporary list lives until the end of this statement, so its references outlast the
        // visits.
        AppList(g_app_info_get_all_for_type(type.constData())).each(add);
        return result;
    }

    QString defaultFor(const QString &mimeType) override
    {
        if (mimeType.isEmpty())
            return {};
        GAppInfo *def = g_app_info_get_default_for_type(mimeType.toUtf8().constData(), FALSE);
        if (!def)
            return {};
        const QString id = fromUtf8(g_app_info_get_id(def));
        g_object_unref(def);
        return id;
    }

    QList<AppEntry> all() override
    {
        QList<AppEntry> result;
        AppList(g_app_info_get_all()).each([&](GAppInfo *info) {
            if (g_app_info_should_show(info))
                result.append(entryOf(info));
        });
        // Names equal but for case are ordered by a case-sensitive comparison, and identical names
        // by id, so the result does not depend on the order GIO returns.
        std::sort(result.begin(), result.end(), [](const AppEntry &a, const AppEntry &b) {
            if (const int c = a.name.compare(b.name, Qt::CaseInsensitive))
                return c < 0;
            if (const int c = a.name.compare(b.name, Qt::CaseSensitive))
                return c < 0;
            return a.id < b.id;
        });
        return result;
    }

    bool launch(const QString &appId, const QStringList &paths, const QString &workingFolder) override
    {
        if (appId.isEmpty())
            return false;
        GDesktopAppInfo *info = g_desktop_app_info_new(appId.toUtf8().constData());
        if (!info)
            return false;

        // launchEntry only borrows info, so the reference made above is released here whether or
        // not the start succeeded.
        const bool ok = launchEntry(info, paths, workingFolder);
        g_object_unref(info);
        return ok;
    }
};

} // namespace

std::shared_ptr<Applications> systemApplications()
{
    return std::make_shared<SystemApplications>();
}

QString mimeTypeOfName(const QString &name, bool isDir)
{
    if (isDir)
        return QStringLiteral("inode/directory");
    // Built on the first call that needs it and shared by the later ones.
    static const QMimeDatabase db;
    return db.mimeTypeForFile(displayFileName(name), QMimeDatabase::MatchExtension).name();
}

} // namespace zelk::platform
