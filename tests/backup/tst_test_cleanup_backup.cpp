#include "tests/support/test_env.h"

#include "backup/test_cleanup_backup.h"
#include "core/job_leftovers.h"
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
    void failuresLeaveNoFile();
    void nextRunRemovesUnfinishedCopies();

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

void TestTestCleanupBackup::failuresLeaveNoFile()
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

    // Inside an open transaction SQLite refuses the copy: the path is known, nothing stays behind.
    QVERIFY(m_db.transaction());
    path.clear();
    error.clear();
    const bool copied = backupBeforeTestCleanup(m_db, &path, &error);
    m_db.rollback();
    QVERIFY(!copied);
    QVERIFY(!path.isEmpty());
    QVERIFY2(error.contains(QStringLiteral("\nSQL: VACUUM INTO '") + path + QStringLiteral(".unfertig'")),
             qPrintable(error));
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(!QFileInfo::exists(path + QStringLiteral(".unfertig")));
    QVERIFY(!QFileInfo(path).dir().exists());
}

// What killed runs left is removed by the next copy; finished copies and a run still going stay.
void TestTestCleanupBackup::nextRunRemovesUnfinishedCopies()
{
    const QString root = QDir(TlTest::environmentRoot()).filePath(QStringLiteral("leftovers"));
    const QDir backups(QDir(root).filePath(QStringLiteral("Datensicherungen")));
    QString good;
    QString error;
    QVERIFY2(backupBeforeTestCleanupIn(root, m_db, &good, &error), qPrintable(error));
    auto plant = [&](const QString &folder, const QString &name, const QByteArray &bytes) {
        QVERIFY(backups.mkpath(folder));
        QFile file(backups.filePath(folder + QLatin1Char('/') + name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const QString copyName = QStringLiteral("tolvanis_vor_testbereinigung.sqlite");
    plant(QStringLiteral("Testrechnungen_20260101_080000_001"), copyName + QStringLiteral(".unfertig"),
          QByteArray(20000, 'x'));
    plant(QStringLiteral("Testrechnungen_20260101_080000_002"), copyName, QByteArray());
    // An unfinished copy beside the purge log of that run: the log stays.
    plant(QStringLiteral("Testrechnungen_20260101_080000_003"), copyName + QStringLiteral(".unfertig"),
          QByteArray(100, 'x'));
    plant(QStringLiteral("Testrechnungen_20260101_080000_003"),
          QStringLiteral("Geloeschte_Testrechnungen.txt"), "RE-1");
    plant(QStringLiteral("Testrechnungen_20260101_080000_004"), copyName + QStringLiteral(".unfertig"),
          QByteArray(100, 'x'));
    TlJobHold running(backups.filePath(QStringLiteral("Testrechnungen_20260101_080000_004")));
    QVERIFY(running.isHeld());

    QString next;
    QVERIFY2(backupBeforeTestCleanupIn(root, m_db, &next, &error), qPrintable(error));
    QVERIFY(!backups.exists(QStringLiteral("Testrechnungen_20260101_080000_001")));
    QVERIFY(!backups.exists(QStringLiteral("Testrechnungen_20260101_080000_002")));
    QVERIFY(!backups.exists(QStringLiteral("Testrechnungen_20260101_080000_003/") + copyName +
                            QStringLiteral(".unfertig")));
    QVERIFY(
        backups.exists(QStringLiteral("Testrechnungen_20260101_080000_003/Geloeschte_Testrechnungen.txt")));
    QVERIFY(backups.exists(QStringLiteral("Testrechnungen_20260101_080000_004/") + copyName +
                           QStringLiteral(".unfertig")));
    QCOMPARE(rowsIn(good), 3);
    QCOMPARE(rowsIn(next), 3);
    QVERIFY(!QFileInfo::exists(next + QStringLiteral(".unfertig")));
}

TL_TEST_MAIN(TestTestCleanupBackup)
#include "tst_test_cleanup_backup.moc"
