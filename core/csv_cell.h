#pragma once

#include <QString>
#include <QStringView>

// True when a spreadsheet would take a CSV cell for a formula: it starts with "=", "+", "@", a tab
// or a line break, or with "-" unless the whole cell is a negative amount ("-12.50", "-5,0 €",
// "-1.234,56 €", "-3,50 %"). A bare "-5" counts as a formula start: it is no amount the program
// writes, and document numbers may look like that.
bool startsSpreadsheetFormula(QStringView cell);

// Off only for a file the program reads back itself: there the apostrophe would become part of
// the value ("+49 …" phone numbers stored as "'+49 …").
enum class CsvFormulaGuard { On, Off };

// One CSV cell: enclosed in double quotes, every inner double quote doubled, and with the guard an
// apostrophe in front of a cell that startsSpreadsheetFormula, so supplier or partner text is never
// run as a formula. An empty text gives two double quotes. Separators and line ends stay the
// business of each file.
QString csvCell(QStringView text, CsvFormulaGuard guard = CsvFormulaGuard::On);
// The same cell appended to a line being built; the DATANORM report writes millions of them.
void appendCsvCell(QString &line, QStringView text, CsvFormulaGuard guard = CsvFormulaGuard::On);
