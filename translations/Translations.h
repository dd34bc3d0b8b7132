#pragma once

#include <QLocale>
#include <QStringList>

namespace i18n {

// Shows the program's texts in `language` from now on: its own translation where one ships,
// else the English source texts, and Qt's own texts where the system has them. True when a
// translation of ours was installed.
bool Install(const QLocale& language);

// English, the sources' language, and each one built in ("de", "en").
QStringList Languages();

}  // namespace i18n
