#include "imports/excel_grid.h"
#include "imports/excel_workbook.h"

#include <quazip.h>
#include <quazipfile.h>

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

#include <memory>

// .xlsx is a zip of XML parts: the workbook names its sheets and points to their parts through its
// relationships; cells refer to the shared strings and, for dates, to the number formats of the styles.

namespace {

const QString kRelNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

// A zip holds what it likes: a 1 MB file can unpack to gigabytes. Every part is unpacked through a
// count, and one read (all its parts together) stays below the bound; a normal workbook of 20,000
// rows unpacks to some 26 MB. XML compresses about 10:1, a part packed far denser is a bomb.
constexpr qint64 kMaxInflatedBytes = 128 * 1024 * 1024;
constexpr qint64 kMaxRatio = 200;
// Up to here a part may be packed as densely as it likes: whatever it holds then meets the CSV's own
// limit of 20 MB first, with that limit's message.
constexpr qint64 kRatioGrace = 32 * 1024 * 1024;

// What one read may still unpack, and why it was refused, if it was.
struct ReadBounds
{
    const std::atomic_bool *stop = nullptr;
    qint64 inflated = 0;
    QString refusal;

    void refuse(const QString &text)
    {
        if (refusal.isEmpty())
            refusal = text;
    }
};

QString tooLargeText()
{
    return QStringLiteral("The workbook unpacks to more than 128 MB. No file will be imported.");
}

QString tooDenseText(const QString &part)
{
    return QStringLiteral("The workbook part %1 is compressed more than 200:1. No file will be imported.")
        .arg(part);
}

// The unpacked bytes of one part, counted while they are inflated; a bound that is passed (or the
// stop flag) ends the stream with an error, so the XML reader stops at once.
class CountingPart : public QIODevice
{
public:
    CountingPart(QuaZipFile *file, const QString &name, qint64 packedSize, ReadBounds *bounds)
        : m_file(file), m_name(name), m_packed(std::max<qint64>(packedSize, 1)), m_bounds(bounds)
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (!m_bounds->refusal.isEmpty())
            return -1;
        if (ExcelRead::stopped(m_bounds->stop)) {
            m_bounds->refuse(excelStoppedText());
            return -1;
        }
        const qint64 read = m_file->read(data, maxSize);
        if (read <= 0)
            return read;
        m_inflated += read;
        m_bounds->inflated += read;
        if (m_bounds->inflated > kMaxInflatedBytes) {
            m_bounds->refuse(tooLargeText());
            return -1;
        }
        if (m_inflated > kRatioGrace && m_inflated / m_packed > kMaxRatio) {
            m_bounds->refuse(tooDenseText(m_name));
            return -1;
        }
        return read;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QuaZipFile *m_file;
    QString m_name;
    qint64 m_packed;
    qint64 m_inflated = 0;
    ReadBounds *m_bounds;
};

// One part of the package, opened for streaming. Names in a package are case-insensitive. A part whose
// listed sizes already break the bounds is not opened at all.
class Part
{
public:
    Part(QuaZip *zip, const QString &name, ReadBounds *bounds)
    {
        if (!bounds->refusal.isEmpty() || !zip->setCurrentFile(name, QuaZip::csInsensitive))
            return;
        QuaZipFileInfo64 info;
        if (zip->getCurrentFileInfo(&info)) {
            const qint64 packed = std::max<qint64>(qint64(info.compressedSize), 1);
            const qint64 unpacked = qint64(info.uncompressedSize);
            if (unpacked < 0 || unpacked > kMaxInflatedBytes - bounds->inflated) {
                bounds->refuse(tooLargeText());
                return;
            }
            if (unpacked > kRatioGrace && unpacked / packed > kMaxRatio) {
                bounds->refuse(tooDenseText(name));
                return;
            }
            m_packed = packed;
        }
        m_file = std::make_unique<QuaZipFile>(zip);
        if (!m_file->open(QIODevice::ReadOnly)) {
            m_file.reset();
            return;
        }
        m_counted = std::make_unique<CountingPart>(m_file.get(), name, m_packed, bounds);
    }
    bool isOpen() const { return m_counted != nullptr; }
    QIODevice *device() { return m_counted.get(); }

private:
    std::unique_ptr<QuaZipFile> m_file;
    std::unique_ptr<CountingPart> m_counted;
    qint64 m_packed = 1;
};

// Next start element; false at the end or on an error. A DTD ends the read: the parts never carry one.
bool nextStart(QXmlStreamReader &xml)
{
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD) {
            xml.raiseError(QStringLiteral("DTD"));
            return false;
        }
        if (token == QXmlStreamReader::StartElement)
            return true;
    }
    return false;
}

