#pragma once

// The invoice page's side of the invoice logic: each takes the page, works on its connection and the
// invoice marked there, and reloads the list afterwards, in the order the page shows it.

#include "sales/invoice_records.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

class InvoiceManagerWidget;
class QWidget;

// The page's connection name into name. Without a page, or a page without a connection, a critical
// box on parent under title says so, and nothing may be done: the program opens no default one.
bool invoicePageConnection(QWidget *parent, InvoiceManagerWidget *page, const QString &title, QString *name);

// ensureInvoiceSchema on the page's connection; failures with a title in a critical box on the page.
// False without a box for a missing page.
bool ensureInvoiceSchema(InvoiceManagerWidget *page);

// loadInvoice on the page's connection.
bool loadInvoice(InvoiceManagerWidget *page, qint64 invoiceId, InvoiceHeader &header,
                 QList<InvoiceLine> &lines, QString *error);

// Deletes the marked draft after asking, then reloads the list.
void deleteInvoiceDraft(InvoiceManagerWidget *page);

// "Stornorechnung ausstellen …": asks for the reason and a confirmation, then issues the
// cancellation of the invoice (sales/invoice_cancellation.h). Every question, refusal and failure is a
// box on parent. True once committed, with the cancellation's row id and number.
bool issueCancellationInvoice(QWidget *parent, QSqlDatabase db, qint64 invoiceId, qint64 *issuedId,
                              QString *issuedNumber);
// The same for the marked invoice: after the commit the reload, the confirmation box and the PDF of
// the cancellation.
void issueCancellationInvoice(InvoiceManagerWidget *page);

// "Korrekturentwurf aus Original erstellen …" for the marked invoice: after the commit the reload,
// the new draft marked and the hint box. Nothing when no invoice is marked.
void createCorrectionDraft(InvoiceManagerWidget *page);

// "Abschlagsverlauf anzeigen …" for the marked invoice; nothing when no invoice is marked.
void showAdvanceHistory(InvoiceManagerWidget *page);
