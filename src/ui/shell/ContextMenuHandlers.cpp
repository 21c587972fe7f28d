// The file list's right-click menu: the window fills in the selected names,
// the program's own provider builds and runs the commands, and the window
// follows some of them once the menu is closed.
#include "ui/app/TForm1.h"
#include "ui/navigation/TrashPlace.h"

#include "core/base/Paths.h"
#include "core/base/TaskRunner.h"
#include "core/fileops/EntryCommands.h"
#include "core/fileops/FileCommand.h"
#include "ui/listing/FileListModel.h"
#include "ui/listing/FileListView.h"
#include "core/platform/FileNames.h"
#include "ui/platform/Processes.h"
#include "ui/shell/ZelkMenuShell.h"
#include "ui/shell/plContextMenu.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QLineEdit>
#include <QMimeData>

namespace zelk {

namespace {

constexpr char kCopiedFiles[] = "x-special/gnome-copied-files";

// The files on the system clipboard, and whether they were cut.
QStringList clipboardFiles(bool *cut)
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // On this path *cut is not written, so the caller has to initialise it.
    if (!data || !data->hasUrls())
        return {};
    const QStringList paths = platform::localFilePaths(data->urls());
    // The format's first line is the operation, followed by the URLs, as setClipboard() writes it.
    // If another program did not supply the format, the data is empty and the files count as
    // copied.
    if (cut)
        *cut = data->data(QString::fromLatin1(kCopiedFiles)).startsWith("cut\n");
    return paths;
}

} // namespace

// What the menu's commands do in this window.
class WindowMenuActions final : public ContextMenuActions
{
public:
    explicit WindowMenuActions(TForm1 &w) : m_w(w) {}

    // The shown folder's record of an entry. Asked for every selected
    // entry: the rows are looked up by name once per version of them.
    const TFileRec *record(const QString &path) const
    {
        // Only entries directly inside the shown folder have a row. For any other path the null
        // result makes isFolder() answer false and caption() fall back to the last part of the
        // path.
        if (paths::parentFolder(path) != m_w.BasePath)
            return nullptr;
        const quint64 version = m_w.folderView()->model()->rowsVersion();
        // The index is rebuilt when the rows or the folder changed. Without it, asking about 1,000
        // selected entries in a folder of 10,000 rows could take up to ten million name
        // comparisons.
        if (version != m_indexedVersion || m_indexedFolder != m_w.BasePath) {
            m_rowOf.clear();
            m_rowOf.reserve(qsizetype(m_w.FileList.size()));
            for (size_t i = 0; i < m_w.FileList.size(); ++i)
                m_rowOf.insert(m_w.FileList[i].name, i);
            m_indexedVersion = version;
            m_indexedFolder = m_w.BasePath;
        }
        const auto it = m_rowOf.constFind(paths::lastComponent(path));
        // The stored row is checked against the present size of FileList before use. The pointer
        // returned leads into FileList, so it must not be kept across a change of the list.
        return it == m_rowOf.constEnd() || *it >= m_w.FileList.size() ? nullptr : &m_w.FileList[*it];
    }

    bool isFolder(const QString &path) const override
    {
        const TFileRec *rec = record(path);
        return rec && (rec->FileAttrib & platform::faDirectory);
    }

    QString caption(const QString &path) const override
    {
        if (const TFileRec *rec = record(path))
            return displayName(*rec);
        return paths::lastComponent(path);
    }

    QString mimeTypeOf(const QString &path) const override
    {
        return platform::mimeTypeOfName(paths::lastComponent(path), isFolder(path));
    }

    // The answer comes later from a worker, and `then` is not called if `context` has been
    // destroyed by that time. The same holds for templates().
    void applicationsFor(const QString &mimeType, QObject *context,
                         std::function<void(const QList<MenuApp> &)> then) override
    {
        m_w.menuApplications(mimeType, context, std::move(then));
    }

