// The discovery list entry and the item model that presents the list.

#include "CoTest.h"
#include "FakeRecord.h"
#include "models/BluetoothLEDeviceDisplay.h"
#include "models/DeviceListModel.h"
#include "platform/CoreDispatcher.h"
#include "platform/IdIndexedList.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using discovertest::FakeRecord;
using models::BluetoothLEDeviceDisplay;
using models::DeviceListModel;
using platform::DeviceProperty::IsConnectable;
using platform::DeviceProperty::IsConnected;

namespace {

// Records every notification an entry raises while it is in scope: glyph loads keep an entry
// alive and notifying after a test has ended.
struct NotificationLog {
    explicit NotificationLog(BluetoothLEDeviceDisplay& observed) : entry(observed) {
        // The handler captures this and appends to names, so the log must stay at one address for
        // as long as it is subscribed.
        token = entry.PropertyChanged.Add(
            [this](BluetoothLEDeviceDisplay*, const QString& name) { names << name; });
    }
    ~NotificationLog() { entry.PropertyChanged.Remove(token); }
    // A copy's handler would still point at the original log, and both destructors would remove
    // the same token.
    NotificationLog(const NotificationLog&) = delete;
    NotificationLog& operator=(const NotificationLog&) = delete;

    // A plain reference that doesn't keep the entry alive. The tests declare the log after the
    // shared pointer holding the entry, so the log goes first and its destructor can still
    // unsubscribe.
    BluetoothLEDeviceDisplay& entry;
    platform::EventToken token{};
    QStringList names;
};

platform::DeviceInformationUpdate NameUpdate(const QString& id, const QString& name) {
    return {id, {{platform::DeviceProperty::ItemNameDisplay, name}}};
}

}  // namespace

