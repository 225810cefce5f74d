/*
 * Turns cents, decimals, dates and company data into exact numbers or ready text. Amounts stay
 * whole cents, and products and quotients are formed in integers that end in roundedQuotient(), so
 * rounding is decided in one place. Money text takes its separators from germanLocale(), whatever
 * the default locale is. Company values are read from the database through companyProfileValue();
 * companyEmail() turns to the settings only when that yields nothing.
 */
#include "core/value_helpers.h"

#include "core/settings.h"

#include <QDate>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

const QLocale &germanLocale()
{
    static const QLocale locale(QLocale::German, QLocale::Germany);
    return locale;
}

void useGermanLocaleByDefault()
{
    QLocale::setDefault(germanLocale());
}

QString formatCentsDe(qint64 cents)
{
    return formatCentsDeNumber(cents) + QStringLiteral(" \u20AC");
}

QString formatCentsDeNumber(qint64 cents)
{
    // Integer formatting so that large amounts keep every cent.
    const bool negative = cents < 0;
    // Subtracting in unsigned arithmetic also covers the smallest qint64, whose negation would
    // overflow. For -5 the magnitude is 5, giving "-0,05".
    const quint64 magnitude = negative ? quint64(0) - quint64(cents) : quint64(cents);
    const QString euros = germanLocale().toString(qulonglong(magnitude / 100));
    const QString rest = QStringLiteral("%1").arg(qulonglong(magnitude % 100), 2, 10, QLatin1Char('0'));
    return (negative ? QStringLiteral("-") : QString()) + euros + germanLocale().decimalPoint() + rest;
}

qint64 roundedQuotient(__int128 numerator, __int128 denominator)
{
    // Rounding works on the magnitude and puts the sign back last: -5 / 2 gives 2 with rest 1,
    // doubled 2 >= 2, hence 3 and then -3.
    const bool negative = numerator < 0;
    __int128 magnitude = negative ? -numerator : numerator;
    __int128 q = magnitude / denominator;
    if ((magnitude % denominator) * 2 >= denominator)
        ++q;
    return qint64(negative ? -q : q);
}

qint64 hundredthsFromDecimal(double value)
{
    // Six fixed decimals make the digits millionths once the point is gone: 12.345 becomes
    // "12.345000", then 12345000, and divided by 10000 it rounds from 1234.5 to 1235.
    QString text = QString::number(value, 'f', 6);
    text.remove(QLatin1Char('.'));
    return roundedQuotient(text.toLongLong(), 10000);
}

qint64 lineNetCents(qint64 unitPriceCents, double quantity, int discountBp)
{
    // Quantities carry at most three decimals; as thousandths the product is exact.
    const __int128 milli = std::llround(quantity * 1000.0);
    // The scale is 1000 for the quantity times 10000 for the basis points. 1999 cents × 2.5 at 300
    // bp is 1999 × 2500 × 9700, divided by 10000000 = 4847.575, so 4848.
    const __int128 numerator = __int128(unitPriceCents) * milli * __int128(10000 - discountBp);
    return roundedQuotient(numerator, __int128(1000) * 10000);
}

qint64 basisPointShare(qint64 amountCents, int rateBp)
{
    return roundedQuotient(__int128(amountCents) * rateBp, 10000);
}

QString isoToGermanDate(const QString &isoDate)
{
    const QDate date = QDate::fromString(isoDate, Qt::ISODate);
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : isoDate;
}

QString isoDateOrEmpty(const QString &isoDate)
{
    return QDate::fromString(isoDate, Qt::ISODate).isValid() ? isoDate : QString();
}

QString applyPlaceholders(QString text, const QMap<QString, QString> &values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        text.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), it.value(), Qt::CaseInsensitive);
    return text;
}

QString htmlWithBreaks(const QString &plainText)
{
    // Escaping comes first; the other way round the inserted break tags would be escaped too.
    return plainText.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

bool execOrExplain(QSqlDatabase db, const QString &statement, QString &error)
{
    QSqlQuery query(db);
    if (query.exec(statement))
        return true;
    error = query.lastError().text() + QStringLiteral("\nSQL: ") + statement;
    return false;
}

QString sqlQuote(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QString companyProfileValue(const QString &connectionName, const QString &key)
{
    // A failed query and a missing key both give an empty string, which companyEmail() takes as
    // the cue for its next source.
    QSqlQuery query(QSqlDatabase::database(connectionName));
    if (!query.prepare(QStringLiteral("SELECT setting_value FROM tl_company_profile WHERE setting_key=?")))
        return QString();
    query.addBindValue(key);
    if (!query.exec() || !query.next())
        return QString();
    return query.value(0).toString().trimmed();
}

QString companyEmail(const QString &connectionName)
{
    QString email = companyProfileValue(connectionName, QStringLiteral("email"));
    if (email.isEmpty())
        email = companyProfileValue(connectionName, QStringLiteral("company_email"));
    if (email.isEmpty()) {
        TlProfileSettings settings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"));
        email = settings.value(QStringLiteral("company/email")).toString().trimmed();
    }
    return email;
}
