/*
 * Checks how a Wi-Fi network found by the device becomes a row of the list: its texts, its signal
 * picture, its change announcements, and the model that passes them on to a view. A row changes
 * its values at once but posts the announcements to the UI thread. Tests of announcements
 * therefore subscribe first, change the row, and call RunPosted() before they look at what
 * arrived. Rows have shared owners, and several tests end the life of a row or a model while work
 * is still queued.
 */
#include "models/Assets.h"
#include "models/BleWiFiNetworkDisplay.h"
#include "models/NetworkListModel.h"

#include <QAbstractItemModelTester>
#include <QIcon>
#include <QImage>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <thread>

using models::BitmapImage;
using models::BleWiFiNetworkDisplay;
using models::NetworkListModel;
using models::WiFiNetworkDisplayBase;
using protocol::BleWifiSecurityType;

namespace {

// A row that lets the test announce and set properties the way a derived row would.
class TestRow final : public WiFiNetworkDisplayBase {
public:
    // With a name given, the announcement is posted while the row is still being constructed,
    // before any handler can subscribe and before make_shared has handed out an owner.
    // handlersReadWhenTheItemRuns relies on it arriving all the same.
    explicit TestRow(const QString& announceAtConstruction = QString()) {
        if (!announceAtConstruction.isEmpty()) {
            OnPropertyChanged(announceAtConstruction);
        }
    }
    void Announce(const QString& name) { OnPropertyChanged(name); }
    // Opens the protected setters to the test; any announcement that followed would have to come
    // from the base class.
    void SetBoth(const QString& level, const BitmapImage& image) {
        SetConnectivityLevel(level);
        SetWiFiImage(image);
    }

    // The fixed text lets handlerMayReleaseTheRow recognise a sender that is still alive.
    QString Ssid() const override { return QStringLiteral("test"); }
    QByteArray SsidBytes() const override { return Ssid().toUtf8(); }
    QString Bssid() const override { return Ssid(); }
    QString ChannelCenterFrequency() const override { return {}; }
    QString Rssi() const override { return {}; }
    QString SecuritySettings() const override { return {}; }
    QString ConnectivityLevel() const override { return level_; }
    BitmapImage WiFiImage() const override { return image_; }

protected:
    // Both setters only store the value, so that settersAloneAnnounceNothing can tell setting
    // apart from announcing.
    void SetConnectivityLevel(const QString& value) override { level_ = value; }
    void SetWiFiImage(const BitmapImage& value) override { image_ = value; }

private:
    QString level_;
    BitmapImage image_;
};

// Records what a row announces and whether each handler ran on the UI thread.
struct Recorder {
    // In order of arrival, with repeats kept, so both the sequence and the count can be checked.
    QStringList names;
    // Turns false with the first handler on a wrong thread and stays so. It is also true when
    // nothing arrived, so it means something only next to a check of `names`.
    bool allOnUiThread = true;

    // The handler keeps plain pointers to this recorder and to the row, so the recorder must
    // outlive every delivery. The returned token is what RemovePropertyChanged needs to undo the
    // subscription.
    platform::EventToken Attach(WiFiNetworkDisplayBase& row) {
        return row.AddPropertyChanged(
            [this, expected = &row](WiFiNetworkDisplayBase& sender,
                                    const models::PropertyChangedEventArgs& e) {
                // A failed QCOMPARE returns from the handler, so a wrong sender also leaves its
                // name out of `names`.
                QCOMPARE(&sender, expected);
                names << e.PropertyName;
                allOnUiThread = allOnUiThread && QThread::currentThread() == qApp->thread();
            });
    }
};

// Runs the work items posted so far (and any they post), without waiting for anything.
void RunPosted() {
    // Handlers run inside this call, on the calling thread, so their effects can be checked on the
    // very next line.
    QCoreApplication::sendPostedEvents();
}

std::shared_ptr<BleWiFiNetworkDisplay> MakeRow(const QString& ssid, int quality,
                                               BleWifiSecurityType security) {
    return std::make_shared<BleWiFiNetworkDisplay>(ssid, quality, security);
}

}  // namespace

