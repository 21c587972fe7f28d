/*
 * Switches the whole application between its native look and a dark palette drawn with Qt's Fusion
 * style. The native style name and palette are recorded on the first switch, before anything is
 * replaced, so that the native look can be restored later. The name of the last style applied is
 * kept beside them and is what the settings code saves. All of this is global state without
 * locking and belongs on the GUI thread, like the QApplication calls it goes with.
 */
#include "settings/Styles.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <algorithm>

namespace zelk {

namespace {

QString g_active;
QString g_nativeStyle;
QPalette g_nativePalette;
bool g_nativeKnown = false;

// Must run before the first setStyle, and records only once: a second recording after "Glow" would
// take the dark palette for the native one. The style is kept by name because QApplication owns
// the style object and deletes it when another is set.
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
    const QColor highlight(0x2f, 0x8f, 0xd8);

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
    // setColor without a group fills the active, inactive and disabled groups alike, so the
    // disabled shades have to come after the general ones.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x4a, 0x50, 0x5c));
    return p;
}

} // namespace

// Names match without regard to case, but the fixed spelling is remembered, so "glow" is saved as
// "Glow". An unknown name leaves style, palette and remembered name untouched.
bool applyStyle(const QString &name)
{
    rememberNative();
    if (name.compare(QLatin1String("Windows"), Qt::CaseInsensitive) == 0) {
        QApplication::setStyle(QStyleFactory::create(g_nativeStyle));
        // The palette follows the style, so it has the last word if the style change touches the
        // colours.
        QApplication::setPalette(g_nativePalette);
        g_active = QStringLiteral("Windows");
        return true;
    }
    if (name.compare(QLatin1String("Glow"), Qt::CaseInsensitive) == 0) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(glowPalette());
        g_active = QStringLiteral("Glow");
        return true;
    }
    return false;
}

// Empty until applyStyle has succeeded once.
QString activeStyleName()
{
    return g_active;
}

QStringList styleNames()
{
    // Each name needs its branch in applyStyle, or choosing it is reported as not found.
    QStringList names{QStringLiteral("Glow"), QStringLiteral("Windows")};
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

} // namespace zelk
