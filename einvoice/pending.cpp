#include "einvoice/pending.h"

#include "core/pending_feature.h"
#include "sales/invoice_manager_widget.h"

void exportXRechnungTest(InvoiceManagerWidget *page, bool)
{
    showPendingFeature(page, QStringLiteral("XRechnung"));
}

void checkXmlFileWithKosit(const QString &, QWidget *parent, QString &, QPushButton *, QTextBrowser *,
                           QTabWidget *)
{
    showPendingFeature(parent, QStringLiteral("KoSIT"));
}
