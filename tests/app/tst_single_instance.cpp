/*
 * Checks that one instance per edition runs and that a later start hands over to it and ends. The
 * in-process tests build a SingleInstanceGuard on a temporary folder and look at what it leaves
 * there: the lock, a 16-byte block with process id and window handle, and a socket for later
 * starts. The other tests start real processes through Run and follow them by the lines they
 * print, such as "zustand primaer" for the first instance, "zustand spaeter" for a later one and
 * "anfrage" when the first is asked to show itself. Waiting for such a line before the next step
 * keeps the order of the processes fixed.
 */
#include "core/edition.h"
#include "platform/single_instance.h"
#include "tests/support/test_env.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <QtEndian>

#include <memory>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The block file in memory: process id in bytes 0 to 3, the reserved field in 4 to 7 and the
// window handle in 8 to 15, all little-endian.
struct BlockBytes
{
    // Stays false when the file is missing or has the wrong size, which tells an unreadable block
    // from one full of zeros.
    bool ok = false;
    quint32 processId = 0;
    quint32 reserved = 0;
    quint64 windowHandle = 0;
};

BlockBytes readBlockFile(const QString &path)
{
    BlockBytes block;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return block;
    const QByteArray bytes = file.readAll();
    // A file of any other length is not decoded, so the fixed offsets below stay inside the
    // buffer.
    if (bytes.size() != 16)
        return block;
    block.ok = true;
    block.processId = qFromLittleEndian<quint32>(bytes.constData());
    block.reserved = qFromLittleEndian<quint32>(bytes.constData() + 4);
    block.windowHandle = qFromLittleEndian<quint64>(bytes.constData() + 8);
    return block;
}

// Replaces earlier content and reports success only if every byte was accepted; writing an empty
// array counts as success.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QString helperProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/tl_si_helper");
}

// One started process with its collected output; killed when it goes out of scope.
class Run
{
public:
    // Returns without waiting for the process to come up; a failed start shows in the later waits.
    explicit Run(const QString &program, const QStringList &arguments = {})
    {
        process.setProgram(program);
        process.setArguments(arguments);
        process.start();
    }
    // Also covers tests that leave early on a failed check, so no process stays behind holding the
    // lock for the next test.
    ~Run()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(60000);
        }
    }

    // Reads and searches before it looks at the time and the process state. A line from a process
    // that has already ended is therefore still found, and a process that dies without printing it
    // ends the wait early.
    bool waitForLine(const QByteArray &prefix, int timeoutMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (true) {
            collect();
            if (hasLine(prefix))
                return true;
            if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
                return false;
            // The deadline can pass between the check and this call. At least 1 ms is asked for,
            // so the timeout stays positive; a negative one would mean waiting without limit.
            process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        }
    }
    bool hasLine(const QByteArray &prefix) const { return !line(prefix).isNull(); }
    // Gives the first line that starts with the prefix, or a null array if there is none. It
    // searches only what has been collected so far and does not read from the process.
    QByteArray line(const QByteArray &prefix) const
    {
        for (const QByteArray &l : output.split('\n'))
            if (l.startsWith(prefix))
                return l;
        return QByteArray();
    }
    bool finish(int timeoutMs)
    {
        // The state is asked first because waitForFinished returns false for a process that has
        // already ended, which would look like a timeout.
        const bool done = process.state() == QProcess::NotRunning || process.waitForFinished(timeoutMs);
        collect();
        return done;
    }
    // The process gets no chance to clean up, so its files stay as in a real crash. Waiting for
    // the end makes sure that the system has released its locks before the next instance starts.
    void crash()
    {
        process.kill();
        process.waitForFinished(60000);
    }
    // Reading empties the buffer of QProcess, so the text is added to output, where repeated
    // searches can find it.
    void collect() { output += process.readAllStandardOutput(); }

    QProcess process;
    QByteArray output;
};

// Kills a process that is not our child, e.g. a detached grandchild.
struct PidKiller
{
    // Must be above zero before it is used: kill with 0 would hit the test's own process group.
    qint64 pid = 0;
    ~PidKiller()
    {
        if (pid > 0)
            ::kill(pid_t(pid), SIGKILL);
    }
};

