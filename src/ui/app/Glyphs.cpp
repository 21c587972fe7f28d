#include "ui/app/Glyphs.h"

#include "ui/common/IconList.h"
#include "ui/common/Named.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSvgRenderer>
#include <QToolButton>

namespace zelk {

namespace {

// The colours the drawings are made in; both stand for "the glyph".
constexpr const char *kDrawnColours[] = {"#5b9bd5", "#e8a33d"};

// Draws one of the program's glyph SVGs in the colour of button text of the
// palette in force when it is painted, so a glyph reads on every style's
// toolbar, and in the palette's disabled text colour when its button is
// disabled. Theme icons are not used: most are drawn in one fixed colour
// that vanishes on light or on dark toolbars.
class GlyphEngine final : public QIconEngine
{
public:
    explicit GlyphEngine(QByteArray svg) : m_svg(std::move(svg)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap pm = pixmap(rect.size() * dpr, mode, state);
        pm.setDevicePixelRatio(dpr);
        painter->drawPixmap(rect, pm);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        if (size.isEmpty())
            return {};
        const QColor colour = glyphColour(mode);
        const QString key = QStringLiteral("%1x%2:%3").arg(size.width()).arg(size.height()).arg(colour.rgba());
        const auto found = m_cache.constFind(key);
        if (found != m_cache.cend())
            return *found;
        QByteArray svg = m_svg;
        const QByteArray name = colour.name(QColor::HexRgb).toLatin1();
        for (const char *drawn : kDrawnColours)
            svg.replace(drawn, name);
        QSvgRenderer renderer(svg);
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        if (renderer.isValid()) {
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
        }
        if (m_cache.size() > 64)
            m_cache.clear();
        m_cache.insert(key, pm);
        return pm;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine *clone() const override { return new GlyphEngine(m_svg); }
    QString key() const override { return QStringLiteral("zelk-glyph"); }
    bool isNull() override { return m_svg.isEmpty(); }

private:
    QByteArray m_svg;
    QHash<QString, QPixmap> m_cache;
};

QByteArray glyphSvg(char32_t codePoint)
{
    ensureIconResources();
    QFile file(QStringLiteral(":/glyphs/%1.svg").arg(uint(codePoint), 4, 16, QLatin1Char('0')));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QColor glyphColour(QIcon::Mode mode)
{
    const QPalette pal = QApplication::palette();
    return pal.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, QPalette::ButtonText);
}

QIcon glyphIcon(char32_t codePoint)
{
    static QHash<char32_t, QIcon> cache;
    const auto found = cache.constFind(codePoint);
    if (found != cache.cend())
        return *found;
    QByteArray svg = glyphSvg(codePoint);
    QIcon icon = svg.isEmpty() ? QIcon() : QIcon(new GlyphEngine(std::move(svg)));
    cache.insert(codePoint, icon);
    return icon;
}

QToolButton *glyphButton(QWidget *parent, const char *name, char32_t glyph, const QString &hint, QSize size)
{
    auto *button = named(new QToolButton(parent), name);
    button->setIcon(glyphIcon(glyph));
    button->setToolTip(hint);
    // A glyph is no text: the hint is what the button is called.
    button->setAccessibleName(hint);
    button->setAutoRaise(true);
    button->setFixedSize(size);
    return button;
}

QToolButton *actionButton(QWidget *parent, const char *name, QAction *action, char32_t glyph, const QString &hint,
                          QSize size)
{
    auto *button = glyphButton(parent, name, glyph, hint, size);
    QObject::connect(button, &QToolButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
    return button;
}

} // namespace zelk
