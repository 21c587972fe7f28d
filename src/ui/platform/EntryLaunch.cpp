#include "ui/platform/EntryLaunch.h"

#include "core/platform/FileNames.h"

#include <unistd.h>

#include <vector>

// GLib names a struct member "signals", which Qt defines as a keyword.
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace zelk::platform {

namespace {

// Runs in the started child before its program: enters the folder.
void enterFolder(gpointer folder)
{
    if (::chdir(static_cast<const char *>(folder)) != 0) {
        // The program then starts where this process is; nothing to report from here.
    }
}

} // namespace

bool launchEntry(GDesktopAppInfo *info, const QStringList &paths, const QString &workingFolder)
{
    std::vector<QByteArray> uris;
    uris.reserve(size_t(paths.size()));
    for (const QString &path : paths) {
        GFile *file = g_file_new_for_path(encodeFileName(path).constData());
        gchar *uri = g_file_get_uri(file);
        uris.emplace_back(uri);
        g_free(uri);
        g_object_unref(file);
    }
    GList *list = nullptr;
    for (auto it = uris.rbegin(); it != uris.rend(); ++it)
        list = g_list_prepend(list, it->data());

    QByteArray folder = encodeFileName(workingFolder);
    const bool ownFolder = g_desktop_app_info_has_key(info, "Path");
    GError *error = nullptr;
    const gboolean ok = g_desktop_app_info_launch_uris_as_manager(info, list, nullptr, G_SPAWN_SEARCH_PATH,
                                                                  ownFolder || folder.isEmpty() ? nullptr : enterFolder,
                                                                  folder.data(), nullptr, nullptr, &error);
    g_list_free(list);
    if (error)
        g_error_free(error);
    return ok;
}

} // namespace zelk::platform
