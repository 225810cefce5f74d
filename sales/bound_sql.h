#pragma once

#include <QSqlQuery>
#include <QString>
#include <QVariantList>

// Runs a statement with its values bound in order; the driver's text on failure.
bool runBound(QSqlQuery &query, const QString &sql, const QVariantList &values, QString *error);

// A null QString would be bound as NULL, which the NOT NULL text columns refuse.
QString notNullText(const QString &value);