    void templates(QObject *context, std::function<void(const QList<MenuTemplate> &)> then) override
    {
        m_w.menuTemplates(context, std::move(then));
    }

    void open(const QStringList &list) override
    {
        // Only a single folder is entered in this window. A file, or a selection of several
        // entries, goes to openFile() one path at a time.
        if (list.size() == 1 && isFolder(list.front())) {
            m_w.BasePath = paths::withSlash(list.front());
            m_w.ShowFolder(m_w.BasePath, m_w.MaskEdit->text());
            m_w.isNavi = false;
            return;
        }
        for (const QString &path : list)
            m_w.openFile(path);
    }

    void openWith(const QString &appId, const QStringList &list) override { m_w.openWithApplication(appId, list); }
    void chooseApplication(const QStringList &list) override { m_w.chooseApplication(list); }

    void setClipboard(const QStringList &list, bool cut) override
    {
        // Other programs read the files off the system clipboard; this
        // window's own paste uses the list as Ctrl+C and Ctrl+X leave it.
        QList<QUrl> urls;
        QByteArray copied = cut ? "cut" : "copy";
        for (const QString &path : list) {
            const QUrl url = platform::localFileUrl(path);
            urls << url;
            copied += '\n' + url.toEncoded();
        }
        auto *data = new QMimeData;
        data->setUrls(urls);
        data->setData(QString::fromLatin1(kCopiedFiles), copied);
        QStringList shown;
        for (const QString &path : list)
            shown << platform::displayFileName(path);
        data->setText(shown.join(u'\n'));
        // The clipboard takes ownership of data, so it is not deleted here.
        QGuiApplication::clipboard()->setMimeData(data);
        // The names taken for the same items stay with them.
        if (list != m_w.SelectList)
            m_w.SelectNames.clear();
        // Assigned only after the comparison above, which needs the previous list.
        m_w.SelectList = list;
        m_w.isCut = cut;
    }

    // Mirrors the two sources that paste() tries: the system clipboard, then the window's own
    // list.
    bool canPaste() const override { return !clipboardFiles(nullptr).isEmpty() || !m_w.SelectList.isEmpty(); }

    void paste(const QString &folder) override
    {
        bool cut = false;
        const QStringList files = clipboardFiles(&cut);
        // Files on the system clipboard win, since another program may have put them there after
        // this window's last copy. Only when it holds none are the window's own list and its isCut
        // used.
        if (files.isEmpty()) {
            m_w.CopyMove(paths::withSlash(folder), m_w.isCut);
            return;
        }
        m_w.CopyNameStr = files.front();
        m_w.ShellFileOperation(&m_w, files, cut ? 0 : 1, paths::withSlash(folder));
        // Cut files go once: a second paste would find them gone.
        if (cut)
            QGuiApplication::clipboard()->clear();
    }

    void run(const FileCommand &command) override { m_w.fileCommands()->run(command); }
    // The folder given by the menu is not passed on, as the window's command takes no argument;
    // openTerminal() does the same.
    void newFolder(const QString &) override { m_w.MakeFolderCmdExecute(); }
    void properties(const QStringList &list) override { m_w.showProperties(list); }
    bool canOpenTerminal() const override { return !m_w.m_terminalProgram.isEmpty(); }
    void openTerminal(const QString &) override { m_w.ConsoleCmdExecute(); }
    QString undoLabel() const override
    {
        // An empty label stands for nothing to undo; redoLabel() follows the same rule.
        return m_w.fileCommands()->canUndo() ? m_w.fileCommands()->undoLabel() : QString();
    }
    QString redoLabel() const override
    {
        return m_w.fileCommands()->canRedo() ? m_w.fileCommands()->redoLabel() : QString();
    }
    void undo() override { m_w.UndoCmdExecute(); }
    void redo() override { m_w.RedoCmdExecute(); }

private:
    // The window owns this object through m_menuActions, which is why a plain reference is enough.
    TForm1 &m_w;
    // Cache of record(), from an entry's name to its row in FileList. It is mutable because the
    // lookups are const, and it is valid only for the version and folder stored below.
    mutable QHash<QString, size_t> m_rowOf;
    // The largest value differs from any version counted up from zero, so the first lookup builds
    // the index.
    mutable quint64 m_indexedVersion = ~quint64(0);
    mutable QString m_indexedFolder;
};

