/*
 * Fills context menus for entries, for a shown folder and for its New submenu, and turns a chosen
 * item back into a call on ContextMenuActions. The shell makes a handler for one set of paths;
 * queryContextMenu() gives each command the id idFirst plus its offset, and invokeCommand() takes
 * that offset, or in the entries' handler a verb. Applications and templates arrive later through
 * callbacks, which store them in a list shared with the handler; the position in that list is the
 * position in the offset range. So a choice must go to the same handler that filled the menu.
 */
#include "ui/shell/ZelkMenuShell.h"

#include "core/base/Paths.h"
#include "core/fileops/ArchiveCommands.h"
#include "core/fileops/FileCommand.h"

#include <QAction>
#include <QDir>
#include <QFont>
#include <QMenu>

#include <memory>

namespace zelk {

namespace {

// Pairs one fixed offset with its verb. The offsets that come in ranges are not in this table;
// verbOfOffset() tests those itself.
struct VerbOf
{
    int offset;
    const char *verb;
};
constexpr VerbOf kVerbs[] = {
    {mcOpen, "open"},         {mcOpenAs, "openas"},   {mcLink, "link"},
    {mcDelete, "delete"},     {mcRename, "rename"},   {mcProperties, "properties"},
    {mcCut, "cut"},           {mcCopy, "copy"},       {mcPaste, "paste"},
    {mcCompress, "compress"}, {mcExtract, "extract"}, {mcTerminal, "terminal"},
    {mcUndo, "undo"},         {mcRedo, "redo"},
};

// Serves both handlers, as their offsets do not overlap. 203 gives "openas", 312 gives "newfile",
// and 305, which lies between the ranges, gives an empty string.
QString verbOfOffset(int offset)
{
    // Every application shares the chooser's verb, so the verb alone does not tell which
    // application was meant; the offset does.
    if (offset >= mcOpenWithFirst && offset <= mcOpenWithLast)
        return QStringLiteral("openas");
    if (offset == mcNewFolder)
        return QStringLiteral("newfolder");
    if (offset == mcNewTextFile || (offset >= mcNewTemplateFirst && offset <= mcNewTemplateLast))
        return QStringLiteral("newfile");
    for (const VerbOf &v : kVerbs)
        if (v.offset == offset)
            return QString::fromLatin1(v.verb);
    return {};
}

// A name as a menu caption: an ampersand in it is a letter, not a key.
QString escaped(const QString &text)
{
    // Works on a copy because replace() changes the string in place. "R&D" becomes "R&&D", which
    // the menu shows as "R&D".
    QString out = text;
    return out.replace(u'&', QStringLiteral("&&"));
}

// Adds items in order before the item that stood at `index`.
class Inserter
{
public:
    // Keeps the action itself rather than its index, since the index shifts with each insertion.
    // With A and B in the menu and index 1, adding X and then Y gives A, X, Y, B. An index past
    // the end yields null, and inserting before null appends.
    Inserter(QMenu *menu, int index, int idFirst, int idLast)
        : m_menu(menu), m_before(menu->actions().value(index)), m_idFirst(idFirst), m_idLast(idLast)
    {}
    // Callers pass their highest offset once, before adding anything. With idFirst 1, offset 299
    // needs an idLast of at least 300.
    bool fits(int offset) const { return m_idFirst + offset <= m_idLast; }
    QAction *item(int offset, const QString &caption, bool enabled = true)
    {
        auto *a = new QAction(caption, m_menu);
        a->setData(m_idFirst + offset);
        a->setEnabled(enabled);
        m_menu->insertAction(m_before, a);
        return a;
    }
    QMenu *submenu(const QString &caption)
    {
        // insertMenu() does not take ownership, so the parent given here is what deletes the
        // submenu along with the menu.
        auto *sub = new QMenu(caption, m_menu);
        m_menu->insertMenu(m_before, sub);
        return sub;
    }
    void separator() { m_menu->insertSeparator(m_before); }
    int idFirst() const { return m_idFirst; }

private:
    QMenu *m_menu;
    QAction *m_before;
    int m_idFirst, m_idLast;
};

// The commands of entries of a folder, or of the folder itself.
class EntriesHandler final : public ContextMenuHandler
{
public:
    EntriesHandler(ContextMenuActions &actions, QString directory, QStringList paths, bool folderItself)
        : m_actions(actions), m_directory(std::move(directory)), m_paths(std::move(paths)), m_folderItself(folderItself)
    {}

