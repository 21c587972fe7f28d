#pragma once

#include "folderview/FileRec.h"
#include "platform/SystemIcons.h"

#include <QAbstractTableModel>
#include <QColor>

namespace zelk {

// The rows of the file list. The model owns them: a listing hands its
// records over as one value, and the model keeps its own icon indices in
// them.
class FileListModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { colName, colKind, colSize, colDate, colCount };
    // The record's attribute bits, for drawing hidden entries and links.
    static constexpr int AttributesRole = Qt::UserRole + 1;

    explicit FileListModel(QObject *parent = nullptr);

    const TFileList &files() const { return m_files; }

    // Another folder: the rows are replaced as a whole (views start over).
    void setFiles(TFileList files);
    // The same folder listed again: only the rows that came, went or changed
    // are touched, so the scroll position, the selection and the current row
    // stay on the entries they were on. Both lists are in the same order.
    void updateFiles(TFileList files);
    // Puts the rows in a sorted order (see sortedOrder: row order[i] goes
    // to i); the same positions stay selected.
    void reorderRows(const std::vector<quint32> &order);
    // Changes whenever the rows do (another listing, an update, a new
    // order): an order worked out for one version fits no other.
    quint64 rowsVersion() const { return m_version; }

    void setDatePattern(const QString &pattern);
    void setSystemIcons(bool on);
    // Shows no rows while the records stay as they are (until the next change).
    void setHidden(bool hidden);
    bool systemIcons() const { return m_systemIcons; }
    // Odd rows on the style's button face with its window text, when on.
    void setRowTint(bool on, const QColor &background, const QColor &text);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    QString cellText(int row, int column) const;

private:
    void refreshRows();
    void updateByLayout(TFileList files);

    TFileList m_files;
    quint64 m_version = 0;
    QString m_datePattern;
    bool m_systemIcons = true;
    bool m_rowTint = false;
    bool m_hidden = false;
    QColor m_tintBackground, m_tintText;
    mutable platform::SystemIcons m_icons;
};

} // namespace zelk
