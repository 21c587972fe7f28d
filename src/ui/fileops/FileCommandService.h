#pragma once

#include "core/fileops/FileCommand.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <memory>

class QWidget;

namespace zelk {

namespace platform {
class FileOpsSystem;
}
class FileOpQuestioner;
class ProgressWindow;
class TaskRunner;

// The one way a command that changes files is carried out: it runs on the
// window's task runner against the engine, with a progress window that
// shows only for longer work, its questions asked one at a time in the
// order they came (never a box inside another), transfers onto one device
// taking turns, and a journal of what was done for undo and redo.
class FileCommandService final : public QObject
{
    Q_OBJECT

public:
    // Commands kept for undo; older ones drop out.
    static constexpr int kJournalSize = 200;

    enum class Origin { Do, Undo, Redo };
    struct Report
    {
        Origin origin = Origin::Do;
        FileCommand command; // for an undo: the command taken back
        CommandOutcome outcome;
        QString label; // commandLabel of `command`
    };

    FileCommandService(QWidget *window, TaskRunner *runner, std::shared_ptr<platform::FileOpsSystem> sys,
                       std::shared_ptr<FileOpQuestioner> questions);
    ~FileCommandService() override;

    // Starts the command. A permanent delete asks first, and only a yes
    // starts it and calls `confirmed`.
    void run(FileCommand command, std::function<void()> confirmed = {});

    // The newest command that undo would take back, in words; empty when none.
    QString undoLabel() const;
    QString redoLabel() const;
    // True when the newest command can be taken back (a permanent delete cannot).
    bool canUndo() const;
    bool canRedo() const;
    // Takes back the newest command. A permanent delete on top is refused
    // with a message and leaves the journal; nothing happens while an undo
    // or redo is still running.
    void undo();
    void redo();

    // Commands whose work has not ended yet: running, waiting for their
    // turn, or cleaning up after a cancel.
    int running() const { return m_live; }
    void cancelAll();
    // Questions asked and waiting for the one on screen to be answered.
    int waitingQuestions() const { return int(m_pending.size()); }

signals:
    void finished(const zelk::FileCommandService::Report &report);
    // Something the user should read: an undo that cannot be done.
    void message(const QString &text);

private:
    struct Question
    {
        QString key; // the task that asks; empty for a question before any task
        FileOpQuestion question;
        std::function<void(FileOpAnswer)> answer;
    };
    void start(FileCommand command, Origin origin);
    void enqueue(Question question);
    void showNextQuestion();
    void record(const Report &report, std::shared_ptr<const CommandRecord> undone);

    QWidget *m_window;
    TaskRunner *m_runner;
    std::shared_ptr<platform::FileOpsSystem> m_sys;
    std::shared_ptr<FileOpQuestioner> m_questions;
    std::shared_ptr<DeviceQueue> m_devices;
    std::map<QString, QPointer<ProgressWindow>> m_progress; // by task key
    quint64 m_serial = 0;
    std::deque<Question> m_pending;
    bool m_asking = false;
    std::deque<std::shared_ptr<const CommandRecord>> m_undo, m_redo;
    int m_undoing = 0; // undos and redos under way
    int m_live = 0;
};

} // namespace zelk

Q_DECLARE_METATYPE(zelk::FileCommandService::Report)
