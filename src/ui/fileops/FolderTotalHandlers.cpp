// The folder total: the shown folder's files and all below them, added up on
// a worker; the window gets only the finished text.
#include "ui/app/TForm1.h"

#include "core/base/Paths.h"
#include "core/base/TaskRunner.h"
#include "core/fileops/FolderTotal.h"
#include "core/text/SizeText.h"

#include <QLabel>

namespace zelk {

namespace {
// Two threads share the folders of one count.
constexpr int kTotalWorkers = 2;
} // namespace

void TForm1::TotalFileSizeBtnClick()
{
    if (inTrashPlace())
        return; // the status bar sums up the place
    TotalLabel->setText(QStringLiteral("実行中..."));
    const QString folder = paths::withoutSlash(BasePath);
    // Every click is a run of its own, so a second click never cancels the
    // first; navigating elsewhere cancels neither. Whichever ends last
    // leaves its text.
    const QString key = QStringLiteral("total:") + QString::number(++m_totalSerial);
    TaskOptions options;
    options.resource = folder;
    m_runner->start(
        key,
        [reader = m_services.reader, folder](TaskContext &task) {
            const qint64 total =
                GetFolderSize(*reader, folder, task.cancelFlag(), kTotalWorkers,
                              [&task](int count, const std::function<void(int)> &body) { task.parallel(count, body); });
            return QString(QStringLiteral("合計: ") + FormatSize(total));
        },
        [this](const QString &text) { TotalLabel->setText(text); }, std::move(options));
}

} // namespace zelk
