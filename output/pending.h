#pragma once

// Placeholders for document output functions of a later version; each is replaced where it is built.

#include <QString>
#include <QtGlobal>

class QWidget;
class InvoiceManagerWidget;

// Placeholder: the invoice PDF of an invoice or draft (empty path: the invoices folder).
void renderInvoicePdf(QWidget *page, qint64 invoiceId, const QString &outputPath);
// Placeholder: opening the stored PDF of the marked invoice.
void openInvoicePdf(InvoiceManagerWidget *page);
// Placeholder: printing a stored PDF of a folder again.
void reprintStoredPdf(QWidget *parent, const QString &folder);
// Placeholder: opening a document folder with the file manager.
void openFolder(QWidget *parent, const QString &folder);
