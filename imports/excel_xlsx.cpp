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

// One part of the package, opened for streaming. Names in a package are case-insensitive.
class Part
{
public:
    Part(QuaZip *zip, const QString &name)
    {
        if (!zip->setCurrentFile(name, QuaZip::csInsensitive))
            return;
        m_file = std::make_unique<QuaZipFile>(zip);
        if (!m_file->open(QIODevice::ReadOnly))
            m_file.reset();
    }
    bool isOpen() const { return m_file != nullptr; }
    QIODevice *device() { return m_file.get(); }

private:
    std::unique_ptr<QuaZipFile> m_file;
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
// phonetic hints.
QString stringItemText(QXmlStreamReader &xml)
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
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            else if (xml.name() == endName)
                break;
        }
    }
    return unescaped(text);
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
QHash<QString, Relationship> relationships(QuaZip *zip, const QString &partName)
{
    const QString folder = folderOf(partName);
    const QString file = partName.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    QHash<QString, Relationship> result;
    Part part(zip, (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + QStringLiteral("_rels/") +
                       file + QStringLiteral(".rels"));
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

bool readWorkbook(QuaZip *zip, Workbook *book, QString *error)
{
    book->part = QStringLiteral("xl/workbook.xml");
    for (const Relationship &rel : relationships(zip, QString())) {
        if (rel.type.endsWith(QLatin1String("/officeDocument"))) {
            book->part = rel.target;
            break;
        }
    }
    const QHash<QString, Relationship> rels = relationships(zip, book->part);
    for (const Relationship &rel : rels) {
        if (rel.type.endsWith(QLatin1String("/sharedStrings")))
            book->sharedStrings = rel.target;
        else if (rel.type.endsWith(QLatin1String("/styles")))
            book->styles = rel.target;
    }
    Part part(zip, book->part);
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

bool openWorkbook(QuaZip *zip, Workbook *book, QString *error)
{
    if (!zip->open(QuaZip::mdUnzip)) {
        *error = ExcelRead::notAWorkbookText();
        return false;
    }
    return readWorkbook(zip, book, error);
}

bool readSharedStrings(QuaZip *zip, const QString &partName, QStringList *strings, QString *error,
                       const std::atomic_bool *stop)
{
    if (partName.isEmpty())
        return true;
    Part part(zip, partName);
    if (!part.isOpen())
        return true;
    QXmlStreamReader xml(part.device());
    while (nextStart(xml)) {
        if (xml.name() != QLatin1String("si"))
            continue;
        if (ExcelRead::stopped(stop)) {
            *error = excelStoppedText();
            return false;
        }
        *strings << stringItemText(xml);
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
QList<bool> readDateStyles(QuaZip *zip, const QString &partName)
{
    QList<bool> dateStyles;
    if (partName.isEmpty())
        return dateStyles;
    Part part(zip, partName);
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

// "BC12" → column 54 (0-based); -1 without letters.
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
            return -1;
    }
    return letters == 0 ? -1 : column - 1;
}

struct CellContext
{
    const QStringList *sharedStrings;
    const QList<bool> *dateStyles;
    bool date1904;
};

QString cellText(const QString &type, int style, const QString &value, const QString &inlineText,
                 const CellContext &context)
{
    if (type == QLatin1String("s")) {
        bool ok = false;
        const int index = value.trimmed().toInt(&ok);
        return ok ? context.sharedStrings->value(index) : QString();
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
                   ExcelGrid *grid, QString *error, const std::atomic_bool *stop)
{
    Part part(zip, partName);
    if (!part.isOpen()) {
        *error = ExcelRead::notAWorkbookText();
        return false;
    }
    QXmlStreamReader xml(part.device());
    QMap<int, QString> row;
    int nextColumn = 0;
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
            if (ExcelRead::stopped(stop)) {
                *error = excelStoppedText();
                return false;
            }
            nextColumn = 0;
            continue;
        }
        if (xml.name() != QLatin1String("c"))
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        const QString type = a.value(QLatin1String("t")).toString();
        const int style = a.value(QLatin1String("s")).toInt();
        int column = a.hasAttribute(QLatin1String("r")) ? columnOf(a.value(QLatin1String("r"))) : nextColumn;
        if (column < 0)
            column = nextColumn;
        nextColumn = column + 1;
        QString value;
        QString inlineText;
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("c"))
                break;
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("v"))
                value = xml.readElementText();
            else if (xml.name() == QLatin1String("is"))
                inlineText = stringItemText(xml);
        }
        const QString text = cellText(type, style, value, inlineText, context);
        if (!text.isEmpty())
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

} // namespace

bool ExcelRead::xlsxSheetNames(const QString &path, QStringList *names, QString *error)
{
    QuaZip zip(path);
    Workbook book;
    if (!openWorkbook(&zip, &book, error))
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
    if (!openWorkbook(&zip, &book, error))
        return false;
    if (sheet < 0 || sheet >= book.sheets.size()) {
        *error = QStringLiteral("Selected worksheet not found.");
        return false;
    }
    QStringList sharedStrings;
    if (!readSharedStrings(&zip, book.sharedStrings, &sharedStrings, error, stop))
        return false;
    const QList<bool> dateStyles = readDateStyles(&zip, book.styles);
    const CellContext context{&sharedStrings, &dateStyles, book.date1904};
    return readSheetData(&zip, book.sheets.at(sheet).part, context, maxRows, grid, error, stop);
}
