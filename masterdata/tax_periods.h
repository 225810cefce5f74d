#pragma once

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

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

// Adds a period in one transaction. Refuses an end before the start and any overlap with a stored
// period (refused = true, nothing written); database failures leave refused = false.
bool addTaxPeriod(QSqlDatabase db, const TaxPeriod &period, QString *error, bool *refused = nullptr);
