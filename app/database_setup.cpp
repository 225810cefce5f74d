#include "app/database_setup.h"

#include "core/db_util.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>

namespace {

const char *const kCreateSchemaMigrations = "CREATE TABLE IF NOT EXISTS schema_migrations ("
                                            "version INTEGER PRIMARY KEY, "
                                            "applied_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)";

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

const char *const kCreateItems =
    "CREATE TABLE IF NOT EXISTS items ("
    "id INTEGER PRIMARY KEY, "
    "sku TEXT NOT NULL UNIQUE, "
    "description TEXT NOT NULL, "
    "unit TEXT NOT NULL DEFAULT 'Stk', "
    "net_price_cents INTEGER NOT NULL DEFAULT 0 CHECK(net_price_cents >= 0), "
    "tax_basis_points INTEGER NOT NULL DEFAULT 1900 CHECK(tax_basis_points BETWEEN 0 AND 10000))";

const char *const kCreateDocuments =
    "CREATE TABLE IF NOT EXISTS documents ("
    "id INTEGER PRIMARY KEY, "
    "document_type TEXT NOT NULL CHECK(document_type IN ('offer','invoice')), "
    "document_number TEXT UNIQUE, "
    "customer_id INTEGER NOT NULL REFERENCES customers(id), "
    "status TEXT NOT NULL DEFAULT 'draft', "
    "created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)";

const char *const kCreateDocumentLines = "CREATE TABLE IF NOT EXISTS document_lines ("
                                         "id INTEGER PRIMARY KEY, "
                                         "document_id INTEGER NOT NULL REFERENCES documents(id), "
                                         "position INTEGER NOT NULL, "
                                         "description TEXT NOT NULL, "
                                         "quantity_milli INTEGER NOT NULL DEFAULT 1000, "
                                         "unit_price_cents INTEGER NOT NULL DEFAULT 0, "
                                         "tax_basis_points INTEGER NOT NULL DEFAULT 1900, "
                                         "UNIQUE(document_id, position))";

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

const char *const kItemStep3Columns[] = {
    "item_type TEXT NOT NULL DEFAULT 'article' CHECK(item_type IN ('article','service'))",
    "group_name TEXT NOT NULL DEFAULT ''",
    "purchase_price_cents INTEGER NOT NULL DEFAULT 0 CHECK(purchase_price_cents >= 0)",
    "supplier_sku TEXT NOT NULL DEFAULT ''",
    "notes TEXT NOT NULL DEFAULT ''",
    "active INTEGER NOT NULL DEFAULT 1 CHECK(active IN (0,1))",
    "updated_at TEXT NOT NULL DEFAULT ''",
};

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

const char *const kCreateSupplierDiscountGroups =
    "CREATE TABLE IF NOT EXISTS supplier_discount_groups ("
    "supplier_id INTEGER NOT NULL REFERENCES business_partners(id) ON DELETE CASCADE, "
    "discount_group TEXT NOT NULL, "
    "discount_bp INTEGER NOT NULL DEFAULT 0 CHECK(discount_bp BETWEEN 0 AND 10000), "
    "PRIMARY KEY(supplier_id,discount_group))";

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
};

QString oldVersionRow(int step)
{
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
    return QDir(defaultDatabaseFolder()).filePath(QStringLiteral("tolvanis.sqlite"));
}

DatabaseSetup::DatabaseSetup()
    : m_connectionName(QStringLiteral("tolvanis_") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

DatabaseSetup::~DatabaseSetup()
{
    if (QSqlDatabase::contains(m_connectionName)) {
        {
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
    if (m_error)
        *m_error = query.lastError().text();
    return false;
}

bool DatabaseSetup::openFile(const QString &filePath, QString *error)
{
    m_error = error;
    m_databasePath = filePath;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(m_databasePath);
    if (!db.open()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    for (const QString &pragma : connectionPragmas()) {
        if (!runStep(pragma))
            return false;
    }
    if (!runStep(QStringLiteral("BEGIN IMMEDIATE TRANSACTION")))
        return false;
    if (!runLadder() || !runListIndexes() || !runStep(QStringLiteral("COMMIT"))) {
        QSqlQuery rollback(db);
        rollback.exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    return true;
}

bool DatabaseSetup::runListIndexes()
{
    for (const char *statement : kListOrderIndexes)
        if (!runStep(QLatin1String(statement)))
            return false;
    return true;
}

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
    for (const QString &statement : first)
        if (!runStep(statement))
            return false;

    // Step 3: item master columns.
    QStringList itemColumns;
    for (const char *definition : kItemStep3Columns)
        itemColumns << QString::fromLatin1(definition);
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
