#pragma once

#include <QLocale>
#include <QString>
#include <QtGlobal>

namespace zelk {

// A byte count with three significant digits: "999 Bytes", "0.98 KB",
// "12.1 KB", "1000 KB" (units of 1024, the next unit from 1000 on);
// "ERROR" from 1000 TB. The decimal separator is the locale's.
QString FormatSize(qint64 size, const QLocale &locale = QLocale());

// Percentage of the disk in use, rounded half to even; exact for any sizes.
int diskUsagePercent(qint64 freeBytes, qint64 totalBytes);

// Status text of the disk: "/home Free = 120 GB / 476 GB 使用量 : 75 %  ".
// Empty when the disk reports no size (total <= 1): the panel keeps its text.
QString diskSpaceText(const QString &mountPoint, qint64 freeBytes, qint64 totalBytes,
                      const QLocale &locale = QLocale());

} // namespace zelk
