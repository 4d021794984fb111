/*
 * Loads Qt's Russian catalogue and installs it on the application object, which owns the
 * translator.
 */
#include "ui/desktop/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace mirvane {

void loadQtTranslation()
{
    static bool loaded = false;
    if (loaded)
        return;
    // Set before the attempt, so a catalogue that fails to load is not tried again.
    loaded = true;
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QStringLiteral("qtbase_ru"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace mirvane
