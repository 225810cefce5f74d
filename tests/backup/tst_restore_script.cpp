/*
 * Runs the restore shell script as a real process on throwaway folders and judges it by exit code,
 * log text, database contents and a byte-for-byte comparison of folder trees. One backup is made
 * by the program's own writer and read into memory; tests write copies of it, damage them where
 * wanted and aim the script at newly filled live data. Exit code 0 means done, 1 refused or
 * undone, 2 a wrong call, and the helpers turn a killed run into -1. Kills and pauses at a chosen
 * moment come from small replacements for mv, cp and sync placed first on PATH. Where the program
 * has checks or constants of its own, tests hold them against the script's so that the two cannot
 * drift apart.
 */
#include "tests/support/test_env.h"
#include "tests/support/test_files.h"

#include "backup/backup_check.h"
#include "backup/backup_format.h"
#include "backup/backup_writer.h"
#include "core/database_identity.h"
#include "core/restore_lock.h"
#include "output/template_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>

#include <functional>

// The restore script run for real against temporary data folders and backups.
namespace {

using Tree = QMap<QString, QByteArray>;

// Every file below the folder with its bytes; links are listed by their target text.
Tree snapshot(const QString &folder, const std::function<bool(const QString &)> &skip = {})
{
    Tree tree;
    // Hidden is needed because staging folders begin with a dot, and System so that links with no
    // target are listed as well. Subdirectories without FollowSymlinks means that a linked folder
    // is listed but not entered, so nothing outside the folder gets into the tree.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString relative = QDir(folder).relativeFilePath(path);
        if (skip && skip(relative))
            continue;
        // isFile() looks through a link at its target, so the link test has to come first. Folders
        // are kept under a key with a trailing slash and no bytes: an empty folder that appears or
        // vanishes then changes the tree too, and a folder key cannot be mistaken for an empty
        // file.
        if (info.isSymLink())
            tree.insert(relative, "-> " + info.symLinkTarget().toUtf8());
        else if (info.isFile())
            tree.insert(relative, TlTest::readFile(path));
        else
            tree.insert(relative + QLatin1Char('/'), QByteArray());
    }
    return tree;
}

// What a run adds beside the data: its log, the fallback copies and the lock file.
bool isLogOrFallback(const QString &relative)
{
    // The fallback prefix has no slash, so it covers the folder itself as well as what lies below
    // it. Staging folders and the restore marker are deliberately not in this list: a comparison
    // that uses this filter fails when one of them is left behind.
    return (relative.startsWith(QLatin1String("Wiederherstellung_")) &&
            relative.endsWith(QLatin1String(".log"))) ||
           relative.startsWith(QStringLiteral("Rückfallsicherungen")) ||
           relative == QLatin1String(kRestoreLockName);
}

// Keys keep the Eingangsbelege/ prefix, so the receipts of a backup, a data folder and a fallback
// copy compare directly. Folder keys are dropped; only files and links count.
Tree receiptsOf(const Tree &tree)
{
    Tree receipts;
    for (auto it = tree.cbegin(); it != tree.cend(); ++it)
        if (it.key().startsWith(QLatin1String("Eingangsbelege/")) && !it.key().endsWith(QLatin1Char('/')))
            receipts.insert(it.key(), it.value());
    return receipts;
}

// Builds a database with one table and one row whose text tells later which database is in place.
// The path must be new, since CREATE TABLE fails on a file that already has the table. A failed
// QVERIFY returns from this helper only, and the calling test runs on with the failure recorded.
void makeDatabase(const QString &path, const QString &note)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("PRAGMA application_id = %1").arg(kTolvanisApplicationId)));
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE notiz(text TEXT)")));
        QVERIFY(query.prepare(QStringLiteral("INSERT INTO notiz(text) VALUES(?)")));
        query.addBindValue(note);
        QVERIFY(query.exec());
    }
    // Qt wants no QSqlDatabase or QSqlQuery object left on a connection when it is removed. That
    // is why the work sits in its own block, which has destroyed both by now; the random
    // connection name keeps calls from meeting on one connection.
    QSqlDatabase::removeDatabase(name);
}

// Returns the text of the first row, or an empty string when the file cannot be opened or has no
// such table. A comparison with "alt" or "neu" therefore fails on a broken database instead of
// stopping the test run.
QString noteIn(const QString &path)
{
    const QString name = QUuid::createUuid().toString();
    QString note;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Opened for writing, SQLite would create a file that does not exist, and the check itself
        // would change the folder under test.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            // This constructor runs the statement at once. After an error next() returns false, so
            // a missing table leaves the note empty.
            QSqlQuery query(QStringLiteral("SELECT text FROM notiz"), db);
            if (query.next())
                note = query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return note;
}

QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Lets a test change the manifest in one callback. The callback gets the top-level object and the
// file list separately; the list is a copy, so it has to be inserted again after the edit, and it
// overwrites whatever the callback may have put under "files" in the object.
void editManifest(const QString &backup, const std::function<void(QJsonObject &, QJsonArray &)> &edit)
{
    const QString path = QDir(backup).filePath(QStringLiteral("manifest.json"));
    QJsonObject object = QJsonDocument::fromJson(TlTest::readFile(path)).object();
    QJsonArray files = object.value(QStringLiteral("files")).toArray();
    edit(object, files);
    object.insert(QStringLiteral("files"), files);
    TlTest::writeFile(path, QJsonDocument(object).toJson());
}

// Describes the given bytes and not the file on disk, so a test can list a file correctly or make
// list and file disagree. The size goes in as a double because JSON has only one kind of number.
QJsonObject entryFor(const QString &path, const QByteArray &bytes)
{
    QJsonObject entry;
    entry.insert(QStringLiteral("path"), path);
    entry.insert(QStringLiteral("size"), double(bytes.size()));
    entry.insert(QStringLiteral("sha256"), sha256(bytes));
    return entry;
}

// The first answer of a statement on a read-only connection; empty when the file gives none.
QString answerOf(const QString &path, const QString &statement)
{
    const QString name = QUuid::createUuid().toString();
    // Numbers come back as text too, so callers compare with strings such as "2001" or convert
    // with toInt().
    QString answer;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(statement, db);
            if (query.next())
                answer = query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return answer;
}

// The bytes of a database file built by the statements, for backups that hold something else.
QByteArray databaseBytes(const QString &folder, const QStringList &statements)
{
    // The random file name lets several databases be built in one folder without the statements of
    // one meeting the tables of another. A statement that fails only gives a warning; the bytes of
    // whatever was built up to the end are still returned.
    const QString path = QDir(folder).filePath(QUuid::createUuid().toString(QUuid::Id128) + ".sqlite");
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            for (const QString &statement : statements)
                if (!query.exec(statement))
                    qWarning("%s", qPrintable(statement));
        }
    }
    QSqlDatabase::removeDatabase(name);
    return TlTest::readFile(path);
}

// Swaps the database of a backup copy and renews its size and checksum in the manifest, so that
// the checksum test passes and a later check has to judge the contents. It relies on the database
// being entry 0 of the file list, as the row without a database entry does too.
void replaceDatabase(const QString &backup, const QByteArray &bytes)
{
    TlTest::writeFile(QDir(backup).filePath(QStringLiteral("tolvanis.sqlite")), bytes);
    editManifest(backup, [&](QJsonObject &, QJsonArray &files) {
        files.replace(0, entryFor(QStringLiteral("tolvanis.sqlite"), bytes));
    });
}

// The names begin with a dot, so without QDir::Hidden they would not be listed and the check would
// pass whatever was left.
bool hasStagingLeft(const QString &data)
{
    return !QDir(data)
                .entryList({QStringLiteral(".wiederherstellung*")}, QDir::AllEntries | QDir::Hidden)
                .isEmpty();
}

