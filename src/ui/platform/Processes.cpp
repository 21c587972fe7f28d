/*
 * Starts programs and desktop entries, opens URLs, looks up programs on PATH, and converts between
 * paths and file URLs. Names cross into system calls, GLib and URLs through encodeFileName and
 * come back through decodeFileName, so their bytes are kept even when they are not UTF-8.
 * startDetached uses QProcess unless a string carries such bytes, and then spawns through GLib.
 */
#include "ui/platform/Processes.h"

#include "ui/platform/EntryLaunch.h"
#include "core/platform/FileNames.h"

#include <QDesktopServices>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

// GLib names a struct member "signals", which Qt defines as a keyword.
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace zelk::platform {

namespace {

// stat follows links, so a link to a program counts. The regular-file test is needed because
// access grants X_OK on a folder that may be entered.
bool isExecutableFile(const QByteArray &path)
{
    struct stat st = {};
    return ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.constData(), X_OK) == 0;
}

// True when the text carries bytes that are not UTF-8 (see FileNames.h),
// which QProcess cannot pass on as they are.
bool carriesRawBytes(const QString &text)
{
    return encodeFileName(text) != text.toUtf8();
}

template<typename T, void (*Free)(T *)>
struct GPtr
{
    T *p = nullptr;
    ~GPtr()
    {
        if (p)
            Free(p);
    }
};

// g_object_unref takes an untyped pointer, so it does not fit GPtr's Free parameter without this
// wrapper.
void unrefObject(GDesktopAppInfo *info)
{
    g_object_unref(info);
}

class SystemProcesses final : public Processes
{
public:
    bool startDetached(const QString &program, const QStringList &arguments, const QString &workingFolder) override
    {
        // A single raw string, even the folder, sends the whole call down the GLib path.
        bool raw = carriesRawBytes(program) || carriesRawBytes(workingFolder);
        for (const QString &argument : arguments)
            raw = raw || carriesRawBytes(argument);
        if (!raw)
            return QProcess::startDetached(program, arguments, workingFolder);

        // A name that is not UTF-8: spawned with its very bytes.
        std::vector<QByteArray> bytes;
        bytes.push_back(encodeFileName(program));
        for (const QString &argument : arguments)
            bytes.push_back(encodeFileName(argument));
        // argv points into the arrays in bytes, so bytes is filled first and must stay unchanged
        // until the spawn returns. The null pointer marks the end of the arguments.
        std::vector<char *> argv;
        for (QByteArray &b : bytes)
            argv.push_back(b.data());
        argv.push_back(nullptr);
        const QByteArray folder = encodeFileName(workingFolder);
        // A program with a slash is used as a path; a bare name is searched for on PATH.
        const GSpawnFlags flags = program.contains(u'/') ? GSpawnFlags(0) : G_SPAWN_SEARCH_PATH;
        return g_spawn_async(folder.isEmpty() ? nullptr : folder.constData(), argv.data(), nullptr, flags, nullptr,
                             nullptr, nullptr, nullptr);
    }

    bool launchDesktopEntry(const QString &desktopFile, const QStringList &files, const QString &workingFolder) override
    {
        GPtr<GDesktopAppInfo, unrefObject> info{
            g_desktop_app_info_new_from_filename(encodeFileName(desktopFile).constData())};
        if (!info.p)
            return false;

        return launchEntry(info.p, files, workingFolder);
    }

    bool openUrl(const QUrl &url) override { return QDesktopServices::openUrl(url); }

    QString findProgram(const QString &name) override
    {
        if (name.isEmpty())
            return {};
        // A name with a slash is never searched for: "/opt/x/run" is checked as it stands, while
        // "bin/run" gives an empty result.
        if (name.contains(u'/'))
            return name.startsWith(u'/') && isExecutableFile(encodeFileName(name)) ? name : QString();
        const QByteArray pathVariable = qgetenv("PATH");
        for (const QByteArray &dir : pathVariable.split(':')) {
            if (!dir.startsWith('/'))
                continue; // "" and relative entries would mean the current folder
            // "/usr/bin" and "/usr/bin/" both give "/usr/bin/ls" for "ls". The folders are tried
            // in PATH order and the first match wins.
            const QByteArray candidate = (dir.endsWith('/') ? dir : dir + '/') + encodeFileName(name);
            if (isExecutableFile(candidate))
                return decodeFileName(candidate);
        }
        return {};
    }
};

} // namespace

std::shared_ptr<Processes> systemProcesses()
{
    return std::make_shared<SystemProcesses>();
}

QUrl localFileUrl(const QString &path)
{
    return QUrl::fromEncoded("file://" + encodeFileName(path).toPercentEncoding("/"));
}

QString localFilePath(const QUrl &url)
{
    // A file URL may name a host; one on another machine has no local path.
    if (!url.isLocalFile() || (!url.host().isEmpty() && url.host() != QLatin1String("localhost")))
        return {};
    // The path is taken still escaped, because decoding it to text first could lose bytes that are
    // not UTF-8, such as %FF.
    const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
    if (!encoded.startsWith('/'))
        return {};
    const QByteArray path = decodeUrlPath(encoded);
    return path.isEmpty() ? QString() : decodeFileName(path);
}

QStringList localFilePaths(const QList<QUrl> &urls)
{
    // URLs without a local path are dropped, so the result can be shorter than urls and positions
    // need not match.
    QStringList paths;
    for (const QUrl &url : urls)
        if (const QString path = localFilePath(url); !path.isEmpty())
            paths << path;
    return paths;
}

} // namespace zelk::platform
