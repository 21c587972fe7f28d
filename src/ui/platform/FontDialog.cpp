#include "ui/platform/FontDialog.h"

#include <QFontDatabase>
#include <QFontInfo>

namespace zelk::platform {

FontDialog::FontDialog(const QFont &initial, QWidget *parent) : QFontDialog(parent)
{
    setOption(QFontDialog::DontUseNativeDialog);
    // A font without a style name would be looked up by a made-up name
    // ("Normal", translated with Qt's texts) that no family has.
    QFont start = initial;
    if (start.styleName().isEmpty())
        start.setStyleName(nearestStyle(start.family(), start));
    setCurrentFont(start);
    m_last = currentFont();
    connect(this, &QFontDialog::currentFontChanged, this, &FontDialog::fontChanged);
}

QString FontDialog::nearestStyle(const QString &family, const QFont &like)
{
    QFont wanted(family);
    wanted.setWeight(like.weight());
    wanted.setStyle(like.style());
    wanted.setStretch(like.stretch());
    const QString style = QFontInfo(wanted).styleName();
    return QFontDatabase::styles(family).contains(style) ? style : QString();
}

void FontDialog::fontChanged(const QFont &font)
{
    if (m_adjusting)
        return;
    const QFont before = m_last;
    m_last = font;
    if (font.family() == before.family())
        return;
    // Another family: the style the user had, as near as this family has it.
    const QString style = nearestStyle(font.family(), before);
    if (style.isEmpty() || style == QFontDatabase::styleString(font))
        return;
    QFont adjusted = font;
    adjusted.setStyleName(style);
    m_adjusting = true;
    setCurrentFont(adjusted);
    m_adjusting = false;
    m_last = currentFont();
}

} // namespace zelk::platform
