/*
 * Builds a workbook as a zip archive from XML text held in memory. A caller lists its sheets as
 * SheetPart values, optionally taking row XML from inlineRow, and passes them to write. That
 * function numbers the sheets, ties them together through relationship entries, adds the shared
 * strings and the fixed styles, and hands the finished parts to writeZip. Failure is reported
 * through the bool result alone, so a test has to check it before reading the workbook.
 */
#pragma once

// Small .xlsx workbooks written part by part, so a test controls every XML detail.

#include <quazip.h>
#include <quazipfile.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace XlsxFixture {

struct SheetPart
{
    // Plain text; write escapes it for the attribute it goes into.
    QString name;
    QString sheetData; // the <sheetData> content
    // Changes the relationship type and the folder of the part, not its XML, which keeps a
    // worksheet root.
    bool chart = false;
};

// Stops at the first part that fails, so a false result can leave a partial archive at the path.
inline bool writeZip(const QString &path, const QList<std::pair<QString, QByteArray>> &parts)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const auto &[name, bytes] : parts) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)) || file.write(bytes) != bytes.size())
            return false;
        // The archive takes one entry at a time, so this one has to be closed before the next is
        // opened.
        file.close();
    }
    // Closing writes the archive's directory, which is why the error code is read afterwards and
    // not before.
    zip.close();
    return zip.getZipError() == 0;
}

inline QString escaped(QString text)
{
    // The ampersand goes first. Replaced later, it would also hit the entities made below, turning
    // "<" into "&amp;lt;".
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    return text;
}

// Styles: 0 general, 1 built-in date (14), 2 custom date and time, 3 custom number with a quoted "d".
inline QByteArray styles()
{
    // A cell picks its style by position in cellXfs. The single xf in cellStyleXfs comes earlier
    // in the XML, so a reader that counted it too would be off by one.
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\\ hh:mm\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"0.00 &quot;d&quot;;[Red]\\-0.00\"/></numFmts>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"
        "<cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/>"
        "<xf numFmtId=\"165\"/></cellXfs></styleSheet>");
}

inline bool write(const QString &path, const QList<SheetPart> &sheets, const QStringList &sharedStrings = {})
{
    const QString ns = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
    const QString rel = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
    QString book = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"%1\" "
                                  "xmlns:r=\"%2\"><sheets>")
                       .arg(ns, rel);
    QString bookRels =
        QStringLiteral("<?xml version=\"1.0\"?><Relationships "
                       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
    QList<std::pair<QString, QByteArray>> parts;
    for (int i = 0; i < sheets.size(); ++i) {
        const SheetPart &sheet = sheets.at(i);
        const QString kind = sheet.chart ? QStringLiteral("chartsheet") : QStringLiteral("worksheet");
        // The number fills both sheetId and r:id, which keeps each sheet on the relationship of
        // the same number made below.
        book += QStringLiteral("<sheet name=\"%1\" sheetId=\"%2\" r:id=\"rId%2\"/>")
                    .arg(escaped(sheet.name))
                    .arg(i + 1);
        // The first arg fills both places of %1, then rel and kind fill %2 and %3. A chart as
        // second sheet gives the target chartsheets/sheet2.xml, relative to xl/.
        bookRels += QStringLiteral("<Relationship Id=\"rId%1\" Type=\"%2/%3\" Target=\"%3s/sheet%1.xml\"/>")
                        .arg(i + 1)
                        .arg(rel, kind);
        // The three texts are put in by one arg call, so a percent sign in sheetData is not taken
        // for a placeholder.
        parts.append({QStringLiteral("xl/%1s/sheet%2.xml").arg(kind).arg(i + 1),
                      QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"%1\" "
                                     "xmlns:r=\"%2\"><sheetData>%3</sheetData></worksheet>")
                          .arg(ns, rel, sheet.sheetData)
                          .toUtf8()});
    }
    book += QStringLiteral("</sheets></workbook>");
    // One target is relative and the other absolute, so a reader has to resolve both forms.
    bookRels +=
        QStringLiteral("<Relationship Id=\"rIdS\" Type=\"%1/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                       "<Relationship Id=\"rIdT\" Type=\"%1/styles\" Target=\"/xl/styles.xml\"/>"
                       "</Relationships>")
            .arg(rel);
    QString shared = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"%1\">").arg(ns);
    // An entry starting with "<" goes in as raw XML, for example rich text runs; others are
    // escaped as plain text.
    for (const QString &text : sharedStrings)
        shared += text.startsWith(QLatin1String("<"))
                      ? QStringLiteral("<si>%1</si>").arg(text)
                      : QStringLiteral("<si><t xml:space=\"preserve\">%1</t></si>").arg(escaped(text));
    shared += QStringLiteral("</sst>");
    // Each prepend pushes the earlier ones back, so the archive starts with _rels/.rels and ends
    // with the sheets.
    parts.prepend({QStringLiteral("xl/styles.xml"), styles()});
    parts.prepend({QStringLiteral("xl/sharedStrings.xml"), shared.toUtf8()});
    parts.prepend({QStringLiteral("xl/_rels/workbook.xml.rels"), bookRels.toUtf8()});
    parts.prepend({QStringLiteral("xl/workbook.xml"), book.toUtf8()});
    parts.prepend(
        {QStringLiteral("_rels/.rels"),
         QStringLiteral("<?xml version=\"1.0\"?><Relationships "
                        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"rId1\" Type=\"%1/officeDocument\" Target=\"xl/workbook.xml\"/>"
                        "</Relationships>")
             .arg(rel)
             .toUtf8()});
    return writeZip(path, parts);
}

// One row of inline-string cells from column A on.
inline QString inlineRow(int row, const QStringList &cells)
{
    // Takes at most 26 cells, as the column is a single letter: row 3 with two cells gives A3 and
    // B3.
    QString xml = QStringLiteral("<row r=\"%1\">").arg(row);
    for (int column = 0; column < cells.size(); ++column)
        xml += QStringLiteral("<c r=\"%1%2\" t=\"inlineStr\"><is><t>%3</t></is></c>")
                   .arg(QChar('A' + column))
                   .arg(row)
                   .arg(escaped(cells.at(column)));
    return xml + QStringLiteral("</row>");
}

} // namespace XlsxFixture