QString relationshipId(const QXmlStreamAttributes &attributes)
{
    for (const QXmlStreamAttribute &attribute : attributes)
        if (attribute.name() == QLatin1String("id") && attribute.namespaceUri() == kRelNs)
            return attribute.value().toString();
    return QString();
}

// "_x000D_" and friends: characters the format escapes inside texts.
QString unescaped(const QString &text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString result;
    result.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('_') && i + 6 < text.size() && text.at(i + 1) == QLatin1Char('x') &&
            text.at(i + 6) == QLatin1Char('_')) {
            bool ok = false;
            const ushort code = text.mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                result += QChar(code);
                i += 6;
                continue;
            }
        }
        result += text.at(i);
    }
    return result;
}

// The text of an <si> or <is> element: its <t> elements, also inside rich-text runs, without the
// phonetic hints. False for a text above a cell's limit, which is refused rather than cut.
bool stringItemText(QXmlStreamReader &xml, QString *result)
{
    QString text;
    int phonetic = 0;
    const QString endName = xml.name().toString();
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t") && phonetic == 0)
                text += xml.readElementText();
            // An escape ("_x000D_") is seven characters for one; beyond that no escaping helps.
            if (text.size() > 7 * qsizetype(kExcelMaxCellText))
                return false;
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            else if (xml.name() == endName)
                break;
        }
    }
    *result = unescaped(text);
    return result->size() <= kExcelMaxCellText;
}

