#include "translations/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace i18n {

bool Install(const QLocale& language) {
    static QTranslator ours;
    static QTranslator qt;
    QCoreApplication::removeTranslator(&ours);
    QCoreApplication::removeTranslator(&qt);
    QLocale::setDefault(language);
    // Qt's own texts (the file dialog's buttons, say) where the system has them.
    if (qt.load(language, QStringLiteral("qtbase"), QStringLiteral("_"),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&qt);
    }
    // English is the sources' language: its file gives only the plural forms ("1 device found"),
    // and a language without a file of its own is shown in English with them.
    const bool found = ours.load(language, QStringLiteral("qxprov"), QStringLiteral("_"),
                                 QStringLiteral(":/i18n"));
    if (found || ours.load(QStringLiteral(":/i18n/qxprov_en.qm"))) {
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
