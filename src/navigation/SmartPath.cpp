#include "navigation/SmartPath.h"

#include "platform/FileNames.h"

#include <QHBoxLayout>
#include <QLabel>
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

void SmartPath::setPath(const QString &path)
{
    if (path == m_path && !m_segmentTexts.isEmpty())
        return;
    m_path = path;
    rebuild();
}

QStringList SmartPath::segmentPaths() const { return m_segmentPaths; }
QStringList SmartPath::segmentTexts() const { return m_segmentTexts; }

void SmartPath::setColors(const QColor &background, const QColor &text)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, background);
    pal.setColor(QPalette::Base, background);
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::ButtonText, text);
    pal.setColor(QPalette::Button, background);
    setPalette(pal);
}

void SmartPath::rebuild()
{
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_segmentPaths.clear();
    m_segmentTexts.clear();

    if (m_path.isEmpty()) {
        m_segmentTexts << QStringLiteral("PC");
        m_segmentPaths << QString();
    } else {
        QString built;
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
        if (i > 1) {
            auto *arrow = new QLabel(QStringLiteral("›"), this);
            m_layout->addWidget(arrow);
        }
        auto *button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setText(platform::displayFileName(m_segmentTexts[i]));
        const QString target = m_segmentPaths[i];
        connect(button, &QToolButton::clicked, this, [this, target] {
            if (!target.isEmpty())
                emit pathClicked(target);
        });
        m_layout->addWidget(button);
    }
    m_layout->addStretch(1);
}

} // namespace zelk