QString targetPath(const QString &baseFolder, const QString &target)
{
    if (target.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(target.mid(1));
    return QDir::cleanPath(baseFolder.isEmpty() ? target : baseFolder + QLatin1Char('/') + target);
}

QString folderOf(const QString &partName)
{
    const int slash = partName.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : partName.left(slash);
}

struct Relationship
{
    QString type;
    QString target;
};

// Relationships of a part, by id; an absent relationships part is no error.
QHash<QString, Relationship> relationships(QuaZip *zip, const QString &partName, ReadBounds *bounds)
{
    const QString folder = folderOf(partName);
    const QString file = partName.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    QHash<QString, Relationship> result;
    Part part(zip,
              (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + QStringLiteral("_rels/") + file +
                  QStringLiteral(".rels"),
              bounds);
    if (!part.isOpen())
        return result;
    QXmlStreamReader xml(part.device());
    while (nextStart(xml)) {
        if (xml.name() != QLatin1String("Relationship"))
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (a.value(QLatin1String("TargetMode")) == QLatin1String("External"))
            continue;
        result.insert(a.value(QLatin1String("Id")).toString(),
                      {a.value(QLatin1String("Type")).toString(),
                       targetPath(folder, a.value(QLatin1String("Target")).toString())});
    }
    return result;
}

struct Sheet
{
    QString name;
    QString part;
};

struct Workbook
{
    QString part;
    QList<Sheet> sheets;
    QString sharedStrings;
    QString styles;
    bool date1904 = false;
};

bool readWorkbook(QuaZip *zip, Workbook *book, QString *error, ReadBounds *bounds)
{
    book->part = QStringLiteral("xl/workbook.xml");
    for (const Relationship &rel : relationships(zip, QString(), bounds)) {
        if (rel.type.endsWith(QLatin1String("/officeDocument"))) {
            book->part = rel.target;
            break;
        }
    }
    const QHash<QString, Relationship> rels = relationships(zip, book->part, bounds);
    for (const Relationship &rel : rels) {
        if (rel.type.endsWith(QLatin1String("/sharedStrings")))
            book->sharedStrings = rel.target;
        else if (rel.type.endsWith(QLatin1String("/styles")))
            book->styles = rel.target;
    }
    Part part(zip, book->part, bounds);
    if (!part.isOpen()) {
        *error = ExcelRead::notAWorkbookText();
        return false;
    }
    QXmlStreamReader xml(part.device());
    while (nextStart(xml)) {
        if (xml.name() == QLatin1String("workbookPr")) {
            const QStringView value = xml.attributes().value(QLatin1String("date1904"));
            book->date1904 = value == QLatin1String("1") || value == QLatin1String("true");
        } else if (xml.name() == QLatin1String("sheet")) {
            const QXmlStreamAttributes a = xml.attributes();
            const Relationship rel = rels.value(relationshipId(a));
            // Chart and dialog sheets hold no table.
            if (rel.type.endsWith(QLatin1String("/worksheet")))
                book->sheets.append({a.value(QLatin1String("name")).toString(), rel.target});
        }
    }
    if (xml.hasError()) {
        *error = ExcelRead::notAWorkbookText();
        return false;
    }
    return true;
}

bool openWorkbook(QuaZip *zip, Workbook *book, QString *error, ReadBounds *bounds)
{
    if (!zip->open(QuaZip::mdUnzip)) {
        *error = ExcelRead::notAWorkbookText();
        return false;
    }
    return readWorkbook(zip, book, error, bounds);
}

// The table of shared strings in one block of text with the end of each entry: a part of a million
// empty entries would otherwise cost a string object each.
struct SharedStrings
{
    QString texts;
    QList<quint32> ends;

    QString at(qsizetype index) const
    {
        if (index < 0 || index >= ends.size())
            return QString();
        const quint32 begin = index == 0 ? 0 : ends.at(index - 1);
        return texts.mid(begin, ends.at(index) - begin);
    }
};

bool readSharedStrings(QuaZip *zip, const QString &partName, SharedStrings *strings, QString *error,
                       ReadBounds *bounds)
{
    if (partName.isEmpty())
        return true;
    Part part(zip, partName, bounds);
    if (!part.isOpen())
        return true;
    QXmlStreamReader xml(part.device());
    while (nextStart(xml)) {
        if (xml.name() != QLatin1String("si"))
            continue;
        if (ExcelRead::stopped(bounds->stop)) {
            *error = excelStoppedText();
            return false;
        }
        QString text;
        if (!stringItemText(xml, &text)) {
            *error = ExcelRead::cellTooLongText();
            return false;
        }
        strings->texts += text;
        strings->ends << quint32(strings->texts.size());
    }
    if (xml.hasError()) {
        *error = ExcelRead::notAWorkbookText();
        return false;
    }
    return true;
}

bool isDateFormatCode(const QString &code)
{
    QString rest;
    bool inQuote = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (inQuote) {
            inQuote = c != QLatin1Char('"');
        } else if (c == QLatin1Char('"')) {
            inQuote = true;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i; // an escaped, padding or fill character
        } else if (c == QLatin1Char('[')) {
            const int close = code.indexOf(QLatin1Char(']'), i);
            const QString inner = code.mid(i + 1, close < 0 ? -1 : close - i - 1).toLower();
            // Elapsed time ([h], [mm], [ss]) counts; colours, conditions and locales do not.
            if (!inner.isEmpty() && (inner.count(inner.front()) == inner.size()) &&
                QStringLiteral("hms").contains(inner.front()))
                rest += inner;
            i = close < 0 ? int(code.size()) : close;
        } else {
            rest += c.toLower();
        }
    }
    // "General" holds none of these letters.
    for (const QChar c : rest)
        if (QStringLiteral("dmyhs").contains(c))
            return true;
    return false;
}

bool isBuiltInDateFormat(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

// For each cell format index: whether its number format shows a date or time.
QList<bool> readDateStyles(QuaZip *zip, const QString &partName, ReadBounds *bounds)
{
    QList<bool> dateStyles;
    if (partName.isEmpty())
        return dateStyles;
    Part part(zip, partName, bounds);
    if (!part.isOpen())
        return dateStyles;
    QHash<int, QString> customFormats;
    QXmlStreamReader xml(part.device());
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD)
            return {};
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs"))
            inCellXfs = false;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == QLatin1String("numFmt")) {
            customFormats.insert(a.value(QLatin1String("numFmtId")).toInt(),
                                 a.value(QLatin1String("formatCode")).toString());
        } else if (xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = true;
        } else if (inCellXfs && xml.name() == QLatin1String("xf")) {
            const int id = a.value(QLatin1String("numFmtId")).toInt();
            dateStyles << (customFormats.contains(id) ? isDateFormatCode(customFormats.value(id))
                                                      : isBuiltInDateFormat(id));
        }
    }
    return dateStyles;
}

