/*
 * Builds data folders as a running or killed restore would leave them and checks what the start
 * does with them. The restore is played by ExclusiveHold, which takes the lock file, or by marker,
 * draft and staging files written by hand. The in-process tests then pass a RestoreLock to
 * guardDataFolderAtStart and compare its answer with the lock state, the recorded prompts and the
 * files on disk. Each of them works in a fresh folder, so no lock or file carries over. The last
 * test checks tlprobe from outside, as a separate process, by its exit code and error output.
 */
#include "tests/support/test_env.h"
#include "tests/support/test_files.h"

#include "app/restore_at_start.h"
#include "core/restore_lock.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QUuid>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// The start's look at the data folder before the database opens, and tlprobe's refusal while a
// restore holds the folder.
namespace {

// The restore script's hold on the folder: the lock file taken exclusively.
class ExclusiveHold
{
public:
    // Never waits and never throws: if the file cannot be opened or someone else has the lock, the
    // object exists without a hold. Callers must ask held() before relying on it.
    explicit ExclusiveHold(const QString &folder)
    {
        // O_CREAT makes the lock file but not its folder, so the folder has to exist first.
        QDir().mkpath(folder);
        m_fd = ::open(QFile::encodeName(QDir(folder).filePath(QLatin1String(kRestoreLockName))).constData(),
                      O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // flock belongs to the open file and not to the process, so this hold conflicts with a
        // RestoreLock in the same test program just as a separate script would. LOCK_NB makes a
        // taken lock fail at once instead of hanging the test.
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(m_fd);
            // Back to -1, so that held() reports false and the destructor does not close the
            // descriptor a second time.
            m_fd = -1;
        }
    }
    // Closing the descriptor also gives up the lock, so the hold lasts exactly as long as the
    // object's scope.
    ~ExclusiveHold()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace

class TestRestoreAtStart : public QObject
{
    Q_OBJECT

    QString m_script;

    static QString freshFolder()
    {
        // The random id keeps folders of different tests apart, also when an earlier run left some
        // behind.
        const QString path = TlTest::environmentRoot() + QStringLiteral("/daten_") +
                             QUuid::createUuid().toString(QUuid::Id128);
        QDir().mkpath(path);
        return path;
    }

    static QString tlprobe()
    {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/../tlprobe");
    }

    // Runs tlprobe to its end and returns its exit code, or -1 if it does not finish within 60
    // seconds; in that case neither output string is touched. Standard output is handed over only
    // when the caller asks for it.
    static int runProbe(QString *errorOutput, QString *output = nullptr)
    {
        QProcess probe;
        probe.start(tlprobe(), {QStringLiteral("init-db")});
        if (!probe.waitForFinished(60000))
            return -1;
        *errorOutput = QString::fromUtf8(probe.readAllStandardError());
        if (output)
            *output = QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
        return probe.exitCode();
    }

private slots:
    void initTestCase()
    {
        // The script is expected one folder above the test program. A failure here makes Qt Test
        // skip all the tests, rather than letting them run with a path that leads nowhere.
        m_script = QCoreApplication::applicationDirPath() + QStringLiteral("/../wiederherstellen_v58.sh");
        QVERIFY2(QFileInfo(m_script).isFile(), qPrintable(m_script));
    }

    // Runs before each test, so that checks for shown or absent prompts see only what the current
    // test caused.
    void init() { TlTest::resetPrompts(); }

    void refusedWhileARestoreRuns()
    {
        const QString data = freshFolder();
        // Taken before the guard is called and kept until the test returns, so the guard meets a
        // folder that is in use.
        ExclusiveHold restore(data);
        QVERIFY(restore.held());
        RestoreLock lock(data);
        QVERIFY(!guardDataFolderAtStart(data, m_script, &lock));
        // A refused start must not leave the caller with a lock.
        QVERIFY(!lock.isHeld());
        QVERIFY2(TlTest::wasShown(QStringLiteral("critical"), QStringLiteral("Wiederherstellung"),
                                  QStringLiteral("Eine Wiederherstellung läuft gerade.")),
                 qPrintable(TlTest::shownPrompts().join('\n')));
        // Refusal has to come before anything creates a database in the folder.
        QVERIFY(!QFileInfo::exists(QDir(data).filePath(QStringLiteral("tolvanis.sqlite"))));
    }

    void plainStartHoldsTheLock()
    {
        const QString data = freshFolder();
        RestoreLock lock(data);
        QVERIFY(guardDataFolderAtStart(data, m_script, &lock));
        QVERIFY(lock.isHeld());
        QVERIFY(TlTest::shownPrompts().isEmpty());
        // While the program runs, the script cannot take the folder.
        QVERIFY(!ExclusiveHold(data).held());
        // The same attempt as above now succeeds, which shows that the lock was what stopped it.
        // The temporary hold ends with its own statement.
        lock.release();
        QVERIFY(ExclusiveHold(data).held());
    }

