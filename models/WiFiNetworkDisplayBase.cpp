#include "models/WiFiNetworkDisplayBase.h"

#include "platform/CoreDispatcher.h"

namespace models {

QString BitmapImage::ResourcePath() const {
    static const QString scheme = QStringLiteral("ms-appx:");
    if (!UriSource.startsWith(scheme)) {
        return UriSource;
    }
    qsizetype start = scheme.size();
    while (start < UriSource.size() && UriSource[start] == QLatin1Char('/')) {
        ++start;
    }
    return QStringLiteral(":/") + UriSource.mid(start);
}

WiFiNetworkDisplayBase::WiFiNetworkDisplayBase() : notifier_(std::make_shared<Notifier>()) {
    notifier_->row.store(this);
}

WiFiNetworkDisplayBase::~WiFiNetworkDisplayBase() {
    notifier_->row.store(nullptr);
}

platform::EventToken WiFiNetworkDisplayBase::AddPropertyChanged(PropertyChangedHandler handler) {
    return notifier_->PropertyChanged.Add(std::move(handler));
}

void WiFiNetworkDisplayBase::RemovePropertyChanged(platform::EventToken token) {
    notifier_->PropertyChanged.Remove(token);
}

void WiFiNetworkDisplayBase::OnPropertyChanged(const QString& name) {
    // Posted even on the UI thread, so no handler ever runs inside a row's own change.
    platform::CoreDispatcher::Main()->RunAsync(
        platform::CoreDispatcherPriority::Normal, [notifier = notifier_, name] {
            WiFiNetworkDisplayBase* row = notifier->row.load();
            if (!row) {
                return;
            }
            // A handler may drop the last owner of the row (a cleared list); keep it for the
            // remaining handlers.
            const auto keepAlive = row->weak_from_this().lock();
            notifier->PropertyChanged.Raise(*row, PropertyChangedEventArgs{name});
        });
}

}  // namespace models
