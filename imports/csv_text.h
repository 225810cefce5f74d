#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

// Partner CSV files: the whole file is read, decoded and split by a quoting parser of its own.

// The whole file, its text and every record are held in memory, so larger files are refused.
inline constexpr qint64 kCsvMaxFileBytes = 20971520;
inline constexpr int kCsvMaxDataRecords = 20000;

// Separator combo: 0 ';', 1 ',', anything else TAB.
QChar csvSeparatorForChoice(int index);

// Splits the decoded text into records of fields. Quotes open a field only as its first character;
// blank lines vanish. On failure *error holds the message and the records are incomplete.
bool parseCsvText(const QString &text, QChar separator, QList<QStringList> *records, QString *error);

struct CsvFileContent
{
    QStringList header;
    QList<QStringList> records; // data records in file order; record i is file row i + 2
};

// Reads, decodes (encoding combo: 0 UTF-8 / UTF-16 with byte-order mark, 1 Windows-1252) and parses.
// On failure *title and *message hold the warning to show, and *content is left as it was.
// The decoder name is a parameter only so that a missing decoder can be tried out.
bool readCsvPartnerFile(const QString &path, int separatorChoice, int encodingChoice, CsvFileContent *content,
                        QString *title, QString *message,
                        const QByteArray &windows1252Decoder = QByteArrayLiteral("windows-1252"));