// "BC12" → column 54 (0-based); -1 without letters; kExcelMaxColumns for four letters or more, which
// name a column past the last one a sheet can have.
int columnOf(QStringView reference)
{
    int column = 0;
    int letters = 0;
    for (const QChar c : reference) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            column = column * 26 + (c.unicode() - 'A' + 1);
        else if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            column = column * 26 + (c.unicode() - 'a' + 1);
        else
            break;
        if (++letters > 3)
            return kExcelMaxColumns;
    }
    return letters == 0 ? -1 : column - 1;
}

struct CellContext
{
    const SharedStrings *sharedStrings;
    const QList<bool> *dateStyles;
    bool date1904;
};

QString cellText(const QString &type, int style, const QString &value, const QString &inlineText,
                 const CellContext &context)
{
    if (type == QLatin1String("s")) {
        bool ok = false;
        const int index = value.trimmed().toInt(&ok);
        return ok ? context.sharedStrings->at(index) : QString();
    }
    if (type == QLatin1String("inlineStr"))
        return inlineText;
    if (type == QLatin1String("str"))
        return unescaped(value);
    if (type == QLatin1String("b"))
        return value.trimmed().isEmpty()               ? QString()
               : value.trimmed() == QLatin1String("0") ? QStringLiteral("False")
                                                       : QStringLiteral("True");
    if (type == QLatin1String("e"))
        return QString();
    if (type == QLatin1String("d")) {
        const QDateTime moment = QDateTime::fromString(value.trimmed(), Qt::ISODate);
        return moment.isValid() ? moment.toString(QStringLiteral("MM/dd/yyyy HH:mm:ss")) : value;
    }
    if (value.trimmed().isEmpty())
        return QString();
    bool ok = false;
    const double number = value.trimmed().toDouble(&ok);
    if (!ok)
        return value;
    if (context.dateStyles->value(style, false)) {
        const QString date = excelSerialDateText(number, context.date1904);
        if (!date.isEmpty())
            return date;
    }
    return excelNumberText(number);
}

