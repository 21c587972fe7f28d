#pragma once

#include "core/base/TaskRunner.h"
#include "core/fileops/FileOperation.h"

namespace zelk {

// A file operation's host on a task of the window's runner: progress and
// questions travel as values to the window, Cancel is the task's.
class TaskFileOpHost final : public FileOpHost
{
public:
    explicit TaskFileOpHost(TaskContext &task) : m_task(task) {}

    bool cancelled() override { return m_task.cancelled(); }
    void progress(const FileOpProgress &progress) override { m_task.progress(QVariant::fromValue(progress)); }
    FileOpAnswer ask(const FileOpQuestion &question) override
    {
        const QVariant answer = m_task.ask(QVariant::fromValue(question));
        // No answer: the window closed or the job was cancelled meanwhile.
        return answer.canConvert<FileOpAnswer>() ? answer.value<FileOpAnswer>() : FileOpAnswer{FileOpAnswer::Cancel};
    }

private:
    TaskContext &m_task;
};

} // namespace zelk
