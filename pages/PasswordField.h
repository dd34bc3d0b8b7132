#pragma once

#include <QLineEdit>

namespace pages {

// A line edit for a secret. It echoes bullets, keeps the text away from input methods, and
// reports its edits to assistive technology with the echo character in place of every typed
// character, in every echo mode (see pages/Accessibility.cpp for why Qt's own line edit does not).
class PasswordField : public QLineEdit {
    Q_OBJECT
public:
    explicit PasswordField(QWidget* parent = nullptr);

    // The character a screen reader is given for each character of the secret: the one drawn.
    QChar MaskCharacter() const;
};

}  // namespace pages
