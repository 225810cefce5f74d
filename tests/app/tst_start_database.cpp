// The start-up takes only the program's own database: its own mark, a file of an earlier version,
// a blank or half-built file. Anything else is refused with the file named, byte for byte unchanged.

#include "app/database_setup.h"
#include "core/database_identity.h"
#include "core/db_util.h"
#include "datanorm/dn_central_groups.h"
#include "datanorm/dn_run_log.h"
#include "incoming/incoming_store.h"
#include "masterdata/company_schema.h"
#include "masterdata/letter_salutation.h"
#include "masterdata/tax_periods.h"
#include "sales/invoice_issue.h"
#include "sales/invoice_schema.h"
#include "sales/offer_schema.h"
#include "tests/support/test_env.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>

#include <unistd.h>

namespace {

// Each test picks its own file or folder name under this one root, so a database left by one test
// cannot influence another.
QString pathFor(const QString &name)
{
    return QDir(TlTest::environmentRoot()).filePath(name);
}

// Gives the SHA-256 of the whole content as hex text, so a change of a single byte shows. A file
// that cannot be opened yields an empty array.
QByteArray hashOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// Runs statements on a plain connection, as another program or an earlier version would.
void prepareFile(const QString &path, const QStringList &statements)
{
    // The connection name comes from the file name up to its first dot: half_empty_file.sqlite
    // gives prepare_half_empty_file. A named connection leaves Qt's default connection alone. A
    // failing QVERIFY returns from this helper only; the calling test runs on, already marked as
    // failed.
    const QString name = QStringLiteral("prepare_") + QFileInfo(path).baseName();
    {
        // The inner block ends the life of the handle and its queries before removeDatabase(),
        // which otherwise warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        for (const QString &statement : statements) {
            QSqlQuery query(db);
            QVERIFY2(query.exec(statement),
                     qPrintable(statement + QLatin1Char('\n') + query.lastError().text()));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Reads through a short-lived connection of its own, after the setup under test has returned. If
// the file cannot be opened the result is an invalid QVariant, which toLongLong() turns into 0 and
// toString() into an empty string, so the comparisons in the tests fail rather than pass.
QVariant valueIn(const QString &path, const QString &sql)
{
    const QString name = QStringLiteral("read_") + QFileInfo(path).baseName();
    QVariant value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Read-only, so that the check neither creates a missing file nor writes to the one it
        // examines. The option takes effect only when set before open().
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open())
            value = TlTest::scalar(db, sql);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return value;
}

// Every call builds a fresh DatabaseSetup that is gone on return, so two calls in a row stand for
// two separate starts of the program.
bool openSetup(const QString &path, QString *error)
{
    DatabaseSetup setup;
    return setup.openFile(path, error);
}

// Every table the program's features create on first use, as a database of today's version has them.
void createFeatureTables(QSqlDatabase db)
{
    // The handle comes in by value, but copies of a QSqlDatabase share one connection, so the
    // tables land in the caller's file. A feature that gains a table needs its call here, or the
    // takeover test will not cover it.
    QString error;
    IncomingFailure incoming;
    QVERIFY2(ensureCompanySchema(db, &error), qPrintable(error));
    QVERIFY2(createTaxPeriodTable(db, &error), qPrintable(error));
    QVERIFY2(ensureLetterSalutationTable(db, &error), qPrintable(error));
    QVERIFY2(ensureOfferSchema(db, &error), qPrintable(error));
    QVERIFY2(ensureInvoiceSchema(db, &error), qPrintable(error));
    QVERIFY2(ensureSmallBusinessSnapshotSchema(db, &error), qPrintable(error));
    QVERIFY2(ensureInvoiceXRechnungTable(db, &error), qPrintable(error));
    QVERIFY2(ensureDatanormRunSchema(db, &error), qPrintable(error));
    QVERIFY2(createCentralItemGroupTables(db, &error), qPrintable(error));
    QVERIFY2(createIncomingSchema(db, &incoming), qPrintable(incoming.text));
}

} // namespace

class TestStartDatabase : public QObject
{
    Q_OBJECT
private slots:
    void newDatabaseIsMarkedBeforeItsFirstTable();
    void databaseOfTodaysVersionIsTakenOver();
    void blankOrHalfBuiltFileIsAccepted_data();
    void blankOrHalfBuiltFileIsAccepted();
    void foreignFileIsRefusedUnchanged_data();
    void foreignFileIsRefusedUnchanged();
    void readOnlyDataFolderIsReported();
};

void TestStartDatabase::newDatabaseIsMarkedBeforeItsFirstTable()
{
    // No file exists under this name yet, so the start has to create it.
    const QString path = pathFor(QStringLiteral("new.sqlite"));
    QString error;
    QVERIFY2(openSetup(path, &error), qPrintable(error));
    // SQLite gives a new file the application id 0, so a match proves that the start wrote the
    // mark. The cast to qint64 gives both sides the one type QCOMPARE asks for.
    QCOMPARE(valueIn(path, QStringLiteral("PRAGMA application_id")).toLongLong(),
             qint64(kTolvanisApplicationId));
    QCOMPARE(valueIn(path, QStringLiteral("SELECT MAX(version) FROM schema_migrations")).toInt(),
             kBaseSchemaStep);
}

// Written by the version before the mark: every table of the program, application id 0.
void TestStartDatabase::databaseOfTodaysVersionIsTakenOver()
{
    const QString path = pathFor(QStringLiteral("today.sqlite"));
    {
        // The helper takes the bare name while the later steps use path; both have to lead to the
        // same file, or the start would be tested on a new one.
        QSqlDatabase db = TlTest::openBootstrappedDatabase(QStringLiteral("today.sqlite"));
        QVERIFY(db.isOpen());
        createFeatureTables(db);
        // The row is a witness that the takeover keeps the content. Setting the id back to 0 makes
        // the file look like one that never had a mark.
        QVERIFY(runStatements(db, {QStringLiteral("INSERT INTO business_partners(name) VALUES('Anna Bau')"),
                                   QStringLiteral("PRAGMA application_id = 0")}));
        QSqlQuery tables(db);
        // The filter leaves out the tables SQLite keeps for itself, such as sqlite_sequence, which
        // no list of the program's own tables needs to name.
        QVERIFY(tables.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT "
                                           "LIKE 'sqlite_%'")));
        // The list the start and the restore both go by must know every table the program makes.
        while (tables.next())
            QVERIFY2(knownTolvanisTables().contains(tables.value(0).toString()),
                     qPrintable(tables.value(0).toString()));
        // The query and the handle let go of the connection before it is closed. The name is
        // copied first, because an empty QSqlDatabase no longer knows it.
        tables = QSqlQuery();
        const QString connection = db.connectionName();
        db = QSqlDatabase();
        TlTest::closeDatabase(connection);
    }
    QString error;
    QVERIFY2(openSetup(path, &error), qPrintable(error));
    QCOMPARE(valueIn(path, QStringLiteral("PRAGMA application_id")).toLongLong(),
             qint64(kTolvanisApplicationId));
    QCOMPARE(valueIn(path, QStringLiteral("SELECT name FROM business_partners")).toString(),
             QStringLiteral("Anna Bau"));
}