    // Killed between the two renames: new receipts live, the new database still in the staging folder.
    // The start finishes the swap and says where the data from before are.
    void interruptedSwapFinishedAtStart()
    {
        const QString data = freshFolder();
        const QDir dir(data);
        const QString stage = QStringLiteral(".wiederherstellung.Kx81Qa");
        const QString fallback = QStringLiteral("Rückfallsicherungen/Rückfall_20260101_120000");
        // The old database is still in place while the receipts are already the new ones; the old
        // receipts wait in the staging folder under the suffix .bisher.
        TlTest::writeFile(dir.filePath(QStringLiteral("tolvanis.sqlite")), "alte Datenbank");
        TlTest::writeFile(dir.filePath(QStringLiteral("Eingangsbelege/neu.pdf")), "neuer Beleg");
        TlTest::writeFile(dir.filePath(stage + QStringLiteral("/tolvanis.sqlite")), "neue Datenbank");
        TlTest::writeFile(dir.filePath(stage + QStringLiteral("/Eingangsbelege.bisher/alt.pdf")),
                          "alter Beleg");
        TlTest::writeFile(dir.filePath(fallback + QStringLiteral("/tolvanis.sqlite")), "alte Datenbank");
        // The marker has one key=value line for the staging folder and one for the fallback, both
        // relative to the data folder. This is what lets the start find the two again.
        TlTest::writeFile(dir.filePath(QLatin1String(kRestoreMarkerName)),
                          "stage=" + stage.toUtf8() + "\nfallback=" + fallback.toUtf8() + "\n");

        RestoreLock lock(data);
        QVERIFY(guardDataFolderAtStart(data, m_script, &lock));
        QVERIFY(lock.isHeld());
        QVERIFY2(
            TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Wiederherstellung"),
                             QStringLiteral("Eine unterbrochene Wiederherstellung wurde abgeschlossen.")),
            qPrintable(TlTest::shownPrompts().join('\n')));
        // The message must name the full path of the fallback, because that is where the user
        // finds the earlier data.
        QVERIFY(TlTest::wasShown(QStringLiteral("information"), QString(), dir.filePath(fallback)));
        QCOMPARE(TlTest::readFile(dir.filePath(QStringLiteral("tolvanis.sqlite"))),
                 QByteArray("neue Datenbank"));
        QCOMPARE(TlTest::readFile(dir.filePath(QStringLiteral("Eingangsbelege/neu.pdf"))),
                 QByteArray("neuer Beleg"));
        // The staging folder and the marker must both be gone, or the next start would take the
        // finished swap for an interrupted one.
        QVERIFY(!QFileInfo::exists(dir.filePath(stage)));
        QVERIFY(!hasRestoreLeftovers(data));
    }

    // A marker draft means the restore was killed before its swap: the start removes it, but only
    // while it holds the folder, never under a restore that is writing its marker.
    void markerDraftRemovedUnderTheLock()
    {
        const QString data = freshFolder();
        const QString draft =
            QDir(data).filePath(QLatin1String(kRestoreMarkerName) + QLatin1String(kRestoreMarkerDraftSuffix));
        TlTest::writeFile(draft, "stage=.wiederherstellung.Ab12Cd\n");
        {
            // First round: the folder is held, so the guard refuses and the draft must survive.
            // Leaving the block frees the folder for the second round.
            ExclusiveHold restore(data);
            QVERIFY(restore.held());
            RestoreLock lock(data);
            QVERIFY(!guardDataFolderAtStart(data, m_script, &lock));
            QVERIFY(QFileInfo::exists(draft));
        }
        // The refusal above showed a prompt; without this reset the check for a silent start at
        // the end would fail.
        TlTest::resetPrompts();
        RestoreLock lock(data);
        QVERIFY(guardDataFolderAtStart(data, m_script, &lock));
        QVERIFY(lock.isHeld());
        QVERIFY(!QFileInfo::exists(draft));
        QVERIFY2(TlTest::shownPrompts().isEmpty(), qPrintable(TlTest::shownPrompts().join('\n')));
    }

    void unsettledLeftoversStopTheStart()
    {
        const QString data = freshFolder();
        // The staging path leads out of the data folder and no such restore exists, so the guard
        // must refuse instead of acting on it.
        TlTest::writeFile(QDir(data).filePath(QLatin1String(kRestoreMarkerName)), "stage=../anderswo\n");
        RestoreLock lock(data);
        QVERIFY(!guardDataFolderAtStart(data, m_script, &lock));
        QVERIFY(TlTest::wasShown(QStringLiteral("critical"), QStringLiteral("Wiederherstellung"),
                                 QStringLiteral("ließ sich nicht abschließen")));
        // The prompt must also point to the log, not just report the failure.
        QVERIFY(TlTest::wasShown(QStringLiteral("critical"), QString(), QStringLiteral("Protokoll")));
    }

    void tlprobeRefusedWhileARestoreRuns()
    {
        // tlprobe is a separate build target, so its absence skips this test instead of failing
        // it.
        if (!QFileInfo(tlprobe()).isExecutable())
            QSKIP("tlprobe is not built beside the tests");
        QString errors;
        QString output;
        // A first run without obstacles has to succeed; it also tells the test which data folder
        // tlprobe uses.
        QCOMPARE(runProbe(&errors, &output), 0);
        // The last line of the output is taken as a file path and cut to its folder. The output
        // was trimmed before, so a closing line break does not leave an empty last entry.
        const QString data = QFileInfo(output.split('\n').last()).absolutePath();
        {
            ExclusiveHold restore(data);
            QVERIFY(restore.held());
            QCOMPARE(runProbe(&errors), 1);
            QVERIFY2(errors.contains(QStringLiteral("Eine Wiederherstellung läuft gerade.")),
                     qPrintable(errors));
        }
        // The hold is gone by now, so this refusal comes from the marker alone and carries a
        // different message.
        TlTest::writeFile(QDir(data).filePath(QLatin1String(kRestoreMarkerName)),
                          "stage=.wiederherstellung.x\n");
        QCOMPARE(runProbe(&errors), 1);
        QVERIFY2(errors.contains(QStringLiteral("Eine Wiederherstellung wurde unterbrochen.")),
                 qPrintable(errors));
        // With the marker removed the same command works again, so neither refusal left anything
        // behind that blocks the folder.
        QVERIFY(QFile::remove(QDir(data).filePath(QLatin1String(kRestoreMarkerName))));
        QCOMPARE(runProbe(&errors), 0);
    }
};

TL_TEST_MAIN(TestRestoreAtStart)
#include "tst_restore_at_start.moc"
