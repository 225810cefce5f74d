#pragma once

// An invoice or draft as its read-only view shows it: the stored header texts and the signed lines.

#include "sales/invoice_records.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

struct InvoiceDocumentHead
{
    QString draftCode;
    QString number; // empty while a draft
    QString status;
    QString invoiceDate;
    QString dueDate;
    QString customerName;
    QString customerStreet;
    QString customerZip;
    QString customerCity;
    QString notes;
    QString paymentTerms;
};

// A line as the amount view gives it, with its position.
struct InvoiceDocumentLine : InvoiceLine
{
    int position = 0;
};

// The header of one invoice; false with the driver's text, or an empty text when there is no row.
bool loadInvoiceDocumentHead(QSqlDatabase db, qint64 invoiceId, InvoiceDocumentHead *head,
                             QString *error = nullptr);
// Its lines by position; false with the driver's text.
bool loadInvoiceDocumentLines(QSqlDatabase db, qint64 invoiceId, QList<InvoiceDocumentLine> *lines,
                              QString *error = nullptr);
