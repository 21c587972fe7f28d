#include "core/app/CommandLine.h"
#include "core/platform/Allocator.h"
#include "core/platform/ProcessLimits.h"
#include "core/platform/TerminationSignals.h"
#include "ui/app/DesktopSession.h"
#include "ui/app/TForm1.h"

#include "ui/platform/DesktopFont.h"
#include "ui/platform/Dialogs.h"
#include "ui/platform/SystemIcons.h"
#include "ui/platform/Translations.h"
#include "ui/settings/Styles.h"

#include <QApplication>
#include <QDir>
#include <QIcon>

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
    zelk::platform::tuneAllocator();
    zelk::platform::raiseDescriptorLimit();
    ZelkApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zelk"));
    // Ties the window to the installed desktop entry (zelk.desktop).
    QGuiApplication::setDesktopFileName(QStringLiteral("zelk"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/app/zelk.svg")));
    // The window speaks Japanese; Qt's own buttons and dialogs do too.
    zelk::platform::installQtTranslations();
    zelk::platform::SystemIcons::ensureTheme();
    zelk::platform::applyDesktopFont();
    if (!zelk::applyStyle(QStringLiteral("Glow")))
        zelk::platform::systemDialogs()->error(nullptr, QStringLiteral("スタイル 'Glow' が見つかりません"));

    // One window for the desktop session: a start while it runs hands its
    // folder or file over and ends.
    zelk::DesktopSession session;
    std::unique_ptr<zelk::TForm1> form;
    try {
        // A folder or file given on the command line (the desktop passes
        // the one the user opened with Zelk); Qt has taken its own options
        // out of argv by now.
        QList<QByteArray> arguments;
        for (int i = 1; i < argc; ++i)
            arguments << QByteArray(argv[i]);
        const QString startPath = zelk::startPathFromArguments(arguments, QDir::currentPath());
        if (session.handedToRunning(startPath))
            return 0;
        form = std::make_unique<zelk::TForm1>(QCoreApplication::applicationFilePath(), zelk::PlatformServices{},
                                              nullptr, startPath);
    } catch (const std::exception &e) {
        // A settings file that exists but cannot be read: say so and stop.
        zelk::platform::systemDialogs()->error(nullptr, QString::fromLocal8Bit(e.what()));
        return 1;
    }
    // From here on a logout, `kill` or Ctrl+C closes the window as a close
    // request does, and the settings are written. (Before, there is nothing
    // of this run to write yet.)
    zelk::platform::TerminationSignals endRequests;
    QObject::connect(&endRequests, &zelk::platform::TerminationSignals::requested, form.get(),
                     &zelk::TForm1::closeOnSignal);
    form->show();
    session.serve(*form);
    return app.exec();
}
