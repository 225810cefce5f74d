/*
 * Empties the outgoing invoices of an SQLite database in two stages that share a
 * TestInvoicePurgePlan. Planning reads the invoices in id order and maps the tables that refer to
 * them, without changing the database. Running takes the safety copy, writes the invoice list
 * beside it, and then opens one transaction in which the delete triggers are read, dropped and
 * created again around the deletes. Inside that transaction an error travels up as a reason
 * string, and runTestInvoicePurge rolls back and shows it. The commit is reached only after the
 * stored text of the lifted triggers equals what was read before the drop.
 */
#include "sales/test_invoice_purge.h"

#include "core/db_util.h"
#include "core/file_write.h"
#include "core/prompt.h"
#include "core/value_helpers.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

const QString kTitle = QStringLiteral("Testrechnungen");

// The only tables whose rows the purge knows how to remove with the invoices.
const QSet<QString> &knownLinkedTables()
{
    static const QSet<QString> tables = {QStringLiteral("tl_invoice_lines"),
                                         QStringLiteral("tl_invoice_payments"),
                                         QStringLiteral("tl_payment_reversals")};
    return tables;
}

// Both triggers must exist by exactly these names: purgeInTransaction stops when one has no stored
// definition. The same list drives the drop and the later re-creation, so a name added here is
// covered by both.
const QStringList &lockTriggers()
{
    static const QStringList names = {QStringLiteral("tl_invoice_lock_delete"),
                                      QStringLiteral("tl_invoice_line_lock_delete")};
    return names;
}

// Trigger and table names cannot be bound as parameters, so they are quoted into the statement. A
// quote inside the name is doubled: a"b becomes "a""b".
QString quotedIdentifier(const QString &name)
{
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// The constant false lets a failing check show its box and leave with a single return statement.
bool critical(QWidget *parent, const QString &title, const QString &text)
{
    TlPrompt::critical(parent, title, text);
    return false;
}

// Step 4: every table that refers to invoices must be one the purge knows.
bool checkLinks(QWidget *parent, QSqlDatabase db, QMap<QString, QString> *linkMap)
{
    QStringList tables;
    {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE "
                                       "'sqlite_%'")))
            return critical(parent, kTitle, query.lastError().text());
        while (query.next())
            tables << query.value(0).toString();
    }
    for (const QString &table : std::as_const(tables)) {
        if (table == QLatin1String("tl_invoices"))
            continue;
        // Three findings decide about a table: the column that links it, whether a foreign key
        // really targets tl_invoices, and whether its invoice_id belongs to some other table. They
        // start afresh for each table.
        QString linkColumn;
        bool refersToInvoices = false;
        bool foreignInvoiceColumn = false;
        {
            QSqlQuery columns(db);
            if (!columns.exec(QStringLiteral("PRAGMA table_info(") + sqlQuote(table) + QLatin1Char(')')))
                return critical(parent, kTitle, columns.lastError().text());
            // Column 1 of table_info is the column name. A plain invoice_id counts as a link even
            // without a declared foreign key, so a table that never declared one is still noticed.
            while (columns.next())
                if (columns.value(1).toString() == QLatin1String("invoice_id"))
                    linkColumn = QStringLiteral("invoice_id");
        }
        {
            QSqlQuery keys(db);
            if (!keys.exec(QStringLiteral("PRAGMA foreign_key_list(") + sqlQuote(table) + QLatin1Char(')')))
                return critical(parent, kTitle, keys.lastError().text());
            while (keys.next()) {
                const QString target = keys.value(2).toString();
                const QString from = keys.value(3).toString();
                // In foreign_key_list, column 2 is the referenced table and column 3 the referring
                // column. A real key to tl_invoices overrides the guess by name: a key on a column
                // called origin makes origin the link column, even if an invoice_id exists as
                // well.
                if (target == QLatin1String("tl_invoices")) {
                    linkColumn = from;
                    refersToInvoices = true;
                } else if (from == QLatin1String("invoice_id")) {
                    foreignInvoiceColumn = true;
                }
            }
        }
        // An invoice_id that points elsewhere, such as the payments of incoming invoices.
        if (foreignInvoiceColumn && !refersToInvoices)
            continue;
        if (linkColumn.isEmpty() && !refersToInvoices)
            continue;
        // An unknown table stops the plan before anything is removed, because the purge has no
        // delete for it and its rows would be left pointing at missing invoices. Supporting a new
        // table takes an entry in knownLinkedTables and a delete in purgeInTransaction.
        if (!knownLinkedTables().contains(table)) {
            TlPrompt::warning(
                parent, QStringLiteral("Bereinigung nicht moeglich"),
                QStringLiteral("Unbekannte Rechnungsverknuepfung in Tabelle %1. Keine Daten werden "
                               "geloescht. ")
                        .arg(table) +
                    QStringLiteral("Bitte den Datenbankaufbau pruefen."));
            return false;
        }
        linkMap->insert(table, linkColumn);
    }
    return true;
}

