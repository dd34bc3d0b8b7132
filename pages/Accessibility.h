#pragma once

#include <QString>

#include <functional>

class QAbstractItemView;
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
// For tests, which run without a screen reader: `observer` sees the text of every announcement
// made from now on, whether or not one listens. None to stop.
void ObserveAnnouncements(std::function<void(const QString& text)> observer);

// Qt 6.4 reports an item view's current row as focused even while focus is elsewhere, so a
// screen reader hears a row as focused that is not. While the view is unfocused it keeps no
// current row; the row comes back with focus. Selection is not touched.
void ClearCurrentRowWhileUnfocused(QAbstractItemView* view);

// The caption a form layout shows beside `field` ("Wi-Fi status:"), or an empty text.
QString CaptionOf(const QWidget* field);

}  // namespace pages::accessibility
