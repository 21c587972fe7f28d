#include "ui/platform/SessionBus.h"

#include <QAtomicInteger>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QObject>

#include <deque>

namespace zelk::platform {

namespace {

const QString kFileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString kFileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");
// The program's own name: whoever holds it holds the session's window.
const QString kInstanceService = QStringLiteral("org.zelk.Zelk");
const QString kInstancePath = QStringLiteral("/org/zelk/Zelk");
const QString kInstanceInterface = QStringLiteral("org.zelk.Zelk");
// A running window answers at once; one that does not within this long is
// not there for the start to rely on.
constexpr int kHandOverTimeoutMs = 10000;

// The window toolkit takes the startup token out of the environment when it
// starts, so it is read before main() runs.
const QByteArray kStartupId = [] {
    QByteArray id = qgetenv("DESKTOP_STARTUP_ID");
    return id.isEmpty() ? qgetenv("XDG_ACTIVATION_TOKEN") : id;
}();

// The reply to one call, sent once: an answer never given (the window went
// away first) still reaches the caller, as an error.
class PendingReply
{
public:
    PendingReply(QDBusConnection bus, QDBusMessage call) : m_bus(std::move(bus)), m_call(std::move(call)) {}
    ~PendingReply()
    {
        if (!m_sent)
            send(QStringLiteral("org.freedesktop.DBus.Error.Failed"), QStringLiteral("ウィンドウが閉じられました"));
    }
    void send(const QString &errorName, const QString &text)
    {
        if (m_sent)
            return;
        m_sent = true;
        m_bus.send(errorName.isEmpty() ? m_call.createReply() : m_call.createErrorReply(errorName, text));
    }

private:
    QDBusConnection m_bus;
    QDBusMessage m_call;
    bool m_sent = false;
};

// Holds the calls until there is a handler, then hands each on.
class Dispatcher
{
public:
    explicit Dispatcher(QDBusConnection bus) : m_bus(std::move(bus)) {}

    void deliver(FileManagerCall call, const QDBusMessage &message)
    {
        message.setDelayedReply(true);
        auto reply = std::make_shared<PendingReply>(m_bus, message);
        FileManagerAnswer answer = [reply](const QString &errorName, const QString &text) {
            reply->send(errorName, text);
        };
        if (m_handler)
            m_handler(call, std::move(answer));
        else
            m_waiting.push_back({std::move(call), std::move(answer)});
    }
    void setHandler(FileManagerHandler handler)
    {
        m_handler = std::move(handler);
        while (!m_waiting.empty()) {
            auto [call, answer] = std::move(m_waiting.front());
            m_waiting.pop_front();
            m_handler(call, std::move(answer));
        }
    }

private:
    QDBusConnection m_bus;
    FileManagerHandler m_handler;
    std::deque<std::pair<FileManagerCall, FileManagerAnswer>> m_waiting;
};

// The desktop's file-manager interface. The slots' names and arguments are
// the interface's; the bus passes the message last.
class FileManagerObject final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    explicit FileManagerObject(Dispatcher &dispatcher) : m_dispatcher(dispatcher) {}

public slots:
    void ShowFolders(const QStringList &URIs, const QString &StartupId, const QDBusMessage &message)
    {
        m_dispatcher.deliver({FileManagerCall::ShowFolders, URIs, StartupId}, message);
    }
    void ShowItems(const QStringList &URIs, const QString &StartupId, const QDBusMessage &message)
    {
        m_dispatcher.deliver({FileManagerCall::ShowItems, URIs, StartupId}, message);
    }
    void ShowItemProperties(const QStringList &URIs, const QString &StartupId, const QDBusMessage &message)
    {
        m_dispatcher.deliver({FileManagerCall::ShowItemProperties, URIs, StartupId}, message);
    }

private:
    Dispatcher &m_dispatcher;
};

// What a later start hands over: its argument as a file: URI, empty for none.
class InstanceObject final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.zelk.Zelk")

public:
    explicit InstanceObject(Dispatcher &dispatcher) : m_dispatcher(dispatcher) {}

public slots:
    void Open(const QString &URI, const QString &StartupId, const QDBusMessage &message)
    {
        m_dispatcher.deliver({FileManagerCall::Open, URI.isEmpty() ? QStringList() : QStringList{URI}, StartupId},
                             message);
    }

private:
    Dispatcher &m_dispatcher;
};

