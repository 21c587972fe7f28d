// Opening files: with the desktop's application, with one the user picks,
// and the properties of entries. Which applications there are is read from
// the desktop's files, on workers; so are the templates of the New submenu.
#include "ui/app/TForm1.h"

#include "core/base/Paths.h"
#include "core/base/TaskRunner.h"
#include "core/platform/FileRead.h"
#include "ui/platform/Templates.h"
#include "ui/shell/AppChooserDialog.h"
#include "ui/shell/PropertiesDialog.h"
#include "ui/shell/ZelkMenuShell.h"

#include <QCheckBox>
#include <QPointer>

#include <algorithm>

namespace zelk {

void TForm1::openFile(const QString &path)
{
    // A file the desktop has no application for asks which one to use,
    // instead of failing without a word.
    const QString type = platform::mimeTypeOfName(paths::lastComponent(path));
    m_runner->start(
        QStringLiteral("open:%1").arg(++m_openCount),
        [apps = m_services.applications, type](TaskContext &) { return apps->defaultFor(type); },
        [this, path](const QString &appId) {
            if (appId.isEmpty()) {
                chooseApplication({path});
            } else {
                m_services.desktop->openFile(path);
                recordRecent({path});
            }
        });
}

void TForm1::openWithApplication(const QString &appId, const QStringList &list)
{
    // Starting a program reads its entry and waits for its exec: a worker's job.
    m_runner->start(
        QStringLiteral("open:%1").arg(++m_openCount),
        [apps = m_services.applications, appId, list, folder = BasePath](TaskContext &) {
            return apps->launch(appId, list, folder);
        },
        [](bool) {
            // Not reported, as a file the desktop cannot open is not.
        });
    recordRecent(list);
}

void TForm1::recordRecent(const QStringList &list)
{
    if (!RecentCheck->isChecked() || list.isEmpty())
        return;
    // The entry names this program, as the desktop would start it again.
    const bool plain = std::all_of(m_programPath.begin(), m_programPath.end(),
                                   [](QChar c) { return c.isLetterOrNumber() || QStringView(u"/._+-").contains(c); });
    QString program = m_programPath;
    if (!plain) {
        program.replace(u'\\', QLatin1String("\\\\")).replace(u'"', QLatin1String("\\\""));
        program.replace(u'`', QLatin1String("\\`")).replace(u'$', QLatin1String("\\$"));
        program = u'"' + program + u'"';
    }
    m_runner->start(
        QStringLiteral("recent:%1").arg(++m_openCount),
        [recent = m_services.recent, list, exec = program + QLatin1String(" %u")](TaskContext &) {
            for (const QString &path : list) {
                if (platform::pathKind(path) != platform::PathKind::Other)
                    continue; // a folder, or nothing there any more
                platform::RecentUse use;
                use.path = path;
                use.mimeType = platform::recentMimeType(path);
                use.appName = QStringLiteral("Zelk");
                use.appExec = exec;
                use.time = QDateTime::currentDateTimeUtc();
                recent->add(use);
            }
            return 0;
        },
        [](int) {
            // A list that cannot be written is not the user's concern here.
        });
}

void TForm1::chooseApplication(const QStringList &list)
{
    auto *dialog = new AppChooserDialog(m_services.applications, m_runner, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &AppChooserDialog::chosen, this,
            [this, list](const QString &appId) { openWithApplication(appId, list); });
    dialog->open();
}

void TForm1::showProperties(const QStringList &list)
{
    PropertiesOptions options;
    options.datePattern = DateStr.isEmpty() ? options.datePattern : DateStr;
    options.reader = m_services.reader;
    auto *dialog = new PropertiesDialog(list, m_runner, options, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // A change of permissions is a file command like any other: progress,
    // errors and undo.
    connect(dialog, &PropertiesDialog::permissionsChosen, this, [this](const QList<FileCommand> &commands) {
        for (const FileCommand &c : commands)
            m_commands->run(c);
    });
    dialog->open();
}

void TForm1::menuApplications(const QString &mimeType, QObject *context,
                              std::function<void(const QList<MenuApp> &)> then)
{
    QPointer<QObject> alive = context;
    m_runner->start(
        QStringLiteral("menu-applications"),
        [apps = m_services.applications, mimeType](TaskContext &) {
            QList<MenuApp> found;
            for (const platform::AppEntry &app : apps->forType(mimeType))
                found.push_back({app.id, app.name, app.iconName});
            return found;
        },
        [alive, then = std::move(then)](const QList<MenuApp> &found) {
            if (alive)
                then(found);
        });
}

void TForm1::menuTemplates(QObject *context, std::function<void(const QList<MenuTemplate> &)> then)
{
    QPointer<QObject> alive = context;
    m_runner->start(
        QStringLiteral("menu-templates"),
        [](TaskContext &) {
            QList<MenuTemplate> found;
            for (const platform::TemplateFile &t : platform::templateFiles(platform::templatesFolder()))
                found.push_back({t.path, t.name});
            return found;
        },
        [alive, then = std::move(then)](const QList<MenuTemplate> &found) {
            if (alive)
                then(found);
        });
}

} // namespace zelk
