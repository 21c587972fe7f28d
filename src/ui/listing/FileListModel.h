#pragma once

#include "core/listing/FileRec.h"
#include "ui/platform/SystemIcons.h"

#include <QAbstractTableModel>
#include <QColor>

#include <functional>
#include <memory>

namespace zelk {

struct RowUpdatePlan;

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
    // Rows a worker still reads go with its lease.
    ~FileListModel() override;

    const TFileList &files() const { return m_files; }

    // Another folder: the rows are replaced as a whole (views start over).
    void setFiles(TFileList files);
    // The same folder listed again: only the rows that came, went or changed
    // are touched, so the scroll position, the selection and the current row
    // stay on the entries they were on. Both lists are in the same order.
    void updateFiles(TFileList files);
    // The same with the plan a worker worked out (see planRowUpdate); a plan
    // for other rows than these is worked out again here.
    // With `asRead`, `files` are in the order they were read and new row i
    // is files[(*asRead)[i]] (a plan of planByReadOrder).
    void updateFiles(TFileList files, const RowUpdatePlan &plan, const ReadOrder *asRead = nullptr);
    // Whether a plan was worked out for these rows and a listing of
    // `newCount` entries.
    bool planFits(const RowUpdatePlan &plan, size_t newCount) const;
    // The same rows in another order (a sort's, worked out on a worker);
    // the same positions stay selected.
    void reorderRows(TFileList sorted);
    // The rows as they are now, for a worker to read while the window goes
    // on (see RowsLease).
    std::shared_ptr<const RowsLease> leaseRows();
    // Rows the model is done with are handed here when there are many
    // (freeing a million records takes a while); otherwise freed at once.
    void setDisposer(std::function<void(TFileList)> disposer);
    static constexpr size_t kDisposeAwayFrom = 20000;
    // Changes whenever the rows do (another listing, an update, a new
    // order): an order worked out for one version fits no other.
    quint64 rowsVersion() const { return m_version; }

    // A column of one place only, after the date (the trash's original
    // folder): its header and each record's text. An empty `text` takes it
    // away.
    void setExtraColumn(const QString &header, std::function<QString(const TFileRec &)> text);
    bool hasExtraColumn() const { return bool(m_extraText); }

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

signals:
    // Every row may show other contents (same count, same positions): the
    // views draw them again.
    void rowsRefreshed();
    // A listing in place found these entries (whole names) changed: same
    // name, another size, date or attributes. Whatever was made of their
    // contents (a thumbnail) is out of date.
    void entriesChanged(const QStringList &names);

private:
    void refreshRows();
    bool isLeased() const;
    // Before rows change in place: a worker reading them keeps them.
    void beforeChange();
    // The rows replaced as a whole.
    void replaceAll(TFileList files);
    void updateByLayout(TFileList files, const RowUpdatePlan &plan);

    TFileList m_files;
    quint64 m_version = 0;
    std::shared_ptr<RowsLease> m_lease; // of m_files, while handed out
    std::function<void(TFileList)> m_disposer;
    QString m_datePattern;
    QString m_extraHeader;
    std::function<QString(const TFileRec &)> m_extraText;
    bool m_systemIcons = true;
    bool m_rowTint = false;
    bool m_hidden = false;
    QColor m_tintBackground, m_tintText;
    mutable platform::SystemIcons m_icons;
};

} // namespace zelk
