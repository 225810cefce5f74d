// What a killed job leaves under its unfinished name is cleared by the next run of that job; the
// work of a run that is still going is not.

#include "backup/backup_format.h"
#include "backup/backup_writer.h"
#include "core/job_leftovers.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QUuid>

namespace {

QString pathFor(const QString &name)
{
    return QDir(TlTest::environmentRoot()).filePath(name);
}

void makeFolderWithFile(const QString &folder)
{
    QVERIFY(QDir().mkpath(folder));
    QFile file(QDir(folder).filePath(QStringLiteral("tolvanis.sqlite")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("halb");
}

// A job of another process holding its folder: flock(1) takes the same lock the program takes and
// holds it until killed; it says so once it holds it.
class OtherProcessHold
{
public:
    explicit OtherProcessHold(const QString &path)
    {
        // -o: only flock itself holds the lock, not the command it waits for. cat waits for the
        // end of its input, which comes when this side lets go.
        m_process.start(QStringLiteral("flock"),
                        {QStringLiteral("-o"), path, QStringLiteral("sh"), QStringLiteral("-c"),
                         QStringLiteral("echo gesperrt; exec cat")});
    }
    ~OtherProcessHold() { kill(); }
    bool holds()
    {
        if (!m_process.waitForStarted(60000))
            return false;
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(60000))
                return false;
        return m_process.readLine().startsWith("gesperrt");
    }
    void kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        m_process.kill();
        m_process.waitForFinished(60000);
    }

private:
    QProcess m_process;
};

} // namespace

class TestUnfinishedLeftovers : public QObject
{
    Q_OBJECT
private slots:
    void heldWorkStaysUntilItsProcessEnds();
    void backupRemovesFoldersOfKilledRuns();
};

void TestUnfinishedLeftovers::heldWorkStaysUntilItsProcessEnds()
{
    const QString folder = pathFor(QStringLiteral("jobs"));
    const QString running = QDir(folder).filePath(QStringLiteral("TL_Backup_1.unfertig"));
    const QString killed = QDir(folder).filePath(QStringLiteral("TL_Backup_2.unfertig"));
    const QString finished = QDir(folder).filePath(QStringLiteral("TL_Backup_3"));
    makeFolderWithFile(running);
    makeFolderWithFile(killed);
    makeFolderWithFile(finished);

    OtherProcessHold other(killed);
    QVERIFY(other.holds());
    QVERIFY(!TlJobHold(killed).isHeld());
    TlJobHold own(running);
    QVERIFY(own.isHeld());

    QCOMPARE(removeAbandonedJobFiles(folder, {QStringLiteral("*.unfertig")}), 0);
    QVERIFY(QDir(killed).exists());
    QVERIFY(QDir(running).exists());

    other.kill();
    QCOMPARE(removeAbandonedJobFiles(folder, {QStringLiteral("*.unfertig")}), 1);
    QVERIFY(!QDir(killed).exists());
    QVERIFY(QDir(running).exists());
    QVERIFY(QDir(finished).exists());

    own.release();
    QCOMPARE(removeAbandonedJobFiles(folder, {QStringLiteral("*.unfertig")}), 1);
    QVERIFY(!QDir(running).exists());
    QVERIFY(QDir(finished).exists());
}

void TestUnfinishedLeftovers::backupRemovesFoldersOfKilledRuns()
{
    QVERIFY(QDir().mkpath(pathFor(QStringLiteral("daten"))));
    QSqlDatabase db = TlTest::openBootstrappedDatabase(QStringLiteral("daten/tolvanis.sqlite"));
    QVERIFY(db.isOpen());
    const QString location = pathFor(QStringLiteral("Sicherungen"));
    const QString templates = pathFor(QStringLiteral("Vorlagen"));
    QVERIFY(QDir().mkpath(templates));
    const QString killed =
        QDir(location).filePath(QStringLiteral("TL_Backup_20260101_080000_abc123.unfertig"));
    const QString running =
        QDir(location).filePath(QStringLiteral("TL_Backup_20260101_080001_def456.unfertig"));
    const QString foreign = QDir(location).filePath(QStringLiteral("Urlaub.unfertig"));
    makeFolderWithFile(killed);
    makeFolderWithFile(running);
    makeFolderWithFile(foreign);
    TlJobHold stillRunning(running);
    QVERIFY(stillRunning.isHeld());

    const QString target = BackupFormat::newBackupFolderPath(location);
    bool ok = false;
    QString error;
    // Backups run on a worker thread in the program; so here.
    std::unique_ptr<QThread> thread(QThread::create([&] {
        ok = createBackup(db.databaseName(), location, target,
                          QUuid::createUuid().toString(QUuid::WithoutBraces), templates, &error);
    }));
    thread->start();
    thread->wait();
    QVERIFY2(ok, qPrintable(error));
    QVERIFY(QDir(target).exists());
    QVERIFY(!QDir(killed).exists());
    QVERIFY(QDir(running).exists());
    // Only the backup's own names: a folder of the user is no leftover.
    QVERIFY(QDir(foreign).exists());
}

TL_TEST_MAIN(TestUnfinishedLeftovers)
#include "tst_unfinished_leftovers.moc"