void TestStartDatabase::blankOrHalfBuiltFileIsAccepted_data()
{
    QTest::addColumn<QStringList>("statements"); // empty: a file of 0 bytes
    QTest::newRow("empty file") << QStringList();
    // Merely opening a connection leaves a file of 0 bytes. These statements make SQLite write its
    // header, so this row covers a valid database without tables, unlike the row above.
    QTest::newRow("SQLite file without tables")
        << QStringList{QStringLiteral("PRAGMA user_version = 0"), QStringLiteral("VACUUM")};
    // A first start killed after its first tables (earlier versions built them step by step).
    QTest::newRow("first tables only") << QStringList{
        QStringLiteral("CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, applied_at "
                       "TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)"),
        QStringLiteral("CREATE TABLE company (id INTEGER PRIMARY KEY CHECK(id=1), name TEXT NOT "
                       "NULL DEFAULT '', street TEXT NOT NULL DEFAULT '', zip TEXT NOT NULL "
                       "DEFAULT '', city TEXT NOT NULL DEFAULT '')")};
    // Here schema_migrations is missing altogether, so the table's name is all that speaks for the
    // file. The start has to accept it and build the base around it.
    QTest::newRow("a feature table without the base")
        << QStringList{QStringLiteral("CREATE TABLE tl_briefanrede_v42 (partner_id INTEGER PRIMARY KEY, "
                                      "anrede TEXT)")};
}

