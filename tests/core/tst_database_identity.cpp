/*
 * Builds small SQLite files from statements and checks whether databaseOwner calls them blank, the
 * program's own or foreign. Each case gets a file under a fresh name and a connection that is
 * removed again, so no case sees the tables of another. A file that is no database and one made by
 * tlprobe complete the table.
 */
#include "tests/support/test_env.h"

#include "core/database_identity.h"

#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QUuid>

// Whose database a file is: the test the start and the restore share.
class TestDatabaseIdentity : public QObject
{
    Q_OBJECT

    static QString freshPath()
    {
        return TlTest::environmentRoot() + QStringLiteral("/") + QUuid::createUuid().toString(QUuid::Id128) +
               QStringLiteral(".sqlite");
    }

    // Opens the file, runs the statements and reads the owner; ok=false when it cannot be read.
    static DatabaseOwner ownerOf(const QString &path, const QStringList &statements, bool *ok)
    {
        // A name of its own, because addDatabase replaces an existing connection of the same name.
        const QString name = QUuid::createUuid().toString();
        DatabaseOwner owner = DatabaseOwner::Foreign;
        {
            // Database and query live in this inner block, since removeDatabase must not run while
            // an object still uses the connection.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            // SQLite may read the header only at the first access, so whether the file is readable
            // is taken from databaseOwner below.
            db.open();
            QSqlQuery query(db);
            for (const QString &statement : statements)
                query.exec(statement);
            *ok = databaseOwner(db, &owner);
        }
        QSqlDatabase::removeDatabase(name);
        return owner;
    }

private slots:
    void owners_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<int>("owner");
        const QString ours = QStringLiteral("PRAGMA application_id = %1").arg(kTolvanisApplicationId);
        QTest::newRow("new file") << QStringList() << int(DatabaseOwner::Blank);
        // With the program's id the table names do not matter.
        QTest::newRow("program's id, any table")
            << QStringList{ours, "CREATE TABLE spaeter_neu(id)"} << int(DatabaseOwner::Own);
        QTest::newRow("id 0, known tables")
            << QStringList{"CREATE TABLE items(id INTEGER PRIMARY KEY AUTOINCREMENT)",
                           "CREATE TABLE company(id)", "INSERT INTO items DEFAULT VALUES"}
            << int(DatabaseOwner::Own);
        // An FTS5 table brings shadow tables such as datanorm_search_names_data, which have to be
        // accepted too.
        QTest::newRow("id 0, with the catalogue's search index")
            << QStringList{"CREATE TABLE items(id)",
                           "CREATE VIRTUAL TABLE datanorm_search_names USING fts5(t, tokenize='trigram')",
                           "CREATE TABLE datanorm_search_state(taken_through INTEGER NOT NULL)"}
            << int(DatabaseOwner::Own);
        // One unknown table outweighs the known one beside it.
        QTest::newRow("id 0, a table the program does not know")
            << QStringList{"CREATE TABLE items(id)", "CREATE TABLE wp_posts(id)"}
            << int(DatabaseOwner::Foreign);
        QTest::newRow("another application's id")
            << QStringList{"PRAGMA application_id = 42", "CREATE TABLE items(id)"}
            << int(DatabaseOwner::Foreign);
    }

    void owners()
    {
        QFETCH(QStringList, statements);
        QFETCH(int, owner);
        bool ok = false;
        QCOMPARE(int(ownerOf(freshPath(), statements, &ok)), owner);
        QVERIFY(ok);
    }

    void notAnSqliteFile()
    {
        const QString path = freshPath();
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, 'x'));
        file.close();
        // Starts as true, so the check proves that the call cleared it.
        bool ok = true;
        ownerOf(path, {}, &ok);
        QVERIFY(!ok);
    }

    // Every table today's program creates is known: a database made by it is its own.
    void databaseOfTodaysProgram()
    {
        const QString tlprobe = QCoreApplication::applicationDirPath() + QStringLiteral("/../tlprobe");
        if (!QFileInfo(tlprobe).isExecutable())
            QSKIP("tlprobe is not built beside the tests");
        QProcess probe;
        probe.start(tlprobe, {QStringLiteral("init-db")});
        QVERIFY(probe.waitForFinished(60000));
        QCOMPARE(probe.exitCode(), 0);
        // Trimmed before splitting, as a final line break would make the last piece empty.
        const QString path = QString::fromUtf8(probe.readAllStandardOutput()).trimmed().split('\n').last();
        QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
        bool ok = false;
        QCOMPARE(int(ownerOf(path, {}, &ok)), int(DatabaseOwner::Own));
        QVERIFY(ok);
    }
};

TL_TEST_MAIN(TestDatabaseIdentity)
#include "tst_database_identity.moc"