// A process id that no longer runs.
qint64 endedProcessId()
{
    QProcess process;
    process.start(QStringLiteral("true"), {});
    process.waitForStarted(60000);
    // The id has to be read before the second wait, because QProcess reports 0 once it knows that
    // the process has ended. The wait after it also collects the ended child; until then its id
    // would still be present in the process table.
    const qint64 pid = process.processId();
    process.waitForFinished(60000);
    return pid;
}

} // namespace

// initTestCase has to succeed first: it sets the script path and the backup tree, which the other
// methods only read. Working folders carry a random part in their names and are filled anew, so
// test rows do not depend on each other and can run alone. The helpers build on one another:
// startProcess starts either form of the call, finish turns its end into a number, and runScript
// and runResume join the two for tests that need not look at the data in between.
class TestRestoreScript : public QObject
{
    Q_OBJECT

    QString m_root;
    QString m_script;
    QString m_backup; // the pristine backup; each test works on a copy
    // The bytes of m_backup, read once. Copies are written from here, and restored files are
    // compared with it, so a test that damages its copy cannot change the expected values.
    Tree m_backupTree;

    // Eight characters of a random id keep folders of the same name apart, for example those of
    // the rows of one test. Some callers pass names with a space in them, so paths with spaces
    // reach the script in ordinary runs too.
    QString freshFolder(const QString &name)
    {
        const QString path = QDir(m_root).filePath(name + QLatin1Char('_') +
                                                   QUuid::createUuid().toString(QUuid::Id128).left(8));
        QDir().mkpath(path);
        return path;
    }

    QString copyOfBackup()
    {
        const QString copy = freshFolder(QStringLiteral("Sicherung Kopie"));
        copyBackupTo(copy);
        return copy;
    }

    // Writes files only, so an empty folder in the backup would not be carried over. The target
    // folder need not exist beforehand: trailingNewlinesKept passes one that is first made by
    // these writes.
    void copyBackupTo(const QString &copy)
    {
        for (auto it = m_backupTree.cbegin(); it != m_backupTree.cend(); ++it)
            if (!it.key().endsWith(QLatin1Char('/')))
                TlTest::writeFile(QDir(copy).filePath(it.key()), it.value());
    }

    // The receipts have other names than those in the backup, and the note defaults to "alt" where
    // the backup says "neu". A mixture of old and new data therefore shows in the file names as
    // well as in the database.
    void fillLiveData(const QString &data, const QString &note = QStringLiteral("alt"))
    {
        makeDatabase(QDir(data).filePath(QStringLiteral("tolvanis.sqlite")), note);
        TlTest::writeFile(QDir(data).filePath(QStringLiteral("Eingangsbelege/alt.pdf")), "alter Beleg");
        TlTest::writeFile(QDir(data).filePath(QStringLiteral("Eingangsbelege/2025/alt2.pdf")),
                          "noch ein alter");
    }

    // The live data the restore is to replace.
    QString liveData()
    {
        const QString data = freshFolder(QStringLiteral("Live Daten"));
        fillLiveData(data);
        return data;
    }

    // Stand-ins for commands the script calls, first on its PATH.
    QProcessEnvironment withTools(const QMap<QString, QByteArray> &tools)
    {
        const QString folder = freshFolder(QStringLiteral("Werkzeuge"));
        for (auto it = tools.cbegin(); it != tools.cend(); ++it) {
            const QString path = QDir(folder).filePath(it.key());
            TlTest::writeFile(path, it.value());
            // The search along PATH passes over files that may not be executed, and the real
            // command would run instead.
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // Holds PATH alone; startProcess lays it over the system environment. The old PATH follows
        // the tool folder, so commands without a replacement are found as usual.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), folder + QLatin1Char(':') + qEnvironmentVariable("PATH"));
        return environment;
    }

    // mv that, asked to put a file in place of the live database (or of another name in the data
    // folder), kills the script first ("kill") or just fails ("fail"): by default the moment between
    // the receipts' rename and the database's.
    QProcessEnvironment mvThat(const QByteArray &action, const QByteArray &target = "tolvanis.sqlite")
    {
        const QByteArray realMv = QStandardPaths::findExecutable(QStringLiteral("mv")).toUtf8();
        return withTools(
            {{QStringLiteral("mv"),
              "#!/bin/sh\nfor last; do :; done\ncase \"$last\" in\n*/" + target + ")\n" +
                  (action == "kill" ? QByteArray("    kill -9 \"$PPID\"\n    sleep 1\n") : QByteArray()) +
                  "    exit 1 ;;\nesac\nexec " + realMv + " \"$@\"\n"}});
    }

    // Starts the script and returns at once. The process belongs to the test object, but callers
    // are expected to pass it to finish or delete it themselves.
    QProcess *startProcess(const QStringList &arguments, const QString &data,
                           const QProcessEnvironment &extra = {}, int waitLimit = 30)
    {
        auto *process = new QProcess(this);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TOLVANIS_WIEDERHERSTELLUNG_WARTEZEIT"),
                           QString::number(waitLimit));
        // Inserted last, so its entries win over the system's: this is how a changed PATH or a
        // shorter limit reaches the script.
        environment.insert(extra);
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(data);
        // The script is an argument of the shell, so it runs without needing execute permission of
        // its own.
        process->start(QStringLiteral("/bin/sh"), QStringList{m_script} + arguments);
        return process;
    }

    // The restore form of the call, which does not wait for the end. Tests that look at the data
    // while the script is at work use it directly; the others go through runScript.
    QProcess *startScript(const QString &backup, const QString &data, qint64 pid, int waitLimit = 30,
                          const QProcessEnvironment &extra = {})
    {
        return startProcess({QStringLiteral("-BackupPath"), backup, QStringLiteral("-DataPath"), data,
                             QStringLiteral("-WaitForPid"), QString::number(pid)},
                            data, extra, waitLimit);
    }

    // Returns the exit code, or -1 when the script was ended by a signal or is not done after two
    // minutes, so tests can tell a kill from a refusal. Only standard output is handed back. The
    // process is deleted here, which also ends one that still runs; the pointer must not be used
    // afterwards.
    static int finish(QProcess *process, QString *output = nullptr)
    {
        const bool finished = process->waitForFinished(120000);
        const int code = finished && process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
        if (output)
            *output = QString::fromUtf8(process->readAllStandardOutput());
        delete process;
        return code;
    }

    int runScript(const QString &backup, const QString &data, qint64 pid, int waitLimit = 30,
                  const QProcessEnvironment &extra = {})
    {
        return finish(startScript(backup, data, pid, waitLimit, extra));
    }

    // The second form, as the program calls it at start.
    int runResume(const QString &data, QString *output, const QProcessEnvironment &extra = {})
    {
        // There is no process id to wait for in this form. Tests read what it has to say from
        // standard output, whereas they read the messages of a restore from the log in the data
        // folder.
        return finish(
            startProcess({QStringLiteral("-Resume"), QStringLiteral("-DataPath"), data}, data, extra),
            output);
    }

    // A restore killed between the receipts' rename and the database's.
    void killInTheSwap(const QString &backup, const QString &data)
    {
        // The result -1 shows that the script died of the signal and did not merely report an
        // error. The marker and the staging folder must then both be there: they are what a later
        // run works from, and without them the tests that follow would not be looking at an
        // interrupted swap.
        QCOMPARE(runScript(backup, data, endedProcessId(), 30, mvThat("kill")), -1);
        QVERIFY(QFileInfo::exists(QDir(data).filePath(QLatin1String(kRestoreMarkerName))));
        QVERIFY(hasStagingLeft(data));
    }

