/*
 * Presents network rows to Qt views and turns each row's change notifications into dataChanged for
 * the matching roles. Every insertion registers a handler on the row and gives that handler a
 * shared position, which is how a notification reaches the right index without a search. Insert,
 * RemoveAt and Clear therefore have to keep three things in step: the vector, the positions and
 * the handler registrations. Reads go through data, which asks the row for its current value each
 * time, so no copy here can become stale.
 */
#include "models/NetworkListModel.h"

#include <QCoreApplication>

#include "models/Assets.h"

#include <QPointer>

namespace models {

NetworkListModel::NetworkListModel(QObject* parent) : QAbstractListModel(parent) {
    LoadAssets();
}

// Rows are shared and may outlive the model, so their handlers are taken off here. The positions
// can stay as they are: a notification that still arrives finds its QPointer null and does
// nothing.
NetworkListModel::~NetworkListModel() {
    for (const Entry& entry : rows_) {
        entry.row->RemovePropertyChanged(entry.token);
    }
}

int NetworkListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant NetworkListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Row& row = rows_[size_t(index.row())].row;
    switch (role) {
        case Qt::DisplayRole:
            return row->Ssid();
        case Qt::DecorationRole: {
            const QIcon icon = IconFor(row->WiFiImage());
            return icon.isNull() ? QVariant() : QVariant(icon);
        }
        case Qt::AccessibleTextRole:
            return AccessibleDescription(*row);
        case SecurityRole:
            return row->SecuritySettings();
        case SignalRole:
            return row->Rssi();
        case BssidRole:
            return row->Bssid();
        case ChannelCenterFrequencyRole:
            return row->ChannelCenterFrequency();
        case ConnectivityLevelRole:
            return row->ConnectivityLevel();
        case ImageAddressRole:
            return row->WiFiImage().UriSource;
        // Hands out the shared pointer itself, so whoever holds the returned value also keeps the
        // row alive after it leaves the list.
        case RowRole:
            return QVariant::fromValue(row);
        case SsidBytesRole:
            return row->SsidBytes();
        default:
            return {};
    }
}

QHash<int, QByteArray> NetworkListModel::roleNames() const {
    // Starts from the inherited names so that the standard roles keep theirs.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert({{SecurityRole, "securitySettings"},
                  {SignalRole, "rssi"},
                  {BssidRole, "bssid"},
                  {ChannelCenterFrequencyRole, "channelCenterFrequency"},
                  {ConnectivityLevelRole, "connectivityLevel"},
                  {ImageAddressRole, "wiFiImage"},
                  {RowRole, "row"},
                  {SsidBytesRole, "ssidBytes"}});
    return names;
}

// Gives a null Row for an index outside the list, so callers must test the result.
NetworkListModel::Row NetworkListModel::At(qsizetype index) const {
    return index >= 0 && index < Count() ? rows_[size_t(index)].row : Row();
}

void NetworkListModel::Append(Row row) {
    Insert(Count(), std::move(row));
}

void NetworkListModel::Insert(qsizetype index, Row row) {
    Q_ASSERT(row);
    // An index out of range is moved to the nearest end: with three rows, 9 appends at 3 and -1
    // inserts at 0.
    index = std::clamp<qsizetype>(index, 0, Count());
    auto position = std::make_shared<qsizetype>(index);
    // The model may be gone, or the handler removed, by the time a posted notification runs.
    const auto token =
        row->AddPropertyChanged([self = QPointer<NetworkListModel>(this), position](
                                    WiFiNetworkDisplayBase&, const PropertyChangedEventArgs& e) {
            if (self && *position >= 0) {
                self->OnRowChanged(*position, e.PropertyName);
            }
        });
    beginInsertRows(QModelIndex(), int(index), int(index));
    rows_.insert(rows_.begin() + index, Entry{std::move(row), token, std::move(position)});
    // The new entry already holds its own position, so numbering starts after it. Inserting at 1
    // in a list of three moves the old positions 1 and 2 to 2 and 3.
    Renumber(index + 1);
    endInsertRows();
}

void NetworkListModel::RemoveAt(qsizetype index) {
    if (index < 0 || index >= Count()) {
        return;
    }
    beginRemoveRows(QModelIndex(), int(index), int(index));
    // The copy keeps the row, its token and its position usable after the erase. Setting the
    // position to -1 silences a notification that is already on its way, which removing the
    // handler alone might not stop.
    const Entry entry = rows_[size_t(index)];
    rows_.erase(rows_.begin() + index);
    *entry.position = -1;
    entry.row->RemovePropertyChanged(entry.token);
    Renumber(index);
    endRemoveRows();
}

void NetworkListModel::Clear() {
    beginResetModel();
    std::vector<Entry> removed;
    // Emptying the vector first means the list already counts zero rows while handlers are
    // removed; the entries themselves are released only after the reset has ended.
    removed.swap(rows_);
    for (const Entry& entry : removed) {
        *entry.position = -1;
        entry.row->RemovePropertyChanged(entry.token);
    }
    endResetModel();
}

void NetworkListModel::Renumber(qsizetype from) {
    for (qsizetype i = from; i < Count(); ++i) {
        *rows_[size_t(i)].position = i;
    }
}

QString NetworkListModel::AccessibleDescription(const WiFiNetworkDisplayBase& row) {
    QString text = row.Ssid() + QStringLiteral(", ") + row.SecuritySettings();
    // With zero bars the signal part is left out, giving for example "Home-WiFi, WPA2".
    if (const int bars = row.SignalBars(); bars > 0) {
        text += QCoreApplication::translate("models::NetworkListModel", ", signal %1 of 5 bars")
                    .arg(bars);
    }
    return text;
}

QList<int> NetworkListModel::RolesFor(const QString& propertyName) {
    static const QHash<QString, QList<int>> roles{
        {QStringLiteral("Ssid"), {Qt::DisplayRole, Qt::AccessibleTextRole}},
        {QStringLiteral("Bssid"), {BssidRole}},
        {QStringLiteral("ChannelCenterFrequency"), {ChannelCenterFrequencyRole}},
        {QStringLiteral("Rssi"), {SignalRole}},
        {QStringLiteral("SecuritySettings"), {SecurityRole, Qt::AccessibleTextRole}},
        {QStringLiteral("ConnectivityLevel"), {ConnectivityLevelRole}},
        {QStringLiteral("WiFiImage"), {Qt::DecorationRole, ImageAddressRole}},
    };
    // An unknown or empty name refreshes every role.
    return roles.value(propertyName);
}

void NetworkListModel::OnRowChanged(qsizetype position, const QString& propertyName) {
    const QModelIndex changed = index(int(position));
    // An empty role list tells views that any role may have changed, which is what makes the
    // fallback in RolesFor work.
    Q_EMIT dataChanged(changed, changed, RolesFor(propertyName));
}

QIcon NetworkListModel::IconFor(const BitmapImage& image) {
    return image.IsEmpty() ? QIcon() : AssetIcon(image.ResourcePath());
}

}  // namespace models
