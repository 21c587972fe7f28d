#include "folderview/FileListModel.h"

#include "folderview/DateFormat.h"
#include "folderview/IconList.h"
#include "folderview/SizeText.h"
#include "platform/FileNames.h"

#include <QLocale>

namespace zelk {

FileListModel::FileListModel(const TFileList *files, QObject *parent)
    : QAbstractTableModel(parent), m_files(files)
{
}

void FileListModel::replaceFiles(const std::function<void()> &change)
{
    beginResetModel();
    m_hidden = false;
    change();
    endResetModel();
}

void FileListModel::refreshRows()
{
    if (!m_files->empty())
        emit dataChanged(index(0, 0), index(int(m_files->size()) - 1, colCount - 1));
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
    return parent.isValid() || m_hidden ? 0 : int(m_files->size());
}

int FileListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : colCount;
}

QString FileListModel::cellText(int row, int column) const
{
    if (row < 0 || row >= int(m_files->size()))
        return {};
    const TFileRec &rec = (*m_files)[size_t(row)];
    switch (column) {
    case colName: return platform::displayFileName(displayName(rec));
    case colKind: return platform::displayFileName(rec.ext);
    case colSize: return rec.size == 0 ? QStringLiteral(" ") : FormatSize(rec.size);
    case colDate: return formatDateText(m_datePattern ? *m_datePattern : QString(), rec.date, QLocale());
    }
    return {};
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    if (!index.isValid() || m_hidden || row < 0 || row >= int(m_files->size()))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return cellText(row, index.column());
    case Qt::DecorationRole: {
        if (index.column() != colName)
            return {};
        const TFileRec &rec = (*m_files)[size_t(row)];
        if (!m_systemIcons)
            return listIcon(rec.index);
        // System icons are looked up only for rows being drawn, once per record.
        if (rec.index < 0)
            rec.index = m_icons.indexFor(rec.name, rec.isDir);
        return m_icons.icon(rec.index);
    }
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
    }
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
