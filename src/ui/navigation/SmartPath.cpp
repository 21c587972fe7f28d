/*
 * Turns a path into a row of clickable segments and fits that row into whatever width the widget
 * has. A new path makes rebuild() create the texts, target paths and buttons as parallel lists,
 * and layoutSegments() then decides which are in view; a resize or a font change repeats just that
 * second step. Clicks leave as signals and do not change the stored path, which setPath() alone
 * sets. Subfolder lists come from a callback that may answer late, so a request number tells
 * current answers from outdated ones. A line edit laid over the buttons takes typed paths.
 */
#include "ui/navigation/SmartPath.h"

#include "core/text/FileIcons.h"
#include "ui/common/IconList.h"
#include "core/platform/FileNames.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

namespace zelk {

QString literalText(const QString &name)
{
    QString text = platform::displayFileName(name);
    // Qt reads a single "&" as a shortcut mark and a double one as the character: "R&D" becomes
    // "R&&D".
    text.replace(u'&', QStringLiteral("&&"));
    return text;
}

namespace {

constexpr int kMargin = 2;

// Menus as long as a folder's subfolders scroll within the screen instead
// of spreading into columns across it.
void makeScrollable(QMenu *menu)
{
    menu->setStyleSheet(QStringLiteral("QMenu { menu-scrollable: 1; }"));
}

} // namespace

// The overflow button, its menu and the line edit live as long as the bar; segment buttons and
// arrows are replaced by each rebuild().
SmartPath::SmartPath(QWidget *parent)
    : QWidget(parent), m_overflow(new QToolButton(this)), m_overflowMenu(new QMenu(this)), m_edit(new QLineEdit(this))
{
    setAutoFillBackground(true);
    setFixedHeight(25);
    // Whatever the path, the bar takes the width the window gives it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    m_overflow->setObjectName(QStringLiteral("BreadcrumbOverflow"));
    m_overflow->setAutoRaise(true);
    m_overflow->setText(QStringLiteral("«"));
    m_overflow->setToolTip(QStringLiteral("上位のフォルダー"));
    m_overflow->setAccessibleName(QStringLiteral("上位のフォルダー"));
    // The button has no action of its own, so a plain click opens the menu.
    m_overflow->setPopupMode(QToolButton::InstantPopup);
    m_overflow->setMenu(m_overflowMenu);
    m_overflowMenu->setObjectName(QStringLiteral("BreadcrumbOverflowMenu"));
    makeScrollable(m_overflowMenu);
    m_overflow->hide();

    m_edit->setObjectName(QStringLiteral("BreadcrumbEdit"));
    m_edit->setAccessibleName(QStringLiteral("パス"));
    m_edit->hide();
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        const QString typed = m_edit->text();
        // The line shows the display form of the path, which may differ from the real name where
        // control characters are escaped. Text left untouched therefore stands for m_path itself
        // and is not read back from the display form.
        const QString entered = typed == editText() ? m_path : typed;
        // Clears the line, so the text has to be taken before this call.
        stopEditing();
        emit pathEntered(entered);
    });
    // Gives a new bar its "PC" segment, so the lists are filled before the first setPath().
    rebuild();
}

QSize SmartPath::sizeHint() const
{
    return QSize(fontMetrics().averageCharWidth() * 20, height());
}

// A minimum width of 0 lets a layout squeeze the bar as far as it likes; layoutSegments() copes
// with what is left.
QSize SmartPath::minimumSizeHint() const
{
    return QSize(0, height());
}

void SmartPath::setPath(const QString &path)
{
    // Setting the same path again keeps the buttons, and with them a subfolder request still under
    // way.
    if (path == m_path && !m_segmentTexts.isEmpty())
        return;
    m_path = path;
    rebuild();
}

QToolButton *SmartPath::segmentButton(int segment) const
{
    return segment >= 0 && segment < m_buttons.size() ? m_buttons[segment] : nullptr;
}

// Children inherit this palette, so the roles cover the bar's own fill, the line edit and the
// buttons together. Roles not named here keep their present colours.
void SmartPath::setColors(const QColor &background, const QColor &text)
{
    QPalette pal = palette();
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        pal.setColor(role, background);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        pal.setColor(role, text);
    setPalette(pal);
}

