#include "ui/settings/Styles.h"

#include <QApplication>
#include <QColor>
#include <QPainter>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace zelk {

namespace {

QString g_active;
QString g_baseStyle; // the Qt style under the scaling proxy
double g_scale = 1.0;
QString g_nativeStyle;
QPalette g_nativePalette;
bool g_nativeKnown = false;

void rememberNative()
{
    if (g_nativeKnown)
        return;
    g_nativeStyle = QApplication::style()->name();
    g_nativePalette = QApplication::palette();
    g_nativeKnown = true;
}

// A dark slate with a cool blue glow on what is selected or focused.
QPalette glowPalette()
{
    const QColor window(0x23, 0x26, 0x2e);
    const QColor base(0x1b, 0x1d, 0x23);
    const QColor alternate(0x2b, 0x2f, 0x38);
    const QColor text(0xe6, 0xe8, 0xee);
    const QColor disabledText(0x7c, 0x82, 0x8e);
    const QColor button(0x31, 0x35, 0x40);
    // As deep as the blue can be while white text on it still reads well.
    const QColor highlight(0x23, 0x7b, 0xbd);

    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, alternate);
    p.setColor(QPalette::ToolTipBase, QColor(0x30, 0x34, 0x40));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabledText);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(0xff, 0x6b, 0x6b));
    p.setColor(QPalette::Light, QColor(0x45, 0x4a, 0x57));
    p.setColor(QPalette::Midlight, QColor(0x3a, 0x3f, 0x4a));
    p.setColor(QPalette::Mid, QColor(0x29, 0x2c, 0x35));
    p.setColor(QPalette::Dark, QColor(0x15, 0x17, 0x1c));
    p.setColor(QPalette::Shadow, QColor(0x0a, 0x0b, 0x0e));
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, QColor(0xff, 0xff, 0xff));
    p.setColor(QPalette::Link, QColor(0x6c, 0xb8, 0xff));
    p.setColor(QPalette::LinkVisited, QColor(0xb3, 0x9d, 0xff));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x4a, 0x50, 0x5c));
    return p;
}

// The few colours a style is chosen by; the rest of the palette follows
// from them in buildPalette(). Text serves as WindowText, Text and
// ButtonText alike, because the file list paints it on Button for its
// tinted rows.
struct StyleColors
{
    const char *name;
    QRgb window;
    QRgb base;
    QRgb button;
    QRgb text;
    QRgb highlight;
    QRgb highlightedText;
};

// Sorted by name; styleNames() sorts again anyway, with "Glow" and "Windows".
constexpr StyleColors kStyles[] = {
    // Warm charcoal with copper selection.
    {"Amakrits", 0x2b2825, 0x1f1d1b, 0x38332e, 0xece4da, 0xa8561e, 0xffffff},
    // Pale lilac with amethyst violet.
    {"Amethyst Kamri", 0xe9e3ef, 0xffffff, 0xddd3e6, 0x24182e, 0x7a3e9d, 0xffffff},
    // Neutral graphite with a deep aqua.
    {"Aqua Graphite", 0x2d3033, 0x222427, 0x3a3e42, 0xe8ecef, 0x167a96, 0xffffff},
    // Light blue-grey slate with aqua.
    {"Aqua Light Slate", 0xdfe4e8, 0xf8fafb, 0xd2d9df, 0x1c2329, 0x097696, 0xffffff},
    // Brown-black with gold selection and a faint gold cast on the text.
    {"Auric", 0x26221a, 0x1b1812, 0x332d21, 0xf0e6cc, 0xd4a017, 0x1a1400},
    // Near-black neutral greys; only the selection has a hint of steel.
    {"Carbon", 0x1e1e1e, 0x141414, 0x2a2a2a, 0xe4e4e4, 0x5a6470, 0xffffff},
    // Midnight navy with bright cyan.
    {"Cyan Night", 0x101a24, 0x0a121a, 0x172636, 0xd6f1ff, 0x00b4d8, 0x001018},
    // Light slate with emerald.
    {"Emerald Light Slate", 0xdde3e7, 0xf7f9fa, 0xcfd8dd, 0x1b2428, 0x0e7a4f, 0xffffff},
    // Lacquer black with a bright azure that reads like a shine.
    {"Glossy", 0x1a1b1e, 0x0f1012, 0x2a2c31, 0xeef0f4, 0x5aa9ff, 0x04122a},
    // Mid graphite with amber gold.
    {"Golden Graphite", 0x303133, 0x242527, 0x3d3e41, 0xececec, 0xe0a526, 0x1c1400},
    // Icy blue-white with a cold deep teal.
    {"Iceberg Classico", 0xe6f0f4, 0xffffff, 0xd4e5ec, 0x15262e, 0x2a6f8e, 0xffffff},
    // Soft lavender with slate violet.
    {"Lavender Classico", 0xebe8f3, 0xffffff, 0xdcd7ec, 0x211d33, 0x5b4fb8, 0xffffff},
    // The beige and royal blue of the old XP desktop.
    {"Luna", 0xece9d8, 0xffffff, 0xe3dfc8, 0x000000, 0x316ac5, 0xffffff},
    // Oxford blue night with a Material light-blue accent.
    {"Material Oxford Blue", 0x0f2038, 0x0a172a, 0x162a47, 0xe3ebf5, 0x4fc3f7, 0x002147},
    // The light companion: paper white with Oxford blue selection.
    {"Material Oxford Blue SE", 0xeef1f6, 0xffffff, 0xdde3ee, 0x0f1b2d, 0x1d3a66, 0xffffff},
    // Onyx black with a deep blue.
    {"Onyx Blue", 0x151618, 0x0c0c0d, 0x222326, 0xe6e8eb, 0x1f4fae, 0xffffff},
    // Mint white with the Puerto Rico turquoise.
    {"Puerto Rico", 0xe4f4f1, 0xffffff, 0xcdebe5, 0x10302b, 0x43b3ae, 0x062622},
    // Graphite with ruby.
    {"Ruby Graphite", 0x2e2f31, 0x232426, 0x3b3c3f, 0xececec, 0xb0163f, 0xffffff},
    // Light sky blue.
    {"Sky", 0xd9ebf8, 0xffffff, 0xc5e0f4, 0x0c2236, 0x1d6fb5, 0xffffff},
    // Classic cool slate greys.
    {"Slate Classico", 0xd9dde2, 0xf5f6f8, 0xc9cfd6, 0x1a1f26, 0x4a5d78, 0xffffff},
    // Smoky taupe with quartz brown.
    {"Smokey Quartz Kamri", 0xe6e0da, 0xfbf9f7, 0xd9d0c7, 0x2a221c, 0x6e5644, 0xffffff},
    // Pale Wedgwood blue and white.
    {"Wedgewood Light", 0xdfe7ee, 0xffffff, 0xcbd9e4, 0x1a2a38, 0x3f6e8c, 0xffffff},
};

