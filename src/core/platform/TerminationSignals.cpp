/*
 * Passes termination signals from an async handler to the Qt event loop through a non-blocking
 * pipe. The constructor opens the pipe, publishes its write end in a global and starts the
 * notifier before it installs any handler, so the first signal already has somewhere to go. The
 * destructor goes the other way: handlers back first, then the global cleared, then the pipe
 * closed. If the pipe cannot be made, no handler is installed and the signals act as before.
 */
#include "core/platform/TerminationSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace zelk::platform {

namespace {

constexpr int kSignals[3] = {SIGTERM, SIGHUP, SIGINT};

// The pipe's end the handler writes to; -1 while nothing listens.
std::atomic<int> g_writeFd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch lock-free atomics");

extern "C" void onTerminationSignal(int signalNumber)
{
    // The write may change errno, which the interrupted code might be about to read.
    const int savedErrno = errno;
    const int fd = g_writeFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signalNumber);
        // Non-blocking: with the pipe full the program has heard enough.
        [[maybe_unused]] const ssize_t n = ::write(fd, &number, 1);
    }
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_readFd = fds[0];
    m_writeFd = fds[1];
    g_writeFd.store(m_writeFd);
    m_notifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);

    for (int i = 0; i < 3; ++i) {
        struct sigaction previous = {};
        // A null new action only queries. An ignored signal keeps m_installed false, so the
        // destructor leaves it alone too.
        if (::sigaction(kSignals[i], nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        // Calls the signal lands in go on by themselves rather than failing
        // with EINTR somewhere in the program or a library.
        action.sa_flags = SA_RESTART;
        m_installed[i] = ::sigaction(kSignals[i], &action, &m_previous[i]) == 0;
    }
}

TerminationSignals::~TerminationSignals()
{
    for (int i = 0; i < 3; ++i)
        if (m_installed[i])
            ::sigaction(kSignals[i], &m_previous[i], nullptr);
    if (m_readFd < 0)
        return;
    g_writeFd.store(-1);
    // Goes before the close, so the notifier never watches a closed descriptor.
    delete m_notifier;
    ::close(m_readFd);
    ::close(m_writeFd);
}

void TerminationSignals::readPending()
{
    unsigned char numbers[64];
    for (;;) {
        const ssize_t n = ::read(m_readFd, numbers, sizeof numbers);
        if (n < 0 && errno == EINTR)
            continue;
        // An empty pipe gives -1 with EAGAIN, which is the normal way out of the loop.
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; ++i)
            emit requested(numbers[i]);
    }
}

} // namespace zelk::platform
