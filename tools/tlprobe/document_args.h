#pragma once

#include "sales/invoice_records.h"

#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

// Arguments that the document commands share.

// A document line given on the command line as "Beschreibung;Einheit;Menge;Preis;Rabatt%;USt%"
// (numbers German or with a point), as a free line at 19, 7 or 0 %.
bool parseProbeLine(const QString &text, DraftLine *line, QString *error);

// Row id of an invoice by its number or, for a draft, its draft code; 0 when there is none.
bool findInvoice(QSqlDatabase db, const QString &key, qint64 *id, QString *error);

// The first customer with that customer number; false with a message when there is none.
bool findCustomerByNumber(QSqlDatabase db, const QString &number, qint64 *partnerId, QString *error);
