/*
 * Answers e-invoice calls with a call to showPendingFeature or with an empty text; no invoice data
 * is read or written here.
 */
#include "einvoice/pending.h"

#include "core/pending_feature.h"
#include "sales/invoice_manager_widget.h"

// The flag is ignored, so both export kinds lead to the same notice.
void exportXRechnungTest(InvoiceManagerWidget *page, bool)
{
    showPendingFeature(page, QStringLiteral("XRechnung"));
}

void checkXmlFileWithKosit(const QString &, QWidget *parent, QString &, QPushButton *, QTextBrowser *,
                           QTabWidget *)
{
    showPendingFeature(parent, QStringLiteral("KoSIT"));
}

// Returns false in every case and leaves the export data untouched, so a caller must not use it
// afterwards.
bool precheckXRechnungAtIssue(const InvoiceHeader &, const QList<InvoiceLine> &, const QDate &, const QDate &,
                              const QString &, const QString &, const QString &, const QString &,
                              const QString &, const QString &, const QString &, const QString &,
                              const QString &, const QString &, int, bool, QWidget *parent,
                              EInvoiceExportData &, bool)
{
    showPendingFeature(parent, QStringLiteral("XRechnung-Vorprüfung"));
    return false;
}

QString eInvoiceObligationHint(const QDate &, bool, bool)
{
    return QString();
}
