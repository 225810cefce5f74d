#pragma once

// Saving and deleting invoice drafts. The saving logic takes plain records, so the editor, tlprobe
// and tests all store drafts through the same checks and the same transaction.

#include "sales/invoice_records.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

class QWidget;

// The header of a draft as the editor collects it.
struct DraftHeader
{
    qint64 id = 0; // 0: a new draft
    qint64 partnerId = 0;
    QDate invoiceDate;
    QDate dueDate;
    QString notes;
    QString paymentTerms;
};

// Why a save was refused, as the box the editor shows.
struct DraftSaveFailure
{
    bool critical = false; // critical box instead of a warning
    QString title;
    QString text;
};

// "ENTW-" + the row id, padded with zeros to six digits (longer ids in full).
QString draftCodeForId(qint64 id);

// The confirmation after a successful save, naming the stored draft code.
QString draftSavedMessage(const QString &draftCode);

// Checks the draft (tax status, small-business rates, dates, lines) and writes header and lines in
// one transaction. A new draft gets a temporary code first and its "ENTW-" code from its row id;
// an existing draft is changed only while it is still a draft and its lines are replaced as a whole.
// On success savedId and draftCode hold the stored row; on failure nothing was written.
bool storeInvoiceDraft(QSqlDatabase db, const DraftHeader &header, const QList<DraftLine> &lines,
                       qint64 *savedId, QString *draftCode, DraftSaveFailure *failure);

// The steps of deleting a draft; the window asks between them (deleteInvoiceDraft,
// sales/ui/invoice_page_actions.h). Every refusal and failure is a box on parent.
//
// The code of the draft to delete; refuses id 0 (nothing marked), a missing row and issued invoices.
bool readDeletableDraft(QWidget *parent, QSqlDatabase db, qint64 draftId, QString *draftCode);
// Deletes the draft with its lines in one transaction, only while it is still a draft; true once
// committed.
bool removeInvoiceDraft(QWidget *parent, QSqlDatabase db, qint64 draftId);
