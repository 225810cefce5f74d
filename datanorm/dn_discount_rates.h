#pragma once

// The hand-kept discount rates of one supplier, per discount group code. A rate kept here wins
// over the rate of the same group from the supplier's DATANORM.RAB file.

#include "datanorm/dn_write_result.h"

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

struct DnManualRate
{
    QString code;
    qint64 rateBp = 0;
};

// The rates as typed, code and rate text per row, blanks around them ignored: a code that is not
// empty and not typed before, a rate from 0 to 100 with point or comma. The row number (from 1)
// of the first row refused, 0 when every row holds and rates has them in order.
int dnRefusedRateRow(const QList<QPair<QString, QString>> &typed, QList<DnManualRate> *rates);

// The supplier's manual rates by code; false with the driver's text.
bool readManualDiscountRates(QSqlDatabase db, int supplierId, QList<DnManualRate> *rates, QString *error);

// The supplier's manual rates become exactly these, in one transaction; no other supplier's and
// no .rab rate changes.
DnWriteResult replaceManualDiscountRates(QSqlDatabase db, int supplierId, const QList<DnManualRate> &rates,
                                         QString *error);

// Keeps the rate for the code, replacing a manual rate the code had, in one transaction.
DnWriteResult storeManualDiscountRate(QSqlDatabase db, int supplierId, const QString &code, qint64 rateBp,
                                      QString *error);
