/*
 * Brings an open SQLite database to the invoice schema by running lists of statements that skip
 * what already exists. ensureInvoiceSchema keeps a fixed order: base tables, later columns, then
 * the indexes, views and triggers that name those columns, and last the triggers of two optional
 * tables, the payment schema and the search index. The two optional tables are made on demand by
 * the other two functions, from the same statement constants. Many invoice rules live in the
 * triggers, so once a status is 'Ausgestellt' the database aborts an UPDATE or DELETE of that
 * invoice whichever client sends it.
 */
#include "sales/invoice_schema.h"

#include "core/db_util.h"
#include "payments/payment_schema.h"
#include "sales/invoice_search.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {

// IF NOT EXISTS leaves an existing table as it is, so a column added to these texts reaches new
// databases only; new columns of tl_invoices belong in kLaterColumns. invoice_number may be NULL
// on many drafts at once because SQLite's UNIQUE treats NULLs as distinct. Prices must be zero or
// more and quantities above zero, so a line that counts negative is marked by its source, not by
// its sign. Rates are in hundredths of a percent: 1900 is 19 %, 10000 is 100 %.
const char *const kTableStatements[] = {
    "CREATE TABLE IF NOT EXISTS tl_invoices ("
    "id INTEGER PRIMARY KEY, "
    "source_offer_id INTEGER REFERENCES tl_offers(id), "
    "draft_code TEXT NOT NULL UNIQUE, "
    "invoice_number TEXT UNIQUE, "
    "status TEXT NOT NULL DEFAULT 'Entwurf' CHECK(status IN ('Entwurf','Ausgestellt','Storniert')), "
    "invoice_date TEXT NOT NULL, "
    "due_date TEXT NOT NULL, "
    "partner_id INTEGER, "
    "customer_name TEXT NOT NULL, "
    "customer_street TEXT NOT NULL DEFAULT '', "
    "customer_zip TEXT NOT NULL DEFAULT '', "
    "customer_city TEXT NOT NULL DEFAULT '', "
    "notes TEXT NOT NULL DEFAULT '', "
    "payment_terms TEXT NOT NULL DEFAULT '', "
    "created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)",

    "CREATE INDEX IF NOT EXISTS tl_invoices_customer ON tl_invoices(partner_id)",
    "CREATE INDEX IF NOT EXISTS tl_invoices_source ON tl_invoices(source_offer_id)",

    "CREATE TABLE IF NOT EXISTS tl_invoice_lines ("
    "id INTEGER PRIMARY KEY, "
    "invoice_id INTEGER NOT NULL REFERENCES tl_invoices(id) ON DELETE CASCADE, "
    "position INTEGER NOT NULL, "
    "sku TEXT NOT NULL DEFAULT '', "
    "description TEXT NOT NULL, "
    "unit TEXT NOT NULL DEFAULT 'ST', "
    "quantity REAL NOT NULL CHECK(quantity>0), "
    "unit_price_cents INTEGER NOT NULL CHECK(unit_price_cents>=0), "
    "discount_bp INTEGER NOT NULL DEFAULT 0 CHECK(discount_bp BETWEEN 0 AND 10000), "
    "tax_bp INTEGER NOT NULL DEFAULT 1900 CHECK(tax_bp BETWEEN 0 AND 10000), "
    "source TEXT NOT NULL DEFAULT 'frei', "
    "UNIQUE(invoice_id,position))",
};

// Columns of later versions, appended in this order when missing.
const char *const kLaterColumns[] = {
    "issued_at TEXT",
    "service_date TEXT NOT NULL DEFAULT ''",
    "seller_name TEXT NOT NULL DEFAULT ''",
    "seller_street TEXT NOT NULL DEFAULT ''",
    "seller_zip TEXT NOT NULL DEFAULT ''",
    "seller_city TEXT NOT NULL DEFAULT ''",
    "seller_tax_id TEXT NOT NULL DEFAULT ''",
    "seller_vat_id TEXT NOT NULL DEFAULT ''",
    "seller_iban TEXT NOT NULL DEFAULT ''",
    "document_kind TEXT NOT NULL DEFAULT 'Rechnung'",
    "cancels_id INTEGER REFERENCES tl_invoices(id)",
    "advance_id INTEGER REFERENCES tl_invoices(id)",
    "corrects_id INTEGER REFERENCES tl_invoices(id)",
    // ISO 3166 code of the buyer, kept at issue; NULL on invoices issued before it was kept.
    "customer_country TEXT",
};

