#pragma once

#include "core/fileops/FileOperation.h"

#include <functional>
#include <memory>

class QWidget;

namespace zelk {

// The questions of running file commands. Each opens its box and returns at
// once; the answer arrives later, exactly once, so the window's event loop
// goes on and no box runs inside another. Tests answer them without a window.
class FileOpQuestioner
{
public:
    virtual ~FileOpQuestioner() = default;
    // A name conflict, an error (with Retry), an item that cannot go to the
    // trash, or the confirmation of a permanent delete.
    virtual void ask(QWidget *parent, const FileOpQuestion &question, std::function<void(FileOpAnswer)> answer) = 0;
    // The window is to close while file commands run: true stops them and
    // closes, false waits for them to end and closes then.
    virtual void askClose(QWidget *parent, std::function<void(bool stop)> answer) = 0;
};

std::shared_ptr<FileOpQuestioner> systemFileOpQuestioner();

// The text of the error and cannot-trash boxes: the item and the reason.
QString fileOpQuestionText(const FileOpQuestion &question);

} // namespace zelk
