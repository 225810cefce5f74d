/*
 * Builds the filtered invoice list with a payment state for each row. A single statement yields
 * the invoices matching the search, newest first. Their ids then drive three bulk reads: gross
 * totals, paid sums and deducted advances. Those figures become InvoiceOpenFacts, invoiceOpenState
 * judges them, and the helpers here turn the verdict into a state text and a filter decision. The
 * order matters, because the filter works on flags that exist only after the sums were read. The
 * caller's result is replaced only once every read has succeeded.
 */
#include "payments/invoice_list.h"

#include "core/db_util.h"
#include "datanorm/dn_search_index.h"
#include "payments/open_items.h"
#include "payments/payment_schema.h"
#include "sales/invoice_search.h"
#include "sales/invoice_states.h"
#include "sales/invoice_totals.h"

#include <QMap>
#include <QSet>
#include <QSqlQuery>

namespace {

// readListedInvoices reads the columns by position, so this statement and the indexed one must
// keep the same eleven columns in the same order. The limit takes effect before the list's filter:
// an open invoice older than the 1000 newest matches does not show up under the open filter unless
// the search narrows the rows.
const char *const kListQuery =
    "SELECT i.id, i.draft_code, COALESCE(i.invoice_number,''), i.invoice_date, i.customer_name, i.status, "
    "COALESCE(o.offer_number,''), (SELECT COUNT(*) FROM tl_invoice_lines l WHERE l.invoice_id=i.id), "
    "i.document_kind, EXISTS(SELECT 1 FROM tl_invoices c WHERE c.cancels_id=i.id), i.due_date "
    "FROM tl_invoices i LEFT JOIN tl_offers o ON o.id=i.source_offer_id "
    "WHERE i.draft_code LIKE ? OR COALESCE(i.invoice_number,'') LIKE ? OR i.customer_name LIKE ? "
    "ORDER BY i.id DESC LIMIT 1000";

// The same rows, walked through the search index newest first: a text that no invoice holds costs
// nothing, and the walk stops after the list's 1000 as the plain one does. The candidates' MATCH
// is bound first, the LIKEs still decide.
const char *const kIndexedListQuery =
    "SELECT i.id, i.draft_code, COALESCE(i.invoice_number,''), i.invoice_date, i.customer_name, i.status, "
    "COALESCE(o.offer_number,''), (SELECT COUNT(*) FROM tl_invoice_lines l WHERE l.invoice_id=i.id), "
    "i.document_kind, EXISTS(SELECT 1 FROM tl_invoices c WHERE c.cancels_id=i.id), i.due_date "
    "FROM tl_invoice_search k CROSS JOIN tl_invoices i ON i.id=k.rowid "
    "LEFT JOIN tl_offers o ON o.id=i.source_offer_id "
    "WHERE k.tl_invoice_search MATCH ? AND (i.draft_code LIKE ? OR COALESCE(i.invoice_number,'') LIKE ? OR "
    "i.customer_name LIKE ?) ORDER BY k.rowid DESC LIMIT 1000";

// What the statement gives of one invoice, before the sums are known.
struct ListedInvoice
{
    InvoiceListRow row;
    // True when another invoice row names this one in cancels_id. A cancellation invoice itself is
    // recognised by its document kind instead.
    bool cancelled = false;
    // The stored text stays beside the parsed row.due because InvoiceOpenFacts takes the due date
    // as text.
    QString dueText;
};

// Fills only what the statement itself knows; the flags, sums and state texts of the rows keep
// their defaults until loadInvoiceList sets them.
bool readListedInvoices(QSqlDatabase db, const QString &search, QList<ListedInvoice> *listed, QString *error)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // Both conditions have to hold for the index walk; otherwise the plain statement scans with
    // LIKE alone.
    const bool indexed = dnIndexedSearchText(search) && invoiceSearchIndexUsable(db);
    if (!prepareQuery(query, QLatin1String(indexed ? kIndexedListQuery : kListQuery), error))
        return false;
    // Placeholders are filled by position, so the MATCH text has to go in before the three
    // patterns, and only for the statement that has it.
    if (indexed)
        query.addBindValue(dnTrigramQuery(search));
    // A search of " RE-1 " becomes "%RE-1%"; a blank one becomes "%%", which fits any text.
    const QString pattern = QLatin1Char('%') + search.trimmed() + QLatin1Char('%');
    for (int i = 0; i < 3; ++i)
        query.addBindValue(pattern);
    if (!execPrepared(query, error))
        return false;
    while (query.next()) {
        ListedInvoice invoice;
        InvoiceListRow &row = invoice.row;
        row.id = query.value(0).toLongLong();
        row.draftCode = query.value(1).toString();
        row.number = query.value(2).toString();
        row.invoiceDate = query.value(3).toString();
        row.customer = query.value(4).toString();
        row.status = query.value(5).toString();
        row.offerNumber = query.value(6).toString();
        row.lineCount = query.value(7).toLongLong();
        row.documentKind = query.value(8).toString();
        invoice.cancelled = query.value(9).toBool();
        invoice.dueText = query.value(10).toString();
        row.due = QDate::fromString(invoice.dueText, Qt::ISODate);
        listed->append(invoice);
    }
    return true;
}