// Asks the source for the names and builds the menu when they arrive, at once or later. A segment
// without a path, such as "PC", is ignored, and so is a call before a source was set.
void SmartPath::showSubfolders(int segment)
{
    if (segment < 0 || segment >= m_segmentPaths.size() || m_segmentPaths[segment].isEmpty() || !m_source)
        return;
    const QString folder = m_segmentPaths[segment];
    // Taken before the source is called, since it may answer within that call.
    const int request = ++m_request;
    m_source(folder, [this, folder, segment, request](QStringList names) {
        // rebuild() raises the number too, so a matching one also means that `segment` still
        // indexes the same folder. An answer overtaken by a later request is dropped here as well.
        if (request != m_request || m_segmentPaths.indexOf(folder) < 0)
            return; // the path moved on meanwhile
        // One list exists at a time; a closed one is kept until the next replaces it.
        delete m_menu;
        m_menu = new QMenu(this);
        m_menu->setObjectName(QStringLiteral("SubfolderMenu"));
        makeScrollable(m_menu);
        // The names come in the order the folder tree uses too.
        const QIcon icon = listIcon(iiTreeFolder);
        // With 2500 names, 2000 become entries and a greyed last line counts the other 500.
        const qsizetype shown = std::min<qsizetype>(names.size(), kMaxMenuEntries);
        for (qsizetype i = 0; i < shown; ++i) {
            // Segment paths end in "/", so "/home/" and "ann" give "/home/ann/".
            const QString target = folder + names[i] + u'/';
            m_menu->addAction(icon, literalText(names[i]), this, [this, target] { emit pathClicked(target); });
        }
        if (names.size() > shown)
            m_menu->addAction(QStringLiteral("…ほか %1 個のフォルダー").arg(names.size() - shown))->setEnabled(false);
        if (names.isEmpty())
            m_menu->addAction(QStringLiteral("(サブフォルダーなし)"))->setEnabled(false);
        // The arrow of a segment moved into the overflow menu is hidden and has no useful
        // position; the list then opens below the bar's left end.
        QWidget *anchor = segment < m_arrows.size() && m_arrows[segment] && m_arrows[segment]->isVisible()
            ? static_cast<QWidget *>(m_arrows[segment])
            : this;
        m_menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
    });
}

// Replaces all segments with those of m_path. The four lists must stay the same length, because
// one index serves them all; an empty segment path means that the segment opens nothing and gets
// no arrow.
void SmartPath::rebuild()
{
    qDeleteAll(m_buttons);
    for (QToolButton *arrow : m_arrows)
        delete arrow;
    m_buttons.clear();
    m_arrows.clear();
    m_segmentPaths.clear();
    m_segmentTexts.clear();
    // Makes any subfolder answer still on its way outdated.
    ++m_request;

    if (m_path.isEmpty()) {
        m_segmentTexts << QStringLiteral("PC");
        m_segmentPaths << QString();
    } else if (!m_path.startsWith(u'/')) {
        // A place that is no folder (the trash): one segment, its name.
        m_segmentTexts << (m_path == QLatin1String("trash:///") ? QStringLiteral("ゴミ箱") : m_path);
        m_segmentPaths << QString();
    } else {
        QString built;
        // "/home/ann/" splits into "", "home", "ann" and "". The first empty part becomes the root
        // "/", the last is skipped, and the paths grow as "/", "/home/", "/home/ann/".
        const QStringList parts = m_path.split(u'/');
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const QString &part = parts[i];
            if (i == 0) {
                built = part.isEmpty() ? QStringLiteral("/") : part + u'/';
                m_segmentTexts << (part.isEmpty() ? QStringLiteral("/") : part);
                m_segmentPaths << built;
                continue;
            }
            // Empty parts come from a trailing or a doubled slash.
            if (part.isEmpty())
                continue;
            built += part + u'/';
            m_segmentTexts << part;
            m_segmentPaths << built;
        }
    }

    for (qsizetype i = 0; i < m_segmentTexts.size(); ++i) {
        auto *button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setText(literalText(m_segmentTexts[i]));
        // Called by the folder's whole name, also when the button shows it
        // shortened.
        button->setAccessibleName(platform::displayFileName(m_segmentTexts[i]));
        const QString target = m_segmentPaths[i];
        connect(button, &QToolButton::clicked, this, [this, target] {
            if (!target.isEmpty())
                emit pathClicked(target);
        });
        m_buttons << button;
        QToolButton *arrow = nullptr;
        if (!target.isEmpty()) {
            arrow = new QToolButton(this);
            arrow->setAutoRaise(true);
            arrow->setText(QStringLiteral("›"));
            arrow->setToolTip(QStringLiteral("サブフォルダー"));
            arrow->setAccessibleName(platform::displayFileName(m_segmentTexts[i])
                                     + QStringLiteral(" のサブフォルダー"));
            connect(arrow, &QToolButton::clicked, this, [this, i] { showSubfolders(int(i)); });
        }
        // A null is stored as well, to keep the arrows in step with the buttons.
        m_arrows << arrow;
    }
    layoutSegments();
}