// A copy of the helper in its own folder, optionally with the edition flag beside it.
QString copyHelper(const QTemporaryDir &dir)
{
    // The copy gets a folder of its own, so a flag file placed there does not affect the helper
    // used by the other tests. An empty result means that the copy failed.
    const QString target = dir.filePath(QStringLiteral("tl_si_helper"));
    return QFile::copy(helperProgram(), target) ? target : QString();
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void blockAndLeftovers_data();
    void blockAndLeftovers();
    void failures_data();
    void failures();
    void longFolder();
    void secondStartRaisesFirst_data();
    void secondStartRaisesFirst();
    void crashedFirstDoesNotBlock();
    void childOfFirstDoesNotHoldLock();
    void editionFlag_data();
    void editionFlag();
    void editionsRunSideBySide();
    void programStartedTwice();
};

void TestSingleInstance::blockAndLeftovers_data()
{
    QTest::addColumn<bool>("leftovers");
    QTest::newRow("empty folder") << false;
    // A crashed instance left a block naming a live process (init) with a handle, and a dead socket file.
    QTest::newRow("leftovers of a crash") << true;
}

void TestSingleInstance::blockAndLeftovers()
{
    QFETCH(bool, leftovers);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const EditionNames names = editionNames(false);
    const QString blockPath = dir.filePath(SingleInstanceGuard::blockFileName(names));
    const QString socketPath = SingleInstanceGuard::socketPath(names, dir.path());
    if (leftovers) {
        // All three fields are filled with values other than zero, so the checks for zero below
        // can only pass if the guard has rewritten the block.
        QByteArray stale(16, '\0');
        qToLittleEndian<quint32>(1, stale.data());
        qToLittleEndian<quint32>(0xffffffffu, stale.data() + 4);
        qToLittleEndian<quint64>(0xdeadbeefULL, stale.data() + 8);
        QVERIFY(writeFile(blockPath, stale));
        // An ordinary file under the socket's name: nobody listens there, yet the name is taken
        // when the guard wants to use it.
        QVERIFY(writeFile(socketPath, "kein Socket"));
    }

    {
        SingleInstanceGuard guard(names, dir.path());
        QVERIFY2(guard.isPrimary(), qPrintable(guard.failure()));
        QVERIFY(!guard.failed());

        // Before a window is published the block already names this process, with a handle of zero
        // for "no window yet".
        BlockBytes block = readBlockFile(blockPath);
        QVERIFY(block.ok);
        QCOMPARE(block.processId, quint32(::getpid()));
        QCOMPARE(block.reserved, 0u);
        QCOMPARE(block.windowHandle, quint64(0));
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(blockPath).constData(), &info), 0);
        // The mask drops the file type bits and leaves the permissions: the owner may read and
        // write, nobody else has access.
        QCOMPARE(info.st_mode & 0777, mode_t(0600));

        // Declared after the guard and therefore destroyed before it, so the guard outlives the
        // window whose handle it has published.
        QWidget window;
        window.show();
        guard.publishWindow(&window);
        block = readBlockFile(blockPath);
        QVERIFY(window.winId() != 0);
        QCOMPARE(block.windowHandle, quint64(window.winId()));

        QLocalSocket socket;
        // Connecting works only if a listening socket has taken the place of the dead file.
        socket.connectToServer(socketPath);
        QVERIFY(socket.waitForConnected(60000));
    }
    // Gone with the instance: no handle of a destroyed window stays published.
    QCOMPARE(readBlockFile(blockPath).windowHandle, quint64(0));
}

// Each row names the one thing that stands in the guard's way; the test turns the word into a file
// or folder at the matching path.
void TestSingleInstance::failures_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::newRow("no folder") << QString();
    QTest::newRow("folder is a file") << QStringLiteral("folder");
    QTest::newRow("lock name is a folder") << QStringLiteral("lock");
    QTest::newRow("block name is a folder") << QStringLiteral("block");
    // A socket name that cannot be taken: later starts could not reach this instance.
    QTest::newRow("socket name is a folder") << QStringLiteral("socket");
}