    // Sorted by name, the last log is taken as the newest, which matters when a folder has seen
    // two runs. Without a log the text is empty, so a search for a message fails normally.
    static QString logOf(const QString &data)
    {
        const QStringList logs =
            QDir(data).entryList({QStringLiteral("Wiederherstellung_*.log")}, QDir::Files, QDir::Name);
        return logs.isEmpty() ? QString()
                              : QString::fromUtf8(TlTest::readFile(QDir(data).filePath(logs.last())));
    }

    // Returns full paths, and an empty list when no fallback folder exists. Unfinished copies
    // ending in .unfertig are listed too; killedFallbackCopyNeverLooksWhole counts on that.
    static QStringList fallbacks(const QString &data)
    {
        QStringList folders;
        const QDir root(QDir(data).filePath(QStringLiteral("Rückfallsicherungen")));
        for (const QString &name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            folders << root.filePath(name);
        return folders;
    }

private slots:
    void initTestCase()
    {
        m_root = TlTest::environmentRoot();
        // The script is expected one level above the folder of the test program. The check after
        // it makes a wrong build layout fail here, with the path shown, instead of in each test.
        m_script = QDir(QCoreApplication::applicationDirPath())
                       .filePath(QStringLiteral("../wiederherstellen_v58.sh"));
        QVERIFY2(QFileInfo(m_script).isFile(), qPrintable(m_script));

        const QString source = freshFolder(QStringLiteral("Quelle"));
        const QString database = QDir(source).filePath(QStringLiteral("tolvanis.sqlite"));
        makeDatabase(database, QStringLiteral("neu"));
        // The three receipts cover a file in a subfolder, one directly in Eingangsbelege and one
        // with a space in its name, so the plain successful restore already has to cope with all
        // of these.
        TlTest::writeFile(QDir(source).filePath(QStringLiteral("Eingangsbelege/2026/b.pdf")), "Beleg B");
        TlTest::writeFile(QDir(source).filePath(QStringLiteral("Eingangsbelege/c.pdf")), "Beleg C");
        TlTest::writeFile(QDir(source).filePath(QStringLiteral("Eingangsbelege/mit Leerzeichen.pdf")),
                          "Beleg D");
        const QString location = freshFolder(QStringLiteral("Sicherungen"));
        const QString target = BackupFormat::newBackupFolderPath(location);
        QString error;
        QVERIFY2(
            createBackup(database, location, target, QStringLiteral("skript"), templatesFolderPath(), &error),
            qPrintable(error));
        m_backup = target;
        m_backupTree = snapshot(m_backup);
        // Guards the expected values themselves: if the backup had left out a receipt, the later
        // comparisons with this tree would accept a restore that lacks it too.
        QCOMPARE(receiptsOf(m_backupTree).size(), 3);
    }

    void goodBackupRestored()
    {
        const QString backup = copyOfBackup();
        const QString data = liveData();
        // Taken before the run, because the fallback copy has to match this state and the live
        // folder no longer shows it afterwards.
        const Tree before = snapshot(data);
        QCOMPARE(runScript(backup, data, endedProcessId()), 0);

        const QString log = logOf(data);
        QVERIFY2(log.contains(QStringLiteral("Wiederherstellung abgeschlossen.")), qPrintable(log));
        const Tree after = snapshot(data, isLogOrFallback);
        // The bytes are compared and not just the note, so the script has to put the file in place
        // as it is.
        QCOMPARE(after.value(QStringLiteral("tolvanis.sqlite")),
                 m_backupTree.value(QStringLiteral("tolvanis.sqlite")));
        // The whole maps must be equal, so alt.pdf and 2025/alt2.pdf have to be gone: the receipts
        // are replaced, not merged with the old ones.
        QCOMPARE(receiptsOf(after), receiptsOf(m_backupTree));
        QCOMPARE(noteIn(QDir(data).filePath(QStringLiteral("tolvanis.sqlite"))), QStringLiteral("neu"));
        QVERIFY(QDir(data)
                    .entryList({QStringLiteral(".wiederherstellung.*")}, QDir::AllEntries | QDir::Hidden)
                    .isEmpty());

        // Exactly one fallback copy, and it holds the old note and the old receipts, those in
        // subfolders included.
        const QStringList copies = fallbacks(data);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(noteIn(QDir(copies.first()).filePath(QStringLiteral("tolvanis.sqlite"))),
                 QStringLiteral("alt"));
        QCOMPARE(receiptsOf(snapshot(copies.first())), receiptsOf(before));
    }

    void damagedLiveDatabaseKeptRaw()
    {
        const QString backup = copyOfBackup();
        const QString data = liveData();
        const QString live = QDir(data).filePath(QStringLiteral("tolvanis.sqlite"));
        // Neither the database nor the journal can be read by SQLite now. That must not stop a
        // restore, since a broken database is a likely reason for wanting one; the script warns
        // and keeps the raw files.
        TlTest::writeFile(live, "kein SQLite mehr");
        TlTest::writeFile(live + QStringLiteral("-journal"), "altes Journal");
        QCOMPARE(runScript(backup, data, endedProcessId()), 0);

        QCOMPARE(TlTest::readFile(live), m_backupTree.value(QStringLiteral("tolvanis.sqlite")));
        // SQLite ties a journal to its database by name alone. An old one left beside the restored
        // file could be taken for that file's own and be played back into it.
        QVERIFY(!QFileInfo::exists(live + QStringLiteral("-journal")));
        QVERIFY(logOf(data).contains(QStringLiteral("WARNUNG")));
        const QStringList copies = fallbacks(data);
        QCOMPARE(copies.size(), 1);
        // The copy must have the damaged bytes unchanged, and the journal has to go with it,
        // because the two belong together for any attempt at rescue.
        QCOMPARE(TlTest::readFile(QDir(copies.first()).filePath(QStringLiteral("tolvanis.sqlite"))),
                 QByteArray("kein SQLite mehr"));
        QCOMPARE(TlTest::readFile(QDir(copies.first()).filePath(QStringLiteral("tolvanis.sqlite-journal"))),
                 QByteArray("altes Journal"));
    }

    void refusedBackupLeavesDataUnchanged_data()
    {
        // The first column picks the branch that damages the copy, the second is text that must
        // appear in the log. Exit code 1 alone would not do: a backup refused by some other rule
        // would pass as well.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("logPart");
        QTest::newRow("tampered receipt") << "tampered receipt"
                                          << "Prüfsummen der Sicherung stimmen nicht";
        QTest::newRow("size differs") << "size differs"
                                      << "Größe stimmt nicht";
        QTest::newRow("path escaping the folder") << "escaping path"
                                                  << "Unsicherer Pfad";
        QTest::newRow("device name") << "device name"
                                     << "Unsicherer Pfad";
        QTest::newRow("receipt is a link") << "receipt link"
                                           << "Keine reguläre Datei";
        QTest::newRow("folder is a link") << "folder link"
                                          << "Verknüpfung im Pfad";
        QTest::newRow("foreign prefix") << "foreign prefix"
                                        << "gehört nicht in manifest.json";
        QTest::newRow("other format") << "other format"
                                      << "kein gültiges Verzeichnis";
        QTest::newRow("no database entry") << "no database entry"
                                           << "nennt keine tolvanis.sqlite";
        QTest::newRow("same path twice in other case") << "case duplicate"
                                                       << "mehrfach";
        QTest::newRow("NUL in a path") << "nul"
                                       << "Steuerzeichen";
        QTest::newRow("damaged database") << "damaged database"
                                          << "Integritätsprüfung";
        QTest::newRow("empty database") << "empty database"
                                        << "leer oder zu klein (0 Bytes)";
        QTest::newRow("no SQLite file") << "no sqlite"
                                        << "keine SQLite-Datenbank";
        QTest::newRow("another program's database") << "unknown table"
                                                    << "keine Tolvanis-Datenbank";
        QTest::newRow("another application id") << "other id"
                                                << "keine Tolvanis-Datenbank";
        QTest::newRow("database without tables") << "blank database"
                                                 << "enthält keine Tabellen";
        QTest::newRow("tab in a receipt name") << "tab"
                                               << "Steuerzeichen";
        QTest::newRow("line feed in a receipt name") << "line feed"
                                                     << "Steuerzeichen";
        QTest::newRow("link to a folder inside") << "inner link"
                                                 << "Verknüpfung im Pfad";
    }

    void refusedBackupLeavesDataUnchanged()
    {
        // Each branch spoils one thing and keeps the rest of the backup consistent, usually by
        // listing the new file with its true size and checksum. The rule under test is then the
        // one that has to refuse.
        QFETCH(QString, damage);
        QFETCH(QString, logPart);
        const QString backup = copyOfBackup();
        const QDir folder(backup);
        const QString outside = freshFolder(QStringLiteral("Draussen"));
        if (damage == QLatin1String("tampered receipt")) {
            // "Beleg X" is 7 bytes long, just like "Beleg C", so the size still fits and only the
            // checksum can show the change.
            TlTest::writeFile(folder.filePath(QStringLiteral("Eingangsbelege/c.pdf")), "Beleg X");
        } else if (damage == QLatin1String("size differs")) {
            // 16 bytes where the manifest says 7, which the size alone gives away.
            TlTest::writeFile(folder.filePath(QStringLiteral("Eingangsbelege/c.pdf")), "Beleg C und mehr");
        } else if (damage == QLatin1String("escaping path")) {
            // A well-listed file two folders up: only the path rule stops it.
            const QString name = QFileInfo(outside).fileName() + QStringLiteral("/x.pdf");
            // The backup copy lies directly in m_root, so Eingangsbelege/../../ leads from the
            // copy up to m_root and on to the file written here. It exists and its entry is
            // correct.
            TlTest::writeFile(QDir(m_root).filePath(name), "fremd");
            editManifest(backup, [&](QJsonObject &, QJsonArray &files) {
                files.append(entryFor(QStringLiteral("Eingangsbelege/../../") + name, "fremd"));
            });
        } else if (damage == QLatin1String("device name")) {
            // Windows reserves COM with a superscript digit just as it does COM3, whatever the
            // extension. Here it is an ordinary file, so the name has to be refused by rule.
            TlTest::writeFile(folder.filePath(QStringLiteral("Eingangsbelege/com³.pdf")), "g");
            editManifest(backup, [&](QJsonObject &, QJsonArray &files) {
                files.append(entryFor(QStringLiteral("Eingangsbelege/com³.pdf"), "g"));
            });
        } else if (damage == QLatin1String("receipt link")) {
            const QString target = QDir(outside).filePath(QStringLiteral("c.pdf"));
            // The same bytes as the listed receipt, so reading through the link gives the right
            // size and checksum.
            TlTest::writeFile(target, "Beleg C");
            QVERIFY(QFile::remove(folder.filePath(QStringLiteral("Eingangsbelege/c.pdf"))));
            QVERIFY(QFile::link(target, folder.filePath(QStringLiteral("Eingangsbelege/c.pdf"))));
        } else if (damage == QLatin1String("folder link")) {
            TlTest::writeFile(QDir(outside).filePath(QStringLiteral("b.pdf")), "Beleg B");
            QVERIFY(QDir(folder.filePath(QStringLiteral("Eingangsbelege/2026"))).removeRecursively());
            // Eingangsbelege/2026/b.pdf still leads to a regular file with the listed bytes; the
            // link is one step earlier in the path.
            QVERIFY(QFile::link(outside, folder.filePath(QStringLiteral("Eingangsbelege/2026"))));
        } else if (damage == QLatin1String("foreign prefix")) {
            TlTest::writeFile(folder.filePath(QStringLiteral("Zusatzdateien/fremd.txt")), "z");
            editManifest(backup, [&](QJsonObject &, QJsonArray &files) {
                files.append(entryFor(QStringLiteral("Zusatzdateien/fremd.txt"), "z"));
            });
        } else if (damage == QLatin1String("other format")) {
            editManifest(backup, [](QJsonObject &object, QJsonArray &) {
                object.insert(QStringLiteral("format"), QStringLiteral("Tolvanis-Backup-Zusatzdateien-1"));
            });
        } else if (damage == QLatin1String("no database entry")) {
            // The file itself stays in the backup. Only its entry is taken out, so the script may
            // not rely on finding the file there.
            editManifest(backup, [](QJsonObject &, QJsonArray &files) { files.removeAt(0); });
        } else if (damage == QLatin1String("case duplicate")) {
            // Two files here, but one and the same on a file system that ignores case, where one
            // would overwrite the other on restore. The test itself needs a temporary folder that
            // tells them apart.
            TlTest::writeFile(folder.filePath(QStringLiteral("Eingangsbelege/D.pdf")), "d1");
            TlTest::writeFile(folder.filePath(QStringLiteral("Eingangsbelege/d.pdf")), "d2");
            editManifest(backup, [&](QJsonObject &, QJsonArray &files) {
                files.append(entryFor(QStringLiteral("Eingangsbelege/D.pdf"), "d1"));
                files.append(entryFor(QStringLiteral("Eingangsbelege/d.pdf"), "d2"));
            });
        } else if (damage == QLatin1String("nul")) {
            // Read up to the NUL, this would name the listed c.pdf and pass every other rule.
            editManifest(backup, [&](QJsonObject &, QJsonArray &files) {
                // The entry is searched for by its path, since its place in the list is not fixed.
                // Size and checksum are left alone and still fit c.pdf.
                for (qsizetype i = 0; i < files.size(); ++i) {
                    QJsonObject entry = files.at(i).toObject();
                    if (entry.value(QStringLiteral("path")).toString() ==
                        QLatin1String("Eingangsbelege/c.pdf")) {
                        entry.insert(QStringLiteral("path"), QStringLiteral("Eingangsbelege/c.pdf") +
                                                                 QChar(0) + QStringLiteral("/../x"));
                        files.replace(i, entry);
                    }
                }
            });
        } else if (damage == QLatin1String("empty database")) {
            replaceDatabase(backup, QByteArray());
        } else if (damage == QLatin1String("no sqlite")) {
            // Long enough not to be refused as too small, so the missing SQLite header has to be
            // what the script reports.
            replaceDatabase(backup, QByteArray(8192, 'x'));
        } else if (damage == QLatin1String("unknown table")) {
            // No application id is set, so it stays 0 as in databases of earlier versions, and the
            // table names have to decide.
            replaceDatabase(backup, databaseBytes(outside, {QStringLiteral("CREATE TABLE items(id)"),
                                                            QStringLiteral("CREATE TABLE wp_posts(id)")}));
        } else if (damage == QLatin1String("other id")) {
            replaceDatabase(backup, databaseBytes(outside, {QStringLiteral("PRAGMA application_id = 42"),
                                                            QStringLiteral("CREATE TABLE items(id)")}));
        } else if (damage == QLatin1String("blank database")) {
            // Setting user_version makes SQLite write the first page. The result is a real
            // database file without tables, which is a different case from the file of 0 bytes
            // above.
            replaceDatabase(backup, databaseBytes(outside, {QStringLiteral("PRAGMA user_version = 7")}));
        } else if (damage == QLatin1String("tab") || damage == QLatin1String("line feed")) {
            const QString name = QStringLiteral("Eingangsbelege/a") +
                                 (damage == QLatin1String("tab") ? QChar('\t') : QChar('\n')) +
                                 QStringLiteral("b.pdf");
            TlTest::writeFile(folder.filePath(name), "Beleg");
            editManifest(backup,
                         [&](QJsonObject &, QJsonArray &files) { files.append(entryFor(name, "Beleg")); });
        } else if (damage == QLatin1String("inner link")) {
            // The link stays inside the backup, so only a test of every folder on the way finds it.
            QVERIFY(QDir(folder.filePath(QStringLiteral("Eingangsbelege/2026")))
                        .rename(folder.filePath(QStringLiteral("Eingangsbelege/2026")),
                                folder.filePath(QStringLiteral("Eingangsbelege/echt"))));
            // The target is relative, so Eingangsbelege/2026/b.pdf still reaches the untouched
            // file in Eingangsbelege/echt, and size and checksum are right.
            QVERIFY(
                QFile::link(QStringLiteral("echt"), folder.filePath(QStringLiteral("Eingangsbelege/2026"))));
        } else if (damage == QLatin1String("damaged database")) {
            // Listed correctly and its schema page intact, so only the integrity check can tell.
            QByteArray bytes = TlTest::readFile(folder.filePath(QStringLiteral("tolvanis.sqlite")));
            // With SQLite's default page size of 4096 the first page holds header and schema, and
            // the table's rows begin on the second. In a file of 8192 bytes, bytes 4096 to 8191
            // become x while the length stays the same. Without a second page there would be
            // nothing to damage, hence the check.
            QVERIFY(bytes.size() > 4096);
            bytes.replace(4096, bytes.size() - 4096, QByteArray(bytes.size() - 4096, 'x'));
            TlTest::writeFile(folder.filePath(QStringLiteral("tolvanis.sqlite")), bytes);
            editManifest(backup, [&](QJsonObject &, QJsonArray &files) {
                files.replace(0, entryFor(QStringLiteral("tolvanis.sqlite"), bytes));
            });
        }

        const QString data = liveData();
        // Taken after the backup was damaged and before any check runs, so a change made by the
        // program's checks would be noticed as well as one made by the script.
        const Tree before = snapshot(data);
        // The program's own checks refuse it too, before it quits for the script.
        int verified = 0;
        QString error;
        QVERIFY(!checkBackupForRestore(backup, data, &verified, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!inspectBackupFolder(backup, templatesFolderPath(), false).ok);

        QCOMPARE(runScript(backup, data, endedProcessId()), 1);
        const QString log = logOf(data);
        QVERIFY2(log.contains(logPart), qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("Die bisherigen Daten sind unverändert.")));
        // Folders and hidden names are compared too, so a leftover staging folder or marker fails
        // the test just as a changed receipt does.
        QCOMPARE(snapshot(data, isLogOrFallback), before);
    }

    // A database with every table the program knows and application id 0, as earlier versions wrote it:
    // the script's list of tables and the program's agree.
    void databaseOfEarlierVersionAccepted()
    {
        const QString backup = copyOfBackup();
        QStringList statements;
        // INTEGER PRIMARY KEY without AUTOINCREMENT makes SQLite add no sqlite_sequence table. The
        // count at the end can therefore be compared directly with the number of known tables.
        for (const QString &table : knownTolvanisTables())
            statements << QStringLiteral("CREATE TABLE %1(id INTEGER PRIMARY KEY)").arg(table);
        replaceDatabase(backup, databaseBytes(freshFolder(QStringLiteral("Bau")), statements));
        const QString data = liveData();
        int verified = 0;
        QString error;
        QVERIFY2(checkBackupForRestore(backup, data, &verified, &error), qPrintable(error));
        QCOMPARE(runScript(backup, data, endedProcessId()), 0);
        QCOMPARE(answerOf(QDir(data).filePath(QStringLiteral("tolvanis.sqlite")),
                          QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'"))
                     .toInt(),
                 knownTolvanisTables().size());
    }

    // The schema step of the backup's database: one newer than this program knows would keep the
    // program from starting once restored.
    void schemaStepOfTheBackup_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<int>("refusedStep"); // 0: restored
        // Rows with this statement carry the program's id; the unmarked row leaves it out, so the
        // schema step has to be looked at for databases with id 0 as well.
        const QString mark = QStringLiteral("PRAGMA application_id = %1").arg(kTolvanisApplicationId);
        const QString steps = QStringLiteral("CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, "
                                             "applied_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)");
        QStringList known;
        for (int step = 1; step <= kBaseSchemaStep; ++step)
            known << QString::number(step);
        // Joined with "),(" the list closes and opens its own brackets: steps 1, 2 and 3 give
        // VALUES(1),(2),(3).
        const QString upToKnown = QStringLiteral("INSERT INTO schema_migrations(version) VALUES(%1)")
                                      .arg(known.join(QStringLiteral("),(")));
        // The first step beyond the known one, together with the row at the known step, fixes the
        // limit exactly: equal is accepted, one more is refused.
        QTest::newRow("newer schema")
            << QStringList{mark, steps, upToKnown,
                           QStringLiteral("INSERT INTO schema_migrations(version) VALUES(%1)")
                               .arg(kBaseSchemaStep + 1)}
            << kBaseSchemaStep + 1;
        // The table has the single row 40, so the refusal has to name the version and not the
        // number of rows. 40 must stay above kBaseSchemaStep, or this row expects the wrong
        // result.
        QTest::newRow("newer schema, unmarked")
            << QStringList{steps, QStringLiteral("INSERT INTO schema_migrations(version) VALUES(40)")} << 40;
        QTest::newRow("at the known step") << QStringList{mark, steps, upToKnown} << 0;
        // A database without the table has no step to compare and is restored, judged by its id
        // and table names alone.
        QTest::newRow("without schema_migrations")
            << QStringList{mark, QStringLiteral("CREATE TABLE customers(id INTEGER PRIMARY KEY, name TEXT)")}
            << 0;
    }

    void schemaStepOfTheBackup()
    {
        QFETCH(QStringList, statements);
        QFETCH(int, refusedStep);
        const QString backup = copyOfBackup();
        const QByteArray database = databaseBytes(freshFolder(QStringLiteral("Stand")), statements);
        replaceDatabase(backup, database);
        const QString data = liveData();
        const Tree before = snapshot(data);

        int verified = 0;
        QString error;
        // All three answers are collected before any is judged. The program's check has to come
        // before the script, which replaces the data it is asked about.
        const bool checked = checkBackupForRestore(backup, data, &verified, &error);
        const BackupInspection inspection = inspectBackupFolder(backup, templatesFolderPath(), false);
        const int code = runScript(backup, data, endedProcessId());
        const QString log = logOf(data);
        if (refusedStep == 0) {
            QVERIFY2(checked, qPrintable(error));
            QVERIFY2(inspection.ok, qPrintable(inspection.error));
            QCOMPARE(code, 0);
            QCOMPARE(TlTest::readFile(QDir(data).filePath(QStringLiteral("tolvanis.sqlite"))), database);
            return;
        }
        // The expected text comes from the program's own function, so its two checks have to give
        // the very same message, with the same path and step.
        const QString refusal =
            newerSchemaText(QDir(backup).absoluteFilePath(QStringLiteral("tolvanis.sqlite")), refusedStep);
        QVERIFY(!checked);
        QCOMPARE(error, refusal);
        QCOMPARE(inspection.error, refusal);
        QCOMPARE(code, 1);
        // The script names the file by its resolved path; the rest is the program's text.
        const QString afterPath = refusal.mid(refusal.indexOf(QStringLiteral(" stammt aus")));
        QVERIFY2(log.contains(afterPath), qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("Die bisherigen Daten sind unverändert.")));
        QCOMPARE(snapshot(data, isLogOrFallback), before);
        // The refusal has to come before the fallback copy is begun; a run that changes nothing
        // leaves no copy either.
        QVERIFY(fallbacks(data).isEmpty());
    }

