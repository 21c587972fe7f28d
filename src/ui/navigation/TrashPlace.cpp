/*
 * Connects the trash's row source with the window: it decides when the trash is listed again,
 * keeps the drive entry's icon up to date and turns selections and drops into file commands.
 * Changes arrive from the source or through changed() and end either in an immediate relist() or
 * in the window's timer. A count of running commands holds back listings while items go one by
 * one, so a command started through runCommand() needs a commandDone() at its end. Commands carry
 * copies of the entries, not pointers into the source.
 */
#include "ui/navigation/TrashPlace.h"

#include "ui/app/TForm1.h"

#include "ui/listing/FileListModel.h"
#include "ui/listing/FileListView.h"
#include "ui/listing/TrashRowSource.h"

#include "core/base/TaskRunner.h"
#include "ui/fileops/FileCommandService.h"
#include "core/platform/FileNames.h"
#include "core/platform/TrashEntries.h"

#include <QDir>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

namespace zelk {

TrashPlace::TrashPlace(TForm1 &window)
    : QObject(&window),
      m_window(window),
      m_source(new TrashRowSource(window.m_runner, window.m_services.fileOps, window.m_services.trashSources))
{
    m_source->setParent(this);
    connect(m_source, &TrashRowSource::changed, this, &TrashPlace::sourceChanged);
    // From the first answer on, the listing decides whether the trash is full, and checkFull() has
    // no more say.
    connect(m_source, &TrashRowSource::answered, this, [this] {
        m_listed = true;
        m_full = !m_source->isEmpty();
        updateDriveIcon();
    });
}

bool TForm1::inTrashPlace() const
{
    return isTrashPlace(BasePath);
}

bool TrashPlace::isShown() const
{
    return isTrashPlace(m_window.BasePath);
}

// The tree owns the new item, and m_driveItem follows the latest one. The icon is set at once from
// what is known; the quick look may correct it later.
void TrashPlace::addDriveEntry(QTreeWidget *drives)
{
    m_driveItem = new QTreeWidgetItem(drives);
    m_driveItem->setText(0, QStringLiteral("ゴミ箱"));
    updateDriveIcon();
    checkFull();
}

// Goes from row to name to entry. The pointer belongs to the source, so code that keeps an entry
// longer copies it.
const platform::TrashEntry *TrashPlace::entryOfRow(int row) const
{
    if (!isShown() || row < 0 || row >= int(m_window.FileList.size()))
        return nullptr;
    return m_source->entry(m_window.FileList[size_t(row)].name);
}

void TrashPlace::updateDriveIcon()
{
    if (!m_driveItem)
        return;
    const bool full = m_full;
    // The theme's trash, or the program's own glyph.
    m_driveItem->setIcon(0,
                         QIcon::fromTheme(full ? QStringLiteral("user-trash-full") : QStringLiteral("user-trash"),
                                          QIcon(QStringLiteral(":/glyphs/e107.svg"))));
    // Leaves the state on the item as data too, where it can be read without comparing icons.
    m_driveItem->setData(0, Qt::UserRole, full);
}

// Looks for a first item in the background. The work part captures the sources and file operations
// instead of `this`, and the window's state is touched by the result part alone.
void TrashPlace::checkFull()
{
    if (m_listed)
        return;
    // Only whether a "files" folder holds a name: no info is read. A hung
    // volume holds up its own look alone.
    m_window.m_runner->start(
        QStringLiteral("trash-full"),
        [sources = m_window.m_services.trashSources, sys = m_window.m_services.fileOps](TaskContext &task) {
            for (const TrashScanSource &s : sources()) {
                if (task.cancelled())
                    break;
                std::vector<platform::TrashLocation> locations;
                // A source is either the home trash, with one location at most, or a volume, which
                // can have several.
                if (s.home) {
                    platform::TrashLocation home;
                    if (platform::homeTrashLocation(*sys, s.dataHome, platform::trashUser(), home))
                        locations.push_back(home);
                } else {
                    locations = platform::volumeTrashLocations(*sys, s.volume, platform::trashUser());
                }
                // Hidden and system names count as well; otherwise a trash holding just dot files
                // would look empty. The first name found ends the search.
                for (const platform::TrashLocation &l : locations)
                    if (!QDir(platform::decodeFileName(l.path + "/files"))
                             .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
                        return true;
            }
            return false;
        },
        [this](bool full) {
            // A listing may have finished while this look was running, and its answer wins.
            if (m_listed)
                return;
            m_full = full;
            updateDriveIcon();
        });
}

// With both a folder and a problem the message reads "元の場所: /home/ann (problem)"; with one of
// them, just that part.
void TrashPlace::showSelection(int row)
{
    const platform::TrashEntry *e = entryOfRow(row);
    if (!e)
        return;
    QString where = trashProblemText(*e);
    const QString folder = e->originalFolder();
    if (!folder.isEmpty()) {
        const QString from = QStringLiteral("元の場所: ") + folder;
        where = where.isEmpty() ? from : from + QStringLiteral(" (") + where + u')';
    }
    m_window.showListingMessage(where);
    // Appended to the caption as it stands, so the caption must be set afresh before each call, or
    // the addition piles up.
    if (!folder.isEmpty())
        m_window.setWindowTitle(m_window.windowTitle() + QStringLiteral("  (元の場所: ") + folder + u')');
}

void TrashPlace::changed()
{
    // Marked before the test below, so a change made while another folder is shown is not lost.
    m_source->markChanged();
    // The usual deferred listing: a burst of changes costs one.
    if (!isShown())
        return;
    deferListing();
}

void TrashPlace::deferListing()
{
    // The timer is not restarted while it runs, so a steady stream of changes cannot keep pushing
    // the listing back.
    m_window.isEvent = true;
    if (!m_window.Timer1->isActive())
        m_window.Timer1->start();
}

// Chooses between three answers: list from data in hand, wait for a running command, or defer to
// the timer.
void TrashPlace::sourceChanged()
{
    if (!isShown())
        return;
    if (m_source->answersFromHand()) {
        // Already read: once the events of the moment are through (several
        // parts may come together), one listing shows them.
        if (!m_relistQueued) {
            m_relistQueued = true;
            QTimer::singleShot(0, this, [this] {
                // Cleared before listing, so a change announced during relist() can queue another
                // one.
                m_relistQueued = false;
                relist();
            });
        }
        return;
    }
    // The place's own command removes or restores item after item; it
    // lists the place when it ends (commandDone).
    if (m_commandsRunning > 0)
        return;
    deferListing();
}

void TrashPlace::relist()
{
    // The queued call arrives later, when the user may have left the place.
    if (!isShown())
        return;
    m_window.isInclude = false;
    // Raised for this one listing and put back to its former value, which may already have been
    // true. The mask in the edit line is kept.
    const bool navi = m_window.isNavi;
    m_window.isNavi = true;
    m_window.ShowFolder(m_window.BasePath, m_window.MaskEdit->text());
    m_window.isNavi = navi;
}

// The count goes up in the callback, so a removal the user declines leaves it unchanged and
// sourceChanged() goes on listing.
void TrashPlace::runCommand(FileCommand command)
{
    // Counted once it runs (a removal runs only after the user's yes).
    m_window.m_commands->run(std::move(command), [this] { ++m_commandsRunning; });
}

void TrashPlace::commandDone()
{
    // Kept from falling below zero, which would spoil the count for the next command.
    if (m_commandsRunning > 0)
        --m_commandsRunning;
    // Asks for the listing without looking at the count, so the first of two commands to end
    // already has its changes shown.
    changed();
}

namespace {

std::vector<platform::TrashEntry> selectedEntries(const TForm1 &w, const TrashPlace &place)
{
    std::vector<platform::TrashEntry> out;
    for (int row : w.ListView1->selectedRows())
        if (const platform::TrashEntry *e = place.entryOfRow(row))
            out.push_back(*e);
    return out;
}

// The shown entries the dropped paths name, in the paths' order; empty
// when any path names none of them. One pass over the entries whatever the
// number of paths (a drop of many items from a large trash): an item's path
// is its trash's, "/files/", its name there, compared as bytes.
std::vector<const platform::TrashEntry *> entriesOfPaths(const QStringList &files,
                                                         const std::vector<const platform::TrashEntry *> &shown)
{
    struct Wanted
    {
        // The trash the path lies in, and the path's position in the drop.
        QByteArray trash;
        size_t at = 0;
    };
    // Several paths can share a name when they come from different trashes, so a key may hold more
    // than one.
    QMultiHash<QByteArray, Wanted> byName;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QByteArray path = platform::encodeFileName(files[i]);
        // "/mnt/usb/T/files/a.txt" gives the trash "/mnt/usb/T" and the name "a.txt"; 7 is the
        // length of "/files/". The last match is taken, because the trash's own path may contain
        // such a folder too.
        const qsizetype cut = path.lastIndexOf("/files/");
        if (cut < 0)
            return {};
        byName.insert(path.mid(cut + 7), Wanted{path.left(cut), size_t(i)});
    }
    std::vector<const platform::TrashEntry *> found(size_t(files.size()), nullptr);
    // Counts the paths still without an entry. The test for a filled slot below makes each slot
    // count once, and a path given twice fills both of its slots.
    size_t left = found.size();
    for (const platform::TrashEntry *e : shown) {
        // Without a file there is nothing below "/files/" that a path could name.
        if (!e->hasFile)
            continue;
        for (auto it = byName.constFind(e->name); it != byName.cend() && it.key() == e->name; ++it) {
            if (it->trash != e->trashPath || found[it->at])
                continue;
            found[it->at] = e;
            if (--left == 0)
                return found;
        }
    }
    // At least one path stayed unmatched, so the whole drop is refused instead of handled in part.
    return {};
}

} // namespace

void TrashPlace::restoreSelection()
{
    std::vector<platform::TrashEntry> entries = selectedEntries(m_window, *this);
    // A broken entry has nowhere to go back to: it can only be removed.
    std::erase_if(entries, [](const platform::TrashEntry &e) { return !e.restorable(); });
    // Without `into` set, unlike in restoreDropped().
    if (!entries.empty())
        runCommand(RestoreCommand{.entries = std::move(entries)});
}

void TrashPlace::eraseSelection()
{
    std::vector<platform::TrashEntry> entries = selectedEntries(m_window, *this);
    if (!entries.empty())
        runCommand(EraseCommand{.entries = std::move(entries)});
}

void TrashPlace::empty()
{
    // What the place lists is what goes: an item that came meanwhile and
    // is not on screen yet stays.
    std::vector<platform::TrashEntry> entries;
    entries.reserve(m_source->entries().size());
    for (const platform::TrashEntry *e : m_source->entries())
        entries.push_back(*e);
    if (!entries.empty())
        runCommand(EmptyTrashCommand{.entries = std::move(entries)});
}

// Refuses before starting anything, so after false the caller can still handle the drop another
// way. A single entry that cannot be restored turns down the whole drop.
bool TrashPlace::restoreDropped(const QStringList &files, const QString &destination, Qt::DropActions effect)
{
    if (!isShown() || effect == Qt::CopyAction || files.isEmpty() || !destination.startsWith(u'/'))
        return false;
    const std::vector<const platform::TrashEntry *> found = entriesOfPaths(files, m_source->entries());
    if (found.empty())
        return false;
    std::vector<platform::TrashEntry> entries;
    entries.reserve(found.size());
    for (const platform::TrashEntry *e : found) {
        if (!e->restorable())
            return false;
        entries.push_back(*e);
    }
    runCommand(RestoreCommand{.entries = std::move(entries), .into = destination});
    return true;
}

bool TrashPlace::copyDropped(const QStringList &files, const QString &destination, Qt::DropActions effect)
{
    if (!isShown() || effect != Qt::CopyAction || files.isEmpty() || !destination.startsWith(u'/'))
        return false;
    const std::vector<const platform::TrashEntry *> found = entriesOfPaths(files, m_source->entries());
    if (found.empty())
        return false;
    QStringList names;
    // The entries come in the order of the paths, so each name lines up with its source in the
    // command.
    for (const platform::TrashEntry *e : found)
        names << e->displayName();
    // Run directly and not through runCommand(): a copy takes nothing out of the trash, so it is
    // not counted.
    m_window.m_commands->run(CopyCommand{.sources = files, .destination = destination, .names = names});
    return true;
}

void TrashPlace::showMenu(const QPoint &global)
{
    // Refreshes the window's selection first, since the copy entry below depends on SelectList.
    m_window.GetSelection();
    const std::vector<platform::TrashEntry> selected = selectedEntries(m_window, *this);
    const bool anyRestorable =
        std::any_of(selected.begin(), selected.end(), [](const platform::TrashEntry &e) { return e.restorable(); });
    auto *menu = new QMenu(&m_window);
    menu->setObjectName(QStringLiteral("TrashMenu"));
    // popup() returns at once, so the menu must outlive this function; it deletes itself when
    // closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto add = [&](const QString &text, const char *name, bool enabled, auto slot) {
        QAction *a = menu->addAction(text, this, slot);
        a->setObjectName(QLatin1String(name));
        a->setEnabled(enabled);
    };
    // Enabled if at least one selected entry can go back; restoreSelection() drops the others. It
    // reads the selection anew when picked, and the copy made above serves just to enable entries.
    add(QStringLiteral("元に戻す"), "TrashRestore", anyRestorable, [this] { restoreSelection(); });
    add(QStringLiteral("コピー"), "TrashCopy", !m_window.SelectList.isEmpty(), [this] { m_window.CopyCmdExecute(); });
    menu->addSeparator();
    add(QStringLiteral("完全に削除"), "TrashErase", !selected.empty(), [this] { eraseSelection(); });
    // Depends on the whole trash and not on the selection.
    add(QStringLiteral("ゴミ箱を空にする"), "TrashEmpty", !m_source->isEmpty(), [this] { empty(); });
    menu->popup(global);
}

} // namespace zelk
