#include "models/DeviceListModel.h"

#include <QCoreApplication>

namespace models {

DeviceListModel::DeviceListModel(QObject* parent) : QAbstractListModel(parent) {}

DeviceListModel::~DeviceListModel() {
    // Entries may outlive the list (a glyph load holds its entry), so they must forget it.
    for (const EntryPtr& entry : entries_.Items()) {
        Detach(entry);
    }
}

void DeviceListModel::Append(EntryPtr entry) {
    if (!entry || slots_.contains(entry.get())) {
        return;
    }
    const int row = int(entries_.Count());
    beginInsertRows({}, row, row);
    auto slot = std::make_shared<Slot>(Slot{row});
    slot->glyph = entry->GlyphBitmapImage().cacheKey();
    // A busy discovery updates thousands of entries a second, almost all of them off screen:
    // one dataChanged an update, not one for each of the four values it names that a row shows.
    slot->token = entry->PropertyChanged.Add([this, slot](Entry* changed, const QString& name) {
        if (!changed->Updating()) {
            Entry_PropertyChanged(*slot, *changed, name);
        } else if (changed->EndsUpdate(name)) {
            Entry_Updated(*slot);
        }
    });
    slots_.insert(entry.get(), std::move(slot));
    entries_.Append(std::move(entry));
    endInsertRows();
}

bool DeviceListModel::Remove(const EntryPtr& entry) {
    const auto slot = slots_.constFind(entry.get());
    if (slot == slots_.cend()) {
        return false;
    }
    const int row = int((*slot)->row);
    beginRemoveRows({}, row, row);
    Detach(entry);
    slots_.remove(entry.get());
    entries_.Remove(entry);
    for (qsizetype i = row; i < entries_.Count(); ++i) {
        slots_.value(entries_.At(i).get())->row = i;
    }
    endRemoveRows();
    return true;
}

void DeviceListModel::Clear() {
    beginResetModel();
    for (const EntryPtr& entry : entries_.Items()) {
        Detach(entry);
    }
    slots_.clear();
    entries_.Clear();
    endResetModel();
}

void DeviceListModel::Detach(const EntryPtr& entry) {
    if (const SlotPtr slot = slots_.value(entry.get())) {
        entry->PropertyChanged.Remove(slot->token);
        slot->row = -1;  // a raise already under way may still call its handler
    }
}

const QList<int>& DeviceListModel::RolesFor(const QString& propertyName) {
    // The lists are made once and handed out shared: an update announces seven values, and a
    // busy discovery updates thousands of times a second.
    static const QList<int> all{Qt::DecorationRole, IsPairedRole, IsConnectedRole,
                                IsConnectableRole, Qt::DisplayRole};
    if (propertyName.isEmpty()) {  // an empty name announces every value
        return all;
    }
    // Looked through by length first: cheaper than hashing the name, eight times an update.
    static const std::pair<QString, QList<int>> roles[] = {
        {QStringLiteral("GlyphBitmapImage"), {Qt::DecorationRole}},
        {QStringLiteral("IsPaired"), {IsPairedRole}},
        {QStringLiteral("IsConnected"), {IsConnectedRole}},
        {QStringLiteral("IsConnectable"), {IsConnectableRole}},
        {QStringLiteral("Name"), {Qt::DisplayRole}},
    };
    for (const auto& [name, refreshed] : roles) {
        if (name.size() == propertyName.size() && name == propertyName) {
            return refreshed;
        }
    }
    static const QList<int> none;
    return none;
}

void DeviceListModel::Entry_PropertyChanged(Slot& slot, const Entry& entry, const QString& name) {
    const QList<int>& roles = RolesFor(name);
    if (roles.contains(Qt::DecorationRole)) {
        // A device sends the same glyph with every update, and its entry then keeps the image it
        // has: a load that ends with the image the row shows changes nothing on it.
        const qint64 glyph = entry.GlyphBitmapImage().cacheKey();
        if (glyph == slot.glyph && roles.size() == 1) {
            return;
        }
        slot.glyph = glyph;
    }
    Refresh(slot, roles);
}

void DeviceListModel::Entry_Updated(const Slot& slot) {
    // What the seven notifications of an update refresh, together, in their order.
    static const QList<int> roles = [] {
        QList<int> all;
        for (const QString& name : Entry::UpdatedProperties()) {
            for (const int role : RolesFor(name)) {
                if (!all.contains(role)) {
                    all.append(role);
                }
            }
        }
        return all;
    }();
    Refresh(slot, roles);
}

void DeviceListModel::Refresh(const Slot& slot, const QList<int>& roles) {
    if (roles.isEmpty() || slot.row < 0) {
        return;
    }
    // A listed row is a valid index: made without asking for the row count.
    const QModelIndex at = createIndex(int(slot.row), 0);
    Q_EMIT dataChanged(at, at, roles);
}

int DeviceListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(entries_.Count());
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Entry& entry = *entries_.At(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return entry.Name();
        case Qt::DecorationRole:
            return entry.GlyphBitmapImage().isNull() ? QVariant{}
                                                     : QVariant(entry.GlyphBitmapImage());
        case IsPairedRole:
            return entry.IsPaired();
        case IsConnectedRole:
            return entry.IsConnected();
        case IsConnectableRole:
            return entry.IsConnectable();
        case Qt::AccessibleTextRole:
            return AccessibleDescription(entry);
        default:
            return {};
    }
}

QString DeviceListModel::AccessibleDescription(const Entry& entry) {
    // What the row shows, in words a screen reader says well.
    return QStringLiteral("%1, %2, %3, %4")
        .arg(entry.Name().isEmpty()
                 ? QCoreApplication::translate("models::DeviceListModel", "(no name)")
                 : entry.Name(),
             entry.IsPaired()
                 ? QCoreApplication::translate("models::DeviceListModel", "paired")
                 : QCoreApplication::translate("models::DeviceListModel", "not paired"),
             entry.IsConnected()
                 ? QCoreApplication::translate("models::DeviceListModel", "connected")
                 : QCoreApplication::translate("models::DeviceListModel", "not connected"),
             entry.IsConnectable()
                 ? QCoreApplication::translate("models::DeviceListModel", "connectable")
                 : QCoreApplication::translate("models::DeviceListModel", "not connectable"));
}

QHash<int, QByteArray> DeviceListModel::roleNames() const {
    return {{Qt::DisplayRole, "Name"},
            {Qt::DecorationRole, "GlyphBitmapImage"},
            {IsPairedRole, "IsPaired"},
            {IsConnectedRole, "IsConnected"},
            {IsConnectableRole, "IsConnectable"}};
}

}  // namespace models