class QtSessionBus final : public SessionBus
{
public:
    // `privateName` names a connection of this object's own (a test's bus);
    // empty for the session's shared one.
    QtSessionBus(QDBusConnection bus, QString privateName)
        : m_bus(std::move(bus)),
          m_privateName(std::move(privateName)),
          m_dispatcher(m_bus),
          m_fileManager(m_dispatcher),
          m_instance(m_dispatcher)
    {}
    ~QtSessionBus() override
    {
        if (m_bus.isConnected()) {
            if (m_ownsFileManager)
                m_bus.unregisterService(kFileManagerService);
            if (m_ownsInstance)
                m_bus.unregisterService(kInstanceService);
            if (m_exported) {
                m_bus.unregisterObject(kFileManagerPath);
                m_bus.unregisterObject(kInstancePath);
            }
        }
        if (!m_privateName.isEmpty())
            QDBusConnection::disconnectFromBus(m_privateName);
    }

    Instance claimInstance() override
    {
        if (!m_bus.isConnected() || !m_bus.interface())
            return Instance::NoBus;
        // The objects are there before the name: a start that finds the name
        // taken can hand over at once.
        if (!m_exported) {
            m_exported = m_bus.registerObject(kInstancePath, &m_instance, QDBusConnection::ExportAllSlots)
                && m_bus.registerObject(kFileManagerPath, &m_fileManager, QDBusConnection::ExportAllSlots);
            if (!m_exported)
                return Instance::NoBus;
        }
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
            m_bus.interface()->registerService(kInstanceService, QDBusConnectionInterface::DontQueueService,
                                               QDBusConnectionInterface::DontAllowReplacement);
        if (!reply.isValid())
            return Instance::NoBus; // the bus refuses to say: go it alone
        m_ownsInstance = reply.value() == QDBusConnectionInterface::ServiceRegistered;
        return m_ownsInstance ? Instance::Only : Instance::Running;
    }

    bool handToRunning(const QString &uri, const QString &startupId) override
    {
        if (!m_bus.isConnected())
            return false;
        QDBusMessage call =
            QDBusMessage::createMethodCall(kInstanceService, kInstancePath, kInstanceInterface, QStringLiteral("Open"));
        call << uri << startupId;
        const QDBusMessage reply = m_bus.call(call, QDBus::Block, kHandOverTimeoutMs);
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    bool serve(FileManagerHandler handler) override
    {
        m_dispatcher.setHandler(std::move(handler));
        if (!m_bus.isConnected() || !m_bus.interface() || !m_exported)
            return false;
        // As the other file managers ask for it: not queued behind one that
        // holds it, and not given up to one that comes later.
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
            m_bus.interface()->registerService(kFileManagerService, QDBusConnectionInterface::DontQueueService,
                                               QDBusConnectionInterface::DontAllowReplacement);
        m_ownsFileManager = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
        return m_ownsFileManager;
    }

private:
    QDBusConnection m_bus;
    QString m_privateName;
    Dispatcher m_dispatcher;
    FileManagerObject m_fileManager;
    InstanceObject m_instance;
    bool m_exported = false;
    bool m_ownsInstance = false;
    bool m_ownsFileManager = false;
};

} // namespace

std::shared_ptr<SessionBus> systemSessionBus()
{
    return std::make_shared<QtSessionBus>(QDBusConnection::sessionBus(), QString());
}

std::shared_ptr<SessionBus> sessionBusAt(const QString &address)
{
    static QAtomicInteger<int> serial;
    const QString name = QStringLiteral("zelk-bus-%1").arg(serial.fetchAndAddRelaxed(1));
    return std::make_shared<QtSessionBus>(QDBusConnection::connectToBus(address, name), name);
}

QString startupIdOfThisStart()
{
    return QString::fromUtf8(kStartupId);
}

} // namespace zelk::platform

#include "SessionBus.moc"
