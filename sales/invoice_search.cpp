/*
 * Builds and checks a full-text index over the invoices' texts. The first fill and the triggers
 * share one SQL expression for the indexed text, so a row reads the same whichever way it came in.
 * If the table or a trigger is absent, the whole index is dropped and rebuilt in one transaction
 * rather than patched.
 */
#include "sales/invoice_search.h"

#include "core/db_util.h"

#include <QSqlQuery>
#include <QStringList>

#include <iterator>

namespace {

// The texts of one invoice as the index holds them; char(31) never stands in a plain search text.
QString indexedText(const QString &row)
{
    // COALESCE is needed because joining with NULL gives NULL, which would leave a draft without a
    // number unindexed. The separator stops matches across fields: "A-12" and "345" do not yield
    // "1234".
    return QStringLiteral(
               "%1.draft_code||char(31)||COALESCE(%1.invoice_number,'')||char(31)||%1.customer_name")
        .arg(row);
}

// The closing semicolon is part of the text because a trigger body needs it before END.
QString insertRow(const QString &row)
{
    return QStringLiteral("INSERT INTO tl_invoice_search(rowid,t) VALUES(%1.id,%2);")
        .arg(row, indexedText(row));
}

// Must name every trigger of triggerStatements: the rebuild drops by this list, and a leftover
// trigger would make its CREATE fail.
const char *const kTriggerNames[] = {"tl_invoice_search_insert", "tl_invoice_search_update",
                                     "tl_invoice_search_delete"};

// The update trigger deletes by OLD.id and inserts by NEW.id, so it also follows a changed id.
// Updates of other columns, such as status, leave the index alone.
QStringList triggerStatements()
{
    return {QStringLiteral("CREATE TRIGGER tl_invoice_search_insert AFTER INSERT ON tl_invoices BEGIN ") +
                insertRow(QStringLiteral("NEW")) + QStringLiteral(" END"),
            QStringLiteral(
                "CREATE TRIGGER tl_invoice_search_update AFTER UPDATE OF id,draft_code,invoice_number,"
                "customer_name ON tl_invoices BEGIN DELETE FROM tl_invoice_search WHERE rowid=OLD.id; ") +
                insertRow(QStringLiteral("NEW")) + QStringLiteral(" END"),
            QStringLiteral(
                "CREATE TRIGGER tl_invoice_search_delete AFTER DELETE ON tl_invoices BEGIN DELETE FROM "
                "tl_invoice_search WHERE rowid=OLD.id; END")};
}

} // namespace

bool invoiceSearchIndexUsable(QSqlDatabase db)
{
    QStringList triggers;
    for (const char *name : kTriggerNames)
        triggers << QLatin1String(name);
    return tableWithTriggersExists(db, QStringLiteral("tl_invoice_search"), triggers);
}

bool ensureInvoiceSearchIndex(QSqlDatabase db, QString *error)
{
    if (invoiceSearchIndexUsable(db))
        return true;
    TlTransaction transaction(db);
    if (!transaction.isActive()) {
        if (error)
            *error = transaction.errorText();
        return false;
    }
    // An index of unknown age is made anew from the invoices.
    QStringList statements{QStringLiteral("DROP TABLE IF EXISTS tl_invoice_search")};
    for (const char *name : kTriggerNames)
        statements << QStringLiteral("DROP TRIGGER IF EXISTS ") + QLatin1String(name);
    // detail=none stores no token positions, so the index can only propose invoices holding the
    // trigrams, not prove that they stand together.
    statements << QStringLiteral(
                      "CREATE VIRTUAL TABLE tl_invoice_search USING fts5(t, tokenize='trigram', detail=none, "
                      "columnsize=0)")
               << QStringLiteral("INSERT INTO tl_invoice_search(rowid,t) SELECT i.id,") +
                      indexedText(QStringLiteral("i")) + QStringLiteral(" FROM tl_invoices i")
               << triggerStatements();
    return runStatements(db, statements, error) && transaction.commit(error);
}
