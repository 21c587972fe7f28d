/*
 * Puts Qt's Japanese catalogue in place and takes it out again; one pointer shared by both
 * functions records the installed translator, so a repeated install returns true at once.
 */
#include "ui/platform/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace zelk::platform {

namespace {

QTranslator *installed = nullptr;

} // namespace

bool installQtTranslations()
{
    if (installed)
        return true;
    auto *translator = new QTranslator(QCoreApplication::instance());
    // qtbase holds every text of Qt Core, Gui and Widgets.
    if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    // Recorded only once loading and installing have both succeeded, so a failed call can simply
    // be repeated.
    installed = translator;
    return true;
}

void removeQtTranslations()
{
    if (!installed)
        return;
    QCoreApplication::removeTranslator(installed);
    delete installed;
    installed = nullptr;
}

} // namespace zelk::platform
