/*
 * Derives the strings and picture of a network's list row from its stored name, quality and
 * security type. The text getters build their result on each call, while the picture and
 * connectivity text are kept in fields. Those two stay empty until Update runs, which stores each
 * before announcing it, so a handler that reads back gets the new value.
 */
#include "models/BleWiFiNetworkDisplay.h"

#include <QCoreApplication>

#include <algorithm>

namespace models {

// ssidBytes_ reads _ssid because the parameter has been moved from by then; _ssid must therefore
// stay declared before it.
BleWiFiNetworkDisplay::BleWiFiNetworkDisplay(QString ssid, int quality,
                                             protocol::BleWifiSecurityType security,
                                             std::optional<QByteArray> ssidBytes)
    : _ssid(std::move(ssid)),
      ssidBytes_(ssidBytes.value_or(_ssid.toUtf8())),
      _quality(quality),
      _security(security) {}

void BleWiFiNetworkDisplay::Update() {
    OnPropertyChanged(QStringLiteral("Ssid"));
    OnPropertyChanged(QStringLiteral("Bssid"));
    UpdateWiFiImage();
    SetConnectivityLevel(QStringLiteral("Not Connected"));
    OnPropertyChanged(QStringLiteral("ConnectivityLevel"));
}

void BleWiFiNetworkDisplay::UpdateWiFiImage() {
    SetWiFiImage(BitmapImage{SignalImageAddress(SignalBarsFor(_quality),
                                                _security != protocol::BleWifiSecurityType::None)});
    OnPropertyChanged(QStringLiteral("WiFiImage"));
}

int BleWiFiNetworkDisplay::SignalBarsFor(int quality) {
    return protocol::SignalBarsFor(quality);
}

QString BleWiFiNetworkDisplay::SignalImageAddress(int bars, bool secured) {
    return QStringLiteral("ms-appx:/Assets/%1_%2bar.png")
        .arg(secured ? QStringLiteral("secure") : QStringLiteral("open"))
        .arg(bars);
}

QString BleWiFiNetworkDisplay::ChannelCenterFrequency() const {
    return QStringLiteral("%1kHz").arg(0);
}

QString BleWiFiNetworkDisplay::Rssi() const {
    // The device reports a quality from 0 to 255, not a strength in dBm.
    return QCoreApplication::translate("models::BleWiFiNetworkDisplay", "quality %1 of 255")
        .arg(_quality);
}

QString BleWiFiNetworkDisplay::SecuritySettings() const {
    // The type's name is the lookup key, returned as is when no translation exists. The temporary
    // UTF-8 buffer lives until the call ends.
    return QCoreApplication::translate("protocol",
                                       protocol::SecurityTypeName(_security).toUtf8().constData());
}

}  // namespace models
