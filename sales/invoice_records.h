#pragma once

#include "masterdata/entry_checks.h"

#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QtGlobal>

// One invoice as stored (header of tl_invoices).
struct InvoiceHeader
{
    qint64 id = 0;
    QString number; // invoice number, or the draft code while there is none
    QString status;
    QString invoice_date;
    QString due_date;
    QString service_date;
    QString customer_name;
    QString customer_street;
    QString customer_zip;
    QString customer_city;
    QString payment_terms;
    QString notes;
    QString document_kind;
    qint64 partner_id = 0;
    QString seller_name;
    QString seller_street;
    QString seller_zip;
    QString seller_city;
    QString seller_tax_id;
    QString seller_vat_id;
    QString seller_iban;
};

// One line as the amount view gives it: cancellation and deduction lines carry negative prices.
struct InvoiceLine
{
    QString sku;
    QString description;
    QString unit;
    double quantity = 0.0;
    qint64 unit_price_cents = 0;
    qint32 discount_bp = 0;
    qint32 tax_bp = 0;

    qint64 netCents() const;
    qint64 vatCents() const;
};

// A line of the draft editor as collected for saving.
struct DraftLine
{
    QString sku;
    QString description;
    QString unit;
    QString source;
    double quantity = 0.0;
    qint64 unit_price_cents = 0;
    qint32 discount_bp = 0;
    qint32 tax_bp = 0;
};

// Copies the columns sku, description, unit, quantity, unit_price_cents, discount_bp, tax_bp, in this
// order from column `first` on, into a line record with members of these names.
template <class Line> void readLineColumns(const QSqlQuery &query, int first, Line &line)
{
    line.sku = query.value(first).toString();
    line.description = query.value(first + 1).toString();
    line.unit = query.value(first + 2).toString();
    line.quantity = query.value(first + 3).toDouble();
    line.unit_price_cents = query.value(first + 4).toLongLong();
    line.discount_bp = query.value(first + 5).toInt();
    line.tax_bp = query.value(first + 6).toInt();
}

// "Position n: Im Feld „Beschreibung“ steht …" for the first line of an offer, draft or invoice whose
// item number, description or unit holds a character no e-invoice can carry; empty when none.
template <class Line> QString forbiddenCharacterInLines(const QList<Line> &lines)
{
    for (int row = 0; row < lines.size(); ++row) {
        const Line &line = lines.at(row);
        const QString message =
            forbiddenCharacterInLine(row + 1, {{QStringLiteral("Artikelnummer"), line.sku},
                                               {QStringLiteral("Beschreibung"), line.description},
                                               {QStringLiteral("Einheit"), line.unit}});
        if (!message.isEmpty())
            return message;
    }
    return QString();
}

// Reads the header of a draft or issued invoice; false with the driver's text (empty when there is
// no such row) and the header unchanged.
bool loadInvoiceHeader(QSqlDatabase db, qint64 invoiceId, InvoiceHeader &header, QString *error);

// Reads header and lines (ordered by position, then line id) of a draft or issued invoice.
// Unknown id: false with "Rechnung nicht gefunden: " and the header unchanged.
bool loadInvoice(QSqlDatabase db, qint64 invoiceId, InvoiceHeader &header, QList<InvoiceLine> &lines,
                 QString *error);

// The stored lines of a draft as the editor opens them: prices unsigned, with their source, by
// position. False with the driver's text.
bool loadDraftLines(QSqlDatabase db, qint64 invoiceId, QList<DraftLine> *lines, QString *error = nullptr);

// Gross cents of every invoice that has lines, drafts included; sums of the rounded line nets
// and line VATs. A failed read returns false with the driver's text and an empty map, which
// callers must not read as "every invoice is 0".
bool invoiceGrossTotals(QSqlDatabase db, QMap<qint64, qint64> &totals, QString *error = nullptr);
// Adds each row's gross to its invoice; the query selects invoice_id, tax_bp, quantity,
// unit_price_cents, discount_bp from tl_invoice_amount_lines.
void addGrossPerInvoice(QSqlQuery &query, QMap<qint64, qint64> &totals);

// The small-business snapshot of an invoice. True with smallBusiness false when there is none
// (also when its table was never created); false for an unknown kind or a blank notice.
bool loadInvoiceTaxSnapshot(QSqlDatabase db, qint64 invoiceId, bool *smallBusiness = nullptr,
                            QString *notice = nullptr, QString *error = nullptr);
