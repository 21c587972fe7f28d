#include "support/ui/Fixtures.h"

#include "core/base/TaskRunner.h"
#include "ui/listing/FileListModel.h"
#include "ui/listing/FileListView.h"

#include <QItemSelectionModel>

#include <QCoreApplication>

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

namespace zelk::test {

Window::Window(std::shared_ptr<platform::DirectoryReader> reader, std::shared_ptr<platform::FileOpsSystem> fileOps)
    : m_reader(std::move(reader)), m_fileOps(std::move(fileOps))
{
    restart();
}

void Window::restart()
{
    // The constructor comes here with no window yet. On a later restart the running listing gets
    // its chance to end before the window goes.
    if (form)
        settle();
    form.reset();
    PlatformServices services;
    // The services are shared, so recordings outlive a restart; one that a test replaces reaches
    // the window only at the next restart.
    services.reader = m_reader;
    services.desktop = desktop;
    services.dialogs = dialogs;
    services.questions = dialogs;
    services.volumes = volumes;
    services.processes = processes;
    services.applications = applications;
    services.recent = recent;
    services.fileOps = m_fileOps;
    // Reads the member at each call, so a test can change trashSources without a restart.
    services.trashSources = [this] { return trashSources(); };
    form = std::make_unique<TForm1>(programDir.path() + QStringLiteral("Zelk"), services);
}

Window::~Window() = default;

bool Window::settle(int timeoutMs)
{
    return QTest::qWaitFor([this] { return !form->folderView()->isListing(); }, timeoutMs);
}

bool Window::settleWorkers(int timeoutMs)
{
    // A worker posts its result before it counts itself out, so once none
    // is counted every result is waiting in the queue; handing them over
    // may start further work (a drop's look at the file systems starts the
    // copy), which has to end too.
    return QTest::qWaitFor(
        [this] {
            // Sampled before the queue is emptied: a worker that ends during the emptying may have
            // posted too late, so that round does not count. The second look catches work started
            // by the results.
            const bool idle = form->taskRunner()->liveThreads() == 0;
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            return idle && form->taskRunner()->liveThreads() == 0;
        },
        timeoutMs);
}

bool Window::settleTree(int timeoutMs)
{
    return QTest::qWaitFor([this] { return !form->isTreeLoading(); }, timeoutMs);
}

bool Window::show(const QString &path, const QString &mask)
{
    bool found = false;
    // Connected before ShowFolder so that an early signal is not missed, and disconnected
    // afterwards because the lambda refers to a local variable.
    auto connection = QObject::connect(form.get(), &TForm1::folderShown, [&found](bool f) { found = f; });
    form->ShowFolder(path, mask);
    const bool done = settle();
    QObject::disconnect(connection);
    EXPECT_TRUE(done) << "the listing did not finish";
    return done && found;
}

QStringList Window::rowNames() const
{
    QStringList names;
    for (const TFileRec &rec : form->FileList)
        names << rec.name;
    return names;
}

QStringList items(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

int Window::rowOf(const QString &name) const
{
    // Compares the whole name, case included, and the first match wins.
    for (size_t i = 0; i < form->FileList.size(); ++i)
        if (form->FileList[i].name == name)
            return int(i);
    return -1;
}

void Window::selectNames(const QStringList &names)
{
    QItemSelectionModel *selection = form->folderView()->view()->selectionModel();
    // Select only adds rows, so the old selection has to go first; an empty list thus leaves
    // nothing selected.
    selection->clearSelection();
    for (const QString &name : names) {
        const int row = rowOf(name);
        // A missing name fails the test and leaves this function, with the earlier names already
        // selected.
        ASSERT_GE(row, 0) << name.toStdString();
        selection->select(form->folderView()->model()->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

QStringList Window::selectedNames() const
{
    QStringList names;
    for (int row : form->folderView()->view()->selectedRows())
        names << form->FileList[size_t(row)].name;
    return names;
}

} // namespace zelk::test
