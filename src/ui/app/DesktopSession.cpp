// One window for the desktop session, and what the desktop asks of it.
#include "ui/app/DesktopSession.h"

#include "core/app/CommandLine.h"
#include "core/base/Paths.h"
#include "core/base/TaskRunner.h"
#include "core/platform/FileNames.h"
#include "core/platform/FileRead.h"
#include "core/platform/FileSystem.h"
#include "ui/app/TForm1.h"
#include "ui/listing/FolderView.h"
#include "ui/platform/Processes.h"
#include "ui/platform/WindowActivation.h"

#include <QLineEdit>
#include <QPointer>

namespace zelk {

using platform::FileManagerCall;

DesktopSession::DesktopSession(std::shared_ptr<platform::SessionBus> bus) : m_bus(std::move(bus))
{}

bool DesktopSession::handedToRunning(const QString &startPath)
{
    if (!m_claimed) {
        m_instance = m_bus->claimInstance();
        m_claimed = true;
    }
    if (m_instance != platform::SessionBus::Instance::Running)
        return false;
    // A window that does not answer is no window to rely on: this start
    // then has its own.
    // The trash place's address is a URI already.
    const QString place = trashPlaceAddressOf(startPath);
    const QString uri = !place.isEmpty() ? place
        : startPath.isEmpty()            ? QString()
                                         : QString::fromLatin1(platform::localFileUrl(startPath).toEncoded());
    return m_bus->handToRunning(uri, platform::startupIdOfThisStart());
}

void DesktopSession::serve(TForm1 &window)
{
    if (!m_claimed) {
        m_instance = m_bus->claimInstance();
        m_claimed = true;
    }
    if (m_instance == platform::SessionBus::Instance::NoBus)
        return;
    QPointer<DesktopRequests> requests = new DesktopRequests(window);
    m_bus->serve([requests](const FileManagerCall &call, platform::FileManagerAnswer answer) {
        if (requests)
            requests->handle(call, std::move(answer));
        else
            answer(QStringLiteral("org.freedesktop.DBus.Error.Failed"), QStringLiteral("ウィンドウがありません"));
    });
}

namespace {

// What the paths of a call are, found on a worker.
struct RequestTarget
{
    QString missing;   // the first path that names nothing
    QString folder;    // the folder to show, with a trailing "/"
    QStringList names; // the entries of it to select
    QString root;      // the mount point that holds the folder
};

RequestTarget lookUp(FileManagerCall::Method method, const QStringList &paths)
{
    RequestTarget target;
    for (const QString &path : paths) {
        if (platform::pathKind(path) == platform::PathKind::Missing) {
            target.missing = path;
            return target;
        }
    }
    const platform::PathKind first = platform::pathKind(paths.front());
    const QString &path = paths.front();
    switch (method) {
    case FileManagerCall::ShowFolders:
    case FileManagerCall::Open:
        // A file named as a folder shows where it lies, as a start with it
        // does. One window shows one folder: the first.
        if (first == platform::PathKind::Folder) {
            target.folder = paths::withSlash(path);
        } else {
            target.folder = paths::parentFolder(path);
            target.names = {paths::lastComponent(path)};
        }
        break;
    case FileManagerCall::ShowItems:
        // The items of the first item's folder, selected together; the
        // root has no folder to be selected in, so it is shown itself.
        target.folder = path == u"/" ? path : paths::parentFolder(path);
        for (const QString &item : paths)
            if (item != u"/" && paths::parentFolder(item) == target.folder)
                target.names << paths::lastComponent(item);
        break;
    case FileManagerCall::ShowItemProperties: return target;
    }
    target.root = platform::mountPointOf(target.folder);
    return target;
}

} // namespace

DesktopRequests::DesktopRequests(TForm1 &window) : QObject(&window), m_w(window)
{}

void DesktopRequests::handle(const FileManagerCall &call, platform::FileManagerAnswer answer)
{
    if (call.method != FileManagerCall::Open && call.uris.isEmpty()) {
        answer(platform::kInvalidArgsError, QStringLiteral("URI がありません"));
        return;
    }
    // The trash place is shown as the path bar shows it: no path to look at.
    if (call.method != FileManagerCall::ShowItemProperties && call.uris.size() == 1) {
        if (const QString place = trashPlaceAddressOf(call.uris.front()); !place.isEmpty()) {
            platform::bringToFront(&m_w, call.startupId);
            m_w.isNavi = false;
            m_w.ShowFolder(place, m_w.MaskEdit->text());
            answer({}, {});
            return;
        }
    }
    QStringList paths;
    for (const QString &uri : call.uris) {
        const QString path = localPathOfUrl(uri.toUtf8());
        if (path.isEmpty()) {
            answer(platform::kInvalidArgsError,
                   QStringLiteral("このコンピューターのファイルの URI ではありません: %1").arg(uri));
            return;
        }
        paths << path;
    }
    if (paths.isEmpty()) {
        // A start without an argument: the window only comes forward.
        platform::bringToFront(&m_w, call.startupId);
        answer({}, {});
        return;
    }
    m_w.m_runner->start(
        QStringLiteral("desktop-request:%1").arg(++m_serial),
        [method = call.method, paths](TaskContext &) { return lookUp(method, paths); },
        [this, call, paths, answer = std::move(answer)](const RequestTarget &target) {
            if (!target.missing.isEmpty()) {
                if (call.method != FileManagerCall::Open) {
                    answer(platform::kFileNotFoundError,
                           QStringLiteral("見つかりません: %1").arg(platform::displayFileName(target.missing)));
                    return;
                }
                // A start that names nothing is told as the first start
                // would tell it; the window stays where it is.
                answer({}, {});
                platform::bringToFront(&m_w, call.startupId);
                m_w.m_services.dialogs->message(
                    &m_w, QStringLiteral("フォルダーが見つかりません: ") + platform::displayFileName(target.missing));
                return;
            }
            platform::bringToFront(&m_w, call.startupId);
            if (call.method == FileManagerCall::ShowItemProperties) {
                m_w.showProperties(paths);
            } else {
                if (target.root != m_w.FRootFolder)
                    m_w.BuildFolderTree(target.root);
                m_w.isNavi = false;
                m_w.m_folderView->selectItemsAfterListing(target.folder, target.names);
                m_w.ShowFolder(target.folder, m_w.MaskEdit->text());
            }
            answer({}, {});
        });
}

} // namespace zelk