// Measures all segments at full length, picks the first one in view, fills the overflow menu with
// those before it and places the rest from left to right. It can be run again at any width, as it
// starts from the full names.
void SmartPath::layoutSegments()
{
    const int n = int(m_buttons.size());
    const int h = height();
    const int available = std::max(0, width() - 2 * kMargin);
    std::vector<int> widths(size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        // An earlier pass may have shortened this text; measuring that would keep the name short
        // after the bar has grown.
        m_buttons[i]->setText(literalText(m_segmentTexts[i]));
        m_buttons[i]->setToolTip(QString());
        widths[size_t(i)] = m_buttons[i]->sizeHint().width() + (m_arrows[i] ? m_arrows[i]->sizeHint().width() : 0);
    }
    const int overflowWidth = m_overflow->sizeHint().width();

    // From the folder shown backwards, as many as fit; the rest go into the
    // menu at the left.
    int first = n - 1;
    // The last segment is counted without a test, so it stays in view even when it is wider than
    // the bar.
    int used = n > 0 ? widths[size_t(n - 1)] : 0;
    while (first > 0) {
        const int more = used + widths[size_t(first - 1)];
        // Room for the overflow button is needed unless the root itself fits. Take 300 pixels, an
        // overflow button of 20 and widths 30, 100, 90, 80: the sums 170 and 270 stay within 280,
        // and the last, 300, may use the full 300. With a root of 31 the sum is 301, so the root
        // goes into the menu.
        const int room = first - 1 > 0 ? available - overflowWidth : available;
        if (more > room)
            break;
        used = more;
        --first;
    }
    // Without segments `first` is -1, which must not become an index.
    m_firstVisible = std::max(first, 0);

    m_overflowMenu->clear();
    const QIcon icon = listIcon(iiTreeFolder);
    // Nearest hidden folder on top, the root at the bottom.
    for (int i = m_firstVisible - 1; i >= 0; --i) {
        const QString target = m_segmentPaths[i];
        m_overflowMenu->addAction(icon, literalText(m_segmentTexts[i]), this, [this, target] {
            if (!target.isEmpty())
                emit pathClicked(target);
        });
    }

    int x = kMargin;
    if (m_firstVisible > 0) {
        m_overflow->setGeometry(x, 0, overflowWidth, h);
        m_overflow->show();
        x += overflowWidth;
    } else {
        m_overflow->hide();
    }
    for (int i = 0; i < n; ++i) {
        QToolButton *button = m_buttons[i];
        QToolButton *arrow = m_arrows[i];
        if (i < m_firstVisible) {
            button->hide();
            if (arrow)
                arrow->hide();
            continue;
        }
        int buttonWidth = button->sizeHint().width();
        const int arrowWidth = arrow ? arrow->sizeHint().width() : 0;
        // Only the folder shown can be too long by itself: shorten its name.
        const int room = available + kMargin - x - arrowWidth;
        if (buttonWidth > room) {
            const QString full = platform::displayFileName(m_segmentTexts[i]);
            // The button's width without its text is frame and padding, which the shortened name
            // has to leave free.
            const int textRoom =
                std::max(0, room - (buttonWidth - button->fontMetrics().horizontalAdvance(button->text())));
            // Shortened before "&" is doubled, so the cut cannot split a pair.
            QString shortened = button->fontMetrics().elidedText(full, Qt::ElideMiddle, textRoom);
            shortened.replace(u'&', QStringLiteral("&&"));
            button->setText(shortened);
            button->setToolTip(full);
            buttonWidth = std::max(0, room);
        }
        button->setGeometry(x, 0, buttonWidth, h);
        button->show();
        x += buttonWidth;
        if (arrow) {
            arrow->setGeometry(x, 0, arrowWidth, h);
            arrow->show();
            x += arrowWidth;
        }
    }
    if (m_edit->isVisible())
        m_edit->setGeometry(rect());
}

void SmartPath::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSegments();
}

// A new font or style changes the size hints without a resize having to follow.
void SmartPath::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        layoutSegments();
}

QString SmartPath::editText() const
{
    return platform::displayFileName(m_path);
}

void SmartPath::startEditing()
{
    m_edit->setText(editText());
    // layoutSegments() sizes the line just while it is visible, so it gets its place here.
    m_edit->setGeometry(rect());
    m_edit->show();
    // Segment buttons made after the line lie above it until it is raised.
    m_edit->raise();
    m_edit->setFocus(Qt::ShortcutFocusReason);
    m_edit->selectAll();
}

void SmartPath::stopEditing()
{
    if (!m_edit->isVisible())
        return;
    m_edit->hide();
    m_edit->clear();
}

bool SmartPath::isEditing() const
{
    return m_edit->isVisible();
}

// Watches the line edit. Escape is consumed here and goes no further; a lost focus is passed on,
// so the line edit still handles it itself.
bool SmartPath::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            stopEditing();
            return true;
        }
        // Leaving the line gives the buttons back, as Escape does.
        if (event->type() == QEvent::FocusOut && m_edit->isVisible()) {
            // Opening a popup, such as the line's context menu, or switching to another window
            // also takes the focus, but the user is not done typing, so the line stays.
            const auto reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                stopEditing();
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zelk
