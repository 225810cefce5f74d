/*
 * Decides what is still open on an invoice and finds the reminder PDFs belonging to it. Facts are
 * gathered in two steps: invoiceOpenFactsAt takes the columns named by invoiceOpenFactsColumns
 * from a caller's query, then addInvoiceSums adds gross and paid amounts. invoiceOpenState turns
 * complete facts into a verdict without touching the database, which lets the invoice list, the
 * payment summary and the open items share one rule. The reminder functions are independent of
 * this and work on file names alone.
 */
#include "payments/open_items.h"

#include "core/db_util.h"
#include "core/settings.h"
#include "payments/payment_schema.h"
#include "sales/invoice_records.h"
#include "sales/invoice_states.h"
#include "sales/invoice_totals.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSqlQuery>

// The sums must be in the facts before the call. With 11900 gross, 5000 paid and a due date of 10
// March, openCents is 6900; the invoice is overdue from 11 March on, not yet on the 10th.
InvoiceOpenState invoiceOpenState(const InvoiceOpenFacts &facts, const QDate &today)
{
    InvoiceOpenState state;
    state.issued = facts.status == InvoiceState::Issued;
    state.cancellationRelated = facts.cancelled || facts.documentKind == InvoiceKind::Cancellation;
    // Does not ask for the issued status, so a draft has an openCents too; only the open flag
    // below requires it.
    if (!state.cancellationRelated && !facts.usedAdvance)
        state.openCents = facts.grossCents - facts.paidCents;
    state.open = state.issued && !state.cancellationRelated && !facts.usedAdvance && state.openCents > 0;
    const QDate due = QDate::fromString(facts.dueDate, Qt::ISODate);
    // A missing or unreadable due date leaves the invoice open but not overdue.
    state.overdue = state.open && due.isValid() && due < today;
    return state;
}

// Meant for a statement that gives tl_invoices the alias i. The order of the five columns is a
// contract with invoiceOpenFactsAt: change both together.
QString invoiceOpenFactsColumns()
{
    return QStringLiteral("i.status, i.document_kind, i.due_date, "
                          "EXISTS (SELECT 1 FROM tl_invoices c WHERE c.cancels_id = i.id), "
                          "EXISTS (SELECT 1 FROM tl_invoice_used_advances u WHERE u.advance_id = i.id)");
}

// firstColumn is the position of i.status in the caller's select, 1 in the payment summary and 4
// in computeOpenItems. The query must stand on a row.
InvoiceOpenFacts invoiceOpenFactsAt(const QSqlQuery &query, int firstColumn)
{
    InvoiceOpenFacts facts;
    facts.status = query.value(firstColumn).toString();
    facts.documentKind = query.value(firstColumn + 1).toString();
    facts.dueDate = query.value(firstColumn + 2).toString();
    facts.cancelled = query.value(firstColumn + 3).toBool();
    facts.usedAdvance = query.value(firstColumn + 4).toBool();
    return facts;
}

// Reads both sums for all ids at once and changes the facts only when both reads worked. Invoices
// without an entry get 0.
bool addInvoiceSums(QSqlDatabase db, QMap<qint64, InvoiceOpenFacts> &facts, QString *error)
{
    const QList<qint64> ids = facts.keys();
    QMap<qint64, qint64> gross;
    QMap<qint64, qint64> paid;
    if (!invoiceGrossTotalsFor(db, ids, gross, error) || !paidCentsForInvoices(db, ids, paid, error))
        return false;
    for (auto it = facts.begin(); it != facts.end(); ++it) {
        it->grossCents = gross.value(it.key(), 0);
        it->paidCents = paid.value(it.key(), 0);
    }
    return true;
}

// The list is emptied first and filled only after the last read, so a failure leaves it empty.
bool computeOpenItems(QSqlDatabase db, const QDate &today, QList<OpenItem> &items, QString *error)
{
    items.clear();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // Sums only for the issued invoices nobody cancelled; which of them are open is decided by
    // invoiceOpenState alone, so the list's filters agree.
    if (!prepareQuery(query,
                      QStringLiteral("SELECT i.id, i.invoice_number, i.customer_name, i.invoice_date, ") +
                          invoiceOpenFactsColumns() +
                          QStringLiteral(" FROM tl_invoices i WHERE i.status = 'Ausgestellt' AND NOT EXISTS "
                                         "(SELECT 1 FROM tl_invoices c WHERE c.cancels_id = i.id) "
                                         "ORDER BY i.due_date, i.id"),
                      error) ||
        !execPrepared(query, error))
        return false;
    // The list keeps the statement's order by due date, while the map, sorted by id, serves the
    // bulk reading of the sums.
    QList<OpenItem> listed;
    QMap<qint64, InvoiceOpenFacts> facts;
    while (query.next()) {
        OpenItem item;
        item.invoiceId = query.value(0).toLongLong();
        item.number = query.value(1).toString();
        item.customer = query.value(2).toString();
        item.invoiceDate = query.value(3).toString();
        facts.insert(item.invoiceId, invoiceOpenFactsAt(query, 4));
        listed.append(item);
    }
    query.finish();
    if (!addInvoiceSums(db, facts, error))
        return false;
    for (OpenItem &item : listed) {
        const InvoiceOpenFacts &fact = facts[item.invoiceId];
        const InvoiceOpenState state = invoiceOpenState(fact, today);
        // Drops what the statement still lets through: paid invoices, used advances and the
        // cancellation invoices themselves.
        if (!state.open)
            continue;
        item.grossCents = fact.grossCents;
        item.openCents = state.openCents;
        item.dueDate = fact.dueDate;
        item.overdue = state.overdue;
        items.append(item);
    }
    return true;
}

// Makes a number fit for a file name, one underscore for each other character: "RE/2024 15"
// becomes "RE_2024_15". A blank number gives way to the invoice id, so the name part is not empty.
QString reminderSafeNumber(const QString &invoiceNumber, qint64 invoiceId)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]"));
    QString safe = invoiceNumber.trimmed();
    safe.replace(unsafe, QStringLiteral("_"));
    return safe.isEmpty() ? QString::number(invoiceId) : safe;
}

QString remindersFolder()
{
    return QDir(dataRootFolder()).filePath(QStringLiteral("Mahnungen"));
}

QStringList findReminderPdfs(const QString &folder, const QString &invoiceNumber, qint64 invoiceId)
{
    const QDir dir(folder);
    // An empty path has to be caught by itself, because QDir takes it for the current directory.
    if (folder.isEmpty() || !dir.exists())
        return {};
    // Exactly this invoice: the date and an optional counter, so "RE-1" never finds "RE-1_2_...".
    const QRegularExpression name(
        QStringLiteral("^Zahlungserinnerung_Entwurf_%1_\\d{8}(_\\d+)?\\.pdf$")
            .arg(QRegularExpression::escape(reminderSafeNumber(invoiceNumber, invoiceId))),
        QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    // Sorted by modification time with the latest first, so the first name returned is the most
    // recently changed reminder.
    const QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Time);
    for (const QFileInfo &file : files) {
        if (name.match(file.fileName()).hasMatch())
            names.append(file.fileName());
    }
    return names;
}
