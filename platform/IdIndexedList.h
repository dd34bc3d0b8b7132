#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

namespace platform {

// A list of shared items in insertion order, searchable by the items' Id() as if walked from the
// front: Find gives the first item with that id. The id index keeps lookups cheap when hundreds
// of devices report at once. An item's id must not change while it is listed.
template <typename T>
class IdIndexedList {
public:
    using Item = std::shared_ptr<T>;

    void Append(Item item) {
        const QString id = item->Id();
        Bucket& bucket = byId_[id];
        if (bucket.first) {
            bucket.more.append(item);
        } else {
            bucket.first = item;
            IndexAddress(id, item);
        }
        items_.append(std::move(item));
    }

    // Removes the first occurrence of this very item; false when it is not listed.
    bool Remove(const Item& item) {
        const qsizetype at = items_.indexOf(item);
        if (at < 0) {
            return false;
        }
        auto bucket = byId_.find(item->Id());
        // Occurrences of the item keep their list order in its bucket, so the first one there is
        // the one removed from the list.
        if (bucket->first == item) {
            UnindexAddress(item->Id(), item);
            if (bucket->more.isEmpty()) {
                byId_.erase(bucket);
            } else {
                bucket->first = bucket->more.takeFirst();
                IndexAddress(bucket->first->Id(), bucket->first);
            }
        } else {
            bucket->more.removeOne(item);
        }
        items_.removeAt(at);
        return true;
    }

    void Clear() {
        items_.clear();
        byId_.clear();
        byAddress_.clear();
    }

    Item Find(const QString& id) const {
        if (const auto hit = byAddress_.constFind(id.constData());
            hit != byAddress_.cend() && hit->size == id.size()) {
            return hit->first;
        }
        const auto bucket = byId_.constFind(id);
        return bucket == byId_.cend() ? Item{} : bucket->first;
    }

    const QList<Item>& Items() const { return items_; }
    qsizetype Count() const { return items_.size(); }
    qsizetype IndexOf(const Item& item) const { return items_.indexOf(item); }
    const Item& At(qsizetype i) const { return items_.at(i); }

private:
    // The first item with an id sits in the bucket itself: ids are almost always unique, and a
    // busy discovery looks one up for every report.
    struct Bucket {
        Item first;
        QList<Item> more;  // later items with the same id, in list order
    };

    // A platform that hands out one string per device reports its events with the very string the
    // item was listed under. Such an id is found by the address of its characters, without
    // hashing or comparing them: the first item of each id keeps its characters alive (and
    // unchanged) while it is listed, so a string at the same address with the same length holds
    // the same id.
    struct Addressed {
        qsizetype size;
        Item first;
    };
    void IndexAddress(const QString& id, const Item& first) {
        if (!byAddress_.contains(id.constData())) {
            byAddress_.insert(id.constData(), Addressed{id.size(), first});
        }
    }
    void UnindexAddress(const QString& id, const Item& first) {
        if (const auto hit = byAddress_.constFind(id.constData());
            hit != byAddress_.cend() && hit->first == first) {
            byAddress_.erase(hit);
        }
    }

    QList<Item> items_;
    QHash<QString, Bucket> byId_;
    QHash<const QChar*, Addressed> byAddress_;
};

}  // namespace platform
