/*
 * Runs the database start-up against real SQLite files in a test folder and checks what it leaves
 * behind: a fresh file, a second start, files from an earlier state and starts that must fail.
 * Most tests go through TlTest::openBootstrappedDatabase, the last two through DatabaseSetup
 * itself. Tests that start several times on one file drop their handle and close the connection in
 * between, so that the next start really opens the file again. Tests that name a file each use a
 * different one, so none begins with the tables of another.
 */
#include "app/database_setup.h"
#include "core/db_util.h"
#include "masterdata/item_records.h"
#include "masterdata/ui/partner_page.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

namespace {

// Everything the ladder leaves behind, so two runs can be compared.
QStringList schemaSnapshot(QSqlDatabase db)
{
    // Both queries are sorted, so two snapshots of an unchanged file are equal as lists. The
    // applied_at times are part of it, which exposes a step that is recorded again.
    QStringList rows;
    QSqlQuery query(db);
    query.exec(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY type, name"));
    while (query.next())
        rows << query.value(0).toString() + QLatin1Char('|') + query.value(1).toString() + QLatin1Char('|') +
                    query.value(2).toString();
    query.exec(QStringLiteral("SELECT version, applied_at FROM schema_migrations ORDER BY version"));
    while (query.next())
        rows << QStringLiteral("migration %1 %2").arg(query.value(0).toInt()).arg(query.value(1).toString());
    return rows;
}

// Logs the statement and the SQLite error before it returns false, since the QVERIFY around it
// would show only the call.
bool exec(QSqlDatabase db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql)) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
        return false;
    }
    return true;
}

} // namespace

class TestDatabaseSetup : public QObject
{
    Q_OBJECT
private slots:
    void freshFile();
    void secondRunChangesNothing();
    void listOrderIndexes();
    void olderFileGetsMissingColumns();
    void legacyCustomersCopied();
    void failedLadderLeavesNothing();
    void openCreatesFolderFromEnvironment();
    void folderCannotBeCreated();
};

void TestDatabaseSetup::freshFile()
{
    QSqlDatabase db = TlTest::openBootstrappedDatabase(QStringLiteral("fresh.sqlite"));
    QVERIFY(db.isOpen());
    // One row for each of the eight steps. A new step has to be added to this list, to the one in
    // listOrderIndexes and to the count in olderFileGetsMissingColumns.
    QCOMPARE(
        TlTest::scalar(db, QStringLiteral("SELECT group_concat(version) FROM schema_migrations")).toString(),
        QStringLiteral("1,2,3,4,5,6,7,8"));
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT count(*) FROM company WHERE id=1")).toInt(), 1);
    // SQLite keeps these three settings per connection and not in the file, so they are read on
    // the handle that the start-up returned. The timeout is in milliseconds: 5000 lets a statement
    // wait up to five seconds for a lock.
    QCOMPARE(TlTest::scalar(db, QStringLiteral("PRAGMA foreign_keys")).toInt(), 1);
    QCOMPARE(TlTest::scalar(db, QStringLiteral("PRAGMA busy_timeout")).toInt(), 5000);
    QCOMPARE(TlTest::scalar(db, QStringLiteral("PRAGMA recursive_triggers")).toInt(), 1);
    const QStringList tables = {"schema_migrations",
                                "company",
                                "customers",
                                "documents",
                                "document_lines",
                                "business_partners",
                                "items",
                                "datanorm_catalog",
                                "supplier_discount_groups",
                                "supplier_datanorm_discount_groups"};
    for (const QString &table : tables)
        QVERIFY2(db.tables().contains(table), qPrintable(table));
    const QStringList indexes = {"idx_bp_customer_no",    "idx_bp_supplier_no",       "idx_bp_name",
                                 "idx_items_description", "idx_items_supplier_sku",   "idx_dn_supplier",
                                 "idx_dn_supplier_group", "idx_dn_supplier_matchcode"};
    for (const QString &index : indexes)
        QVERIFY2(
            TlTest::scalar(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='index' AND "
                                              "name='%1'")
                                   .arg(index))
                    .toInt() == 1,
            qPrintable(index));
    // The order counts too: a fresh file has notes in eleventh place, while a file that already
    // had the column keeps it further left, see olderFileGetsMissingColumns.
    QCOMPARE(
        tableColumns(db, QStringLiteral("items")),
        QStringList({"id", "sku", "description", "unit", "net_price_cents", "tax_basis_points", "item_type",
                     "group_name", "purchase_price_cents", "supplier_sku", "notes", "active", "updated_at"}));
    // The first ten columns are skipped; the rest must be exactly these six, in this order.
    QCOMPARE(tableColumns(db, QStringLiteral("datanorm_catalog")).mid(10),
             QStringList({"group_code", "description_extra", "price_group_raw", "discount_group_raw",
                          "discount_basis_points", "matchcode"}));
    // Empty partner numbers may repeat, non-empty ones may not.
    QVERIFY(exec(db, "INSERT INTO business_partners (name) VALUES ('A'), ('B')"));
    QVERIFY(exec(db, "INSERT INTO business_partners (name, customer_number) VALUES ('C', 'K-1')"));
    // Run on a query of its own, because exec() above would print a warning for each refusal that
    // is expected here.
    QSqlQuery dup(db);
    QVERIFY(!dup.exec("INSERT INTO business_partners (name, customer_number) VALUES ('D', 'K-1')"));
    // A partner that is neither customer nor supplier is refused, and so is a name made of blanks
    // in the next statement.
    QVERIFY(!dup.exec("INSERT INTO business_partners (name, is_customer, is_supplier) VALUES ('E', 0, 0)"));
    QVERIFY(!dup.exec("INSERT INTO business_partners (name) VALUES ('  ')"));
}

