#include "sales/ui/invoice_page_actions.h"

#include "core/prompt.h"
#include "output/ui/pdf_actions.h"
#include "sales/advance_history.h"
#include "sales/draft_store.h"
#include "sales/invoice_cancellation.h"
#include "sales/invoice_schema.h"
#include "sales/ui/invoice_manager_widget.h"

#include <QTableWidget>

bool invoicePageConnection(QWidget *parent, InvoiceManagerWidget *page, const QString &title, QString *name)
{
    *name = page ? page->connectionName() : QString();
    if (!name->isEmpty())
        return true;
    TlPrompt::critical(parent, title,
                       QStringLiteral("Keine Datenbankverbindung: Der Vorgang braucht die Rechnungsseite mit "
                                      "ihrer Datenbank. Es wurde nichts geändert."));
    return false;
}

bool ensureInvoiceSchema(InvoiceManagerWidget *page)
{
    if (!page)
        return false;
    QString error;
    QString title;
    if (ensureInvoiceSchema(widgetDatabase(page), &error, &title))
        return true;
    if (!title.isEmpty())
        TlPrompt::critical(page, title, error);
    return false;
}

bool loadInvoice(InvoiceManagerWidget *page, qint64 invoiceId, InvoiceHeader &header,
                 QList<InvoiceLine> &lines, QString *error)
{
    return loadInvoice(widgetDatabase(page), invoiceId, header, lines, error);
}

void deleteInvoiceDraft(InvoiceManagerWidget *page)
{
    if (deleteInvoiceDraft(page, widgetDatabase(page), selectedInvoiceId(page)))
        reloadInvoiceList(page);
}

void issueCancellationInvoice(InvoiceManagerWidget *page)
{
    qint64 cancellationId = 0;
    QString number;
    if (!issueCancellationInvoice(page, widgetDatabase(page), selectedInvoiceId(page), &cancellationId,
                                  &number))
        return;
    reloadInvoiceList(page);
    TlPrompt::information(page, QStringLiteral("Stornorechnung"),
                          QStringLiteral("%1 wurde ausgestellt.").arg(number));
    renderInvoicePdf(page, cancellationId, QString());
}

void createCorrectionDraft(InvoiceManagerWidget *page)
{
    const qint64 id = selectedInvoiceId(page);
    if (id == 0)
        return;
    qint64 draftId = 0;
    if (!createCorrectionDraft(page, widgetDatabase(page), id, &draftId))
        return;

    reloadInvoiceList(page);
    QTableWidget *table = page->invoiceTable();
    for (int row = 0; table && row < table->rowCount(); ++row) {
        const QTableWidgetItem *item = table->item(row, 0);
        if (item && item->data(InvoiceListRole::Id).toLongLong() == draftId) {
            table->setCurrentCell(row, 0);
            break;
        }
    }
    TlPrompt::information(
        page, QStringLiteral("Korrekturentwurf"),
        QStringLiteral(
            "Der Entwurf wurde angelegt. Zahlungsbedingungen und Leistungsdatum bitte neu prüfen."));
}

void showAdvanceHistory(InvoiceManagerWidget *page)
{
    const qint64 id = selectedInvoiceId(page);
    if (id == 0)
        return;
    showAdvanceHistory(page, widgetDatabase(page), id);
}
