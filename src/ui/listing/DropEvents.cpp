#include "ui/listing/DropEvents.h"

#include "ui/platform/Processes.h"

#include <QDropEvent>
#include <QMimeData>

namespace zelk {

QStringList droppedPaths(const QMimeData *data)
{
    return data && data->hasUrls() ? platform::localFilePaths(data->urls()) : QStringList();
}

Qt::DropActions dropEffectOf(const QDropEvent *event)
{
    const Qt::DropActions offered = event->possibleActions();
    const Qt::KeyboardModifiers keys = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    if (keys == (Qt::ControlModifier | Qt::ShiftModifier))
        return offered & Qt::LinkAction;
    if (keys == Qt::ControlModifier)
        return offered & Qt::CopyAction;
    if (keys == Qt::ShiftModifier)
        return offered & Qt::MoveAction;
    if ((offered & kCopyOrMove) == kCopyOrMove)
        return kCopyOrMove;
    if (offered & Qt::MoveAction)
        return Qt::MoveAction;
    return offered & Qt::CopyAction;
}

Qt::DropAction shownDropAction(Qt::DropActions effect)
{
    if (effect == Qt::CopyAction)
        return Qt::CopyAction;
    if (effect == Qt::MoveAction || effect == kCopyOrMove)
        return Qt::MoveAction;
    if (effect == Qt::LinkAction)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

void answerDrag(QDragMoveEvent *event, Qt::DropActions effect)
{
    if (!effect) {
        event->ignore();
        return;
    }
    // Another program learns the action from this answer, not from the
    // drop: told "move", it may delete its files itself while the move made
    // here is still under way. It is told "copy"; the move is made here.
    Qt::DropAction action = shownDropAction(effect);
    if (!event->source() && action == Qt::MoveAction)
        action = Qt::CopyAction;
    event->setDropAction(action);
    event->accept();
}

} // namespace zelk
