#pragma once

// Invoices whose line VATs add up to another cent than the rate applied to the net sum, and the
// sums the invoice PDF prints for them.

#include "output/invoice_page_layout.h"
#include "sales/invoice_records.h"
#include "tests/einvoice/einvoice_fixture.h"

#include <QList>
#include <QStringList>

namespace RoundingFixture {

// "Dachstuhl Fichte;Stk;1;4321,09;0;19" and "Nägel;kg;2,345;4,99;3;19": line VATs 821.01 + 2.16,
// while 19 % of the net sum is 823.16.
inline QList<EInvoiceFixture::Line> twoLines()
{
    return {{QStringLiteral("Dachstuhl Fichte"), QStringLiteral("Stk"), 1, 432109},
            {QStringLiteral("Nägel"), QStringLiteral("kg"), 2.345, 499, 1900, 300}};
}

// Twenty lines at 19 % and 7 % with discounts and three-decimal quantities; each rate's line VATs
// lie a cent off its net sum x rate.
inline QList<EInvoiceFixture::Line> twentyLines()
{
    const QStringList units{QStringLiteral("Stk"), QStringLiteral("kg"), QStringLiteral("m"),
                            QStringLiteral("Std"), QStringLiteral("m²")};
    const QList<double> quantities{1, 2.345, 0.5, 1.125, 3, 12.75, 0.333};
    const QList<int> discounts{0, 300, 0, 500, 1250};
    QList<EInvoiceFixture::Line> lines;
    for (int i = 0; i < 20; ++i)
        lines.append({QStringLiteral("Position %1").arg(i + 1), units.at(i % units.size()),
                      quantities.at(i % quantities.size()), 102 + (i * 7919) % 48000, i % 3 == 2 ? 700 : 1900,
                      discounts.at(i % discounts.size())});
    return lines;
}

// What the invoice PDF adds up from the stored lines; workOnly leaves out deduction lines.
inline InvoiceTotals pdfTotals(QSqlDatabase db, qint64 id, bool workOnly)
{
    InvoiceHeader header;
    QList<InvoiceLine> lines;
    QString error;
    if (!loadInvoice(db, id, header, lines, &error))
        qFatal("%s", qPrintable(error));
    InvoiceTotals totals;
    for (const InvoiceLine &line : std::as_const(lines)) {
        if (!workOnly || line.unit_price_cents > 0)
            addInvoiceLineAmounts(totals, line, nullptr);
    }
    return totals;
}

// True when some rate's line VATs differ from its net sum x rate, which is what these invoices show.
inline bool hasRoundingDifference(const InvoiceTotals &totals)
{
    for (auto it = totals.perRate.cbegin(); it != totals.perRate.cend(); ++it) {
        if (it.value().second != basisPointShare(it.value().first, it.key()))
            return true;
    }
    return false;
}

// A stored XML amount ("823.17") in cents.
inline qint64 xmlCents(const QString &amount)
{
    return qRound64(amount.toDouble() * 100);
}

} // namespace RoundingFixture
