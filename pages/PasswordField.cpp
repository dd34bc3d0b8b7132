/*
 * A line edit set up for secrets: the constructor hides the echo and sets the input method hints,
 * and MaskCharacter asks the current style for the bullet it draws.
 */
#include "pages/PasswordField.h"

#include "pages/Accessibility.h"

#include <QStyle>

namespace pages {

PasswordField::PasswordField(QWidget* parent) : QLineEdit(parent) {
    accessibility::Install();
    setEchoMode(QLineEdit::Password);
    setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                        Qt::ImhNoAutoUppercase);
}

QChar PasswordField::MaskCharacter() const {
    return QChar(style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, this));
}

}  // namespace pages
