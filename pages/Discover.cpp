#include "pages/Discover.h"

#include "pages/Accessibility.h"
#include "pages/Configure.h"
#include "pages/MainPage.h"
#include "platform/Bluetooth.h"
#include "platform/PlatformException.h"
#include "ui_Discover.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QStaticText>
#include <QStyledItemDelegate>

#include <utility>

namespace pages {
namespace {

using models::BluetoothLEDeviceDisplay;
using models::DeviceListModel;

// Bluetooth LE association endpoints, with the two flags the list shows.
const QString kAqsFilter =
    QStringLiteral("(System.Devices.Aep.ProtocolId:=\"{bb7bb05e-5972-42b5-94fc-76eaa7084d49}\")");
const QStringList kRequestedProperties{platform::DeviceProperty::DeviceAddress,
                                       platform::DeviceProperty::IsConnected,
                                       platform::DeviceProperty::IsConnectable};

// Draws one entry: the glyph, the name (always plain text: it comes from the device) and the
// three flags underneath. A crowded venue repaints the visible rows hundreds of times a second
// while their values barely change, so laid-out texts and scaled glyphs are kept between paints.
class DeviceItemDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        background.icon = {};
        background.features &= ~QStyleOptionViewItem::HasDecoration;
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

        // Compared with a flag as well: a default font equals the application's font.
        if (!fontsSet_ || option.font != font_) {
            fontsSet_ = true;
            font_ = option.font;
            boldFont_ = option.font;
            boldFont_.setBold(true);
            texts_.clear();
        }
        const int pad = Padding(option);
        const int glyphSide = GlyphSide(option);
        const QRect glyphRect(option.rect.left() + pad,
                              option.rect.top() + (option.rect.height() - glyphSide) / 2, glyphSide,
                              glyphSide);
        painter->save();
        if (const QPixmap glyph = Glyph(index.data(Qt::DecorationRole).value<QImage>(), glyphSide,
                                        painter->device()->devicePixelRatioF());
            !glyph.isNull()) {
            painter->drawPixmap(glyphRect.topLeft(), glyph);
        } else {
            painter->setPen(Qt::NoPen);
            painter->setBrush(option.palette.color(QPalette::Mid));
            painter->drawEllipse(glyphRect.adjusted(2, 2, -2, -2));
        }

        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorRole textRole = selected ? QPalette::HighlightedText : QPalette::Text;
        const QRect textRect = option.rect.adjusted(glyphRect.right() + pad, pad, -pad, -pad);
        QString name = index.data(Qt::DisplayRole).toString();
        if (name.isEmpty()) {
            name = noName_;
        }
        painter->setFont(boldFont_);
        painter->setPen(option.palette.color(QPalette::Active, textRole));
        painter->drawStaticText(textRect.topLeft(), Text(name, true, textRect.width()));

        const QString flags =
            flagsFormat_.arg(BoolText(index.data(DeviceListModel::IsPairedRole).toBool()),
                             BoolText(index.data(DeviceListModel::IsConnectedRole).toBool()),
                             BoolText(index.data(DeviceListModel::IsConnectableRole).toBool()));
        painter->setFont(font_);
        if (!selected) {
            painter->setPen(option.palette.color(QPalette::Active, QPalette::PlaceholderText));
        }
        painter->drawStaticText(
            textRect.topLeft() + QPoint(0, QFontMetrics(boldFont_).height() + pad / 2),
            Text(flags, false, textRect.width()));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        const int pad = Padding(option);
        const QFontMetrics metrics(option.font);
        const int textHeight = 2 * metrics.height() + pad / 2;
        return {metrics.averageCharWidth() * 50, std::max(textHeight, GlyphSide(option)) + 2 * pad};
    }

private:
    static int Padding(const QStyleOptionViewItem& option) {
        return std::max(4, option.fontMetrics.height() / 3);
    }
    static int GlyphSide(const QStyleOptionViewItem& option) {
        return 2 * option.fontMetrics.height();
    }

