#pragma once

// Correcting an issued invoice: a full cancellation invoice with its own number, and an editable
// draft made from a cancelled original. Both show their questions, refusals and failures in boxes
// on parent; reloading a list and drawing the PDF are the caller's.

#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

class QWidget;

// "Stornorechnung ausstellen …": asks for the reason and a confirmation, then issues the
// cancellation of the invoice in one transaction. True once committed, with the cancellation's row
// id and number.
bool issueCancellationInvoice(QWidget *parent, QSqlDatabase db, qint64 invoiceId, qint64 *issuedId,
                              QString *issuedNumber);

// "Korrekturentwurf aus Original erstellen …": a new draft with the original's customer and lines.
// True once committed, with the draft's row id.
bool createCorrectionDraft(QWidget *parent, QSqlDatabase db, qint64 invoiceId, qint64 *createdId);