    // The script carries the program's marks as constants of its own; they must stay the same.
    void scriptKeepsTheProgramsMarks()
    {
        const QString script = QString::fromUtf8(TlTest::readFile(m_script));
        // Finds a line that is nothing but NAME=digits or NAME='text'; the multiline option lets ^
        // and $ match at line ends within the script. Quotes are cut off, so 'abc' with 5
        // characters becomes the 3 in the middle. A constant that was renamed or written in
        // another way gives an empty string, and the comparison fails.
        const auto constant = [&script](const QString &name) {
            const QRegularExpression line(QStringLiteral("^%1=(\\d+|'[^']*')$").arg(name),
                                          QRegularExpression::MultilineOption);
            QString value = line.match(script).captured(1);
            return value.startsWith(QLatin1Char('\'')) ? value.mid(1, value.size() - 2) : value;
        };
        QCOMPARE(constant(QStringLiteral("APP_ID")), QString::number(kTolvanisApplicationId));
        QCOMPARE(constant(QStringLiteral("SCHEMA_STEP")), QString::number(kBaseSchemaStep));
        QCOMPARE(constant(QStringLiteral("LOCK_NAME")), QLatin1String(kRestoreLockName));
        QCOMPARE(constant(QStringLiteral("MARKER_NAME")), QLatin1String(kRestoreMarkerName));
        QCOMPARE(constant(QStringLiteral("MARKER_DRAFT_SUFFIX")), QLatin1String(kRestoreMarkerDraftSuffix));
        QCOMPARE(constant(QStringLiteral("STAGE_PREFIX")), QLatin1String(kRestoreStagePrefix));

        // This constant is a double-quoted list of single-quoted names on one line, so it needs a
        // pattern of its own.
        const QRegularExpression list(QStringLiteral("^KNOWN_TABLES=\"([^\"]*)\"$"),
                                      QRegularExpression::MultilineOption);
        const QString tables = list.match(script).captured(1);
        QVERIFY(!tables.isEmpty());
        QStringList names;
        for (const QString &quoted : tables.split(QLatin1Char(','))) {
            const QString name = quoted.trimmed();
            QVERIFY2(name.startsWith(QLatin1Char('\'')) && name.endsWith(QLatin1Char('\'')),
                     qPrintable(name));
            names << name.mid(1, name.size() - 2);
        }
        QStringList program = knownTolvanisTables();
        // The order of the names may differ between the two lists. Once sorted, a name that is
        // missing, added or given twice on one side still makes them unequal.
        names.sort();
        program.sort();
        QCOMPARE(names, program);
    }

