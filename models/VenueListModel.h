#pragma once

#include "platform/DeviceInformation.h"
#include "platform/IdIndexedList.h"

#include <QAbstractListModel>
#include <QBrush>
#include <QList>
#include <QString>

#include <memory>

namespace models {

// The launch monitors of a venue: each with a check box (whether the run takes it) and the state
// the run last reported for it. Used on the user-interface thread only.
class VenueListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using Record = std::shared_ptr<platform::DeviceInformation>;
    // How a state reads: neither good nor bad (waiting, joining), done well, failed.
    enum class Tone { Neutral, Good, Bad };
    enum Role { StateRole = Qt::UserRole + 1, ToneRole };

    explicit VenueListModel(QObject* parent = nullptr);

    // A record is listed once; appending one with a listed id changes nothing.
    void Append(Record record);
    // Merges the change into the listed record with its id; false when none is listed.
    bool Update(const platform::DeviceInformationUpdate& update);
    bool Remove(const QString& id);
    void Clear();
    qsizetype Count() const { return rows_.Count(); }
    const Record& At(qsizetype row) const { return rows_.At(row)->record; }
    Record Find(const QString& id) const;

    void SetChecked(qsizetype row, bool checked);
    void SetAllChecked(bool checked);
    qsizetype CheckedCount() const { return checked_; }
    // The checked records, in the order of the list.
    QList<Record> Checked() const;
    // While a run holds the list, its check boxes cannot be changed.
    void SetCheckable(bool checkable);

    void SetState(const QString& id, const QString& state, Tone tone);
    void ClearStates();
    // The colours of the good and the bad tones; the neutral one is the view's text colour.
    void SetToneColours(const QBrush& good, const QBrush& bad);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
    void CheckedCountChanged(qsizetype checked);

private:
    struct Row {
        Record record;
        bool checked = false;
        QString state;
        Tone tone = Tone::Neutral;
        QString Id() const { return record->Id(); }
    };
    void Changed(qsizetype row);

    platform::IdIndexedList<Row> rows_;
    qsizetype checked_ = 0;
    bool checkable_ = true;
    QBrush good_;
    QBrush bad_;
};

}  // namespace models
