#pragma once

#include "models/WiFiNetworkDisplayBase.h"

#include <QAbstractListModel>
#include <QHash>
#include <QIcon>

#include <memory>
#include <vector>

namespace models {

// The observable list of network rows that the network list view shows. Insertions, removals
// and clearing raise the model's change signals; a row's change notification refreshes that row
// for the roles the property feeds. Used on the UI thread only.
class NetworkListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using Row = std::shared_ptr<WiFiNetworkDisplayBase>;

    // Qt::DisplayRole is the name, Qt::DecorationRole the signal-bar picture (a QIcon),
    // Qt::AccessibleTextRole a spoken description with the signal strength in words.
    enum Role {
        SecurityRole = Qt::UserRole + 1,  // SecuritySettings
        SignalRole,                       // Rssi
        BssidRole,
        ChannelCenterFrequencyRole,
        ConnectivityLevelRole,
        ImageAddressRole,  // WiFiImage's address
        RowRole,           // the row itself, as a Row
        SsidBytesRole,     // the name's own bytes (a QByteArray)
    };

    explicit NetworkListModel(QObject* parent = nullptr);
    ~NetworkListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    qsizetype Count() const { return qsizetype(rows_.size()); }
    Row At(qsizetype index) const;
    void Append(Row row);
    void Insert(qsizetype index, Row row);
    void RemoveAt(qsizetype index);
    void Clear();

    // "Home-WiFi, WPA2, signal 4 of 5 bars".
    static QString AccessibleDescription(const WiFiNetworkDisplayBase& row);
    static QList<int> RolesFor(const QString& propertyName);

private:
    // Where an entry stands, shared with its row's handler so that a change notification finds
    // its row directly; -1 once the entry has left the list.
    using Position = std::shared_ptr<qsizetype>;
    struct Entry {
        Row row;
        platform::EventToken token;
        Position position;
    };

    void Renumber(qsizetype from);
    void OnRowChanged(qsizetype position, const QString& propertyName);
    static QIcon IconFor(const BitmapImage& image);

    std::vector<Entry> rows_;
};

}  // namespace models

Q_DECLARE_METATYPE(models::NetworkListModel::Row)
