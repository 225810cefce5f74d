#pragma once

// What the partner imports compare against to skip rows that already exist.

#include <QSet>
#include <QSqlDatabase>
#include <QString>

// Customer and supplier numbers and name|zip pairs, each folded by partnerKey.
struct PartnerKeySets
{
    QSet<QString> customerNumbers;
    QSet<QString> supplierNumbers;
    QSet<QString> nameZip;
};

// Trimmed and case-folded, so "K-10 " and "k-10" count as one.
QString partnerKey(const QString &text);
QString partnerNameZipKey(const QString &name, const QString &zip);

// Fills the sets from every partner and from the legacy customer numbers; false with the driver's text.
bool loadPartnerKeySets(QSqlDatabase db, PartnerKeySets *sets, QString *error);
