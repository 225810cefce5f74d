/*
 * Reads DATANORM 4 files from raw bytes up to checked fields, without the database. checkDnFileSet
 * vets the header and first record of the given files, dnFileCodePage settles how the bytes are
 * decoded, and DnLineReader hands out the lines. A line goes through decodeDnLine and
 * splitDnRecord into fields, which the record functions test and read by number through dnField.
 * Two classes keep state along a file and so need its records in order: DnCutLineCheck learns
 * record lengths, and DnLongTextAssembler gathers text blocks and needs a finish() at the end.
 */
#include "datanorm/dn_file_reading.h"

#include "core/file_checks.h"
#include "platform/codepage850.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>

namespace {

// True for an empty text as well, so callers that need a digit test for emptiness themselves. Only
// ASCII digits pass, which digitsValue relies on.
bool allDigits(QStringView text)
{
    for (const QChar ch : text) {
        if (ch < u'0' || ch > u'9')
            return false;
    }
    return true;
}

// Expects text that allDigits has accepted and at most 18 digits, since nothing here stops an
// overflow; parseDnPrice caps the length at 12 for cents and 10 for euros.
qint64 digitsValue(QStringView text)
{
    qint64 value = 0;
    for (const QChar ch : text)
        value = value * 10 + (ch.unicode() - u'0');
    return value;
}

// Matches a version at the end of the header, after white space or at the very start, optionally
// with the currency attached: a header ending in " 04EUR" gives the capture "04".
const QRegularExpression &headerVersionPattern()
{
    static const QRegularExpression pattern(QStringLiteral("(?:^|\\s)(0[345])(?:EUR|DEM)?\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// DATANORM 5 opens with "V;050;...": the version is a field of its own, not the header's end.
const QRegularExpression &version5HeaderPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^V\\s*;\\s*0?50?\\s*(?:;|$)"));
    return pattern;
}

// Bytes from data that form whole UTF-8 sequences (a sequence cut by the end of data is left
// over), or -1 at the first byte that is no UTF-8. Overlong forms and surrogates are no UTF-8.
qsizetype wholeUtf8Prefix(const unsigned char *data, qsizetype size, bool *nonAscii)
{
    qsizetype i = 0;
    while (i < size) {
        // Long ASCII runs are the common case; eight bytes at a time.
        while (i + 8 <= size) {
            // Copied out with memcpy because the address need not be aligned for a 64-bit read.
            // The mask finds the top bit of each byte, which ASCII leaves clear.
            quint64 word;
            std::memcpy(&word, data + i, sizeof word);
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= size)
            break;
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // low and high bound the second byte only. They are narrowed for the lead bytes where the
        // full range would admit overlong forms (E0, F0), surrogates (ED) or values above U+10FFFF
        // (F4).
        qsizetype length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return -1;
        }
        // The bytes that are present get checked even when the sequence is cut, so a wrong second
        // byte at the end of the data gives -1 and not a leftover.
        const qsizetype available = std::min(length, size - i);
        if (available > 1 && (data[i + 1] < low || data[i + 1] > high))
            return -1;
        for (qsizetype k = 2; k < available; ++k) {
            if ((data[i + k] & 0xC0) != 0x80)
                return -1;
        }
        if (available < length)
            return i;
        *nonAscii = true;
        i += length;
    }
    return i;
}

// Reads one line like the header check wants it: at most 4095 bytes, trimmed.
bool readHeaderLine(QFile &file, QByteArray *line)
{
    // readLine keeps one byte for a terminating zero, so a longer line comes back in pieces;
    // checkDnFileVersion refuses a header that fills all 4095 bytes.
    char buffer[4096];
    const qint64 read = file.readLine(buffer, sizeof buffer);
    if (read < 0)
        return false;
    *line = QByteArray(buffer, read).trimmed();
    return true;
}

bool firstRecordFits(const QByteArray &line, const QString &kindText)
{
    auto startsWith = [&line](const char *prefix) { return line.startsWith(prefix); };
    if (kindText == QLatin1String("Artikel"))
        return startsWith("A;") || startsWith("B;");
    if (kindText == QLatin1String("Langtext"))
        return startsWith("T;") || startsWith("A;");
    if (kindText == QLatin1String("Rabatt"))
        return startsWith("R;") || startsWith("K;");
    // An unknown kindText fits no record, so the file is refused.
    return false;
}

} // namespace

QString decodeDnLine(const char *data, qsizetype size, int codePage)
{
    switch (codePage) {
    case DnLatin1:
        return QString::fromLatin1(data, size);
    case DnCp850: {
        QString text = TlCodePage850::decode(data, size);
        if (text.isEmpty())
            return QString::fromUtf8(data, size);
        return text;
    }
    default:
        return QString::fromUtf8(data, size);
    }
}

QString decodeDnLine(const QByteArray &raw, int codePage)
{
    return decodeDnLine(raw.constData(), raw.size(), codePage);
}

QString dnField(const QStringList &fields, int n)
{
    // A field number of 0 is allowed and gives an empty text, so an unset number needs no test by
    // the caller.
    if (n < 1 || n > fields.size())
        return QString();
    return fields.at(n - 1).trimmed();
}

QStringList splitDnRecord(const QString &decodedLine)
{
    // Empty parts stay, or later fields would move forward: "A;;7" keeps 7 as field 3.
    return decodedLine.trimmed().split(QLatin1Char(';'), Qt::KeepEmptyParts);
}

bool parseDnPrice(const QString &text, int priceFormat, qint64 &cents)
{
    const QString value = text.trimmed();
    if (value.isEmpty())
        return false;
    if (priceFormat == DnPriceCents) {
        if (value.size() > 12 || !allDigits(value))
            return false;
        cents = digitsValue(value);
        return true;
    }
    // Without a comma the whole text is euros. A comma needs one or two digits behind it, so "12,"
    // and "12,345" are refused, as is "1.234,50" because of its point.
    const qsizetype comma = value.indexOf(QLatin1Char(','));
    const QStringView euros = comma < 0 ? QStringView(value) : QStringView(value).left(comma);
    const QStringView fraction = comma < 0 ? QStringView() : QStringView(value).mid(comma + 1);
    if (euros.isEmpty() || euros.size() > 10 || !allDigits(euros))
        return false;
    if (comma >= 0 && (fraction.isEmpty() || fraction.size() > 2 || !allDigits(fraction)))
        return false;
    qint64 fractionCents = 0;
    // A single digit after the comma means tenths: "12,5" gives 1200 + 50 = 1250 cents, the same
    // as "12,50".
    if (!fraction.isEmpty())
        fractionCents = fraction.size() == 1 ? digitsValue(fraction) * 10 : digitsValue(fraction);
    cents = digitsValue(euros) * 100 + fractionCents;
    return true;
}

DnVersionCheck checkDnFileVersion(const QString &path, const QString &kindText)
{
    DnVersionCheck check;
    const QString name = QFileInfo(path).fileName();
    // Opening a named pipe would wait for a writer for ever.
    if (!isReadableFileKind(path)) {
        check.message = name + QStringLiteral(": ") + notRegularFileText(path);
        return check;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        check.message = name + QStringLiteral(": ") + file.errorString();
        return check;
    }
    QByteArray header;
    if (!readHeaderLine(file, &header) || header.isEmpty() || header.size() >= 4095 ||
        !header.startsWith('V')) {
        check.message = name + QStringLiteral(": kein gueltiger DATANORM-Vorlaufsatz (V) erkannt.");
        return check;
    }
    const QString headerText = QString::fromLatin1(header);
    // Tested before the pattern for the header's end, so that a version 5 header of this form gets
    // its own message and not the one for an unclear version.
    if (version5HeaderPattern().match(headerText).hasMatch()) {
        check.version = 5;
        check.message =
            name +
            QStringLiteral(": DATANORM 5 wird nicht unterstützt; bitte eine DATANORM-4-Lieferung wählen.");
        return check;
    }
    const QRegularExpressionMatch match = headerVersionPattern().match(headerText);
    if (!match.hasMatch()) {
        check.message =
            name + QStringLiteral(": Version im Vorlaufsatz nicht eindeutig erkannt. Import gesperrt.");
        return check;
    }
    check.version = match.captured(1).toInt();
    if (check.version != 4) {
        check.message = name + QStringLiteral(": DATANORM ") + QString::number(check.version) +
                        QStringLiteral(" erkannt. Diese Version wird noch nicht vollstaendig verarbeitet. "
                                       "Import zur Datensicherheit gesperrt.");
        return check;
    }
    QByteArray line;
    // Skips blank lines up to the first record. A file with nothing behind the header leaves line
    // empty and is refused below.
    while (readHeaderLine(file, &line)) {
        if (!line.isEmpty())
            break;
        if (file.atEnd())
            break;
    }
    if (!line.isEmpty() && firstRecordFits(line, kindText)) {
        check.accepted = true;
        check.message = name + QStringLiteral(": DATANORM 4 (Vorlaufsatz erkannt)");
    } else {
        check.message = name + QStringLiteral(": erste Satzart passt nicht zur gewaehlten ") + kindText +
                        QStringLiteral("datei.");
    }
    return check;
}

QStringList checkDnFileSet(const QString &articlePath, const QString &longTextPath,
                           const QString &discountPath, bool &accepted)
{
    // Without an article file the set is refused, yet the other files are still checked, so their
    // messages appear together.
    accepted = !articlePath.isEmpty();
    QStringList messages;
    const std::pair<QString, QString> files[] = {{articlePath, QStringLiteral("Artikel")},
                                                 {longTextPath, QStringLiteral("Langtext")},
                                                 {discountPath, QStringLiteral("Rabatt")}};
    for (const auto &[path, kind] : files) {
        if (path.isEmpty())
            continue;
        const DnVersionCheck check = checkDnFileVersion(path, kind);
        messages << check.message;
        if (!check.accepted)
            accepted = false;
    }
    return messages;
}

bool isDnUtf8Text(const char *data, qsizetype size)
{
    // Pure ASCII gives false, and so does data that ends inside a sequence.
    bool nonAscii = false;
    return wholeUtf8Prefix(reinterpret_cast<const unsigned char *>(data), size, &nonAscii) == size &&
           nonAscii;
}

int dnFileCodePage(const QString &path, int codePage)
{
    // Only code page 850 is open to revision; another setting stays as chosen. When the file
    // cannot be opened or read, the setting stands too.
    if (codePage != DnCp850 || path.isEmpty() || !isReadableFileKind(path))
        return codePage;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return codePage;
    constexpr qsizetype kChunk = 1 << 20;
    // Up to three bytes of a cut sequence are carried over, so the buffer has room for them in
    // front of a full chunk.
    QByteArray buffer(kChunk + 4, Qt::Uninitialized);
    auto *bytes = reinterpret_cast<unsigned char *>(buffer.data());
    qsizetype carried = 0;
    bool nonAscii = false;
    for (;;) {
        const qint64 read = file.read(buffer.data() + carried, kChunk);
        if (read < 0)
            return codePage;
        if (read == 0)
            break;
        const qsizetype size = carried + qsizetype(read);
        const qsizetype whole = wholeUtf8Prefix(bytes, size, &nonAscii);
        if (whole < 0)
            return codePage;
        // A sequence cut by the chunk's end goes in front of the next chunk.
        carried = size - whole;
        std::memmove(bytes, bytes + whole, size_t(carried));
    }
    // Bytes still carried here mean that the file ends inside a sequence, so it is not whole
    // UTF-8.
    return carried == 0 && nonAscii ? int(DnUtf8) : codePage;
}

bool DnCutLineCheck::isCut(const QByteArray &rawLine, char type, qsizetype fields, qsizetype needed)
{
    qsizetype &shortest = m_shortest[static_cast<unsigned char>(type) & 0x7f];
    if (rawLine.endsWith('\n')) {
        // Line-ended records set the measure: after R records of 7 and 6 fields, a last line with
        // 5 counts as cut and one with 6 does not. Zero means that none was seen yet.
        if (shortest == 0 || fields < shortest)
            shortest = fields;
        return false;
    }
    return fields < (shortest > 0 ? shortest : needed);
}

bool isDnDeleteRenumberRecord(const QStringList &fields)
{
    if (fields.size() < 2)
        return false;
    const QString flag = dnField(fields, 2);
    return flag == QLatin1String("L") || flag == QLatin1String("X");
}

bool isValidDnMatchcodeRecord(const QStringList &fields)
{
    return fields.size() >= 4 && dnField(fields, 2) == QLatin1String("N") && !dnField(fields, 3).isEmpty() &&
           !dnField(fields, 4).isEmpty();
}

bool isValidDnTextRecord(const QStringList &fields)
{
    return fields.size() >= 7 && !dnField(fields, 3).isEmpty();
}

bool readDnTextLink(const QStringList &fields, QString *sku, QString *textKey)
{
    if (fields.size() < 13)
        return false;
    *sku = dnField(fields, 3);
    *textKey = dnField(fields, 13);
    return !sku->isEmpty() && !textKey->isEmpty();
}

bool readDnDiscountRecord(const QStringList &fields, DnDiscountRecord *record)
{
    if (fields.size() < 6)
        return false;
    bool ok = false;
    const QString rateText = dnField(fields, 5);
    const qint64 rate = rateText.toLongLong(&ok);
    if (!ok || rate < 0 || rate > 10000)
        return false;
    const QString group = dnField(fields, 3);
    if (group.isEmpty())
        return false;
    record->group = group;
    record->rateBp = static_cast<int>(rate);
    record->description = dnField(fields, 6);
    return true;
}

// A new key finishes the block before it: with keys K1, K1, K2 the third call returns true and
// hands out the K1 texts, if there are any, while K2 stays open. A key that returns later in the
// file starts a second block.
bool DnLongTextAssembler::add(const QStringList &fields, DnLongTextBlock *finished)
{
    const QString key = dnField(fields, 3);
    bool handedOn = false;
    if (!m_open || key != m_current.key) {
        if (m_open)
            handedOn = finish(finished);
        m_current.key = key;
        m_current.text.clear();
        m_open = true;
    }
    if (fields.size() >= 7)
        append(dnField(fields, 7));
    if (fields.size() >= 10)
        append(dnField(fields, 10));
    return handedOn;
}

bool DnLongTextAssembler::finish(DnLongTextBlock *finished)
{
    // A second call in a row returns false, because the block is closed even when it is dropped.
    // add() sets key and text afresh, so a dropped block leaves nothing behind.
    if (!m_open)
        return false;
    m_open = false;
    if (m_current.key.isEmpty() || m_current.text.isEmpty())
        return false;
    *finished = std::move(m_current);
    m_current = DnLongTextBlock();
    return true;
}

void DnLongTextAssembler::append(const QString &value)
{
    // The limit test also guards left() below, which returns the whole value for a negative count.
    // With 3999 characters held, the line break takes the last place and left(0) adds nothing.
    if (value.isEmpty() || m_current.text.size() >= kDnMaxLongTextChars)
        return;
    if (!m_current.text.isEmpty())
        m_current.text += QLatin1Char('\n');
    m_current.text += value.left(kDnMaxLongTextChars - m_current.text.size());
}

DnLineReader::DnLineReader(QIODevice *device, qint64 maxLineBytes)
    : m_device(device), m_maxLineBytes(maxLineBytes)
{
    m_buffer.resize(1 << 18);
}

// Puts a line together from as many buffer loads as it takes; line() changes with the next call. A
// read error returns false even when part of a line was already gathered.
bool DnLineReader::next()
{
    m_line.resize(0);
    m_overlong = false;
    qint64 lineBytes = 0;
    for (;;) {
        if (m_bufferPos == m_bufferLen) {
            const qint64 read = m_device->read(m_buffer.data(), m_buffer.size());
            if (read < 0) {
                m_error = m_device->errorString();
                return false;
            }
            m_bufferPos = 0;
            m_bufferLen = read;
            if (read == 0) {
                // Bytes gathered before the end of the file are a last line without line feed and
                // still count as a line; the next call then returns false.
                if (lineBytes == 0)
                    return false;
                ++m_lineNumber;
                return true;
            }
        }
        const char *start = m_buffer.constData() + m_bufferPos;
        const qsizetype available = m_bufferLen - m_bufferPos;
        const void *newline = std::memchr(start, '\n', size_t(available));
        const qsizetype take = newline ? static_cast<const char *>(newline) - start + 1 : available;
        // Counted apart from m_line, which is emptied for an overlong line: the total keeps
        // growing, so later pieces of that line are dropped as well and reading resumes behind its
        // line feed.
        lineBytes += take;
        if (m_maxLineBytes >= 0 && lineBytes > m_maxLineBytes) {
            m_overlong = true;
            m_line.resize(0);
        } else {
            m_line.append(start, take);
        }
        m_bufferPos += take;
        // Advances with the lines, not with what the buffer has read ahead.
        m_position += take;
        if (newline) {
            ++m_lineNumber;
            return true;
        }
    }
}

bool DnLineReader::rewind()
{
    if (!m_device->seek(0))
        return false;
    // The buffer has to count as empty, or next() would go on with bytes read before the seek.
    m_bufferPos = m_bufferLen = 0;
    m_lineNumber = 0;
    m_position = 0;
    m_line.resize(0);
    m_overlong = false;
    return true;
}
