#pragma once

#include <QString>

class QWidget;

// What assistive technology is told about the window, beyond what Qt's widgets say themselves.
namespace pages::accessibility {

// Installs, once, the accessible role of announcements and the filter every accessibility event
// passes before Qt's platform bridge sends it on. Call before the widgets concerned are created:
// Qt keeps the first accessible interface it made for an object.
void Install();

// Has a screen reader speak `text` once, now, without moving focus. The announcement is a hidden
// child of `anchor`, the widget that shows the text.
void Announce(QWidget* anchor, const QString& text);

// The caption a form layout shows beside `field` ("Wi-Fi status:"), or an empty text.
QString CaptionOf(const QWidget* field);

}  // namespace pages::accessibility
