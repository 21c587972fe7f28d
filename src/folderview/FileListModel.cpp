/*
 * Presents a folder's records to Qt views as a flat table and limits the row changes sent when the
 * same folder is listed again. A new folder goes through a model reset; a re-listing is matched by
 * name and sent as removals, insertions and content changes, or as one layout change when the
 * differences are too scattered. Views then pull text, icons and colours through data(), which
 * reads m_files directly, so a change to that vector has to be announced with the matching
 * signals.
 */
#include "folderview/FileListModel.h"

#include "folderview/DateFormat.h"
#include "folderview/IconList.h"
#include "folderview/SizeText.h"
#include "folderview/Sorting.h"
#include "platform/FileNames.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <climits>

namespace zelk {

FileListModel::FileListModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void FileListModel::setFiles(TFileList files)
{
    beginResetModel();
    m_hidden = false;
    m_files = std::move(files);
    ++m_version;
    endResetModel();
}

namespace {

// The name is left out because callers compare rows already matched by it, and the icon index
// because it is a cache.
bool sameContent(const TFileRec &a, const TFileRec &b)
{
    return a.ext == b.ext && a.isDir == b.isDir && a.size == b.size && a.date == b.date
        && a.FileAttrib == b.FileAttrib;
}

// Positions (into `seq`) of a longest strictly increasing subsequence.
std::vector<size_t> longestIncreasing(const std::vector<size_t> &seq)
{
    std::vector<size_t> tails;            // index into seq of the smallest tail per length
    std::vector<size_t> previous(seq.size(), SIZE_MAX);
    for (size_t i = 0; i < seq.size(); ++i) {
        // tails stays ordered by value, which the binary search needs. For {2, 0, 1, 3}, 0
        // replaces 2, then 1 and 3 extend the run, giving positions {1, 2, 3}. An equal value
        // replaces a tail instead of extending the run, so the result stays strictly increasing.
        const auto it = std::lower_bound(tails.begin(), tails.end(), seq[i],
                                         [&](size_t t, size_t value) { return seq[t] < value; });
        if (it != tails.begin())
            previous[i] = *(it - 1);
        if (it == tails.end())
            tails.push_back(i);
        else
            *it = i;
    }
    std::vector<size_t> result(tails.size());
    size_t at = tails.empty() ? SIZE_MAX : tails.back();
    // previous links only backwards, so the result is filled from its end. The chain is as long as
    // tails, so the SIZE_MAX at its start is never used as an index.
    for (size_t k = tails.size(); k-- > 0;) {
        result[k] = at;
        at = previous[at];
    }
    return result;
}

// Beyond this many separate row ranges the rows are swapped in one layout
// change instead: each range costs the views a pass of their own.
constexpr size_t kMaxRanges = 64;

} // namespace

// Works in three passes whose order matters: removals, insertions, then changed contents. After
// the first two, row i and files[i] name the same entry, which the last pass relies on.
void FileListModel::updateFiles(TFileList files)
{
    // While hidden, views were told there are no rows, so single row signals would contradict
    // that; setFiles() resets and shows the rows again. With either list empty there is no row to
    // keep.
    if (m_hidden || m_files.empty() || files.empty()) {
        setFiles(std::move(files));
        return;
    }
    // Counted here for both ways below, as updateByLayout() leaves the version alone.
    ++m_version;

    // Where each old row's entry stands in the new listing (names are unique
    // in a folder); SIZE_MAX when it is gone.
    QHash<QString, size_t> newPosition;
    newPosition.reserve(qsizetype(files.size()));
    for (size_t i = 0; i < files.size(); ++i)
        newPosition.insert(files[i].name, i);
    std::vector<size_t> target(m_files.size(), SIZE_MAX);
    // Holds new positions in old row order, so an increasing run marks rows whose relative order
    // is unchanged. Old A B C D listed as B C A D gives {2, 0, 1, 3}: B, C and D stay, A is
    // removed and inserted again.
    std::vector<size_t> presentRows, presentTargets;
    for (size_t i = 0; i < m_files.size(); ++i) {
        const auto it = newPosition.constFind(m_files[i].name);
        if (it != newPosition.cend()) {
            target[i] = *it;
            presentRows.push_back(i);
            presentTargets.push_back(*it);
        }
    }
    // Rows kept in place: the longest run of old rows already in the new
    // order. The others (gone, or moved by a new size or date) are removed,
    // and what is missing then is inserted.
    std::vector<bool> keep(m_files.size(), false);
    std::vector<bool> placed(files.size(), false);
    for (size_t k : longestIncreasing(presentTargets)) {
        keep[presentRows[k]] = true;
        placed[presentTargets[k]] = true;
    }

    // An unbroken run counts once, as it costs one signal pair below: keep = 1 0 0 1 0 makes two
    // ranges.
    size_t ranges = 0;
    for (size_t i = 0; i < keep.size(); ++i)
        if (!keep[i] && (i == 0 || keep[i - 1]))
            ++ranges;
    for (size_t i = 0; i < placed.size(); ++i)
        if (!placed[i] && (i == 0 || placed[i - 1]))
            ++ranges;
    // Decided before the first removal, because updateByLayout() still needs the old records in
    // m_files.
    if (ranges > kMaxRanges) {
        updateByLayout(std::move(files));
        return;
    }

    // Removals, from the back so that the positions before stay valid.
    for (size_t end = m_files.size(); end > 0;) {
        if (keep[end - 1]) {
            --end;
            continue;
        }
        size_t first = end - 1;
        while (first > 0 && !keep[first - 1])
            --first;
        // Qt takes an inclusive last row, hence end - 1, while erase() takes the half-open range.
        beginRemoveRows({}, int(first), int(end - 1));
        m_files.erase(m_files.begin() + qptrdiff(first), m_files.begin() + qptrdiff(end));
        endRemoveRows();
        end = first;
    }

    // Insertions, front to back: row i of the new listing goes to row i.
    for (size_t i = 0; i < files.size();) {
        if (placed[i]) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < files.size() && !placed[end])
            ++end;
        // Rows before i already match the new listing, so i is a valid position, at most the
        // current size. The records are moved out of files and must not be read from there
        // afterwards.
        beginInsertRows({}, int(i), int(end - 1));
        m_files.insert(m_files.begin() + qptrdiff(i), std::make_move_iterator(files.begin() + qptrdiff(i)),
                       std::make_move_iterator(files.begin() + qptrdiff(end)));
        endInsertRows();
        i = end;
    }

