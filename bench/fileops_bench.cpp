// Runs one job of the file-operation engine the way the window will, and
// prints its wall time and the peak memory of the process, so that
// bench/fileops_compare.sh can set it beside cp, mv and rm.
//
//   fileops_bench copy|move SOURCE... DEST_FOLDER
//   fileops_bench delete PATH...
//   fileops_bench make-tree FOLDER COUNT      20,000-file fixture: COUNT small files in 100 folders
#include "core/fileops/FileOperation.h"
#include "core/platform/FileOpsSystem.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Answers nothing (there is nothing to ask in a clean run) and counts progress calls.
class QuietHost final : public zelk::FileOpHost
{
public:
    bool cancelled() override { return false; }
    void progress(const zelk::FileOpProgress &p) override { last = p; }
    zelk::FileOpAnswer ask(const zelk::FileOpQuestion &) override
    {
        ++questions;
        return {zelk::FileOpAnswer::Cancel, false};
    }
    zelk::FileOpProgress last;
    int questions = 0;
};

int makeTree(const char *folder, int count)
{
    if (mkdir(folder, 0755) != 0)
        return 1;
    char path[4096];
    char data[4096];
    for (int i = 0; i < count; ++i) {
        snprintf(path, sizeof path, "%s/d%02d", folder, i % 100);
        mkdir(path, 0755);
        snprintf(path, sizeof path, "%s/d%02d/file%05d.txt", folder, i % 100, i);
        const int fd = open(path, O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd < 0)
            return 1;
        const size_t n = 100 + size_t(i * 37) % 4000; // 100 B .. 4 KB
        memset(data, 'a' + i % 26, n);
        if (write(fd, data, n) != ssize_t(n))
            return 1;
        close(fd);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 4 && !strcmp(argv[1], "make-tree"))
        return makeTree(argv[2], atoi(argv[3]));
    if (argc < 3) {
        fprintf(stderr, "usage: fileops_bench copy|move SOURCE... DEST | delete PATH...\n");
        return 2;
    }
    zelk::FileOpRequest request;
    const QByteArray op = argv[1];
    int last = argc;
    if (op == "copy" || op == "move") {
        request.kind = op == "copy" ? zelk::FileOpKind::Copy : zelk::FileOpKind::Move;
        request.destination = QFile::decodeName(argv[argc - 1]);
        last = argc - 1;
    } else if (op == "delete") {
        request.kind = zelk::FileOpKind::Delete;
    } else {
        fprintf(stderr, "unknown operation %s\n", argv[1]);
        return 2;
    }
    for (int i = 2; i < last; ++i)
        request.sources << QFile::decodeName(argv[i]);

    QuietHost host;
    QElapsedTimer t;
    t.start();
    const zelk::FileOpResult r = zelk::runFileOperation(request, host, *zelk::platform::systemFileOps());
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    struct rusage ru = {};
    getrusage(RUSAGE_SELF, &ru);
    printf("seconds=%.4f maxrss_kb=%ld items=%lld bytes=%lld failed=%d questions=%d\n", seconds, ru.ru_maxrss,
           qint64(r.itemsDone), qint64(r.bytesDone), int(r.failed.size()), host.questions);
    return r.failed.isEmpty() && !r.cancelled && r.refusal.isEmpty() ? 0 : 1;
}
