#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

namespace models {

// A list of shared items in insertion order, searchable by the items' Id() as if walked from the
// front: Find gives the first item with that id. The id index keeps lookups cheap when hundreds
// of devices report at once. An item's id must not change while it is listed.
template <typename T>
class IdIndexedList {
public:
    using Item = std::shared_ptr<T>;

    void Append(Item item) {
        Bucket& bucket = byId_[item->Id()];
        if (bucket.first) {
            bucket.more.append(item);
        } else {
            bucket.first = item;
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
            if (bucket->more.isEmpty()) {
                byId_.erase(bucket);
            } else {
                bucket->first = bucket->more.takeFirst();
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
    }

    Item Find(const QString& id) const {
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

    QList<Item> items_;
    QHash<QString, Bucket> byId_;
};

}  // namespace models
