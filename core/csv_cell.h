#pragma once

#include <QStringView>

// True when a spreadsheet would take a CSV cell for a formula: it starts with "=", "+", "@", a tab
// or a line break, or with "-" unless the whole cell is a negative number ("-12.50", "-1.234,00 €").
// Such cells get a leading apostrophe, so supplier or partner text is never run as a formula.
bool startsSpreadsheetFormula(QStringView cell);
