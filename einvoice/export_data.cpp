/*
 * Turns a stored invoice into the flat record meant for XML export, and turns cents, basis-point
 * rates and typed units into the text and codes used there. The builder copies values unchanged,
 * so checks and formatting are left to later steps. The formatting functions keep integer cents
 * and basis points as input and produce text at the last moment.
 */
#include "einvoice/export_data.h"

#include "sales/invoice_records.h"

EInvoiceExportData buildEInvoiceExportData(const InvoiceHeader &header, const QList<InvoiceLine> &lines)
{
    EInvoiceExportData data;
    data.number = header.number;
    data.issue_date = header.invoice_date;
    data.due_date = header.due_date;
    data.service_date = header.service_date;
    data.seller_name = header.seller_name;
    data.seller_street = header.seller_street;
    data.seller_zip = header.seller_zip;
    data.seller_city = header.seller_city;
    data.seller_tax_id = header.seller_tax_id;
    data.seller_vat_id = header.seller_vat_id;
    data.iban = header.seller_iban;
    data.buyer_name = header.customer_name;
    data.buyer_street = header.customer_street;
    data.buyer_zip = header.customer_zip;
    data.buyer_city = header.customer_city;
    data.payment_terms = header.payment_terms;
    data.notes = header.notes;
    // The values are matched to EInvoiceLine by position. Description and sku are both strings, so
    // swapping them here or in the struct would still compile and exchange the two texts.
    for (const InvoiceLine &line : lines)
        data.lines.append({line.description, line.sku, line.unit, line.quantity, line.unit_price_cents,
                           line.discount_bp, line.tax_bp});
    return data;
}

QString centsToXmlAmount(qint64 cents)
{
    // Unsigned magnitude, so the most negative value does not overflow.
    const quint64 magnitude = cents < 0 ? quint64(0) - quint64(cents) : quint64(cents);
    // The sign is written separately because -5 cents has no whole euros: 5 / 100 gives 0 and 5 %
    // 100 is padded to "05", which makes "-0.05".
    return (cents < 0 ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100) +
           QLatin1Char('.') + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

QString rateBpToXmlPercent(qint32 rateBp)
{
    // Dividing by 100.0 keeps the fraction, so 750 becomes "7.50"; an integer division would give
    // "7.00".
    return QString::number(rateBp / 100.0, 'f', 2);
}

QString eInvoiceTaxCategory(const EInvoiceExportData &data)
{
    return data.small_business ? QStringLiteral("E") : QStringLiteral("S");
}

QString uneceUnitCode(const QString &unit)
{
    // Table keys are upper case, so "Std" and " std " both become "STD" and find HUR.
    const QString key = unit.trimmed().toUpper();
    static const QList<std::pair<QStringList, QString>> table = {
        {{QStringLiteral("ST"), QStringLiteral("STK"), QStringLiteral("STÜCK"), QStringLiteral("PCS")},
         QStringLiteral("C62")},
        {{QStringLiteral("H"), QStringLiteral("STD")}, QStringLiteral("HUR")},
        {{QStringLiteral("M")}, QStringLiteral("MTR")},
        {{QStringLiteral("M2"), QStringLiteral("M²")}, QStringLiteral("MTK")},
        {{QStringLiteral("M3"), QStringLiteral("M³")}, QStringLiteral("MTQ")},
        {{QStringLiteral("KG")}, QStringLiteral("KGM")},
        {{QStringLiteral("L")}, QStringLiteral("LTR")},
    };
    for (const auto &entry : table) {
        // Compares whole keys, so "M" does not also catch "M2" or "M3".
        if (entry.first.contains(key))
            return entry.second;
    }
    return QString();
}
