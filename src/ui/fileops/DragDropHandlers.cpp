// Drag and drop: rows dragged out of the list to any program that takes
// files, and files dropped onto the folder tree, copied or moved through
// the file commands like a paste (the list's own drop is FolderView's).
#include "ui/app/TForm1.h"
#include "ui/navigation/TrashPlace.h"

#include "ui/listing/DropEvents.h"
#include "ui/listing/FileListView.h"
#include "ui/listing/FolderView.h"
#include "ui/platform/Processes.h"

#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QTreeWidget>

namespace zelk {

void TForm1::connectDragDrop()
{
    // The list takes its own drops (FolderView); the window drags rows out
    // and takes drops onto the tree.
    connect(ListView1, &FileListView::dragStarting, this, &TForm1::ListView1MouseDown);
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
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    emit dragOffered(urls, actions);
    // The receiving side copies or moves; what it did comes back to the
    // list through the folder watcher.
    // The drag object is not deleted here: the receiving program asks for
    // the files after exec() has returned, and Qt deletes the drag once
    // that exchange is over.
    drag->exec(actions, Qt::CopyAction);
}

void TForm1::DropFileTarget1Drop(const QStringList &Files, const QPoint &point, Qt::DropActions &effect)
{
    m_folderView->dropFiles(Files, point, effect);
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
    // Items of the trash dragged onto a folder go back there; a copy
    // (Ctrl) copies them out.
    if (m_trashPlace->restoreDropped(list, destination, effect)
        || m_trashPlace->copyDropped(list, destination, effect)) {
        effect = Qt::IgnoreAction;
        return;
    }
    if (effect == Qt::CopyAction || effect == Qt::MoveAction || effect == kCopyOrMove)
        m_folderView->dropInto(list, destination, effect);
    effect = Qt::IgnoreAction;
}

bool TForm1::dragDropEvent(QObject *watched, QEvent *event)
{
    if (watched != TreeView1->viewport())
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *e = static_cast<QDragMoveEvent *>(event);
        Qt::DropActions effect = droppedPaths(e->mimeData()).isEmpty() ? Qt::IgnoreAction : dropEffectOf(e);
        // The tree takes copies and moves, and links too (doing nothing
        // with them), over a node only.
        if (event->type() == QEvent::DragMove && !TreeView1->itemAt(e->position().toPoint()))
            effect = Qt::IgnoreAction;
        answerDrag(e, effect);
        return true;
    }
    case QEvent::DragLeave: return true;
    case QEvent::Drop: {
        auto *e = static_cast<QDropEvent *>(event);
        const QStringList files = droppedPaths(e->mimeData());
        Qt::DropActions effect = files.isEmpty() ? Qt::IgnoreAction : dropEffectOf(e);
        DropFileTarget2Drop(files, e->position().toPoint(), effect);
        // The copy or move is done here: "none" tells the source that
        // nothing is left for it to do (a source must not delete after a
        // move it did not make).
        e->setDropAction(Qt::IgnoreAction);
        e->accept();
        return true;
    }
    default: return false;
    }
}

} // namespace zelk
