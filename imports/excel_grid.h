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

} // namespace ExcelRead
