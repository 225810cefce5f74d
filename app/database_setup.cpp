#include "app/database_setup.h"

#include "core/database_identity.h"
#include "core/db_util.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUuid>

namespace {

const char *const kCreateSchemaMigrations = "CREATE TABLE IF NOT EXISTS schema_migrations ("
                                            "version INTEGER PRIMARY KEY, "
                                            "applied_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)";

// The CHECK admits a single row with id 1. runLadder inserts it with its defaults, so it exists
// after a successful open.
const char *const kCreateCompany = "CREATE TABLE IF NOT EXISTS company ("
                                   "id INTEGER PRIMARY KEY CHECK(id=1), "
                                   "name TEXT NOT NULL DEFAULT '', "
                                   "street TEXT NOT NULL DEFAULT '', "
                                   "zip TEXT NOT NULL DEFAULT '', "
                                   "city TEXT NOT NULL DEFAULT '')";

const char *const kCreateCustomers = "CREATE TABLE IF NOT EXISTS customers ("
                                     "id INTEGER PRIMARY KEY, "
                                     "customer_number TEXT NOT NULL UNIQUE, "
                                     "name TEXT NOT NULL, "
                                     "street TEXT NOT NULL DEFAULT '', "
                                     "zip TEXT NOT NULL DEFAULT '', "
                                     "city TEXT NOT NULL DEFAULT '', "
                                     "email TEXT NOT NULL DEFAULT '', "
                                     "created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)";

// Money is in whole cents and tax in basis points: 1900 stands for 19 %, the upper bound 10000 for
// 100 %. This is only the base table; runLadder adds further columns in step 3.
const char *const kCreateItems =
    "CREATE TABLE IF NOT EXISTS items ("
    "id INTEGER PRIMARY KEY, "
    "sku TEXT NOT NULL UNIQUE, "
    "description TEXT NOT NULL, "
    "unit TEXT NOT NULL DEFAULT 'Stk', "
    "net_price_cents INTEGER NOT NULL DEFAULT 0 CHECK(net_price_cents >= 0), "
    "tax_basis_points INTEGER NOT NULL DEFAULT 1900 CHECK(tax_basis_points BETWEEN 0 AND 10000))";

// document_number may be NULL, and SQLite treats NULLs in a UNIQUE column as distinct, so many
// documents can wait without a number while a given number cannot repeat.
const char *const kCreateDocuments =
    "CREATE TABLE IF NOT EXISTS documents ("
    "id INTEGER PRIMARY KEY, "
    "document_type TEXT NOT NULL CHECK(document_type IN ('offer','invoice')), "
    "document_number TEXT UNIQUE, "
    "customer_id INTEGER NOT NULL REFERENCES customers(id), "
    "status TEXT NOT NULL DEFAULT 'draft', "
    "created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)";

// quantity_milli counts thousandths, so the default 1000 is one unit and 2500 would be 2.5. A
// position can occur once per document, so reordering lines must avoid a moment with two equal
// positions.
const char *const kCreateDocumentLines = "CREATE TABLE IF NOT EXISTS document_lines ("
                                         "id INTEGER PRIMARY KEY, "
                                         "document_id INTEGER NOT NULL REFERENCES documents(id), "
                                         "position INTEGER NOT NULL, "
                                         "description TEXT NOT NULL, "
                                         "quantity_milli INTEGER NOT NULL DEFAULT 1000, "
                                         "unit_price_cents INTEGER NOT NULL DEFAULT 0, "
                                         "tax_basis_points INTEGER NOT NULL DEFAULT 1900, "
                                         "UNIQUE(document_id, position))";

// Holds customers and suppliers; the last CHECK demands at least one of the two roles.
// legacy_customer_id is UNIQUE but may be NULL, so an old customer has at most one partner. Empty
// numbers may repeat, because the unique indexes in runLadder leave them out.
const char *const kCreateBusinessPartners =
    "CREATE TABLE IF NOT EXISTS business_partners ("
    "id INTEGER PRIMARY KEY, "
    "legacy_customer_id INTEGER UNIQUE REFERENCES customers(id), "
    "customer_number TEXT NOT NULL DEFAULT '', "
    "supplier_number TEXT NOT NULL DEFAULT '', "
    "name TEXT NOT NULL CHECK(length(trim(name)) > 0), "
    "contact_person TEXT NOT NULL DEFAULT '', "
    "street TEXT NOT NULL DEFAULT '', "
    "zip TEXT NOT NULL DEFAULT '', "
    "city TEXT NOT NULL DEFAULT '', "
    "country TEXT NOT NULL DEFAULT 'DE', "
    "phone TEXT NOT NULL DEFAULT '', "
    "email TEXT NOT NULL DEFAULT '', "
    "website TEXT NOT NULL DEFAULT '', "
    "vat_id TEXT NOT NULL DEFAULT '', "
    "tax_number TEXT NOT NULL DEFAULT '', "
    "electronic_address TEXT NOT NULL DEFAULT '', "
    "electronic_scheme TEXT NOT NULL DEFAULT 'EM', "
    "iban TEXT NOT NULL DEFAULT '', "
    "bic TEXT NOT NULL DEFAULT '', "
    "payment_days INTEGER NOT NULL DEFAULT 30 CHECK(payment_days BETWEEN 0 AND 365), "
    "skonto_days INTEGER NOT NULL DEFAULT 0 CHECK(skonto_days BETWEEN 0 AND 365), "
    "skonto_bp INTEGER NOT NULL DEFAULT 0 CHECK(skonto_bp BETWEEN 0 AND 10000), "
    "discount_bp INTEGER NOT NULL DEFAULT 0 CHECK(discount_bp BETWEEN 0 AND 10000), "
    "is_customer INTEGER NOT NULL DEFAULT 1 CHECK(is_customer IN (0,1)), "
    "is_supplier INTEGER NOT NULL DEFAULT 0 CHECK(is_supplier IN (0,1)), "
    "active INTEGER NOT NULL DEFAULT 1 CHECK(active IN (0,1)), "
    "created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "CHECK(is_customer = 1 OR is_supplier = 1))";

