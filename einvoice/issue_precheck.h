#pragma once

#include "einvoice/export_check.h"
#include "sales/invoice_records.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>

// What the issue dialog shows when its XRechnung group is checked: the draft as loaded, the issue
// date it holds and its fields as the user left them.
struct XRechnungPrecheckInput
{
    QString connection_name;
    QLocale locale = QLocale(QLocale::German, QLocale::Germany);
    InvoiceHeader header;
    QList<InvoiceLine> lines;
    QDate issue_date;
    QDate service_date;
    QString seller_name;
    QString seller_street;
    QString seller_zip;
    QString seller_city;
    QString seller_tax_id;
    QString seller_vat_id;
    QString iban;
    QString seller_email;
    QString buyer_email;
    QString buyer_reference;
    int kind_index = 0; // 0 "Rechnung", 1 "Abschlagsrechnung", 2 "Schlussrechnung"
    bool small_business = false;
};

// The export data the pre-check builds from the dialog's values, and its findings in order.
EInvoiceExportData precheckExportData(const XRechnungPrecheckInput &input);
QStringList precheckFindings(const EInvoiceExportData &data, EInvoiceTotals *totals = nullptr);

// The hint on the duty to issue an e-invoice, shown under "Kunde ist ein inländisches Unternehmen".
QString eInvoiceObligationHint(const QDate &serviceDate, bool smallBusiness, bool domesticBusiness);
