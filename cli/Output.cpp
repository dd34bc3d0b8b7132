/*
 * Writes a run's results, errors and progress as text on two streams. The result stream carries
 * either tables and notes or, with JSON on, one object per line, never a mix of both. Text meant
 * for a terminal goes through Plain() first, and Table() measures its cells after that step, so
 * the padding fits what is really printed; JSON events take the text as it came. Each writer
 * flushes before it returns, so lines show up while the run goes on.
 */
#include "cli/Output.h"

#include "cli/Text.h"

#include <QJsonDocument>

#include <unistd.h>
#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#endif

#include <algorithm>
#include <iterator>
#include <utility>

namespace cli {

// Walks the text one code point at a time and adds 0, 1 or 2 for each. The ranges must stay sorted
// and must not overlap, because the lookup is a binary search.
int DisplayWidth(QStringView text) {
    // Wide and fullwidth characters (CJK, Hangul, emoji shown as pictures) take two columns:
    // Unicode's East Asian Width W and F, assigned characters only, gaps of unassigned ones
    // merged, and the rest of planes 2 and 3.
    static constexpr std::pair<char32_t, char32_t> kWide[] = {
        {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
        {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
        {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
        {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
        {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
        {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
        {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
        {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
        {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
        {0x3041, 0x3247},   {0x3250, 0x4DBF},   {0x4E00, 0xA4C6},   {0xA960, 0xA97C},
        {0xAC00, 0xD7A3},   {0xF900, 0xFAD9},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6B},
        {0xFF01, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x1B2FB}, {0x1F004, 0x1F004},
        {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F320},
        {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA},
        {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E},
        {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E},
        {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4},
        {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2},
        {0x1F6D5, 0x1F6DF}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7F0},
        {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FAF6},
        {0x20000, 0x3FFFD},
    };
    int width = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t u = text[i].unicode();
        // A surrogate without its partner is kept as it is; it lies in no wide range and counts as
        // one column.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            u = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        // The soft hyphen U+00AD is a format character too, but it is counted as one column.
        const QChar::Category category = QChar::category(u);
        // Combining marks and format characters (a joiner, a variation selector) sit on the
        // character before them; so do the vowels and finals of a Hangul syllable in parts.
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing ||
            (category == QChar::Other_Format && u != 0xAD) || (u >= 0x1160 && u <= 0x11FF)) {
            continue;
        }
        // Finds the first range that begins past u; only the one before it can hold u. For U+4E2D
        // that is the range from 0xA960, so 0x4E00 to 0xA4C6 is tested and gives 2. For 'A' (0x41)
        // the very first range is already past it, so the width is 1.
        const auto* wide =
            std::upper_bound(std::begin(kWide), std::end(kWide), u,
                             [](char32_t c, const auto& range) { return c < range.first; });
        width += wide != std::begin(kWide) && u <= std::prev(wide)->second ? 2 : 1;
    }
    return width;
}

// Tabs and line ends are replaced as well, which keeps a table row on one line, and so is a NUL,
// at which fputs() would cut the text short.
QString Plain(const QString& text) {
    QString shown = text;
    for (QChar& c : shown) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) {
            c = QChar::ReplacementCharacter;
        }
    }
    return shown;
}

int TerminalColumns(std::FILE* stream) {
#ifdef Q_OS_UNIX
    // The call fails when the stream is not a terminal, and some terminals report 0 columns; both
    // cases fall back to COLUMNS, then to 80.
    winsize size{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
#else
    (void)stream;
#endif
    bool ok = false;
    const int columns = qEnvironmentVariableIntValue("COLUMNS", &ok);
    return ok && columns > 0 ? columns : 80;
}

bool IsTerminal(std::FILE* stream) {
    return isatty(fileno(stream)) != 0;
}

Output::Output(bool json, std::FILE* out, std::FILE* err)
    : json_(json), progress_(isatty(fileno(err)) != 0), out_(out), err_(err) {}

void Output::Event(const QJsonObject& object) {
    if (!json_) {
        return;
    }
    // The compact form has no line breaks and JSON escapes those inside strings, so a reader can
    // split the stream at line ends.
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    std::fwrite(line.constData(), 1, std::size_t(line.size()), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

// Takes two passes, since a column is as wide as its widest cell or header. A row may be shorter
// than the headers but should not be longer: the padding looks up a width for each cell except the
// row's last.
void Output::Table(const QStringList& headers, const QList<QStringList>& rows) {
    if (json_) {
        return;
    }
    // In columns as the terminal shows them: a CJK name or an emoji takes two, an accent none.
    QList<int> widths;
    for (const QString& header : headers) {
        widths.append(DisplayWidth(header));
    }
    for (const QStringList& row : rows) {
        for (qsizetype i = 0; i < row.size() && i < widths.size(); ++i) {
            widths[i] = std::max(widths[i], DisplayWidth(Plain(row[i])));
        }
    }
    auto print = [&](const QStringList& cells) {
        QString line;
        for (qsizetype i = 0; i < cells.size(); ++i) {
            const QString cell = Plain(cells[i]);
            line += cell;
            // Pads to the column's width plus two: where the widest cell takes 6 columns, a cell
            // of 3 gets 6 + 2 - 3 = 5 spaces.
            if (i + 1 < cells.size()) {
                line += QString(widths[i] + 2 - DisplayWidth(cell), QLatin1Char(' '));
            }
        }
        // Only the padding at the end goes: a name may start with a space of its own.
        while (line.endsWith(QLatin1Char(' '))) {
            line.chop(1);
        }
        std::fputs(line.append(QLatin1Char('\n')).toUtf8().constData(), out_);
    };
    print(headers);
    for (const QStringList& row : rows) {
        print(row);
    }
    std::fflush(out_);
}

void Output::Progress(const QString& device, const QString& step) {
    if (!progress_) {
        return;
    }
    QString line =
        device.isEmpty() ? Plain(step) : Plain(device) + QStringLiteral(": ") + Plain(step);
    std::fputs(line.append(QLatin1Char('\n')).toUtf8().constData(), err_);
    std::fflush(err_);
}

void Output::Error(const QString& text) {
    std::fputs(
        (QStringLiteral("qxprov-cli: ") + Plain(text) + QLatin1Char('\n')).toUtf8().constData(),
        err_);
    std::fflush(err_);
    Event(QJsonObject{{QStringLiteral("event"), QStringLiteral("error")},
                      {QStringLiteral("message"), text}});
}

// No event goes with it, so with JSON on a warning shows on standard error alone.
void Output::Warning(const QString& text) {
    std::fputs(
        (QStringLiteral("qxprov-cli: ") + Text::tr("warning: ") + Plain(text) + QLatin1Char('\n'))
            .toUtf8()
            .constData(),
        err_);
    std::fflush(err_);
}

void Output::Note(const QString& text) {
    if (json_) {
        return;
    }
    std::fputs((Plain(text) + QLatin1Char('\n')).toUtf8().constData(), out_);
    std::fflush(out_);
}

}  // namespace cli