void TForm1::connectContextMenu()
{
    // The order matters: the shell is made from the actions, and the menu from the shell.
    m_menuActions = std::make_unique<WindowMenuActions>(*this);
    m_menuShell = std::make_shared<ZelkMenuShell>(*m_menuActions);
    plContextMenu1 = new TplContextMenu(m_menuShell, this);
    plContextMenu1->setObjectName(QStringLiteral("plContextMenu1"));
    plContextMenu1->MenuOptions = {csf_NORMAL, csf_EXPLORE, csf_CREATENEW};
    plContextMenu1->OnPopup = [this](TplContextMenu *) { plContextMenu1Popup(); };
    // The handler gives its decision back through `invoke`, which is a reference.
    plContextMenu1->OnBeforeContextInvoke = [this](TplContextMenu *, int id, const QString &verb, bool &invoke) {
        plContextMenu1BeforeContextInvoke(id, verb, invoke);
    };
    plContextMenu1->OnContextMenuClose = [this](TplContextMenu *) { plContextMenu1ContextMenuClose(); };
    // The list's popup menu: a right click or the menu key.
    for (QAbstractItemView *view : ListView1->views()) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint &pos) {
            // For a scroll area the signal's position is relative to the viewport. Mapping it
            // through the view itself would shift the menu by the frame and any header.
            const QPoint global = view->viewport()->mapToGlobal(pos);
            // The trash has a menu of its own, so the file commands are not offered there.
            if (inTrashPlace()) {
                m_trashPlace->showMenu(global);
                return;
            }
            plContextMenu1->Popup(global.x(), global.y());
        });
    }
}

void TForm1::plContextMenu1Popup()
{
    // Has to come first: it refreshes SelectList, from which the names are taken. The menu wants
    // names inside the folder, so "/home/u/a.txt" is handed over as "a.txt".
    GetSelection();
    plContextMenu1->Files.clear();
    for (const QString &path : SelectList)
        plContextMenu1->Files << paths::lastComponent(path);
}

void TForm1::plContextMenu1BeforeContextInvoke(int CmdIndex, const QString &, bool &InvokeFlag)
{
    if (CmdIndex == 33) {
        const int row = ListView1->firstSelectedRow();
        // The row is negative when nothing is selected, and it is checked against FileList before
        // it is used as an index. An entry shown as "a.txt" gives "a.txt.zip".
        if (row >= 0 && row < int(FileList.size()))
            FocusNameExtStr = displayName(FileList[size_t(row)]) + QStringLiteral(".zip");
    }
    // No command is held back here; the handler only notes a name before the command runs.
    InvokeFlag = true;
}

void TForm1::plContextMenu1ContextMenuClose()
{
    // The follow-up is chosen by verb, not by command number; a command with any other verb needs
    // nothing more from the window.
    const QString &verb = plContextMenu1->VerbNameStr();
    if (verb == QLatin1String("rename")) {
        ReNameCmdExecute();
    } else if (verb == QLatin1String("delete")) {
        SelectIndex(LineNo);
    } else if (verb == QLatin1String("link")) {
        const int row = ListView1->firstSelectedRow();
        // With no row selected, FocusNameStr keeps its earlier value. linkName() is also told
        // whether the entry is a folder.
        if (row >= 0 && row < int(FileList.size()))
            FocusNameStr = BasePath
                + commands::linkName(FileList[size_t(row)].name,
                                     FileList[size_t(row)].FileAttrib & platform::faDirectory);
    }
}

} // namespace zelk
