#include "pages/Discover.h"

#include "pages/Accessibility.h"
#include "pages/Configure.h"
#include "pages/MainPage.h"
#include "pages/PairingWords.h"
#include "pages/Venue.h"
#include "platform/PlatformException.h"
#include "provisioning/Pairing.h"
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

Discover::Discover()
    : discovery_(provisioning::Discovery::Create(&shownEntries_)),
      KnownDevices(discovery_->KnownDevices),
      UnknownDevices(discovery_->UnknownDevices),
      rootPage(MainPage::Current) {
    discovery_->onEnumerationCompleted = [this] {
        DeviceWatcher_EnumerationCompleted();
    };
    discovery_->onStopped = [this](bool aborted, const QString& reason) {
        DeviceWatcher_Stopped(aborted, reason);
    };
    InitializeComponent();
}

Discover::~Discover() {
    // A page dropped without being left (the window closing) must not leave a watcher running,
    // nor discovery report to it.
    StopBleDeviceWatcher();
    discovery_->onEnumerationCompleted = nullptr;
    discovery_->onStopped = nullptr;
}

void Discover::ShownEntries::Append(const std::shared_ptr<platform::DeviceInformation>& record) {
    model_.Append(BluetoothLEDeviceDisplay::Create(record));
}

bool Discover::ShownEntries::Update(const platform::DeviceInformationUpdate& update) {
    const auto entry = model_.Find(update.Id());
    if (entry) {
        entry->Update(update);
    }
    return bool(entry);
}

bool Discover::ShownEntries::Remove(const QString& id) {
    const auto entry = model_.Find(id);
    return entry && model_.Remove(entry);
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
    VenueButton = ui_->VenueButton;
    BusyIndicator = ui_->BusyIndicator;

    ResultsListView->setModel(&ShownDevices);
    ResultsListView->setItemDelegate(new DeviceItemDelegate(ResultsListView));
    connect(EnumerateButton, &QPushButton::clicked, this, &Discover::EnumerateButton_Click);
    connect(ConfigureButton, &QPushButton::clicked, this, &Discover::ConfigureButton_Click);
    connect(VenueButton, &QPushButton::clicked, this, [this] {
        if (rootPage) {
            rootPage->Navigate(&Venue::staticMetaObject);
        }
    });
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
    BusyIndicator->setVisible(isBusy || discovery_->Watching());
}

void Discover::UpdateConfigureButton() {
    ConfigureButton->setEnabled(SelectedEntry() != nullptr);
}

void Discover::NotifyUser(const QString& message, NotifyType type, const QString& spoken) {
    if (rootPage) {
        rootPage->NotifyUser(message, type, spoken);
    }
}

// --- Watcher ------------------------------------------------------------------------------

void Discover::StartBleDeviceWatcher() {
    discovery_->Start();
    UpdateBusyIndicator();
}

void Discover::StopBleDeviceWatcher() {
    discovery_->Stop();
    UpdateBusyIndicator();
}

void Discover::DeviceWatcher_EnumerationCompleted() {
    // Discovery has stopped its watcher: it is one pass.
    UpdateBusyIndicator();
    EnumerateButton->setText(tr("&Start discovery"));
    NotifyUser(tr("Device watcher stopped."), NotifyType::StatusMessage);
    NotifyUser(tr("%n devices found. Enumeration completed.", nullptr, int(ShownDevices.Count())),
               NotifyType::StatusMessage);
}

void Discover::DeviceWatcher_Stopped(bool aborted, const QString& reason) {
    QString message = tr("No longer watching for devices.");
    if (!reason.isEmpty()) {
        message += QLatin1Char(' ') + reason;
    }
    // Nothing is watching any more, so the button offers a new discovery.
    UpdateBusyIndicator();
    EnumerateButton->setText(tr("&Start discovery"));
    NotifyUser(message, aborted ? NotifyType::ErrorMessage : NotifyType::StatusMessage);
}

std::shared_ptr<models::BluetoothLEDeviceDisplay> Discover::FindBluetoothLEDeviceDisplay(
    const QString& id) const {
    return ShownDevices.Find(id);
}

std::shared_ptr<platform::DeviceInformation> Discover::FindKnownDevices(const QString& id) const {
    return discovery_->FindKnownDevices(id);
}

std::shared_ptr<platform::DeviceInformation> Discover::FindUnknownDevices(const QString& id) const {
    return discovery_->FindUnknownDevices(id);
}

// --- Actions ------------------------------------------------------------------------------

void Discover::EnumerateButton_Click() {
    if (discovery_->Watching()) {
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
    provisioning::PairingResult result;
    try {
        result = co_await provisioning::PairAsync(entry->DeviceInformation(), [this] {
            SetBusy(true);
            NotifyUser(tr("Pairing started. Please wait..."), NotifyType::StatusMessage);
        });
    } catch (...) {
        SetBusy(false);  // the operator can try again
        throw;
    }
    if (result.outcome == provisioning::PairingOutcome::NotConnectable) {
        NotifyUser(tr("Device not connectable."), NotifyType::ErrorMessage);
        co_return;
    }
    if (result.status) {
        // Shown with the result's name; spoken, and in other languages shown, in words.
        NotifyUser(tr("Pairing result = %1").arg(PairingResultName(*result.status)),
                   result.Paired() ? NotifyType::StatusMessage : NotifyType::ErrorMessage,
                   tr("Pairing result: %1.").arg(PairingResultWords(*result.status)));
        SetBusy(false);
    }
    // A device that was already paired is paired: it goes on as well.
    if (result.Paired()) {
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
    return provisioning::ForceDisconnectAsync(std::move(id));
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