// The stored definition of a trigger; empty when the read fails or there is no such trigger.
QString triggerDefinition(QSqlDatabase db, const QString &name, bool *found = nullptr)
{
    // The flag tells a trigger that was read from a failed or empty lookup, which the returned
    // text alone cannot do. The final comparison in purgeInTransaction depends on that difference.
    if (found)
        *found = false;
    QSqlQuery query(db);
    if (!prepareQuery(query, QStringLiteral("SELECT sql FROM sqlite_master WHERE type='trigger' AND name=?")))
        return QString();
    query.addBindValue(name);
    if (!execPrepared(query) || !query.next())
        return QString();
    if (found)
        *found = true;
    return query.value(0).toString();
}

// Steps 12 and 13: the protective delete triggers of one dependent table, found by their words.
// Returns false with the reason; an empty reason never comes back on failure.
bool collectGuardTriggers(QSqlDatabase db, const QString &table, const QString &word,
                          const QString &incomplete, const QString &unknown, bool linked,
                          QMap<QString, QString> *stored, QString *reason)
{
    QSqlQuery query(db);
    if (!prepareQuery(
            query, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type='trigger' AND tbl_name=?"),
            reason))
        return false;
    query.addBindValue(table);
    if (!execPrepared(query, reason))
        return false;
    while (query.next()) {
        const QString name = query.value(0).toString();
        const QString sql = query.value(1).toString();
        // A trigger counts as a guard only if its text holds the given word, DELETE and RAISE, in
        // upper or lower case. One that merely logs deletions has no RAISE, so it is skipped here
        // and stays active during the purge.
        if (!sql.contains(word, Qt::CaseInsensitive) ||
            !sql.contains(QLatin1String("DELETE"), Qt::CaseInsensitive) ||
            !sql.contains(QLatin1String("RAISE"), Qt::CaseInsensitive))
            continue;
        if (name.isEmpty() || sql.isEmpty()) {
            *reason = incomplete;
            return false;
        }
        stored->insert(name, sql);
    }
    // Ends the read of sqlite_master before the drops below change that same table.
    query.finish();
    // A linked table without a recognised guard means the wording is not the expected one, so the
    // purge stops instead of going on with a rule it does not understand. For a table missing from
    // the link map an empty result is fine.
    if (linked && stored->isEmpty()) {
        *reason = unknown;
        return false;
    }
    // Dropping starts only after the whole result has been collected, so the caller already holds
    // the text of each trigger that disappears.
    for (auto it = stored->cbegin(); it != stored->cend(); ++it)
        if (!execOrExplain(db, QStringLiteral("DROP TRIGGER ") + quotedIdentifier(it.key()), *reason))
            return false;
    return true;
}

