#pragma once

#include <QSqlDatabase>
#include <QString>

// Offer tables; invoices refer to them, so they exist before the invoice page is built.
bool ensureOfferSchema(QSqlDatabase db, QString *error = nullptr);
// Same, and names the box title a page shows for the failure: "Angebotsdatenbank" for the
// tables, "Angebotsarchiv" for the archive column; empty when nothing is to be shown
// (connection not open, column list unreadable).
bool ensureOfferSchema(QSqlDatabase db, QString *error, QString *messageTitle);