// The status locks test OLD.status, so the update that turns a draft into 'Ausgestellt' still
// passes and must carry every final value; the next update of that row aborts. An advance can be
// linked only if neither link form uses it yet, it is issued, the final invoice is still a draft
// and both have the same partner; a NULL partner_id never compares equal and is refused.
// tl_invoice_amount_lines turns a 'v59_storno' line stored with 5000 cents into -5000, so sums
// must read the view, not the table.
const char *const kGuardStatements[] = {
    // The tax evaluation reads the invoices of one period.
    "CREATE INDEX IF NOT EXISTS tl_invoices_invoice_date ON tl_invoices(invoice_date)",
    "CREATE INDEX IF NOT EXISTS tl_invoices_service_date ON tl_invoices(service_date)",
    // The invoice ids alone, in order: the payments page finds payments without invoice by walking
    // them beside the payments' invoice ids instead of reading every invoice row.
    "CREATE INDEX IF NOT EXISTS tl_invoices_ids ON tl_invoices(id)",
    "CREATE UNIQUE INDEX IF NOT EXISTS tl_invoice_cancel_once ON tl_invoices(cancels_id) "
    "WHERE cancels_id IS NOT NULL",
    "CREATE UNIQUE INDEX IF NOT EXISTS tl_invoice_correction_once ON tl_invoices(corrects_id) "
    "WHERE corrects_id IS NOT NULL",
    "CREATE UNIQUE INDEX IF NOT EXISTS tl_invoice_advance_once ON tl_invoices(advance_id) "
    "WHERE advance_id IS NOT NULL",

    "CREATE TABLE IF NOT EXISTS tl_invoice_final_advances ("
    "advance_id INTEGER PRIMARY KEY REFERENCES tl_invoices(id), "
    "final_id INTEGER NOT NULL REFERENCES tl_invoices(id), "
    "CHECK(advance_id<>final_id))",
    "CREATE INDEX IF NOT EXISTS tl_invoice_final_advances_final ON tl_invoice_final_advances(final_id)",

    // Both link forms: the single advance_id column and the link table.
    "CREATE VIEW IF NOT EXISTS tl_invoice_used_advances AS "
    "SELECT advance_id, id AS final_id FROM tl_invoices WHERE advance_id IS NOT NULL "
    "UNION ALL "
    "SELECT advance_id, final_id FROM tl_invoice_final_advances",

    "CREATE TRIGGER IF NOT EXISTS tl_invoice_final_advances_insert BEFORE INSERT ON "
    "tl_invoice_final_advances "
    "WHEN EXISTS (SELECT 1 FROM tl_invoice_used_advances u WHERE u.advance_id = NEW.advance_id) "
    "OR NOT EXISTS (SELECT 1 FROM tl_invoices a, tl_invoices f "
    "WHERE a.id = NEW.advance_id AND f.id = NEW.final_id "
    "AND a.document_kind = 'Abschlagsrechnung' AND a.status = 'Ausgestellt' "
    "AND f.status = 'Entwurf' AND a.partner_id = f.partner_id) "
    "BEGIN SELECT RAISE(ABORT, 'Abschlag nicht verrechenbar'); END",
    "CREATE TRIGGER IF NOT EXISTS tl_invoice_final_advances_update BEFORE UPDATE ON "
    "tl_invoice_final_advances "
    "BEGIN SELECT RAISE(ABORT, 'Abschlagsverrechnung ist gesperrt'); END",
    "CREATE TRIGGER IF NOT EXISTS tl_invoice_final_advances_delete BEFORE DELETE ON "
    "tl_invoice_final_advances "
    "BEGIN SELECT RAISE(ABORT, 'Abschlagsverrechnung ist gesperrt'); END",

    // Cancellation lines and advance deductions are stored positive and count negative.
    "CREATE VIEW IF NOT EXISTS tl_invoice_amount_lines AS "
    "SELECT id, invoice_id, position, sku, description, unit, quantity, "
    "CASE WHEN source IN ('v59_storno','v59_abschlag') THEN -unit_price_cents ELSE unit_price_cents END "
    "AS unit_price_cents, discount_bp, tax_bp FROM tl_invoice_lines",

    "CREATE TABLE IF NOT EXISTS tl_invoice_counters ("
    "year INTEGER PRIMARY KEY, "
    "last_number INTEGER NOT NULL DEFAULT 0)",

    "CREATE TRIGGER IF NOT EXISTS tl_invoice_lock_update BEFORE UPDATE ON tl_invoices "
    "WHEN OLD.status = 'Ausgestellt' "
    "BEGIN SELECT RAISE(ABORT, 'Ausgestellte Rechnung ist gesperrt'); END",
    "CREATE TRIGGER IF NOT EXISTS tl_invoice_lock_delete BEFORE DELETE ON tl_invoices "
    "WHEN OLD.status = 'Ausgestellt' "
    "BEGIN SELECT RAISE(ABORT, 'Ausgestellte Rechnung darf nicht geloescht werden'); END",
    "CREATE TRIGGER IF NOT EXISTS tl_invoice_line_lock_insert BEFORE INSERT ON tl_invoice_lines "
    "WHEN (SELECT status FROM tl_invoices WHERE id = NEW.invoice_id) = 'Ausgestellt' "
    "BEGIN SELECT RAISE(ABORT, 'Rechnungspositionen sind gesperrt'); END",
    "CREATE TRIGGER IF NOT EXISTS tl_invoice_line_lock_update BEFORE UPDATE ON tl_invoice_lines "
    "WHEN (SELECT status FROM tl_invoices WHERE id = OLD.invoice_id) = 'Ausgestellt' "
    "OR (SELECT status FROM tl_invoices WHERE id = NEW.invoice_id) = 'Ausgestellt' "
    "BEGIN SELECT RAISE(ABORT, 'Rechnungspositionen sind gesperrt'); END",
    "CREATE TRIGGER IF NOT EXISTS tl_invoice_line_lock_delete BEFORE DELETE ON tl_invoice_lines "
    "WHEN (SELECT status FROM tl_invoices WHERE id = OLD.invoice_id) = 'Ausgestellt' "
    "BEGIN SELECT RAISE(ABORT, 'Rechnungspositionen sind gesperrt'); END",

    // REPLACE conflict resolution removes the row holding a key without firing delete triggers
    // (unless recursive triggers are on, which other SQL clients do not switch on), so no new or
    // changed row may take a key that an issued invoice or one of its lines holds.
    "CREATE TRIGGER IF NOT EXISTS tl_invoice_lock_replace BEFORE INSERT ON tl_invoices "
    "WHEN EXISTS (SELECT 1 FROM tl_invoices i WHERE i.status = 'Ausgestellt' AND (i.id = NEW.id "
    "OR i.draft_code = NEW.draft_code OR i.invoice_number = NEW.invoice_number "
    "OR i.cancels_id = NEW.cancels_id OR i.corrects_id = NEW.corrects_id OR i.advance_id = NEW.advance_id)) "
    "BEGIN SELECT RAISE(ABORT, 'Ausgestellte Rechnung ist gesperrt'); END",
    "CREATE TRIGGER IF NOT EXISTS tl_invoice_lock_rekey BEFORE UPDATE ON tl_invoices "
    "WHEN EXISTS (SELECT 1 FROM tl_invoices i WHERE i.status = 'Ausgestellt' AND i.id <> OLD.id "
    "AND (i.id = NEW.id OR i.draft_code = NEW.draft_code OR i.invoice_number = NEW.invoice_number "
    "OR i.cancels_id = NEW.cancels_id OR i.corrects_id = NEW.corrects_id OR i.advance_id = NEW.advance_id)) "
    "BEGIN SELECT RAISE(ABORT, 'Ausgestellte Rechnung ist gesperrt'); END",
    "CREATE TRIGGER IF NOT EXISTS tl_invoice_line_lock_replace BEFORE INSERT ON tl_invoice_lines "
    "WHEN EXISTS (SELECT 1 FROM tl_invoice_lines l JOIN tl_invoices i ON i.id = l.invoice_id "
    "WHERE i.status = 'Ausgestellt' AND (l.id = NEW.id "
    "OR (l.invoice_id = NEW.invoice_id AND l.position = NEW.position))) "
    "BEGIN SELECT RAISE(ABORT, 'Rechnungspositionen sind gesperrt'); END",
    "CREATE TRIGGER IF NOT EXISTS tl_invoice_line_lock_rekey BEFORE UPDATE ON tl_invoice_lines "
    "WHEN EXISTS (SELECT 1 FROM tl_invoice_lines l JOIN tl_invoices i ON i.id = l.invoice_id "
    "WHERE i.status = 'Ausgestellt' AND l.id <> OLD.id AND (l.id = NEW.id "
    "OR (l.invoice_id = NEW.invoice_id AND l.position = NEW.position))) "
    "BEGIN SELECT RAISE(ABORT, 'Rechnungspositionen sind gesperrt'); END",
};

