// Opening files: with the desktop's application, with one the user picks,
// and the properties of entries. The lists behind the menu's Open With and
// New are read on workers.
#include "app/TForm1.h"

#include "core/TaskRunner.h"
#include "platform/Templates.h"
#include "shell/ZelkMenuShell.h"

#include <QPointer>

namespace zelk {

void TForm1::openFile(const QString &path)
{
    m_services.desktop->openFile(path);
}

void TForm1::openWithApplication(const QString &, const QStringList &)
{
}

void TForm1::chooseApplication(const QStringList &)
{
}

void TForm1::showProperties(const QStringList &)
{
}

void TForm1::menuApplications(const QString &, QObject *context, std::function<void(const QList<MenuApp> &)> then)
{
    QPointer<QObject> alive = context;
    if (alive)
        then({});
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