    // Killed while renaming its marker into place: no swap had begun, and the draft left beside the
    // data goes with the next start or the next restore.
    void markerDraftOfAKilledRunRemoved_data()
    {
        QTest::addColumn<bool>("byNextRestore");
        QTest::newRow("next start") << false;
        QTest::newRow("next restore") << true;
    }

    void markerDraftOfAKilledRunRemoved()
    {
        QFETCH(bool, byNextRestore);
        const QString backup = copyOfBackup();
        const QString data = liveData();
        const Tree before = snapshot(data);
        // Here the replacement mv waits for the marker's name as destination. It kills the script
        // before the real mv runs, so the draft is complete but not yet renamed.
        QCOMPARE(runScript(backup, data, endedProcessId(), 30, mvThat("kill", kRestoreMarkerName)), -1);
        const QString draft =
            QDir(data).filePath(QLatin1String(kRestoreMarkerName) + QLatin1String(kRestoreMarkerDraftSuffix));
        QVERIFY(QFileInfo::exists(draft));
        // Without a marker no swap had begun. The later run has to see the draft as waste and not
        // as a swap to be finished.
        QVERIFY(!QFileInfo::exists(QDir(data).filePath(QLatin1String(kRestoreMarkerName))));

        if (byNextRestore) {
            QCOMPARE(runScript(backup, data, endedProcessId()), 0);
            QCOMPARE(noteIn(QDir(data).filePath(QStringLiteral("tolvanis.sqlite"))), QStringLiteral("neu"));
        } else {
            QString output;
            QCOMPARE(runResume(data, &output), 0);
            QVERIFY2(output.contains(QStringLiteral("bevor Daten ersetzt wurden")), qPrintable(output));
            // Nothing was replaced before the kill, so the data must be exactly as before, with
            // the draft and the staging folder gone.
            QCOMPARE(snapshot(data, isLogOrFallback), before);
        }
        QVERIFY(!QFileInfo::exists(draft));
        QVERIFY(!hasStagingLeft(data));
    }