// Rows with a blank name or a number a partner already holds stay in customers uncopied:
// they would violate the partner constraints and block every start.
const char *const kCopyLegacyCustomers =
    "INSERT INTO business_partners (legacy_customer_id, customer_number, name, street, zip, city, email, "
    "is_customer, is_supplier) "
    "SELECT c.id, c.customer_number, c.name, c.street, c.zip, c.city, c.email, 1, 0 FROM customers c "
    "WHERE NOT EXISTS (SELECT 1 FROM business_partners b WHERE b.legacy_customer_id = c.id) "
    "AND length(trim(c.name)) > 0 "
    "AND NOT (c.customer_number <> '' AND EXISTS "
    "(SELECT 1 FROM business_partners b2 WHERE b2.customer_number = c.customer_number))";

// These go into an items table that may already hold rows. SQLite then accepts NOT NULL only with
// a non-null default and refuses CURRENT_TIMESTAMP as one, so updated_at starts as an empty text,
// which code reading it must expect.
const char *const kItemStep3Columns[] = {
    "item_type TEXT NOT NULL DEFAULT 'article' CHECK(item_type IN ('article','service'))",
    "group_name TEXT NOT NULL DEFAULT ''",
    "purchase_price_cents INTEGER NOT NULL DEFAULT 0 CHECK(purchase_price_cents >= 0)",
    "supplier_sku TEXT NOT NULL DEFAULT ''",
    "notes TEXT NOT NULL DEFAULT ''",
    "active INTEGER NOT NULL DEFAULT 1 CHECK(active IN (0,1))",
    "updated_at TEXT NOT NULL DEFAULT ''",
};

// An article is unique per supplier, not overall: two suppliers can use the same supplier_sku.
// price_cents may be NULL while raw_price still keeps a text, so a reader must tell a missing
// price from a price of 0.
const char *const kCreateDatanormCatalog = "CREATE TABLE IF NOT EXISTS datanorm_catalog ("
                                           "id INTEGER PRIMARY KEY, "
                                           "supplier_id INTEGER NOT NULL REFERENCES business_partners(id), "
                                           "supplier_sku TEXT NOT NULL, "
                                           "description TEXT NOT NULL, "
                                           "unit TEXT NOT NULL DEFAULT '', "
                                           "raw_price TEXT NOT NULL DEFAULT '', "
                                           "price_cents INTEGER, "
                                           "source_file TEXT NOT NULL DEFAULT '', "
                                           "raw_record TEXT NOT NULL DEFAULT '', "
                                           "imported_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, "
                                           "UNIQUE(supplier_id, supplier_sku))";