// Its own trigger because IF NOT EXISTS leaves an existing tl_v12_small_lock_update as it is:
// moving a snapshot onto an issued invoice would change that invoice's tax after the fact.
const char *const kSnapshotMoveTrigger =
    "CREATE TRIGGER IF NOT EXISTS tl_v12_small_lock_move BEFORE UPDATE ON tl_invoice_tax_snapshots_v12 "
    "WHEN (SELECT status FROM tl_invoices WHERE id = NEW.invoice_id) = 'Ausgestellt' "
    "BEGIN SELECT RAISE(ABORT, 'Kleinunternehmer-Snapshot gesperrt'); END";

// An invoice has at most one snapshot, as invoice_id is the key. The insert trigger uses IS NOT,
// so it also refuses an invoice id that does not exist: the status is then NULL, and NULL IS NOT
// 'Entwurf' is true, while NULL <> 'Entwurf' would be NULL and let the row through. With foreign
// keys enforced, RESTRICT means that a draft's snapshot has to be deleted before the draft itself.
const char *const kSnapshotStatements[] = {
    "CREATE TABLE IF NOT EXISTS tl_invoice_tax_snapshots_v12 ("
    "invoice_id INTEGER PRIMARY KEY REFERENCES tl_invoices(id) ON DELETE RESTRICT, "
    "tax_kind TEXT NOT NULL CHECK(tax_kind='small'), "
    "tax_notice TEXT NOT NULL, "
    "amount_cents INTEGER NOT NULL CHECK(amount_cents>=0), "
    "created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)",
    "CREATE TRIGGER IF NOT EXISTS tl_v12_small_lock_update BEFORE UPDATE ON tl_invoice_tax_snapshots_v12 "
    "WHEN (SELECT status FROM tl_invoices WHERE id = OLD.invoice_id) = 'Ausgestellt' "
    "BEGIN SELECT RAISE(ABORT, 'Kleinunternehmer-Snapshot gesperrt'); END",
    "CREATE TRIGGER IF NOT EXISTS tl_v12_small_lock_delete BEFORE DELETE ON tl_invoice_tax_snapshots_v12 "
    "WHEN (SELECT status FROM tl_invoices WHERE id = OLD.invoice_id) = 'Ausgestellt' "
    "BEGIN SELECT RAISE(ABORT, 'Kleinunternehmer-Snapshot darf nicht geloescht werden'); END",
    "CREATE TRIGGER IF NOT EXISTS tl_v12_small_lock_insert BEFORE INSERT ON tl_invoice_tax_snapshots_v12 "
    "WHEN (SELECT status FROM tl_invoices WHERE id = NEW.invoice_id) IS NOT 'Entwurf' "
    "BEGIN SELECT RAISE(ABORT, 'Snapshot nur fuer Rechnungsentwurf'); END",
};

