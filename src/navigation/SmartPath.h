#pragma once

#include <QColor>
#include <QWidget>

class QHBoxLayout;

namespace zelk {

// The breadcrumb bar: one button per folder of the path, "PC" when the path
// is empty. Typing a path is off.
class SmartPath final : public QWidget
{
    Q_OBJECT

public:
    explicit SmartPath(QWidget *parent = nullptr);

    void setPath(const QString &path);
    QString path() const { return m_path; }
    // The folder each segment opens, in order; "PC" alone shows none.
    QStringList segmentPaths() const;
    QStringList segmentTexts() const;
    void setColors(const QColor &background, const QColor &text);

signals:
    void pathClicked(const QString &path);

private:
    void rebuild();

    QString m_path;
    QHBoxLayout *m_layout;
    QStringList m_segmentPaths, m_segmentTexts;
};

} // namespace zelk
