/*
 * Keeps a checkable list of device records, one row per id, each with a state text and a tone
 * beside the record. Changes to a row come in by id through Update and SetState, or by position
 * through SetChecked, which setData also uses for ticks made in a view. The checked_ tally is
 * stored rather than counted on demand, so whatever ticks, unticks or removes rows must adjust it
 * and then announce it with CheckedCountChanged.
 */
#include "models/VenueListModel.h"

#include <QCoreApplication>

namespace models {

VenueListModel::VenueListModel(QObject* parent) : QAbstractListModel(parent) {}

void VenueListModel::Append(Record record) {
    // A record whose id is already listed is ignored rather than merged, so Update, Remove and
    // SetState have a single row to act on for an id.
    if (!record || rows_.Find(record->Id())) {
        return;
    }
    const int row = int(rows_.Count());
    beginInsertRows({}, row, row);
    auto added = std::make_shared<Row>();
    added->record = std::move(record);
    rows_.Append(std::move(added));
    endInsertRows();
}

bool VenueListModel::Update(const platform::DeviceInformationUpdate& update) {
    const auto row = rows_.Find(update.Id());
    if (!row) {
        return false;
    }
    // The record changes before the signal goes out, because views read the new values back
    // through data in response.
    row->record->Update(update);
    Changed(rows_.IndexOf(row));
    return true;
}

bool VenueListModel::Remove(const QString& id) {
    const auto row = rows_.Find(id);
    if (!row) {
        return false;
    }
    const int at = int(rows_.IndexOf(row));
    beginRemoveRows({}, at, at);
    rows_.Remove(row);
    endRemoveRows();
    // The local shared pointer keeps the row readable after it has left the list. The tally is
    // announced only once the removal is complete, so a listener that calls Checked sees a list
    // that agrees with the number.
    if (row->checked) {
        --checked_;
        Q_EMIT CheckedCountChanged(checked_);
    }
    return true;
}

void VenueListModel::Clear() {
    beginResetModel();
    rows_.Clear();
    endResetModel();
    if (checked_ != 0) {
        checked_ = 0;
        Q_EMIT CheckedCountChanged(checked_);
    }
}

VenueListModel::Record VenueListModel::Find(const QString& id) const {
    const auto row = rows_.Find(id);
    return row ? row->record : Record{};
}

void VenueListModel::SetChecked(qsizetype at, bool checked) {
    Row& row = *rows_.At(at);
    // Leaving early on an unchanged tick keeps the tally right: ticking a ticked row twice would
    // otherwise count it twice. The position must be that of a listed row; it is not tested here.
    if (row.checked == checked) {
        return;
    }
    row.checked = checked;
    checked_ += checked ? 1 : -1;
    Changed(at);
    Q_EMIT CheckedCountChanged(checked_);
}

void VenueListModel::SetAllChecked(bool checked) {
    for (const auto& row : rows_.Items()) {
        row->checked = checked;
    }
    // The tally is set outright instead of stepped: with 5 rows of which 2 are ticked, ticking all
    // makes it 5. The count is announced even if it ends up the same.
    checked_ = checked ? rows_.Count() : 0;
    // An empty list has no first or last index to report.
    if (rows_.Count() > 0) {
        Q_EMIT dataChanged(index(0), index(int(rows_.Count()) - 1), {Qt::CheckStateRole});
    }
    Q_EMIT CheckedCountChanged(checked_);
}

QList<VenueListModel::Record> VenueListModel::Checked() const {
    QList<Record> checked;
    for (const auto& row : rows_.Items()) {
        if (row->checked) {
            checked.append(row->record);
        }
    }
    return checked;
}

// Only the item flags and what setData accepts depend on this; ticks already made and their tally
// are kept when it is turned off.
void VenueListModel::SetCheckable(bool checkable) {
    if (checkable_ == checkable) {
        return;
    }
    // The flags change for every row; views read them again on a layout change.
    Q_EMIT layoutAboutToBeChanged();
    checkable_ = checkable;
    Q_EMIT layoutChanged();
}

void VenueListModel::SetState(const QString& id, const QString& state, Tone tone) {
    const auto row = rows_.Find(id);
    // Repeating the same state and tone raises no signal, so callers may report a state as often
    // as they like. An id that is not listed is ignored.
    if (!row || (row->state == state && row->tone == tone)) {
        return;
    }
    row->state = state;
    row->tone = tone;
    Changed(rows_.IndexOf(row));
}

void VenueListModel::ClearStates() {
    for (const auto& row : rows_.Items()) {
        row->state.clear();
        row->tone = Tone::Neutral;
    }
    if (rows_.Count() > 0) {
        // No roles are named, since the state feeds the display text, the spoken text and the
        // colour as well as its own role.
        Q_EMIT dataChanged(index(0), index(int(rows_.Count()) - 1));
    }
}

void VenueListModel::SetToneColours(const QBrush& good, const QBrush& bad) {
    good_ = good;
    bad_ = bad;
    if (rows_.Count() > 0) {
        Q_EMIT dataChanged(index(0), index(int(rows_.Count()) - 1), {Qt::ForegroundRole});
    }
}

void VenueListModel::Changed(qsizetype row) {
    const QModelIndex at = index(int(row));
    // Without a role list, views treat the whole row as changed.
    Q_EMIT dataChanged(at, at);
}

int VenueListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.Count());
}

QVariant VenueListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Row& row = *rows_.At(index.row());
    QString name = row.record->Name();
    if (name.isEmpty()) {
        // Uses the translation context of DeviceListModel, so one translated text serves both
        // lists.
        name = QCoreApplication::translate("models::DeviceListModel", "(no name)");
    }
    switch (role) {
        case Qt::DisplayRole:
            // An em dash reads as a pause, not as a word.
            return row.state.isEmpty() ? name : name + QStringLiteral(" \u2014 ") + row.state;
        case Qt::AccessibleTextRole:
            return row.state.isEmpty() ? name : name + QStringLiteral(", ") + row.state;
        case Qt::CheckStateRole:
            return row.checked ? Qt::Checked : Qt::Unchecked;
        case Qt::ForegroundRole:
            // A default-made QBrush has the style NoBrush. Until a colour is set, the role stays
            // empty and the view draws the text in its own colour.
            if (row.tone == Tone::Good && good_.style() != Qt::NoBrush) {
                return good_;
            }
            if (row.tone == Tone::Bad && bad_.style() != Qt::NoBrush) {
                return bad_;
            }
            return {};
        case StateRole:
            return row.state;
        case ToneRole:
            return int(row.tone);
        default:
            return {};
    }
}

bool VenueListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !checkable_ ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return false;
    }
    // Only Qt::Checked ticks the row; Qt::PartiallyChecked counts as unticked. The result is true
    // even when the tick was already as asked.
    SetChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags VenueListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (checkable_) {
        flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

}  // namespace models