    // While the script holds the data, a start (the program's check at start, which tlprobe shares)
    // is refused; afterwards it is not.
    void secondStartRefusedWhileRestoring()
    {
        const QString backup = copyOfBackup();
        const QString data = liveData();
        // Script and test talk through three files in this folder. The replacement sync writes
        // "angehalten" and waits, the test answers with "weiter", and "vorbei" then lets later
        // calls of sync straight through, so the script stops only once.
        const QString halt = freshFolder(QStringLiteral("Halt"));
        const QByteArray realSync = QStandardPaths::findExecutable(QStringLiteral("sync")).toUtf8();
        // The first sync follows the fallback copy, with the lock held.
        QProcessEnvironment tools =
            withTools({{QStringLiteral("sync"), "#!/bin/sh\nif [ ! -e \"$TL_HALT/vorbei\" ]; then\n"
                                                "    : >\"$TL_HALT/angehalten\"\n"
                                                "    while [ ! -e \"$TL_HALT/weiter\" ]; do sleep 0.1; done\n"
                                                "    : >\"$TL_HALT/vorbei\"\nfi\nexec " +
                                                    realSync + " \"$@\"\n"}});
        tools.insert(QStringLiteral("TL_HALT"), halt);
        QProcess *script = startScript(backup, data, endedProcessId(), 30, tools);
        // From here until "weiter" is written the script stands still while holding the lock, so
        // the checks in between do not depend on timing.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QDir(halt).filePath(QStringLiteral("angehalten"))), 60000);

        RestoreLock second(data);
        QString error;
        QVERIFY(!second.acquireShared(&error));
        QCOMPARE(error, restoreRunningText());
        QVERIFY(error.startsWith(QStringLiteral("Eine Wiederherstellung läuft")));
        QVERIFY(!second.isHeld());

        TlTest::writeFile(QDir(halt).filePath(QStringLiteral("weiter")), QByteArray());
        QCOMPARE(finish(script), 0);
        QCOMPARE(noteIn(QDir(data).filePath(QStringLiteral("tolvanis.sqlite"))), QStringLiteral("neu"));
        // The same object may try again after a refusal. That it succeeds now shows that the lock
        // ended with the script, although the lock file itself may remain.
        QVERIFY(second.acquireShared(&error));
        QVERIFY(second.isHeld());
    }

