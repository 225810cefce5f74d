#include "sales/pending.h"

#include "core/db_util.h"
#include "core/pending_feature.h"
#include "sales/invoice_manager_widget.h"

void issueInvoice(InvoiceManagerWidget *page)
{
    showPendingFeature(page, QStringLiteral("Rechnung ausstellen"));
}

void issueCancellationInvoice(InvoiceManagerWidget *page)
{
    showPendingFeature(page, QStringLiteral("Stornorechnung ausstellen"));
}

void createCorrectionDraft(InvoiceManagerWidget *page)
{
    showPendingFeature(page, QStringLiteral("Korrekturentwurf"));
}

void showAdvanceHistory(InvoiceManagerWidget *page)
{
    showPendingFeature(page, QStringLiteral("Abschlagsverlauf"));
}

void purgeTestInvoices(InvoiceManagerWidget *page)
{
    showPendingFeature(page, QStringLiteral("Testrechnungen bereinigen"));
}

bool ensureInvoiceXRechnungTable(QSqlDatabase db, QString *error)
{
    return runStatements(
        db,
        {QStringLiteral("CREATE TABLE IF NOT EXISTS tl_invoice_xrechnung ("
                        "invoice_id INTEGER PRIMARY KEY REFERENCES tl_invoices(id) ON DELETE CASCADE, "
                        "seller_email TEXT NOT NULL, buyer_email TEXT NOT NULL, "
                        "buyer_reference TEXT NOT NULL, seller_phone TEXT NOT NULL, "
                        "account_name TEXT NOT NULL, bank_bic TEXT NOT NULL)")},
        error);
}
