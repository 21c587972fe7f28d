#pragma once

#include <Qt>
#include <QStringList>

class QDragMoveEvent;
class QDropEvent;
class QMimeData;

namespace zelk {

// Copy and move both, the user having chosen neither: the file system of
// each item decides.
constexpr Qt::DropActions kCopyOrMove = Qt::CopyAction | Qt::MoveAction;

// The local files a drag carries; none when it carries something else.
QStringList droppedPaths(const QMimeData *data);
// The effect the keys ask for, among what the source offers; none when it
// offers nothing that fits.
Qt::DropActions dropEffectOf(const QDropEvent *event);
// The action a drag's source is told for an effect.
Qt::DropAction shownDropAction(Qt::DropActions effect);
// Answers a drag over a target: accepted with the action shown for
// `effect`, or ignored when the effect is none.
void answerDrag(QDragMoveEvent *event, Qt::DropActions effect);

} // namespace zelk
