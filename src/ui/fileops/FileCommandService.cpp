#include "ui/fileops/FileCommandService.h"

#include "core/base/TaskRunner.h"
#include "ui/fileops/FileOpQuestions.h"
#include "ui/fileops/ProgressWindow.h"
#include "core/fileops/TaskFileOpHost.h"

#include <QPointer>
#include <QTimer>

namespace zelk {

namespace {

const QString kKeyPrefix = QStringLiteral("fileop:");

QString workingText(CommandKind kind)
{
    switch (kind) {
    case CommandKind::Rename:
    case CommandKind::SerialRename: return QStringLiteral("名前を変更しています");
    case CommandKind::NewFolder: return QStringLiteral("フォルダーを作成しています");
    case CommandKind::Attributes: return QStringLiteral("属性を変更しています");
    case CommandKind::LastWriteTime: return QStringLiteral("日時を変更しています");
    case CommandKind::Undo: return QStringLiteral("元に戻しています");
    case CommandKind::Link: return QStringLiteral("ショートカットを作成しています");
    case CommandKind::Compress: return QStringLiteral("ZIP ファイルに圧縮しています");
    case CommandKind::Extract: return QStringLiteral("展開しています");
    case CommandKind::Permissions: return QStringLiteral("アクセス権を変更しています");
    case CommandKind::NewFile: return QStringLiteral("ファイルを作成しています");
    default: return {};
    }
}

FileOpKind engineKind(CommandKind kind)
{
    switch (kind) {
    case CommandKind::Move: return FileOpKind::Move;
    case CommandKind::Trash: return FileOpKind::Trash;
    case CommandKind::Delete: return FileOpKind::Delete;
    default: return FileOpKind::Copy;
    }
}

} // namespace

FileCommandService::FileCommandService(QWidget *window, TaskRunner *runner,
                                       std::shared_ptr<platform::FileOpsSystem> sys,
                                       std::shared_ptr<FileOpQuestioner> questions)
    : QObject(window)
    , m_window(window)
    , m_runner(runner)
    , m_sys(std::move(sys))
    , m_questions(std::move(questions))
    , m_devices(std::make_shared<DeviceQueue>())
{
    qRegisterMetaType<zelk::FileCommandService::Report>();
}

FileCommandService::~FileCommandService() = default;

void FileCommandService::run(FileCommand command, std::function<void()> confirmed)
{
    if (command.kind != CommandKind::Delete) {
        start(std::move(command), Origin::Do);
        if (confirmed)
            confirmed();
        return;
    }
    // Nothing goes for good without the question; the progress comes after a yes.
    Question q;
    q.question.kind = FileOpQuestion::ConfirmDelete;
    q.question.operation = FileOpKind::Delete;
    q.question.path = command.sources.value(0);
    q.question.count = int(command.sources.size());
    q.answer = [this, command = std::move(command), confirmed = std::move(confirmed)](FileOpAnswer a) {
        if (a.choice != FileOpAnswer::Delete)
            return;
        start(command, Origin::Do);
        if (confirmed)
            confirmed();
    };
    enqueue(std::move(q));
}

void FileCommandService::start(FileCommand command, Origin origin)
{
    const QString key = kKeyPrefix + QString::number(++m_serial);
    auto *progress = new ProgressWindow(m_window);
    progress->setObjectName(QStringLiteral("ProgressWindow"));
    const QString working = workingText(command.kind);
    if (working.isEmpty())
        progress->start(engineKind(command.kind));
    else
        progress->start(working);

    m_progress[key] = progress;
    auto startNow = std::make_shared<std::atomic_bool>(false);
    connect(progress, &ProgressWindow::cancelRequested, this, [this, key] {
        m_runner->cancel(key);
        m_devices->poke();
    });
    connect(progress, &ProgressWindow::startNowRequested, this, [this, startNow] {
        startNow->store(true);
        m_devices->poke();
    });

    if (origin != Origin::Do)
        ++m_undoing;
    ++m_live;
    TaskOptions options;
    // A cancelled command still says what it did: that much can be undone.
    options.deliverWhenCancelled = true;
    QPointer<ProgressWindow> shown(progress);
    options.onProgress = [shown](const QVariant &value) {
        if (shown)
            shown->setProgress(value.value<FileOpProgress>());
    };
    options.onAsk = [this, key](const QVariant &question, std::function<void(const QVariant &)> answer) {
        enqueue({key, question.value<FileOpQuestion>(),
                 [answer = std::move(answer)](FileOpAnswer a) { answer(QVariant::fromValue(a)); }});
    };
    // The job is over, however it ended: its window goes, it counts out.
    auto ended = [this, shown, origin, key] {
        m_progress.erase(key);
        --m_live;
        if (origin != Origin::Do)
            --m_undoing;
        if (shown) {
            shown->finish();
            shown->deleteLater();
        }
    };
    options.onError = [this, ended](const QString &what) {
        ended();
        emit message(what);
    };
    m_runner->start(
        key,
        [command, sys = m_sys, devices = m_devices, startNow](TaskContext &task) {
            TaskFileOpHost host(task);
            return runFileCommand(command, host, *sys, CommandEnv{devices.get(), startNow.get()});
        },
        [this, ended, command, origin](CommandOutcome outcome) {
            ended();
            Report report;
            report.origin = origin;
            report.command = command.kind == CommandKind::Undo && command.undone ? command.undone->command : command;
            report.outcome = std::move(outcome);
            report.label = commandLabel(report.command);
            record(report, command.undone);
            emit finished(report);
            // The next queued transfer of the device may go now.
            m_devices->poke();
        },
        std::move(options));
}

void FileCommandService::record(const Report &report, std::shared_ptr<const CommandRecord> undone)
{
    switch (report.origin) {
    case Origin::Do:
    case Origin::Redo: {
        auto entry = std::make_shared<CommandRecord>(CommandRecord{report.command, report.outcome});
        if (!zelk::canUndo(*entry) && !(report.command.kind == CommandKind::Delete && !report.outcome.items.isEmpty()))
            return;
        m_undo.push_back(entry);
        while (m_undo.size() > size_t(kJournalSize))
            m_undo.pop_front();
        if (report.origin == Origin::Do)
            m_redo.clear();
        break;
    }
    case Origin::Undo: {
        FileCommand undo;
        undo.kind = CommandKind::Undo;
        undo.undone = std::move(undone);
        auto entry = std::make_shared<CommandRecord>(CommandRecord{undo, report.outcome});
        if (redoCommand(*entry))
            m_redo.push_back(entry);
        break;
    }
    }
}

QString FileCommandService::undoLabel() const
{
    return m_undo.empty() ? QString() : commandLabel(m_undo.back()->command);
}

QString FileCommandService::redoLabel() const
{
    return m_redo.empty() ? QString() : commandLabel(m_redo.back()->command);
}

bool FileCommandService::canUndo() const
{
    return !m_undo.empty() && m_undo.back()->command.kind != CommandKind::Delete;
}

bool FileCommandService::canRedo() const
{
    return !m_redo.empty();
}

void FileCommandService::undo()
{
    if (m_undoing > 0 || m_undo.empty())
        return;
    const std::shared_ptr<const CommandRecord> top = m_undo.back();
    m_undo.pop_back();
    if (top->command.kind == CommandKind::Delete) {
        emit message(QStringLiteral("完全に削除した項目は元に戻せません: %1").arg(commandLabel(top->command)));
        return;
    }
    FileCommand undo;
    undo.kind = CommandKind::Undo;
    undo.undone = top;
    start(std::move(undo), Origin::Undo);
}

void FileCommandService::redo()
{
    if (m_undoing > 0 || m_redo.empty())
        return;
    const std::shared_ptr<const CommandRecord> top = m_redo.back();
    m_redo.pop_back();
    if (auto again = redoCommand(*top))
        start(std::move(*again), Origin::Redo);
}

void FileCommandService::cancelAll()
{
    m_runner->cancelWithPrefix(kKeyPrefix);
    m_devices->poke();
}

void FileCommandService::enqueue(Question question)
{
    m_pending.push_back(std::move(question));
    showNextQuestion();
}

void FileCommandService::showNextQuestion()
{
    while (!m_asking && !m_pending.empty()) {
        Question q = std::move(m_pending.front());
        m_pending.pop_front();
        // A job cancelled while its question waited has its answer already.
        if (!q.key.isEmpty() && !m_runner->isActive(q.key))
            continue;
        m_asking = true;
        const auto shown = m_progress.find(q.key);
        QPointer<ProgressWindow> progress = shown == m_progress.end() ? nullptr : shown->second;
        if (progress)
            progress->setSuspended(true); // the question is what the user looks at now
        QPointer<FileCommandService> self(this);
        m_questions->ask(m_window, q.question, [self, progress, answer = std::move(q.answer)](FileOpAnswer a) {
            if (progress)
                progress->setSuspended(false);
            answer(a);
            if (!self)
                return;
            self->m_asking = false;
            // The next question opens once this box has gone.
            QTimer::singleShot(0, self.data(), [self] {
                if (self)
                    self->showNextQuestion();
            });
        });
    }
}

} // namespace zelk