    // The rows kept may have a new size, date or attributes.
    int changedFirst = -1;
    auto flush = [&](int last) {
        if (changedFirst >= 0)
            emit dataChanged(index(changedFirst, 0), index(last, colCount - 1));
        changedFirst = -1;
    };
    for (size_t i = 0; i < files.size(); ++i) {
        // Inserted rows are current and their source records were moved away. Skipping them leaves
        // an open run open: changes in rows 2 and 4 around an inserted row 3 go out as 2 to 4.
        if (!placed[i])
            continue;
        TFileRec &row = m_files[i];
        if (!sameContent(row, files[i])) {
            // Read before the assignment overwrites row. The cached icon holds only while kind and
            // extension are the same.
            const int icon = row.isDir == files[i].isDir && row.ext == files[i].ext ? row.index : -1;
            row = std::move(files[i]);
            row.index = icon;
            if (changedFirst < 0)
                changedFirst = int(i);
        } else {
            flush(int(i) - 1);
        }
    }
    flush(int(files.size()) - 1);
}

// Persistent indexes, which carry the selection and current row, follow their entries by name. The
// mapping must be complete before m_files is replaced, since it reads the old names.
void FileListModel::updateByLayout(TFileList files)
{
    emit layoutAboutToBeChanged();
    QHash<QString, int> newRow;
    newRow.reserve(qsizetype(files.size()));
    for (size_t i = 0; i < files.size(); ++i)
        newRow.insert(files[i].name, int(i));
    // Fetched after layoutAboutToBeChanged(), because selection models save their state as
    // persistent indexes on that signal.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &old : before) {
        const int row = old.row() < int(m_files.size()) ? newRow.value(m_files[size_t(old.row())].name, -1) : -1;
        // An entry that is gone maps to an invalid index, which drops it from the selection.
        after << (row >= 0 ? createIndex(row, old.column()) : QModelIndex());
    }
    m_files = std::move(files);
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void FileListModel::reorderRows(const std::vector<quint32> &order)
{
    // Only the length is checked; whether the order was worked out for these rows is for the
    // caller to tell from rowsVersion().
    if (order.size() != m_files.size())
        return;
    applyOrder(m_files, order);
    ++m_version;
    // Same count, same selected positions: only the rows' contents change.
    refreshRows();
}