    bool queryContextMenu(QMenu *menu, int index, int idFirst, int idLast, unsigned flags) override
    {
        Inserter in(menu, index, idFirst, idLast);
        // The highest offset this handler hands out. Refusing here leaves the menu untouched
        // instead of half filled.
        if (!in.fits(mcOpenWithLast))
            return false;
        // Comes before the choice between folder and entries, so both get the single Open item and
        // no list of applications is asked for.
        if (flags & cmfDefaultOnly) {
            in.item(mcOpen, QStringLiteral("開く(&O)"));
            return true;
        }
        if (m_folderItself)
            addFolderItems(in);
        else
            addEntryItems(in);
        return true;
    }

    QString commandVerb(int offset) const override { return verbOfOffset(offset); }

    // A verb that is not empty wins and the offset is then ignored. False means that no command
    // was carried out.
    bool invokeCommand(int offset, const QByteArray &verb) override
    {
        if (!verb.isEmpty())
            return invokeVerb(verb);
        if (offset >= mcOpenWithFirst && offset <= mcOpenWithLast) {
            // Offset 203 is the application at position 3. The list is empty until the callback
            // has run, so the size check also covers a choice made before then.
            const qsizetype i = offset - mcOpenWithFirst;
            if (i >= m_apps->size())
                return false;
            m_actions.openWith(m_apps->at(i).id, m_paths);
            return true;
        }
        // Commands that also have a verb here go through invokeVerb(), so its checks hold
        // whichever way the command is asked for.
        switch (offset) {
        case mcOpen: return invokeVerb("open");
        case mcOpenAs: m_actions.chooseApplication(m_paths); return true;
        case mcCut: return invokeVerb("cut");
        case mcCopy: return invokeVerb("copy");
        case mcPaste: return invokeVerb("paste");
        case mcDelete: return invokeVerb("delete");
        case mcProperties: return invokeVerb("properties");
        case mcRename:
            // The window renames once the menu is closed.
            return true;
        case mcLink: {
            m_actions.run(LinkCommand{.sources = m_paths});
            return true;
        }
        case mcCompress: {
            // front() below needs at least one entry. The archive is named after the first one and
            // put beside it: a.txt and b.txt chosen together become a.zip.
            if (m_paths.isEmpty())
                return false;
            m_actions.run(CompressCommand{
                .sources = m_paths,
                .destination = paths::join(m_directory, m_actions.caption(m_paths.front()) + QStringLiteral(".zip"))});
            return true;
        }
        case mcExtract: {
            m_actions.run(ExtractCommand{.sources = m_paths});
            return true;
        }
        case mcTerminal:
            // Asked again here because a command can be invoked by offset without its item having
            // been enabled. The terminal opens in the shown folder, even when the chosen entry is
            // itself a folder.
            if (!m_actions.canOpenTerminal())
                return false;
            m_actions.openTerminal(m_directory);
            return true;
        case mcUndo: m_actions.undo(); return true;
        case mcRedo: m_actions.redo(); return true;
        default: return false;
        }
    }

private:
    bool invokeVerb(const QByteArray &verb)
    {
        if (verb == "open" || verb == "explore") {
            m_actions.open(m_paths);
            return true;
        }
        if (verb == "cut" || verb == "copy") {
            // For the folder itself m_paths holds the shown folder, so going on would put that
            // folder on the clipboard. Delete below refuses for the same reason.
            if (m_folderItself)
                return false;
            m_actions.setClipboard(m_paths, verb == "cut");
            return true;
        }
        if (verb == "paste") {
            // Into the folder itself, or into the one folder chosen.
            QString folder = m_directory;
            if (!m_folderItself) {
                if (m_paths.size() != 1 || !m_actions.isFolder(m_paths.front()))
                    return false;
                folder = m_paths.front();
            }
            // Asked again although the item was enabled by the same test: the clipboard may have
            // changed since the menu was filled.
            if (!m_actions.canPaste())
                return false;
            m_actions.paste(folder);
            return true;
        }
        if (verb == "delete") {
            if (m_folderItself)
                return false;
            m_actions.run(TrashCommand{.sources = m_paths});
            return true;
        }
        if (verb == "properties") {
            m_actions.properties(m_paths);
            return true;
        }
        return false;
    }