// Kept apart from its triggers because ensureInvoiceSchema adds only the triggers, and only where
// the table already exists. No column has a default, so an insert must supply each value; an empty
// string passes NOT NULL, a NULL does not. Unlike the tax snapshot, the row goes with its deleted
// draft through the cascade.
const char *const kXRechnungTable =
    "CREATE TABLE IF NOT EXISTS tl_invoice_xrechnung (invoice_id INTEGER PRIMARY KEY REFERENCES "
    "tl_invoices(id) ON DELETE CASCADE,seller_email TEXT NOT NULL,buyer_email TEXT NOT NULL,buyer_reference "
    "TEXT NOT NULL,seller_phone TEXT NOT NULL,account_name TEXT NOT NULL,bank_bic TEXT NOT NULL)";

// The e-invoice data of an invoice may be written only while it is a draft: the issue transaction
// writes it before the status change. The insert guard also covers INSERT OR REPLACE, the update
// guard UPDATE OR REPLACE (the only key is invoice_id, so a replaced row is always one whose invoice
// the guard has checked). A row whose invoice is gone may still be deleted, as the cascade of a
// deleted draft does.
const char *const kXRechnungTriggers[] = {
    "CREATE TRIGGER IF NOT EXISTS tl_invoice_xrechnung_lock_insert BEFORE INSERT ON tl_invoice_xrechnung "
    "WHEN (SELECT status FROM tl_invoices WHERE id = NEW.invoice_id) IS NOT 'Entwurf' "
    "BEGIN SELECT RAISE(ABORT, 'XRechnung-Daten sind gesperrt'); END",
    "CREATE TRIGGER IF NOT EXISTS tl_invoice_xrechnung_lock_update BEFORE UPDATE ON tl_invoice_xrechnung "
    "WHEN (SELECT status FROM tl_invoices WHERE id = OLD.invoice_id) IS NOT 'Entwurf' "
    "OR (SELECT status FROM tl_invoices WHERE id = NEW.invoice_id) IS NOT 'Entwurf' "
    "BEGIN SELECT RAISE(ABORT, 'XRechnung-Daten sind gesperrt'); END",
    "CREATE TRIGGER IF NOT EXISTS tl_invoice_xrechnung_lock_delete BEFORE DELETE ON tl_invoice_xrechnung "
    "WHEN (SELECT status FROM tl_invoices WHERE id = OLD.invoice_id) IS NOT NULL "
    "AND (SELECT status FROM tl_invoices WHERE id = OLD.invoice_id) IS NOT 'Entwurf' "
    "BEGIN SELECT RAISE(ABORT, 'XRechnung-Daten duerfen nicht geloescht werden'); END",
};

