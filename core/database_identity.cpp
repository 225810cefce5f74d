/*
 * Tells from the SQLite header and the table names whether a database file belongs to the program,
 * and which schema step it records. databaseOwner weighs the application id first and then
 * compares the names in sqlite_master with knownTolvanisTables. recordedSchemaStep reads the
 * highest recorded step, and newerSchemaText words the refusal that sets such a step beside
 * kBaseSchemaStep. Both readers need an open connection and fill their result only when they
 * return true.
 */
#include "core/database_identity.h"

#include <QSqlError>
#include <QSqlQuery>

// Built on the first call and handed out by reference afterwards. databaseOwner compares whole
// names with their letter case, so a table missing here turns a file with application id 0 into
// Foreign.
const QStringList &knownTolvanisTables()
{
    static const QStringList tables = {
        QStringLiteral("baufaktura_import_map"),
        QStringLiteral("business_partners"),
        QStringLiteral("central_item_groups"),
        QStringLiteral("central_own_item_groups"),
        QStringLiteral("central_supplier_item_groups"),
        QStringLiteral("company"),
        QStringLiteral("customers"),
        QStringLiteral("datanorm_catalog"),
        QStringLiteral("datanorm_supplier_counts"),
        QStringLiteral("document_lines"),
        QStringLiteral("documents"),
        QStringLiteral("items"),
        QStringLiteral("schema_migrations"),
        QStringLiteral("supplier_custom_item_group_assignments"),
        QStringLiteral("supplier_custom_item_groups"),
        QStringLiteral("supplier_datanorm_discount_groups"),
        QStringLiteral("supplier_discount_groups"),
        QStringLiteral("tl_briefanrede_v42"),
        QStringLiteral("tl_central_item_groups_migration"),
        QStringLiteral("tl_company_bank_accounts"),
        QStringLiteral("tl_company_profile"),
        QStringLiteral("tl_company_tax_periods_v11"),
        QStringLiteral("tl_datanorm_change_log"),
        QStringLiteral("tl_datanorm_import_runs"),
        QStringLiteral("tl_incoming_invoices"),
        QStringLiteral("tl_incoming_payments"),
        QStringLiteral("tl_invoice_counters"),
        QStringLiteral("tl_invoice_final_advances"),
        QStringLiteral("tl_invoice_lines"),
        QStringLiteral("tl_invoice_payments"),
        QStringLiteral("tl_invoice_search"),
        QStringLiteral("tl_invoice_search_config"),
        QStringLiteral("tl_invoice_search_content"),
        QStringLiteral("tl_invoice_search_data"),
        QStringLiteral("tl_invoice_search_idx"),
        QStringLiteral("tl_invoice_tax_snapshots_v12"),
        QStringLiteral("tl_invoice_xrechnung"),
        QStringLiteral("tl_invoices"),
        QStringLiteral("tl_offer_lines"),
        QStringLiteral("tl_offers"),
        QStringLiteral("tl_payment_reversals"),
    };
    return tables;
}

bool recordedSchemaStep(QSqlDatabase db, qint64 *step, QString *error)
{
    QSqlQuery query(db);
    // The column is looked up first: a statement naming a missing one would not even prepare.
    if (!query.exec(
            QStringLiteral("SELECT 1 FROM pragma_table_info('schema_migrations') WHERE name = 'version'"))) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    if (!query.next()) {
        *step = 0;
        return true;
    }
    query.finish();
    // MAX over an empty table still gives one row, holding NULL, which COALESCE turns into 0; a
    // missing row is therefore a failure. Recorded steps 3, 7 and 8 give 8.
    if (!query.exec(
            QStringLiteral("SELECT CAST(COALESCE(MAX(version), 0) AS INTEGER) FROM schema_migrations")) ||
        !query.next()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    *step = query.value(0).toLongLong();
    return true;
}

QString newerSchemaText(const QString &file, qint64 step)
{
    return QStringLiteral(
               "Die Datenbank %1 stammt aus einer neueren Tolvanis-Version (Stand %2, diese Version "
               "kennt Stand %3). Bitte die neuere Version verwenden; die Datenbank bleibt unverändert.")
        .arg(file)
        .arg(step)
        .arg(kBaseSchemaStep);
}

bool databaseOwner(QSqlDatabase db, DatabaseOwner *owner, QString *error)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA application_id")) || !query.next()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    const qint64 applicationId = query.value(0).toLongLong();
    if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    int tables = 0;
    bool unknown = false;
    while (query.next()) {
        const QString name = query.value(0).toString();
        // SQLite's own tables (sqlite_sequence, sqlite_stat1) come with any schema.
        if (name.startsWith(QLatin1String("sqlite_")))
            continue;
        // Counted before the search tables are skipped, so a file holding nothing but those is Own
        // and not Blank. A file with only sqlite_sequence stays at 0 and is Blank.
        ++tables;
        // The catalogue's search index: its full-text tables and their shadow tables.
        if (name.startsWith(QLatin1String("datanorm_search_")))
            continue;
        unknown = unknown || !knownTolvanisTables().contains(name);
    }
    // The program's own id outranks the names: with it, a file holding unfamiliar tables is still
    // Own. With id 0, "documents" and "items" give Own, "documents" and "notes" give Foreign, and
    // no table gives Blank. Another id gives Foreign whatever the tables are.
    if (applicationId == kTolvanisApplicationId)
        *owner = DatabaseOwner::Own;
    else if (applicationId != 0 || unknown)
        *owner = DatabaseOwner::Foreign;
    else
        *owner = tables == 0 ? DatabaseOwner::Blank : DatabaseOwner::Own;
    return true;
}
