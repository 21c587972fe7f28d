#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace zelk::platform {

// A request to the file manager: one of the desktop's file-manager calls
// (org.freedesktop.FileManager1, as browsers and mail programs make them
// for "Show in folder"), or what a later start of this program hands to
// the one already running.
struct FileManagerCall
{
    enum Method { ShowFolders, ShowItems, ShowItemProperties, Open };
    Method method = ShowFolders;
    // URIs as the caller sent them; Open carries one (a start's argument as
    // a file: URI) or none (a start without one).
    QStringList uris;
    // The desktop's activation token for the window to come forward with.
    QString startupId;
};

// The answer to one call, given once: an empty error name for done, else
// the D-Bus error name and its text go back to the caller. A call dropped
// unanswered is answered with an error.
using FileManagerAnswer = std::function<void(const QString &errorName, const QString &text)>;
using FileManagerHandler = std::function<void(const FileManagerCall &call, FileManagerAnswer answer)>;

inline const QString kInvalidArgsError = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
inline const QString kFileNotFoundError = QStringLiteral("org.freedesktop.DBus.Error.FileNotFound");

// The desktop session's message bus, as the file manager uses it. Tests
// answer it with a fake, or run a bus of their own.
class SessionBus
{
public:
    virtual ~SessionBus() = default;

    enum class Instance {
        Only,    // this process now holds the session's window
        Running, // another process of this program does
        NoBus,   // no session bus to ask: every start is on its own
    };
    // Asks the bus for this program's own name. Blocks on the bus (a start's
    // first step, before any window).
    virtual Instance claimInstance() = 0;

    // Hands a start's argument (a file: URI, or empty to just come forward)
    // to the process that holds the name; false when it did not take it.
    // Blocks on the bus, for a few seconds at most.
    virtual bool handToRunning(const QString &uri, const QString &startupId) = 0;

    // Sends every call from now on to `handler` (calls that came before are
    // handed over now) and takes the desktop's file-manager name; false when
    // that name is another program's (the hand-over still reaches this one).
    virtual bool serve(FileManagerHandler handler) = 0;
};

// The session bus the desktop gave this process.
std::shared_ptr<SessionBus> systemSessionBus();
// A bus at `address`, of a test's own.
std::shared_ptr<SessionBus> sessionBusAt(const QString &address);

// The activation token the desktop gave this start (DESKTOP_STARTUP_ID on
// X11, XDG_ACTIVATION_TOKEN on Wayland), empty when none.
QString startupIdOfThisStart();

} // namespace zelk::platform