void TestStartDatabase::blankOrHalfBuiltFileIsAccepted()
{
    QFETCH(QStringList, statements);
    // The row's tag becomes part of the name, with underscores for spaces: "empty file" gives
    // half_empty_file.sqlite. Each row thus works on a file of its own.
    const QString path =
        pathFor(QStringLiteral("half_%1.sqlite").arg(QTest::currentDataTag()).replace(' ', '_'));
    if (statements.isEmpty()) {
        // Opening for writing creates the file, and nothing is written to it. The QFile closes at
        // the end of the block, before the start opens the path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        prepareFile(path, statements);
    }
    QString error;
    QVERIFY2(openSetup(path, &error), qPrintable(error));
    QCOMPARE(valueIn(path, QStringLiteral("PRAGMA application_id")).toLongLong(),
             qint64(kTolvanisApplicationId));
    // All eight steps have to be recorded, whatever the file held before. In the row "first tables
    // only", schema_migrations exists but is empty, so even the steps whose tables are partly
    // there must end up in the list.
    QCOMPARE(valueIn(path, QStringLiteral("SELECT group_concat(version) FROM schema_migrations")).toString(),
             QStringLiteral("1,2,3,4,5,6,7,8"));
    // Marked once, accepted again.
    QVERIFY2(openSetup(path, &error), qPrintable(error));
}

void TestStartDatabase::foreignFileIsRefusedUnchanged_data()
{
    QTest::addColumn<QStringList>("statements"); // empty: the bytes below
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    const QString notOwn = QStringLiteral("ist keine Tolvanis-Datenbank");
    QTest::newRow("another program's tables")
        << QStringList{QStringLiteral("CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT)"),
                       QStringLiteral("INSERT INTO moz_places(url) VALUES('https://example.org')")}
        << QByteArray() << notOwn;
    // One table the program does not know is enough for a refusal, even beside a name it uses
    // itself.
    QTest::newRow("known and unknown tables")
        << QStringList{QStringLiteral("CREATE TABLE items (id INTEGER PRIMARY KEY, sku TEXT)"),
                       QStringLiteral("CREATE TABLE rezepte (id INTEGER PRIMARY KEY, titel TEXT)")}
        << QByteArray() << notOwn;
    // An id that is neither 0 nor the program's own marks the file as another program's.
    QTest::newRow("another program's id")
        << QStringList{QStringLiteral("PRAGMA application_id = 1179796516"),
                       QStringLiteral("CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT)")}
        << QByteArray() << notOwn;
    // The counterpart to the accepted file without tables: both are empty, and only the id tells
    // them apart.
    QTest::newRow("another program's id, no tables")
        << QStringList{QStringLiteral("PRAGMA application_id = 1179796516"), QStringLiteral("VACUUM")}
        << QByteArray() << notOwn;
    // 19 bytes repeated 400 times make 7600 bytes without an SQLite header. Only a file of 0 bytes
    // counts as blank; other content has to be refused.
    QTest::newRow("no SQLite file") << QStringList() << QByteArray("Kundenliste;Kassel\n").repeated(400)
                                    << notOwn;
    // The mark is right, but step 9 lies beyond the eight steps this version records. The message
    // has to name the highest step, 9, not the number of rows, which is 3.
    QTest::newRow("newer version")
        << QStringList{QStringLiteral("PRAGMA application_id = %1").arg(kTolvanisApplicationId),
                       QStringLiteral(
                           "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, applied_at "
                           "TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)"),
                       QStringLiteral("INSERT INTO schema_migrations(version) VALUES(1),(8),(9)")}
        << QByteArray() << QStringLiteral("stammt aus einer neueren Tolvanis-Version (Stand 9");
    // The id stays 0 here, so the refusal has to come from schema_migrations alone.
    QTest::newRow("newer version without the mark")
        << QStringList{QStringLiteral(
                           "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, applied_at "
                           "TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)"),
                       QStringLiteral("INSERT INTO schema_migrations(version) VALUES(12)")}
        << QByteArray() << QStringLiteral("stammt aus einer neueren Tolvanis-Version (Stand 12");
}

