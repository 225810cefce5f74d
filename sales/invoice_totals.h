#pragma once

#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

// Gross cents of the given invoices only, with the same line arithmetic as invoiceGrossTotals:
// a list reload reads the lines of the invoices it shows instead of every line of the database.
// Invoices without lines are absent (gross 0). A failed read returns false with the driver's text
// and an empty map.
bool invoiceGrossTotalsFor(QSqlDatabase db, const QList<qint64> &invoiceIds, QMap<qint64, qint64> &totals,
                           QString *error = nullptr);

// The ids as one JSON array ("[1,2,3]"), bound as a single value and read back with json_each, so a
// statement for the shown invoices needs no list built into its text.
QString invoiceIdArray(const QList<qint64> &invoiceIds);
