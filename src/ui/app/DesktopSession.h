#pragma once

#include "ui/platform/SessionBus.h"

#include <QObject>

#include <memory>

namespace zelk {

class TForm1;

// The program's place in the desktop session: one window for the whole
// session on its bus, which the desktop's file-manager calls
// (org.freedesktop.FileManager1) and every later start reach. Without a
// session bus every start has a window of its own.
//
//   DesktopSession session;
//   if (session.handedToRunning(startPath))
//       return 0;               // the running window shows it
//   ... make the window ...
//   session.serve(*form);
class DesktopSession
{
public:
    explicit DesktopSession(std::shared_ptr<platform::SessionBus> bus = platform::systemSessionBus());

    // Before a window is made: true when another process of the program
    // holds the session's window and took `startPath` (a folder or a file
    // to show; empty to just come to the front), so this start is done.
    bool handedToRunning(const QString &startPath);

    // From now on the desktop's calls and later starts reach `window`.
    // Nothing happens without a session bus.
    void serve(TForm1 &window);

private:
    std::shared_ptr<platform::SessionBus> m_bus;
    bool m_claimed = false;
    platform::SessionBus::Instance m_instance = platform::SessionBus::Instance::NoBus;
};

// Carries out the calls the session sends the window: shows folders and
// items, opens the properties of items, shows what a later start named.
// Every URI is checked (a local file: URI of something that exists, on a
// worker) before anything changes; a call that fails the check is answered
// with an error and leaves the window as it was.
class DesktopRequests final : public QObject
{
    Q_OBJECT

public:
    explicit DesktopRequests(TForm1 &window);
    void handle(const platform::FileManagerCall &call, platform::FileManagerAnswer answer);

private:
    TForm1 &m_w;
    quint64 m_serial = 0;
};

} // namespace zelk