// Qt Test runs each private slot as a test, feeds it the rows of the slot with the same name plus
// "_data", and wraps each row in init and cleanup. As the class is declared in a .cpp, its
// meta-object code comes in through the .moc include at the end.
class TestDeviceEntry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        // One object serves all tests, so messages from an earlier one would otherwise still be
        // listed.
        failures.clear();
        platform::SetUnhandledFailureSink([this](const QString& m) { failures << m; });
    }
    void cleanup() {
        // Waits with the sink still installed, so a failure reported by a late load still lands in
        // failures. The wait also runs the event loop that the delayed loads need to finish.
        QTRY_COMPARE(FakeRecord::loadsInFlight, 0);
        platform::SetUnhandledFailureSink(nullptr);
    }

    void valuesComeFromTheRecord_data() {
        QTest::addColumn<QVariantMap>("properties");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("connectable");
        QTest::newRow("keys missing") << QVariantMap{} << false << false;
        QTest::newRow("keys without value")
            << QVariantMap{{IsConnected, QVariant()}, {IsConnectable, QVariant()}} << false
            << false;
        QTest::newRow("both true")
            << QVariantMap{{IsConnected, true}, {IsConnectable, true}} << true << true;
        QTest::newRow("mixed") << QVariantMap{{IsConnected, false}, {IsConnectable, true}} << false
                               << true;
        // QVariant would convert both the string "true" and the number 1 to true. Expecting false
        // shows that the entry demands a real bool rather than a convertible value.
        QTest::newRow("not a boolean")
            << QVariantMap{{IsConnected, QStringLiteral("true")}, {IsConnectable, 1}} << false
            << false;
    }
    void valuesComeFromTheRecord() {
        QFETCH(QVariantMap, properties);
        QFETCH(bool, connected);
        QFETCH(bool, connectable);
        auto entry = BluetoothLEDeviceDisplay::Create(FakeRecord::Make("id-1", "", properties));
        QCOMPARE(entry->IsConnected(), connected);
        QCOMPARE(entry->IsConnectable(), connectable);
        QCOMPARE(entry->Name(), QString());
        QCOMPARE(entry->Id(), QStringLiteral("id-1"));
        QVERIFY(!entry->IsPaired());
    }

    void updateAnnouncesAllSevenInOrderAndReloadsTheGlyph() {
        auto record = FakeRecord::Make("id-1", "QX-1", {{IsConnected, false}});
        auto entry = BluetoothLEDeviceDisplay::Create(record);
        // Lets the load started by Create finish before the log subscribes. Its notification would
        // otherwise be counted with those of the update.
        QTRY_VERIFY(!entry->GlyphBitmapImage().isNull());
        NotificationLog log(*entry);

        entry->Update({"id-1", {}});  // changes nothing, still announces everything
        // No event loop runs between Update and this check, so the seven names must be raised
        // inside the call itself. The glyph's name can only follow later, as the eighth.
        QCOMPARE(log.names, (QStringList{"Id", "Name", "DeviceInformation", "IsPaired",
                                         "IsConnected", "Properties", "IsConnectable"}));
        QTRY_COMPARE(log.names.size(), 8);
        QCOMPARE(log.names.last(), QStringLiteral("GlyphBitmapImage"));
        // One request from Create and one from the update, although the update carried no
        // properties.
        QCOMPARE(record->glyphRequests, 2);

        // The record was made unpaired, so a true IsPaired here can only come from the reported
        // property.
        entry->Update({"id-1", {{platform::DeviceProperty::IsPaired, true}, {IsConnected, true}}});
        QVERIFY(entry->IsPaired());
        QVERIFY(entry->IsConnected());
        entry->Update(NameUpdate("id-1", "renamed"));
        QCOMPARE(entry->Name(), QStringLiteral("renamed"));
    }

    void glyphAppearsOnceLoaded() {
        auto record = FakeRecord::Make("id-1", "QX-1");
        // The delay leaves time to subscribe and to see the null image before the first glyph
        // arrives.
        record->glyph.delayMs = 20;
        auto entry = BluetoothLEDeviceDisplay::Create(record);
        NotificationLog log(*entry);
        QVERIFY(entry->GlyphBitmapImage().isNull());
        QTRY_COMPARE(log.names, QStringList{"GlyphBitmapImage"});
        QCOMPARE(entry->GlyphBitmapImage().pixelColor(0, 0), QColor(Qt::blue));

        // The load that completes last decides the image.
        record->glyph = {discovertest::PngGlyph(Qt::red), false, 30};
        entry->Update({"id-1", {}});
        // The fake copies its plan when a request starts, so the red load keeps its 30 ms delay
        // after this assignment. Green, with no delay, arrives first and red then replaces it,
        // even though red was requested earlier.
        record->glyph = {discovertest::PngGlyph(Qt::green), false, 0};
        entry->Update({"id-1", {}});
        QTRY_COMPARE(entry->GlyphBitmapImage().pixelColor(0, 0), QColor(Qt::green));
        QTRY_COMPARE(entry->GlyphBitmapImage().pixelColor(0, 0), QColor(Qt::red));
    }

    void failedGlyphKeepsTheImageAndIsNotReported_data() {
        QTest::addColumn<bool>("raise");
        QTest::newRow("request raises") << true;
        QTest::newRow("bytes are no image") << false;
    }
    void failedGlyphKeepsTheImageAndIsNotReported() {
        QFETCH(bool, raise);
        auto record = FakeRecord::Make("id-1", "QX-1");
        auto entry = BluetoothLEDeviceDisplay::Create(record);
        QTRY_VERIFY(!entry->GlyphBitmapImage().isNull());
        NotificationLog log(*entry);

        // With raise set, the fake throws before it returns the bytes. Without it, the load
        // succeeds but delivers data that can't be decoded.
        record->glyph = {QByteArray("not an image"), raise, 0};
        entry->Update({"id-1", {}});
        QTRY_COMPARE(record->glyphRequests, 2);
        // The count above only shows that the request has started. A notification that must not
        // come can't be waited for, so this gives the load time to end.
        QTest::qWait(20);
        QCOMPARE(log.names.size(), 7);  // no "GlyphBitmapImage"
        QCOMPARE(entry->GlyphBitmapImage().pixelColor(0, 0), QColor(Qt::blue));
        QCOMPARE(failures, QStringList{});
    }

    void loadInFlightKeepsItsEntry() {
        auto record = FakeRecord::Make("id-1", "QX-1");
        record->glyph.delayMs = 20;
        // The shared pointer returned by Create is a temporary that dies with this statement,
        // leaving the 20 ms load as the only owner.
        std::weak_ptr<BluetoothLEDeviceDisplay> weak = BluetoothLEDeviceDisplay::Create(record);
        QVERIFY(!weak.expired());  // held by its load only
        QTRY_VERIFY(weak.expired());
        // Only the local pointer is left, so the entry and its finished load have both released
        // the record.
        QCOMPARE(record.use_count(), 1L);
    }

    void modelRowsFollowTheList() {
        DeviceListModel model;
        // Checks the model's signals and indexes on every change and reports an inconsistency as a
        // test failure.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        auto a = BluetoothLEDeviceDisplay::Create(
            FakeRecord::Make("a", "QX-A", {{IsConnected, true}, {IsConnectable, false}}));
        auto b = BluetoothLEDeviceDisplay::Create(FakeRecord::Make("b", "QX-B"));
        auto cRecord = FakeRecord::Make("c", "<b>QX-C</b>");
        auto c = BluetoothLEDeviceDisplay::Create(cRecord);
        model.Append(a);
        model.Append(b);
        model.Append(c);
        model.Append(b);  // listed already
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.index(0).data(DeviceListModel::IsConnectedRole), QVariant(true));
        QCOMPARE(model.index(0).data(DeviceListModel::IsConnectableRole), QVariant(false));
        // The markup in the name must come back as plain characters, unchanged.
        QCOMPARE(model.index(2).data(Qt::DisplayRole), QVariant(QStringLiteral("<b>QX-C</b>")));
        QTRY_VERIFY(model.index(1).data(Qt::DecorationRole).canConvert<QImage>());
        QCOMPARE(model.Find("b"), b);
        QCOMPARE(model.Find("nope"), nullptr);

        QVERIFY(model.Remove(a));
        QVERIFY(!model.Remove(a));
        QCOMPARE(model.Find("a"), nullptr);

        // Rows renumbered after the removal: c's update refreshes row 1, once for the four values
        // its notifications name that a row shows.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // Removing row 0 moved b to row 0 and c to row 1. Of the seven names c raises, Name,
        // IsPaired, IsConnected and IsConnectable stand for a role.
        c->Update(NameUpdate("c", "QX-C2"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toModelIndex().row(), 1);
        QCOMPARE(changed[0][1].toModelIndex().row(), 1);
        QCOMPARE(
            changed[0][2].value<QList<int>>(),
            (QList<int>{Qt::DisplayRole, DeviceListModel::IsPairedRole,
                        DeviceListModel::IsConnectedRole, DeviceListModel::IsConnectableRole}));
        // The reloaded glyph is the one the row shows: nothing more to refresh. Another one is.
        QTRY_COMPARE(FakeRecord::loadsInFlight, 0);
        QCOMPARE(changed.size(), 1);
        cRecord->glyph.bytes = discovertest::PngGlyph(Qt::green);
        c->Update({"c", {}});
        // One signal from the rename, one for the values of this update, and a third once the
        // green glyph has loaded.
        QTRY_COMPARE(changed.size(), 3);
        QCOMPARE(changed[2][2].value<QList<int>>(), QList<int>{Qt::DecorationRole});
        QCOMPARE(model.index(1).data(Qt::DecorationRole).value<QImage>().pixelColor(0, 0),
                 QColor(Qt::green));
        QCOMPARE(model.index(1).data().toString(), QStringLiteral("QX-C2"));

        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.Clear();
        QCOMPARE(reset.size(), 1);
        QCOMPARE(model.rowCount(), 0);
        changed.clear();
        b->Update({"b", {}});  // no longer listed: the model has let go of it
        // Gives b's glyph load time to finish too, since its late notification must not reach the
        // model either.
        QTest::qWait(10);
        QCOMPARE(changed.size(), 0);
    }

    void emptyNameRefreshesEveryValue() {
        // The five are the four value roles checked above plus the decoration role.
        QCOMPARE(DeviceListModel::RolesFor(QString()).size(), 5);
        QCOMPARE(DeviceListModel::RolesFor("Properties"), QList<int>{});
    }

    void entryOutlivingItsModelIsLetGo() {
        auto record = FakeRecord::Make("a", "QX-A");
        auto entry = BluetoothLEDeviceDisplay::Create(record);
        {
            // The inner scope destroys the model while the entry lives on, so the model must
            // unsubscribe by itself.
            DeviceListModel model;
            model.Append(entry);
        }
        entry->Update({"a", {}});  // must not reach the destroyed model
        QVERIFY(!entry->PropertyChanged.HasHandlers());
    }

    void idIndexFindsTheFirstMatch_data() {
        QTest::addColumn<bool>("secondsOwnString");
        QTest::newRow("looked up with an equal string") << false;
        // As a platform reports a device with the string it listed it under: the lookup must
        // still give the first record with that id, not the one whose string it is.
        QTest::newRow("looked up with the second record's string") << true;
    }
    void idIndexFindsTheFirstMatch() {
        QFETCH(bool, secondsOwnString);
        // fromLatin1 builds a new string each time, equal in text but with its own buffer. Copies
        // of secondId share one buffer with the second record's id, which lets the rows tell equal
        // strings from identical ones.
        const QString secondId = QString::fromLatin1("x");
        const auto x = [&] {
            return secondsOwnString ? secondId : QString::fromLatin1("x");
        };
        platform::IdIndexedList<FakeRecord> list;
        auto first = FakeRecord::Make(QString::fromLatin1("x"), "first");
        auto other = FakeRecord::Make("y", "other");
        auto second = FakeRecord::Make(secondId, "second");
        list.Append(first);
        list.Append(other);
        list.Append(second);
        // Unlike the model, this list accepts a repeated record and holds it at two positions.
        list.Append(first);  // the same record twice
        QCOMPARE(list.Find(x()), first);
        // Removes just the earliest occurrence: first, other, second, first becomes other, second,
        // first.
        QVERIFY(list.Remove(first));
        QCOMPARE(list.Find(x()), second);  // first's later occurrence comes after second
        QCOMPARE(list.Items(), (QList<std::shared_ptr<FakeRecord>>{other, second, first}));
        QVERIFY(list.Remove(second));
        QCOMPARE(list.Find(x()), first);
        QCOMPARE(list.Find(secondId), first);
        QVERIFY(list.Remove(first));
        QVERIFY(!list.Remove(first));
        QCOMPARE(list.Find(x()), nullptr);
        QCOMPARE(list.Find("y"), other);
        list.Append(second);
        list.Clear();
        // Clear must empty the id lookup along with the items, or the removed record would still
        // be found.
        QCOMPARE(list.Find(secondId), nullptr);
    }

    // A reported value replaces the one under its key, whichever string the key comes in.
    void updateReplacesTheValueUnderItsKey_data() {
        QTest::addColumn<QString>("key");
        // Expected number of properties at the end: 2 when the key matches one of the record's
        // two, 3 when it is added.
        QTest::addColumn<qsizetype>("keys");
        QTest::newRow("the record's own key string") << IsConnected << qsizetype(2);
        QTest::newRow("an equal key string")
            << QString::fromLatin1(IsConnected.toLatin1()) << qsizetype(2);
        QTest::newRow("a key the record lacks")
            << platform::DeviceProperty::SignalStrength << qsizetype(3);
    }
    void updateReplacesTheValueUnderItsKey() {
        QFETCH(QString, key);
        QFETCH(qsizetype, keys);
        auto record =
            FakeRecord::Make("id-1", "QX-1", {{IsConnected, false}, {IsConnectable, true}});
        record->Update({"id-1", {{key, true}}});
        // The second update meets the key the first one wrote, so even a key that was new must not
        // be stored twice. It also turns a bool into a number, so the old value's type doesn't
        // bind the new one.
        record->Update({"id-1", {{key, -42}}});
        QCOMPARE(record->Properties().size(), keys);
        QCOMPARE(record->Properties().value(key), QVariant(-42));
        QCOMPARE(record->Properties().value(IsConnectable), QVariant(true));
    }

private:
    // Filled by the sink that init installs, and read by the test that expects a failed glyph to
    // go unreported.
    QStringList failures;
};

// Runs the tests with an event loop but no GUI application, which is enough for QImage and the
// item model.
QTEST_GUILESS_MAIN(TestDeviceEntry)
#include "test_device_entry.moc"
