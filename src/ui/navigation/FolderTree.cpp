// The lazily loaded folder tree.
#include "ui/app/TForm1.h"

#include "core/base/Paths.h"
#include "core/base/TaskRunner.h"
#include "core/text/FileIcons.h"
#include "ui/common/IconList.h"
#include "core/listing/Sorting.h"
#include "core/platform/FileNames.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>

namespace zelk {

namespace {

constexpr int kNameRole = Qt::UserRole;          // the folder's own name, as bytes carry it
// Set before the scan starts, so that expanding a node again while its scan is running does not
// add the same children twice.
constexpr int kRequestedRole = Qt::UserRole + 1; // its children were asked for once

// Each scan's task name is this prefix plus its folder, which lets all of them be cancelled or
// counted together.
const QString kTreeTask = QStringLiteral("tree:");

// What a scan brings back from the worker: hasChildren[i] belongs to names[i], and both have the
// same length once the scan returns.
struct SubfolderScan
{
    QStringList names;
    std::vector<bool> hasChildren;
};

QIcon nodeIcon()
{
    // Built on the first call and shared by all nodes; the open folder's pixmaps serve as the
    // icon's selected state.
    static const QIcon icon = [] {
        QIcon i = listIcon(iiTreeFolder);
        const QIcon open = listIcon(iiTreeFolderOpen);
        for (int size : {16, 24, 32})
            i.addPixmap(open.pixmap(size), QIcon::Selected);
        return i;
    }();
    return icon;
}

} // namespace

// The generation has to go up before AddSubFolders() captures it: answers to scans of the earlier
// tree then no longer match and are dropped, even if cancelling came too late for them.
void TForm1::BuildFolderTree(const QString &root, std::function<void()> then)
{
    ++m_treeGeneration;
    m_runner->cancelWithPrefix(kTreeTask);
    TreeView1->clear();
    FRootFolder = root;
    AddSubFolders(FRootFolder, true, std::move(then));
}

bool TForm1::isTreeLoading() const
{
    return m_runner->activeWithPrefix(kTreeTask) > 0;
}

namespace {

// The node of `folder` below the tree's root; null for the root itself and
// for a folder the tree does not hold (any more).
QTreeWidgetItem *findNode(QTreeWidget *tree, const QString &root, const QString &folder, bool *isRoot)
{
    // The closing slash on both paths keeps a mere name prefix from matching: "/mnt/ab/" does not
    // start with "/mnt/a/".
    const QString base = paths::withSlash(root);
    const QString wanted = paths::withSlash(folder);
    *isRoot = wanted == base;
    if (*isRoot || !wanted.startsWith(base))
        return nullptr;
    // Walks down one level per name: with the root "/mnt/", the folder "/mnt/a/b/" gives "a" and
    // "b", looked up first among the top-level items and then among the children of "a".
    const QStringList parts = wanted.mid(base.size()).split(u'/', Qt::SkipEmptyParts);
    QTreeWidgetItem *node = nullptr;
    for (const QString &part : parts) {
        QTreeWidgetItem *next = nullptr;
        const int count = node ? node->childCount() : tree->topLevelItemCount();
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem *child = node ? node->child(i) : tree->topLevelItem(i);
            // Compared by the stored name, since the visible text has gone through
            // displayFileName() and may differ from it.
            if (child->data(0, kNameRole).toString() == part)
                next = child;
        }
        if (!next)
            return nullptr;
        node = next;
    }
    return node;
}

} // namespace

