/*
 * Checks the byte formats exchanged with the device as pure functions, with no Bluetooth involved:
 * decoding of status, battery, scanner state and network list, encoding of requests, and the
 * choice of route for a characteristic. Most slots come in pairs: the one ending in `_data` fills
 * a table, and Qt Test runs its partner once per row. QFETCH reads a cell of the current row, and
 * QTEST compares a result with the named column. Expected bytes are written out in hex, so encoder
 * and decoder are not merely checked against each other.
 */
#include "protocol/Codecs.h"
#include "protocol/GattProfile.h"
#include "protocol/Routing.h"

#include <QtTest>

using namespace protocol;

// Qt Test stores table cells by metatype; these declarations let the protocol types serve as
// columns.
Q_DECLARE_METATYPE(protocol::AccessPointRecord)
Q_DECLARE_METATYPE(protocol::ValueRoute)
Q_DECLARE_METATYPE(protocol::ScannerEvent)
Q_DECLARE_METATYPE(protocol::WifiMode)

namespace {

// fromHex skips characters that are not hex digits, so a typing mistake shortens the value instead
// of raising an error. Literals split over two lines are joined by the compiler before they get
// here.
QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(hex);
}

}  // namespace

namespace QTest {
// Qt Test calls this to print a record when a comparison fails. The raw name is shown in hex
// because two records can have the same visible name and differ only in its bytes.
template <>
char* toString(const AccessPointRecord& r) {
    // Qt Test frees the text with delete[], which matches the allocation in qstrdup. The temporary
    // byte array lives until the copy has been made.
    return qstrdup(QStringLiteral("{%1, %2, %3, %4}")
                       .arg(r.ssid)
                       .arg(r.quality)
                       .arg(r.security)
                       .arg(QString::fromLatin1(r.name.toHex()))
                       .toUtf8()
                       .constData());
}
}  // namespace QTest

class ProtocolTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A valid status is exactly three bytes long, and only the low four bits of the first one
    // count. Code 1 alone keeps the wait going; the other codes listed here end it, unknown ones
    // included.
    void connectionStatus_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("endsWait");
        QTest::newRow("idle") << Hex("000000") << true << "Idle" << true;
        QTest::newRow("connecting keeps the wait")
            << Hex("010000") << true << "Connecting" << false;
        QTest::newRow("connected") << Hex("020000") << true << "Connected" << true;
        // 0x12 & 0x0F = 2, so this is "Connected" whatever the high bits and the other two bytes
        // hold.
        QTest::newRow("only low four bits of byte 0")
            << Hex("127f55") << true << "Connected" << true;
        QTest::newRow("high bits never make it connecting")
            << Hex("f1ffff") << true << "Connecting" << false;
        QTest::newRow("failed") << Hex("030000") << true << "Failed to Connect" << true;
        QTest::newRow("error") << Hex("040000") << true << "Error" << true;
        QTest::newRow("5 is unknown") << Hex("050000") << true << "Unknown" << true;
        QTest::newRow("10 is unknown") << Hex("0a0000") << true << "Unknown" << true;
        QTest::newRow("15 is unknown") << Hex("0f0000") << true << "Unknown" << true;
        // In the invalid rows the text and the flag only fill their columns; the test does not
        // compare them when nothing was decoded.
        QTest::newRow("empty") << QByteArray() << false << QString() << false;
        QTest::newRow("two bytes") << Hex("0200") << false << QString() << false;
        QTest::newRow("four bytes") << Hex("02000000") << false << QString() << false;
    }
    void connectionStatus() {
        QFETCH(QByteArray, value);
        QFETCH(bool, valid);
        const auto status = DecodeConnectionStatus(value);
        QCOMPARE(status.has_value(), valid);
        if (valid) {
            QTEST(status->text, "text");
            QTEST(status->Final(), "endsWait");
            QCOMPARE(status->code, quint8(value[0]) & 0x0F);
        }
    }

    void batteryLevel_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("text");
        QTest::newRow("87") << Hex("57") << true << "87%";
        QTest::newRow("zero") << Hex("00") << true << "0%";
        // The byte is read as unsigned: 0xff gives 255, neither -1 nor a value cut to 100.
        QTest::newRow("not clamped, no sign") << Hex("ff") << true << "255%";
        QTest::newRow("empty") << QByteArray() << false << QString();
        QTest::newRow("two bytes") << Hex("5700") << false << QString();
    }
    void batteryLevel() {
        QFETCH(QByteArray, value);
        QFETCH(bool, valid);
        const auto level = DecodeBatteryLevel(value);
        QCOMPARE(level.has_value(), valid);
        if (valid) {
            QTEST(level->text, "text");
        }
    }

    // These rows fit a state held in the low three bits: 0x0a & 0x07 = 2 and 0xfb & 0x07 = 3.
    // Unlike the connection status, a longer value is accepted and judged by its first byte; only
    // an empty one gives no state.
    void scannerState_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("code");  // -1: no state at all
        QTest::addColumn<ScannerEvent>("event");
        QTest::newRow("empty means nothing") << QByteArray() << -1 << ScannerEvent::None;
        QTest::newRow("0") << Hex("00") << 0 << ScannerEvent::None;
        QTest::newRow("1") << Hex("01") << 1 << ScannerEvent::None;
        QTest::newRow("scanning") << Hex("02") << 2 << ScannerEvent::Scanning;
        QTest::newRow("finished") << Hex("03") << 3 << ScannerEvent::ScanFinished;
        QTest::newRow("failed") << Hex("04") << 4 << ScannerEvent::ScanFailed;
        QTest::newRow("5") << Hex("05") << 5 << ScannerEvent::None;
        QTest::newRow("7") << Hex("07") << 7 << ScannerEvent::None;
        QTest::newRow("0A is scanning") << Hex("0a") << 2 << ScannerEvent::Scanning;
        QTest::newRow("0B is finished") << Hex("0b") << 3 << ScannerEvent::ScanFinished;
        QTest::newRow("08 is state 0") << Hex("08") << 0 << ScannerEvent::None;
        QTest::newRow("further bytes ignored") << Hex("fb0102") << 3 << ScannerEvent::ScanFinished;
    }
    void scannerState() {
        QFETCH(QByteArray, value);
        QFETCH(int, code);
        const auto state = DecodeScannerState(value);
        QCOMPARE(state.has_value(), code >= 0);
        if (state) {
            QCOMPARE(state->code, code);
            QTEST(state->event, "event");
        }
    }

    void scanRequestIsOneByte() { QCOMPARE(ScanRequest(), Hex("01")); }

    // `after` is the position behind the terminator. A string that runs to the end is treated as
    // if a terminator followed it, so "AB" in two bytes leaves the position at 3, one past the
    // size.
    void readString_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qsizetype>("start");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("after");
        QTest::newRow("terminated") << Hex("414200ff") << qsizetype(0) << "AB" << qsizetype(3);
        QTest::newRow("from the middle") << Hex("41004300") << qsizetype(2) << "C" << qsizetype(4);
        QTest::newRow("runs to the end") << Hex("4142") << qsizetype(0) << "AB" << qsizetype(3);
        QTest::newRow("empty name") << Hex("0041") << qsizetype(0) << "" << qsizetype(1);
        QTest::newRow("at the end") << Hex("41") << qsizetype(1) << "" << qsizetype(2);
        // Even a start beyond the value moves on by one, from 5 to 6. A caller that loops over the
        // position therefore has to compare it with the size by order, not by equality.
        QTest::newRow("past the end") << Hex("41") << qsizetype(5) << "" << qsizetype(6);
        QTest::newRow("empty value") << QByteArray() << qsizetype(0) << "" << qsizetype(1);
        QTest::newRow("byte E9 is U+00E9") << Hex("e9ff7f00") << qsizetype(0)
                                           << QStringLiteral(u"\u00e9\u00ff\u007f") << qsizetype(4);
    }
    void readString() {
        QFETCH(QByteArray, value);
        QFETCH(qsizetype, start);
        // ReadString advances the position it is given, so it gets a copy and the fetched start
        // stays as it was.
        qsizetype position = start;
        QTEST(ReadString(value, position), "text");
        QTEST(position, "after");
    }

    // A row is a name ended by 00, then one byte of quality and one of security. An empty name
    // where the next row would start ends the list, and so does running out of bytes.
    void accessPointList_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QList<AccessPointRecord>>("records");
        QTest::newRow("two rows, final 00 ends the list")
            << Hex("414200500343001400"
                   "00")
            << QList<AccessPointRecord>{{"AB", 0x50, 3, "AB"}, {"C", 0x14, 0, "C"}};
        // The second "A" (quality 0x64, security 4) is dropped although it is stronger: the first
        // row with a name stays unchanged.
        QTest::newRow("first name wins, even with lower quality")
            << Hex("410050034100640400") << QList<AccessPointRecord>{{"A", 0x50, 3, "A"}};
        QTest::newRow("missing security counts 0")
            << Hex("410050") << QList<AccessPointRecord>{{"A", 0x50, 0, "A"}};
        QTest::newRow("unterminated name taken whole")
            << Hex("4142") << QList<AccessPointRecord>{{"AB", 0, 0, "AB"}};
        // The leading 00 is already an empty name, so the complete row after it is not read.
        QTest::newRow("first name empty") << Hex("0041005003") << QList<AccessPointRecord>{};
        QTest::newRow("empty value") << QByteArray() << QList<AccessPointRecord>{};
        // Security 7 has no name of its own and quality 200 lies above 100; both are passed on as
        // numbers.
        QTest::newRow("security without a name kept")
            << Hex("4e00c80700") << QList<AccessPointRecord>{{"N", 200, 7, "N"}};
        QTest::newRow("case-sensitive names")
            << Hex("61000a0141001404")
            << QList<AccessPointRecord>{{"a", 10, 1, "a"}, {"A", 20, 4, "A"}};
        // A zero ends something only where a name is read. After "A" and its terminator, the next
        // two zeros are taken by position as quality and security, and "B" is still found.
        QTest::newRow("zero quality and security are not terminators")
            << Hex("4100000042000000")
            << QList<AccessPointRecord>{{"A", 0, 0, "A"}, {"B", 0, 0, "B"}};
        QTest::newRow("bytes after the end marker ignored")
            << Hex("41000102004200030400") << QList<AccessPointRecord>{{"A", 1, 2, "A"}};
        QTest::newRow("single-byte characters")
            << Hex("43616ce900320300")
            << QList<AccessPointRecord>{{QStringLiteral(u"Cal\u00e9"), 0x32, 3, Hex("43616ce9")}};
    }
    void accessPointList() {
        QFETCH(QByteArray, value);
        QTEST(DecodeAccessPointList(value), "records");
    }

    // The column is an int so that rows can hold values outside the enumeration. Those are shown
    // as their decimal number, with the sign kept.
    void securityNames_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << "None";
        QTest::newRow("1") << 1 << "WEP";
        QTest::newRow("2") << 2 << "WPA1";
        QTest::newRow("3") << 3 << "WPA2";
        QTest::newRow("4") << 4 << "WPA3";
        QTest::newRow("5") << 5 << "5";
        QTest::newRow("7") << 7 << "7";
        QTest::newRow("255") << 255 << "255";
        QTest::newRow("negative") << -1 << "-1";
    }
    void securityNames() {
        QFETCH(int, value);
        QTEST(SecurityTypeName(BleWifiSecurityType(value)), "name");
    }

    // The first byte is the mode, 01 for a client and 00 for an access point. A client's name and
    // password follow in UTF-8, each ended by 00; an access point is followed by two zeros
    // whatever the texts are.
    void configuration_data() {
        QTest::addColumn<WifiMode>("mode");
        QTest::addColumn<QString>("ssid");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("access point ignores the texts") << WifiMode::AccessPoint << "Home"
                                                        << "secret12" << Hex("000000");
        QTest::newRow("client, 14 bytes") << WifiMode::Client << "Home"
                                          << "secret12"
                                          << Hex("01486f6d65007365637265743132"
                                                 "00");
        // An empty password still has its terminator: 1 mode byte, 5 for "Home" and its 00, and 1
        // more make 7 bytes.
        QTest::newRow("client, empty password") << WifiMode::Client << "Home"
                                                << "" << Hex("01486f6d650000");
        QTest::newRow("client, both empty") << WifiMode::Client << ""
                                            << "" << Hex("010000");
        // Lengths in bytes and in characters differ here: é takes two bytes (c3 a9) and the euro
        // sign three (e2 82 ac).
        QTest::newRow("client, name in UTF-8")
            << WifiMode::Client << QStringLiteral(u"Caf\u00e9") << QStringLiteral(u"p\u20ac")
            << Hex("01436166c3a90070e282ac00");
        QTest::newRow("client, texts not trimmed") << WifiMode::Client << " a "
                                                   << " "
                                                   << Hex("0120612000"
                                                          "2000");
        // A zero character in the name is neither removed nor escaped, so this value has four
        // bytes where two empty texts give three.
        QTest::newRow("client, zero characters sent as they are")
            << WifiMode::Client << QString(QChar(0)) << "" << Hex("01000000");
    }
    void configuration() {
        QFETCH(WifiMode, mode);
        QFETCH(QString, ssid);
        QFETCH(QString, password);
        QFETCH(QByteArray, bytes);
        QCOMPARE(EncodeConnectionConfiguration(mode, ssid, password), bytes);
        // The encoder for each mode has to produce the same bytes as the general one, so that
        // callers may use either.
        QCOMPARE(mode == WifiMode::Client ? EncodeClientConfiguration(ssid, password)
                                          : EncodeAccessPointConfiguration(),
                 bytes);
    }

    // A listed name is shown decoded and goes back out in the bytes it was listed with.
    void listedNameIsWrittenBackAsListed_data() {
        // `written` is the mode byte 01, the listed name, its 00, and one more 00 for the empty
        // password.
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("written");
        const QString cafe = QStringLiteral(u"Caf\u00e9");
        QTest::newRow("UTF-8") << Hex("436166c3a900500300") << cafe << Hex("01436166c3a90000");
        // A lone e9 at the end is not valid UTF-8, so the name is shown one byte per character. It
        // looks the same as the row above, yet must go back as e9 and not as c3 a9.
        QTest::newRow("one byte per character")
            << Hex("436166e900500300") << cafe << Hex("01436166e90000");
        // c3 opens a two-byte sequence that never gets its second byte. The whole name then falls
        // back to one character per byte.
        QTest::newRow("broken UTF-8 shown byte by byte")
            << Hex("43c300500300") << QStringLiteral(u"C\u00c3") << Hex("0143c30000");
        QTest::newRow("four-byte UTF-8")
            << Hex("f09f8f8c00500300") << QStringLiteral(u"\U0001F3CC") << Hex("01f09f8f8c0000");
    }
    void listedNameIsWrittenBackAsListed() {
        QFETCH(QByteArray, list);
        const auto records = DecodeAccessPointList(list);
        // Also guards the indexing below: on a mismatch QCOMPARE returns before `records[0]` is
        // touched.
        QCOMPARE(records.size(), 1);
        QTEST(records[0].ssid, "shown");
        // The record's raw `name` is passed, not `ssid`: encoding the shown text again would turn
        // every name into UTF-8 and lose the listed bytes.
        QTEST(EncodeConnectionConfigurationForName(WifiMode::Client, records[0].name, QString()),
              "written");
    }

    // The three routed UUIDs are spelled out instead of taken from the profile constants, so an
    // accidental change to a constant shows up here.
    void routing_data() {
        QTest::addColumn<QUuid>("uuid");
        QTest::addColumn<ValueRoute>("route");
        QTest::newRow("battery level")
            << QUuid(QStringLiteral("00002A19-0000-1000-8000-00805F9B34FB"))
            << ValueRoute::BatteryLevel;
        QTest::newRow("connection status")
            << QUuid(QStringLiteral("C8B2AECD-3266-4048-BDBA-62688965D9AD"))
            << ValueRoute::ConnectionStatus;
        QTest::newRow("scanner state")
            << QUuid(QStringLiteral("25C0219E-FF57-4F5B-A707-B9A99A53933E"))
            << ValueRoute::ScannerState;
        // Being part of the profile is not enough for a route: the list and the configuration have
        // characteristics of their own, and their values are still dropped.
        QTest::newRow("access-point list dropped")
            << profile::WifiScannerApListCharacteristic << ValueRoute::Drop;
        QTest::newRow("configuration dropped")
            << profile::WifiConfigCharacteristic << ValueRoute::Drop;
        QTest::newRow("battery service is not battery level")
            << Utilities::ConvertShortToUuid(profile::BatteryService) << ValueRoute::Drop;
        // The last digit is C instead of D, a difference in the lowest bit. A match on only part
        // of the UUID would let it through.
        QTest::newRow("one bit off the status UUID")
            << QUuid(QStringLiteral("C8B2AECD-3266-4048-BDBA-62688965D9AC")) << ValueRoute::Drop;
        QTest::newRow("null") << QUuid() << ValueRoute::Drop;
    }
    void routing() {
        QFETCH(QUuid, uuid);
        QTEST(RouteForCharacteristic(uuid), "route");
    }
};

// Supplies a main with a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(ProtocolTest)
#include "test_protocol.moc"