void TestDatabaseSetup::secondRunChangesNothing()
{
    QSqlDatabase first = TlTest::openBootstrappedDatabase(QStringLiteral("twice.sqlite"));
    QVERIFY(first.isOpen());
    const QStringList before = schemaSnapshot(first);
    // The name is read before the handle is emptied, because an empty QSqlDatabase no longer knows
    // it. The handle goes before the connection is closed, since Qt warns about a connection that
    // is removed while handles to it still exist.
    const QString firstName = first.connectionName();
    first = QSqlDatabase();
    TlTest::closeDatabase(firstName);
    QTest::qWait(1100); // applied_at has a resolution of one second
    QSqlDatabase second = TlTest::openBootstrappedDatabase(QStringLiteral("twice.sqlite"));
    QVERIFY(second.isOpen());
    // Same tables, same SQL and same times: the second start may neither alter the schema nor
    // record a step again.
    QCOMPARE(schemaSnapshot(second), before);
    QCOMPARE(TlTest::scalar(second, QStringLiteral("SELECT count(*) FROM company")).toInt(), 1);
}

void TestDatabaseSetup::listOrderIndexes()
{
    // The first round creates the file and the second opens it again; the same expectations hold
    // for both.
    for (int run = 0; run < 2; ++run) {
        QSqlDatabase db = TlTest::openBootstrappedDatabase(QStringLiteral("list_order.sqlite"));
        QVERIFY(db.isOpen());
        QCOMPARE(
            TlTest::scalar(db, QStringLiteral("SELECT group_concat(version) FROM "
                                              "(SELECT version FROM schema_migrations ORDER BY version)"))
                .toString(),
            QStringLiteral("1,2,3,4,5,6,7,8"));
        // Compared as text with what SQLite stored, so even a change in spacing shows. NOCASE has
        // to be part of the index, because an index with another collation cannot serve a NOCASE
        // ordering.
        QCOMPARE(
            TlTest::scalar(db,
                           QStringLiteral("SELECT sql FROM sqlite_master WHERE name='idx_bp_name_nocase'"))
                .toString(),
            QStringLiteral("CREATE INDEX idx_bp_name_nocase ON business_partners(name COLLATE NOCASE, id)"));
        QCOMPARE(
            TlTest::scalar(
                db, QStringLiteral("SELECT sql FROM sqlite_master WHERE name='idx_items_description_nocase'"))
                .toString(),
            QStringLiteral(
                "CREATE INDEX idx_items_description_nocase ON items(description COLLATE NOCASE, sku)"));
        // Both lists read in index order instead of sorting every row first.
        for (const QString &statement :
             {partnerListStatement(0, 0), partnerListStatement(2, 2),
              itemListStatement(ItemFilter::ActiveAll), itemListStatement(ItemFilter::All)}) {
            QSqlQuery plan(db);
            QVERIFY2(plan.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + statement), qPrintable(statement));
            // The statements name their placeholder differently, so their text decides which one
            // is bound. As a LIKE pattern, %% matches whatever text is there.
            plan.bindValue(statement.contains(QLatin1String(":term")) ? QStringLiteral(":term")
                                                                      : QStringLiteral(":search"),
                           QStringLiteral("%%"));
            QVERIFY2(plan.exec(), qPrintable(plan.lastError().text()));
            QStringList steps;
            // Column 3 of EXPLAIN QUERY PLAN is the readable step. SQLite reports a separate sort
            // there as USE TEMP B-TREE FOR ORDER BY, so its absence means that the rows already
            // come in order.
            while (plan.next())
                steps << plan.value(3).toString();
            QVERIFY2(!steps.join(QLatin1Char(' ')).contains(QLatin1String("TEMP B-TREE")),
                     qPrintable(steps.join(QLatin1Char('\n'))));
        }
        const QString name = db.connectionName();
        db = QSqlDatabase();
        TlTest::closeDatabase(name);
    }
}

