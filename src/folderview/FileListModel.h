#pragma once

#include "folderview/FileRec.h"
#include "platform/SystemIcons.h"

#include <QAbstractTableModel>
#include <QColor>

#include <functional>

namespace zelk {

// The rows of the file list, read straight from FileList when drawn: the
// model holds no copy, only how to show a record.
class FileListModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { colName, colKind, colSize, colDate, colCount };

    explicit FileListModel(const TFileList *files, QObject *parent = nullptr);

    // Every change of the record list goes through here.
    void replaceFiles(const std::function<void()> &change);
    // The records changed order or content, the count did not.
    void refreshRows();

    // The pattern is read when rows are drawn, so a new pattern shows on the next drawing.
    void setDatePattern(const QString *pattern) { m_datePattern = pattern; }
    void setSystemIcons(bool on);
    // Shows no rows while FileList stays as it is (until the next change).
    void setHidden(bool hidden) { m_hidden = hidden; }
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
    const TFileList *m_files;
    const QString *m_datePattern = nullptr;
    bool m_systemIcons = true;
    bool m_rowTint = false;
    bool m_hidden = false;
    QColor m_tintBackground, m_tintText;
    mutable platform::SystemIcons m_icons;
};

} // namespace zelk