// With addNodes the folder's subfolders become nodes; without it, a single subfolder is looked for
// and, if there is one, the folder's existing node gets its expand indicator. `then` runs after
// the answer has been applied, and not at all if the answer is dropped.
void TForm1::AddSubFolders(const QString &path, bool addNodes, std::function<void()> then)
{
    const bool includeHidden = AllFileCheck->isChecked();
    const QString folder = paths::withSlash(path);
    const quint64 generation = m_treeGeneration;
    TaskOptions options;
    options.resource = folder;
    // One level, and for every node one probe that stops at its first
    // subfolder, read away from the window. The answer carries the folder's
    // path, never its node: it finds the node when it arrives.
    m_runner->start(
        kTreeTask + folder,
        [reader = m_services.reader, folder, includeHidden, addNodes](TaskContext &task) {
            SubfolderScan scan;
            scan.names = reader->subfolders(folder, includeHidden, addNodes ? INT_MAX : 1);
            sortEntryNames(scan.names);
            if (addNodes)
                for (const QString &name : scan.names) {
                    if (task.cancelled())
                        break;
                    scan.hasChildren.push_back(!reader->subfolders(folder + name + u'/', includeHidden, 1).isEmpty());
                }
            // A cancelled probe loop leaves this shorter than the names, and without addNodes it
            // is empty; filling up with false keeps every index valid.
            scan.hasChildren.resize(size_t(scan.names.size()), false);
            return scan;
        },
        [this, folder, addNodes, generation, then = std::move(then)](SubfolderScan scan) {
            if (generation != m_treeGeneration)
                return; // the tree was rebuilt meanwhile
            bool isRoot = false;
            QTreeWidgetItem *parent = findNode(TreeView1, FRootFolder, folder, &isRoot);
            // A null parent is right only for the root, whose subfolders become top-level items.
            if (!parent && !isRoot)
                return; // its node went away meanwhile
            if (!addNodes) {
                if (parent && !scan.names.isEmpty())
                    parent->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
            } else {
                QList<QTreeWidgetItem *> nodes;
                for (qsizetype i = 0; i < scan.names.size(); ++i) {
                    auto *node = new QTreeWidgetItem;
                    node->setText(0, platform::displayFileName(scan.names[i]));
                    node->setData(0, kNameRole, scan.names[i]);
                    node->setIcon(0, nodeIcon());
                    node->setChildIndicatorPolicy(scan.hasChildren[size_t(i)] ? QTreeWidgetItem::ShowIndicator
                                                                              : QTreeWidgetItem::DontShowIndicator);
                    nodes << node;
                }
                if (parent) {
                    parent->addChildren(nodes);
                    // The earlier probe had found a subfolder, but none is left now, so the expand
                    // indicator goes.
                    if (nodes.isEmpty())
                        parent->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
                } else {
                    TreeView1->addTopLevelItems(nodes);
                }
            }
            if (then)
                then();
        },
        std::move(options));
}

// The reverse of findNode(): puts each ancestor's name in front while walking up. For node "b"
// below "a" and the root "/mnt", the path grows from "b/" to "a/b/" and ends as "/mnt/a/b/".
QString TForm1::NodePath(const QTreeWidgetItem *node) const
{
    QString path;
    for (const QTreeWidgetItem *n = node; n; n = n->parent())
        path.prepend(paths::withSlash(n->data(0, kNameRole).toString()));
    return paths::withSlash(paths::withSlash(FRootFolder) + path);
}

// Only looks the node up, without changing the selection or loading anything; null for the root
// and for a folder whose level has not been read yet.
QTreeWidgetItem *TForm1::SelectTreeNode(const QString &path) const
{
    bool isRoot = false;
    return findNode(TreeView1, FRootFolder, path, &isRoot);
}

void TForm1::TreeView1Click()
{
    // isDoubleClick decides whether this handler or TreeView1DblClick() opens the folder, so one
    // of the two always stays idle.
    if (IsolationBtn->isChecked() || isDoubleClick || !TreeView1->currentItem())
        return;
    isNavi = false;
    ShowFolder(NodePath(TreeView1->currentItem()), MaskEdit->text());
}

void TForm1::TreeView1DblClick()
{
    if (IsolationBtn->isChecked() || !isDoubleClick || !TreeView1->currentItem())
        return;
    isNavi = false;
    ShowFolder(NodePath(TreeView1->currentItem()), MaskEdit->text());
}

// Reads a node's children when it is first opened; their own subfolders are only probed for, so
// each scan covers one level.
void TForm1::TreeView1Expanding(QTreeWidgetItem *node)
{
    // Children are read once; they stay as they are until the next rebuild.
    if (!node || node->childCount() > 0 || node->data(0, kRequestedRole).toBool()
        || node->childIndicatorPolicy() != QTreeWidgetItem::ShowIndicator)
        return;
    node->setData(0, kRequestedRole, true);
    AddSubFolders(NodePath(node), true);
}

void TForm1::RadioGroup1Click()
{
    isDoubleClick = TreeModeDouble->isChecked();
}

} // namespace zelk
