#include "translations/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

#include <optional>

namespace i18n {

bool Install(const QLocale& language) {
    static QTranslator ours;
    static QTranslator qt;
    // What was loaded last: the window installs the language the command line was read in
    // again, into its own application object, and need not look for the files twice.
    static std::optional<QLocale> loaded;
    static bool qtLoaded = false;
    static bool oursLoaded = false;
    static bool found = false;
    QCoreApplication::removeTranslator(&ours);
    QCoreApplication::removeTranslator(&qt);
    QLocale::setDefault(language);
    if (loaded != language) {
        loaded = language;
        // Qt's own texts (the file dialog's buttons, say) where the system has them.
        qtLoaded = qt.load(language, QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        // English is the sources' language: its file gives only the plural forms ("1 device
        // found"), and a language without a file of its own is shown in English with them.
        found = ours.load(language, QStringLiteral("qxprov"), QStringLiteral("_"),
                          QStringLiteral(":/i18n"));
        oursLoaded = found || ours.load(QStringLiteral(":/i18n/qxprov_en.qm"));
    }
    if (qtLoaded) {
        QCoreApplication::installTranslator(&qt);
    }
    if (oursLoaded) {
        QCoreApplication::installTranslator(&ours);
    }
    return found;
}

QStringList Languages() {
    QStringList languages{QStringLiteral("en")};
    for (const QString& file :
         QDir(QStringLiteral(":/i18n")).entryList({QStringLiteral("qxprov_*.qm")}, QDir::Files)) {
        languages << file.section(QLatin1Char('_'), 1).section(QLatin1Char('.'), 0, 0);
    }
    languages.removeDuplicates();  // English has a file too, for its plural forms
    languages.sort();
    return languages;
}

}  // namespace i18n
