#include "ui/listing/FileListModel.h"

#include "core/text/DateFormat.h"
#include "ui/common/IconList.h"
#include "core/listing/RowUpdate.h"
#include "core/text/SizeText.h"
#include "core/listing/Sorting.h"
#include "core/platform/FileNames.h"

#include <QHash>

#include <atomic>
#include <QLocale>

#include <algorithm>
#include <climits>

namespace zelk {

FileListModel::FileListModel(QObject *parent) : QAbstractTableModel(parent)
{}

FileListModel::~FileListModel()
{
    if (isLeased())
        m_lease->retired.swap(m_files);
}

void FileListModel::setFiles(TFileList files)
{
    beginResetModel();
    m_hidden = false;
    replaceAll(std::move(files));
    endResetModel();
}

std::shared_ptr<const RowsLease> FileListModel::leaseRows()
{
    if (!m_lease) {
        m_lease = std::make_shared<RowsLease>();
        m_lease->rows = m_files.data();
        m_lease->count = m_files.size();
        m_lease->version = m_version;
    }
    return m_lease;
}

bool FileListModel::isLeased() const
{
    return m_lease && m_lease.use_count() > 1;
}

void FileListModel::beforeChange()
{
    if (isLeased() && !m_files.empty()) {
        // A worker reads these rows: they go with its lease as they are, and
        // the change is made to a copy.
        TFileList copy;
        copy.reserve(m_files.size());
        for (const TFileRec &rec : m_files)
            copy.push_back(copyRecord(rec));
        m_lease->retired.swap(m_files);
        m_files.swap(copy);
    }
    // No worker reads them now (the lease's count went down with its last
    // read): whatever this thread does next comes after that.
    std::atomic_thread_fence(std::memory_order_acquire);
    m_lease.reset();
    ++m_version;
}

void FileListModel::replaceAll(TFileList files)
{
    TFileList old;
    old.swap(m_files);
    if (isLeased())
        m_lease->retired.swap(old); // freed with the lease, on the worker that lets go last
    std::atomic_thread_fence(std::memory_order_acquire);
    m_lease.reset();
    ++m_version;
    m_files = std::move(files);
    if (!old.empty()) {
        if (m_disposer && old.size() >= kDisposeAwayFrom)
            m_disposer(std::move(old));
        else
            old.clear();
    }
}

void FileListModel::setDisposer(std::function<void(TFileList)> disposer)
{
    m_disposer = std::move(disposer);
}

namespace {

// Beyond this many separate row ranges the rows are swapped in one layout
// change instead: each range costs the views a pass of their own.
constexpr size_t kMaxRanges = 64;
// Each range also moves the rows behind it, and the views' and selection's
// records of them: beyond this many moves in all a long list is swapped in one
// layout change too.
constexpr size_t kMaxRangeMoves = 500000;

} // namespace

void FileListModel::updateFiles(TFileList files)
{
    if (m_hidden || m_files.empty() || files.empty()) {
        setFiles(std::move(files));
        return;
    }
    const RowUpdatePlan plan = planRowUpdate(m_files.data(), m_files.size(), files, m_version);
    updateFiles(std::move(files), plan);
}

bool FileListModel::planFits(const RowUpdatePlan &plan, size_t newCount) const
{
    return plan.valid && plan.version == m_version && plan.keep.size() == m_files.size()
        && std::all_of(plan.changed.begin(), plan.changed.end(),
                       [&](int row) { return row >= 0 && size_t(row) < newCount; })
        && plan.placed.size() == newCount && plan.newRowOfOld.size() == m_files.size();
}

void FileListModel::updateFiles(TFileList files, const RowUpdatePlan &plan, const ReadOrder *asRead)
{
    // Records left as read are looked up through their order while only the
    // changed rows take new ones; anything more is done on sorted records.
    const bool lookUp = asRead && asRead->size() == files.size() && plan.ranges == 0 && !m_hidden
        && planFits(plan, files.size()) && !isLeased();
    if (asRead && !lookUp)
        applyOrder(files, *asRead);
    const auto listedAt = [&](int row) -> TFileRec & { return files[lookUp ? (*asRead)[size_t(row)] : size_t(row)]; };
    if (m_hidden || m_files.empty() || files.empty() || !planFits(plan, files.size())) {
        if (!m_hidden && !m_files.empty() && !files.empty())
            updateFiles(std::move(files)); // worked out for other rows: again, here
        else
            setFiles(std::move(files));
        return;
    }
    QStringList changedNames;
    for (const int i : plan.changed)
        changedNames << listedAt(i).name;
    struct Announce
    {
        FileListModel *model;
        const QStringList &names;
        ~Announce()
        {
            if (!names.isEmpty())
                emit model->entriesChanged(names);
        }
    } announce{this, changedNames};
    const std::vector<bool> &keep = plan.keep;
    const std::vector<bool> &placed = plan.placed;
    // Rows a worker reads are not changed in place: the new ones take their
    // place as a whole.
    if (plan.ranges > kMaxRanges || plan.ranges * std::max(m_files.size(), files.size()) > kMaxRangeMoves
        || isLeased()) {
        updateByLayout(std::move(files), plan);
        return;
    }
    beforeChange();

    // Removals, from the back so that the positions before stay valid.
    for (size_t end = m_files.size(); end > 0;) {
        if (keep[end - 1]) {
            --end;
            continue;
        }
        size_t first = end - 1;
        while (first > 0 && !keep[first - 1])
            --first;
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
        beginInsertRows({}, int(i), int(end - 1));
        m_files.insert(m_files.begin() + qptrdiff(i), std::make_move_iterator(files.begin() + qptrdiff(i)),
                       std::make_move_iterator(files.begin() + qptrdiff(end)));
        endInsertRows();
        i = end;
    }

    // The rows kept may have a new size, date or attributes (the plan says
    // which): each run of neighbouring ones is one change for the views.
    int changedFirst = -1, changedLast = -1;
    auto flush = [&] {
        if (changedFirst >= 0)
            emit dataChanged(index(changedFirst, 0), index(changedLast, colCount - 1));
        changedFirst = -1;
    };
    for (const int i : plan.changed) {
        TFileRec &row = m_files[size_t(i)];
        TFileRec &listed = listedAt(i);
        const int icon = row.isDir == listed.isDir && row.ext == listed.ext ? iconIndexOf(row) : -1;
        row = std::move(listed);
        row.index = icon;
        if (changedFirst >= 0 && i != changedLast + 1)
            flush();
        if (changedFirst < 0)
            changedFirst = i;
        changedLast = i;
    }
    flush();
    // What is left of the new listing: the duplicates of the rows kept.
    if (m_disposer && files.size() >= kDisposeAwayFrom)
        m_disposer(std::move(files));
}

void FileListModel::updateByLayout(TFileList files, const RowUpdatePlan &plan)
{
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &old : before) {
        const int row =
            old.row() >= 0 && size_t(old.row()) < plan.newRowOfOld.size() ? plan.newRowOfOld[size_t(old.row())] : -1;
        after << (row >= 0 ? createIndex(row, old.column()) : QModelIndex());
    }
    replaceAll(std::move(files));
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void FileListModel::reorderRows(TFileList sorted)
{
    if (sorted.size() != m_files.size())
        return;
    replaceAll(std::move(sorted));
    // Same count, same selected positions: only the rows' contents change.
    refreshRows();
}

void FileListModel::refreshRows()
{
    // Not dataChanged over every row: a view answers that by measuring each
    // of them, a million of them in a long folder. Showing the rows again is
    // all it takes.
    if (!m_files.empty() && !m_hidden)
        emit rowsRefreshed();
}

void FileListModel::setDatePattern(const QString &pattern)
{
    m_datePattern = pattern;
    refreshRows();
}

void FileListModel::setHidden(bool hidden)
{
    beginResetModel();
    m_hidden = hidden;
    endResetModel();
}

void FileListModel::setSystemIcons(bool on)
{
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
    return parent.isValid() || m_hidden ? 0 : int(m_files.size());
}

int FileListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : colCount + (m_extraText ? 1 : 0);
}