double channel(int v)
{
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &c)
{
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// t = 0 gives a, t = 1 gives b.
QColor mix(const QColor &a, const QColor &b, double t)
{
    auto m = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(m(a.red(), b.red()), m(a.green(), b.green()), m(a.blue(), b.blue()));
}

// Pulls c towards the text colour until it reads on bg; links take the
// style's accent hue but must stay legible on the list background.
QColor readableOn(const QColor &c, const QColor &bg, const QColor &text, double ratio)
{
    for (int step = 0; step <= 20; ++step) {
        const QColor candidate = mix(c, text, step / 20.0);
        if (contrast(candidate, bg) >= ratio)
            return candidate;
    }
    return text;
}

// Disabled text fades towards the window colour, but only as far as it
// still reads on every background a disabled widget can have.
QColor disabledText(const QColor &text, const QColor &window, const QColor &base, const QColor &button)
{
    constexpr double kMinRatio = 3.0;
    for (int step = 14; step > 0; --step) {
        const QColor candidate = mix(text, window, step / 20.0);
        if (contrast(candidate, window) >= kMinRatio && contrast(candidate, base) >= kMinRatio
            && contrast(candidate, button) >= kMinRatio)
            return candidate;
    }
    return text;
}

QPalette buildPalette(const StyleColors &s)
{
    const QColor window(s.window);
    const QColor base(s.base);
    const QColor button(s.button);
    const QColor text(s.text);
    const QColor highlight(s.highlight);
    const bool dark = luminance(window) < 0.18;
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    const QColor muted = disabledText(text, window, base, button);

    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, mix(base, button, 0.5));
    p.setColor(QPalette::ToolTipBase, dark ? button : mix(window, white, 0.5));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, muted);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText,
               readableOn(dark ? QColor(0xff, 0x6b, 0x6b) : QColor(0xc0, 0x10, 0x10), base, text, 4.5));
    // Fusion shades its bevels, frames and grooves from these; on a dark
    // palette the light edges must stay subtle or every frame glares.
    p.setColor(QPalette::Light, mix(button, white, dark ? 0.14 : 0.7));
    p.setColor(QPalette::Midlight, mix(button, white, dark ? 0.07 : 0.35));
    p.setColor(QPalette::Mid, mix(button, black, dark ? 0.25 : 0.22));
    p.setColor(QPalette::Dark, mix(button, black, dark ? 0.5 : 0.38));
    p.setColor(QPalette::Shadow, mix(button, black, dark ? 0.75 : 0.55));
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, QColor(s.highlightedText));
    p.setColor(QPalette::Link, readableOn(highlight, base, text, 4.5));
    p.setColor(QPalette::LinkVisited,
               readableOn(dark ? QColor(0xb3, 0x9d, 0xff) : QColor(0x6b, 0x3f, 0xa0), base, text, 4.5));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, muted);
    p.setColor(QPalette::Disabled, QPalette::Highlight, mix(highlight, window, 0.6));
    return p;
}

