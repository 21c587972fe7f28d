#pragma once

// Helpers of the benchmarks that put contenders side by side: each round
// runs every contender once, in an order that turns from round to round, so
// a noisy moment of the machine hits all of them; the figures are the
// median of the rounds with their spread.

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct Spread
{
    double median = 0, min = 0, max = 0;
};

inline Spread spreadOf(std::vector<double> v)
{
    Spread s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    s.min = v.front();
    s.max = v.back();
    return s;
}

struct Contender
{
    std::string name;
    std::function<double()> run; // one run; returns its milliseconds
};

// Milliseconds of each run of each contender, by name.
using Runs = std::map<std::string, std::vector<double>>;

inline Runs interleave(const std::vector<Contender> &contenders, int rounds)
{
    Runs runs;
    for (int round = 0; round < rounds; ++round) {
        for (size_t k = 0; k < contenders.size(); ++k) {
            const Contender &c = contenders[(k + size_t(round)) % contenders.size()];
            runs[c.name].push_back(c.run());
        }
    }
    return runs;
}

inline void printRuns(const Runs &runs, const std::vector<std::string> &order)
{
    for (const std::string &name : order) {
        const auto it = runs.find(name);
        if (it == runs.end())
            continue;
        const Spread s = spreadOf(it->second);
        std::printf("  %-34s median %9.1f ms   (min %9.1f, max %9.1f, %zu runs)\n", name.c_str(), s.median, s.min,
                    s.max, it->second.size());
    }
}

// a / b round by round: the ratio of two contenders measured side by side.
inline Spread ratioOf(const Runs &runs, const std::string &a, const std::string &b)
{
    std::vector<double> r;
    const auto &x = runs.at(a);
    const auto &y = runs.at(b);
    for (size_t i = 0; i < std::min(x.size(), y.size()); ++i)
        if (y[i] > 0)
            r.push_back(x[i] / y[i]);
    return spreadOf(r);
}

inline void printRatio(const Runs &runs, const std::string &a, const std::string &b, const char *goal = nullptr)
{
    const Spread s = ratioOf(runs, a, b);
    std::printf("  %s / %s: median %.2fx (min %.2fx, max %.2fx)%s%s\n", a.c_str(), b.c_str(), s.median, s.min, s.max,
                goal ? "   goal: " : "", goal ? goal : "");
}

// CPU time of the calling thread, in milliseconds.
inline double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Time the calling thread spent ready to run but waiting for a core, in
// milliseconds (the second figure of the thread's schedstat). -1 where the
// kernel does not keep it.
inline double threadRunQueueWaitMs()
{
    std::FILE *f = std::fopen("/proc/thread-self/schedstat", "r");
    if (!f)
        return -1;
    unsigned long long run = 0, wait = 0;
    const int got = std::fscanf(f, "%llu %llu", &run, &wait);
    std::fclose(f);
    return got == 2 ? double(wait) / 1e6 : -1;
}

// The longest time the event loop went without running a timer of
// `intervalMs`
// (wall time: on a busy machine this includes waiting for a core), and the
// longest stretch of work between two waits of the loop in the window
// thread's own CPU time (what the window itself spent).
class LoopProbe
{
public:
    explicit LoopProbe(int intervalMs) : m_interval(intervalMs)
    {
        auto *dispatcher = QAbstractEventDispatcher::instance();
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] { m_awakeCpu = threadCpuMs(); });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] {
            if (m_awakeCpu >= 0 && m_timer.isActive())
                m_worstWork = std::max(m_worstWork, threadCpuMs() - m_awakeCpu);
            m_awakeCpu = -1;
        });
        m_timer.setInterval(m_interval);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double now = double(m_clock.nsecsElapsed()) / 1e6;
            m_worst = std::max(m_worst, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_worst = 0;
        m_worstWork = 0;
        m_timer.start();
    }
    // The longest gap between two ticks, less the interval.
    double stop()
    {
        m_timer.stop();
        return std::max(0.0, m_worst - m_interval);
    }
    double worstWork() const { return m_worstWork; }

private:
    int m_interval;
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0, m_worst = 0;
    double m_awakeCpu = -1, m_worstWork = 0;
};

// The longest gap between two ticks of a 10 ms timer on the window's
// thread: how long the window could not answer. Beside it, the window
// thread's own CPU time in its longest stretch between two ticks: on a
// machine busy with other work a gap can be long while the window did
// little, waiting for a core. For the longest gap itself: the window's CPU
// in it, its time waiting for a core, and the rest (asleep: a lock, a page
// fault, the event loop's own wait for the tick).
class TickProbe
{
public:
    struct Gap
    {
        double ms = 0, cpu = 0, waitForCore = 0, at = 0;
    };

    TickProbe()
    {
        m_timer.setInterval(10);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double now = double(m_clock.nsecsElapsed()) / 1e6;
            const double cpu = threadCpuMs();
            const double wait = threadRunQueueWaitMs();
            if (now - m_last > m_worst) {
                m_worst = now - m_last;
                m_worstGap = Gap{m_worst, cpu - m_lastCpu, wait - m_lastWait, m_last};
            }
            m_worstCpu = std::max(m_worstCpu, cpu - m_lastCpu);
            m_last = now;
            m_lastCpu = cpu;
            m_lastWait = wait;
        });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_worst = 0;
        m_worstGap = Gap{};
        m_lastCpu = threadCpuMs();
        m_lastWait = threadRunQueueWaitMs();
        m_worstCpu = 0;
        m_timer.start();
    }
    // The longest gap so far, the last stretch included.
    double worst() const { return std::max(m_worst, double(m_clock.nsecsElapsed()) / 1e6 - m_last); }
    double worstCpu() const { return std::max(m_worstCpu, threadCpuMs() - m_lastCpu); }
    // The longest gap between two ticks that came (the last stretch not
    // included), with where its time went.
    Gap worstGap() const { return m_worstGap; }
    double stop()
    {
        const double w = worst();
        m_stoppedCpu = worstCpu();
        m_timer.stop();
        return w;
    }
    double stoppedCpu() const { return m_stoppedCpu; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0, m_worst = 0;
    double m_lastCpu = 0, m_worstCpu = 0, m_stoppedCpu = 0;
    double m_lastWait = 0;
    Gap m_worstGap;
};
