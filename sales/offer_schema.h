#pragma once

#include <QSqlDatabase>
#include <QString>

// Offer tables; invoices refer to them, so they exist before the invoice page is built.
bool ensureOfferSchema(QSqlDatabase db, QString *error = nullptr);
