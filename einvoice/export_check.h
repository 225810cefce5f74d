#pragma once

#include "einvoice/export_data.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>

struct EInvoiceLineAmount
{
    qint64 discount_cents = 0; // undiscounted amount minus the line net
    qint64 net_cents = 0;
};

// The amounts of one electronic invoice as the rule check computes them; writers use no others.
struct EInvoiceTotals
{
    QList<EInvoiceLineAmount> line_amounts;
    QMap<qint32, qint64> net_by_rate;
    QMap<qint32, qint64> vat_by_rate; // sum of the line VATs of each rate, as the PDF prints it
    qint64 net_cents = 0;
    qint64 vat_cents = 0;
    qint64 advances_cents = 0;
};

enum class EInvoiceBuyerField { SellerEmail, BuyerEmail, BuyerReference };

struct EInvoiceBuyerFinding
{
    EInvoiceBuyerField field;
    QString text; // the export rules' own sentence
};

// The answers of the export's buyer dialog that the export rules below would refuse, in the
// dialog's order, so the dialog can keep them open instead of ending the export.
QList<EInvoiceBuyerFinding> checkEInvoiceBuyerAnswers(const QString &sellerEmail, const QString &buyerEmail,
                                                      const QString &buyerReference);

// The export rules shared by the UBL and the CII writer. Findings in their fixed order, one
// sentence each; empty means the invoice may be written, and only then are the totals replaced.
QStringList checkEInvoiceExport(const EInvoiceExportData &data, EInvoiceTotals *totals);

// What XRechnung asks beyond the shared rules (the seller's contact telephone, BR-DE-6).
QStringList checkXRechnungExtras(const EInvoiceExportData &data);

// The shared rules followed by the XRechnung ones; totals only when nothing at all was found.
QStringList checkXRechnungExport(const EInvoiceExportData &data, EInvoiceTotals *totals);

// The seller's VAT id and tax number as an issued invoice stores them; empty when acceptable.
QString checkSellerTaxIds(const QString &vatId, const QString &taxNumber);
