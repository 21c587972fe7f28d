#include "app/TForm1.h"

#include "platform/DesktopFont.h"
#include "platform/Dialogs.h"
#include "platform/SystemIcons.h"
#include "settings/Styles.h"

#include <QApplication>

#include <exception>
#include <memory>

namespace {

// An error that leaves an event handler ends that handler only: it is shown
// with its own text and the program goes on.
class ZelkApplication final : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            zelk::platform::systemDialogs()->error(activeWindow(), QString::fromLocal8Bit(e.what()));
        } catch (...) {
            zelk::platform::systemDialogs()->error(activeWindow(), QStringLiteral("不明なエラーが発生しました"));
        }
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    ZelkApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zelk"));
    zelk::platform::SystemIcons::ensureTheme();
    zelk::platform::applyDesktopFont();
    if (!zelk::applyStyle(QStringLiteral("Glow")))
        zelk::platform::systemDialogs()->error(nullptr, QStringLiteral("スタイル 'Glow' が見つかりません"));

    std::unique_ptr<zelk::TForm1> form;
    try {
        form = std::make_unique<zelk::TForm1>(QCoreApplication::applicationFilePath());
    } catch (const std::exception &e) {
        // A settings file that exists but cannot be read: say so and stop.
        zelk::platform::systemDialogs()->error(nullptr, QString::fromLocal8Bit(e.what()));
        return 1;
    }
    form->show();
    return app.exec();
}
