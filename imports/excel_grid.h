#pragma once

// Inside the Excel reader: what the .xlsx and .xls readers hand to the common part.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>

// Rows that hold at least one value, in sheet order; per row the non-empty cells by column index.
struct ExcelGrid
{
    QList<QMap<int, QString>> rows;
};

namespace ExcelRead {

// The provider's text for a file that is no workbook of its kind.
QString notAWorkbookText();

bool xlsxSheetNames(const QString &path, QStringList *names, QString *error);
// Reads at most maxRows non-empty rows of the sheet with that index in workbook order.
bool xlsxSheet(const QString &path, int sheet, int maxRows, ExcelGrid *grid, QString *error,
               const std::atomic_bool *stop);

bool xlsSheetNames(const QString &path, QStringList *names, QString *error);
bool xlsSheet(const QString &path, int sheet, int maxRows, ExcelGrid *grid, QString *error,
              const std::atomic_bool *stop);

inline bool stopped(const std::atomic_bool *stop)
{
    return stop && stop->load();
}

// Excel's own limits are refused, not cut.
inline QString tooManyColumnsText()
{
    return QStringLiteral("More than 16384 columns. No file will be imported.");
}

inline QString cellTooLongText()
{
    return QStringLiteral("A cell holds more than 32767 characters. No file will be imported.");
}

inline QString outOfMemoryText()
{
    return QStringLiteral("Not enough memory to read the workbook. No file will be imported.");
}

inline QString csvTooLargeText()
{
    return QStringLiteral("More than 20 MB. No file will be imported.");
}

// The least a value adds to the CSV written from it: two quotes, each inner quote doubled, and the
// separator after it; the last value of a row has the two bytes of the line end instead, so a row
// adds one byte more. UTF-8 takes at least one byte per UTF-16 unit.
inline qint64 csvFieldBytes(const QString &text)
{
    return text.size() + text.count(QLatin1Char('"')) + 3;
}

} // namespace ExcelRead