// The window's scale reaches what the style draws at a fixed size: check
// boxes, radio buttons, icons, scroll bars through the pixel metrics, and
// the tree's branch arrows and the spin boxes' buttons, which Fusion draws
// at a fixed size whatever their room, by drawing them magnified.
class ScaledStyle final : public QProxyStyle
{
public:
    ScaledStyle(QStyle *base, double factor) : QProxyStyle(base), m_factor(factor) {}

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        const int value = QProxyStyle::pixelMetric(metric, option, widget);
        switch (metric) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
        case PM_CheckBoxLabelSpacing:
        case PM_RadioButtonLabelSpacing:
        case PM_SmallIconSize:
        case PM_ButtonIconSize:
        case PM_ToolBarIconSize:
        case PM_ListViewIconSize:
        case PM_TabBarIconSize:
        case PM_IconViewIconSize:
        case PM_LargeIconSize:
        case PM_MenuButtonIndicator:
        case PM_ScrollBarExtent:
        case PM_ScrollBarSliderMin:
        case PM_TreeViewIndentation: return scaled(value);
        default: return value;
        }
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                         const QWidget *widget) const override
    {
        if (control != CC_SpinBox || m_factor == 1.0)
            return QProxyStyle::subControlRect(control, option, sub, widget);
        // The buttons as the style lays them out in the unscaled box, then
        // magnified, so they keep their shape.
        if (auto *spin = qstyleoption_cast<const QStyleOptionSpinBox *>(option)) {
            QStyleOptionSpinBox s = *spin;
            s.rect = unscaledRect(option->rect);
            return magnified(QProxyStyle::subControlRect(control, &s, sub, widget), option->rect);
        }
        return QProxyStyle::subControlRect(control, option, sub, widget);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override
    {
        const auto *spin = qstyleoption_cast<const QStyleOptionSpinBox *>(option);
        if (control != CC_SpinBox || !spin || m_factor == 1.0) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        QStyleOptionSpinBox s = *spin;
        s.rect = unscaledRect(option->rect);
        painter->save();
        painter->translate(option->rect.topLeft());
        painter->scale(m_factor, m_factor);
        s.rect.moveTopLeft(QPoint(0, 0));
        QProxyStyle::drawComplexControl(control, &s, painter, widget);
        painter->restore();
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        if (element != PE_IndicatorBranch || m_factor == 1.0) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        QStyleOption o = *option;
        const QPointF centre = QRectF(option->rect).center();
        painter->save();
        painter->translate(centre);
        painter->scale(m_factor, m_factor);
        o.rect = QRect(QPoint(0, 0), unscaledRect(option->rect).size());
        o.rect.moveCenter(QPoint(0, 0));
        QProxyStyle::drawPrimitive(element, &o, painter, widget);
        painter->restore();
    }

private:
    int scaled(int value) const { return int(value * m_factor + 0.5); }
    QRect unscaledRect(const QRect &r) const
    {
        return QRect(r.topLeft(), QSize(int(r.width() / m_factor + 0.5), int(r.height() / m_factor + 0.5)));
    }
    QRect magnified(const QRect &r, const QRect &outer) const
    {
        if (!r.isValid())
            return r;
        const QPoint origin = outer.topLeft();
        const QPointF tl = QPointF(r.topLeft() - origin) * m_factor;
        const QPointF br = QPointF(r.bottomRight() + QPoint(1, 1) - origin) * m_factor;
        return QRect(origin + tl.toPoint(), origin + br.toPoint() - QPoint(1, 1));
    }

    double m_factor;
};

void setQtStyle(const QString &baseName)
{
    g_baseStyle = baseName;
    QApplication::setStyle(new ScaledStyle(QStyleFactory::create(baseName), g_scale));
}

const StyleColors *findStyle(const QString &name)
{
    for (const StyleColors &s : kStyles) {
        if (name.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0)
            return &s;
    }
    return nullptr;
}

} // namespace

QPalette stylePalette(const QString &name)
{
    if (name.compare(QLatin1String("Glow"), Qt::CaseInsensitive) == 0)
        return glowPalette();
    if (const StyleColors *s = findStyle(name))
        return buildPalette(*s);
    return QPalette();
}

bool applyStyle(const QString &name)
{
    rememberNative();
    if (name.compare(QLatin1String("Windows"), Qt::CaseInsensitive) == 0) {
        setQtStyle(g_nativeStyle);
        QApplication::setPalette(g_nativePalette);
        g_active = QStringLiteral("Windows");
        return true;
    }
    QString canonical;
    if (name.compare(QLatin1String("Glow"), Qt::CaseInsensitive) == 0)
        canonical = QStringLiteral("Glow");
    else if (const StyleColors *s = findStyle(name))
        canonical = QLatin1String(s->name);
    else
        return false;
    setQtStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(stylePalette(canonical));
    g_active = canonical;
    return true;
}

QString activeStyleName()
{
    return g_active;
}

QString activeBaseStyleName()
{
    return g_baseStyle.isEmpty() ? QApplication::style()->name() : g_baseStyle;
}

void setStyleScale(double factor)
{
    if (factor == g_scale)
        return;
    g_scale = factor;
    rememberNative();
    setQtStyle(g_baseStyle.isEmpty() ? g_nativeStyle : g_baseStyle);
}

QStringList styleNames()
{
    QStringList names{QStringLiteral("Glow"), QStringLiteral("Windows")};
    for (const StyleColors &s : kStyles)
        names << QLatin1String(s.name);
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

} // namespace zelk
