/*
 * Shows a path as a row of buttons and reports the folder picked through pathClicked. A new path
 * goes through rebuild(), which throws the old widgets away and fills the segment texts and paths,
 * two lists that share their indexes. An arrow asks the subfolder source for names, which may
 * arrive later, and the answer opens as a menu. A request counter, raised by each rebuild and each
 * new request, decides whether that answer is still wanted.
 */
#include "navigation/SmartPath.h"

#include "platform/FileNames.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

namespace zelk {

SmartPath::SmartPath(QWidget *parent)
    : QWidget(parent), m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(2, 0, 2, 0);
    m_layout->setSpacing(0);
    setAutoFillBackground(true);
    setFixedHeight(25);
    rebuild();
}

// An unchanged path returns early, which keeps the buttons, and with them a pending subfolder
// request, alive.
void SmartPath::setPath(const QString &path)
{
    if (path == m_path && !m_segmentTexts.isEmpty())
        return;
    m_path = path;
    rebuild();
}

void SmartPath::setColors(const QColor &background, const QColor &text)
{
    QPalette pal = palette();
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        pal.setColor(role, background);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        pal.setColor(role, text);
    setPalette(pal);
}

void SmartPath::showSubfolders(int segment)
{
    // Nothing opens for an index out of range, for "PC", whose path is empty, or before a source
    // is set.
    if (segment < 0 || segment >= m_segmentPaths.size() || m_segmentPaths[segment].isEmpty() || !m_source)
        return;
    const QString folder = m_segmentPaths[segment];
    QWidget *anchor = segment < m_arrows.size() ? m_arrows[segment] : this;
    const int request = ++m_request;
    m_source(folder, [this, folder, anchor, request](QStringList names) {
        // rebuild() raises m_request, so an answer for an older row stops here. This also protects
        // `anchor`, which rebuild() deletes along with the other arrows.
        if (request != m_request || m_segmentPaths.indexOf(folder) < 0)
            return; // the path moved on meanwhile
        delete m_menu;
        m_menu = new QMenu(this);
        m_menu->setObjectName(QStringLiteral("SubfolderMenu"));
        names.sort(Qt::CaseInsensitive);
        for (const QString &name : names) {
            // The target uses the raw name; only the menu text goes through displayFileName.
            // `folder` already ends in "/".
            const QString target = folder + name + u'/';
            m_menu->addAction(platform::displayFileName(name), this, [this, target] { emit pathClicked(target); });
        }
        if (names.isEmpty())
            m_menu->addAction(QStringLiteral("(サブフォルダーなし)"))->setEnabled(false);
        m_menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
    });
}

void SmartPath::rebuild()
{
    // takeAt() hands over the layout item but not its widget, so both are deleted. The stretch at
    // the end has no widget, and deleting null does nothing.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_segmentPaths.clear();
    m_segmentTexts.clear();
    m_arrows.clear();
    ++m_request;

    if (m_path.isEmpty()) {
        m_segmentTexts << QStringLiteral("PC");
        m_segmentPaths << QString();
    } else {
        QString built;
        // "/home/ann/" splits into "", "home", "ann" and "". The first empty part becomes the root
        // segment "/", the last is skipped, and the paths are "/", "/home/" and "/home/ann/".
        const QStringList parts = m_path.split(u'/');
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const QString &part = parts[i];
            if (i == 0) {
                built = part.isEmpty() ? QStringLiteral("/") : part + u'/';
                m_segmentTexts << (part.isEmpty() ? QStringLiteral("/") : part);
                m_segmentPaths << built;
                continue;
            }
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
        button->setText(platform::displayFileName(m_segmentTexts[i]));
        const QString target = m_segmentPaths[i];
        connect(button, &QToolButton::clicked, this, [this, target] {
            if (!target.isEmpty())
                emit pathClicked(target);
        });
        m_layout->addWidget(button);
        // "PC" gets no arrow. It is then the only segment, so m_arrows and the segment lists still
        // match by index, as showSubfolders needs.
        if (target.isEmpty())
            continue;
        auto *arrow = new QToolButton(this);
        arrow->setAutoRaise(true);
        arrow->setText(QStringLiteral("›"));
        arrow->setToolTip(QStringLiteral("サブフォルダー"));
        connect(arrow, &QToolButton::clicked, this, [this, i] { showSubfolders(int(i)); });
        m_layout->addWidget(arrow);
        m_arrows << arrow;
    }
    m_layout->addStretch(1);
}

} // namespace zelk
