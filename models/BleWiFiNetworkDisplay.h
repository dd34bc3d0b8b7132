#pragma once

#include "models/WiFiNetworkDisplayBase.h"
#include "protocol/WifiTypes.h"

#include <QByteArray>

#include <optional>

namespace models {

// An access point reported by the launch monitor: only a name, a quality number and a security
// type are known, and every shown property is derived from them.
class BleWiFiNetworkDisplay final : public WiFiNetworkDisplayBase {
public:
    // Stores the values; announces nothing. The name's bytes are its UTF-8 unless given: those
    // the device listed it with, which two rows that show alike may differ in.
    BleWiFiNetworkDisplay(QString ssid, int quality, protocol::BleWifiSecurityType security,
                          std::optional<QByteArray> ssidBytes = std::nullopt);

    // Refreshes the whole row: "Ssid", "Bssid", the picture, then "Not Connected".
    void Update();
    void UpdateWiFiImage();

    // Quality / 20, kept within 1..5.
    static int SignalBarsFor(int quality);
    // "ms-appx:/Assets/secure_{bars}bar.png", with the padlock; "open_{bars}bar.png", without it,
    // for a network that has no security.
    static QString SignalImageAddress(int bars, bool secured);

    QString Ssid() const override { return _ssid; }
    QByteArray SsidBytes() const override { return ssidBytes_; }
    // No hardware address is reported; the name stands in for it.
    QString Bssid() const override { return _ssid; }
    QString ChannelCenterFrequency() const override;
    QString Rssi() const override;
    QString SecuritySettings() const override;
    QString ConnectivityLevel() const override { return connectivityLevel_; }
    BitmapImage WiFiImage() const override { return wiFiImage_; }
    int SignalBars() const override { return SignalBarsFor(_quality); }

    int Quality() const { return _quality; }
    protocol::BleWifiSecurityType Security() const { return _security; }

protected:
    void SetConnectivityLevel(const QString& value) override { connectivityLevel_ = value; }
    void SetWiFiImage(const BitmapImage& value) override { wiFiImage_ = value; }

private:
    QString _ssid;
    QByteArray ssidBytes_;
    int _quality;
    protocol::BleWifiSecurityType _security;
    QString connectivityLevel_;
    BitmapImage wiFiImage_;
};

}  // namespace models
