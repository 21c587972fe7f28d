#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

namespace zelk::platform {

// Turns the signals that ask the program to end (SIGTERM from a logout or
// `kill`, SIGHUP from a closed terminal, SIGINT from Ctrl+C) into a Qt
// signal on the thread that made the object, so that the program ends as
// a close request ends it instead of dying with its settings unwritten.
//
// The handler only writes the signal's number into a pipe (write is
// async-signal-safe); a QSocketNotifier reads it back in the event loop.
// A signal the process was started with ignored (nohup, a background job)
// stays ignored. While the object lives, the signals no longer end the
// process by themselves: whoever receives `requested` has to. One object at
// a time; the destructor puts the previous handling back.
class TerminationSignals final : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    // One of the signals arrived (its number); once per signal delivered.
    void requested(int signalNumber);

private:
    void readPending();

    int m_readFd = -1;
    int m_writeFd = -1;
    QSocketNotifier *m_notifier = nullptr;
    struct sigaction m_previous[3] = {};
    bool m_installed[3] = {};
};

} // namespace zelk::platform
