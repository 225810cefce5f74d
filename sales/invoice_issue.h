#pragma once

// Issuing an invoice draft: the checks before and in the issue dialog, the amounts and texts the
// dialog shows, and the one transaction that numbers and locks the invoice. Everything here takes
// plain records, so the dialog, tlprobe and tests run the same checks and the same transaction.

#include "einvoice/export_data.h"
#include "sales/invoice_records.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <utility>

class QWidget;

// The document kinds of the issue dialog, in the order of its combo box.
QStringList issueDocumentKinds();
inline constexpr int kKindInvoice = 0;
inline constexpr int kKindAdvance = 1;
inline constexpr int kKindFinal = 2;

// One advance invoice chosen for deduction in a final invoice.
struct AdvanceChoice
{
    qint64 id = 0;
    QString number;
    qint64 grossCents = 0; // from the advance's own lines
};

// A fully paid, unused advance of the draft's partner, as the dialog lists it.
struct AdvanceCandidate
{
    qint64 id = 0;
    QString number;
    qint64 grossCents = 0;
    QString text; // "RE-2026-000001 · 1.190,00 €"
};

// Why issuing was refused or failed: the box to show.
struct IssueRefusal
{
    enum Kind { Information, Warning, Critical };
    Kind kind = Warning;
    QString title;
    QString text;
};

// The draft as the checks before the dialog leave it.
struct IssueDraft
{
    InvoiceHeader header;
    QList<InvoiceLine> lines;
    QDate issueDate;
    QString taxKind; // at the issue date: "regular", "small" or empty
    bool smallBusiness = false;
};

// The seller fields of the dialog.
struct IssueSeller
{
    QString name;
    QString street;
    QString zip;
    QString city;
    QString taxId;
    QString vatId;
    QString iban;
};

// What the user confirms in the dialog.
struct IssueInput
{
    IssueSeller seller;
    QDate serviceDate;
    int kindIndex = kKindInvoice;
    QList<AdvanceCandidate> checkedAdvances; // the ticked rows, in list order
    double skontoPercent = 0.0;
    int skontoDays = 10;
    bool prepareXRechnung = false;
    QString sellerEmail;
    QString buyerEmail;
    QString buyerReference;
};

// Net and VAT cents per rate in basis points, ascending.
using RateTotals = QMap<int, std::pair<qint64, qint64>>;

// What checkIssueInput worked out for an accepted input.
struct IssueSelection
{
    QList<AdvanceChoice> advances;
    QList<InvoiceLine> deductionLines;
    qint64 skontoBp = 0;
};

// Amounts after the deductions of a final invoice.
struct IssueTotals
{
    RateTotals rates; // remaining per rate
    qint64 netCents = 0;
    qint64 grossCents = 0;
};

// The values handed to the issue transaction.
struct IssueRequest
{
    QWidget *page = nullptr; // parent of the boxes; an invoice page has its list reloaded after success
    qint64 invoiceId = 0;
    qint64 partnerId = 0;
    QDate issueDate;
    QDate serviceDate;
    QString documentKind;
    QString paymentTerms;
    IssueSeller seller;
    bool smallBusiness = false;
    qint64 netAfterDeductions = 0;
    QList<AdvanceChoice> advances;
    bool prepareXRechnung = false;
    EInvoiceExportData xrechnung; // seller and buyer e-mail, buyer reference, phone, holder, BIC used
};

// The checks before the dialog opens, in their order (the marked id is the caller's). On success
// the draft with its lines, the issue date (today) and the tax kind at that date.
bool checkIssueDraft(QSqlDatabase db, qint64 invoiceId, const QDate &today, IssueDraft *draft,
                     IssueRefusal *refusal);

// The seller fields as the dialog prefills them: the last issue's settings, replaced by the company
// profile's non-empty values, the IBAN by the default bank account.
IssueSeller prefilledIssueSeller(QSqlDatabase db);

