#pragma once

#include "platform/Event.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace models {

// A row's picture, named by its package address ("ms-appx:/Assets/secure_3bar.png"). Qt loads
// the same picture from ResourcePath() (":/Assets/secure_3bar.png"); QIcon picks up the @2x
// variant next to it by itself. Empty until a row sets it.
struct BitmapImage {
    QString UriSource;

    bool IsEmpty() const { return UriSource.isEmpty(); }
    QString ResourcePath() const;
    bool operator==(const BitmapImage&) const = default;
};

struct PropertyChangedEventArgs {
    QString PropertyName;
};

// One row of the network list. Change notifications are always posted to the UI thread and
// raised there later, never inside the call that announces them; handlers may be added and
// removed from any thread.
class WiFiNetworkDisplayBase : public std::enable_shared_from_this<WiFiNetworkDisplayBase> {
public:
    using PropertyChangedHandler =
        std::function<void(WiFiNetworkDisplayBase& sender, const PropertyChangedEventArgs& e)>;

    virtual ~WiFiNetworkDisplayBase();
    WiFiNetworkDisplayBase(const WiFiNetworkDisplayBase&) = delete;
    WiFiNetworkDisplayBase& operator=(const WiFiNetworkDisplayBase&) = delete;

    virtual QString Ssid() const = 0;
    // The name's own bytes, which the network is joined by: two rows may show one Ssid and
    // still be two networks.
    virtual QByteArray SsidBytes() const = 0;
    virtual QString Bssid() const = 0;
    virtual QString ChannelCenterFrequency() const = 0;
    virtual QString Rssi() const = 0;
    virtual QString SecuritySettings() const = 0;
    virtual QString ConnectivityLevel() const = 0;
    virtual BitmapImage WiFiImage() const = 0;

    // Signal strength as bars out of five, for the spoken description; 0 when not known.
    virtual int SignalBars() const { return 0; }

    platform::EventToken AddPropertyChanged(PropertyChangedHandler handler);
    void RemovePropertyChanged(platform::EventToken token);

protected:
    WiFiNetworkDisplayBase();

    // Only store the value: a row that changes a property announces it with OnPropertyChanged.
    virtual void SetConnectivityLevel(const QString& value) = 0;
    virtual void SetWiFiImage(const BitmapImage& value) = 0;

    // Posts the notification for `name` to the UI thread and returns at once.
    void OnPropertyChanged(const QString& name);

private:
    // Outlives the row for as long as a posted notification needs it, so a notification
    // announced from the constructor still reaches handlers that subscribe before it runs, and
    // one that runs after the row is gone does nothing.
    struct Notifier {
        platform::Event<WiFiNetworkDisplayBase&, const PropertyChangedEventArgs&> PropertyChanged;
        std::atomic<WiFiNetworkDisplayBase*> row{nullptr};
    };
    std::shared_ptr<Notifier> notifier_;
};

}  // namespace models