void TestSingleInstance::failures()
{
    QFETCH(QString, obstacle);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const EditionNames names = editionNames(false);
    QString folder = dir.path();
    QString obstaclePath;
    if (obstacle.isEmpty()) {
        folder.clear();
    } else if (obstacle == QLatin1String("folder")) {
        folder = dir.filePath(QStringLiteral("laufzeit"));
        QVERIFY(writeFile(folder, "eine Datei"));
        obstaclePath = folder;
    } else if (obstacle == QLatin1String("socket")) {
        obstaclePath = SingleInstanceGuard::socketPath(names, folder);
        // The inner folder keeps the obstacle from being empty, so it cannot be cleared away with
        // a simple remove.
        QVERIFY(QDir().mkpath(obstaclePath + QStringLiteral("/belegt")));
    } else {
        obstaclePath =
            dir.filePath(obstacle == QLatin1String("lock") ? SingleInstanceGuard::lockFileName(names)
                                                           : SingleInstanceGuard::blockFileName(names));
        QVERIFY(QDir().mkdir(obstaclePath));
    }

    SingleInstanceGuard guard(names, folder);
    // Failed and not primary belong together: a guard that could not set itself up must not claim
    // to be the first instance, and it has to give a reason.
    QVERIFY(guard.failed());
    QVERIFY(!guard.isPrimary());
    QVERIFY(!guard.failure().isEmpty());
    // The message must name the file or folder in the way. The row without a folder has no such
    // name to look for.
    if (!obstaclePath.isEmpty())
        QVERIFY2(guard.failure().contains(QFileInfo(obstaclePath).fileName()), qPrintable(guard.failure()));

    if (obstacle == QLatin1String("block") || obstacle == QLatin1String("socket")) {
        // The failed guard must not keep the lock: once the obstacle is gone the next start is first.
        QVERIFY(QDir(obstaclePath).removeRecursively());
        // The failed guard is still alive here, so this start can be first only if the lock was
        // given up at the failure and not in the destructor.
        SingleInstanceGuard next(names, folder);
        QVERIFY2(next.isPrimary(), qPrintable(next.failure()));
    }
}

// A folder whose path leaves no room for a socket address (about 107 bytes) still gives a socket a
// later start can reach, and two such folders do not share it.
void TestSingleInstance::longFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The two parts with their slash add 121 characters to the temporary folder, which is over the
    // limit on its own, whatever the length of that folder.
    const QString longFolder =
        dir.filePath(QString(60, QLatin1Char('l')) + QLatin1Char('/') + QString(60, QLatin1Char('m')));
    const QString otherFolder =
        dir.filePath(QString(60, QLatin1Char('l')) + QLatin1Char('/') + QString(60, QLatin1Char('n')));
    QVERIFY(QDir().mkpath(longFolder) && QDir().mkpath(otherFolder));
    const EditionNames names = editionNames(false);
    const QString socketPath = SingleInstanceGuard::socketPath(names, longFolder);
    // Measured in encoded bytes, because the limit for a socket address counts bytes and not
    // characters.
    QVERIFY(QFile::encodeName(socketPath).size() < 100);
    // The folders differ only in their last part, so a socket name made by cutting the path short
    // would be the same for both.
    QVERIFY(socketPath != SingleInstanceGuard::socketPath(names, otherFolder));
    // Depends on where the system puts temporary folders; with a long path there the check would
    // not apply.
    if (QFile::encodeName(dir.path()).size() < 60) // a short folder keeps its socket
        QVERIFY(SingleInstanceGuard::socketPath(names, dir.path()).startsWith(dir.path()));

    SingleInstanceGuard guard(names, longFolder);
    QVERIFY2(guard.isPrimary(), qPrintable(guard.failure()));
    QWidget window;
    window.show();
    guard.publishWindow(&window);
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    QVERIFY(socket.waitForConnected(60000));
    struct stat info;
    // This looks at the folder around the socket, not at the socket itself. It must be open to the
    // owner alone.
    QCOMPARE(::stat(QFile::encodeName(QFileInfo(socketPath).absolutePath()).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0700));
}

// The rows differ in what the first instance is doing when the second one starts: showing its
// window, minimised, or still without a window.
void TestSingleInstance::secondStartRaisesFirst_data()
{
    QTest::addColumn<QStringList>("firstArguments");
    QTest::addColumn<bool>("waitForWindow");
    QTest::addColumn<bool>("restored");
    QTest::newRow("shown window") << QStringList() << true << false;
    QTest::newRow("minimised window") << QStringList{QStringLiteral("--minimiert")} << true << true;
    // The second start comes while the first still opens its database and has no window yet.
    QTest::newRow("window not yet shown")
        << QStringList{QStringLiteral("--verzoegerung"), QStringLiteral("1500")} << false << false;
}

