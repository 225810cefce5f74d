/*
 * Reads the stored links between advance and final invoices for one document and shows them as
 * text, one line per link. The links are collected first, then the gross totals of all advances
 * are fetched in one call and merged in by advance id. Each failed step shows its error in a
 * warning and ends the function.
 */
#include "sales/advance_history.h"

#include "core/db_util.h"
#include "core/prompt.h"
#include "core/value_helpers.h"
#include "sales/invoice_totals.h"

#include <QMap>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

void showAdvanceHistory(QWidget *parent, QSqlDatabase db, qint64 id)
{
    const QString title = QStringLiteral("Abschlagsverlauf");
    QSqlQuery query(db);
    QString error;
    if (!prepareQuery(
            query,
            QStringLiteral("SELECT a.id,a.invoice_number,f.invoice_number FROM tl_invoice_used_advances "
                           "links JOIN tl_invoices a ON a.id=links.advance_id JOIN tl_invoices f ON "
                           "f.id=links.final_id WHERE a.id=? OR f.id=? ORDER BY a.invoice_date,a.id"),
            &error)) {
        TlPrompt::warning(parent, title, error);
        return;
    }
    // Bound twice because the document may be either side of a link: an advance lists its final
    // invoice, a final invoice lists its advances.
    query.addBindValue(qlonglong(id));
    query.addBindValue(qlonglong(id));
    if (!execPrepared(query, &error)) {
        TlPrompt::warning(parent, title, error);
        return;
    }
    struct Link
    {
        qint64 advanceId;
        QString advanceNumber;
        QString finalNumber;
    };
    QList<Link> links;
    while (query.next())
        links.append({query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toString()});

    // Stays in place when the query returns no links.
    QString text = QStringLiteral("Zu diesem Beleg ist keine Abschlagsverrechnung gespeichert.");
    if (!links.isEmpty()) {
        // A failed read would show every advance as 0,00 €: say so instead.
        QList<qint64> advances;
        for (const Link &link : std::as_const(links))
            advances.append(link.advanceId);
        QMap<qint64, qint64> gross;
        if (!invoiceGrossTotalsFor(db, advances, gross, &error)) {
            TlPrompt::warning(parent, title, error);
            return;
        }
        QStringList lines;
        // All three texts go into one arg() call, so a "%" sequence inside an invoice number is
        // not taken for a placeholder.
        for (const Link &link : std::as_const(links))
            lines << QStringLiteral("%1 (%2) → %3")
                         .arg(link.advanceNumber, formatCentsDe(gross.value(link.advanceId, 0)),
                              link.finalNumber);
        text = lines.join(QLatin1Char('\n'));
    }
    TlPrompt::information(parent, title, text);
}
