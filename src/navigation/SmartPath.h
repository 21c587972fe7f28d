#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QMenu;

namespace zelk {

// The breadcrumb bar: a button per folder of the path, each followed by an
// arrow that lists that folder's subfolders; "PC" when the path is empty.
// Typing a path is off.
class SmartPath final : public QWidget
{
    Q_OBJECT

public:
    // Reads the subfolders of a folder and calls back with them (maybe later).
    using SubfolderSource = std::function<void(const QString &folder, std::function<void(QStringList)> show)>;

    explicit SmartPath(QWidget *parent = nullptr);

    void setPath(const QString &path);
    QString path() const { return m_path; }
    // The folder each segment opens, in order; "PC" alone opens none.
    QStringList segmentPaths() const { return m_segmentPaths; }
    QStringList segmentTexts() const { return m_segmentTexts; }
    void setColors(const QColor &background, const QColor &text);
    void setSubfolderSource(SubfolderSource source) { m_source = std::move(source); }

    // Opens the subfolder list of segment i (what its arrow does).
    void showSubfolders(int segment);
    // The open subfolder list, if any.
    QMenu *subfolderMenu() const { return m_menu; }

signals:
    // A segment or an entry of a subfolder list was picked; `path` ends in "/".
    void pathClicked(const QString &path);

private:
    void rebuild();

    QString m_path;
    QHBoxLayout *m_layout;
    QStringList m_segmentPaths, m_segmentTexts;
    QList<QWidget *> m_arrows;
    SubfolderSource m_source;
    QMenu *m_menu = nullptr;
    int m_request = 0;
};

} // namespace zelk
