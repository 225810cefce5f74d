#pragma once

// Reading DATANORM 4 deliveries: which files belong together, the header check, decoding and
// splitting of lines, prices, the record layouts and the assembly of long-text blocks.
// Nothing here touches the database; every function is safe on any thread.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class QIODevice;

// Code pages a delivery can be written in.
enum DnCodePage : int { DnUtf8 = 0, DnLatin1 = 1, DnCp850 = 2 };
// Price formats: whole cents, or euros with a decimal comma.
enum DnPriceFormat : int { DnPriceCents = 0, DnPriceEuroComma = 1 };

// Longest line the jobs read, line end included.
constexpr qint64 kDnMaxLineBytes = 1048576;
// Longest long-text block of one text key.
constexpr int kDnMaxLongTextChars = 4000;

struct DnVersionCheck
{
    bool accepted = false;
    qint32 version = 0;
    QString message;
};

// One line's bytes as text; line ends stay, callers trim.
QString decodeDnLine(const QByteArray &raw, int codePage);
QString decodeDnLine(const char *data, qsizetype size, int codePage);
// Field n (1-based, record type is field 1), trimmed; empty when n is out of range.
QString dnField(const QStringList &fields, int n);
// Splits a decoded line at every ';' (no quoting), after trimming it.
QStringList splitDnRecord(const QString &decodedLine);
// A price in whole cents; false (cents untouched) when the text does not fit the format.
bool parseDnPrice(const QString &text, int priceFormat, qint64 &cents);

// kindText is "Artikel", "Langtext" or "Rabatt". Anything but a regular file is refused unopened.
DnVersionCheck checkDnFileVersion(const QString &path, const QString &kindText);
// Checks the files of one delivery; accepted needs an article file and every given file accepted.
QStringList checkDnFileSet(const QString &articlePath, const QString &longTextPath,
                           const QString &discountPath, bool &accepted);

// The code page a file is read in. A file left at the default code page 850 that is valid UTF-8
// and holds non-ASCII characters is read as UTF-8: German text in code page 850 is practically
// never valid UTF-8, while UTF-8 read as code page 850 garbles every umlaut ("Pultgeh├ñuse").
// Every reader of a delivery decides this way, so an update compares like with like.
int dnFileCodePage(const QString &path, int codePage);
// The same test on bytes in memory.
bool isDnUtf8Text(const char *data, qsizetype size);

// A last line without line end that has fewer fields than a complete record of its type.
inline QString dnCutLastLineText()
{
    return QStringLiteral("Letzte Zeile unvollständig – Datei abgeschnitten?");
}

// Tells a last line that the end of the file cut off from one that merely lacks its line end (real
// files often end so). A record is complete when it has as many fields as the shortest line-ended
// record of its type in the same file; before any such record, when it has the fields the reader
// needs (needed).
class DnCutLineCheck
{
public:
    // For every record of the type in file order; true when this line is the cut-off last line.
    bool isCut(const QByteArray &rawLine, char type, qsizetype fields, qsizetype needed);

private:
    qsizetype m_shortest[128] = {};
};

// --- record layouts ---

// A record with processing flag L (deletion) or X (renumbering).
bool isDnDeleteRenumberRecord(const QStringList &fields);
// B record: at least 4 fields, flag "N", article number and matchcode present.
bool isValidDnMatchcodeRecord(const QStringList &fields);
// T record: at least 7 fields and a text key.
bool isValidDnTextRecord(const QStringList &fields);
// "A;A;" link of the long-text file: article number (field 3) and text key (field 13).
bool readDnTextLink(const QStringList &fields, QString *sku, QString *textKey);

struct DnDiscountRecord
{
    QString group;
    int rateBp = 0;
    QString description;
};
// R record: at least 6 fields, a rate 0..10000 in basis points and a group.
bool readDnDiscountRecord(const QStringList &fields, DnDiscountRecord *record);

struct DnLongTextBlock
{
    QString key;
    QString text;
};

// Builds long-text blocks from consecutive T records of one key. A block is handed out when the
// key changes and at the end; blocks with an empty key or text are dropped.
class DnLongTextAssembler
{
public:
    // Adds a valid T record; true when that finished the previous block (then in finished).
    bool add(const QStringList &fields, DnLongTextBlock *finished);
    // Finishes the current block; true when it is worth handing on.
    bool finish(DnLongTextBlock *finished);

private:
    void append(const QString &value);
    DnLongTextBlock m_current;
    bool m_open = false;
};

// Line-by-line reading of a delivery file as bytes. A line is everything up to and including
// its line feed; lines longer than kDnMaxLineBytes are consumed without being kept, so an
// endless line never fills the memory.
class DnLineReader
{
public:
    // maxLineBytes below 0: no limit.
    explicit DnLineReader(QIODevice *device, qint64 maxLineBytes = kDnMaxLineBytes);
    // Next line; false at the end of the file or on a read error (then errorText() is set).
    bool next();
    const QByteArray &line() const { return m_line; }
    bool overlong() const { return m_overlong; }
    qint64 lineNumber() const { return m_lineNumber; }
    // Bytes of the file consumed so far.
    qint64 position() const { return m_position; }
    QString errorText() const { return m_error; }
    // Back to the first line; false when the device cannot seek.
    bool rewind();

private:
    QIODevice *m_device;
    qint64 m_maxLineBytes;
    QByteArray m_buffer;
    qsizetype m_bufferPos = 0;
    qsizetype m_bufferLen = 0;
    QByteArray m_line;
    bool m_overlong = false;
    qint64 m_lineNumber = 0;
    qint64 m_position = 0;
    QString m_error;
};
