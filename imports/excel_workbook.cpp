/*
 * Lists the sheets of an Excel workbook and writes one of them out as a CSV file. The suffix picks
 * the .xlsx or .xls reader; both fill the same ExcelGrid, so naming, limits and output are shared
 * from there on. An export looks the table name up among the sheet names, reads the sheet into the
 * grid, then writes it through CsvOut, which counts the bytes for the size limit. Failures come
 * back as false with an error text, and running out of memory is turned into one as well.
 */
#include "imports/excel_workbook.h"

#include "core/csv_cell.h"
#include "core/file_checks.h"
#include "core/file_write.h"
#include "imports/excel_grid.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {

enum class Kind { Xlsx, Xls, Other };

// Judges by the suffix alone, in upper or lower case, so List.XLSX counts as Xlsx; the content is
// left to the reader chosen.
Kind kindOf(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xlsx"))
        return Kind::Xlsx;
    if (suffix == QLatin1String("xls"))
        return Kind::Xls;
    return Kind::Other;
}

// *kind is written only once the file is known to exist, so callers must not use it after a false
// return.
bool checkedKind(const QString &path, Kind *kind, QString *error)
{
    if (!QFileInfo::exists(path)) {
        *error = QStringLiteral("Excel file not found.");
        return false;
    }
    *kind = kindOf(path);
    if (*kind == Kind::Other) {
        *error = QStringLiteral("Only XLSX and XLS are supported.");
        return false;
    }
    // Both readers open the file; a pipe would block them, a device never end.
    return checkRegularFile(path, error);
}

bool sheetNames(const QString &path, Kind kind, QStringList *names, QString *error)
{
    return kind == Kind::Xlsx ? ExcelRead::xlsxSheetNames(path, names, error)
                              : ExcelRead::xlsSheetNames(path, names, error);
}

// Byte counter around the output file: write() adds to m_size before writing, the byte-order mark
// included, and writeGrid compares the total after each record. Once open, the file is ended there
// by commit() or cancel().
class CsvOut
{
public:
    explicit CsvOut(const QString &path) : m_file(path) {}
    bool open() { return m_file.open() && write(QByteArrayLiteral("\xEF\xBB\xBF")); }
    bool writeRecord(const QStringList &fields)
    {
        QStringList parts;
        parts.reserve(fields.size());
        for (const QString &field : fields)
            // No formula guard: the CSV import reads this file back, the apostrophe would be stored.
            parts << csvCell(field, CsvFormulaGuard::Off);
        return write(parts.join(QLatin1Char(';')).toUtf8() + "\r\n");
    }
    qint64 size() const { return m_size; }
    bool commit() { return m_file.commit(); }
    void cancel() { m_file.cancel(); }
    QString errorString() const { return m_file.errorString(); }

private:
    bool write(const QByteArray &bytes)
    {
        m_size += bytes.size();
        return m_file.write(bytes) == bytes.size();
    }
    TlStreamedFile m_file;
    qint64 m_size = 0;
};

// Two passes: the first finds the leftmost and rightmost used column over all rows, the second
// writes each row across that range, so all records have the same number of fields.
bool writeGrid(const ExcelGrid &grid, const QString &outputPath, QString *error, const std::atomic_bool *stop)
{
    int first = 0;
    int last = 0;
    bool any = false;
    for (const auto &row : grid.rows) {
        if (row.isEmpty())
            continue;
        // Rows using columns 2 to 5 and 1 to 3 give the range 1 to 5. QMap keeps its keys sorted,
        // so the ends of a row are its first and last key.
        first = any ? std::min(first, row.firstKey()) : row.firstKey();
        last = any ? std::max(last, row.lastKey()) : row.lastKey();
        any = true;
    }
    const auto fieldsOf = [first, last](const QMap<int, QString> &row, bool header) {
        QStringList fields;
        for (int column = first; column <= last; ++column) {
            QString text = row.value(column);
            // With a range starting at column 2, an empty header cell in column 4 becomes F3.
            if (header && text.isEmpty())
                text = QStringLiteral("F%1").arg(column - first + 1);
            fields << text;
        }
        return fields;
    };

    CsvOut out(outputPath);
    if (!out.open()) {
        *error = out.errorString();
        return false;
    }
    // value(0) yields an empty row for an empty grid; the range is then 0 to 0 and the file holds
    // the single header F1.
    bool ok = out.writeRecord(fieldsOf(grid.rows.value(0), true));
    if (!ok) {
        *error = out.errorString();
    } else if (out.size() > kExcelMaxBytes) {
        // The header row is held to the limit like any record.
        *error = ExcelRead::csvTooLargeText();
        ok = false;
    }
    // Row 0 is the header, so index is also the number of the data record: 20000 is written, 20001
    // is refused.
    for (int index = 1; ok && index < grid.rows.size(); ++index) {
        if (ExcelRead::stopped(stop)) {
            *error = excelStoppedText();
            ok = false;
        } else if (index > kExcelMaxRecords) {
            *error = QStringLiteral("More than 20000 records. No file will be imported.");
            ok = false;
        } else if (!out.writeRecord(fieldsOf(grid.rows.at(index), false))) {
            *error = out.errorString();
            ok = false;
        } else if (out.size() > kExcelMaxBytes) {
            *error = QStringLiteral("More than 20 MB. No file will be imported.");
            ok = false;
        }
    }
    if (ok && !out.commit()) {
        *error = out.errorString();
        ok = false;
    }
    if (!ok)
        out.cancel();
    return ok;
}

} // namespace