void TestSingleInstance::secondStartRaisesFirst()
{
    QFETCH(QStringList, firstArguments);
    QFETCH(bool, waitForWindow);
    QFETCH(bool, restored);

    Run first(helperProgram(), firstArguments);
    // The second process must not start earlier, or both would race for the lock and either could
    // become first.
    QVERIFY2(first.waitForLine("zustand primaer", 60000), first.output.constData());
    // In the delayed row the window must not be there yet, otherwise the row would repeat the
    // first one without testing the early request.
    if (waitForWindow)
        QVERIFY(first.waitForLine("fenster veroeffentlicht", 60000));
    else
        QVERIFY(!first.hasLine("fenster veroeffentlicht"));

    Run second(helperProgram());
    // The second start has to end by itself and with code 0, since handing over to the first is a
    // success and not an error.
    QVERIFY(second.finish(60000));
    QVERIFY2(second.hasLine("zustand spaeter Tolvanis"), second.output.constData());
    QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process.exitCode(), 0);

    // Waited for in the delayed row too: a request made before the window exists must not get
    // lost.
    QVERIFY2(first.waitForLine("anfrage", 60000), first.output.constData());
    // hasLine does not read any further, so the restore message has to be in the output by the
    // time the request line has been seen.
    if (restored)
        QVERIFY(first.hasLine("wiederhergestellt"));
    QCOMPARE(first.process.state(), QProcess::Running);
}

void TestSingleInstance::crashedFirstDoesNotBlock()
{
    {
        // Waiting for the published window makes sure that the block, the socket and the lock all
        // exist when the process is killed.
        Run crashed(helperProgram());
        QVERIFY(crashed.waitForLine("fenster veroeffentlicht", 60000));
        crashed.crash();
    }

    // Primary, not a later instance that tries to reach the crashed one and gives up.
    Run next(helperProgram());
    QVERIFY2(next.waitForLine("zustand primaer", 60000), next.output.constData());
    QVERIFY(next.waitForLine("fenster veroeffentlicht", 60000));

    // The crash's block and socket file were replaced: a later start reaches the new instance.
    Run later(helperProgram());
    // Its clean exit and the request line in the other process belong together: the first shows
    // that it gave way, the second that it reached the living instance.
    QVERIFY(later.finish(60000));
    QCOMPARE(later.process.exitCode(), 0);
    QVERIFY(later.hasLine("zustand spaeter"));
    QVERIFY(next.waitForLine("anfrage", 60000));
}

void TestSingleInstance::childOfFirstDoesNotHoldLock()
{
    // Declared outside the block, so the grandchild lives on while the next instance starts and is
    // killed at the end of the test, also after a failed check.
    PidKiller child;
    {
        Run first(helperProgram(), {QStringLiteral("--kind")});
        QVERIFY(first.waitForLine("fenster veroeffentlicht", 60000));
        // Cuts off the five characters of "kind ", so "kind 4711" gives 4711. A missing line turns
        // into 0, which the next check catches.
        child.pid = first.line("kind ").mid(5).toLongLong();
        QVERIFY(child.pid > 0);
        // Signal 0 delivers nothing and just asks whether the process exists, so the child is
        // known to be running when its parent is killed.
        QCOMPARE(::kill(pid_t(child.pid), 0), 0);
        first.crash();
    }
    Run next(helperProgram());
    // Would fail if the child had inherited the lock, because the lock would then outlive the
    // killed parent.
    QVERIFY2(next.waitForLine("zustand primaer", 60000), next.output.constData());
}

void TestSingleInstance::editionFlag_data()
{
    // Only a regular file switches the edition. Its content does not matter, while a folder of the
    // same name changes nothing.
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QByteArray>("application");
    QTest::newRow("no flag") << QString() << QByteArray("Tolvanis");
    QTest::newRow("folder of that name") << QStringLiteral("folder") << QByteArray("Tolvanis");
    QTest::newRow("empty file") << QStringLiteral("empty") << QByteArray("Vennat");
    QTest::newRow("file with content") << QStringLiteral("text") << QByteArray("Vennat");
}