// The advances the dialog offers: issued, unused, of this partner, paid exactly their gross.
// Empty for partner 0; false with the driver's text when a read fails.
bool loadAdvanceCandidates(QSqlDatabase db, qint64 partnerId, QList<AdvanceCandidate> *candidates,
                           QString *error = nullptr);

// The checks of the dialog's OK button before the XRechnung pre-check, in their order.
bool checkIssueInput(QSqlDatabase db, const IssueDraft &draft, const IssueInput &input,
                     IssueSelection *selection, IssueRefusal *refusal);

// After the dialog: the tax kind at the service date must be the one at the issue date.
bool checkServiceDateTaxStatus(QSqlDatabase db, const IssueDraft &draft, const QDate &serviceDate,
                               IssueRefusal *refusal);

// Each line adds its rounded net and VAT at its rate.
RateTotals rateTotals(const QList<InvoiceLine> &lines);
IssueTotals issueTotals(const QList<InvoiceLine> &draftLines, const QList<InvoiceLine> &deductionLines);
// The totals of an accepted input: deductions count only for a final invoice.
IssueTotals issueTotalsFor(const IssueDraft &draft, const IssueInput &input, const IssueSelection &selection);

// The draft's terms, followed by the cash-discount sentence when there is a discount.
QString issuePaymentTerms(const QString &draftTerms, const QDate &issueDate, qint64 skontoBp, int skontoDays,
                          qint64 grossCents);

// The text of the last question before the number is given.
QString issueConfirmationText(const QString &documentKind, const QString &customerName,
                              const QList<AdvanceChoice> &advances, bool smallBusiness,
                              const IssueTotals &totals);

// The request for the transaction from the accepted dialog.
IssueRequest buildIssueRequest(const IssueDraft &draft, const IssueInput &input,
                               const IssueSelection &selection,
                               const EInvoiceExportData &xrechnung = EInvoiceExportData());

// Takes the next number of the year on the caller's query, inside the caller's transaction.
bool nextInvoiceNumber(QSqlQuery &query, int year, QString *number);
// "RE-2026-000001": the counter padded to at least six digits.
QString invoiceNumberFor(int year, qint64 counter);

// Appends copies of every stored line of source to target; true only when at least one was copied.
bool copyInvoiceLines(QSqlQuery &query, qint64 targetId, qint64 sourceId, int positionOffset,
                      const QString &descriptionPrefix, const QString &sourceTag);

// The small-business snapshot of a draft, inside the caller's transaction.
bool storeInvoiceTaxSnapshot(QSqlDatabase db, qint64 invoiceId, qint64 amountCents, QString *error);

// The table of an issued invoice's e-invoice buyer data with its lock triggers, created on first
// use. Its row is written while the invoice is still a draft; once issued it cannot change.
bool ensureInvoiceXRechnungTable(QSqlDatabase db, QString *error = nullptr);

// The issue transaction: number, deductions and links, snapshot, XRechnung row, status change,
// commit (the status change last: from then on triggers refuse every change). On failure
// everything is rolled back, no number is used and refusal holds the box.
bool runInvoiceIssue(QSqlDatabase db, const IssueRequest &request, QString *number, IssueRefusal *refusal);

// Writes the seven "invoice/*" settings from the request's seller fields.
void rememberIssueSeller(const IssueRequest &request);

// Shows the failure box of the issue ("Ausstellung fehlgeschlagen") on the page; the transaction
// guard has rolled back by then.
void showIssueFailure(QSqlDatabase db, QWidget *page, const QString &text);

// The transaction with its failure boxes on parent, then the settings. True once committed, with
// the number; the reload, the confirmation and the PDF are the caller's.
bool commitInvoiceIssue(QSqlDatabase db, QWidget *parent, const IssueRequest &request, QString *number);

// Shows a refusal in its box.
void showIssueRefusal(QWidget *parent, const IssueRefusal &refusal);
