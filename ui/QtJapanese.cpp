/*
 * Loads qtbase_ja by fixed name, so the system locale plays no part.
 */
#include "QtJapanese.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

using namespace Qt::StringLiterals;

bool installQtJapanese(QCoreApplication &app)
{
    // The parent keeps it alive after return, since installTranslator does not take ownership.
    auto *translator = new QTranslator(&app);
    const QString dirs[] = {QCoreApplication::applicationDirPath() + u"/translations"_s,
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    for (const QString &dir : dirs) {
        if (translator->load(u"qtbase_ja"_s, dir))
            return QCoreApplication::installTranslator(translator);
    }
    // Neither folder loaded, so free it now, not at app's destruction.
    delete translator;
    return false;
}
