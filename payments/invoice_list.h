#pragma once

// The rows of the invoice page's list with their payment states, for the page and tlprobe alike.

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

// Positions of the list's filter combo.
namespace InvoiceListFilter {
constexpr int All = 0;
constexpr int Open = 1;    // "Offene Posten"
constexpr int Paid = 2;    // "Bezahlt"
constexpr int Overdue = 3; // "Überfällig"
constexpr int Drafts = 4;  // "Entwürfe"
} // namespace InvoiceListFilter

struct InvoiceListRow
{
    qint64 id = 0;
    QString draftCode;
    QString number; // empty while a draft
    QString invoiceDate;
    QString customer;
    QString status;
    QString offerNumber; // empty when not made from an offer
    qint64 lineCount = 0;
    QString documentKind;
    QDate due; // invalid when the stored text is no ISO date
    bool issued = false;
    bool cancellationRelated = false;
    bool open = false;    // as the open items count it (invoiceOpenState)
    bool overdue = false; // open and due before today
    bool settled = false; // issued, not cancellation-related, nothing open, gross not negative
    qint64 grossCents = 0;
    qint64 paidCents = 0;
    qint64 openCents = 0; // 0 for cancellation-related rows and used advances
    // "Bezahlt", "Überfällig", "Teilbezahlt", "Offen"; a draft's stored status; "Storniert" or the kind
    // of a cancellation invoice.
    QString state;
    // As the state column shows it: other kinds than "Rechnung" put their kind and " · " first.
    QString stateText;

    // The number, or the draft code while there is none.
    QString shownNumber() const { return number.isEmpty() ? draftCode : number; }
};

struct InvoiceListResult
{
    QList<InvoiceListRow> rows; // after the filter, newest first
    int readRows = 0;           // the statement's rows before the filter, at most 1000
    // "%1 Belege angezeigt (max. 1.000 vor Filter)" with the rows shown.
    QString footerText() const;
};

// The list's statement; binds the search pattern three times.
QString invoiceListStatement();

// Runs the list's statement for "%" + trimmed search + "%" (the user's "%" and "_" act as wildcards),
// the gross totals and paid sums of the rows it gave, the state rules and the filter. Open and
// overdue follow invoiceOpenState, the rule of the open items. False with the text to show under
// "Rechnungen laden" when a read failed; an unreadable sum never becomes a state.
bool loadInvoiceList(QSqlDatabase db, const QString &search, int filter, const QDate &today,
                     InvoiceListResult *result, QString *error = nullptr);
