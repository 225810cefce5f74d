/*
 * Builds quoted CSV cells and decides which texts need an apostrophe so that a spreadsheet takes
 * them as text. csvCell only reserves space and delegates to appendCsvCell, which puts the raw
 * text to startsSpreadsheetFormula before any inner quote is doubled.
 */
#include "core/csv_cell.h"

#include <QRegularExpression>

bool startsSpreadsheetFormula(QStringView cell)
{
    if (cell.isEmpty())
        return false;
    switch (cell.at(0).unicode()) {
    case '=':
    case '+':
    case '@':
    case '\t':
    case '\r':
    case '\n':
        return true;
    case '-': {
        // Decimals with a point or a comma, thousands with a point, or a bare number with its unit.
        static const QRegularExpression negativeAmount(
            QStringLiteral("^-[0-9]+(\\.[0-9]{3})*([.,][0-9]+( €| %)?| €| %)$"));
        // "-1.234" passes as well, read as a decimal, while "-12-3" does not match and gets the
        // guard.
        return !negativeAmount.match(cell).hasMatch();
    }
    default:
        return false;
    }
}

void appendCsvCell(QString &line, QStringView text, CsvFormulaGuard guard)
{
    line += QLatin1Char('"');
    if (guard == CsvFormulaGuard::On && startsSpreadsheetFormula(text))
        line += QLatin1Char('\'');
    if (text.contains(QLatin1Char('"'))) {
        for (const QChar c : text) {
            if (c == QLatin1Char('"'))
                line += QLatin1Char('"');
            line += c;
        }
    } else {
        line += text;
    }
    line += QLatin1Char('"');
}

QString csvCell(QStringView text, CsvFormulaGuard guard)
{
    QString cell;
    // Two enclosing quotes and a possible apostrophe; doubled inner quotes can still make the
    // string grow.
    cell.reserve(text.size() + 3);
    appendCsvCell(cell, text, guard);
    return cell;
}
