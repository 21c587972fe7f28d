// Drag and drop: rows dragged out of the list to any program that takes
// files, and files dropped onto the list or the folder tree, copied or
// moved through the file commands like a paste.
#include "ui/app/TForm1.h"

#include "core/base/TaskRunner.h"
#include "core/fileops/DropPlan.h"
#include "ui/listing/FileListView.h"
#include "ui/platform/Processes.h"

#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QTreeWidget>

#include <optional>

namespace zelk {

namespace {

// Copy and move both, the user having chosen neither: the file system of
// each item decides.
constexpr Qt::DropActions kCopyOrMove = Qt::CopyAction | Qt::MoveAction;

QStringList droppedPaths(const QMimeData *data)
{
    return data && data->hasUrls() ? platform::localFilePaths(data->urls()) : QStringList();
}

// The effect the keys ask for, among what the source offers; none when it
// offers nothing that fits.
Qt::DropActions effectOf(const QDropEvent *event)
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

Qt::DropAction shownAction(Qt::DropActions effect)
{
    if (effect == Qt::CopyAction)
        return Qt::CopyAction;
    if (effect == Qt::MoveAction || effect == kCopyOrMove)
        return Qt::MoveAction;
    if (effect == Qt::LinkAction)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

} // namespace

void TForm1::connectDragDrop()
{
    connect(ListView1, &FileListView::dragStarting, this, &TForm1::ListView1MouseDown);
    ListView1->reportView()->viewport()->installEventFilter(this);
    ListView1->listView()->viewport()->installEventFilter(this);
    TreeView1->setAcceptDrops(true);
    TreeView1->viewport()->setAcceptDrops(true);
    TreeView1->viewport()->installEventFilter(this);
}

void TForm1::ListView1MouseDown()
{
    // The view asks only once the pointer, held on a row, has passed the
    // drag distance.
    if (ListView1->selectedRows().empty())
        return;
    GetSelection();
    QList<QUrl> urls;
    for (const QString &path : SelectList)
        urls << platform::localFileUrl(path);
    auto *data = new QMimeData;
    data->setUrls(urls);
    auto *drag = new QDrag(ListView1->currentView()->viewport());
    drag->setMimeData(data);
    emit dragOffered(urls, Qt::CopyAction | Qt::MoveAction);
    // The receiving side copies or moves; what it did comes back to the
    // list through the folder watcher.
    // The drag object is not deleted here: the receiving program asks for
    // the files after exec() has returned, and Qt deletes the drag once
    // that exchange is over.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

void TForm1::dropInto(const QStringList &list, const QString &destination, Qt::DropActions effect)
{
    if (list.isEmpty())
        return;
    if (effect != kCopyOrMove) {
        dropPlanned(planDrop(list, destination, effect == Qt::MoveAction ? DropKind::Move : DropKind::Copy), destination);
        return;
    }
    // Neither key held: each item moves when it shares the folder's file
    // system and is copied otherwise. Asking the file system is a worker's job.
    TaskOptions options;
    options.resource = destination;
    m_runner->start(
        QStringLiteral("drop:%1").arg(++m_dropCount),
        [sys = m_services.fileOps, list, destination](TaskContext &) {
            return planDrop(list, destination, DropKind::ByFileSystem, *sys);
        },
        [this, destination](DropPlan plan) { dropPlanned(plan, destination); }, std::move(options));
}

void TForm1::dropPlanned(const DropPlan &plan, const QString &destination)
{
    if (!plan.refusal.isEmpty()) {
        m_services.dialogs->message(this, plan.refusal);
        return;
    }
    // One command, so that one undo takes back what was moved and copied.
    if (std::optional<FileCommand> command = dropCommand(plan, destination))
        m_commands->run(std::move(*command));
}

int TForm1::dropRowAt(const QPoint &point) const
{
    const QModelIndex index = ListView1->currentView()->indexAt(point);
    if (!index.isValid() || index.row() >= int(FileList.size()))
        return -1;
    return FileList[size_t(index.row())].FileAttrib & platform::faDirectory ? index.row() : -1;
}

void TForm1::DropFileTarget1Drop(const QStringList &Files, const QPoint &point, Qt::DropActions &effect)
{
    const QStringList list = Files;
    if (!list.isEmpty())
        CopyNameStr = list.front();
    const int row = dropRowAt(point);
    const QString destination = row >= 0 ? BasePath + FileList[size_t(row)].name : BasePath;
    if (effect == Qt::CopyAction) {
        isEvent = false;
        dropInto(list, destination, Qt::CopyAction);
        isEvent = true;
    } else if (effect == Qt::MoveAction || effect == kCopyOrMove) {
        dropInto(list, destination, effect);
    }
    effect = Qt::IgnoreAction;
}

void TForm1::DropFileTarget2Drop(const QStringList &Files, const QPoint &point, Qt::DropActions &effect)
{
    QTreeWidgetItem *node = TreeView1->itemAt(point);
    if (!node) {
        effect = Qt::IgnoreAction;
        return;
    }
    // Only highlighted: the list stays where it is.
    {
        const QSignalBlocker quiet(TreeView1);
        TreeView1->setCurrentItem(node);
    }
    const QString destination = NodePath(node);
    const QStringList list = Files;
    if (effect == Qt::CopyAction || effect == Qt::MoveAction || effect == kCopyOrMove)
        dropInto(list, destination, effect);
    effect = Qt::IgnoreAction;
}

bool TForm1::dragDropEvent(QObject *watched, QEvent *event)
{
    const bool list = watched == ListView1->reportView()->viewport() || watched == ListView1->listView()->viewport();
    const bool tree = watched == TreeView1->viewport();
    if (!list && !tree)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *e = static_cast<QDragMoveEvent *>(event);
        Qt::DropActions effect = droppedPaths(e->mimeData()).isEmpty() ? Qt::IgnoreAction : effectOf(e);
        // The list takes copies and moves; the tree links too (and does
        // nothing with them), over a node only.
        if (list && effect == Qt::LinkAction)
            effect = Qt::IgnoreAction;
        if (tree && event->type() == QEvent::DragMove && !TreeView1->itemAt(e->position().toPoint()))
            effect = Qt::IgnoreAction;
        if (list) {
            // The folder row that would take the items, or the list itself.
            if (effect)
                ListView1->showDropTarget(dropRowAt(e->position().toPoint()));
            else
                ListView1->clearDropTarget();
        }
        if (effect) {
            // Another program learns the action from these answers, not
            // from the drop: told "move", it may delete its files itself
            // while the move made here is still under way. It is told
            // "copy"; the move is made here.
            Qt::DropAction action = shownAction(effect);
            if (!e->source() && action == Qt::MoveAction)
                action = Qt::CopyAction;
            e->setDropAction(action);
            e->accept();
        } else {
            e->ignore();
        }
        return true;
    }
    case QEvent::DragLeave:
        if (list)
            ListView1->clearDropTarget();
        return true;
    case QEvent::Drop: {
        if (list)
            ListView1->clearDropTarget();
        auto *e = static_cast<QDropEvent *>(event);
        const QStringList files = droppedPaths(e->mimeData());
        Qt::DropActions effect = files.isEmpty() ? Qt::IgnoreAction : effectOf(e);
        const QPoint point = e->position().toPoint();
        if (list && effect != Qt::LinkAction)
            DropFileTarget1Drop(files, point, effect);
        else if (tree)
            DropFileTarget2Drop(files, point, effect);
        // The copy or move is done here: "none" tells the source that
        // nothing is left for it to do (a source must not delete after a
        // move it did not make).
        e->setDropAction(Qt::IgnoreAction);
        e->accept();
        return true;
    }
    default:
        return false;
    }
}

} // namespace zelk
