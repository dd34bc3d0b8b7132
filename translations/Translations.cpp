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
    // English is the source language: it has no file, and nothing to install.
    if (!ours.load(language, QStringLiteral("qxprov"), QStringLiteral("_"),
                   QStringLiteral(":/i18n"))) {
        return false;
    }
    QCoreApplication::installTranslator(&ours);
    return true;
}

QStringList Languages() {
    QStringList languages{QStringLiteral("en")};
    for (const QString& file :
         QDir(QStringLiteral(":/i18n")).entryList({QStringLiteral("qxprov_*.qm")}, QDir::Files)) {
        languages << file.section(QLatin1Char('_'), 1).section(QLatin1Char('.'), 0, 0);
    }
    languages.sort();
    return languages;
}

}  // namespace i18n