void TestSingleInstance::editionFlag()
{
    QFETCH(QString, flag);
    QFETCH(QByteArray, application);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString program = copyHelper(dir);
    QVERIFY(!program.isEmpty());
    const QString flagPath = dir.filePath(QStringLiteral("lum-vennat.flag"));
    if (flag == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(flagPath));
    else if (flag == QLatin1String("empty"))
        QVERIFY(writeFile(flagPath, QByteArray()));
    else if (flag == QLatin1String("text"))
        QVERIFY(writeFile(flagPath, "nein\n"));

    Run run(program);
    QVERIFY2(run.waitForLine("zustand ", 60000), run.output.constData());
    // The space after the name makes the comparison cover the whole word, so a longer name with
    // the same beginning would not pass.
    QVERIFY2(run.hasLine("zustand primaer " + application + ' '), run.output.constData());
}

void TestSingleInstance::editionsRunSideBySide()
{
    QTemporaryDir workingDir;
    QTemporaryDir vennatDir;
    QVERIFY(workingDir.isValid() && vennatDir.isValid());
    const QString working = copyHelper(workingDir);
    const QString vennat = copyHelper(vennatDir);
    QVERIFY(!working.isEmpty() && !vennat.isEmpty());
    // An empty flag file turns the second copy into the other edition; otherwise the two programs
    // are the same.
    QVERIFY(writeFile(vennatDir.filePath(QStringLiteral("lum-vennat.flag")), QByteArray()));

    Run first(working);
    Run other(vennat);
    // Both must get as far as a published window while the other is running, which would fail if
    // they shared a lock.
    QVERIFY2(first.waitForLine("fenster veroeffentlicht", 60000), first.output.constData());
    QVERIFY2(other.waitForLine("fenster veroeffentlicht", 60000), other.output.constData());
    QVERIFY(first.hasLine("zustand primaer Tolvanis"));
    QVERIFY(other.hasLine("zustand primaer Vennat"));

    // A second start of one edition raises only that edition's window.
    Run secondVennat(vennat);
    QVERIFY(secondVennat.finish(60000));
    QCOMPARE(secondVennat.process.exitCode(), 0);
    QVERIFY(secondVennat.hasLine("zustand spaeter Vennat"));
    QVERIFY(other.waitForLine("anfrage", 60000));
    // The output is read once more before the check, since a request line that has not been
    // collected yet would go unnoticed. The other edition has already reported its request by now.
    first.collect();
    QVERIFY(!first.hasLine("anfrage"));
}

void TestSingleInstance::programStartedTwice()
{
    // This test uses the real program and its standard runtime folder instead of the helper. It is
    // skipped when the program has not been built.
    const QString program =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../tolvanis"));
    if (!QFileInfo(program).isExecutable())
        QSKIP("the program is not built beside the tests");
    const QString blockPath = QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
                                  .filePath(SingleInstanceGuard::blockFileName(editionNames(false)));

    Run first(program);
    // The loop below runs only in the Running state and compares the process id, and both are
    // settled once the process has started.
    QVERIFY(first.process.waitForStarted(60000));
    // The first instance is ready once its main window handle is in the block.
    const QDeadlineTimer deadline(60000);
    BlockBytes block;
    while (!deadline.hasExpired() && first.process.state() == QProcess::Running) {
        block = readBlockFile(blockPath);
        // Comparing the process id rules out a block left by another instance, whose handle would
        // otherwise look like a ready window.
        if (block.ok && block.processId == quint32(first.process.processId()) && block.windowHandle != 0)
            break;
        // Keeps the event loop going during the pause, so QProcess notices if the program ends and
        // the loop can stop early.
        QTest::qWait(100);
    }
    // The loop also ends on timeout or when the program exits, so the conditions are tested again;
    // on failure the program's error output is shown.
    QVERIFY2(block.ok && block.windowHandle != 0 && block.processId == quint32(first.process.processId()),
             first.process.readAllStandardError().constData());

    Run second(program);
    QVERIFY(second.finish(60000));
    QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process.exitCode(), 0);
    // The second start must leave the first one running and not take its place.
    QCOMPARE(first.process.state(), QProcess::Running);
}

TL_TEST_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