void TestStartDatabase::foreignFileIsRefusedUnchanged()
{
    QFETCH(QStringList, statements);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    // A folder for each row, so that the listing below shows nothing but the database and whatever
    // a start leaves beside it.
    const QString folder =
        pathFor(QStringLiteral("foreign_%1").arg(QTest::currentDataTag()).replace(' ', '_'));
    QVERIFY(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(QStringLiteral("tolvanis.sqlite"));
    if (statements.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    } else {
        // The file has the same name in every row, and so does the helper's connection; that works
        // because the helper removes the connection each time.
        prepareFile(path, statements);
    }
    const QByteArray before = hashOf(path);
    // Hidden entries count too: a journal, a backup copy or a lock file left behind would lengthen
    // the list.
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    // The second round shows that the first refusal left nothing behind that would change the
    // answer.
    for (int start = 0; start < 2; ++start) {
        QString error;
        QVERIFY(!openSetup(path, &error));
        QVERIFY2(error.contains(message), qPrintable(error));
        QVERIFY2(error.contains(path), qPrintable(error));
        QCOMPARE(hashOf(path), before);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entries);
    }
}

// No journal could be written beside the database: the start says so instead of failing later.
void TestStartDatabase::readOnlyDataFolderIsReported()
{
    const QString folder = pathFor(QStringLiteral("read_only"));
    const QString path = QDir(folder).filePath(QStringLiteral("tolvanis.sqlite"));
    QVERIFY(QDir().mkpath(folder));
    QString error;
    // The first start runs while the folder is still writable and leaves a valid database, so the
    // later refusal can only come from the folder.
    QVERIFY2(openSetup(path, &error), qPrintable(error));
    const QByteArray before = hashOf(path);

    // Without the write permission no file can be created in the folder, though the database
    // itself stays writable. The execute permission stays, since without it the file could not be
    // reached at all.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    bool immutable = false;
    QFile probe(QDir(folder).filePath(QStringLiteral("probe")));
    if (probe.open(QIODevice::WriteOnly)) {
        // Permissions do not bind root; the immutable flag does, where the file system has it.
        probe.close();
        probe.remove();
        // execute() returns the exit code, or a negative value if chattr cannot be started;
        // anything but 0 counts as no flag set.
        immutable = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder}) == 0;
        // With the flag set, the probe is tried once more, because only a failed open proves that
        // the folder is really locked.
        if (!immutable || probe.open(QIODevice::WriteOnly)) {
            probe.close();
            probe.remove();
            if (immutable)
                QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder});
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("This user can write into any folder and the file system has no immutable flag.");
        }
    }
    // The result is kept instead of checked at once: a failing QVERIFY would leave the function
    // with the folder still locked, and the clean-up could not delete it. The flag has to go
    // first, as permissions cannot be changed while it is set.
    const bool refused = !openSetup(path, &error);
    if (immutable)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder});
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(refused);
    // The message has to open with the folder, not the database file, because the folder is what
    // the user must put right.
    QVERIFY2(error.startsWith(QStringLiteral("Im Datenordner %1 kann nicht geschrieben werden.").arg(folder)),
             qPrintable(error));
    QCOMPARE(hashOf(path), before);
}

TL_TEST_MAIN(TestStartDatabase)
#include "tst_start_database.moc"
