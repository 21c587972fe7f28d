#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace zelk::test {

// A session bus of the test's own: dbus-daemon listening on a socket in a
// temporary folder, with a folder of its own for the services it may
// start; stopped when the object goes. Programs it starts get a home and
// data, configuration and cache folders in that temporary folder too, so
// nothing reaches the user's own.
class PrivateSessionBus
{
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    bool running() const { return m_running; }
    // Why it is not running.
    QString why() const { return m_why; }
    QString address() const { return m_address; }
    // A .service file here makes its name start its program.
    QString serviceFolder() const;
    // The environment for a program on this bus: the home and the XDG
    // folders of the test's own, DBUS_SESSION_BUS_ADDRESS this bus.
    QProcessEnvironment environment() const { return m_environment; }

    struct Result
    {
        int exitCode = -1;
        QString output; // what gdbus printed: the reply
        QString error;  // the error it printed
    };
    // `gdbus call` of `method` (interface.Member) on `destination` at
    // `objectPath` with `arguments` in GVariant text, the test's event loop
    // running meanwhile (the window answering may be in this process).
    Result call(const QString &destination, const QString &objectPath, const QString &method,
                const QStringList &arguments) const;
    // The process id of the name's owner; 0 when nobody owns it.
    qint64 ownerPid(const QString &name) const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_daemon;
    QProcessEnvironment m_environment;
    QString m_address, m_why;
    bool m_running = false;
};

// A list of strings in GVariant text ("['a', 'b']"; "@as []" when empty).
QString gvariantStrings(const QStringList &strings);
// One string in GVariant text.
QString gvariantString(const QString &text);

} // namespace zelk::test