// Steps 10 to 17 inside the open transaction; false with the reason for rollbackPurge.
bool purgeInTransaction(QSqlDatabase db, const QList<TestInvoicePurgeRow> &snapshot,
                        const QMap<QString, QString> &linkMap, QString *reason)
{
    // DROP TRIGGER removes the definition from sqlite_master, so the texts must be read first.
    // They are the only source for creating the triggers again further down.
    QMap<QString, QString> lockDefinitions;
    for (const QString &name : lockTriggers()) {
        const QString sql = triggerDefinition(db, name);
        if (sql.isEmpty()) {
            *reason = QStringLiteral("Schutzregel fehlt: ") + name;
            return false;
        }
        lockDefinitions.insert(name, sql);
    }
    // SQLite treats schema changes as part of the transaction, so a rollback after this point
    // brings the dropped triggers back together with the rows.
    for (const QString &name : lockTriggers())
        if (!execOrExplain(db, QStringLiteral("DROP TRIGGER ") + quotedIdentifier(name), *reason))
            return false;

    {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("SELECT id FROM tl_invoices ORDER BY id"))) {
            *reason = query.lastError().text();
            return false;
        }
        QList<qint64> ids;
        while (query.next())
            ids << query.value(0).toLongLong();
        // The user agreed to the planned list, so the table must still hold exactly those ids.
        // Both sides are sorted by id and compared by position: planned 3, 5, 8 against 3, 5, 9
        // fails at the third, and an extra invoice already fails on the size.
        bool same = ids.size() == snapshot.size();
        for (int i = 0; same && i < ids.size(); ++i)
            same = ids.at(i) == snapshot.at(i).id;
        if (!same) {
            *reason = QStringLiteral("Der Rechnungsbestand hat sich geaendert. Bitte erneut pruefen.");
            return false;
        }
    }

    QMap<QString, QString> reversalTriggers;
    if (!collectGuardTriggers(
            db, QStringLiteral("tl_payment_reversals"), QStringLiteral("Gegenbuchungen"),
            QStringLiteral("Gegenbuchungs-Schutzregel unvollstaendig."),
            QStringLiteral(
                "Die Gegenbuchungs-Schutzregel ist unbekannt. Aus Sicherheitsgruenden wurde nichts "
                "geloescht. Bitte die Triggerdefinition pruefen."),
            linkMap.contains(QStringLiteral("tl_payment_reversals")), &reversalTriggers, reason))
        return false;
    QMap<QString, QString> paymentTriggers;
    if (!collectGuardTriggers(
            db, QStringLiteral("tl_invoice_payments"), QStringLiteral("Zahlungsbuchungen"),
            QStringLiteral("Zahlungs-Schutzregel unvollstaendig."),
            QStringLiteral("Die Zahlungs-Schutzregel ist unbekannt. Aus Sicherheitsgruenden wurde nichts "
                           "geloescht. Bitte die Triggerdefinition pruefen."),
            linkMap.contains(QStringLiteral("tl_invoice_payments")), &paymentTriggers, reason))
        return false;

    // Dependent rows go first and the invoices last, so no delete leaves rows behind that still
    // refer to a removed invoice. Tables that the plan did not find linked are passed over.
    for (const QString table : {QStringLiteral("tl_payment_reversals"), QStringLiteral("tl_invoice_payments"),
                                QStringLiteral("tl_invoice_lines")}) {
        if (linkMap.contains(table) &&
            !execOrExplain(db,
                           QStringLiteral("DELETE FROM ") + quotedIdentifier(table) +
                               QStringLiteral(" WHERE invoice_id IN (SELECT id FROM tl_invoices)"),
                           *reason))
            return false;
    }
    if (!execOrExplain(db, QStringLiteral("DELETE FROM tl_invoices"), *reason))
        return false;

    // The guards come back only after the last delete, since an active one would raise an error on
    // it. The stored text is itself the CREATE TRIGGER statement and is run unchanged.
    for (const QString &sql : std::as_const(paymentTriggers))
        if (!execOrExplain(db, sql, *reason))
            return false;
    for (const QString &sql : std::as_const(reversalTriggers))
        if (!execOrExplain(db, sql, *reason))
            return false;
    for (const QString &name : lockTriggers())
        if (!execOrExplain(db, lockDefinitions.value(name), *reason))
            return false;

    QMap<QString, QString> lifted = lockDefinitions;
    lifted.insert(reversalTriggers);
    lifted.insert(paymentTriggers);
    // Each lifted trigger is read back and compared character by character with the saved text.
    // Any difference fails the purge, so a commit cannot leave a protection missing or altered.
    for (auto it = lifted.cbegin(); it != lifted.cend(); ++it) {
        bool read = false;
        if (triggerDefinition(db, it.key(), &read) != it.value() || !read) {
            *reason = QStringLiteral("Schutztrigger konnte nicht vollstaendig wiederhergestellt werden: ") +
                      it.key();
            return false;
        }
    }

    QSqlQuery check(db);
    if (!check.exec(QStringLiteral("PRAGMA foreign_key_check"))) {
        *reason = check.lastError().text();
        return false;
    }
    if (check.next()) {
        *reason = QStringLiteral("Fremdschluesselpruefung fehlgeschlagen.");
        return false;
    }
    return true;
}

} // namespace

namespace {

bool showPurgeAborted(QWidget *parent, const QString &backupPath, const QString &reason,
                      const QString &rollbackError)
{
    QString text =
        reason + QStringLiteral("\nEs wurden keine Aenderungen uebernommen. Sicherung: ") + backupPath;
    if (!rollbackError.isEmpty())
        text += QStringLiteral("\n\nDas Zuruecksetzen meldete: ") + rollbackError;
    TlPrompt::critical(parent, QStringLiteral("Bereinigung abgebrochen"), text);
    return false;
}

} // namespace