    // The text elided to `width` and laid out once. Plain text: names come from devices.
    const QStaticText& Text(const QString& text, bool bold, int width) const {
        const Key key{text, bold, width};
        if (auto found = texts_.constFind(key); found != texts_.cend()) {
            return *found;
        }
        if (texts_.size() >= kCacheLimit) {
            texts_.clear();
        }
        const QFont& font = bold ? boldFont_ : font_;
        QStaticText laidOut(QFontMetrics(font).elidedText(text, Qt::ElideRight, width));
        laidOut.setTextFormat(Qt::PlainText);
        laidOut.setPerformanceHint(QStaticText::AggressiveCaching);
        laidOut.prepare(QTransform(), font);
        return *texts_.insert(key, laidOut);
    }

    // The glyph scaled to the row once per image (an entry's image is replaced, never changed).
    QPixmap Glyph(const QImage& image, int side, qreal ratio) const {
        if (image.isNull()) {
            return {};
        }
        const GlyphKey key{image.cacheKey(), side, ratio};
        if (auto found = glyphs_.constFind(key); found != glyphs_.cend()) {
            return *found;
        }
        if (glyphs_.size() >= kCacheLimit) {
            glyphs_.clear();
        }
        const int pixels = qRound(side * ratio);
        QPixmap scaled = QPixmap::fromImage(
            image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        scaled.setDevicePixelRatio(ratio);
        return *glyphs_.insert(key, scaled);
    }

    struct Key {
        QString text;
        bool bold;
        int width;
        bool operator==(const Key&) const = default;
        friend size_t qHash(const Key& key, size_t seed = 0) {
            return qHashMulti(seed, key.text, key.bold, key.width);
        }
    };
    struct GlyphKey {
        qint64 image;
        int side;
        qreal ratio;
        bool operator==(const GlyphKey&) const = default;
        friend size_t qHash(const GlyphKey& key, size_t seed = 0) {
            return qHashMulti(seed, key.image, key.side, key.ratio);
        }
    };
    static constexpr qsizetype kCacheLimit = 4096;

    const QString& BoolText(bool value) const { return value ? true_ : false_; }

    // Translated once per list rather than on every paint.
    const QString noName_ = QCoreApplication::translate("pages::Discover", "(no name)");
    const QString flagsFormat_ = QCoreApplication::translate(
        "pages::Discover", "Paired: %1    Connected: %2    Connectable: %3");
    const QString true_ = QCoreApplication::translate("pages::Discover", "True");
    const QString false_ = QCoreApplication::translate("pages::Discover", "False");

    mutable bool fontsSet_ = false;
    mutable QFont font_;
    mutable QFont boldFont_;
    mutable QHash<Key, QStaticText> texts_;
    mutable QHash<GlyphKey, QPixmap> glyphs_;
};

}  // namespace

Discover::Discover() : rootPage(MainPage::Current) {
    InitializeComponent();
}

Discover::~Discover() {
    // A page dropped without being left (the window closing) must not leave a watcher running.
    StopBleDeviceWatcher();
}

void Discover::InitializeComponent() {
    if (_contentLoaded) {
        return;
    }
    _contentLoaded = true;
    ui_ = std::make_unique<Ui::Discover>();
    ui_->setupUi(this);
    ResultsListView = ui_->ResultsListView;
    EnumerateButton = ui_->EnumerateButton;
    ConfigureButton = ui_->ConfigureButton;
    BusyIndicator = ui_->BusyIndicator;

    ResultsListView->setModel(&ShownDevices);
    ResultsListView->setItemDelegate(new DeviceItemDelegate(ResultsListView));
    connect(EnumerateButton, &QPushButton::clicked, this, &Discover::EnumerateButton_Click);
    connect(ConfigureButton, &QPushButton::clicked, this, &Discover::ConfigureButton_Click);
    // A reset or a removed row drops the selection without a selection change.
    connect(ResultsListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Discover::UpdateConfigureButton);
    connect(&ShownDevices, &QAbstractItemModel::rowsRemoved, this,
            &Discover::UpdateConfigureButton);
    connect(&ShownDevices, &QAbstractItemModel::modelReset, this, &Discover::UpdateConfigureButton);
    UpdateConfigureButton();
    accessibility::ClearCurrentRowWhileUnfocused(ResultsListView);
    // Return or a double-click on a row does what the configure button does, with that row.
    connect(ResultsListView, &QAbstractItemView::activated, this, [this](const QModelIndex& row) {
        ResultsListView->setCurrentIndex(row);
        ConfigureButton->click();
    });
}

