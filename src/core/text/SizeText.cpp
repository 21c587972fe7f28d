/*
 * Turns byte counts into a disk's status text, diskSpaceText joining two FormatSize results with
 * the percentage from diskUsagePercent.
 */
#include "core/text/SizeText.h"

namespace zelk {

QString FormatSize(qint64 size, const QLocale &locale)
{
    static const char *const units[] = {"Bytes", "KB", "MB", "GB", "TB"};
    double v = double(size);
    int unit = 0;
    // Stepping at 1000 but dividing by 1024 can leave less than one: 1000 bytes become 0.9766,
    // shown as 0.98 KB.
    while (v >= 1000) {
        v /= 1024;
        ++unit;
    }
    // Must precede the lookup in units, which ends at index 4.
    if (unit > 4)
        return QStringLiteral("ERROR");
    const int digits = v >= 100 ? 3 : (v >= 10 ? 2 : 1);
    const int decimals = unit == 0 ? 0 : 3 - digits;
    QString number = QString::number(v, 'f', decimals);
    if (decimals > 0)
        number.replace(u'.', locale.decimalPoint());
    return number + u' ' + QLatin1String(units[unit]);
}

int diskUsagePercent(qint64 freeBytes, qint64 totalBytes)
{
    if (totalBytes <= 0)
        return 0;
    // In 64 bits the factor 100 could overflow for very large disks.
    const __int128 num = (__int128(totalBytes) - freeBytes) * 100;
    __int128 q = num / totalBytes;
    const __int128 twiceRest = (num % totalBytes) * 2;
    // An exact half moves only an odd quotient up: 1 of 8 used (12.5) gives 12, 3 of 8 (37.5)
    // gives 38.
    if (twiceRest > totalBytes || (twiceRest == totalBytes && (q & 1)))
        ++q;
    return int(q);
}

QString diskSpaceText(const QString &mountPoint, qint64 freeBytes, qint64 totalBytes, const QLocale &locale)
{
    if (totalBytes <= 1)
        return {};
    return mountPoint + QStringLiteral(" Free = ") + FormatSize(freeBytes, locale) + QStringLiteral(" / ")
        + FormatSize(totalBytes, locale) + QStringLiteral(" 使用量 : ")
        + QString::number(diskUsagePercent(freeBytes, totalBytes)) + QStringLiteral(" %  ");
}

} // namespace zelk
