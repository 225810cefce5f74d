#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QtGlobal>

#include <utility>

struct InvoiceHeader;
struct InvoiceLine;

// One line of an electronic invoice. The description comes first: it is written as the item name.
struct EInvoiceLine
{
    QString description;
    QString sku;
    QString unit;
    double quantity = 0.0;
    qint64 unit_price_cents = 0;
    qint32 discount_bp = 0;
    qint32 tax_bp = 0;
};

// A paid advance invoice settled by a final invoice: net and VAT cents per rate, ascending.
struct EInvoiceAdvance
{
    QString invoice_number;
    QString invoice_date;
    QMap<qint32, std::pair<qint64, qint64>> rate_amounts;
};

// One issued invoice prepared for XML. The builder fills what an invoice row holds; the export
// dialog or the pre-check at issue fill the rest (buyer data, bank, flags, cancelled invoice).
struct EInvoiceExportData
{
    QString number;
    QString issue_date;
    QString due_date;
    QString service_date;
    QString seller_name;
    QString seller_street;
    QString seller_zip;
    QString seller_city;
    QString seller_country; // ISO 3166-1 alpha-2 (BT-40)
    QString seller_email;
    QString seller_tax_id;
    QString seller_vat_id;
    QString seller_phone;
    QString seller_identifier;
    QString buyer_name;
    QString buyer_street;
    QString buyer_zip;
    QString buyer_city;
    QString buyer_country; // ISO 3166-1 alpha-2 (BT-55), as kept at issue
    QString buyer_email;
    QString buyer_reference;
    QString iban;
    QString account_holder;
    QString bic;
    QString payment_terms;
    QString notes;
    QList<EInvoiceLine> lines;
    QList<EInvoiceAdvance> advances;
    bool small_business = false;
    bool credit_note = false;
    bool prepayment = false;
    QString cancelled_number;
    QString cancelled_date;
    QString small_business_notice;
};

// The record of an invoice as loadInvoice read it; texts unchanged, caller fields left empty.
EInvoiceExportData buildEInvoiceExportData(const InvoiceHeader &header, const QList<InvoiceLine> &lines);

// "1234.50", "-0.05": XML amount text, no grouping.
QString centsToXmlAmount(qint64 cents);

// "19.00": a rate in basis points as the XML percent text.
QString rateBpToXmlPercent(qint32 rateBp);

// Tax category code of every line and rate: "E" (exempt) for a small business, else "S".
QString eInvoiceTaxCategory(const EInvoiceExportData &data);

// UN/ECE Recommendation 20 code of a unit as typed on a line ("Std" -> "HUR"); empty when unsupported.
QString uneceUnitCode(const QString &unit);
