#include "ui/common/IconList.h"

#include "core/text/FileIcons.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <array>

// The icons are compiled into the static library; registering them here
// makes the linker keep them in every program that draws one.
static void initIconResources()
{
    Q_INIT_RESOURCE(zelk);
}

namespace zelk {

void ensureIconResources()
{
    static const bool registered = (initIconResources(), true);
    Q_UNUSED(registered);
}

QIcon svgIcon(const QString &resourcePath)
{
    ensureIconResources();
    QSvgRenderer renderer(resourcePath);
    QIcon icon;
    if (!renderer.isValid())
        return icon;
    for (int size : {16, 20, 24, 32, 40, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon listIcon(int index)
{
    static std::array<QIcon, kIconCount> cache;
    static std::array<bool, kIconCount> loaded{};
    if (index < 0 || index >= kIconCount)
        return {};
    if (!loaded[index]) {
        cache[index] = svgIcon(QStringLiteral(":/icons/%1.svg").arg(index, 2, 10, QLatin1Char('0')));
        loaded[index] = true;
    }
    return cache[index];
}

} // namespace zelk
