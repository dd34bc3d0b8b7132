// What qxprov-cli reads and prints as text: tables lined up as a terminal shows them, plan files
// as spreadsheets save them.

#include "cli/Options.h"
#include "cli/Output.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace {

// What Output::Table() printed for `rows` under the headers NAME and ID.
QStringList Printed(const QList<QStringList>& rows) {
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("table.txt"));
    std::FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    cli::Output(false, out, out).Table({QStringLiteral("NAME"), QStringLiteral("ID")}, rows);
    std::fclose(out);
    QFile printed(path);
    if (!printed.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(printed.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace

class TestCliText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tableColumnsLineUpOnATerminal_data();
    void tableColumnsLineUpOnATerminal();
    void planFileFromAnySpreadsheet_data();
    void planFileFromAnySpreadsheet();
};

void TestCliText::tableColumnsLineUpOnATerminal_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("header");  // the first line, padded to the widest name
    QTest::addColumn<QString>("row");
    QTest::newRow("ASCII") << "QX-1047"
                           << "NAME     ID"
                           << "QX-1047  x";
    // Two columns a character: by UTF-16 units the ID column came two columns early.
    QTest::newRow("CJK") << QString::fromUtf8("東京ベイ")  //
                         << "NAME      ID" << QString::fromUtf8("東京ベイ  x");
    QTest::newRow("Hangul") << QString::fromUtf8("골프")  //
                            << "NAME  ID" << QString::fromUtf8("골프  x");
    // Outside the first plane: two UTF-16 units, two columns.
    QTest::newRow("emoji") << QString::fromUtf8("QX\xF0\x9F\x8F\x86") << "NAME  ID"
                           << QString::fromUtf8("QX\xF0\x9F\x8F\x86  x");
    QTest::newRow("emoji in the first plane")
        << QString::fromUtf8("\xE2\x9B\xB3 Bay 7") << "NAME      ID"
        << QString::fromUtf8("\xE2\x9B\xB3 Bay 7  x");
    // An accent written as its own mark takes no column of its own.
    QTest::newRow("combining mark") << QString::fromUtf8("Cafe\xCC\x81 Range") << "NAME        ID"
                                    << QString::fromUtf8("Cafe\xCC\x81 Range  x");
    QTest::newRow("zero width joiner")
        << QString::fromUtf8("A\xE2\x80\x8D\xE2\x80\x8D") << "NAME  ID"
        << QString::fromUtf8("A\xE2\x80\x8D\xE2\x80\x8D     x");
    // A control character is shown as one replacement character, and counted as one.
    QTest::newRow("control character")
        << QStringLiteral("QX\x1b[2J") << "NAME    ID" << QString::fromUtf8("QX\xEF\xBF\xBD[2J  x");
    // A name's own leading space stays; only the padding at the end goes.
    QTest::newRow("leading space") << QStringLiteral(" QX") << "NAME  ID"
                                   << " QX   x";
}

void TestCliText::tableColumnsLineUpOnATerminal() {
    QFETCH(QString, name);
    QFETCH(QString, header);
    QFETCH(QString, row);
    const QStringList lines = Printed({{name, QStringLiteral("x")}});
    QCOMPARE(lines, (QStringList{header, row}));
}

void TestCliText::planFileFromAnySpreadsheet_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QStringList>("ssids");  // of QX-5001, QX-5002; empty: refused
    QTest::addColumn<QString>("error");      // what the refusal says
    QTest::newRow("comma") << QByteArray("device,ssid\nQX-5001,RangeNet\nQX-5002,Bay-2\n")
                           << QStringList{"RangeNet", "Bay-2"} << "";
    // As a spreadsheet set to German saves it, with a Byte Order Mark and CRLF.
    QTest::newRow("semicolon, German spreadsheet")
        << QByteArray(
               "\xEF\xBB\xBF"
               "device;ssid;password file\r\nQX-5001;Range, Net\r\nQX-5002;Bay-2;\r\n")
        << QStringList{"Range, Net", "Bay-2"} << "";
    QTest::newRow("semicolon without a header")
        << QByteArray("# bays\nQX-5001;RangeNet\nQX-5002;\"Bay;2\"\n")
        << QStringList{"RangeNet", "Bay;2"} << "";
    QTest::newRow("comma, a semicolon in a name")
        << QByteArray("QX-5001,Range;Net\nQX-5002,Bay-2\n") << QStringList{"Range;Net", "Bay-2"}
        << "";
    // The rows keep to the separator of the first: a comma row in a semicolon file is one field.
    QTest::newRow("separators mixed") << QByteArray("device;ssid\nQX-5001;RangeNet\nQX-5002,Bay\n")
                                      << QStringList{} << "line 3: expected device;ssid";
    // Saved as "CSV" in a legacy encoding: "Café" would reach the device changed.
    QTest::newRow("not UTF-8") << QByteArray("device;ssid\nQX-5001;Caf\xE9\n") << QStringList{}
                               << "is not UTF-8 text";
}

void TestCliText::planFileFromAnySpreadsheet() {
    QFETCH(QByteArray, contents);
    QFETCH(QStringList, ssids);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("venue.csv")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
    file.close();
    QString refused;
    const QList<cli::PlanRow> rows = cli::ReadPlan(file.fileName(), &refused);
    QVERIFY2(refused.contains(error), qPrintable(refused));
    QCOMPARE(refused.isEmpty(), error.isEmpty());
    QStringList read;
    for (const cli::PlanRow& row : rows) {
        read << row.ssid;
    }
    QCOMPARE(read, ssids);
    if (!rows.isEmpty()) {
        QCOMPARE(rows.first().device, QStringLiteral("QX-5001"));
        QCOMPARE(rows.last().device, QStringLiteral("QX-5002"));
    }
}

QTEST_GUILESS_MAIN(TestCliText)
#include "test_cli_text.moc"
