/*
 * Builds the database rows and form input that issue tests start from, and drives an issue attempt
 * from the draft to the final transaction. Drafts come from the invoice fixture and are completed
 * with SQL; issueThrough then takes one through the three checks, each building on the draft that
 * the first one loads. The readers at the end of that path fetch counter and status straight from
 * the tables, so a test compares stored state and not what a function reported.
 */
#pragma once

// Drafts, advances and requests for the issue tests, on top of the invoice fixture.

#include "masterdata/tax_periods.h"
#include "sales/invoice_issue.h"
#include "tests/sales/invoice_fixture.h"

namespace IssueFixture {

using namespace InvoiceFixture;

// A draft with a complete customer address.
inline qint64 addAddressedDraft(QSqlDatabase db, const QString &code, qint64 partnerId,
                                const QString &dueDate = QStringLiteral("2026-03-31"),
                                const QString &terms = QStringLiteral("Zahlbar sofort."))
{
    // The draft is inserted first because the address and terms are written by an UPDATE that
    // needs its id.
    const qint64 id = addDraft(db, code, partnerId, QStringLiteral("Rechnung"), dueDate);
    mustExec(db,
             QStringLiteral("UPDATE tl_invoices SET customer_street='Lindenallee 12',customer_zip='34119',"
                            "customer_city='Kassel',payment_terms=? WHERE id=?"),
             {terms, id});
    return id;
}

inline IssueSeller seller()
{
    return {QStringLiteral("Tischlerei Kranz GmbH"),
            QStringLiteral("Werkstattweg 12"),
            QStringLiteral("99084"),
            QStringLiteral("Erfurt"),
            QStringLiteral("151/123/45678"),
            QString(),
            QStringLiteral("DE89370400440532013000")};
}

inline void setTaxPeriod(QSqlDatabase db, const QDate &from, const QDate &until, const QString &kind)
{
    QString error;
    // A failed setup ends the whole test program through qFatal, so no test goes on with a missing
    // tax period.
    if (!addTaxPeriod(db, {from, until, kind}, &error))
        qFatal("tax period failed: %s", qPrintable(error));
}

inline qint64 counter(QSqlDatabase db, int year)
{
    // A year without a counter row makes the inner SELECT yield NULL, which COALESCE turns into 0.
    return TlTest::scalar(db,
                          QStringLiteral("SELECT COALESCE((SELECT last_number FROM tl_invoice_counters WHERE "
                                         "year=%1),0)")
                              .arg(year))
        .toLongLong();
}

inline QString status(QSqlDatabase db, qint64 id)
{
    return TlTest::scalar(db, QStringLiteral("SELECT status FROM tl_invoices WHERE id=%1").arg(id))
        .toString();
}

// Runs every check of the dialog's road with the given input and then the transaction.
inline bool issueThrough(QSqlDatabase db, qint64 id, const QDate &issueDate, IssueInput input,
                         QString *number, IssueRefusal *refusal)
{
    IssueDraft draft;
    IssueSelection selection;
    // The order matters: the first check fills draft, the second reads it and fills selection. The
    // first refusal ends the chain, leaving number untouched and the transaction unstarted.
    if (!checkIssueDraft(db, id, issueDate, &draft, refusal) ||
        !checkIssueInput(db, draft, input, &selection, refusal) ||
        !checkServiceDateTaxStatus(db, draft, input.serviceDate, refusal))
        return false;
    return runInvoiceIssue(db, buildIssueRequest(draft, input, selection), number, refusal);
}

inline IssueInput plainInput(const QDate &serviceDate, int kind = kKindInvoice)
{
    IssueInput input;
    input.seller = seller();
    input.serviceDate = serviceDate;
    input.kindIndex = kind;
    return input;
}

// An issued advance of the partner with one line, paid in full on paidOn (no payment when empty).
inline qint64 addPaidAdvance(QSqlDatabase db, const QString &number, qint64 partnerId, qint64 netCents,
                             int taxBp = 1900, const QString &paidOn = QStringLiteral("2026-01-10"))
{
    const qint64 id =
        addDraft(db, QStringLiteral("ENTW-") + number, partnerId, QStringLiteral("Abschlagsrechnung"));
    addLine(db, id, 1, netCents, 1.0, taxBp);
    issue(db, id, number);
    // The payment is the gross amount: 10000 cents net at 1900 basis points are paid with 11900.
    if (!paidOn.isEmpty())
        pay(db, id, netCents + basisPointShare(netCents, taxBp), paidOn);
    return id;
}

inline AdvanceCandidate candidate(QSqlDatabase db, qint64 id)
{
    AdvanceCandidate row;
    row.id = id;
    row.number =
        TlTest::scalar(db, QStringLiteral("SELECT invoice_number FROM tl_invoices WHERE id=%1").arg(id))
            .toString();
    // The label is only a number with a placeholder tail; fields not set here keep their defaults.
    row.text = row.number + QStringLiteral(" · …");
    return row;
}

} // namespace IssueFixture