    // A process that still has the database open (it holds the lock shared) stops the restore.
    void openDatabaseStopsTheRestore()
    {
        const QString backup = copyOfBackup();
        const QString data = liveData();
        const Tree before = snapshot(data);
        // Lives to the end of the test, so the shared lock is held during the whole run of the
        // script.
        RestoreLock running(data);
        QString error;
        QVERIFY(running.acquireShared(&error));
        QProcessEnvironment quick;
        // Shortens the time the script keeps trying for the lock, so the expected refusal comes
        // soon.
        quick.insert(QStringLiteral("TOLVANIS_WIEDERHERSTELLUNG_SPERRZEIT"), QStringLiteral("1"));
        QCOMPARE(runScript(backup, data, endedProcessId(), 30, quick), 1);
        const QString log = logOf(data);
        QVERIFY2(log.contains(QStringLiteral("arbeitet noch mit den Daten")), qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("Die bisherigen Daten sind unverändert.")));
        QCOMPARE(snapshot(data, isLogOrFallback), before);
        // The lock is needed before the fallback copy, so a run that does not get it leaves none
        // behind.
        QVERIFY(fallbacks(data).isEmpty());
    }

    // The program was killed inside a transaction: its hot journal lies beside the database. A kill at
    // the swap must still leave a consistent database on the live path.
    void hotJournalRolledBackBeforeTheSwap()
    {
        const QString backup = copyOfBackup();
        const QString data = liveData();
        const QString live = QDir(data).filePath(QStringLiteral("tolvanis.sqlite"));
        // 2000 committed rows, then a transaction over all of them, killed after the small cache has
        // written changed pages into the file.
        const QString halfDone =
            QStringLiteral("import os, sqlite3, sys\n"
                           "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                           "c.executemany('INSERT INTO notiz(text) VALUES (?)', [('fest' * 250,)] * 2000)\n"
                           "c.execute('PRAGMA cache_size = 1')\n"
                           "c.execute('BEGIN')\n"
                           "c.execute(\"UPDATE notiz SET text = 'halb' || text\")\n"
                           "os.kill(os.getpid(), 9)\n");
        // Each row has 1000 characters, so the update touches about 2 MB with a cache of one page.
        // SQLite then has to write changed pages into the file before any commit, and must have
        // the old ones in the journal first. Without automatic transactions in Python the inserts
        // are committed one by one and only the update is left open.
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), halfDone, live});
        QVERIFY(python.waitForFinished(60000));
        // A script error would end Python normally. Only an end by signal, together with a journal
        // that is not empty, is the state this test needs.
        QCOMPARE(python.exitStatus(), QProcess::CrashExit);
        QVERIFY(QFileInfo(live + QStringLiteral("-journal")).size() > 0);
        const QString halfRows = QStringLiteral("SELECT count(*) FROM notiz WHERE text LIKE 'halb%'");
        // Without its journal the file shows the half transaction (or is broken): the fixture holds the
        // fault.
        const QString withoutJournal =
            QDir(freshFolder(QStringLiteral("Ohne Journal"))).filePath(QStringLiteral("db.sqlite"));
        // SQLite looks for a journal by the database's name. The copy has none beside it, so it is
        // read as it stands, without a rollback.
        QVERIFY(QFile::copy(live, withoutJournal));
        QVERIFY(answerOf(withoutJournal, halfRows) != QLatin1String("0") ||
                answerOf(withoutJournal, QStringLiteral("PRAGMA integrity_check")) != QLatin1String("ok"));

        killInTheSwap(backup, data);
        // answerOf opens read-only, and SQLite cannot roll back a hot journal on such a
        // connection. An "ok" here therefore shows that the script had the rollback done before
        // the kill.
        QCOMPARE(answerOf(live, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        QCOMPARE(answerOf(live, halfRows), QStringLiteral("0"));
        // The 2000 rows from Python and the one from makeDatabase. The latter was the first, which
        // is why noteIn still finds "alt".
        QCOMPARE(answerOf(live, QStringLiteral("SELECT count(*) FROM notiz")), QStringLiteral("2001"));
        QCOMPARE(noteIn(live), QStringLiteral("alt"));

        QString output;
        QCOMPARE(runResume(data, &output), 0);
        QCOMPARE(noteIn(live), QStringLiteral("neu"));
        QCOMPARE(answerOf(live, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    }

    // Killed between the two renames: new receipts beside the old database. The next start (the second
    // form) or the next restore finishes the swap, removes the staging folder and says where the
    // fallback is.
    void interruptedSwapFinished_data()
    {
        QTest::addColumn<bool>("byNextRestore");
        QTest::newRow("next start") << false;
        QTest::newRow("next restore") << true;
    }

    void interruptedSwapFinished()
    {
        QFETCH(bool, byNextRestore);
        const QString backup = copyOfBackup();
        const QString data = liveData();
        const QString live = QDir(data).filePath(QStringLiteral("tolvanis.sqlite"));
        killInTheSwap(backup, data);
        // Confirms the half-done state that the test starts from: the receipts are renamed first
        // and are already the new ones, while the database is still the old one.
        QCOMPARE(receiptsOf(snapshot(data)), receiptsOf(m_backupTree));
        QCOMPARE(noteIn(live), QStringLiteral("alt"));
        const QStringList copies = fallbacks(data);
        QCOMPARE(copies.size(), 1);

        if (byNextRestore) {
            // One run has to do two things in order: finish the interrupted swap, then carry out
            // the restore it was called for. The log must report both.
            QCOMPARE(runScript(backup, data, endedProcessId()), 0);
            const QString log = logOf(data);
            QVERIFY2(log.contains(QStringLiteral("Die unterbrochene Wiederherstellung wurde abgeschlossen.")),
                     qPrintable(log));
            QVERIFY(log.contains(QStringLiteral("Wiederherstellung abgeschlossen.")));
        } else {
            QString output;
            QCOMPARE(runResume(data, &output), 0);
            QVERIFY2(output.startsWith(
                         QStringLiteral("Eine unterbrochene Wiederherstellung wurde abgeschlossen.")),
                     qPrintable(output));
            // The user has to learn where the old data went, and the killed run could no longer
            // say so.
            QVERIFY2(output.contains(copies.first()), qPrintable(output));
        }
        QCOMPARE(snapshot(data, isLogOrFallback).value(QStringLiteral("tolvanis.sqlite")),
                 m_backupTree.value(QStringLiteral("tolvanis.sqlite")));
        QCOMPARE(receiptsOf(snapshot(data)), receiptsOf(m_backupTree));
        QVERIFY(!hasStagingLeft(data));
        QVERIFY(!QFileInfo::exists(QDir(data).filePath(QLatin1String(kRestoreMarkerName))));
        // The first fallback still holds the data from before.
        QCOMPARE(noteIn(QDir(copies.first()).filePath(QStringLiteral("tolvanis.sqlite"))),
                 QStringLiteral("alt"));
        // With nothing left to finish, the second form must succeed and stay silent, since it is
        // meant to be called at a start where there is usually nothing to report.
        QString output;
        QCOMPARE(runResume(data, &output), 0);
        QVERIFY(output.isEmpty());
    }

    // Where the new database cannot be put in place, the old data go back: in the run itself, and in
    // the second form after a kill.
    void unfinishableSwapUndone_data()
    {
        QTest::addColumn<bool>("afterKill");
        QTest::newRow("in the run") << false;
        QTest::newRow("after a kill") << true;
    }

    void unfinishableSwapUndone()
    {
        QFETCH(bool, afterKill);
        const QString backup = copyOfBackup();
        const QString data = liveData();
        const Tree before = snapshot(data);
        if (afterKill) {
            killInTheSwap(backup, data);
            QString output;
            // Only moves to a destination ending in /tolvanis.sqlite fail, so the receipts can
            // still be moved back. The result is 0, unlike the 1 of a restore that had to be
            // undone: the data are whole again and the start can go on.
            QCOMPARE(runResume(data, &output, mvThat("fail")), 0);
            QVERIFY2(output.startsWith(
                         QStringLiteral("Eine unterbrochene Wiederherstellung wurde zurückgenommen")),
                     qPrintable(output));
            QVERIFY(output.contains(fallbacks(data).value(0)));
        } else {
            QCOMPARE(runScript(backup, data, endedProcessId(), 30, mvThat("fail")), 1);
            QVERIFY(logOf(data).contains(QStringLiteral("die bisherigen Daten wurden zurückgelegt")));
        }
        // Old receipts beside the old database: the undo has to bring back both together, or the
        // mixture of the killed run would remain.
        QCOMPARE(snapshot(data, isLogOrFallback), before);
        QVERIFY(!hasStagingLeft(data));
        QVERIFY(!QFileInfo::exists(QDir(data).filePath(QLatin1String(kRestoreMarkerName))));
    }

    // A run that ended before its swap leaves a staging folder: the next start removes it and says that
    // nothing was replaced.
    void staleStagingFolderRemoved()
    {
        const QString data = liveData();
        // Taken before the staging folder is made, so the comparison at the end also demands that
        // it is gone. No marker is written, which is what distinguishes this case from an
        // interrupted swap.
        const Tree before = snapshot(data);
        TlTest::writeFile(
            QDir(data).filePath(QStringLiteral(".wiederherstellung.Ab12Cd/Eingangsbelege/x.pdf")), "x");
        QString output;
        QCOMPARE(runResume(data, &output), 0);
        QVERIFY2(output.contains(QStringLiteral("bevor Daten ersetzt wurden")), qPrintable(output));
        QVERIFY(!hasStagingLeft(data));
        QCOMPARE(snapshot(data, isLogOrFallback), before);
    }

    // Killed while the fallback copy is made: nothing that looks like a fallback stays, and the next
    // run removes the unfinished copy.
    void killedFallbackCopyNeverLooksWhole()
    {
        const QString backup = copyOfBackup();
        const QString data = liveData();
        // As with mv, the real cp is called by its full path. The replacement looks for
        // "Rückfall_" in the destination and kills the script before anything is copied to it.
        const QByteArray realCp = QStandardPaths::findExecutable(QStringLiteral("cp")).toUtf8();
        const QProcessEnvironment killingCp = withTools(
            {{QStringLiteral("cp"), "#!/bin/sh\nfor last; do :; done\ncase \"$last\" in\n*Rückfall_*)\n"
                                    "    kill -9 \"$PPID\"\n    sleep 1\n    exit 1 ;;\nesac\nexec " +
                                        realCp + " \"$@\"\n"}});
        QCOMPARE(runScript(backup, data, endedProcessId(), 30, killingCp), -1);
        QStringList left = fallbacks(data);
        QCOMPARE(left.size(), 1);
        // The copy is made under a name ending in .unfertig, so after a kill the name itself says
        // that it must not be relied on.
        QVERIFY2(left.first().endsWith(QStringLiteral(".unfertig")), qPrintable(left.first()));
        QCOMPARE(noteIn(QDir(data).filePath(QStringLiteral("tolvanis.sqlite"))), QStringLiteral("alt"));

        QCOMPARE(runScript(backup, data, endedProcessId()), 0);
        left = fallbacks(data);
        // One folder and not two: the next run has cleared the unfinished copy away and made a
        // whole one of its own.
        QCOMPARE(left.size(), 1);
        QVERIFY2(!left.first().endsWith(QStringLiteral(".unfertig")), qPrintable(left.first()));
        QCOMPARE(noteIn(QDir(left.first()).filePath(QStringLiteral("tolvanis.sqlite"))),
                 QStringLiteral("alt"));
    }

    // "$(cd … && pwd -P)" drops trailing line feeds: the restore would go to the sibling without them.
    void trailingNewlinesKept()
    {
        const QString base = freshFolder(QStringLiteral("Zeilenende"));
        const QString data = base + QStringLiteral("/Daten\n");
        // The sibling has to exist with data of its own. If it did not, a script that lost the
        // line feed would simply fail; this way it would seem to succeed in the wrong folder, and
        // the note "Nachbar" would be lost.
        const QString dataSibling = base + QStringLiteral("/Daten");
        fillLiveData(data);
        fillLiveData(dataSibling, QStringLiteral("Nachbar"));
        const QString backup = base + QStringLiteral("/Sicherung\n\n");
        copyBackupTo(backup);
        // The same trap for the backup path, whose name ends in two line feeds: without them it
        // would lead to this empty folder.
        QDir().mkpath(base + QStringLiteral("/Sicherung"));
        const Tree sibling = snapshot(dataSibling);

        int verified = 0;
        QString error;
        QVERIFY2(checkBackupForRestore(backup, data, &verified, &error), qPrintable(error));
        QCOMPARE(runScript(backup, data, endedProcessId()), 0);
        QCOMPARE(noteIn(QDir(data).filePath(QStringLiteral("tolvanis.sqlite"))), QStringLiteral("neu"));
        QCOMPARE(receiptsOf(snapshot(data)), receiptsOf(m_backupTree));
        // Compared without the filter, because not even a log or a lock file may turn up in the
        // sibling.
        QCOMPARE(snapshot(dataSibling), sibling);
    }

    void waitsForRunningProgram()
    {
        const QString backup = copyOfBackup();
        const QString data = liveData();
        const Tree before = snapshot(data);
        // The program leaves a mark as its last act: a script that went ahead early finds none.
        const QString ended =
            QDir(freshFolder(QStringLiteral("Programm"))).filePath(QStringLiteral("beendet"));
        QProcess program;
        // The path is passed as $0, so the shell takes it as it is and no quoting inside the
        // command text is needed. The mark is written only after the two seconds have passed.
        program.start(QStringLiteral("sh"),
                      {QStringLiteral("-c"), QStringLiteral("sleep 2 && : >\"$0\""), ended});
        QVERIFY(program.waitForStarted(60000));
        QProcess *script = startScript(backup, data, program.processId());
        // The program sleeps for two seconds, so after one the script must still be waiting. The
        // data are then compared while both processes run.
        QVERIFY(!script->waitForFinished(1000));
        QCOMPARE(snapshot(data, isLogOrFallback), before);
        QVERIFY(script->waitForFinished(60000));
        QCOMPARE(script->exitCode(), 0);
        QVERIFY(QFileInfo::exists(ended));
        QCOMPARE(noteIn(QDir(data).filePath(QStringLiteral("tolvanis.sqlite"))), QStringLiteral("neu"));
        // This process did not go through finish, so it is freed here.
        delete script;
        program.waitForFinished();
    }

    void programThatDoesNotEndAborts()
    {
        const QString backup = copyOfBackup();
        const QString data = liveData();
        const Tree before = snapshot(data);
        QProcess program;
        program.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(program.waitForStarted(60000));
        // The limit of 1 runs out long before the 60 seconds of sleep, so the script must give up
        // with 1 instead of replacing data under a running program. The program is killed only
        // afterwards, as it has to live through the whole run.
        QCOMPARE(runScript(backup, data, program.processId(), 1), 1);
        program.kill();
        program.waitForFinished();
        QVERIFY(logOf(data).contains(QStringLiteral("noch nicht beendet")));
        QCOMPARE(snapshot(data, isLogOrFallback), before);
        QVERIFY(fallbacks(data).isEmpty());
    }

    void wrongCall_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("nothing") << QStringList();
        // Begins with a digit, so a test of the first character would let it pass; the whole
        // argument has to be a number. The folders named in these rows exist, which leaves the
        // form of the call as the reason for refusing.
        QTest::newRow("pid not a number")
            << QStringList{"-BackupPath", "/tmp", "-DataPath", "/tmp", "-WaitForPid", "1;x"};
        QTest::newRow("unknown switch")
            << QStringList{"-BackupPath", "/tmp", "-DataPath", "/tmp", "-WaitForPid", "1", "-x"};
        // Each switch is known by itself. It is the mixture of the two forms that has to be
        // refused.
        QTest::newRow("resume with a backup")
            << QStringList{"-Resume", "-BackupPath", "/tmp", "-DataPath", "/tmp"};
    }

    void wrongCall()
    {
        QFETCH(QStringList, arguments);
        QProcess process;
        process.start(QStringLiteral("/bin/sh"), QStringList{m_script} + arguments);
        QVERIFY(process.waitForFinished(120000));
        // 2 is kept apart from 1, so a caller can tell a wrong call from a restore that was
        // refused or undone.
        QCOMPARE(process.exitCode(), 2);
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so the code
// generated by moc has to be included at the end, after the full declaration.
TL_TEST_MAIN(TestRestoreScript)
#include "tst_restore_script.moc"