    void addEntryItems(Inserter &in)
    {
        // One folder or one other file is enough to leave out the extract item; a folder named
        // "x.zip" counts as a folder, not as an archive.
        bool allArchives = true, anyFolder = false;
        for (const QString &p : m_paths) {
            const bool folder = m_actions.isFolder(p);
            anyFolder = anyFolder || folder;
            allArchives = allArchives && !folder && commands::isArchiveName(p);
        }
        QAction *open = in.item(mcOpen, QStringLiteral("開く(&O)"));
        // font() returns a copy, so the changed font has to be set back. Bold marks Open as the
        // default item.
        QFont bold = open->font();
        bold.setBold(true);
        open->setFont(bold);
        addOpenWith(in);
        in.separator();
        in.item(mcCut, QStringLiteral("切り取り(&T)"));
        in.item(mcCopy, QStringLiteral("コピー(&C)"));
        // With a single path, anyFolder says that this very entry is a folder, the same condition
        // invokeVerb() puts on pasting into an entry.
        if (m_paths.size() == 1 && anyFolder)
            in.item(mcPaste, QStringLiteral("貼り付け(&P)"), m_actions.canPaste());
        in.separator();
        in.item(mcLink, QStringLiteral("ショートカットの作成(&S)"));
        in.item(mcDelete, QStringLiteral("ゴミ箱に移動(&D)"));
        in.item(mcRename, QStringLiteral("名前の変更(&M)"));
        in.separator();
        in.item(mcCompress, QStringLiteral("ZIP ファイルに圧縮(&Z)"));
        if (allArchives)
            in.item(mcExtract, QStringLiteral("ここに展開(&X)"));
        in.separator();
        in.item(mcTerminal, QStringLiteral("端末をここで開く(&E)"), m_actions.canOpenTerminal());
        in.separator();
        in.item(mcProperties, QStringLiteral("プロパティ(&R)"));
    }

    // Above the New submenu, which the menu adds below them.
    void addFolderItems(Inserter &in)
    {
        in.item(mcPaste, QStringLiteral("貼り付け(&P)"), m_actions.canPaste());
        in.separator();
        // Each label is read once and decides both caption and state: an empty one gives the plain
        // caption, disabled. The label is escaped but the "(&U)" around it is not, so only that
        // ampersand makes a key.
        const QString undo = m_actions.undoLabel();
        const QString redo = m_actions.redoLabel();
        in.item(mcUndo,
                undo.isEmpty() ? QStringLiteral("元に戻す(&U)")
                               : QStringLiteral("元に戻す - %1(&U)").arg(escaped(undo)),
                !undo.isEmpty());
        in.item(mcRedo,
                redo.isEmpty() ? QStringLiteral("やり直し(&Y)")
                               : QStringLiteral("やり直し - %1(&Y)").arg(escaped(redo)),
                !redo.isEmpty());
        in.separator();
        in.item(mcTerminal, QStringLiteral("端末をここで開く(&E)"), m_actions.canOpenTerminal());
        in.separator();
        in.item(mcProperties, QStringLiteral("プロパティ(&R)"));
        in.separator();
    }

