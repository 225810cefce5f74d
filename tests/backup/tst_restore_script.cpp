#include "tests/support/test_env.h"

#include "backup/backup_format.h"
#include "backup/backup_writer.h"
#include "core/database_identity.h"
#include "core/restore_lock.h"
#include "output/template_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QUuid>

#include <functional>

// The restore script run for real against temporary data folders and backups.
namespace {

using Tree = QMap<QString, QByteArray>;

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below the folder with its bytes; links are listed by their target text.
Tree snapshot(const QString &folder, const std::function<bool(const QString &)> &skip = {})
{
    Tree tree;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString relative = QDir(folder).relativeFilePath(path);
        if (skip && skip(relative))
            continue;
        if (info.isSymLink())
            tree.insert(relative, "-> " + info.symLinkTarget().toUtf8());
        else if (info.isFile())
            tree.insert(relative, readFile(path));
        else
            tree.insert(relative + QLatin1Char('/'), QByteArray());
    }
    return tree;
}

// What a run adds beside the data: its log, the fallback copies and the lock file.
bool isLogOrFallback(const QString &relative)
{
    return (relative.startsWith(QLatin1String("Wiederherstellung_")) &&
            relative.endsWith(QLatin1String(".log"))) ||
           relative.startsWith(QStringLiteral("Rückfallsicherungen")) ||
           relative == QLatin1String(kRestoreLockName);
}

Tree receiptsOf(const Tree &tree)
{
    Tree receipts;
    for (auto it = tree.cbegin(); it != tree.cend(); ++it)
        if (it.key().startsWith(QLatin1String("Eingangsbelege/")) && !it.key().endsWith(QLatin1Char('/')))
            receipts.insert(it.key(), it.value());
    return receipts;
}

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
    QSqlDatabase::removeDatabase(name);
}

QString noteIn(const QString &path)
{
    const QString name = QUuid::createUuid().toString();
    QString note;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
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

void editManifest(const QString &backup, const std::function<void(QJsonObject &, QJsonArray &)> &edit)
{
    const QString path = QDir(backup).filePath(QStringLiteral("manifest.json"));
    QJsonObject object = QJsonDocument::fromJson(readFile(path)).object();
    QJsonArray files = object.value(QStringLiteral("files")).toArray();
    edit(object, files);
    object.insert(QStringLiteral("files"), files);
    writeFile(path, QJsonDocument(object).toJson());
}

QJsonObject entryFor(const QString &path, const QByteArray &bytes)
{
    QJsonObject entry;
    entry.insert(QStringLiteral("path"), path);
    entry.insert(QStringLiteral("size"), double(bytes.size()));
    entry.insert(QStringLiteral("sha256"), sha256(bytes));
    return entry;
}

// A process id that no longer runs.
qint64 endedProcessId()
{
    QProcess process;
    process.start(QStringLiteral("true"), {});
    process.waitForStarted();
    const qint64 pid = process.processId();
    process.waitForFinished();
    return pid;
}

} // namespace

class TestRestoreScript : public QObject
{
    Q_OBJECT