void TestDatabaseSetup::olderFileGetsMissingColumns()
{
    const QString path = QDir(TlTest::environmentRoot()).filePath(QStringLiteral("older.sqlite"));
    {
        // The block ends the life of this handle before removeDatabase below, and the start-up
        // then opens the same file through a connection of its own.
        QSqlDatabase old = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
        old.setDatabaseName(path);
        QVERIFY(old.open());
        // An early state: items without the later columns except one, catalogue without extensions.
        QVERIFY(exec(
            old, "CREATE TABLE items (id INTEGER PRIMARY KEY, sku TEXT NOT NULL UNIQUE, description TEXT "
                 "NOT NULL, unit TEXT NOT NULL DEFAULT 'Stk', net_price_cents INTEGER NOT NULL DEFAULT 0, "
                 "tax_basis_points INTEGER NOT NULL DEFAULT 1900, notes TEXT NOT NULL DEFAULT 'alt')"));
        // Only two columns are given, so the row takes the defaults of the old table for the
        // others, among them 'alt' for notes.
        QVERIFY(exec(old, "INSERT INTO items (sku, description) VALUES ('A-1', 'Schraube')"));
        QVERIFY(exec(old,
                     "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, applied_at TEXT NOT NULL "
                     "DEFAULT CURRENT_TIMESTAMP)"));
        // Step 1 is marked as done long ago; a check at the end makes sure that its date stays.
        QVERIFY(exec(
            old, "INSERT INTO schema_migrations (version, applied_at) VALUES (1, '2020-01-01 00:00:00')"));
        old.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("older"));

    QSqlDatabase db = TlTest::openBootstrappedDatabase(QStringLiteral("older.sqlite"));
    QVERIFY(db.isOpen());
    // SQLite appends added columns at the end, so notes keeps its old seventh place and the six
    // later ones follow it.
    QCOMPARE(tableColumns(db, QStringLiteral("items")),
             QStringList({"id", "sku", "description", "unit", "net_price_cents", "tax_basis_points", "notes",
                          "item_type", "group_name", "purchase_price_cents", "supplier_sku", "active",
                          "updated_at"}));
    QSqlQuery row(db);
    QVERIFY(
        row.exec("SELECT item_type, group_name, purchase_price_cents, notes, active, updated_at FROM items"));
    QVERIFY(row.next());
    // The row from before must have received the defaults of the new columns, while 'alt' in notes
    // shows that an existing column is not reset.
    QCOMPARE(row.value(0).toString(), QStringLiteral("article"));
    QCOMPARE(row.value(1).toString(), QString(""));
    QCOMPARE(row.value(2).toInt(), 0);
    QCOMPARE(row.value(3).toString(), QStringLiteral("alt"));
    QCOMPARE(row.value(4).toInt(), 1);
    QCOMPARE(TlTest::scalar(db, "SELECT applied_at FROM schema_migrations WHERE version=1").toString(),
             QStringLiteral("2020-01-01 00:00:00"));
    // The one row from before plus seven new ones.
    QCOMPARE(TlTest::scalar(db, "SELECT count(*) FROM schema_migrations").toInt(), 8);
}