    // Open With: the applications for the entries' type, the desktop's
    // default first, as soon as they are known; then the chooser.
    void addOpenWith(Inserter &in)
    {
        QMenu *sub = in.submenu(QStringLiteral("プログラムから開く(&H)"));
        // The type all entries share, or empty when they differ or one has none. In that case the
        // submenu offers the chooser alone.
        QString type;
        for (const QString &p : m_paths) {
            const QString t = m_actions.mimeTypeOf(p);
            if (type.isEmpty())
                type = t;
            else if (t != type)
                type.clear();
            // Without this stop a cleared type would be taken for "none seen yet": text, image,
            // text would end up as text.
            if (type.isEmpty())
                break;
        }
        // Holds the place of the applications above the separator until they are known; they are
        // inserted before it.
        QAction *loading = nullptr;
        if (!type.isEmpty()) {
            loading = new QAction(QStringLiteral("読み込み中…"), sub);
            loading->setEnabled(false);
            sub->addAction(loading);
            sub->addSeparator();
        }
        // Added to the submenu directly, since the Inserter only inserts into the outer menu.
        auto *chooser = new QAction(QStringLiteral("別のアプリケーションを選択(&C)…"), sub);
        chooser->setData(in.idFirst() + mcOpenAs);
        sub->addAction(chooser);
        if (type.isEmpty())
            return;
        // Copied out because the callback can run after queryContextMenu() has returned, when the
        // Inserter is gone.
        const int idFirst = in.idFirst();
        QPointer<QAction> placeholder = loading;
        // Captures the shared list and not the handler, so the callback does not depend on the
        // handler being alive. At most 299 - 200 + 1 = 100 applications are kept, which keeps
        // their ids inside the range.
        m_actions.applicationsFor(type, sub, [sub, placeholder, apps = m_apps, idFirst](const QList<MenuApp> &found) {
            if (!placeholder)
                return;
            *apps = found.mid(0, mcOpenWithLast - mcOpenWithFirst + 1);
            for (qsizetype i = 0; i < apps->size(); ++i) {
                const MenuApp &app = apps->at(i);
                auto *a = new QAction(QIcon::fromTheme(app.iconName), escaped(app.name), sub);
                // The id follows the position in the stored list, which is how invokeCommand()
                // finds the application again.
                a->setData(idFirst + mcOpenWithFirst + int(i));
                sub->insertAction(placeholder, a);
            }
            // With nothing found the disabled line stays and says so. Otherwise it is only taken
            // out of the menu; the submenu, its parent, still deletes it.
            if (apps->isEmpty())
                placeholder->setText(QStringLiteral("(アプリケーションがありません)"));
            else
                sub->removeAction(placeholder);
        });
    }

    ContextMenuActions &m_actions;
    const QString m_directory;
    const QStringList m_paths;
    const bool m_folderItself;
    // Shared with the callback of addOpenWith(), which fills it after the menu has been built.
    std::shared_ptr<QList<MenuApp>> m_apps = std::make_shared<QList<MenuApp>>();
};

// The New submenu of a folder: a folder, an empty text file, the user's
// templates.
class NewMenuHandler final : public ContextMenuHandler
{
public:
    NewMenuHandler(ContextMenuActions &actions, QString directory)
        : m_actions(actions), m_directory(std::move(directory))
    {}

