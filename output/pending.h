#pragma once

// Placeholders for document output functions of a later version; each is replaced where it is built.

#include <QString>
#include <QStringList>
#include <QtGlobal>

class QWidget;
class InvoiceManagerWidget;
class OfferManagerWidget;

// Placeholder: the invoice PDF of an invoice or draft (empty path: the invoices folder).
void renderInvoicePdf(QWidget *page, qint64 invoiceId, const QString &outputPath);
// Placeholder: the fixed-layout PDF of the offer marked on the offer page, in the offers folder.
void renderOfferPdf(OfferManagerWidget *page);
// Placeholder: the PDF of the marked offer drawn through a chosen form template.
void renderOfferWithTemplate(OfferManagerWidget *page);
// Placeholder: opening the stored PDF of the marked invoice.
void openInvoicePdf(InvoiceManagerWidget *page);
// Placeholder: printing a stored PDF of a folder again.
void reprintStoredPdf(QWidget *parent, const QString &folder);
// Placeholder: opening a document folder with the file manager.
void openFolder(QWidget *parent, const QString &folder);

// Placeholder, owned by the invoice PDF layout: a company profile value (tl_company_profile), trimmed;
// "" when the query fails or finds nothing.
QString readProfileValue(const QString &connectionName, const QString &key);
// Placeholder, owned by the invoice PDF layout: the first non-empty profile value of the keys, in order.
QString readFirstProfileValue(const QString &connectionName, const QStringList &keys);
