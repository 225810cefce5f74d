#include "tests/support/test_env.h"

#include "backup/test_cleanup_backup.h"
#include "core/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QThread>

namespace {

qint64 rowsIn(const QString &path)
{
    const QString name = QStringLiteral("copy_reader");
    qint64 rows = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT COUNT(*) FROM marker")) && query.next())
                rows = query.value(0).toLongLong();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

} // namespace

class TestTestCleanupBackup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void copiesAndChecksTheDatabase();
    void quoteInTheRootFolder();
    void checkNeedsARealCopy_data();
    void checkNeedsARealCopy();
    void failuresKeepWhatWasWritten();

private:
    QSqlDatabase m_db;
};

void TestTestCleanupBackup::initTestCase()
{
    m_db = TlTest::openBootstrappedDatabase(QStringLiteral("live.sqlite"));
    QVERIFY(m_db.isOpen());
    QSqlQuery query(m_db);
    QVERIFY(query.exec(QStringLiteral("CREATE TABLE marker(id INTEGER PRIMARY KEY, text TEXT)")));
    QVERIFY(query.exec(QStringLiteral("INSERT INTO marker(text) VALUES('a'),('b'),('c')")));
}

void TestTestCleanupBackup::copiesAndChecksTheDatabase()
{
    QString first;
    QString error;
    QVERIFY2(backupBeforeTestCleanup(m_db, &first, &error), qPrintable(error));
    const QString root = QDir(dataRootFolder()).filePath(QStringLiteral("Datensicherungen"));
    const QFileInfo copy(first);
    QCOMPARE(copy.fileName(), QStringLiteral("tolvanis_vor_testbereinigung.sqlite"));
    QCOMPARE(copy.absoluteDir().absolutePath(), QDir(root).absoluteFilePath(copy.dir().dirName()));
    QVERIFY2(QRegularExpression(QStringLiteral("^Testrechnungen_\\d{8}_\\d{6}_\\d{3}$"))
                 .match(copy.dir().dirName())
                 .hasMatch(),
             qPrintable(first));
    QCOMPARE(rowsIn(first), 3);

    // Calls within the same second get folders of their own.
    QThread::msleep(5);
    QString second;
    QVERIFY2(backupBeforeTestCleanup(m_db, &second, &error), qPrintable(error));
    QVERIFY(QFileInfo(second).dir() != copy.dir());
    QVERIFY(QFileInfo::exists(first));
}

void TestTestCleanupBackup::quoteInTheRootFolder()
{
    const QString root = QDir(TlTest::environmentRoot()).filePath(QStringLiteral("Kranz's Daten"));
    QString path;
    QString error;
    QVERIFY2(backupBeforeTestCleanupIn(root, m_db, &path, &error), qPrintable(error));
    QVERIFY(path.startsWith(QDir::fromNativeSeparators(root)));
    QCOMPARE(rowsIn(path), 3);
}

void TestTestCleanupBackup::checkNeedsARealCopy_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("create");
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("empty file") << QByteArray() << true;
    QTest::newRow("cut short") << QByteArray("SQLite format 3\0", 16) << true;
    QTest::newRow("not a database") << QByteArray(8192, 'x') << true;
}

// A missing copy must not be created empty by the check and then pass it.
void TestTestCleanupBackup::checkNeedsARealCopy()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, create);
    const QString path = QDir(TlTest::environmentRoot())
                             .filePath(QStringLiteral("check_%1.sqlite")
                                           .arg(QTest::currentDataTag())
                                           .replace(QLatin1Char(' '), QLatin1Char('_')));
    if (create) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    QString error;
    QVERIFY(!verifyTestCleanupCopy(path, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(QFileInfo::exists(path), create);
    QCOMPARE(QFileInfo(path).size(), create ? content.size() : 0);
}

void TestTestCleanupBackup::failuresKeepWhatWasWritten()
{
    // The data root's backup folder is taken by a file: no folder, no copy.
    const QString blocked = QDir(TlTest::environmentRoot()).filePath(QStringLiteral("blocked_root"));
    QDir().mkpath(blocked);
    QFile stub(QDir(blocked).filePath(QStringLiteral("Datensicherungen")));
    QVERIFY(stub.open(QIODevice::WriteOnly));
    stub.close();
    QString path;
    QString error;
    QVERIFY(!backupBeforeTestCleanupIn(blocked, m_db, &path, &error));
    QVERIFY2(error.startsWith(QStringLiteral("Sicherungsordner nicht anlegbar: ") + blocked),
             qPrintable(error));

    // Inside an open transaction SQLite refuses the copy: the folder stays, the path is known.
    QVERIFY(m_db.transaction());
    path.clear();
    error.clear();
    const bool copied = backupBeforeTestCleanup(m_db, &path, &error);
    m_db.rollback();
    QVERIFY(!copied);
    QVERIFY(!path.isEmpty());
    QVERIFY2(error.contains(QStringLiteral("\nSQL: VACUUM INTO '") + path + QLatin1Char('\'')),
             qPrintable(error));
    QVERIFY(QFileInfo(path).dir().exists());
    QVERIFY(!QFileInfo::exists(path));
}

TL_TEST_MAIN(TestTestCleanupBackup)
#include "tst_test_cleanup_backup.moc"