    bool queryContextMenu(QMenu *menu, int index, int idFirst, int idLast, unsigned) override
    {
        Inserter in(menu, index, idFirst, idLast);
        // The highest offset of the New commands, so that a full set of templates is sure to have
        // ids.
        if (!in.fits(mcNewTemplateLast))
            return false;
        QMenu *sub = in.submenu(QStringLiteral("新規作成(&W)"));
        // Captures by value because the callback below keeps a copy of this lambda and uses it
        // after this method has returned.
        auto add = [sub, idFirst](int offset, const QString &caption) {
            auto *a = new QAction(caption, sub);
            a->setData(idFirst + offset);
            sub->addAction(a);
            return a;
        };
        add(mcNewFolder, QStringLiteral("フォルダー(&F)"));
        add(mcNewTextFile, QStringLiteral("テキスト ドキュメント(&T)"));
        // The two fixed items are there at once and the templates are appended when they arrive,
        // at most 499 - 310 + 1 = 190 of them.
        m_actions.templates(sub, [sub, add, templates = m_templates](const QList<MenuTemplate> &found) {
            *templates = found.mid(0, mcNewTemplateLast - mcNewTemplateFirst + 1);
            if (!templates->isEmpty())
                sub->addSeparator();
            for (qsizetype i = 0; i < templates->size(); ++i) {
                const QString name = templates->at(i).name;
                // Only the caption loses its extension: "Report.odt" shows as "Report", "a.tar.gz"
                // as "a.tar". A name whose only dot comes first, such as ".profile", stays whole.
                const qsizetype dot = name.lastIndexOf(u'.');
                add(mcNewTemplateFirst + int(i), escaped(dot > 0 ? name.left(dot) : name));
            }
        });
        return true;
    }

    QString commandVerb(int offset) const override { return verbOfOffset(offset); }

    bool invokeCommand(int offset, const QByteArray &verb) override
    {
        // This handler goes by offset alone; a call that names a verb is declined.
        if (!verb.isEmpty())
            return false;
        if (offset == mcNewFolder) {
            m_actions.newFolder(m_directory);
            return true;
        }
        NewFileCommand c;
        if (offset == mcNewTextFile) {
            c.destination = paths::join(m_directory, QStringLiteral("新しいテキスト ドキュメント.txt"));
        } else if (offset >= mcNewTemplateFirst && offset - mcNewTemplateFirst < m_templates->size()) {
            // Offset 312 is the template at position 2; the test above has made sure it exists.
            // The new file takes the template's full name, extension included.
            const MenuTemplate &t = m_templates->at(offset - mcNewTemplateFirst);
            c.templatePath = t.path;
            c.destination = paths::join(m_directory, t.name);
        } else {
            return false;
        }
        m_actions.run(c);
        return true;
    }

private:
    ContextMenuActions &m_actions;
    const QString m_directory;
    std::shared_ptr<QList<MenuTemplate>> m_templates = std::make_shared<QList<MenuTemplate>>();
};

} // namespace

// Keeps a reference and passes it on to each handler, so the actions must outlive the shell and
// its handlers.
ZelkMenuShell::ZelkMenuShell(ContextMenuActions &actions) : m_actions(actions)
{}

std::unique_ptr<ContextMenuHandler> ZelkMenuShell::handlerFor(const QString &directory, const QStringList &files)
{
    // No folder: the user's home stands for the desktop.
    const QString folder = directory.isEmpty() ? QDir::homePath() + u'/' : directory;
    // No names means the folder itself. It becomes the single path, without its slash, so that
    // open and properties act on it like on an entry.
    if (files.isEmpty()) {
        return std::make_unique<EntriesHandler>(m_actions, folder, QStringList{paths::withoutSlash(folder)}, true);
    }
    QStringList paths;
    for (const QString &name : files) {
        // Names must be plain names within the folder. One that is empty or contains a slash
        // rejects the whole selection, so no command runs on only part of it.
        if (name.isEmpty() || name.contains(u'/'))
            return nullptr;
        paths << paths::join(folder, name);
    }
    return std::make_unique<EntriesHandler>(m_actions, folder, paths, false);
}

// Uses the same home folder fallback as handlerFor(), so both menus act on the same place when no
// directory is given.
std::unique_ptr<ContextMenuHandler> ZelkMenuShell::newMenuFor(const QString &directory)
{
    return std::make_unique<NewMenuHandler>(m_actions, directory.isEmpty() ? QDir::homePath() + u'/' : directory);
}

} // namespace zelk
