#pragma once

// Placeholders for document output functions of a later version; each is replaced where it is built.

#include <QString>
#include <QStringList>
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

// Placeholder, owned by the invoice PDF layout: a company profile value (tl_company_profile), trimmed;
// "" when the query fails or finds nothing.
QString readProfileValue(const QString &connectionName, const QString &key);
// Placeholder, owned by the invoice PDF layout: the first non-empty profile value of the keys, in order.
QString readFirstProfileValue(const QString &connectionName, const QStringList &keys);

// Placeholder, owned by the form-template store: the template folder "Vorlagen" inside the data root;
// it is not created. The backup copies it and the take-over of a backup writes missing templates into it.
QString templatesFolderPath();