void FileListModel::setExtraColumn(const QString &header, std::function<QString(const TFileRec &)> text)
{
    const bool had = bool(m_extraText);
    const bool has = bool(text);
    if (!had && has)
        beginInsertColumns({}, colCount, colCount);
    else if (had && !has)
        beginRemoveColumns({}, colCount, colCount);
    m_extraHeader = header;
    m_extraText = std::move(text);
    if (!had && has)
        endInsertColumns();
    else if (had && !has)
        endRemoveColumns();
    else if (has)
        emit headerDataChanged(Qt::Horizontal, colCount, colCount);
}

QString FileListModel::cellText(int row, int column) const
{
    if (row < 0 || row >= int(m_files.size()))
        return {};
    const TFileRec &rec = m_files[size_t(row)];
    switch (column) {
    case colName: return platform::displayFileName(displayName(rec));
    case colKind: return platform::displayFileName(rec.ext);
    case colSize: return rec.size == 0 ? QStringLiteral(" ") : FormatSize(rec.size);
    case colDate: return formatDateText(m_datePattern, rec.date, QLocale());
    }
    if (column == colCount && m_extraText)
        return m_extraText(rec);
    return {};
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    if (!index.isValid() || m_hidden || row < 0 || row >= int(m_files.size()))
        return {};
    switch (role) {
    case Qt::DisplayRole: return cellText(row, index.column());
    case Qt::DecorationRole: {
        if (index.column() != colName)
            return {};
        const TFileRec &rec = m_files[size_t(row)];
        if (!m_systemIcons)
            return listIcon(iconIndexOf(rec));
        // System icons are looked up only for rows being drawn, once per record.
        int icon = iconIndexOf(rec);
        if (icon < 0) {
            icon = m_icons.indexFor(rec.name, rec.isDir);
            setIconIndex(rec, icon);
        }
        return m_icons.icon(icon);
    }
    case AttributesRole: return m_files[size_t(row)].FileAttrib;
    case Qt::TextAlignmentRole:
        if (index.column() == colSize)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::BackgroundRole:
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
        if (section == colCount && m_extraText)
            return m_extraHeader;
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue((section == colSize ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags FileListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren | Qt::ItemIsDragEnabled;
}

} // namespace zelk
