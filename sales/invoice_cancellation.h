#pragma once

// Correcting an issued invoice: a full cancellation invoice with its own number, and an editable
// draft made from a cancelled original. Both show their refusals and failures in boxes on parent;
// the questions, reloading a list and drawing the PDF are the caller's.

#include "sales/invoice_records.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

class QWidget;

// The invoice a cancellation is asked for, as it was read.
struct CancellationSource
{
    qint64 invoiceId = 0;
    InvoiceHeader original;
    QList<InvoiceLine> lines;
};

// The steps of "Stornorechnung ausstellen …"; the window asks for the reason and the confirmation
// between them (issueCancellationInvoice, sales/ui/invoice_page_actions.h).
//
// Reads the invoice; anything but an issued standard invoice with lines is refused.
bool readCancellableInvoice(QWidget *parent, QSqlDatabase db, qint64 invoiceId, CancellationSource *source);
// Issues the cancellation with the reason (trimmed, not empty) in one transaction. True once
// committed, with the cancellation's row id and number.
bool commitCancellationInvoice(QWidget *parent, QSqlDatabase db, const CancellationSource &source,
                               const QString &reason, qint64 *issuedId, QString *issuedNumber);

// "Korrekturentwurf aus Original erstellen …": a new draft with the original's customer and lines.
// True once committed, with the draft's row id.
bool createCorrectionDraft(QWidget *parent, QSqlDatabase db, qint64 invoiceId, qint64 *createdId);
