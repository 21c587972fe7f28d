#include "ui/platform/Desktop.h"

#include "core/platform/FileNames.h"

#include <QDesktopServices>
#include <QUrl>

namespace zelk::platform {

namespace {

class SystemDesktop final : public Desktop
{
public:
    void openFile(const QString &path) override
    {
        // Built from the name's bytes so a name that is not UTF-8 opens too.
        const QByteArray encoded = "file://" + encodeFileName(path).toPercentEncoding("/");
        QDesktopServices::openUrl(QUrl::fromEncoded(encoded));
    }
};

} // namespace

std::shared_ptr<Desktop> systemDesktop()
{
    return std::make_shared<SystemDesktop>();
}

} // namespace zelk::platform