// Each test builds its own rows and models. What they share is the application's event queue, so
// work left in it by one test would run during a later one.
class ModelsNetworkTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The device reports a quality from 0 to 255: it is shown as such, never as a signal strength
    // in dBm; the padlock belongs to secured networks only.
    void rowProperties_data() {
        // Bars follow the quality in steps, and two steps are pinned from both sides: 39 gives 1
        // bar and 40 gives 2, 99 gives 4 and 100 gives 5. `security` is the number behind the
        // enumerator, held as an int so that a row can also use a value without a name.
        QTest::addColumn<int>("quality");
        QTest::addColumn<int>("security");
        QTest::addColumn<int>("bars");
        QTest::addColumn<QString>("rssi");
        QTest::addColumn<QString>("securityText");
        QTest::addColumn<QString>("series");
        QTest::newRow("0") << 0 << 3 << 1 << "quality 0 of 255"
                           << "WPA2"
                           << "secure";
        QTest::newRow("19") << 19 << 3 << 1 << "quality 19 of 255"
                            << "WPA2"
                            << "secure";
        QTest::newRow("20") << 20 << 3 << 1 << "quality 20 of 255"
                            << "WPA2"
                            << "secure";
        QTest::newRow("39") << 39 << 3 << 1 << "quality 39 of 255"
                            << "WPA2"
                            << "secure";
        QTest::newRow("40") << 40 << 1 << 2 << "quality 40 of 255"
                            << "WEP"
                            << "secure";
        QTest::newRow("60") << 60 << 2 << 3 << "quality 60 of 255"
                            << "WPA1"
                            << "secure";
        QTest::newRow("99") << 99 << 4 << 4 << "quality 99 of 255"
                            << "WPA3"
                            << "secure";
        // All five bars are reached at 100, well below the top of the scale; 120, 200 and 255 show
        // no more.
        QTest::newRow("100") << 100 << 4 << 5 << "quality 100 of 255"
                             << "WPA3"
                             << "secure";
        QTest::newRow("120") << 120 << 4 << 5 << "quality 120 of 255"
                             << "WPA3"
                             << "secure";
        QTest::newRow("200") << 200 << 4 << 5 << "quality 200 of 255"
                             << "WPA3"
                             << "secure";
        QTest::newRow("255") << 255 << 4 << 5 << "quality 255 of 255"
                             << "WPA3"
                             << "secure";
        QTest::newRow("open network, no padlock") << 80 << 0 << 4 << "quality 80 of 255"
                                                  << "None"
                                                  << "open";
        // 7 has no name in the enumeration, so its number is shown as text. The picture is still
        // the secured one: an unknown kind must not look like an open network.
        QTest::newRow("security without a name, padlock kept")
            << 80 << 7 << 4 << "quality 80 of 255"
            << "7"
            << "secure";
    }
    void rowProperties() {
        QFETCH(int, quality);
        QFETCH(int, security);
        QFETCH(int, bars);
        QFETCH(QString, series);
        const auto row = MakeRow(QStringLiteral("Net"), quality, BleWifiSecurityType(security));

        // A new row has neither a level nor a picture; the picture appears with the
        // UpdateWiFiImage() call below.
        QVERIFY(row->ConnectivityLevel().isEmpty());
        QVERIFY(row->WiFiImage().IsEmpty());
        row->UpdateWiFiImage();

        QCOMPARE(row->Ssid(), QStringLiteral("Net"));
        QCOMPARE(row->Bssid(), row->Ssid());
        QCOMPARE(row->ChannelCenterFrequency(), QStringLiteral("0kHz"));
        // QTEST fetches the expected value from the named column itself, which is why "rssi" and
        // "securityText" have no QFETCH above.
        QTEST(row->Rssi(), "rssi");
        QTEST(row->SecuritySettings(), "securityText");
        QCOMPARE(row->SignalBars(), bars);
        QVERIFY(!row->Rssi().contains(QStringLiteral("dBm")));
        // Quality 40 with WEP, for example, gives "ms-appx:/Assets/secure_2bar.png", and the
        // matching resource path is ":/Assets/secure_2bar.png".
        QCOMPARE(row->WiFiImage().UriSource,
                 QStringLiteral("ms-appx:/Assets/%1_%2bar.png").arg(series).arg(bars));
        QCOMPARE(row->WiFiImage().ResourcePath(),
                 QStringLiteral(":/Assets/%1_%2bar.png").arg(series).arg(bars));
        // Empties the queue, so nothing this row may have posted is left for the next test.
        RunPosted();
    }

    // Posted, never raised inside the call; in order; the setter inside Update adds nothing.
    void updateAnnouncesInOrderAfterTheCall() {
        const auto row = MakeRow(QStringLiteral("Home"), 85, BleWifiSecurityType::WPA2);
        Recorder recorder;
        recorder.Attach(*row);
        RunPosted();
        QVERIFY(recorder.names.isEmpty());  // the constructor announces nothing

        row->Update();
        QVERIFY(recorder.names.isEmpty());
        // The values are in place as soon as Update() returns, only the news of them comes later.
        // Quality 85 gives the 4-bar picture.
        QCOMPARE(row->ConnectivityLevel(), QStringLiteral("Not Connected"));
        QCOMPARE(row->WiFiImage().UriSource, QStringLiteral("ms-appx:/Assets/secure_4bar.png"));

        RunPosted();
        // Four announcements for one Update(), in this fixed order; listModelChangesAndRoles picks
        // the model's signals by the same positions.
        QCOMPARE(recorder.names, (QStringList{"Ssid", "Bssid", "WiFiImage", "ConnectivityLevel"}));
        QVERIFY(recorder.allOnUiThread);

        row->Update();
        RunPosted();
        // Two calls with four names each make 8, although the second changed no value.
        QCOMPARE(recorder.names.size(), 8);  // each call posts its own, nothing is merged
    }

    void settersAloneAnnounceNothing() {
        auto row = std::make_shared<TestRow>();
        Recorder recorder;
        recorder.Attach(*row);
        // The address need not lead to a picture: the row only stores it here.
        row->SetBoth(QStringLiteral("Connected"), BitmapImage{QStringLiteral("ms-appx:/x.png")});
        RunPosted();
        QVERIFY(recorder.names.isEmpty());
        QCOMPARE(row->ConnectivityLevel(), QStringLiteral("Connected"));
    }

    // The handler list is the one in place when the item runs.
    void handlersReadWhenTheItemRuns() {
        auto row = std::make_shared<TestRow>(QStringLiteral("Ssid"));
        Recorder early, removed, late;
        early.Attach(*row);  // subscribes after the announcement, before it runs
        // Subscribes and unsubscribes while the announcement is already queued; a handler list
        // copied at posting time could not tell this recorder from `early`.
        row->RemovePropertyChanged(removed.Attach(*row));
        RunPosted();
        // Subscribed after the item has run, so the second RunPosted() has nothing left to deliver
        // to it.
        late.Attach(*row);
        RunPosted();
        QCOMPARE(early.names, QStringList{"Ssid"});
        QVERIFY(removed.names.isEmpty());
        QVERIFY(late.names.isEmpty());
    }

    void announcedFromAnotherThreadArrivesOnTheUiThread() {
        auto row = std::make_shared<TestRow>();
        Recorder recorder;
        recorder.Attach(*row);
        // join() makes sure the announcement is queued before the checks start. The thread is gone
        // by then, so the handler can only run through the UI thread's queue.
        std::thread([&] { row->Announce(QStringLiteral("WiFiImage")); }).join();
        QVERIFY(recorder.names.isEmpty());
        RunPosted();
        QCOMPARE(recorder.names, QStringList{"WiFiImage"});
        QVERIFY(recorder.allOnUiThread);
    }

    void notificationForADestroyedRowDoesNothing() {
        // Declared outside the block so that it outlives the row; a handler called by mistake
        // would then be recorded rather than write to a dead object.
        Recorder recorder;
        {
            auto row = std::make_shared<TestRow>();
            recorder.Attach(*row);
            // The row loses its only owner at the end of the block with this item still queued.
            // The item must therefore not keep the row alive, and must notice that it is gone.
            row->Announce(QStringLiteral("Ssid"));
        }
        RunPosted();
        QVERIFY(recorder.names.isEmpty());
    }

    // A handler that drops the last owner must not leave the next handler a dead sender.
    void handlerMayReleaseTheRow() {
        auto row = std::make_shared<TestRow>();
        QString seen;
        // `row` is the test's only owner, so after this handler the row survives only if the code
        // calling the handlers holds an owner of its own until the last one has run.
        row->AddPropertyChanged([&row](auto&, auto&) { row.reset(); });
        row->AddPropertyChanged(
            [&seen](WiFiNetworkDisplayBase& sender, auto&) { seen = sender.Ssid(); });
        row->Announce(QStringLiteral("Ssid"));
        RunPosted();
        // Checked together: the release took effect, and the second handler still read the name
        // from a live row.
        QVERIFY(!row);
        QCOMPARE(seen, QStringLiteral("test"));
    }

    // Each picture shows as many lit bars as its name says, at both pixel densities.
    void signalPictures_data() {
        QTest::addColumn<bool>("secured");
        QTest::addColumn<int>("bars");
        QTest::addColumn<int>("scale");
        for (bool secured : {true, false}) {
            for (int bars = 1; bars <= 5; ++bars) {
                for (int scale : {1, 2}) {
                    // Two kinds, five bar counts and two scales make 20 pictures, each a row of
                    // its own so that a failure names the picture.
                    QTest::addRow("%s, %d bars at %dx", secured ? "secured" : "open", bars, scale)
                        << secured << bars << scale;
                }
            }
        }
    }
    void signalPictures() {
        QFETCH(bool, secured);
        QFETCH(int, bars);
        QFETCH(int, scale);
        // Must come before the picture is opened, as the path below points into the resources.
        models::LoadAssets();
        const QString address = BleWiFiNetworkDisplay::SignalImageAddress(bars, secured);
        QString path = BitmapImage{address}.ResourcePath();
        if (scale == 2) {
            path.replace(QStringLiteral(".png"), QStringLiteral("@2x.png"));
        }
        const QImage image(path);
        // Also catches a missing picture, because an image that failed to load has no size.
        QCOMPARE(image.size(), QSize(24, 24) * scale);
        // Sample the middle of each bar just above its foot.
        int lit = 0;
        for (int i = 0; i < 5; ++i) {
            const QColor pixel = image.pixelColor((6 + 4 * i) * scale, 22 * scale);
            // Unlit bars are drawn too, only translucent, so each sample must hit something. A
            // fully opaque pixel counts as lit: with 3 bars, three samples have alpha 255 and two
            // lie between 1 and 254.
            QVERIFY(pixel.alpha() > 0);
            lit += pixel.alpha() == 255 ? 1 : 0;
        }
        QCOMPARE(lit, bars);
        // The padlock's body fills the free corner above the short bars, on secured ones only.
        QCOMPARE(image.pixelColor(3 * scale, 7 * scale).alpha() > 0, secured);
    }

    void listModelDecorationCarriesBothDensitiesAndIsShared() {
        NetworkListModel model;
        const auto row = MakeRow(QStringLiteral("Home"), 70, BleWifiSecurityType::WPA3);
        model.Append(row);
        row->Update();
        // Read before the queue has run: the model takes the picture from the row itself, so it is
        // there right after Update().
        const QIcon icon = model.index(0).data(Qt::DecorationRole).value<QIcon>();
        QVERIFY(!icon.isNull());
        QVERIFY(icon.availableSizes().contains(QSize(24, 24)));
        // The 48-pixel size comes from the high-density picture; without it a view on such a
        // screen would have to enlarge the small one.
        QVERIFY(icon.availableSizes().contains(QSize(48, 48)));

        // The list of a later visit shows the very same picture, not a copy of it: every copy
        // would add its own pixmaps to Qt's cache.
        NetworkListModel later;
        // A different row object in a different model, equal only in what it shows, so sharing
        // cannot come from reusing the row.
        const auto again = MakeRow(QStringLiteral("Home"), 70, BleWifiSecurityType::WPA3);
        later.Append(again);
        again->Update();
        const QIcon shared = later.index(0).data(Qt::DecorationRole).value<QIcon>();
        // Equal cache keys mean the same icon data, not merely the same look; the next line asks
        // the same of the pixmap drawn from it.
        QCOMPARE(shared.cacheKey(), icon.cacheKey());
        QCOMPARE(shared.pixmap(24).cacheKey(), icon.pixmap(24).cacheKey());
        RunPosted();
    }

    void listModelChangesAndRoles() {
        NetworkListModel model;
        // Watches the model through all the changes below and reports any break of the rules for
        // item models, such as a row count that does not fit the signals, as a failure of this
        // test.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

        const auto home = MakeRow(QStringLiteral("Home-WiFi"), 85, BleWifiSecurityType::WPA2);
        const auto cafe = MakeRow(QStringLiteral(u"Caf\u00e9"), 10, BleWifiSecurityType::None);
        const auto odd = MakeRow(QStringLiteral("Odd"), 60, BleWifiSecurityType(7));
        model.Append(home);
        model.Append(odd);
        // Put between the two others, so the order is now home, cafe, odd.
        model.Insert(1, cafe);
        QCOMPARE(inserted.size(), 3);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.At(1), cafe);

        const QModelIndex first = model.index(0);
        QCOMPARE(first.data(Qt::DisplayRole).toString(), QStringLiteral("Home-WiFi"));
        QCOMPARE(first.data(NetworkListModel::SecurityRole).toString(), QStringLiteral("WPA2"));
        QCOMPARE(first.data(NetworkListModel::SignalRole).toString(),
                 QStringLiteral("quality 85 of 255"));
        // One sentence for screen readers made of name, security and bars: quality 85 is read as 4
        // of 5 bars, and the 10 of the row below as 1.
        QCOMPARE(first.data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("Home-WiFi, WPA2, signal 4 of 5 bars"));
        QCOMPARE(model.index(1).data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral(u"Caf\u00e9, None, signal 1 of 5 bars"));
        QCOMPARE(model.index(2).data(NetworkListModel::SecurityRole).toString(),
                 QStringLiteral("7"));
        QVERIFY(!first.data(Qt::DecorationRole).isValid());  // no picture before Update
        QCOMPARE(first.data(NetworkListModel::RowRole).value<NetworkListModel::Row>(), home);

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        cafe->Update();
        // The model learns of changes through the same posted announcements, so it is still silent
        // here.
        QCOMPARE(changed.size(), 0);
        RunPosted();
        // One dataChanged for each of the four properties Update() announces, all for row 1, where
        // cafe stands.
        QCOMPARE(changed.size(), 4);
        for (const auto& signal : changed) {
            QCOMPARE(signal.at(0).toModelIndex(), model.index(1));
        }
        // The third signal belongs to WiFiImage and the fourth to ConnectivityLevel; argument 2 of
        // dataChanged is the list of roles that changed.
        const auto roles = changed.at(2).at(2).value<QList<int>>();
        QVERIFY(roles.contains(Qt::DecorationRole));
        QCOMPARE(changed.at(3).at(2).value<QList<int>>(),
                 QList<int>{NetworkListModel::ConnectivityLevelRole});
        QCOMPARE(model.index(1).data(NetworkListModel::ConnectivityLevelRole).toString(),
                 QStringLiteral("Not Connected"));

        model.RemoveAt(0);
        QCOMPARE(removed.size(), 1);
        // The test still owns the row, so its announcements do run; they must find that the model
        // has stopped listening.
        home->Update();  // a removed row no longer refreshes the list
        changed.clear();
        RunPosted();
        QCOMPARE(changed.size(), 0);

        // Notifications queued before rows move refresh the row where it stands when they run.
        cafe->Update();
        odd->Update();
        // After the removal cafe stood at 0 and odd at 1; this insertion moves them to 1 and 2
        // while their eight items wait. The first four signals must then name row 1 and the last
        // four row 2, which a row number stored at posting time would get wrong.
        model.Insert(0, home);
        RunPosted();
        QCOMPARE(changed.size(), 8);
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(changed.at(i).at(0).toModelIndex(), model.index(i < 4 ? 1 : 2));
        }
        model.RemoveAt(0);
        changed.clear();

        model.Clear();
        // Emptying the list is announced as a single reset.
        QCOMPARE(reset.size(), 1);
        QCOMPARE(model.rowCount(), 0);
        // Clearing must end the subscriptions as well as drop the rows: odd lives on in the test
        // and still announces.
        odd->Update();
        RunPosted();
        QCOMPARE(changed.size(), 0);
    }

    void modelGoneBeforeTheNotificationRuns() {
        const auto row = MakeRow(QStringLiteral("A"), 50, BleWifiSecurityType::WPA2);
        {
            NetworkListModel model;
            model.Append(row);
            // Queued while the model is subscribed; the model is destroyed at the end of the
            // block, while `row` keeps the network alive, so the item does run afterwards.
            row->Update();
        }
        RunPosted();  // ASan would catch a use of the destroyed model
        QCOMPARE(row->ConnectivityLevel(), QStringLiteral("Not Connected"));
    }
};

QTEST_MAIN(ModelsNetworkTest)
#include "test_models_network.moc"
