#include "payments/open_items.h"

#include "core/db_util.h"
#include "core/settings.h"
#include "payments/payment_schema.h"
#include "sales/invoice_records.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSqlQuery>

bool computeOpenItems(QSqlDatabase db, const QDate &today, QList<OpenItem> &items, QString *error)
{
    items.clear();
    QMap<qint64, qint64> gross;
    QMap<qint64, qint64> paid;
    if (!invoiceGrossTotals(db, gross, error) || !paidCentsByInvoice(db, paid, error))
        return false;
    QSqlQuery query(db);
    if (!prepareQuery(
            query,
            QStringLiteral(
                "SELECT i.id, i.invoice_number, i.customer_name, i.invoice_date, i.due_date "
                "FROM tl_invoices i WHERE i.status = 'Ausgestellt' "
                "AND COALESCE(i.document_kind,'') <> 'Stornorechnung' "
                "AND NOT EXISTS (SELECT 1 FROM tl_invoices c WHERE c.cancels_id = i.id) "
                // A settled advance is claimed by its final invoice, not by itself.
                "AND NOT EXISTS (SELECT 1 FROM tl_invoice_used_advances u WHERE u.advance_id = i.id) "
                "ORDER BY i.due_date, i.id"),
            error) ||
        !execPrepared(query, error))
        return false;
    while (query.next()) {
        OpenItem item;
        item.invoiceId = query.value(0).toLongLong();
        item.grossCents = gross.value(item.invoiceId, 0);
        item.openCents = item.grossCents - paid.value(item.invoiceId, 0);
        if (item.openCents <= 0)
            continue;
        item.number = query.value(1).toString();
        item.customer = query.value(2).toString();
        item.invoiceDate = query.value(3).toString();
        item.dueDate = query.value(4).toString();
        const QDate due = QDate::fromString(item.dueDate, Qt::ISODate);
        item.overdue = due.isValid() && due < today;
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
