/*
 * Links the invoice page to the sales logic: the page supplies its database connection and the
 * marked row, and the real work runs in functions that take a database. Several page versions
 * share their names with those functions and are told apart by their arguments alone. Actions that
 * change data run in a fixed order: check, ask, commit, then reload the list and report. A refusal
 * or a No on the way returns before the reload.
 */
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
    // name is written before this test, so it is empty, never stale, when the result is false; a
    // missing page and a page without a connection end in the same box.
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
    // An empty title marks a failure that is passed on as a bare false, without a box.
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
    const QSqlDatabase db = widgetDatabase(page);
    const qint64 id = selectedInvoiceId(page);
    QString code;
    // The draft has to pass this check before the question; it also supplies the code the question
    // shows.
    if (!readDeletableDraft(page, db, id, &code))
        return;
    if (TlPrompt::question(page, QStringLiteral("Rechnungsentwurf löschen"),
                           QStringLiteral("Entwurf ") + code +
                               QStringLiteral(" samt seinen Positionen endgültig löschen?\nDies kann nicht "
                                              "rückgängig gemacht werden."),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    if (removeInvoiceDraft(page, db, id))
        reloadInvoiceList(page);
}

bool issueCancellationInvoice(QWidget *parent, QSqlDatabase db, qint64 invoiceId, qint64 *issuedId,
                              QString *issuedNumber)
{
    CancellationSource source;
    if (!readCancellableInvoice(parent, db, invoiceId, &source))
        return false;
    bool ok = false;
    const QString reason = TlPrompt::getMultiLineText(
        parent, QStringLiteral("Stornorechnung"),
        QStringLiteral("Grund für die vollständige Stornierung von %1").arg(source.original.number),
        QString(), &ok);
    // A blank reason counts as Cancel and ends without a message. The text handed to the commit is
    // the untrimmed one.
    if (!ok || reason.trimmed().isEmpty())
        return false;
    if (TlPrompt::question(parent, QStringLiteral("Stornorechnung ausstellen"),
                           QStringLiteral("Stornorechnung für %1 mit eigener Belegnummer ausstellen?")
                               .arg(source.original.number),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    return commitCancellationInvoice(parent, db, source, reason, issuedId, issuedNumber);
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
    // 0 stands for no marked invoice.
    if (id == 0)
        return;
    qint64 draftId = 0;
    if (!createCorrectionDraft(page, widgetDatabase(page), id, &draftId))
        return;

    reloadInvoiceList(page);
    // The reload may have moved rows, so the new draft is looked up by the id stored in column 0
    // and not by position. If the list does not show it, the selection stays as the reload left
    // it.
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
