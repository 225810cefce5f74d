#pragma once

#include "sales/invoice_records.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class QWidget;

// One stored invoice as the form preview and the form checks draw it.
struct FormInvoiceData
{
    qint64 id = 0;
    qint64 partnerId = 0;
    QString number; // invoice number, for a draft its draft code
    QString status;
    QString invoiceDate;
    QString dueDate;
    QString serviceDate;
    QString customerName;
    QString customerStreet;
    QString customerZip;
    QString customerCity;
    QString sellerName;
    QString sellerStreet;
    QString sellerZip;
    QString sellerCity;
    QString sellerTaxId;
    QString sellerVatId;
    QString sellerIban;
    QString paymentTerms;
    QString notes;
    QList<InvoiceLine> lines;
};

// The invoices the preview offers, newest id first, at most 1000: per invoice the cells id, number
// (the draft code while it has none), status, invoice date and customer; NULL as empty text.
// False with the driver's text.
bool loadFormPreviewInvoices(QSqlDatabase db, QList<QStringList> *rows, QString *error);

// Loads a regular invoice (draft or issued) with at least one line. Advance, final and
// cancellation invoices are refused; the message says why. Callers pass a fresh record.
bool loadInvoiceForForm(QSqlDatabase db, qint64 invoiceId, FormInvoiceData &data, QString *error);

// What every action of the form preview page works on, as the page shows it when the action
// starts: the marked invoice's row id, the chosen template (a file name in the templates folder),
// the connection and the dialog as parent of message boxes.
struct FormPreviewContext
{
    QWidget *dialog = nullptr;
    bool invoiceMarked = false;
    qint64 invoiceId = 0;
    QString templateName;
    QSqlDatabase db;
};

// The marked invoice's row id; false when no invoice is marked.
bool markedInvoiceId(const FormPreviewContext &page, qint64 *invoiceId);
QString chosenTemplateName(const FormPreviewContext &page);

// The small-business state a form check draws with: from the stored snapshot for an issued
// invoice, from the company's tax periods at the invoice date for a draft. Each renderer gives
// its own three messages (the reader's text is appended to the first two).
struct FormTaxTexts
{
    QString snapshotUnreadable;
    QString kindUnclear;
    QString otherStatus;
};
bool formTaxStatus(QSqlDatabase db, const FormInvoiceData &data, const FormTaxTexts &texts,
                   bool *smallBusiness, QString *notice, QString *error);