void TestDatabaseSetup::legacyCustomersCopied()
{
    QSqlDatabase db = TlTest::openBootstrappedDatabase(QStringLiteral("legacy.sqlite"));
    QVERIFY(db.isOpen());
    QVERIFY(exec(
        db,
        "INSERT INTO customers (customer_number, name, city) VALUES ('K-000001', 'Müller GmbH', 'Kiel')"));
    // business_partners refuses a blank name, as freshFile shows, so this customer cannot be
    // copied.
    QVERIFY(exec(db, "INSERT INTO customers (customer_number, name) VALUES ('K-000002', '   ')"));
    QVERIFY(
        exec(db, "INSERT INTO business_partners (customer_number, name) VALUES ('K-000003', 'Import AG')"));
    // The number is already taken by the partner inserted above, and partner numbers that are
    // filled in must be unique, so this customer cannot be copied either.
    QVERIFY(exec(db, "INSERT INTO customers (customer_number, name) VALUES ('K-000003', 'Doppelt')"));
    const QString name = db.connectionName();
    db = QSqlDatabase();
    TlTest::closeDatabase(name);

    // The next start copies the good row and still starts despite the two bad ones.
    db = TlTest::openBootstrappedDatabase(QStringLiteral("legacy.sqlite"));
    QVERIFY(db.isOpen());
    QSqlQuery query(db);
    // The join keeps only partners that carry a link to their old customer row. The partner
    // inserted directly has none, so exactly one row may come back.
    QVERIFY(query.exec(
        "SELECT b.name, b.city, b.is_customer, b.is_supplier, b.country, b.payment_days, "
        "b.customer_number FROM business_partners b JOIN customers c ON c.id = b.legacy_customer_id"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("Müller GmbH"));
    QCOMPARE(query.value(1).toString(), QStringLiteral("Kiel"));
    QCOMPARE(query.value(2).toInt(), 1);
    QCOMPARE(query.value(3).toInt(), 0);
    QCOMPARE(query.value(4).toString(), QStringLiteral("DE"));
    QCOMPARE(query.value(5).toInt(), 30);
    QCOMPARE(query.value(6).toString(), QStringLiteral("K-000001"));
    QVERIFY(!query.next());
    // The old table keeps its three rows. There are two partners: the one inserted directly and
    // the one that was copied.
    QCOMPARE(TlTest::scalar(db, "SELECT count(*) FROM customers").toInt(), 3);
    QCOMPARE(TlTest::scalar(db, "SELECT count(*) FROM business_partners").toInt(), 2);

    // A third start copies nothing twice.
    const QString again = db.connectionName();
    db = QSqlDatabase();
    TlTest::closeDatabase(again);
    db = TlTest::openBootstrappedDatabase(QStringLiteral("legacy.sqlite"));
    QCOMPARE(TlTest::scalar(db, "SELECT count(*) FROM business_partners").toInt(), 2);
}

void TestDatabaseSetup::failedLadderLeavesNothing()
{
    const QString path = QDir(TlTest::environmentRoot()).filePath(QStringLiteral("broken.sqlite"));
    {
        QSqlDatabase old = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("broken"));
        old.setDatabaseName(path);
        QVERIFY(old.open());
        // A view in the way of a table makes step 4 fail after steps 1 to 3 ran.
        QVERIFY(exec(old, "CREATE VIEW datanorm_catalog AS SELECT 1 AS x"));
        old.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("broken"));
    QString error;
    QSqlDatabase db = TlTest::openBootstrappedDatabase(QStringLiteral("broken.sqlite"), &error);
    // A failed start hands back an invalid handle and a reason, not a half-built database.
    QVERIFY(!db.isValid());
    QVERIFY(!error.isEmpty());
    // A plain connection without the start-up, so the file is seen as the failure left it.
    QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("broken_check"));
    check.setDatabaseName(path);
    QVERIFY(check.open());
    // Zero tables means that the work of steps 1 to 3 is gone as well, so the steps take effect
    // together or not at all. The view that was in the way is not counted, because its type is
    // view.
    QCOMPARE(TlTest::scalar(check, "SELECT count(*) FROM sqlite_master WHERE type='table'").toInt(), 0);
    check.close();
}

void TestDatabaseSetup::openCreatesFolderFromEnvironment()
{
    // Qt builds the data folder from these two names, which is why both appear as directories in
    // the expected path.
    QCoreApplication::setOrganizationName(QStringLiteral("Tolvanis"));
    QCoreApplication::setApplicationName(QStringLiteral("Tolvanis"));
    DatabaseSetup setup;
    QString error;
    QVERIFY2(setup.open(&error), qPrintable(error));
    QCOMPARE(
        setup.databasePath(),
        QDir(TlTest::environmentRoot()).filePath(QStringLiteral("data/Tolvanis/Tolvanis/tolvanis.sqlite")));
    QVERIFY(setup.connectionName().startsWith(QStringLiteral("tolvanis_")));
    QVERIFY(QFile::exists(setup.databasePath()));
}

void TestDatabaseSetup::folderCannotBeCreated()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tolvanis"));
    QCoreApplication::setApplicationName(QStringLiteral("Tolvanis"));
    // The data folder would have to live below a regular file.
    const QString blocker = QDir(TlTest::environmentRoot()).filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker + QStringLiteral("/data")));
    // Asked for while the variable points below the regular file, so this is the folder that the
    // error text must name.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    DatabaseSetup setup;
    QString error;
    const bool opened = setup.open(&error);
    DatabaseSetup quiet;
    const bool openedQuietly = quiet.open(nullptr); // no error text wanted: must not crash
    // Put back before the first check: a failing QVERIFY returns at once and would leave the
    // unusable folder to whatever runs next.
    qputenv("XDG_DATA_HOME", saved);
    QVERIFY(!opened);
    QVERIFY(!openedQuietly);
    // Makes sure that the variable took effect; otherwise the start-up would have been tried on
    // some other folder.
    QVERIFY(folder.startsWith(blocker));
    QCOMPARE(error, QStringLiteral("Datenordner kann nicht angelegt werden: ") + folder);
    // After a failure there is neither a path nor a registered connection left.
    QVERIFY(setup.databasePath().isEmpty());
    QVERIFY(!QSqlDatabase::contains(setup.connectionName()));
}

TL_TEST_MAIN(TestDatabaseSetup)
#include "tst_database_setup.moc"