// Discounts are basis points, 1250 being 12.5 %. Deleting a partner takes its rows along, provided
// foreign keys are switched on, which SQLite handles per connection.
const char *const kCreateSupplierDiscountGroups =
    "CREATE TABLE IF NOT EXISTS supplier_discount_groups ("
    "supplier_id INTEGER NOT NULL REFERENCES business_partners(id) ON DELETE CASCADE, "
    "discount_group TEXT NOT NULL, "
    "discount_bp INTEGER NOT NULL DEFAULT 0 CHECK(discount_bp BETWEEN 0 AND 10000), "
    "PRIMARY KEY(supplier_id,discount_group))";

// Kept apart from supplier_discount_groups though keyed alike, so the same supplier and group can
// hold a different discount in each. discount_bp has no default and must be given on insert.
const char *const kCreateSupplierDatanormDiscountGroups =
    "CREATE TABLE IF NOT EXISTS supplier_datanorm_discount_groups ("
    "supplier_id INTEGER NOT NULL REFERENCES business_partners(id) ON DELETE CASCADE, "
    "discount_group TEXT NOT NULL, "
    "discount_bp INTEGER NOT NULL CHECK(discount_bp BETWEEN 0 AND 10000), "
    "description TEXT NOT NULL DEFAULT '', "
    "source_file TEXT NOT NULL DEFAULT '', "
    "PRIMARY KEY(supplier_id,discount_group))";

// Indexes in the order the partner and item lists sort by, so neither list sorts in a temporary
// B-tree. They follow the ladder instead of being a step of it: the ladder's versions stay as they are.
const char *const kListOrderIndexes[] = {
    "CREATE INDEX IF NOT EXISTS idx_bp_name_nocase ON business_partners(name COLLATE NOCASE, id)",
    "CREATE INDEX IF NOT EXISTS idx_items_description_nocase ON items(description COLLATE NOCASE, sku)",
    // The supplier boxes of the catalogue dialogs: the few suppliers among many customers.
    "CREATE INDEX IF NOT EXISTS idx_bp_suppliers_name ON business_partners(name COLLATE NOCASE, id) "
    "WHERE is_supplier=1",
};

// SQLite writes its journal beside the database, so the folder must take new files, not only the
// database file itself. A folder that does not would let the program start and every save fail.
bool folderTakesNewFiles(const QString &folder, QString *reason)
{
    // open() replaces the X part to get a name not yet in use, and the file is removed when probe
    // goes out of scope, so the test leaves nothing behind.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".tolvanis_schreibprobe_XXXXXX")));
    if (probe.open())
        return true;
    *reason = probe.errorString();
    return false;
}

bool notADatabase(const QSqlError &error)
{
    bool ok = false;
    // SQLite puts the primary code in the low byte of an extended one, and 26 is SQLITE_NOTADB, so
    // the mask lets both forms match. A native code that is no number leaves ok false and gives
    // false.
    return (error.nativeErrorCode().toInt(&ok) & 0xff) == 26 && ok;
}

QString notOwnFileText(const QString &file)
{
    return QStringLiteral("Die Datei %1 ist keine Tolvanis-Datenbank. Tolvanis lässt sie unverändert und "
                          "startet nicht mit ihr. Bitte die Datei an einen anderen Ort verschieben oder die "
                          "richtige Datenbank zurückholen.")
        .arg(file);
}

QString withDetail(const QString &text, const QString &detail)
{
    return detail.trimmed().isEmpty() ? text : text + QLatin1Char('\n') + detail.trimmed();
}