    QString m_root;
    QString m_script;
    QString m_backup; // the pristine backup; each test works on a copy
    Tree m_backupTree;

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
        for (auto it = m_backupTree.cbegin(); it != m_backupTree.cend(); ++it)
            if (!it.key().endsWith(QLatin1Char('/')))
                writeFile(QDir(copy).filePath(it.key()), it.value());
        return copy;
    }

    // The live data the restore is to replace.
    QString liveData()
    {
        const QString data = freshFolder(QStringLiteral("Live Daten"));
        makeDatabase(QDir(data).filePath(QStringLiteral("tolvanis.sqlite")), QStringLiteral("alt"));
        writeFile(QDir(data).filePath(QStringLiteral("Eingangsbelege/alt.pdf")), "alter Beleg");
        writeFile(QDir(data).filePath(QStringLiteral("Eingangsbelege/2025/alt2.pdf")), "noch ein alter");
        return data;
    }

    QProcess *startScript(const QString &backup, const QString &data, qint64 pid, int waitLimit = 30)
    {
        auto *process = new QProcess(this);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TOLVANIS_WIEDERHERSTELLUNG_WARTEZEIT"),
                           QString::number(waitLimit));
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(data);
        process->start(QStringLiteral("/bin/sh"),
                       {m_script, QStringLiteral("-BackupPath"), backup, QStringLiteral("-DataPath"), data,
                        QStringLiteral("-WaitForPid"), QString::number(pid)});
        return process;
    }

    int runScript(const QString &backup, const QString &data, qint64 pid, int waitLimit = 30)
    {
        QProcess *process = startScript(backup, data, pid, waitLimit);
        const bool finished = process->waitForFinished(120000);
        const int code = finished && process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
        delete process;
        return code;
    }

    static QString logOf(const QString &data)
    {
        const QStringList logs =
            QDir(data).entryList({QStringLiteral("Wiederherstellung_*.log")}, QDir::Files, QDir::Name);
        return logs.isEmpty() ? QString() : QString::fromUtf8(readFile(QDir(data).filePath(logs.last())));
    }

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
        m_script = QDir(QCoreApplication::applicationDirPath())
                       .filePath(QStringLiteral("../wiederherstellen_v58.sh"));
        QVERIFY2(QFileInfo(m_script).isFile(), qPrintable(m_script));

        const QString source = freshFolder(QStringLiteral("Quelle"));
        const QString database = QDir(source).filePath(QStringLiteral("tolvanis.sqlite"));
        makeDatabase(database, QStringLiteral("neu"));
        writeFile(QDir(source).filePath(QStringLiteral("Eingangsbelege/2026/b.pdf")), "Beleg B");
        writeFile(QDir(source).filePath(QStringLiteral("Eingangsbelege/c.pdf")), "Beleg C");
        writeFile(QDir(source).filePath(QStringLiteral("Eingangsbelege/mit Leerzeichen.pdf")), "Beleg D");
        const QString location = freshFolder(QStringLiteral("Sicherungen"));
        const QString target = BackupFormat::newBackupFolderPath(location);
        QString error;
        QVERIFY2(
            createBackup(database, location, target, QStringLiteral("skript"), templatesFolderPath(), &error),
            qPrintable(error));
        m_backup = target;
        m_backupTree = snapshot(m_backup);
        QCOMPARE(receiptsOf(m_backupTree).size(), 3);
    }

    void goodBackupRestored()
    {
        const QString backup = copyOfBackup();
        const QString data = liveData();
        const Tree before = snapshot(data);
        QCOMPARE(runScript(backup, data, endedProcessId()), 0);

        const QString log = logOf(data);
        QVERIFY2(log.contains(QStringLiteral("Wiederherstellung abgeschlossen.")), qPrintable(log));
        const Tree after = snapshot(data, isLogOrFallback);
        QCOMPARE(after.value(QStringLiteral("tolvanis.sqlite")),
                 m_backupTree.value(QStringLiteral("tolvanis.sqlite")));
        QCOMPARE(receiptsOf(after), receiptsOf(m_backupTree));
        QCOMPARE(noteIn(QDir(data).filePath(QStringLiteral("tolvanis.sqlite"))), QStringLiteral("neu"));
        QVERIFY(QDir(data)
                    .entryList({QStringLiteral(".wiederherstellung.*")}, QDir::AllEntries | QDir::Hidden)
                    .isEmpty());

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
        writeFile(live, "kein SQLite mehr");
        writeFile(live + QStringLiteral("-journal"), "altes Journal");
        QCOMPARE(runScript(backup, data, endedProcessId()), 0);

        QCOMPARE(readFile(live), m_backupTree.value(QStringLiteral("tolvanis.sqlite")));
        QVERIFY(!QFileInfo::exists(live + QStringLiteral("-journal")));
        QVERIFY(logOf(data).contains(QStringLiteral("WARNUNG")));
        const QStringList copies = fallbacks(data);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(readFile(QDir(copies.first()).filePath(QStringLiteral("tolvanis.sqlite"))),
                 QByteArray("kein SQLite mehr"));
        QCOMPARE(readFile(QDir(copies.first()).filePath(QStringLiteral("tolvanis.sqlite-journal"))),
                 QByteArray("altes Journal"));
    }

    void refusedBackupLeavesDataUnchanged_data()
    {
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
    }

    void refusedBackupLeavesDataUnchanged()
    {
        QFETCH(QString, damage);
        QFETCH(QString, logPart);
        const QString backup = copyOfBackup();
        const QDir folder(backup);
        const QString outside = freshFolder(QStringLiteral("Draussen"));
        if (damage == QLatin1String("tampered receipt")) {
            writeFile(folder.filePath(QStringLiteral("Eingangsbelege/c.pdf")), "Beleg X");
        } else if (damage == QLatin1String("size differs")) {
            writeFile(folder.filePath(QStringLiteral("Eingangsbelege/c.pdf")), "Beleg C und mehr");
        } else if (damage == QLatin1String("escaping path")) {
            // A well-listed file two folders up: only the path rule stops it.
            const QString name = QFileInfo(outside).fileName() + QStringLiteral("/x.pdf");
            writeFile(QDir(m_root).filePath(name), "fremd");
            editManifest(backup, [&](QJsonObject &, QJsonArray &files) {
                files.append(entryFor(QStringLiteral("Eingangsbelege/../../") + name, "fremd"));
            });
        } else if (damage == QLatin1String("device name")) {
            writeFile(folder.filePath(QStringLiteral("Eingangsbelege/com³.pdf")), "g");
            editManifest(backup, [&](QJsonObject &, QJsonArray &files) {
                files.append(entryFor(QStringLiteral("Eingangsbelege/com³.pdf"), "g"));
            });
        } else if (damage == QLatin1String("receipt link")) {
            const QString target = QDir(outside).filePath(QStringLiteral("c.pdf"));
            writeFile(target, "Beleg C");
            QVERIFY(QFile::remove(folder.filePath(QStringLiteral("Eingangsbelege/c.pdf"))));
            QVERIFY(QFile::link(target, folder.filePath(QStringLiteral("Eingangsbelege/c.pdf"))));
        } else if (damage == QLatin1String("folder link")) {
            writeFile(QDir(outside).filePath(QStringLiteral("b.pdf")), "Beleg B");
            QVERIFY(QDir(folder.filePath(QStringLiteral("Eingangsbelege/2026"))).removeRecursively());
            QVERIFY(QFile::link(outside, folder.filePath(QStringLiteral("Eingangsbelege/2026"))));
        } else if (damage == QLatin1String("foreign prefix")) {
            writeFile(folder.filePath(QStringLiteral("Zusatzdateien/fremd.txt")), "z");
            editManifest(backup, [&](QJsonObject &, QJsonArray &files) {
                files.append(entryFor(QStringLiteral("Zusatzdateien/fremd.txt"), "z"));
            });
        } else if (damage == QLatin1String("other format")) {
            editManifest(backup, [](QJsonObject &object, QJsonArray &) {
                object.insert(QStringLiteral("format"), QStringLiteral("Tolvanis-Backup-Zusatzdateien-1"));
            });
        } else if (damage == QLatin1String("no database entry")) {
            editManifest(backup, [](QJsonObject &, QJsonArray &files) { files.removeAt(0); });
        } else if (damage == QLatin1String("case duplicate")) {
            writeFile(folder.filePath(QStringLiteral("Eingangsbelege/D.pdf")), "d1");
            writeFile(folder.filePath(QStringLiteral("Eingangsbelege/d.pdf")), "d2");
            editManifest(backup, [&](QJsonObject &, QJsonArray &files) {
                files.append(entryFor(QStringLiteral("Eingangsbelege/D.pdf"), "d1"));
                files.append(entryFor(QStringLiteral("Eingangsbelege/d.pdf"), "d2"));
            });
        } else if (damage == QLatin1String("nul")) {
            // Read up to the NUL, this would name the listed c.pdf and pass every other rule.
            editManifest(backup, [&](QJsonObject &, QJsonArray &files) {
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
        } else if (damage == QLatin1String("damaged database")) {
            // Listed correctly and its schema page intact, so only the integrity check can tell.
            QByteArray bytes = readFile(folder.filePath(QStringLiteral("tolvanis.sqlite")));
            QVERIFY(bytes.size() > 4096);
            bytes.replace(4096, bytes.size() - 4096, QByteArray(bytes.size() - 4096, 'x'));
            writeFile(folder.filePath(QStringLiteral("tolvanis.sqlite")), bytes);
            editManifest(backup, [&](QJsonObject &, QJsonArray &files) {
                files.replace(0, entryFor(QStringLiteral("tolvanis.sqlite"), bytes));
            });
        }

        const QString data = liveData();
        const Tree before = snapshot(data);
        QCOMPARE(runScript(backup, data, endedProcessId()), 1);
        const QString log = logOf(data);
        QVERIFY2(log.contains(logPart), qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("Die bisherigen Daten sind unverändert.")));
        QCOMPARE(snapshot(data, isLogOrFallback), before);
    }

    void waitsForRunningProgram()
    {
        const QString backup = copyOfBackup();
        const QString data = liveData();
        const Tree before = snapshot(data);
        QProcess program;
        program.start(QStringLiteral("sleep"), {QStringLiteral("2")});
        QVERIFY(program.waitForStarted());
        QElapsedTimer clock;
        clock.start();
        QProcess *script = startScript(backup, data, program.processId());
        QVERIFY(!script->waitForFinished(1000));
        QCOMPARE(snapshot(data, isLogOrFallback), before);
        QVERIFY(script->waitForFinished(60000));
        QCOMPARE(script->exitCode(), 0);
        QVERIFY(clock.elapsed() >= 1500);
        QCOMPARE(noteIn(QDir(data).filePath(QStringLiteral("tolvanis.sqlite"))), QStringLiteral("neu"));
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
        QVERIFY(program.waitForStarted());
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
        QTest::newRow("pid not a number")
            << QStringList{"-BackupPath", "/tmp", "-DataPath", "/tmp", "-WaitForPid", "1;x"};
        QTest::newRow("unknown switch")
            << QStringList{"-BackupPath", "/tmp", "-DataPath", "/tmp", "-WaitForPid", "1", "-x"};
    }

    void wrongCall()
    {
        QFETCH(QStringList, arguments);
        QProcess process;
        process.start(QStringLiteral("/bin/sh"), QStringList{m_script} + arguments);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 2);
    }
};

TL_TEST_MAIN(TestRestoreScript)
#include "tst_restore_script.moc"