void Discover::OnNavigatedTo(NavigationEventArgs&) {
    // Keyboard and screen-reader users start where the work starts, once the page is in its
    // window (at start-up the root page is placed there after this page's arrival).
    // Queued on the page itself, so it neither keeps the page alive nor outlives it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            QWidget* first = ShownDevices.Count() > 0 ? static_cast<QWidget*>(ResultsListView)
                                                      : static_cast<QWidget*>(EnumerateButton);
            first->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

void Discover::SetBusy(bool busy) {
    isBusy = busy;
    UpdateBusyIndicator();
}

void Discover::UpdateBusyIndicator() {
    BusyIndicator->setVisible(isBusy || deviceWatcher);
}

void Discover::UpdateConfigureButton() {
    ConfigureButton->setEnabled(SelectedEntry() != nullptr);
}

bool Discover::IsLaunchMonitorName(const QString& name) {
    return name.contains(NameMark, Qt::CaseSensitive);
}

void Discover::NotifyUser(const QString& message, NotifyType type) {
    if (rootPage) {
        rootPage->NotifyUser(message, type);
    }
}

// --- Watcher ------------------------------------------------------------------------------

void Discover::StartBleDeviceWatcher() {
    deviceWatcher = platform::DeviceInformation::CreateWatcher(
        kAqsFilter, kRequestedProperties, platform::DeviceInformationKind::AssociationEndpoint);

    // The handlers hold the page weakly: a detached handler may still be running on a watcher
    // thread while the page goes.
    const std::weak_ptr<Page> weak = weak_from_this();
    auto page = [weak] {
        return std::static_pointer_cast<Discover>(weak.lock());
    };
    watcherTokens_ = {
        deviceWatcher->Added.Add([page](Sender sender, Record info) {
            if (auto self = page()) {
                self->DeviceWatcher_Added(std::move(sender), std::move(info));
            }
        }),
        deviceWatcher->Updated.Add([page](Sender sender, RecordUpdate update) {
            if (auto self = page()) {
                self->DeviceWatcher_Updated(std::move(sender), std::move(update));
            }
        }),
        deviceWatcher->Removed.Add([page](Sender sender, RecordUpdate update) {
            if (auto self = page()) {
                self->DeviceWatcher_Removed(std::move(sender), std::move(update));
            }
        }),
        deviceWatcher->EnumerationCompleted.Add([page](Sender sender) {
            if (auto self = page()) {
                self->DeviceWatcher_EnumerationCompleted(std::move(sender));
            }
        }),
        deviceWatcher->Stopped.Add([page](Sender sender) {
            if (auto self = page()) {
                self->DeviceWatcher_Stopped(std::move(sender));
            }
        }),
    };

    KnownDevices.Clear();
    ShownDevices.Clear();
    // Nameless records stay: a device seen nameless before may be named in this run.

    deviceWatcher->Start();
    UpdateBusyIndicator();
}

void Discover::StopBleDeviceWatcher() {
    if (!deviceWatcher) {
        return;
    }
    deviceWatcher->Added.Remove(watcherTokens_[0]);
    deviceWatcher->Updated.Remove(watcherTokens_[1]);
    deviceWatcher->Removed.Remove(watcherTokens_[2]);
    deviceWatcher->EnumerationCompleted.Remove(watcherTokens_[3]);
    deviceWatcher->Stopped.Remove(watcherTokens_[4]);
    try {
        deviceWatcher->Stop();
    } catch (const platform::PlatformException&) {
        // The platform refuses to stop a watcher it has ended itself; either way it is done.
    }
    deviceWatcher.reset();
    UpdateBusyIndicator();
}

void Discover::DeviceWatcher_Added(Sender sender, Record deviceInfo) {
    Post([this, sender, deviceInfo] { OnAdded(sender, deviceInfo); });
}

void Discover::DeviceWatcher_Updated(Sender sender, RecordUpdate deviceInfoUpdate) {
    Post([this, sender, deviceInfoUpdate] { OnUpdated(sender, deviceInfoUpdate); });
}

void Discover::DeviceWatcher_Removed(Sender sender, RecordUpdate deviceInfoUpdate) {
    Post([this, sender, deviceInfoUpdate] { OnRemoved(sender, deviceInfoUpdate); });
}

void Discover::DeviceWatcher_EnumerationCompleted(Sender sender) {
    Post([this, sender] { OnEnumerationCompleted(sender); });
}

void Discover::DeviceWatcher_Stopped(Sender sender) {
    Post([this, sender] { OnStopped(sender); });
}

// Each work item holds the sender, so comparing the pointers is an identity test that a
// recycled address cannot fool.
void Discover::OnAdded(const Sender& sender, const Record& deviceInfo) {
    QMutexLocker locker(&lock_);
    if (sender != deviceWatcher || FindBluetoothLEDeviceDisplay(deviceInfo->Id())) {
        return;
    }
    if (deviceInfo->Name().isEmpty()) {
        UnknownDevices.Append(deviceInfo);
        return;
    }
    KnownDevices.Append(deviceInfo);
    if (IsLaunchMonitorName(deviceInfo->Name())) {
        ShownDevices.Append(BluetoothLEDeviceDisplay::Create(deviceInfo));
    }
}

void Discover::OnUpdated(const Sender& sender, const RecordUpdate& deviceInfoUpdate) {
    QMutexLocker locker(&lock_);
    if (sender != deviceWatcher) {
        return;
    }
    if (auto entry = FindBluetoothLEDeviceDisplay(deviceInfoUpdate->Id())) {
        entry->Update(*deviceInfoUpdate);
        return;
    }
    // A known record that is not shown stays unshown: only a nameless record is given its
    // chance when it gains a name.
    auto record = FindUnknownDevices(deviceInfoUpdate->Id());
    if (!record) {
        return;
    }
    record->Update(*deviceInfoUpdate);
    if (record->Name().isEmpty()) {
        return;
    }
    KnownDevices.Append(record);
    UnknownDevices.Remove(record);
    if (IsLaunchMonitorName(record->Name())) {
        ShownDevices.Append(BluetoothLEDeviceDisplay::Create(record));
    }
}

void Discover::OnRemoved(const Sender& sender, const RecordUpdate& deviceInfoUpdate) {
    QMutexLocker locker(&lock_);
    if (sender != deviceWatcher) {
        return;
    }
    const QString& id = deviceInfoUpdate->Id();
    if (auto entry = FindBluetoothLEDeviceDisplay(id)) {
        ShownDevices.Remove(entry);
        return;
    }
    if (auto record = FindKnownDevices(id)) {
        KnownDevices.Remove(record);
    }
    if (auto record = FindUnknownDevices(id)) {
        UnknownDevices.Remove(record);
    }
}

void Discover::OnEnumerationCompleted(const Sender& sender) {
    if (sender != deviceWatcher) {
        return;
    }
    // Discovery is one pass.
    StopBleDeviceWatcher();
    EnumerateButton->setText(tr("&Start discovery"));
    NotifyUser(tr("Device watcher stopped."), NotifyType::StatusMessage);
    NotifyUser(tr("%1 devices found. Enumeration completed.").arg(ShownDevices.Count()),
               NotifyType::StatusMessage);
}

void Discover::OnStopped(const Sender& sender) {
    if (sender != deviceWatcher) {
        return;
    }
    // Only a watcher the platform ended reaches here: the page detaches before it stops one.
    const bool aborted = sender->Status() == platform::DeviceWatcherStatus::Aborted;
    QString message = tr("No longer watching for devices.");
    if (const QString reason = sender->StopReason(); !reason.isEmpty()) {
        message += QLatin1Char(' ') + reason;
    }
    // Nothing is watching any more, so the button offers a new discovery.
    StopBleDeviceWatcher();
    EnumerateButton->setText(tr("&Start discovery"));
    NotifyUser(message, aborted ? NotifyType::ErrorMessage : NotifyType::StatusMessage);
}

std::shared_ptr<models::BluetoothLEDeviceDisplay> Discover::FindBluetoothLEDeviceDisplay(
    const QString& id) const {
    return ShownDevices.Find(id);
}

std::shared_ptr<platform::DeviceInformation> Discover::FindKnownDevices(const QString& id) const {
    return KnownDevices.Find(id);
}

std::shared_ptr<platform::DeviceInformation> Discover::FindUnknownDevices(const QString& id) const {
    return UnknownDevices.Find(id);
}

// --- Actions ------------------------------------------------------------------------------

void Discover::EnumerateButton_Click() {
    if (deviceWatcher) {
        StopBleDeviceWatcher();
        EnumerateButton->setText(tr("&Start discovery"));
        NotifyUser(tr("Device watcher stopped."), NotifyType::StatusMessage);
        return;
    }
    try {
        StartBleDeviceWatcher();
    } catch (...) {
        // No radio, no backend, or a watcher the platform would not start.
        StopBleDeviceWatcher();
        NotifyUser(platform::DescribeFailure(std::current_exception()), NotifyType::ErrorMessage);
        return;
    }
    EnumerateButton->setText(tr("&Stop discovery"));
    NotifyUser(tr("Device watcher started."), NotifyType::StatusMessage);
}

std::shared_ptr<models::BluetoothLEDeviceDisplay> Discover::SelectedEntry() const {
    const QModelIndexList selected = ResultsListView->selectionModel()->selectedIndexes();
    if (selected.isEmpty() || selected.first().row() >= ShownDevices.Count()) {
        return {};
    }
    return ShownDevices.At(selected.first().row());
}

void Discover::ConfigureButton_Click() {
    if (isBusy) {
        return;
    }
    auto entry = SelectedEntry();
    if (!entry) {
        return;  // nothing selected, nothing to configure
    }
    // A failure the steps raise ends up on the status line in red.
    StartDetached([this, entry] { return ConfigureDeviceAsync(entry); });
}

QCoro::Task<> Discover::ConfigureDeviceAsync(
    std::shared_ptr<models::BluetoothLEDeviceDisplay> entry) {
    // The entry taken at the click is used throughout, whatever the watcher does to the list.
    if (entry->IsConnected()) {
        co_await ForceDisconnectAsync(entry->Id());
    }
    if (!entry->IsConnectable() && !entry->IsConnected()) {
        NotifyUser(tr("Device not connectable."), NotifyType::ErrorMessage);
        co_return;
    }
    if (entry->IsPaired()) {
        ShowConfiguration(entry);
        co_return;
    }

    SetBusy(true);
    NotifyUser(tr("Pairing started. Please wait..."), NotifyType::StatusMessage);
    platform::DevicePairingResult result;
    try {
        result = co_await entry->DeviceInformation()->Pairing().PairAsync();
    } catch (...) {
        SetBusy(false);  // the operator can try again
        throw;
    }
    const auto status = result.Status;
    const bool paired = status == platform::DevicePairingResultStatus::Paired ||
                        status == platform::DevicePairingResultStatus::AlreadyPaired;
    NotifyUser(tr("Pairing result = %1").arg(platform::EnumName(status)),
               paired ? NotifyType::StatusMessage : NotifyType::ErrorMessage);
    SetBusy(false);
    if (status == platform::DevicePairingResultStatus::Paired) {
        ShowConfiguration(entry);
    }
}

void Discover::ShowConfiguration(std::shared_ptr<models::BluetoothLEDeviceDisplay> entry) {
    if (!rootPage) {
        return;
    }
    // The list may have been emptied by a new discovery, or another row selected, while the
    // device was paired: the departure hands on the device that was paired, not the selection.
    handedOn_ = std::move(entry);
    rootPage->Navigate(&Configure::staticMetaObject);
}

QCoro::Task<bool> Discover::ForceDisconnectAsync(QString id) {
    auto device = co_await platform::BluetoothLEDevice::FromIdAsync(id);
    if (!device) {
        co_return true;
    }
    platform::GattDeviceServicesResult services;
    try {
        services = co_await device->GetGattServicesAsync();
    } catch (...) {
        device->Close();  // what was opened here is released even when the lookup fails
        throw;
    }
    for (const auto& service : services.Services) {
        if (auto session = service->Session();
            session && session->SessionStatus() == platform::GattSessionStatus::Active) {
            session->Close();
        }
        service->Close();
    }
    device->Close();
    co_return true;
}

// --- Departure ----------------------------------------------------------------------------

void Discover::OnNavigatedFrom(NavigationEventArgs&) {
    StopBleDeviceWatcher();
    auto entry = std::exchange(handedOn_, nullptr);
    if (!entry) {
        entry = SelectedEntry();
    }
    if (entry && rootPage) {
        rootPage->SelectedBleDeviceId = entry->DeviceInformation()->Id();
        rootPage->SelectedBleDeviceName = entry->DeviceInformation()->Name();
    }
}

}  // namespace pages
