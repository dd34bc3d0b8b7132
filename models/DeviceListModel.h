#pragma once

#include "models/BluetoothLEDeviceDisplay.h"
#include "platform/IdIndexedList.h"

#include <QAbstractListModel>
#include <QHash>

#include <memory>

namespace models {

// The observable list of discovery entries, presented to a view as an item model. Rows follow
// their entries' change notifications: each notification refreshes exactly the value it names,
// and an entry's Update, which names seven at once, refreshes its row once for all of them.
// Used on the user-interface thread only.
class DeviceListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using Entry = BluetoothLEDeviceDisplay;
    using EntryPtr = std::shared_ptr<Entry>;

    // Qt::DisplayRole is the name, Qt::DecorationRole the glyph (a QImage), Qt::AccessibleTextRole
    // the row as a screen reader says it.
    enum Role { IsPairedRole = Qt::UserRole + 1, IsConnectedRole, IsConnectableRole };

    explicit DeviceListModel(QObject* parent = nullptr);
    ~DeviceListModel() override;

    // An entry is listed at most once; appending a listed entry again changes nothing.
    void Append(EntryPtr entry);
    bool Remove(const EntryPtr& entry);
    // Empties the list with one reset notification.
    void Clear();

    qsizetype Count() const { return entries_.Count(); }
    const EntryPtr& At(qsizetype row) const { return entries_.At(row); }
    // The first entry whose record has this id, or none.
    EntryPtr Find(const QString& id) const { return entries_.Find(id); }
    const QList<EntryPtr>& Entries() const { return entries_.Items(); }

    // The roles a change notification of `propertyName` refreshes; empty for none, and every
    // role for an empty name.
    static const QList<int>& RolesFor(const QString& propertyName);
    // "QX-2210, not paired, not connected, connectable".
    static QString AccessibleDescription(const Entry& entry);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    // Where an entry is listed. Its handler holds it, so a notification finds the row without a
    // lookup; `row` is -1 once the entry has left the list.
    struct Slot {
        qsizetype row;
        platform::EventToken token = 0;
        qint64 glyph = 0;  // the image the row was last told of (QImage::cacheKey)
    };
    using SlotPtr = std::shared_ptr<Slot>;

    void Entry_PropertyChanged(Slot& slot, const Entry& entry, const QString& name);
    void Entry_Updated(const Slot& slot);
    void Refresh(const Slot& slot, const QList<int>& roles);
    void Detach(const EntryPtr& entry);

    platform::IdIndexedList<Entry> entries_;
    QHash<const Entry*, SlotPtr> slots_;
};

}  // namespace models