bool readSheetData(QuaZip *zip, const QString &partName, const CellContext &context, int maxRows,
                   ExcelGrid *grid, QString *error, ReadBounds *bounds)
{
    Part part(zip, partName, bounds);
    if (!part.isOpen()) {
        *error = ExcelRead::notAWorkbookText();
        return false;
    }
    QXmlStreamReader xml(part.device());
    QMap<int, QString> row;
    int nextColumn = 0;
    // The CSV written from the rows is at least this long (byte-order mark, every value quoted with
    // its separator, the line end); past the CSV's limit the read stops instead of holding it all.
    qint64 csvBytes = 3;
    const auto endRow = [&] {
        if (!row.isEmpty())
            grid->rows.append(row);
        row.clear();
    };
    while (nextStart(xml)) {
        if (xml.name() == QLatin1String("row")) {
            endRow();
            if (grid->rows.size() >= maxRows)
                return true;
            if (ExcelRead::stopped(bounds->stop)) {
                *error = excelStoppedText();
                return false;
            }
            nextColumn = 0;
            continue;
        }
        if (xml.name() != QLatin1String("c"))
            continue;
        if (ExcelRead::stopped(bounds->stop)) {
            *error = excelStoppedText();
            return false;
        }
        const QXmlStreamAttributes a = xml.attributes();
        const QString type = a.value(QLatin1String("t")).toString();
        const int style = a.value(QLatin1String("s")).toInt();
        int column = a.hasAttribute(QLatin1String("r")) ? columnOf(a.value(QLatin1String("r"))) : nextColumn;
        if (column < 0)
            column = nextColumn;
        if (column >= kExcelMaxColumns) {
            *error = ExcelRead::tooManyColumnsText();
            return false;
        }
        nextColumn = column + 1;
        QString value;
        QString inlineText;
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("c"))
                break;
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("v")) {
                value = xml.readElementText();
            } else if (xml.name() == QLatin1String("is") && !stringItemText(xml, &inlineText)) {
                *error = ExcelRead::cellTooLongText();
                return false;
            }
        }
        const QString text = cellText(type, style, value, inlineText, context);
        if (text.size() > kExcelMaxCellText) {
            *error = ExcelRead::cellTooLongText();
            return false;
        }
        if (text.isEmpty())
            continue;
        // Rows past the record limit are refused by that limit, not by the size.
        if (grid->rows.size() <= kExcelMaxRecords) {
            const auto earlier = row.constFind(column);
            if (earlier != row.cend())
                csvBytes -= ExcelRead::csvFieldBytes(*earlier);
            else if (row.isEmpty())
                csvBytes += 1;
            csvBytes += ExcelRead::csvFieldBytes(text);
            if (csvBytes > kExcelMaxBytes) {
                *error = ExcelRead::csvTooLargeText();
                return false;
            }
        }
        row.insert(column, text);
    }
    if (xml.hasError()) {
        *error = ExcelRead::notAWorkbookText();
        return false;
    }
    endRow();
    while (grid->rows.size() > maxRows)
        grid->rows.removeLast();
    return true;
}

// A bound that refused a part outranks whatever the reader of that part made of its cut-off end.
bool withinBounds(bool ok, const ReadBounds &bounds, QString *error)
{
    if (bounds.refusal.isEmpty())
        return ok;
    *error = bounds.refusal;
    return false;
}

} // namespace

bool ExcelRead::xlsxSheetNames(const QString &path, QStringList *names, QString *error)
{
    QuaZip zip(path);
    Workbook book;
    ReadBounds bounds;
    if (!withinBounds(openWorkbook(&zip, &book, error, &bounds), bounds, error))
        return false;
    names->clear();
    for (const Sheet &sheet : book.sheets)
        *names << sheet.name;
    return true;
}

bool ExcelRead::xlsxSheet(const QString &path, int sheet, int maxRows, ExcelGrid *grid, QString *error,
                          const std::atomic_bool *stop)
{
    QuaZip zip(path);
    Workbook book;
    ReadBounds bounds;
    bounds.stop = stop;
    if (!withinBounds(openWorkbook(&zip, &book, error, &bounds), bounds, error))
        return false;
    if (sheet < 0 || sheet >= book.sheets.size()) {
        *error = QStringLiteral("Selected worksheet not found.");
        return false;
    }
    SharedStrings sharedStrings;
    if (!withinBounds(readSharedStrings(&zip, book.sharedStrings, &sharedStrings, error, &bounds), bounds,
                      error))
        return false;
    const QList<bool> dateStyles = readDateStyles(&zip, book.styles, &bounds);
    if (!withinBounds(true, bounds, error))
        return false;
    const CellContext context{&sharedStrings, &dateStyles, book.date1904};
    return withinBounds(
        readSheetData(&zip, book.sheets.at(sheet).part, context, maxRows, grid, error, &bounds), bounds,
        error);
}
