/*
 * Decodes each input as an access point list and compares it, record by record, with the result of
 * a second decoder written here. Names must also be unique and encode back unchanged. The string
 * reader is then tried alone at the start, at an offset taken from the first byte, and at the end.
 */
#include "fuzz/FuzzInput.h"
#include "protocol/Codecs.h"

#include <QSet>

#include <set>
#include <string>
#include <vector>

namespace {

struct Record {
    std::string name;
    int quality;
    int security;
};

// A plain restatement of the record layout, to compare the decoder against.
std::vector<Record> Reference(const std::uint8_t* data, std::size_t size) {
    std::vector<Record> records;
    std::set<std::string> seen;
    std::size_t i = 0;
    // An empty name ends the list, whatever follows it.
    while (i < size && data[i] != 0) {
        std::string name;
        while (i < size && data[i] != 0) {
            name += char(data[i++]);
        }
        ++i;  // the terminator, or one past the end
        // A record cut short is kept, with zeros for what is absent: the single byte 'A' gives A,
        // 0, 0.
        const int quality = i < size ? data[i++] : 0;
        const int security = i < size ? data[i++] : 0;
        // The first record of a name wins; a repeat is dropped after its bytes are consumed.
        if (seen.insert(name).second) {
            records.push_back({name, quality, security});
        }
    }
    return records;
}

void CheckReadString(const QByteArray& value, qsizetype start) {
    qsizetype position = start;
    const QString text = protocol::ReadString(value, position);
    FUZZ_CHECK(position > start);
    FUZZ_CHECK(!text.contains(QChar(0)));
    if (start >= value.size()) {
        FUZZ_CHECK(text.isEmpty());
        return;
    }
    // Holds without a terminator too: "ab" read from 0 leaves position at 3, one past the end.
    FUZZ_CHECK(position == start + text.size() + 1);
    FUZZ_CHECK(text.toLatin1() == value.mid(start, text.size()));
    FUZZ_CHECK(position > value.size() || value[position - 1] == '\0');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray value = FuzzValue(data, size);
    const QList<protocol::AccessPointRecord> records = protocol::DecodeAccessPointList(value);
    const std::vector<Record> expected = Reference(data, size);

    FUZZ_CHECK(std::size_t(records.size()) == expected.size());
    QSet<QByteArray> names;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const auto& record = records[i];
        FUZZ_CHECK(!record.ssid.isEmpty());
        FUZZ_CHECK(record.name.toStdString() == expected[std::size_t(i)].name);
        FUZZ_CHECK(record.ssid == protocol::DisplayName(record.name));
        FUZZ_CHECK(record.quality == expected[std::size_t(i)].quality);
        FUZZ_CHECK(record.security == expected[std::size_t(i)].security);
        names.insert(record.name);
        // A listed name goes back out in its own bytes, framed by the mode byte and two
        // terminators.
        const QByteArray written = protocol::EncodeConnectionConfigurationForName(
            protocol::WifiMode::Client, record.name, QString());
        FUZZ_CHECK(written == '\x01' + record.name + QByteArray(2, '\0'));
    }
    FUZZ_CHECK(names.size() == records.size());

    CheckReadString(value, 0);
    // The offset can be up to 255, so it often lies beyond a short value.
    CheckReadString(value, size > 0 ? data[0] : 0);
    CheckReadString(value, value.size());
    return 0;
}
