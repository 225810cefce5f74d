#pragma once

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Created on the first saved period; readers test whether it exists.
bool createTaxPeriodTable(QSqlDatabase db, QString *error);
bool taxPeriodTableExists(QSqlDatabase db, bool *exists, QString *error);

struct TaxPeriod
{
    QDate validFrom;
    QDate validUntil; // null: open end
    QString taxKind;  // "regular" or "small"
};

// Periods by start date; an empty list when the table does not exist yet.
bool loadTaxPeriods(QSqlDatabase db, QList<TaxPeriod> *periods, QString *error);

// The period list of the tax status page, one row of three cells per period by start date: "Von"
// and "Bis" as "dd.MM.yyyy" of the stored text ("Bis" "offen" when it is empty), the tax kind in
// words. Made from the stored texts, so a stored date that is no ISO date shows as an empty cell.
// Reads an existing table; false with the driver's text.
bool loadTaxPeriodListRows(QSqlDatabase db, QList<QStringList> *rows, QString *error);

// Adds a period in one transaction. Refuses an end before the start and any overlap with a stored
// period (refused = true, nothing written); database failures leave refused = false.
bool addTaxPeriod(QSqlDatabase db, const TaxPeriod &period, QString *error, bool *refused = nullptr);
