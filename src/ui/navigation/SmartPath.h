#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLineEdit;
class QMenu;
class QToolButton;

namespace zelk {

// The breadcrumb bar: a button per folder of the path, each followed by an
// arrow that lists that folder's subfolders; "PC" when the path is empty.
//
// It never asks the window for more width than it has: when the path does
// not fit, the leading folders go into a menu at its left (the folder shown
// always stays in view, shortened when even it alone is too long).
// Ctrl+L (startEditing) turns it into a line holding the path: Enter opens
// what it holds, Escape or leaving it gives the buttons back.
class SmartPath final : public QWidget
{
    Q_OBJECT

public:
    // Reads the subfolders of a folder and calls back with them (maybe later).
    using SubfolderSource = std::function<void(const QString &folder, std::function<void(QStringList)> show)>;

    // Beyond this many subfolders a menu shows the first ones and says how
    // many more there are.
    static constexpr int kMaxMenuEntries = 2000;

    explicit SmartPath(QWidget *parent = nullptr);

    void setPath(const QString &path);
    QString path() const { return m_path; }
    // The folder each segment opens, in order; "PC" alone opens none.
    QStringList segmentPaths() const { return m_segmentPaths; }
    QStringList segmentTexts() const { return m_segmentTexts; }
    // Segments in view; those before firstVisibleSegment() are in the menu
    // of overflowButton().
    int firstVisibleSegment() const { return m_firstVisible; }
    QToolButton *overflowButton() const { return m_overflow; }
    QToolButton *segmentButton(int segment) const;
    void setColors(const QColor &background, const QColor &text);
    void setSubfolderSource(SubfolderSource source) { m_source = std::move(source); }

    // Opens the subfolder list of segment i (what its arrow does).
    void showSubfolders(int segment);
    // The open subfolder list, if any.
    QMenu *subfolderMenu() const { return m_menu; }

    // The typed-path line.
    void startEditing();
    void stopEditing();
    bool isEditing() const;
    QLineEdit *pathEdit() const { return m_edit; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A segment or an entry of a subfolder list was picked; `path` ends in "/".
    void pathClicked(const QString &path);
    // Enter in the typed-path line: the text as typed, or the shown path
    // itself when it was left as it was.
    void pathEntered(const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    void layoutSegments();
    QString editText() const;

    QString m_path;
    QStringList m_segmentPaths, m_segmentTexts;
    QList<QToolButton *> m_buttons; // one per segment
    QList<QToolButton *> m_arrows;  // one per segment that opens a folder, else null
    QToolButton *m_overflow;
    QMenu *m_overflowMenu;
    QLineEdit *m_edit;
    SubfolderSource m_source;
    QMenu *m_menu = nullptr;
    int m_request = 0;
    int m_firstVisible = 0;
};

// A name as a button or menu text shows it: literally ("&" is no shortcut
// mark) and with control characters as visible escapes.
QString literalText(const QString &name);

} // namespace zelk
