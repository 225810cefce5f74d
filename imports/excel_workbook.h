#pragma once

#include <QString>
#include <QStringList>

#include <atomic>

// Worksheets of an Excel workbook (.xlsx or .xls) read in-process, with the actions, outputs and
// English error texts of the workbook reader the Excel import was made for: a list of table names,
// and the export of one worksheet to a CSV file that the CSV import reads (UTF-8 with byte-order mark,
// every field quoted, ";" between fields, CR LF after each record).
//
// The forms of values are fixed once for both file types:
// - table names: a plain sheet name with "$" appended ("Tabelle1$"); a name that holds anything but
//   letters, digits and "_", or starts with a digit, in apostrophes with inner apostrophes doubled
//   ("'Kunden 2024$'", "'O''Brien$'"); in workbook order;
// - the first row holding a value is the header; columns run from the first to the last column that
//   holds a value anywhere; an empty header cell is named F1, F2, ... after its place in that range;
//   rows without any value are left out;
// - numbers in point form with up to 15 significant digits ("2.5", "30", "1.5E+20"), dates and times
//   as "MM/dd/yyyy HH:mm:ss", booleans "True"/"False", error cells empty, texts unchanged.

inline constexpr int kExcelMaxRecords = 20000;
inline constexpr qint64 kExcelMaxBytes = 20 * 1024 * 1024;
// Excel's own limits: columns of a worksheet, characters of a cell.
inline constexpr int kExcelMaxColumns = 16384;
inline constexpr int kExcelMaxCellText = 32767;

// The table names of the workbook, in workbook order.
bool listExcelSheets(const QString &path, QStringList *tableNames, QString *error,
                     const std::atomic_bool *stop = nullptr);

// Writes the worksheet named tableName (as listExcelSheets gave it, case ignored) to outputPath,
// replacing the file. On any failure no file is left at outputPath.
bool exportExcelWorksheet(const QString &path, const QString &tableName, const QString &outputPath,
                          QString *error, const std::atomic_bool *stop = nullptr);

QString excelTableName(const QString &sheetName);
QString excelNumberText(double value);
// A serial day number of the workbook's date system as "MM/dd/yyyy HH:mm:ss"; empty when out of range.
QString excelSerialDateText(double serial, bool date1904);

// Text of a stopped read; callers that raised the stop flag report the time-out themselves.
QString excelStoppedText();
