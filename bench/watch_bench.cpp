// How quickly a change made by another program shows up in the list, and
// what the window spends while a program fills the shown folder.
//
//   watch_bench   prints the latency from a file's creation to its row, and
//                 the CPU time of the whole process while 10,000 files are
//                 created in the shown folder by another process
#include "BenchWait.h"
#include "ui/app/TForm1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

double cpuSeconds()
{
    struct rusage ru = {};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

bool hasRow(const zelk::TForm1 &form, const QString &name)
{
    return std::any_of(form.FileList.begin(), form.FileList.end(),
                       [&](const zelk::TFileRec &r) { return r.name == name; });
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zelk-watch-XXXXXX"));
    const QString folder = dir.path() + u'/';
    for (int i = 0; i < 1000; ++i)
        QFile(folder + QStringLiteral("base%1.txt").arg(i)).open(QIODevice::WriteOnly);

    zelk::TForm1 form(QCoreApplication::applicationFilePath());
    form.show();
    waitUntil([&] { return !form.folderView()->isListing(); }, 20000);
    form.ShowFolder(folder, QStringLiteral("*.*"));
    waitUntil([&] { return !form.folderView()->isListing(); }, 20000);
    int listings = 0;
    QObject::connect(&form, &zelk::TForm1::folderShown, [&](bool) { ++listings; });

    // Latency: one file at a time, made with a plain system call.
    std::vector<double> latencies;
    for (int i = 0; i < 15; ++i) {
        const QString name = QStringLiteral("probe%1.txt").arg(i);
        QElapsedTimer t;
        t.start();
        const int fd = ::open(QFile::encodeName(folder + name).constData(), O_CREAT | O_WRONLY, 0644);
        ::close(fd);
        waitUntil([&] { return hasRow(form, name); }, 5000);
        latencies.push_back(double(t.nsecsElapsed()) / 1e6);
        waitUntil([&] { return !form.Timer1->isActive() && !form.folderView()->isListing(); }, 5000);
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf(
        "creation to row in the model: median %.0f ms, min %.0f ms, max %.0f ms (timer 300 ms, folder of ~1000)\n",
        latencies[latencies.size() / 2], latencies.front(), latencies.back());

    // A burst of 10,000 creations by another process.
    listings = 0;
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QProcess writer;
    writer.start(QStringLiteral("sh"),
                 {QStringLiteral("-c"), QStringLiteral("cd \"$1\" && for i in $(seq 1 10000); do : > burst$i; done"),
                  QStringLiteral("sh"), folder});
    const size_t expected = 1000 + 15 + 10000;
    waitUntil(
        [&] {
            return writer.state() == QProcess::NotRunning && form.FileList.size() == expected
                && !form.folderView()->isListing();
        },
        120000);
    const double seconds = double(wall.elapsed()) / 1000.0;
    const double cpu = cpuSeconds() - cpu0;
    std::printf("10,000 files created by another process in %.2f s: window process CPU %.2f s (%.0f%% of one core), "
                "%d re-listings, %zu rows at the end\n",
                seconds, cpu, 100.0 * cpu / seconds, listings, form.FileList.size());
    return 0;
}
