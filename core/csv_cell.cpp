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
        static const QRegularExpression negativeNumber(QStringLiteral("^-[0-9][0-9.]*(,[0-9]+)?( €| %)?$"));
        return !negativeNumber.match(cell).hasMatch();
    }
    default:
        return false;
    }
}
