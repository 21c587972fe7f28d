// The window's side of the trash place: its entry in the drive list, what
// the status bar and the caption say of a selected item, and the place's
// own popup menu.
#include "ui/app/TForm1.h"

#include "ui/listing/FileListModel.h"
#include "ui/listing/FileListView.h"
#include "ui/listing/TrashRowSource.h"

#include "core/base/TaskRunner.h"
#include "core/platform/FileNames.h"
#include "core/platform/TrashEntries.h"

#include <QDir>
#include <QIcon>
#include <algorithm>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>

namespace zelk {

bool TForm1::inTrashPlace() const
{
    return isTrashPlace(BasePath);
}

const platform::TrashEntry *TForm1::trashEntryOfRow(int row) const
{
    if (!inTrashPlace() || row < 0 || row >= int(FileList.size()))
        return nullptr;
    return m_trash->entry(FileList[size_t(row)].name);
}

void TForm1::updateTrashDriveIcon()
{
    if (!m_trashDriveItem)
        return;
    const bool full = m_trashFull;
    // The theme's trash, or the program's own glyph.
    m_trashDriveItem->setIcon(0,
                              QIcon::fromTheme(full ? QStringLiteral("user-trash-full") : QStringLiteral("user-trash"),
                                               QIcon(QStringLiteral(":/glyphs/e107.svg"))));
    m_trashDriveItem->setData(0, Qt::UserRole, full);
}

void TForm1::checkTrashFull()
{
    if (m_trashListed)
        return;
    // Only whether a "files" folder holds a name: no info is read. A hung
    // volume holds up its own look alone.
    m_runner->start(
        QStringLiteral("trash-full"),
        [sources = m_services.trashSources, sys = m_services.fileOps](TaskContext &task) {
            for (const TrashScanSource &s : sources()) {
                if (task.cancelled())
                    break;
                std::vector<platform::TrashLocation> locations;
                if (s.home) {
                    platform::TrashLocation home;
                    if (platform::homeTrashLocation(*sys, s.dataHome, platform::trashUser(), home))
                        locations.push_back(home);
                } else {
                    locations = platform::volumeTrashLocations(*sys, s.volume, platform::trashUser());
                }
                for (const platform::TrashLocation &l : locations)
                    if (!QDir(platform::decodeFileName(l.path + "/files"))
                             .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
                        return true;
            }
            return false;
        },
        [this](bool full) {
            if (m_trashListed)
                return;
            m_trashFull = full;
            updateTrashDriveIcon();
        });
}

void TForm1::showTrashSelection(int row)
{
    const platform::TrashEntry *e = trashEntryOfRow(row);
    if (!e)
        return;
    QString where = trashProblemText(*e);
    const QString folder = e->originalFolder();
    if (!folder.isEmpty()) {
        const QString from = QStringLiteral("元の場所: ") + folder;
        where = where.isEmpty() ? from : from + QStringLiteral(" (") + where + u')';
    }
    showListingMessage(where);
    if (!folder.isEmpty())
        setWindowTitle(windowTitle() + QStringLiteral("  (元の場所: ") + folder + u')');
}

void TForm1::trashChanged()
{
    // The usual deferred listing: a burst of changes costs one.
    if (!inTrashPlace())
        return;
    isEvent = true;
    if (!Timer1->isActive())
        Timer1->start();
}

namespace {

std::vector<platform::TrashEntry> selectedEntries(const TForm1 &w)
{
    std::vector<platform::TrashEntry> out;
    for (int row : w.ListView1->selectedRows())
        if (const platform::TrashEntry *e = w.trashEntryOfRow(row))
            out.push_back(*e);
    return out;
}

} // namespace

void TForm1::restoreTrashSelection()
{
    std::vector<platform::TrashEntry> entries = selectedEntries(*this);
    // A broken entry has nowhere to go back to: it can only be removed.
    std::erase_if(entries, [](const platform::TrashEntry &e) { return !e.restorable(); });
    if (!entries.empty())
        m_commands->run(RestoreCommand{.entries = std::move(entries)});
}

void TForm1::eraseTrashSelection()
{
    std::vector<platform::TrashEntry> entries = selectedEntries(*this);
    if (!entries.empty())
        m_commands->run(EraseCommand{.entries = std::move(entries)});
}

void TForm1::emptyTrashPlace()
{
    // What the place lists is what goes: an item that came meanwhile and
    // is not on screen yet stays.
    std::vector<platform::TrashEntry> entries = m_trash->entries();
    if (!entries.empty())
        m_commands->run(EmptyTrashCommand{.entries = std::move(entries)});
}

bool TForm1::restoreDropped(const QStringList &files, const QString &destination, Qt::DropActions effect)
{
    if (!inTrashPlace() || effect == Qt::CopyAction || files.isEmpty() || !destination.startsWith(u'/'))
        return false;
    std::vector<platform::TrashEntry> entries;
    for (const QString &file : files) {
        const auto &shown = m_trash->entries();
        const auto it = std::find_if(shown.begin(), shown.end(), [&](const platform::TrashEntry &e) {
            return e.hasFile && platform::decodeFileName(e.filePath()) == file;
        });
        if (it == shown.end() || !it->restorable())
            return false;
        entries.push_back(*it);
    }
    m_commands->run(RestoreCommand{.entries = std::move(entries), .into = destination});
    return true;
}

void TForm1::showTrashMenu(const QPoint &global)
{
    GetSelection();
    const std::vector<platform::TrashEntry> selected = selectedEntries(*this);
    const bool anyRestorable =
        std::any_of(selected.begin(), selected.end(), [](const platform::TrashEntry &e) { return e.restorable(); });
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("TrashMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto add = [&](const QString &text, const char *name, bool enabled, auto slot) {
        QAction *a = menu->addAction(text, this, slot);
        a->setObjectName(QLatin1String(name));
        a->setEnabled(enabled);
    };
    add(QStringLiteral("元に戻す"), "TrashRestore", anyRestorable, [this] { restoreTrashSelection(); });
    add(QStringLiteral("コピー"), "TrashCopy", !SelectList.isEmpty(), [this] { CopyCmdExecute(); });
    menu->addSeparator();
    add(QStringLiteral("完全に削除"), "TrashErase", !selected.empty(), [this] { eraseTrashSelection(); });
    add(QStringLiteral("ゴミ箱を空にする"), "TrashEmpty", !m_trash->isEmpty(), [this] { emptyTrashPlace(); });
    menu->popup(global);
}

} // namespace zelk
