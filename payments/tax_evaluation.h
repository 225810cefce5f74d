#pragma once

// The preliminary VAT evaluation of one period on accrual ("Soll") or cash ("Ist") basis, computed
// from the issued invoices, the payment journal, the advance links and the incoming invoices. A
// pure reading of the database: the tax page and tlprobe only render what evaluateTax returns.

#include <QDate>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <utility>

enum class TaxBasis { Accrual = 0, Cash = 1 };

// Indexes of the page's period box.
enum TaxPeriodKind : int { TaxPeriodMonth = 0, TaxPeriodQuarter = 1, TaxPeriodYear = 2 };

struct TaxRateAmounts
{
    qint64 net = 0;
    qint64 tax = 0;
};

struct TaxMovement
{
    QString date;
    qint64 cents = 0; // negative for a reversal booking
    // A payment that has its reversal, or that reversal: the two move equal and opposite shares and
    // leave the running total of the standing payments alone.
    bool paired = false;
};

struct TaxEvalInvoice
{
    qint64 id = 0;
    qint64 gross = 0;
    QString invoiceDate;
    QString serviceDate;
    QString number;
    QString customer;
    QString documentKind;
    qint64 cancelsId = 0;
    QMap<int, TaxRateAmounts> rates;
    QList<TaxMovement> movements;
};

struct TaxDetailRow
{
    QString kind;
    QString date;
    QString number;
    QString counterpart;
    QString basis;
    qint64 net = 0;
    qint64 tax = 0;
};

struct TaxSummaryRow
{
    QString label;
    qint64 net = 0;
    qint64 tax = 0;
    QString note;
};

struct TaxEvaluation
{
    bool connectionUsable = false;
    QList<TaxSummaryRow> sums;
    QList<TaxDetailRow> details; // sorted by date, then number
    QStringList notes;
    // Only the errors of documents that contribute to the period, and those of no single document:
    // a broken invoice of another month must not block this month's export.
    QStringList dataErrors;
    int outgoingCount = 0;
    int incomingCount = 0;
    qint64 outputTax = 0;
    qint64 inputTax = 0;
    qint64 difference = 0;
    bool crossCheckOk = true;
    QString summary; // the summary line as the page shows it
    bool exportAllowed = false;
};

struct TaxAdvanceLink
{
    qint64 advanceId = 0;
    qint64 finalId = 0;
};

// What an evaluation reads of the outgoing side before any rule applies.
struct TaxEvalInputs
{
    bool outgoingTables = false; // tl_invoices and tl_invoice_lines exist
    // Issued invoices by id, each with all its amount lines and all its movements of every date.
    QMap<qint64, TaxEvalInvoice> invoices;
    // Advance links (drafts' links left out) by final, then advance id.
    QList<TaxAdvanceLink> links;
    // Errors of the reading that concern every period, in the order they arose.
    QStringList errors;
    // The payment journal is missing while issued invoices exist.
    bool issuedWithoutJournal = false;
};

// Only the invoices that can touch the period: on accrual basis those whose invoice or service date
// lies in it and the advances (and unknown kinds) with a movement in it; on cash basis those with a
// movement in it and unknown kinds dated in it; then, until nothing new comes, the originals of the
// cancellations read, the cancellations of the invoices read and the advances linked to a final
// read. Every invoice whose rows or errors show in the period is among them, so the evaluation is
// that of all invoices. Links whose final is neither issued nor a draft, and bookings without a
// valid date, are read wherever they lie: they concern every period.
TaxEvalInputs readTaxEvalInputs(QSqlDatabase db, TaxBasis basis, const QString &periodStart,
                                const QString &periodEnd);

// The evaluation of the inputs read; the incoming invoices and the tax periods come from db.
TaxEvaluation evaluateTaxInputs(QSqlDatabase db, const TaxEvalInputs &inputs, TaxBasis basis,
                                const QString &periodStart, const QString &periodEnd);

// start inclusive, end exclusive, both ISO date texts: readTaxEvalInputs, then evaluateTaxInputs.
TaxEvaluation evaluateTax(QSqlDatabase db, TaxBasis basis, const QString &periodStart,
                          const QString &periodEnd);

// The part of value that paid is of gross, exact, half away from zero (gross != 0).
qint64 proportionalShare(qint64 paid, qint64 value, qint64 gross);

// A table (not a view) of that name exists; a failing query answers false.
bool tableExists(QSqlDatabase db, const QString &table);

// "19,00" for 1900 basis points.
QString taxRateText(int rateBp);

// The period holding the reference date, as (start, end) ISO texts, end exclusive.
std::pair<QString, QString> taxPeriodBounds(int periodKind, const QDate &reference);
// "01.04.2024 bis 30.06.2024".
QString taxPeriodText(const QString &start, const QString &end);