QString ExcelRead::notAWorkbookText()
{
    return QStringLiteral("External table is not in the expected format.");
}

QString excelStoppedText()
{
    return QStringLiteral("Reading was stopped.");
}

// The dollar sign goes inside the closing apostrophe. An empty name is not plain and gives '$'.
// Letters and digits are judged by Unicode, so umlauts need no apostrophes.
QString excelTableName(const QString &sheetName)
{
    bool plain = !sheetName.isEmpty() && !sheetName.front().isDigit();
    for (const QChar c : sheetName)
        plain = plain && (c.isLetterOrNumber() || c == QLatin1Char('_'));
    if (plain)
        return sheetName + QLatin1Char('$');
    QString inner = sheetName;
    inner.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + inner + QStringLiteral("$'");
}

QString excelNumberText(double value)
{
    if (!std::isfinite(value))
        return QString();
    if (value == 0)
        return QStringLiteral("0");
    // Whole numbers below 1e15 are written out digit by digit. Everything else takes the 15-digit
    // form: 1e15 becomes 1E+15, and the sum of 0.1 and 0.2 becomes 0.3.
    if (std::abs(value) < 1e15 && value == std::trunc(value))
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15).toUpper();
}

QString excelSerialDateText(double serial, bool date1904)
{
    // Beyond 9999-12-31 (and before the epoch) the value is no date of a workbook.
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466)
        return QString();
    // The 1900 system counts a 29 February 1900 that never was, so later serials are one day ahead.
    const QDate base =
        date1904 ? QDate(1904, 1, 1) : (serial < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30));
    // Rounding the whole value before splitting it lets a time just short of midnight carry into
    // the next day. Serial 45292.5 in the 1900 system is day 45292 plus 43200 seconds: 01/01/2024
    // 12:00:00.
    const qint64 seconds = std::llround(serial * 86400.0);
    const QDateTime moment(base.addDays(seconds / 86400), QTime(0, 0).addSecs(int(seconds % 86400)));
    return moment.toString(QStringLiteral("MM/dd/yyyy HH:mm:ss"));
}

bool listExcelSheets(const QString &path, QStringList *tableNames, QString *error, const std::atomic_bool *)
{
    // The readers run on a worker thread: an allocation that fails there must not end the program.
    try {
        Kind kind;
        QStringList names;
        if (!checkedKind(path, &kind, error) || !sheetNames(path, kind, &names, error))
            return false;
        tableNames->clear();
        for (const QString &name : names)
            *tableNames << excelTableName(name);
        return true;
    } catch (const std::bad_alloc &) {
        *error = ExcelRead::outOfMemoryText();
        return false;
    }
}

namespace {

bool exportWorksheet(const QString &path, const QString &tableName, const QString &outputPath, QString *error,
                     const std::atomic_bool *stop)
{
    const auto fail = [&outputPath](bool ok) {
        // As the reader always did: whatever stands at the destination goes on any failure.
        if (!ok && !outputPath.trimmed().isEmpty() && QFile::exists(outputPath))
            QFile::remove(outputPath);
        return ok;
    };
    Kind kind;
    QStringList names;
    if (!checkedKind(path, &kind, error) || !sheetNames(path, kind, &names, error))
        return fail(false);
    int sheet = -1;
    // Names are compared in table form, so the caller must pass Tabelle1$ and not Tabelle1. A
    // blank name matches no sheet, and the first match in workbook order wins.
    for (int index = 0; index < names.size() && !tableName.trimmed().isEmpty(); ++index) {
        if (excelTableName(names.at(index)).compare(tableName, Qt::CaseInsensitive) == 0) {
            sheet = index;
            break;
        }
    }
    if (sheet < 0) {
        *error = QStringLiteral("Selected worksheet not found.");
        return fail(false);
    }
    if (outputPath.trimmed().isEmpty()) {
        *error = QStringLiteral("Missing export destination.");
        return false;
    }
    // The header and one record past the limit are enough to refuse an oversized sheet.
    ExcelGrid grid;
    const int maxRows = kExcelMaxRecords + 2;
    const bool read = kind == Kind::Xlsx ? ExcelRead::xlsxSheet(path, sheet, maxRows, &grid, error, stop)
                                         : ExcelRead::xlsSheet(path, sheet, maxRows, &grid, error, stop);
    // The output file is not opened until the reader has succeeded, so a failed read starts no
    // CSV.
    return fail(read && writeGrid(grid, outputPath, error, stop));
}

} // namespace

bool exportExcelWorksheet(const QString &path, const QString &tableName, const QString &outputPath,
                          QString *error, const std::atomic_bool *stop)
{
    // An exception bypasses the clean-up inside exportWorksheet, so the handler repeats it.
    try {
        return exportWorksheet(path, tableName, outputPath, error, stop);
    } catch (const std::bad_alloc &) {
        // The unfinished file went with the writer; what stood at the destination goes as on any failure.
        if (!outputPath.trimmed().isEmpty() && QFile::exists(outputPath))
            QFile::remove(outputPath);
        *error = ExcelRead::outOfMemoryText();
        return false;
    }
}