void FileListModel::refreshRows()
{
    // With no rows, or hidden ones, index() would give invalid indexes for the signal.
    if (!m_files.empty() && !m_hidden)
        emit dataChanged(index(0, 0), index(int(m_files.size()) - 1, colCount - 1));
}

void FileListModel::setDatePattern(const QString &pattern)
{
    m_datePattern = pattern;
    refreshRows();
}

void FileListModel::setHidden(bool hidden)
{
    // A reset, because the row count jumps between zero and the full size. The version stays, as
    // the records do.
    beginResetModel();
    m_hidden = hidden;
    endResetModel();
}

void FileListModel::setSystemIcons(bool on)
{
    // data() reads a record's icon index as a listIcon() number when this is off and as an m_icons
    // number when it is on, so the flag has to agree with how the records were listed.
    m_systemIcons = on;
}

void FileListModel::setRowTint(bool on, const QColor &background, const QColor &text)
{
    m_rowTint = on;
    m_tintBackground = background;
    m_tintText = text;
    refreshRows();
}

int FileListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() || m_hidden ? 0 : int(m_files.size());
}

int FileListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : colCount;
}

// Ignores m_hidden, so the text of a record can be read even while views see no rows.
QString FileListModel::cellText(int row, int column) const
{
    if (row < 0 || row >= int(m_files.size()))
        return {};
    const TFileRec &rec = m_files[size_t(row)];
    switch (column) {
    case colName: return platform::displayFileName(displayName(rec));
    case colKind: return platform::displayFileName(rec.ext);
    // Folders carry size 0 too, so they and empty files both show a blank.
    case colSize: return rec.size == 0 ? QStringLiteral(" ") : FormatSize(rec.size);
    case colDate: return formatDateText(m_datePattern, rec.date, QLocale());
    }
    return {};
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    if (!index.isValid() || m_hidden || row < 0 || row >= int(m_files.size()))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return cellText(row, index.column());
    case Qt::DecorationRole: {
        if (index.column() != colName)
            return {};
        const TFileRec &rec = m_files[size_t(row)];
        if (!m_systemIcons)
            return listIcon(rec.index);
        // System icons are looked up only for rows being drawn, once per record.
        if (rec.index < 0)
            rec.index = m_icons.indexFor(rec.name, rec.isDir);
        return m_icons.icon(rec.index);
    }
    case AttributesRole:
        return m_files[size_t(row)].FileAttrib;
    case Qt::TextAlignmentRole:
        if (index.column() == colSize)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        // Rows count from 0, so the first row stays plain and the second is tinted.
        if (m_rowTint && (row & 1))
            return m_tintBackground;
        return {};
    case Qt::ForegroundRole:
        if (m_rowTint && (row & 1))
            return m_tintText;
        return {};
    }
    return {};
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        switch (section) {
        case colName: return QStringLiteral("名前");
        case colKind: return QStringLiteral("種類");
        case colSize: return QStringLiteral("サイズ");
        case colDate: return QStringLiteral("日付");
        }
    }
    // Follows the cell alignment in data(), so the size heading stands over its right-aligned
    // numbers.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue((section == colSize ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags FileListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace zelk
