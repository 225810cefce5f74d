#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>

// Three demo offers around `today` for the first active customers: one archived, one with a
// catalogue line at 0,00 € and one taken over into an invoice draft. Written only into an empty
// offer table, so a second run adds nothing; without customers it writes nothing.
bool seedOfferDemoData(QSqlDatabase db, const QDate &today, QString *error = nullptr);
