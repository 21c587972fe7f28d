#include "platform/SettingsLocation.h"

#include "platform/FileNames.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace zelk::platform {

QString settingsFilePath(const QString &programPath)
{
    const QFileInfo program(programPath);
    const QString name = program.completeBaseName() + QStringLiteral(".ini");
    const QString beside = program.absolutePath();
    if (::access(encodeFileName(beside).constData(), W_OK) == 0)
        return beside + u'/' + name;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/zelk");
    QDir().mkpath(config);
    return config + u'/' + name;
}

} // namespace zelk::platform
