/*
 * Turns a partner CSV file into a header and data records held in memory. readCsvPartnerFile
 * checks and reads the file, picks a decoder by byte-order mark first and by the user's choice
 * second, and hands the decoded text to parseCsvText, which walks it once, character by character,
 * with a few flags for the quoting state. A check that fails ends the run with a German message
 * for the user, and the caller's content is filled once the last one has passed.
 */
#include "imports/csv_text.h"

#include "core/file_checks.h"

#include <QFile>
#include <QStringDecoder>

namespace {

const QChar kQuote(u'"');

void setText(QString *target, const QString &text)
{
    if (target)
        *target = text;
}

// The caller has matched the two-byte mark, so exactly two bytes are cut off and the byte order is
// given outright instead of being detected.
QString decodeUtf16(const QByteArray &bytes, QStringDecoder::Encoding encoding)
{
    QStringDecoder decoder(encoding, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(bytes.mid(2));
}

} // namespace

QChar csvSeparatorForChoice(int index)
{
    if (index == 0)
        return QLatin1Char(';');
    if (index == 1)
        return QLatin1Char(',');
    return QLatin1Char('\t');
}

bool parseCsvText(const QString &text, QChar separator, QList<QStringList> *records, QString *error)
{
    records->clear();
    QString field;
    QStringList record;
    bool inQuotes = false;
    // True once the field has a character or an opening quote; a quote that comes later is an
    // error, so ab"c is refused. With afterQuote it also tells an empty quoted field at the end of
    // the text from no field at all.
    bool fieldStarted = false;
    bool afterQuote = false;
    const auto lineNumber = [&] { return QString::number(records->size() + 1); };

    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = text.at(i);
        if (inQuotes) {
            if (c != kQuote) {
                field.append(c);
            } else if (i + 1 < length && text.at(i + 1) == kQuote) {
                // A doubled quote stands for one: "a""b" yields a"b. The second is skipped, or it
                // would close the field.
                field.append(kQuote);
                ++i;
            } else {
                inQuotes = false;
                afterQuote = true;
            }
            continue;
        }
        if (c == kQuote && !fieldStarted && !afterQuote) {
            inQuotes = true;
            fieldStarted = true;
        } else if (c == separator || c == u'\n' || c == u'\r') {
            record.append(field);
            field.clear();
            fieldStarted = false;
            afterQuote = false;
            if (c == separator)
                continue;
            if (c == u'\r' && i + 1 < length && text.at(i + 1) == u'\n')
                ++i;
            // A line counts as blank when its single field holds nothing but white space; a line
            // with just a separator has two empty fields and is kept.
            if (!(record.size() == 1 && record.first().trimmed().isEmpty()))
                records->append(record);
            record.clear();
        } else if (afterQuote) {
            // White space between the closing quote and the separator is kept as part of the
            // value; anything else there is refused.
            if (!c.isSpace()) {
                setText(error, QStringLiteral("Unerwartetes Zeichen nach Anführungszeichen in Zeile %1.")
                                   .arg(lineNumber()));
                return false;
            }
            field.append(c);
        } else if (c == kQuote) {
            setText(error, QStringLiteral("Unerwartetes Anführungszeichen in Zeile %1.").arg(lineNumber()));
            return false;
        } else {
            field.append(c);
            fieldStarted = true;
        }
    }
    if (inQuotes) {
        setText(error, QStringLiteral("Nicht geschlossenes Anführungszeichen am Dateiende."));
        return false;
    }
    // Last record of a text without a final line end. After a final line end all four conditions
    // are false, so no extra record appears.
    if (!field.isEmpty() || fieldStarted || afterQuote || !record.isEmpty()) {
        record.append(field);
        records->append(record);
    }
    return true;
}

bool readCsvPartnerFile(const QString &path, int separatorChoice, int encodingChoice, CsvFileContent *content,
                        QString *title, QString *message, const QByteArray &windows1252Decoder)
{
    setText(title, QStringLiteral("CSV"));
    if (!checkRegularFile(path, message))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setText(message, file.errorString());
        return false;
    }
    // Read one byte past the limit: enough to refuse the file without holding more of it.
    const QByteArray bytes = file.read(kCsvMaxFileBytes + 1);
    if (bytes.size() > kCsvMaxFileBytes) {
        setText(message, QStringLiteral("Diese CSV-Datei ist für die Vorschau zu groß (über 20 MB). Große "
                                        "Dateien benötigen später den Streaming-Import."));
        return false;
    }
    if (bytes.isEmpty() && file.error() != QFileDevice::NoError) {
        setText(message, file.errorString());
        return false;
    }

    QString text;
    // A UTF-16 mark outranks the encoding choice, so such a file is decoded as UTF-16 under either
    // setting.
    if (bytes.startsWith("\xFF\xFE")) {
        text = decodeUtf16(bytes, QStringDecoder::Utf16LE);
    } else if (bytes.startsWith("\xFE\xFF")) {
        text = decodeUtf16(bytes, QStringDecoder::Utf16BE);
    } else if (encodingChoice == 1) {
        QStringDecoder decoder(windows1252Decoder.constData(), QStringDecoder::Flag::ConvertInitialBom);
        if (!decoder.isValid()) {
            setText(message,
                    QStringLiteral("Windows-1252 ist in dieser Qt-Installation nicht verfügbar. Bitte "
                                   "UTF-8 auswählen."));
            return false;
        }
        text = decoder(bytes);
    } else {
        // Stateless: a sequence cut off at the end of the file counts as invalid too.
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        text = decoder(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
        if (decoder.hasError()) {
            setText(message,
                    QStringLiteral("Ungültige UTF-8-Zeichen erkannt. Wähle Windows-1252 als Kodierung "
                                   "und lade die Datei erneut."));
            return false;
        }
    }
    // The decoders are told to keep a leading mark, so one still present here is removed, or it
    // would become part of the first column name.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    QList<QStringList> records;
    QString parseError;
    if (!parseCsvText(text, csvSeparatorForChoice(separatorChoice), &records, &parseError)) {
        setText(title, QStringLiteral("CSV-Fehler"));
        setText(message, parseError);
        return false;
    }
    if (records.size() < 2) {
        setText(
            message,
            QStringLiteral("Die Datei enthält keine Kopfzeile mit Datensätzen. Bitte Trennzeichen prüfen."));
        return false;
    }
    // The header is one of the records, hence the extra one: 20001 records pass, 20002 do not.
    if (records.size() > kCsvMaxDataRecords + 1) {
        setText(message, QStringLiteral("Mehr als 20.000 Datensätze: Für diese Datei wird ein "
                                        "speicherschonender Import benötigt. Es wurde nichts übernommen."));
        return false;
    }
    content->header = records.takeFirst();
    content->records = std::move(records);
    return true;
}
