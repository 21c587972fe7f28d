// The lazily loaded folder tree.
#include "app/TForm1.h"

#include "folderview/FileIcons.h"
#include "folderview/IconList.h"
#include "folderview/ListingChannel.h"
#include "platform/FileNames.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace zelk {

namespace {

// The visible text comes from displayFileName, so paths are built from this role and not from the
// text.
constexpr int kNameRole = Qt::UserRole;        // the folder's own name, as bytes carry it
constexpr int kRequestedRole = Qt::UserRole + 1; // its children were asked for once

// The result of one background read. hasChildren runs parallel to names, and is filled only when
// nodes are to be added; otherwise it stays empty.
struct SubfolderScan {
    QStringList names;
    std::vector<bool> hasChildren;
};

// Built once, on the first call, and shared by the nodes. The open-folder pixmap is added in
// Selected mode, so the selected node shows it without code that swaps icons.
QIcon nodeIcon()
{
    static const QIcon icon = [] {
        QIcon i = listIcon(iiTreeFolder);
        const QIcon open = listIcon(iiTreeFolderOpen);
        for (int size : {16, 24, 32})
            i.addPixmap(open.pixmap(size), QIcon::Selected);
        return i;
    }();
    return icon;
}

// Leaves "/" as it is, turns "/home" into "/home/" and an empty path into "/".
QString withSlash(const QString &path)
{
    return path.endsWith(u'/') ? path : path + u'/';
}

} // namespace

// Raising the generation makes scans still running for the old tree drop their results. Their
// callbacks hold pointers to nodes that clear() deletes. A dropped scan does not run its `then`
// either.
void TForm1::BuildFolderTree(const QString &root, std::function<void()> then)
{
    ++m_treeGeneration;
    TreeView1->clear();
    FRootFolder = root;
    AddSubFolders(FRootFolder, nullptr, true, std::move(then));
}

// Reads the subfolders of `path` in the background. With addNodes it creates a node for each one
// under `parent`, or at the top level when `parent` is null. Without addNodes it looks for a
// single subfolder and at most gives `parent` its expand arrow.
void TForm1::AddSubFolders(const QString &path, QTreeWidgetItem *parent, bool addNodes, std::function<void()> then)
{
    // The check box is read here and copied into the job, because widgets may be used only on the
    // window's thread.
    const bool includeHidden = AllFileCheck->isChecked();
    const QString folder = withSlash(path);
    const quint64 generation = m_treeGeneration;
    ++m_treeLoads;
    // One level, and for every node one probe that stops at its first
    // subfolder, read away from the window.
    runInBackground(
        m_channel,
        [reader = m_services.reader, folder, includeHidden, addNodes] {
            SubfolderScan scan;
            scan.names = reader->subfolders(folder, includeHidden, addNodes ? INT_MAX : 1);
            if (addNodes)
                for (const QString &name : scan.names)
                    scan.hasChildren.push_back(!reader->subfolders(folder + name + u'/', includeHidden, 1).isEmpty());
            return scan;
        },
        [this, parent, addNodes, generation, then = std::move(then)](SubfolderScan scan) {
            // Counted down before the generation check, so that a dropped scan does not leave the
            // counter too high.
            --m_treeLoads;
            if (generation != m_treeGeneration)
                return; // the tree was rebuilt meanwhile: `parent` is gone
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
                    // The earlier probe promised a child but the folder is empty by now, so the
                    // arrow goes away.
                    if (nodes.isEmpty())
                        parent->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
                } else {
                    TreeView1->addTopLevelItems(nodes);
                }
            }
            if (then)
                then();
        });
}

// Walks from the node up to the top, prepending each raw name. With root "/mnt" and node b inside
// a, the path grows from "b/" to "a/b/" and the result is "/mnt/a/b/". A null node gives the root
// folder itself.
QString TForm1::NodePath(const QTreeWidgetItem *node) const
{
    QString path;
    for (const QTreeWidgetItem *n = node; n; n = n->parent())
        path.prepend(withSlash(n->data(0, kNameRole).toString()));
    return withSlash(withSlash(FRootFolder) + path);
}

// Finds the node but does not select it. Only nodes already loaded can match, and `path` must end
// in "/" as NodePath's results do. Null when there is no match.
QTreeWidgetItem *TForm1::SelectTreeNode(const QString &path) const
{
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it)
        if (NodePath(*it) == path)
            return *it;
    return nullptr;
}

// Acts only in single-click mode; TreeView1DblClick has the opposite test, so one of the two opens
// the folder, never both.
void TForm1::TreeView1Click()
{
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

void TForm1::TreeView1Expanding(QTreeWidgetItem *node)
{
    // Children are read once; they stay as they are until the next rebuild.
    if (!node || node->childCount() > 0 || node->data(0, kRequestedRole).toBool()
        || node->childIndicatorPolicy() != QTreeWidgetItem::ShowIndicator)
        return;
    // Set before the scan starts: childCount() stays 0 until the result arrives, and a second
    // expansion in that time would add the children twice.
    node->setData(0, kRequestedRole, true);
    AddSubFolders(NodePath(node), node, true);
}

void TForm1::RadioGroup1Click()
{
    isDoubleClick = TreeModeDouble->isChecked();
}

} // namespace zelk