QString oldVersionRow(int step)
{
    // Has the same effect as newVersionRow; the texts differ only in spacing. OR IGNORE lets the
    // repeat at the next opening pass without an error and keeps the first applied_at.
    return QStringLiteral("INSERT OR IGNORE INTO schema_migrations (version) VALUES (%1)").arg(step);
}

QString newVersionRow(int step)
{
    return QStringLiteral("INSERT OR IGNORE INTO schema_migrations(version) VALUES(%1)").arg(step);
}

} // namespace

QString defaultDatabaseFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

QString defaultDatabasePath()
{
    // open() puts the same path together itself, so a change of the file name has to be made in
    // both places.
    return QDir(defaultDatabaseFolder()).filePath(QStringLiteral("tolvanis.sqlite"));
}

// The random part gives each object its own connection name; with a shared name, one object's
// addDatabase would replace the other's connection.
DatabaseSetup::DatabaseSetup()
    : m_connectionName(QStringLiteral("tolvanis_") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

DatabaseSetup::~DatabaseSetup()
{
    if (QSqlDatabase::contains(m_connectionName)) {
        {
            // The inner block ends this local handle before removeDatabase, since Qt warns about a
            // connection that is still in use there. The false stops database() from opening a
            // closed connection again.
            QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

bool DatabaseSetup::open(QString *error)
{
    const QString folder = defaultDatabaseFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("Datenordner kann nicht angelegt werden: ") + folder;
        return false;
    }
    return openFile(QDir(folder).filePath(QStringLiteral("tolvanis.sqlite")), error);
}

bool DatabaseSetup::runStep(const QString &statement)
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    if (query.exec(statement))
        return true;
    // Keeps the error object besides the text, since openFile uses it to tell a busy or foreign
    // file from other failures.
    m_stepError = query.lastError();
    if (m_error)
        *m_error = m_stepError.text();
    return false;
}

// Returns false in every case, so callers can end with return fail(...). It overwrites the text
// that runStep stored, which is why callers work m_stepError into their message first.
bool DatabaseSetup::fail(const QString &text)
{
    if (m_error)
        *m_error = text;
    return false;
}

bool DatabaseSetup::openFile(const QString &filePath, QString *error)
{
    m_error = error;
    m_databasePath = filePath;
    const QString file = QFileInfo(filePath).absoluteFilePath();
    const QString folder = QFileInfo(file).absolutePath();
    QString reason;
    if (!folderTakesNewFiles(folder, &reason))
        return fail(
            withDetail(QStringLiteral("Im Datenordner %1 kann nicht geschrieben werden. Tolvanis könnte "
                                      "dort nichts speichern. Bitte die Schreibrechte des Ordners "
                                      "prüfen.")
                           .arg(folder),
                       reason));
    // A file that does not exist yet passes both tests and is created by SQLite when the
    // connection opens. A folder of that name is refused.
    const QFileInfo info(file);
    if (info.exists() && !info.isFile())
        return fail(notOwnFileText(file));
    if (info.exists() && !info.isWritable())
        return fail(QStringLiteral("Die Datenbank %1 ist schreibgeschützt. Tolvanis könnte nichts speichern. "
                                   "Bitte die Schreibrechte der Datei prüfen.")
                        .arg(file));

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(m_databasePath);
    if (!db.open())
        return fail(databaseFailureText(
            QStringLiteral("Die Datenbank %1 konnte nicht geöffnet werden.").arg(file), db.lastError()));
    for (const QString &pragma : connectionPragmas()) {
        if (!runStep(pragma))
            return fail(databaseFailureText(
                QStringLiteral("Die Datenbank %1 konnte nicht eingerichtet werden.").arg(file), m_stepError));
    }
    // IMMEDIATE takes the write lock at once, so no other process can change the file between the
    // ownership check and the ladder. SQLite reads the file lazily: one that is no database can
    // get through open() and be noticed by a later statement.
    if (!runStep(QStringLiteral("BEGIN IMMEDIATE TRANSACTION"))) {
        if (notADatabase(m_stepError))
            return fail(withDetail(notOwnFileText(file), m_stepError.text()));
        return fail(databaseFailureText(
            QStringLiteral("Die Datenbank %1 konnte nicht zum Schreiben geöffnet werden.").arg(file),
            m_stepError));
    }
    // Nothing is written before the file has proved to be the program's own.
    if (!claimDatabase()) {
        QSqlQuery rollback(db);
        rollback.exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    // Cleared so that the busy test below cannot pick up an error from before the build. Meanwhile
    // m_error points to a local text, so that the raw SQL message can be added as detail under a
    // readable sentence.
    m_stepError = QSqlError();
    QString stepText;
    QString *const caller = m_error;
    m_error = &stepText;
    // The chain stops at the first failure, so COMMIT is reached only when tables and indexes are
    // complete. A failed COMMIT counts as a failed build too and leads to the rollback.
    const bool built = runLadder() && runListIndexes() && runStep(QStringLiteral("COMMIT"));
    m_error = caller;
    if (!built) {
        QSqlQuery rollback(db);
        rollback.exec(QStringLiteral("ROLLBACK"));
        if (isDatabaseBusy(m_stepError))
            return fail(withDetail(databaseBusyText(), stepText));
        return fail(withDetail(
            QStringLiteral("Die Datenbank %1 konnte nicht auf den aktuellen Stand gebracht werden.")
                .arg(file),
            stepText));
    }
    return true;
}

// Runs inside openFile's transaction and relies on its rollback when it returns false. The order
// matters: owner first, then the recorded step, and the application id is written only after both
// have passed.
bool DatabaseSetup::claimDatabase()
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    const QString file = QFileInfo(m_databasePath).absoluteFilePath();
    DatabaseOwner owner = DatabaseOwner::Foreign;
    QString reason;
    if (!databaseOwner(db, &owner, &reason))
        return fail(withDetail(notOwnFileText(file), reason));
    if (owner == DatabaseOwner::Foreign)
        return fail(notOwnFileText(file) +
                    QStringLiteral("\nSie gehört zu einem anderen Programm oder enthält Tabellen, die "
                                   "Tolvanis nicht kennt."));

    qint64 step = 0;
    if (!recordedSchemaStep(db, &step, &reason))
        return fail(
            withDetail(QStringLiteral("Die Datenbank %1 konnte nicht gelesen werden.").arg(file), reason));
    // A newer version may have changed tables this ladder would touch; leave it alone.
    if (step > kBaseSchemaStep)
        return fail(newerSchemaText(file, step));

    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA application_id")) || !query.next())
        return fail(databaseFailureText(
            QStringLiteral("Die Datenbank %1 konnte nicht gelesen werden.").arg(file), query.lastError()));
    const bool marked = query.value(0).toLongLong() == kTolvanisApplicationId;
    query.finish();
    // A new file gets the mark before its first table; a file of an earlier version when it is
    // first opened by this one. Both inside the ladder's transaction.
    if (!marked && !runStep(QStringLiteral("PRAGMA application_id = %1").arg(kTolvanisApplicationId)))
        return fail(databaseFailureText(
            QStringLiteral("Die Datenbank %1 konnte nicht gekennzeichnet werden.").arg(file), m_stepError));
    return true;
}

// Needs the tables and the is_supplier column from runLadder, so openFile calls it second.
bool DatabaseSetup::runListIndexes()
{
    for (const char *statement : kListOrderIndexes)
        if (!runStep(QLatin1String(statement)))
            return false;
    return true;
}

// Each step makes its changes and then records its number. All steps run at every opening and
// depend on IF NOT EXISTS, OR IGNORE and addMissingColumns to be repeatable. Later steps build on
// earlier ones, so a new one belongs at the end. claimDatabase refuses a recorded step above
// kBaseSchemaStep, so that constant has to rise with it.
bool DatabaseSetup::runLadder()
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);

    // Steps 1 and 2: base and legacy tables, partners and the copy of legacy customers.
    const QStringList first = {
        QString::fromLatin1(kCreateSchemaMigrations),
        QString::fromLatin1(kCreateCompany),
        QString::fromLatin1(kCreateCustomers),
        QString::fromLatin1(kCreateItems),
        QString::fromLatin1(kCreateDocuments),
        QString::fromLatin1(kCreateDocumentLines),
        QStringLiteral("INSERT OR IGNORE INTO company (id) VALUES (1)"),
        oldVersionRow(1),
        QString::fromLatin1(kCreateBusinessPartners),
        QStringLiteral(
            "CREATE UNIQUE INDEX IF NOT EXISTS idx_bp_customer_no ON business_partners(customer_number) "
            "WHERE customer_number <> ''"),
        QStringLiteral(
            "CREATE UNIQUE INDEX IF NOT EXISTS idx_bp_supplier_no ON business_partners(supplier_number) "
            "WHERE supplier_number <> ''"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_bp_name ON business_partners(name)"),
        QString::fromLatin1(kCopyLegacyCustomers),
        oldVersionRow(2),
    };
    // The list order is binding: customers before the partners that refer to it, the partner table
    // before its indexes and the copy. Customer 7, once copied, is excluded at the next opening by
    // its legacy_customer_id link, so later edits of the old row are not carried over.
    for (const QString &statement : first)
        if (!runStep(statement))
            return false;

    // Step 3: item master columns.
    QStringList itemColumns;
    for (const char *definition : kItemStep3Columns)
        itemColumns << QString::fromLatin1(definition);
    // This call does not go through runStep, so the error target is passed along; during the build
    // that is openFile's stepText.
    if (!addMissingColumns(db, QStringLiteral("items"), itemColumns, m_error))
        return false;
    if (!runStep(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_items_description ON items(description)")) ||
        !runStep(
            QStringLiteral("CREATE INDEX IF NOT EXISTS idx_items_supplier_sku ON items(supplier_sku)")) ||
        !runStep(oldVersionRow(3)))
        return false;

    // Step 4: supplier catalogue.
    if (!runStep(QString::fromLatin1(kCreateDatanormCatalog)) ||
        !runStep(
            QStringLiteral("CREATE INDEX IF NOT EXISTS idx_dn_supplier ON datanorm_catalog(supplier_id)")) ||
        !runStep(newVersionRow(4)))
        return false;

    // Step 5: groups and extra texts.
    if (!addMissingColumns(db, QStringLiteral("datanorm_catalog"),
                           {QStringLiteral("group_code TEXT NOT NULL DEFAULT ''"),
                            QStringLiteral("description_extra TEXT NOT NULL DEFAULT ''"),
                            QStringLiteral("price_group_raw TEXT NOT NULL DEFAULT ''")},
                           m_error) ||
        !runStep(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_dn_supplier_group ON "
                                "datanorm_catalog(supplier_id,group_code)")) ||
        !runStep(newVersionRow(5)))
        return false;

    // Step 6: discount groups.
    if (!addMissingColumns(db, QStringLiteral("datanorm_catalog"),
                           {QStringLiteral("discount_group_raw TEXT NOT NULL DEFAULT ''"),
                            QStringLiteral("discount_basis_points INTEGER NOT NULL DEFAULT 0 "
                                           "CHECK(discount_basis_points BETWEEN 0 AND 10000)")},
                           m_error) ||
        !runStep(QString::fromLatin1(kCreateSupplierDiscountGroups)) || !runStep(newVersionRow(6)))
        return false;

    // Step 7: discount groups read from DATANORM files.
    if (!runStep(QString::fromLatin1(kCreateSupplierDatanormDiscountGroups)) || !runStep(newVersionRow(7)))
        return false;

    // Step 8: match codes.
    if (!addMissingColumns(db, QStringLiteral("datanorm_catalog"),
                           {QStringLiteral("matchcode TEXT NOT NULL DEFAULT ''")}, m_error) ||
        !runStep(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_dn_supplier_matchcode ON "
                                "datanorm_catalog(supplier_id,matchcode)")) ||
        !runStep(newVersionRow(8)))
        return false;
    return true;
}

// Serves connections other than the one openFile sets up, since SQLite keeps settings such as
// foreign_keys per connection. The handle must be open already. A statement that fails does not
// stop the rest and is not reported, whereas openFile ends at the first failure.
void applyConnectionPragmas(QSqlDatabase db)
{
    QSqlQuery pragma(db);
    for (const QString &statement : connectionPragmas())
        pragma.exec(statement);
}