bool rollbackPurge(QSqlDatabase db, QWidget *parent, const QString &backupPath, const QString &reason)
{
    // The caller must still have its transaction open. If the ROLLBACK itself reports an error,
    // that text is added to the box beneath the original reason.
    QSqlQuery rollback(db);
    const bool rolledBack = rollback.exec(QStringLiteral("ROLLBACK"));
    return showPurgeAborted(parent, backupPath, reason, rolledBack ? QString() : rollback.lastError().text());
}

QStringList TestInvoicePurgePlan::summary() const
{
    QStringList lines;
    for (const TestInvoicePurgeRow &row : invoices)
        lines << row.line;
    return lines;
}

bool planTestInvoicePurge(QWidget *parent, QSqlDatabase db, TestInvoicePurgePlan *plan)
{
    if (!db.isOpen())
        return critical(parent, kTitle, QStringLiteral("Datenbank nicht geoeffnet."));

    // Rows are appended and the plan is not cleared first, so callers pass a fresh one.
    QList<TestInvoicePurgeRow> &snapshot = plan->invoices;
    {
        QSqlQuery query(db);
        if (!query.exec(
                QStringLiteral("SELECT id,COALESCE(invoice_number,draft_code),status FROM tl_invoices ORDER "
                               "BY id")))
            return critical(parent, kTitle, query.lastError().text());
        // The line joins number and status, for example 17 and open to "17  [open]". COALESCE
        // falls back to the draft code only where the number is NULL.
        while (query.next())
            snapshot.append({query.value(0).toLongLong(), query.value(1).toString() + QStringLiteral("  [") +
                                                              query.value(2).toString() + QLatin1Char(']')});
    }
    if (snapshot.isEmpty()) {
        TlPrompt::information(parent, kTitle, QStringLiteral("Keine Ausgangsrechnungen vorhanden."));
        return true;
    }
    // On a refusal the map may already hold the tables checked so far, so the plan is usable only
    // after true.
    return checkLinks(parent, db, &plan->linkedTables);
}

bool runTestInvoicePurge(QWidget *parent, QSqlDatabase db, const TestInvoicePurgePlan &plan,
                         const TestInvoiceSafetyCopy &safetyCopy)
{
    const QList<TestInvoicePurgeRow> &snapshot = plan.invoices;
    QString backupPath;
    QString error;
    // Copy and log both come before the transaction, so a failure in either one ends the run with
    // no row touched.
    if (!safetyCopy(db, &backupPath, &error))
        return critical(parent, QStringLiteral("Sicherung fehlgeschlagen"),
                        QStringLiteral("Bereinigung aus Sicherheitsgruenden abgebrochen.\n") + error);
    // The log goes into the folder of the copy: for /b/x.db the folder is /b. It holds one line
    // for each planned invoice, in id order.
    if (!writeFileWhole(QFileInfo(backupPath).dir().filePath(QLatin1String(kPurgeLogName)),
                        plan.summary().join(QLatin1Char('\n')).toUtf8(), &error))
        return critical(parent, QStringLiteral("Sicherung unvollstaendig"), error);

    // Failures go through rollbackPurge; the guard covers any other way out (its second ROLLBACK
    // after rollbackPurge finds no transaction and does nothing).
    TlTransaction transaction(db);
    if (!transaction.isActive())
        return critical(parent, QStringLiteral("Datenbank"), transaction.errorText());

    QString reason;
    if (!purgeInTransaction(db, snapshot, plan.linkedTables, &reason))
        return rollbackPurge(db, parent, backupPath, reason);
    // A failed commit has been rolled back by the guard already.
    if (!transaction.commit(&error))
        return showPurgeAborted(parent, backupPath, error, QString());

    // The count comes from the plan, which is exact here because purgeInTransaction has matched it
    // against the table.
    TlPrompt::information(
        parent, QStringLiteral("Testrechnungen bereinigt"),
        QStringLiteral("%1 Testrechnungen entfernt.\nRueckfallsicherung:\n%2\n\nPDF-/XML-Dateien "
                       "wurden absichtlich nicht geloescht.")
            .arg(snapshot.size())
            .arg(backupPath));
    return true;
}
