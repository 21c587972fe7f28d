/*
 * Carries out file commands as jobs on a task runner and keeps what they did in two stacks for
 * undo and redo. run() puts a question before a removal for good; other commands go straight to
 * start(), which opens the progress window and hands over the job with its callbacks. When a job
 * delivers its outcome, it is counted out, record() files it and finished goes out. undo() and
 * redo() pop an entry and come back through start(). Questions from jobs and from run() share one
 * queue. The callbacks touch widgets and unlocked members, so they must run on the GUI thread.
 */
#include "ui/fileops/FileCommandService.h"

#include "core/base/Overloaded.h"
#include "core/base/TaskRunner.h"
#include "ui/fileops/FileOpQuestions.h"
#include "ui/fileops/ProgressWindow.h"
#include "core/fileops/TaskFileOpHost.h"

#include <QPointer>
#include <QTimer>

namespace zelk {

namespace {

// Begins the key of every job started here, so that cancelAll() can reach them all by prefix.
const QString kKeyPrefix = QStringLiteral("fileop:");

// What the progress window says while the command works: the engine's
// own words for a transfer or a removal, a line of its own for the rest.
struct WorkingText
{
    QString text;
    FileOpKind engine = FileOpKind::Copy;
};

// An empty text tells start() to use the engine kind instead. There is no catch-all case, so a new
// command type does not compile until it gets a line here.
WorkingText workingText(const FileCommand &command)
{
    return std::visit(
        Overloaded{
            [](const CopyCommand &) { return WorkingText{.engine = FileOpKind::Copy}; },
            [](const MoveCommand &) { return WorkingText{.engine = FileOpKind::Move}; },
            [](const TrashCommand &) { return WorkingText{.engine = FileOpKind::Trash}; },
            [](const DeleteCommand &) { return WorkingText{.engine = FileOpKind::Delete}; },
            [](const RenameCommand &) { return WorkingText{.text = QStringLiteral("名前を変更しています")}; },
            [](const SerialRenameCommand &) { return WorkingText{.text = QStringLiteral("名前を変更しています")}; },
            [](const NewFolderCommand &) { return WorkingText{.text = QStringLiteral("フォルダーを作成しています")}; },
            [](const AttributesCommand &) { return WorkingText{.text = QStringLiteral("属性を変更しています")}; },
            [](const TimesCommand &) { return WorkingText{.text = QStringLiteral("日時を変更しています")}; },
            [](const UndoCommand &) { return WorkingText{.text = QStringLiteral("元に戻しています")}; },
            [](const LinkCommand &) { return WorkingText{.text = QStringLiteral("ショートカットを作成しています")}; },
            [](const CompressCommand &) { return WorkingText{.text = QStringLiteral("ZIP ファイルに圧縮しています")}; },
            [](const ExtractCommand &) { return WorkingText{.text = QStringLiteral("展開しています")}; },
            [](const PermissionsCommand &) {
                return WorkingText{.text = QStringLiteral("アクセス権を変更しています")};
            },
            [](const NewFileCommand &) { return WorkingText{.text = QStringLiteral("ファイルを作成しています")}; },
            [](const RestoreCommand &) { return WorkingText{.text = QStringLiteral("ゴミ箱から元に戻しています")}; },
            [](const EraseCommand &) { return WorkingText{.engine = FileOpKind::Delete}; },
            [](const EmptyTrashCommand &) { return WorkingText{.text = QStringLiteral("ゴミ箱を空にしています")}; },
        },
        command);
}

bool isDelete(const FileCommand &command)
{
    return removesForGood(command);
}

} // namespace

FileCommandService::FileCommandService(QWidget *window, TaskRunner *runner,
                                       std::shared_ptr<platform::FileOpsSystem> sys,
                                       std::shared_ptr<FileOpQuestioner> questions)
    : QObject(window),
      m_window(window),
      m_runner(runner),
      m_sys(std::move(sys)),
      m_questions(std::move(questions)),
      m_devices(std::make_shared<DeviceQueue>())
{
    qRegisterMetaType<zelk::FileCommandService::Report>();
}

FileCommandService::~FileCommandService() = default;

// For a command that needs no question, `confirmed` follows start() directly; it says that the
// command was accepted, not that its work has ended.
void FileCommandService::run(FileCommand command, std::function<void()> confirmed)
{
    if (!removesForGood(command)) {
        start(std::move(command), Origin::Do);
        if (confirmed)
            confirmed();
        return;
    }
    // Nothing goes for good without the question; the progress comes after a yes.
    Question q;
    q.question.kind = FileOpQuestion::ConfirmDelete;
    q.question.operation = FileOpKind::Delete;
    if (const auto *removal = std::get_if<DeleteCommand>(&command)) {
        q.question.path = removal->sources.value(0);
        q.question.count = int(removal->sources.size());
    } else {
        // Only an erase or an emptying of the trash may arrive here: std::get throws on another
        // type, so a new command that removesForGood() accepts needs its own branch. An empty list
        // gives an empty path and a count of 0.
        const std::vector<platform::TrashEntry> &entries = std::holds_alternative<EraseCommand>(command)
            ? std::get<EraseCommand>(command).entries
            : std::get<EmptyTrashCommand>(command).entries;
        q.question.path = entries.empty() ? QString() : entries.front().displayName();
        q.question.count = int(entries.size());
    }
    q.answer = [this, command = std::move(command), confirmed = std::move(confirmed)](FileOpAnswer a) {
        if (a.choice != FileOpAnswer::Delete)
            return;
        start(command, Origin::Do);
        if (confirmed)
            confirmed();
    };
    // The key stays empty because no task exists yet; showNextQuestion() then skips its check for
    // a cancelled job.
    enqueue(std::move(q));
}

void FileCommandService::start(FileCommand command, Origin origin)
{
    // The serial makes each key unique, so two copies running at once keep separate windows,
    // questions and cancels: the first job is "fileop:1", the next "fileop:2".
    const QString key = kKeyPrefix + QString::number(++m_serial);
    auto *progress = new ProgressWindow(m_window);
    progress->setObjectName(QStringLiteral("ProgressWindow"));
    const WorkingText working = workingText(command);
    if (working.text.isEmpty())
        progress->start(working.engine);
    else
        progress->start(working.text);

    m_progress[key] = progress;
    // Shared by the window's button and the job, so the flag lives as long as either needs it;
    // atomic because the two may be on different threads.
    auto startNow = std::make_shared<std::atomic_bool>(false);
    connect(progress, &ProgressWindow::cancelRequested, this, [this, key] {
        // The cancel comes before the poke, so that a transfer woken from its wait for the device
        // finds itself cancelled.
        m_runner->cancel(key);
        m_devices->poke();
    });
    connect(progress, &ProgressWindow::startNowRequested, this, [this, startNow] {
        startNow->store(true);
        m_devices->poke();
    });

    // Raised before the job starts and lowered in `ended`, so undo() and redo() do nothing in
    // between.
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
    // The question joins the queue under the job's key, which later finds its progress window and
    // tells whether the job still wants an answer.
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
    // A job that ends this way is counted out but not journalled, and its text goes out through
    // message instead of a report.
    options.onError = [this, ended](const QString &what) {
        ended();
        emit message(what);
    };
    // The job captures values and shared pointers, not `this`. The raw pointers in CommandEnv stay
    // valid because the captures own what they point to.
    m_runner->start(
        key,
        [command, sys = m_sys, devices = m_devices, startNow](TaskContext &task) {
            TaskFileOpHost host(task);
            return runFileCommand(command, host, *sys, CommandEnv{devices.get(), startNow.get()});
        },
        [this, ended, command, origin](CommandOutcome outcome) {
            // Counting out comes first, then the journal, then the signal: a slot on finished sees
            // running(), canUndo() and the labels as they are after this command.
            ended();
            Report report;
            report.origin = origin;
            const auto *undo = std::get_if<UndoCommand>(&command);
            report.command = undo && undo->undone ? undo->undone->command : command;
            report.outcome = std::move(outcome);
            report.label = commandLabel(report.command);
            record(report, undo ? undo->undone : nullptr);
            emit finished(report);
            // The next queued transfer of the device may go now.
            m_devices->poke();
        },
        std::move(options));
}

// A done or redone command goes onto the undo stack, an undone one onto the redo stack. Commands
// are filed as they end, so with two running at once the one that ends last is undone first.
void FileCommandService::record(const Report &report, std::shared_ptr<const CommandRecord> undone)
{
    switch (report.origin) {
    case Origin::Do:
    case Origin::Redo: {
        auto entry =
            std::make_shared<CommandRecord>(CommandRecord{.command = report.command, .outcome = report.outcome});
        // A permanent delete that removed something is kept although it cannot be undone: it stops
        // undo() from silently taking back an older command in its place. The zelk:: is needed
        // because the member canUndo() hides the free function.
        if (!zelk::canUndo(*entry) && !(isDelete(report.command) && !report.outcome.items.isEmpty()))
            return;
        m_undo.push_back(entry);
        while (m_undo.size() > size_t(kJournalSize))
            m_undo.pop_front();
        // A new command makes the undone ones obsolete, but a redo must keep the rest: after
        // undoing B and then A, redoing A leaves B to be redone. A command that was not journalled
        // has returned above and leaves the redo stack alone.
        if (report.origin == Origin::Do)
            m_redo.clear();
        break;
    }
    case Origin::Undo: {
        auto entry = std::make_shared<CommandRecord>(
            CommandRecord{.command = UndoCommand{.undone = std::move(undone)}, .outcome = report.outcome});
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
    // False with a permanent delete on top, even if older commands could be undone; undoLabel()
    // still names the delete.
    return !m_undo.empty() && !isDelete(m_undo.back()->command);
}

bool FileCommandService::canRedo() const
{
    return !m_redo.empty();
}

// The entry leaves the stack before the work starts, and its counterpart for redo appears only
// when the job ends. A second undo in between would mix up the order, hence the check of
// m_undoing.
void FileCommandService::undo()
{
    if (m_undoing > 0 || m_undo.empty())
        return;
    const std::shared_ptr<const CommandRecord> top = m_undo.back();
    m_undo.pop_back();
    if (isDelete(top->command)) {
        // The delete has been popped already, so the next undo() reaches the command before it.
        emit message(QStringLiteral("完全に削除した項目は元に戻せません: %1").arg(commandLabel(top->command)));
        return;
    }
    start(UndoCommand{.undone = top}, Origin::Undo);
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
    // A delete still waiting for its confirmation has no task, so it stays in the queue and is
    // asked all the same.
    m_runner->cancelWithPrefix(kKeyPrefix);
    m_devices->poke();
}

void FileCommandService::enqueue(Question question)
{
    m_pending.push_back(std::move(question));
    showNextQuestion();
}

// Opens the oldest question still wanted, unless one is on screen. Dropped questions are passed
// over in the loop, so a cancelled job does not hold up those behind it.
void FileCommandService::showNextQuestion()
{
    while (!m_asking && !m_pending.empty()) {
        Question q = std::move(m_pending.front());
        m_pending.pop_front();
        // A job cancelled while its question waited has its answer already.
        if (!q.key.isEmpty() && !m_runner->isActive(q.key))
            continue;
        // Set before ask(), since a questioner may answer before it returns; set afterwards, it
        // would stay true and block the queue for good.
        m_asking = true;
        const auto shown = m_progress.find(q.key);
        QPointer<ProgressWindow> progress = shown == m_progress.end() ? nullptr : shown->second;
        if (progress)
            progress->setSuspended(true); // the question is what the user looks at now
        QPointer<FileCommandService> self(this);
        m_questions->ask(m_window, q.question, [self, progress, answer = std::move(q.answer)](FileOpAnswer a) {
            if (progress)
                progress->setSuspended(false);
            // m_asking is still true here, so a question that the answer itself brings up is only
            // queued. The answer may also end the service, which is why `self` is checked after
            // it.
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
