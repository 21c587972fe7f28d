#pragma once

#include <QList>
#include <QString>

namespace zelk::platform {

// The user's templates folder (XDG_TEMPLATES_DIR of user-dirs.dirs, else
// ~/Templates); empty when there is none or it is the home folder itself.
// Reads files: a worker's call.
QString templatesFolder();

struct TemplateFile
{
    QString path;
    QString name;
};
// The regular files of `folder` (links to them too), not hidden, by name.
// Reads the folder: a worker's call.
QList<TemplateFile> templateFiles(const QString &folder);

} // namespace zelk::platform