// Takes the array by reference so that N is deduced and a new statement needs no count to be
// adjusted. A single statement held as a plain pointer does not fit this parameter, which is why
// callers add those to the list themselves. The texts are read as Latin-1: a UTF-8 umlaut in a
// statement would arrive as two wrong characters, so messages in the arrays are spelled like
// 'geloescht'.
template <std::size_t N> QStringList statementList(const char *const (&statements)[N])
{
    QStringList list;
    for (const char *statement : statements)
        list << QLatin1String(statement);
    return list;
}

} // namespace

// Can be called on a new, an old or an already complete database; what exists is passed over. It
// stops at the first failing step and returns its text, and a later call takes up whatever is
// still absent. The outputs are written only on failure, so after success they hold what the
// caller put there.
bool ensureInvoiceSchema(QSqlDatabase db, QString *error, QString *messageTitle)
{
    // Returns false so that each step can leave with "return fail(...)". The title is written even
    // when it is empty, which clears a text left in the caller's variable and keeps the rule that
    // an empty title means no message box.
    auto fail = [&](const QString &title, const QString &text) {
        if (messageTitle)
            *messageTitle = title;
        if (error)
            *error = text;
        return false;
    };
    const QString invoiceTitle = QStringLiteral("Rechnungsdatenbank");
    if (!db.isOpen())
        return fail(QString(), QStringLiteral("SQLite-Verbindung ist nicht offen."));

    // Collects the driver's text of each step apart from *error, since the caller may pass no
    // error pointer and most steps put a German sentence in front of it.
    QString stepError;
    if (!runStatements(db, statementList(kTableStatements), &stepError))
        return fail(invoiceTitle, QStringLiteral("Tabelle konnte nicht angelegt werden:\n") + stepError);

    // Read after the base tables were created, so a new database reports their columns and gets
    // all later ones through the loop below. The flag tells an unreadable list from an empty one;
    // taking a failed read for "no columns" would try to add columns that are already there.
    bool ok = false;
    const QStringList columns = tableColumns(db, QStringLiteral("tl_invoices"), &ok, &stepError);
    if (!ok)
        return fail(QString(), stepError);
    // Entries have to satisfy SQLite's ADD COLUMN: NOT NULL needs a default other than NULL, a
    // REFERENCES column must default to NULL while foreign keys are enforced, and UNIQUE is not
    // accepted. That is why cancels_id, advance_id and corrects_id get their uniqueness from
    // indexes in kGuardStatements.
    for (const char *definition : kLaterColumns) {
        const QString text = QLatin1String(definition);
        // The name is the text before the first space: "cancels_id INTEGER REFERENCES
        // tl_invoices(id)" gives "cancels_id". A definition must therefore start with the bare
        // column name, in the same case as the table reports it.
        if (columns.contains(text.section(QLatin1Char(' '), 0, 0)))
            continue;
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("ALTER TABLE tl_invoices ADD COLUMN ") + text))
            return fail(invoiceTitle,
                        QStringLiteral("Spalte konnte nicht ergaenzt werden:\n") + query.lastError().text());
    }

    // Must follow the column loop: the indexes on service_date and cancels_id, for example, name
    // columns that the base table lacks, and SQLite refuses an index on an unknown column.
    if (!runStatements(db, statementList(kGuardStatements), &stepError))
        return fail(invoiceTitle, QStringLiteral("Schutzregel konnte nicht angelegt werden:\n") + stepError);

    // The snapshot table exists only after the first small-business invoice; older databases that
    // have it get its newer trigger here.
    QSqlQuery snapshotTable(db);
    bool snapshotOk = snapshotTable.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' "
                                                        "AND name = 'tl_invoice_tax_snapshots_v12'"));
    // Three outcomes: a failed lookup keeps the driver's text, a found table gets the trigger, and
    // no row leaves snapshotOk true, because a database without the table has nothing to complete.
    if (!snapshotOk)
        stepError = snapshotTable.lastError().text();
    else if (snapshotTable.next())
        snapshotOk = runStatements(db, {QLatin1String(kSnapshotMoveTrigger)}, &stepError);
    if (!snapshotOk)
        return fail(invoiceTitle, QStringLiteral("Schutzregel konnte nicht angelegt werden:\n") + stepError);

    // Databases whose XRechnung table came before its triggers get them here.
    QSqlQuery xrechnungTable(db);
    // The lookup is needed because CREATE TRIGGER fails on a table that does not exist, even with
    // IF NOT EXISTS. The whole trigger list is run here, while the snapshot table above gets only
    // its one additional trigger.
    bool xrechnungOk = xrechnungTable.exec(
        QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'tl_invoice_xrechnung'"));
    if (!xrechnungOk)
        stepError = xrechnungTable.lastError().text();
    else if (xrechnungTable.next())
        xrechnungOk = runStatements(db, statementList(kXRechnungTriggers), &stepError);
    // next() stops on the found row and leaves the SELECT open; finish() releases it here instead
    // of at the end of the function, before the payment and search steps run.
    xrechnungTable.finish();
    if (!xrechnungOk)
        return fail(invoiceTitle, QStringLiteral("Schutzregel konnte nicht angelegt werden:\n") + stepError);

    // Payment errors carry their own box title and are passed on without a sentence in front. The
    // result of the search index step after it is ignored, so true does not mean that the index
    // exists.
    if (!ensurePaymentSchema(db, &stepError))
        return fail(QStringLiteral("Zahlungsdatenbank"), stepError);
    // Without it the list searches every invoice; nothing else depends on it.
    ensureInvoiceSearchIndex(db);
    return true;
}

// The table statement comes first in the list, since its triggers can only be created on an
// existing table, and the move trigger is appended last. Each statement has IF NOT EXISTS, so
// calling this before every snapshot does no harm to one already stored.
bool ensureSmallBusinessSnapshotSchema(QSqlDatabase db, QString *error)
{
    return runStatements(db, statementList(kSnapshotStatements) << QLatin1String(kSnapshotMoveTrigger),
                         error);
}

// Starts the list with the table and appends the triggers, so a table created here has its locks
// before the caller writes the first row. The invoice must still be a draft at that write, or the
// insert trigger aborts it.
bool ensureXRechnungDataSchema(QSqlDatabase db, QString *error)
{
    return runStatements(db, QStringList{QLatin1String(kXRechnungTable)} << statementList(kXRechnungTriggers),
                         error);
}