// The listed advances that a final invoice has deducted.
bool readUsedAdvances(QSqlDatabase db, const QList<qint64> &ids, QSet<qint64> *used, QString *error)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The ids travel as one JSON array in a single placeholder, so the statement stays the same
    // for one invoice or a thousand.
    if (!prepareQuery(query,
                      QStringLiteral("SELECT advance_id FROM tl_invoice_used_advances "
                                     "WHERE advance_id IN (SELECT value FROM json_each(?))"),
                      error))
        return false;
    query.addBindValue(invoiceIdArray(ids));
    if (!execPrepared(query, error))
        return false;
    while (query.next())
        used->insert(query.value(0).toLongLong());
    return true;
}

// The order of the tests is the ranking of the states, and the row's flags and sums must be set
// before. With 11900 cents gross, 5000 paid and a due date gone by, the row is overdue, not partly
// paid; before that date it is partly paid.
QString stateOf(const InvoiceListRow &row, bool cancelled)
{
    if (!row.issued)
        return row.status;
    if (row.cancellationRelated)
        return cancelled ? InvoiceState::Cancelled : row.documentKind;
    if (row.settled)
        return PaymentState::Paid;
    if (row.overdue)
        return PaymentState::Overdue;
    if (row.paidCents > 0)
        return PaymentState::PartlyPaid;
    return PaymentState::Open;
}

// Works on the flags, not on the state text, so an overdue invoice passes both the open and the
// overdue filter. Issued rows related to a cancellation are neither open nor settled and show up
// only without a filter. An unknown filter value lets everything through.
bool passesFilter(const InvoiceListRow &row, int filter)
{
    switch (filter) {
    case InvoiceListFilter::Open:
        return row.open;
    case InvoiceListFilter::Paid:
        return row.settled;
    case InvoiceListFilter::Overdue:
        return row.overdue;
    case InvoiceListFilter::Drafts:
        return !row.issued;
    default:
        return true;
    }
}

} // namespace

QString InvoiceListResult::footerText() const
{
    return QStringLiteral("%1 Belege angezeigt (max. 1.000 vor Filter)").arg(rows.size());
}

// Hands out the plain statement only; the indexed variant needs a fourth value bound and stays
// internal.
QString invoiceListStatement()
{
    return QLatin1String(kListQuery);
}

bool loadInvoiceList(QSqlDatabase db, const QString &search, int filter, const QDate &today,
                     InvoiceListResult *result, QString *error)
{
    QList<ListedInvoice> listed;
    if (!readListedInvoices(db, search, &listed, error))
        return false;
    QList<qint64> ids;
    ids.reserve(listed.size());
    for (const ListedInvoice &invoice : listed)
        ids.append(invoice.row.id);

    // Sums only for the listed invoices: reading every line and payment grew with the database.
    QMap<qint64, qint64> grossById;
    QMap<qint64, qint64> paidById;
    QSet<qint64> usedAdvances;
    // Collected apart from the caller's error, which may be null and gets a leading sentence put
    // before the driver's text.
    QString readError;
    if (!invoiceGrossTotalsFor(db, ids, grossById, &readError) ||
        !paidCentsForInvoices(db, ids, paidById, &readError) ||
        !readUsedAdvances(db, ids, &usedAdvances, &readError)) {
        if (error)
            *error =
                QStringLiteral("Rechnungsbeträge oder Zahlungen konnten nicht gelesen werden:\n") + readError;
        return false;
    }

    InvoiceListResult read;
    // Counted before the filter, so it can be larger than the number of rows kept.
    read.readRows = int(listed.size());
    for (ListedInvoice &invoice : listed) {
        InvoiceListRow &row = invoice.row;
        InvoiceOpenFacts facts;
        facts.status = row.status;
        facts.documentKind = row.documentKind;
        facts.cancelled = invoice.cancelled;
        facts.usedAdvance = usedAdvances.contains(row.id);
        // After a successful read, an id missing from the map simply has no amount, hence 0.
        facts.grossCents = grossById.value(row.id, 0);
        facts.paidCents = paidById.value(row.id, 0);
        facts.dueDate = invoice.dueText;
        const InvoiceOpenState open = invoiceOpenState(facts, today);

        row.issued = open.issued;
        row.cancellationRelated = open.cancellationRelated;
        row.grossCents = facts.grossCents;
        row.paidCents = facts.paidCents;
        row.openCents = open.openCents;
        row.open = open.open;
        row.overdue = open.overdue;
        // A used advance has nothing open: its final invoice claims the rest, so it counts as settled.
        row.settled = row.issued && !row.cancellationRelated && row.openCents <= 0 && row.grossCents >= 0;
        // Has to follow the flags above. A used advance of 50000 cents with nothing paid has
        // openCents 0, counts as settled and so reads as paid.
        row.state = stateOf(row, invoice.cancelled);
        // Rows related to a cancellation get no prefix, since their state already is the cancelled
        // text or the kind itself.
        row.stateText = row.documentKind != InvoiceKind::Invoice && !row.cancellationRelated
                            ? row.documentKind + QStringLiteral(" · ") + row.state
                            : row.state;
        if (passesFilter(row, filter))
            read.rows.append(row);
    }
    *result = read;
    return true;
}
