#include "payments/open_items.h"

#include "core/db_util.h"
#include "core/settings.h"
#include "payments/payment_schema.h"
#include "sales/invoice_records.h"
#include "sales/invoice_states.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSqlQuery>

InvoiceOpenState invoiceOpenState(const InvoiceOpenFacts &facts, const QDate &today)
{
    InvoiceOpenState state;
    state.issued = facts.status == InvoiceState::Issued;
    state.cancellationRelated = facts.cancelled || facts.documentKind == InvoiceKind::Cancellation;
    if (!state.cancellationRelated && !facts.usedAdvance)
        state.openCents = facts.grossCents - facts.paidCents;
    state.open = state.issued && !state.cancellationRelated && !facts.usedAdvance && state.openCents > 0;
    const QDate due = QDate::fromString(facts.dueDate, Qt::ISODate);
    state.overdue = state.open && due.isValid() && due < today;
    return state;
}

bool computeOpenItems(QSqlDatabase db, const QDate &today, QList<OpenItem> &items, QString *error)
{
    items.clear();
    QMap<qint64, qint64> gross;
    QMap<qint64, qint64> paid;
    if (!invoiceGrossTotals(db, gross, error) || !paidCentsByInvoice(db, paid, error))
        return false;
    QSqlQuery query(db);
    // Which invoices are open is decided by invoiceOpenState alone, so the list's filters agree.
    if (!prepareQuery(
            query,
            QStringLiteral("SELECT i.id, i.invoice_number, i.customer_name, i.invoice_date, i.due_date, "
                           "i.status, i.document_kind, "
                           "EXISTS (SELECT 1 FROM tl_invoices c WHERE c.cancels_id = i.id), "
                           "EXISTS (SELECT 1 FROM tl_invoice_used_advances u WHERE u.advance_id = i.id) "
                           "FROM tl_invoices i ORDER BY i.due_date, i.id"),
            error) ||
        !execPrepared(query, error))
        return false;
    while (query.next()) {
        InvoiceOpenFacts facts;
        const qint64 id = query.value(0).toLongLong();
        facts.dueDate = query.value(4).toString();
        facts.status = query.value(5).toString();
        facts.documentKind = query.value(6).toString();
        facts.cancelled = query.value(7).toBool();
        facts.usedAdvance = query.value(8).toBool();
        facts.grossCents = gross.value(id, 0);
        facts.paidCents = paid.value(id, 0);
        const InvoiceOpenState state = invoiceOpenState(facts, today);
        if (!state.open)
            continue;
        OpenItem item;
        item.invoiceId = id;
        item.grossCents = facts.grossCents;
        item.openCents = state.openCents;
        item.number = query.value(1).toString();
        item.customer = query.value(2).toString();
        item.invoiceDate = query.value(3).toString();
        item.dueDate = facts.dueDate;
        item.overdue = state.overdue;
        items.append(item);
    }
    return true;
}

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
    if (folder.isEmpty() || !dir.exists())
        return {};
    // Exactly this invoice: the date and an optional counter, so "RE-1" never finds "RE-1_2_...".
    const QRegularExpression name(
        QStringLiteral("^Zahlungserinnerung_Entwurf_%1_\\d{8}(_\\d+)?\\.pdf$")
            .arg(QRegularExpression::escape(reminderSafeNumber(invoiceNumber, invoiceId))),
        QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    const QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Time);
    for (const QFileInfo &file : files) {
        if (name.match(file.fileName()).hasMatch())
            names.append(file.fileName());
    }
    return names;
}
