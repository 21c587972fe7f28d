/*
 * Runs a throwaway D-Bus daemon in a temporary folder and talks to it through the gdbus
 * command-line tool. The constructor prepares folders, configuration and environment before it
 * starts the daemon, because the daemon takes all three at start. A step that fails leaves its
 * reason in m_why and returns with m_running still false, so a test checks that before making
 * calls. Each request runs a gdbus process of its own in the same environment, which is how it
 * finds this bus. Arguments travel as GVariant text, so strings go through the quoting helpers
 * first.
 */
#include "support/core/PrivateSessionBus.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

#include <sys/prctl.h>

namespace zelk::test {

namespace {

// Limits each single wait, not a whole operation: starting and finishing a process can each take
// this long. A wait ends as soon as its condition holds, so only failures cost the full minute.
constexpr int kWaitMs = 60000;

} // namespace

// QTemporaryDir replaces the XXXXXX with a unique suffix, so tests running side by side get
// separate sockets and homes.
PrivateSessionBus::PrivateSessionBus() : m_dir(QDir::tempPath() + QStringLiteral("/zelk-bus-XXXXXX"))
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    const QString gdbus = QStandardPaths::findExecutable(QStringLiteral("gdbus"));
    // Only call() uses gdbus, but its absence is reported here too. Returning this early leaves
    // m_daemon null, which the destructor allows for.
    if (daemon.isEmpty() || gdbus.isEmpty()) {
        m_why = QStringLiteral("dbus-daemon and gdbus are needed (scripts/install-deps.sh test installs them)");
        return;
    }
    const QString root = m_dir.path();
    for (const char *folder : {"services", "home", "home/data", "home/config", "home/cache", "runtime"})
        QDir(root).mkpath(QString::fromLatin1(folder));
    // The XDG rules require the runtime folder to be accessible to its owner alone, that is mode
    // 0700.
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_address = QStringLiteral("unix:path=") + root + QStringLiteral("/bus");
    QFile config(root + QStringLiteral("/session.conf"));
    if (!config.open(QIODevice::WriteOnly)) {
        m_why = QStringLiteral("cannot write the bus configuration");
        return;
    }
    // The two-argument arg() fills %1 and %2 in one pass, so a percent sign in the address is not
    // taken for a placeholder. The single servicedir keeps the machine's installed services from
    // being started here, and the policy lets any client own any name.
    config.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>%1</listen>
  <servicedir>%2/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                     .arg(m_address, root)
                     .toUtf8());
    // Closing flushes the buffered text; the daemon opens the file by name and could otherwise
    // read an incomplete configuration.
    config.close();

    // Starts from the real environment so that PATH and the like survive, then redirects what
    // would lead to the user's files, bus or display.
    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    m_environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/home/data"));
    m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/home/config"));
    m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/home/cache"));
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    m_environment.remove(QStringLiteral("DISPLAY"));
    m_environment.remove(QStringLiteral("WAYLAND_DISPLAY"));

    m_daemon = std::make_unique<QProcess>();
    // Services started by the daemon inherit this environment, so it has to be set before start().
    m_daemon->setProcessEnvironment(m_environment);
    // Errors go to the test's own error stream, while standard output stays readable for the
    // address awaited below.
    m_daemon->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that dies (a crash, a time-out) takes its bus with it.
    m_daemon->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // With --nofork the daemon stays the direct child, so both terminate() and the parent-death
    // signal reach it.
    m_daemon->start(daemon,
                    {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                     QStringLiteral("--print-address=1")});
    // The daemon prints its address once it listens.
    if (!m_daemon->waitForStarted(kWaitMs) || !m_daemon->waitForReadyRead(kWaitMs)) {
        m_why = QStringLiteral("dbus-daemon did not start: ") + m_daemon->errorString();
        return;
    }
    m_running = true;
}

PrivateSessionBus::~PrivateSessionBus()
{
    // Asks politely first and kills only after the wait runs out. The last wait collects a killed
    // daemon and returns at once if it had already ended. The temporary folder is removed
    // afterwards, with the members.
    if (m_daemon && m_daemon->state() != QProcess::NotRunning) {
        m_daemon->terminate();
        if (!m_daemon->waitForFinished(kWaitMs))
            m_daemon->kill();
        m_daemon->waitForFinished(kWaitMs);
    }
}

QString PrivateSessionBus::serviceFolder() const
{
    return m_dir.path() + QStringLiteral("/services");
}

// An exit code of -1 covers a gdbus that did not start, did not finish in time or crashed;
// otherwise it is gdbus's own code.
PrivateSessionBus::Result PrivateSessionBus::call(const QString &destination, const QString &objectPath,
                                                  const QString &method, const QStringList &arguments) const
{
    QProcess gdbus;
    gdbus.setProcessEnvironment(m_environment);
    gdbus.start(QStandardPaths::findExecutable(QStringLiteral("gdbus")),
                QStringList{QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), destination,
                            QStringLiteral("--object-path"), objectPath, QStringLiteral("--method"), method}
                    + arguments);
    Result result;
    if (!gdbus.waitForStarted(kWaitMs)) {
        result.error = gdbus.errorString();
        return result;
    }
    if (!QTest::qWaitFor([&] { return gdbus.state() == QProcess::NotRunning; }, kWaitMs)) {
        // Waits after the kill so that the local QProcess is not destroyed while its program still
        // runs.
        gdbus.kill();
        gdbus.waitForFinished();
        result.error = QStringLiteral("gdbus did not finish");
        return result;
    }
    result.exitCode = gdbus.exitStatus() == QProcess::NormalExit ? gdbus.exitCode() : -1;
    result.output = QString::fromUtf8(gdbus.readAllStandardOutput());
    result.error = QString::fromUtf8(gdbus.readAllStandardError());
    return result;
}

// Asks the bus itself and reads the number out of the printed reply: "(uint32 1234,)" gives 1234.
// A name without an owner makes gdbus fail, which gives 0.
qint64 PrivateSessionBus::ownerPid(const QString &name) const
{
    const Result r = call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                          QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"), {gvariantString(name)});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("uint32 (\\d+)")).match(r.output);
    return r.exitCode == 0 && m.hasMatch() ? m.captured(1).toLongLong() : 0;
}

QString gvariantString(const QString &text)
{
    // Quotes and backslashes get a backslash in front, so it's becomes 'it\'s'; empty text becomes
    // a pair of quotes.
    QString out = QStringLiteral("'");
    for (const QChar c : text) {
        if (c == u'\'' || c == u'\\')
            out += u'\\';
        out += c;
    }
    return out + u'\'';
}

QString gvariantStrings(const QStringList &strings)
{
    // A bare [] has no element from which the type could be inferred, so the empty list names its
    // type.
    if (strings.isEmpty())
        return QStringLiteral("@as []");
    QStringList quoted;
    for (const QString &s : strings)
        quoted << gvariantString(s);
    return u'[' + quoted.join(QStringLiteral(", ")) + u']';
}

} // namespace zelk::test
