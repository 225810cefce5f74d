#pragma once

#include <QLocale>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

// Money text in the German locale: "1.000,00 €".
QString formatCentsDe(qint64 cents);
// The same number without the currency sign: "1.000,00".
QString formatCentsDeNumber(qint64 cents);
// Net of a document line in whole cents, exact and rounded half away from zero.
qint64 lineNetCents(qint64 unitPriceCents, double quantity, int discountBp);
// Share of an amount at a rate in basis points (VAT of a net), exact, half away from zero.
qint64 basisPointShare(qint64 amountCents, int rateBp);
// A decimal field's value (euros or percent) times 100, rounded half away from zero. Goes through
// the decimal text, so 1.005 counts as the half cent it was typed as, not as 1.00499999...
qint64 hundredthsFromDecimal(double value);
// Divides exactly and rounds half away from zero (denominator > 0).
qint64 roundedQuotient(__int128 numerator, __int128 denominator);

QString isoToGermanDate(const QString &isoDate);
QString isoDateOrEmpty(const QString &isoDate);
QString applyPlaceholders(QString text, const QMap<QString, QString> &values);
QString htmlWithBreaks(const QString &plainText);

bool execOrExplain(QSqlDatabase db, const QString &statement, QString &error);
QString sqlQuote(const QString &text);

QString companyProfileValue(const QString &connectionName, const QString &key);
QString companyEmail(const QString &connectionName);

// The one German/Germany locale object for money texts.
const QLocale &germanLocale();
// Makes German the default locale, so every field, spin box and input dialog reads and shows
// German numbers whatever the system's regional format is. Call before the first widget exists.
void useGermanLocaleByDefault();
