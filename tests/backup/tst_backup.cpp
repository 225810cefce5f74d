/*
 * Tests making a backup, checking it against its two file lists, and taking additional files and
 * settings back into the live data. The tests plant live files and settings under a test root,
 * runBackup() turns them into a backup folder, and runInspection() checks that folder or a damaged
 * copy and, on request, copies back what the live side lacks. Both run their work on a thread that
 * is joined before the result is read. QtTest runs the slots in the order they are declared, and
 * later ones build on earlier ones: seededBackup() makes m_good, and the take-over tests hand
 * deleted files and settings on to their successors.
 */
#include "tests/support/small_disk.h"
#include "tests/support/test_env.h"
#include "tests/support/test_files.h"

#include "backup/backup_check.h"
#include "backup/backup_format.h"
#include "backup/backup_writer.h"
#include "core/file_write.h"
#include "core/settings.h"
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
#include <QSettings>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>

namespace {

// Finds what a backup leaves under its temporary name. The Hidden and System filters also bring up
// dot names, broken links and FIFOs, so a leftover of an unusual kind still makes the callers'
// isEmpty() checks fail. A location that does not exist gives an empty list.
QStringList unfinishedFolders(const QString &location)
{
    return QDir(location).entryList({QStringLiteral("*.unfertig")},
                                    QDir::AllEntries | QDir::Hidden | QDir::System);
}

// Text that does not parse as a JSON object gives an empty object, so a damaged list reaches the
// callers as one without format or paths and fails their comparisons there.
QJsonObject readList(const QString &backup, const QString &list)
{
    return QJsonDocument::fromJson(TlTest::readFile(QDir(backup).filePath(list))).object();
}

// Keeps the order and any duplicates of the list, because minimalBackup() and seededBackup()
// compare positions. An entry without a path adds an empty string and is not dropped.
QStringList listedPaths(const QJsonObject &list)
{
    QStringList paths;
    for (const QJsonValue &value : list.value(QStringLiteral("files")).toArray())
        paths << value.toObject().value(QStringLiteral("path")).toString();
    return paths;
}

// Rewrites the list with its files array changed by the callback and its other members kept.
// Nothing is recalculated: a size or checksum that the callback leaves alone stays as it was,
// which is how the tests make a list and its files disagree.
void editList(const QString &backup, const QString &list, const std::function<void(QJsonArray &)> &edit)
{
    QJsonObject object = readList(backup, list);
    QJsonArray files = object.value(QStringLiteral("files")).toArray();
    edit(files);
    // toArray() returned a copy, so without this insert the edit would be lost.
    object.insert(QStringLiteral("files"), files);
    TlTest::writeFile(QDir(backup).filePath(list), QJsonDocument(object).toJson());
}

// Writes a file into the backup and lists it correctly, so only its path can make the list fail.
void addListedFile(const QString &backup, const QString &list, const QString &path, const QByteArray &bytes)
{
    TlTest::writeFile(QDir(backup).filePath(path), bytes);
    editList(backup, list, [&](QJsonArray &files) {
        QJsonObject entry;
        entry.insert(QStringLiteral("path"), path);
        // JSON numbers are doubles here, which hold whole numbers exactly up to 2^53, far above
        // any size used in these tests.
        entry.insert(QStringLiteral("size"), double(bytes.size()));
        entry.insert(
            QStringLiteral("sha256"),
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
        files.append(entry);
    });
}

// Changes one member of the entry with the given path, or removes the member when the value is
// Undefined. If no entry has that path, the list is written back with the same content and no
// failure is reported, so the path must match exactly, including case.
void setEntryMember(const QString &backup, const QString &list, const QString &path, const QString &member,
                    const QJsonValue &value)
{
    editList(backup, list, [&](QJsonArray &files) {
        for (int i = 0; i < files.size(); ++i) {
            QJsonObject entry = files.at(i).toObject();
            if (entry.value(QStringLiteral("path")).toString() != path)
                continue;
            if (value.isUndefined())
                entry.remove(member);
            else
                entry.insert(member, value);
            // The entry is a copy of the array element and has to be stored back to take effect.
            files[i] = entry;
        }
    });
}

// The option -a keeps links, times and special files as they are. The target must not exist yet:
// cp would otherwise put the tree inside it, one level too deep. A cp that cannot be started gives
// a negative code and so counts as a failure too.
bool copyTree(const QString &from, const QString &to)
{
    return QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), from, to}) == 0;
}

struct BackupOutcome
{
    bool ok = false;
    QString error;
};

// The program runs backups on a worker thread; so do the tests.
BackupOutcome runBackup(const QString &databasePath, const QString &location, const QString &target,
                        const QString &templates)
{
    BackupOutcome outcome;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        outcome.ok =
            createBackup(databasePath, location, target, QUuid::createUuid().toString(QUuid::WithoutBraces),
                         templates, &outcome.error);
    }));
    thread->start();
    // The lambda refers to this function's parameters and to outcome, so the thread must have
    // ended before the return. The join also makes its writes to outcome visible here.
    thread->wait();
    return outcome;
}

// Every path both lists of a backup name.
QStringList allListed(const QString &backup)
{
    return listedPaths(readList(backup, QStringLiteral("manifest.json"))) +
           listedPaths(readList(backup, QStringLiteral("Zusatzdateien/Dateiliste.json")));
}

// Deletes every file of a folder but the first one opened, as soon as that one is opened: the backup
// then meets names it listed a moment ago that are gone.
class VanishOnFirstOpen
{
public:
    // The watch is in place before the constructor returns, so an opening that happens after it is
    // queued even if the thread has not yet reached its first poll. If inotify cannot be set up,
    // no thread is started and watching() is false.
    explicit VanishOnFirstOpen(const QString &folder) : m_folder(folder)
    {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0 && ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN) < 0) {
            ::close(m_fd);
            // Marks the watch as failed, so that no thread starts and the destructor does not
            // close the descriptor a second time.
            m_fd = -1;
        }
        if (m_fd >= 0)
            m_thread.reset(QThread::create([this] { watch(); }));
        if (m_thread)
            m_thread->start();
    }
    ~VanishOnFirstOpen()
    {
        // The order matters: ask the thread to stop, wait for it, then close the descriptor.
        // Closing first would leave the thread polling a number that the process may already have
        // reused for another file. The poll timeout keeps the wait short.
        m_stop = true;
        if (m_thread)
            m_thread->wait();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool watching() const { return m_fd >= 0; }
    // The test reads this while the thread may still exist, before the destructor joins it, hence
    // the atomic counter.
    int removed() const { return m_removed; }

private:
    // Waits for the first event that names a file, deletes the other files of the folder and ends.
    // Subfolders and hidden files are not touched, because the listing asks for plain QDir::Files.
    void watch()
    {
        // The events are read in place through a cast pointer, so the buffer needs the alignment
        // of inotify_event.
        alignas(inotify_event) char buffer[4096];
        while (!m_stop && m_removed == 0) {
            pollfd ready{m_fd, POLLIN, 0};
            // The 50 ms limit lets the loop look at m_stop again when no event arrives; a failed
            // poll takes the same way round.
            if (::poll(&ready, 1, 50) <= 0)
                continue;
            // A failed read returns -1, which the loop below treats as no events.
            const ssize_t length = ::read(m_fd, buffer, sizeof(buffer));
            for (ssize_t at = 0; at < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                // Events differ in length: a fixed header of 16 bytes, then len bytes of name with
                // padding. For "RE-0.pdf", 8 characters and a terminator padded to 16, the step is
                // 16 + 16 = 32 bytes. It is taken before the continue below, which would otherwise
                // loop for ever on the same event.
                at += ssize_t(sizeof(inotify_event) + event->len);
                // The folder's own opening by the walk names no file.
                if (event->len == 0 || (event->mask & IN_ISDIR))
                    continue;
                const QString opened = QFile::decodeName(event->name);
                const QDir dir(m_folder);
                for (const QString &name : dir.entryList(QDir::Files)) {
                    // Removing a name does not open the file, so the deletions do not raise
                    // further IN_OPEN events. The opened file itself stays, which gives the test
                    // one survivor to look for.
                    if (name != opened && QFile::remove(dir.filePath(name)))
                        ++m_removed;
                }
                // Ends after the first opened file even if nothing could be removed; further
                // events in the buffer belong to the same run and must not trigger a second round
                // that deletes the survivor.
                return;
            }
        }
    }

    QString m_folder;
    // -1 stands for no watch, and both watching() and the destructor go by it.
    int m_fd = -1;
    std::atomic_bool m_stop = false;
    std::atomic_int m_removed = 0;
    std::unique_ptr<QThread> m_thread;
};

// Runs the inspection on a thread of its own, as runBackup() does for the backup. With takeOver
// false the tests use it as a pure check; with true it also writes into the live data folders and
// settings, so such a call changes what later tests find.
BackupInspection runInspection(const QString &folder, const QString &templates, bool takeOver)
{
    BackupInspection result;
    std::unique_ptr<QThread> thread(
        QThread::create([&] { result = inspectBackupFolder(folder, templates, takeOver); }));
    thread->start();
    thread->wait();
    return result;
}

} // namespace

// The slots share one environment and run in declaration order. Some links between them are easy
// to miss: locations() needs the hash.bin that sha256OfFile() leaves, takeOverRollsBackSettings()
// needs the logo and the e-mail setting that the test before it removed, and takeOverTargets()
// needs the logo still missing. A new test that changes live files or settings has to restore them
// or fit into this chain.
class TestBackup : public QObject
{
    Q_OBJECT

private:
    QString m_root;
    QString m_dataRoot;
    QString m_databasePath;
    // Files below this folder are listed in manifest.json, next to the database, and not among the
    // additional files.
    QString m_receipts;
    // Handed to the backup and the inspection as a parameter, which lets takeOverTargets() put a
    // linked folder in its place.
    QString m_templates;
    QString m_location;
    QString m_good; // the seeded backup, never changed after seededBackup()
    // Numbers the copies K1, K2 and so on, so that copyTree() meets a target that does not exist
    // yet.
    int m_scratch = 0;

    QString dataFolder(const QString &area) const { return QDir(m_dataRoot).filePath(area); }
    // Backs up the live data into a new folder below location and returns its path, or an empty
    // string on failure. The error text is overwritten on success as well, so one variable can
    // serve several calls in a row.
    QString backupInto(const QString &location, QString *error = nullptr)
    {
        const QString target = BackupFormat::newBackupFolderPath(location);
        const BackupOutcome outcome = runBackup(m_databasePath, location, target, m_templates);
        if (error)
            *error = outcome.error;
        return outcome.ok ? target : QString();
    }
    // Gives a test its own copy of m_good to damage. An empty result means cp failed. It is of use
    // only after seededBackup() has set m_good.
    QString scratchCopy()
    {
        const QString copy = QDir(m_root).filePath(QStringLiteral("Kopien/K%1").arg(++m_scratch));
        // cp creates the last folder of the target path but not its parents.
        QDir().mkpath(QFileInfo(copy).absolutePath());
        return copyTree(m_good, copy) ? copy : QString();
    }

private slots:
    void initTestCase()
    {
        m_root = TlTest::environmentRoot();
        m_dataRoot = dataRootFolder();
        // SQLite creates a missing database file but not the folder it lies in.
        QDir().mkpath(QDir(m_root).filePath(QStringLiteral("daten")));
        QSqlDatabase db = TlTest::openBootstrappedDatabase(QStringLiteral("daten/tolvanis.sqlite"));
        QVERIFY(db.isOpen());
        m_databasePath = db.databaseName();
        m_receipts = QDir(m_root).filePath(QStringLiteral("daten/Eingangsbelege"));
        m_templates = templatesFolderPath();
        m_location = QDir(m_root).filePath(QStringLiteral("Sicherungen"));
        QSqlQuery insert(db);
        // seededBackup() looks for this row in the copied database, so it has to be inserted
        // before that backup runs.
        QVERIFY(insert.exec(QStringLiteral("INSERT INTO business_partners(name) VALUES('Bäckerei Roth')")));
    }

    void sha256OfFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("abc") << QByteArray("abc");
        // 2 MiB + 17 bytes, so a reader working in blocks of 1 MiB gets two full blocks and a
        // short rest. The row of exactly 1 MiB covers the case where nothing is left over after a
        // full block.
        QByteArray large(2 * 1024 * 1024 + 17, Qt::Uninitialized);
        // The second term changes every 512 bytes, so the data is more than one run of 256 bytes
        // repeated: byte 0 is 0, while byte 512 is the low byte of 15872, also 0, combined with 1,
        // which gives 1.
        for (int i = 0; i < large.size(); ++i)
            large[i] = char((i * 31) ^ (i >> 9));
        QTest::newRow("over two blocks") << large;
        QTest::newRow("exactly one block") << QByteArray(1024 * 1024, 'x');
    }
    void sha256OfFile()
    {
        QFETCH(QByteArray, content);
        const QString path = QDir(m_root).filePath(QStringLiteral("hash.bin"));
        TlTest::writeFile(path, content);
        // The text set beforehand shows that a successful call leaves the caller's error alone.
        QString error = QStringLiteral("unverändert");
        // The leading :: is needed, because the slot of the same name would otherwise be found
        // first.
        QCOMPARE(::sha256OfFile(path, &error),
                 QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
        QCOMPARE(error, QStringLiteral("unverändert"));
    }

    void sha256OfFileErrors()
    {
        const QString missing = QDir(m_root).filePath(QStringLiteral("fehlt.pdf"));
        QString error;
        QVERIFY(::sha256OfFile(missing, &error).isEmpty());
        QCOMPARE(error, QStringLiteral("Datei nicht lesbar: %1").arg(missing));
        // Callers may pass no error string at all; the empty result alone then reports the
        // failure.
        QVERIFY(::sha256OfFile(missing, nullptr).isEmpty());

        // A folder where a file is expected.
        error.clear();
        // Opening the folder or the first read from it may be what fails, so either message is
        // accepted.
        QVERIFY(::sha256OfFile(m_root, &error).isEmpty());
        QVERIFY2(error == QStringLiteral("Datei nicht lesbar: %1").arg(m_root) ||
                     error == QStringLiteral("Lesefehler: %1").arg(m_root),
                 qPrintable(error));

        // Opens, but its first read fails (address 0 is never mapped).
        error.clear();
        const QString memory = QStringLiteral("/proc/self/mem");
        QVERIFY(::sha256OfFile(memory, &error).isEmpty());
        QCOMPARE(error, QStringLiteral("Lesefehler: %1").arg(memory));
    }

    // The paths must also be usable on Windows. Device names such as AUX, CON, NUL, COM1 and LPT1
    // are refused in any case and with any extension, while names that merely begin like one, such
    // as COM10 or CONX, pass.
    void isSafeRelativePath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("safe");
        QTest::newRow("receipt") << "Eingangsbelege/a.pdf" << true;
        QTest::newRow("nested") << "Zusatzdateien/Rechnungen/2026/Bericht 1.html" << true;
        QTest::newRow("COM10") << "Eingangsbelege/COM10" << true;
        QTest::newRow("AUXILIAR.json") << "Zusatzdateien/Vorlagen/AUXILIAR.json" << true;
        QTest::newRow("CONX") << "CONX" << true;
        QTest::newRow("nul_") << "nul_" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("absolute") << "/x" << false;
        QTest::newRow("drive") << "C:/x" << false;
        QTest::newRow("backslash") << "Eingangsbelege\\a.pdf" << false;
        QTest::newRow("colon") << "Eingangsbelege/a:b" << false;
        // Built from pieces, because a plain literal would end at the NUL character when converted
        // and the row would test the harmless path "Eingangsbelege/a".
        QTest::newRow("nul char") << QStringLiteral("Eingangsbelege/a") + QChar(0) + QStringLiteral("b")
                                  << false;
        QTest::newRow("double slash") << "Eingangsbelege//a" << false;
        QTest::newRow("trailing slash") << "Eingangsbelege/" << false;
        QTest::newRow("dot") << "./a" << false;
        QTest::newRow("dot dot") << "Eingangsbelege/../x" << false;
        QTest::newRow("ends in dot") << "Eingangsbelege/x." << false;
        QTest::newRow("ends in blank") << "Eingangsbelege/x " << false;
        QTest::newRow("AUX.pdf") << "Eingangsbelege/AUX.pdf" << false;
        // Windows also counts the superscript digits 1 to 3 as port numbers in device names.
        QTest::newRow("com superscript") << "Zusatzdateien/Vorlagen/com³" << false;
        QTest::newRow("con.txt") << "con.txt" << false;
        QTest::newRow("Lpt1") << "Lpt1" << false;
        // The rule holds for each part of the path, not just for the file name at its end.
        QTest::newRow("device folder") << "nul/a" << false;
    }
    void isSafeRelativePath()
    {
        QFETCH(QString, path);
        QFETCH(bool, safe);
        QCOMPARE(::isSafeRelativePath(path), safe);
    }

    // Before any receipt or output folder exists.
    void minimalBackup()
    {
        // The folder does not exist yet, so the backup run has to create it.
        const QString location = QDir(m_root).filePath(QStringLiteral("Leer"));
        QString error;
        const QString backup = backupInto(location, &error);
        QVERIFY2(!backup.isEmpty(), qPrintable(error));
        // Date and time have 8 and 6 digits. The 6 hexadecimal digits after them keep two names of
        // the same second apart, which the second backup below relies on.
        QVERIFY(QRegularExpression(QStringLiteral("^TL_Backup_\\d{8}_\\d{6}_[0-9a-f]{6}$"))
                    .match(QFileInfo(backup).fileName())
                    .hasMatch());
        QCOMPARE(QFileInfo(backup).absolutePath(), QFileInfo(location).absoluteFilePath());
        QVERIFY(unfinishedFolders(location).isEmpty());

        const QJsonObject manifest = readList(backup, QStringLiteral("manifest.json"));
        QCOMPARE(manifest.value(QStringLiteral("format")).toString(), QStringLiteral("Tolvanis-Backup-1"));
        QCOMPARE(manifest.value(QStringLiteral("database_filename")).toString(),
                 QStringLiteral("tolvanis.sqlite"));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"))
                    .match(manifest.value(QStringLiteral("created_utc")).toString())
                    .hasMatch());
        QCOMPARE(listedPaths(manifest), QStringList{QStringLiteral("tolvanis.sqlite")});
        const QJsonObject extras = readList(backup, QStringLiteral("Zusatzdateien/Dateiliste.json"));
        QCOMPARE(extras.value(QStringLiteral("format")).toString(),
                 QStringLiteral("Tolvanis-Backup-Zusatzdateien-1"));
        // The two settings files are listed even when there are no output files, Tolvanis.ini
        // first.
        QCOMPARE(listedPaths(extras), (QStringList{QStringLiteral("Zusatzdateien/Tolvanis.ini"),
                                                   QStringLiteral("Zusatzdateien/Lumetta.ini")}));
        QSettings ini(QDir(backup).filePath(QStringLiteral("Zusatzdateien/Lumetta.ini")),
                      QSettings::IniFormat);
        QCOMPARE(ini.value(QStringLiteral("Sicherung/Anwendung")).toString(), QStringLiteral("Lumetta"));

        // A second run in the same second gets another name.
        const QString second = backupInto(location, &error);
        QVERIFY2(!second.isEmpty(), qPrintable(error));
        QVERIFY(second != backup);
    }

    // Plants the live files and settings that most later tests work with, makes m_good from them
    // and checks it in full. Five receipts should arrive in the backup; the two links and the FIFO
    // planted beside them should not.
    void seededBackup()
    {
        TlTest::writeFile(QDir(m_receipts).filePath(QStringLiteral("2026/0b1c.pdf")), "Beleg eins");
        // Large enough that tamper() can change the byte at 1000 without changing the size.
        TlTest::writeFile(QDir(m_receipts).filePath(QStringLiteral("7f3e.png")), QByteArray(300000, 'p'));
        TlTest::writeFile(QDir(m_receipts).filePath(QStringLiteral(".versteckt")), "hidden");
        TlTest::writeFile(QDir(m_receipts).filePath(QStringLiteral(".alt/1a2b.pdf")), "in a hidden folder");
        TlTest::writeFile(QDir(m_receipts).filePath(QStringLiteral("leer.pdf")), QByteArray());
        QVERIFY(QFile::link(QDir(m_receipts).filePath(QStringLiteral("7f3e.png")),
                            QDir(m_receipts).filePath(QStringLiteral("verweis.png"))));
        // The link leads nowhere until Angebote is filled below. By the time the backup runs it
        // has a target, so a walk that followed links would copy the offer a second time as a
        // receipt.
        QVERIFY(QFile::link(dataFolder(QStringLiteral("Angebote")),
                            QDir(m_receipts).filePath(QStringLiteral("ordner"))));
        // Never opened: a FIFO would block a reader for ever.
        QCOMPARE(
            ::mkfifo(QFile::encodeName(QDir(m_receipts).filePath(QStringLiteral("rohr"))).constData(), 0600),
            0);

        TlTest::writeFile(QDir(m_templates).filePath(QStringLiteral("Rechnung.json")), "{\"layout\": 1}");
        TlTest::writeFile(QDir(m_templates).filePath(QStringLiteral("Logos/logo.png")), "PNG");
        TlTest::writeFile(dataFolder(QStringLiteral("Angebote/A-2026-001.pdf")), "Angebot");
        TlTest::writeFile(dataFolder(QStringLiteral("Rechnungen/RE-2026-001.pdf")), "Rechnung");
        TlTest::writeFile(dataFolder(QStringLiteral("Rechnungen/Pruefberichte/RE-2026-001.html")),
                          "<p>ok</p>");
        TlTest::writeFile(dataFolder(QStringLiteral("Importberichte/DATANORM/lauf.txt")), "Lauf");

        TlProfileSettings program(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"));
        program.setValue(QStringLiteral("company/email"), QStringLiteral("info@roth.de"));
        program.setValue(QStringLiteral("zuletzt"), QStringLiteral("Rechnungen"));
        // A plain value under this name matters later: takeOverCopiesOnlyMissing() puts a group of
        // the same name in its place.
        program.setValue(QStringLiteral("gruppe"), QStringLiteral("einfach"));
        // The backup reads the settings through objects of its own, so the values have to be
        // written out first.
        program.sync();
        TlProfileSettings forms(QStringLiteral("Orvalen"), QStringLiteral("Lumetta"));
        forms.setValue(QStringLiteral("vorschau/zoom"), 125);
        forms.sync();

        QString error;
        m_good = backupInto(m_location, &error);
        QVERIFY2(!m_good.isEmpty(), qPrintable(error));
        QVERIFY(unfinishedFolders(m_location).isEmpty());

        const QStringList manifest = listedPaths(readList(m_good, QStringLiteral("manifest.json")));
        QCOMPARE(manifest.first(), QStringLiteral("tolvanis.sqlite"));
        // Compared as a set, because the order in which a folder is walked is not fixed. The
        // database is the exception: its place at the front is checked above, and tamper() removes
        // it by that position.
        QCOMPARE(
            QSet<QString>(manifest.cbegin(), manifest.cend()),
            (QSet<QString>{
                QStringLiteral("tolvanis.sqlite"), QStringLiteral("Eingangsbelege/2026/0b1c.pdf"),
                QStringLiteral("Eingangsbelege/7f3e.png"), QStringLiteral("Eingangsbelege/.versteckt"),
                QStringLiteral("Eingangsbelege/.alt/1a2b.pdf"), QStringLiteral("Eingangsbelege/leer.pdf")}));
        QVERIFY(!QFileInfo::exists(QDir(m_good).filePath(QStringLiteral("Eingangsbelege/verweis.png"))));

        const QStringList extras =
            listedPaths(readList(m_good, QStringLiteral("Zusatzdateien/Dateiliste.json")));
        // Six planted files, two of them templates and four program output, and the two settings
        // files.
        QCOMPARE(extras.size(), 8);
        const QStringList areaOrder = BackupFormat::areaNames();
        int lastArea = -1;
        for (int i = 0; i < 6; ++i) {
            // The second part of the path is the area:
            // "Zusatzdateien/Rechnungen/Pruefberichte/RE-2026-001.html" gives "Rechnungen". Its
            // index in areaNames() may stay equal or rise from file to file, so the areas come in
            // their fixed order while the order within an area is left open.
            const int area = int(areaOrder.indexOf(extras.at(i).section(QLatin1Char('/'), 1, 1)));
            QVERIFY2(area >= lastArea, qPrintable(extras.join(QLatin1Char(','))));
            lastArea = area;
        }
        QCOMPARE(extras.mid(6), (QStringList{QStringLiteral("Zusatzdateien/Tolvanis.ini"),
                                             QStringLiteral("Zusatzdateien/Lumetta.ini")}));
        QVERIFY(extras.contains(QStringLiteral("Zusatzdateien/Rechnungen/Pruefberichte/RE-2026-001.html")));

        QSettings ini(QDir(m_good).filePath(QStringLiteral("Zusatzdateien/Tolvanis.ini")),
                      QSettings::IniFormat);
        QCOMPARE(ini.value(QStringLiteral("Sicherung/Anwendung")).toString(), QStringLiteral("Tolvanis"));
        QCOMPARE(ini.value(QStringLiteral("Einstellungen/company/email")).toString(),
                 QStringLiteral("info@roth.de"));

        // Every listed file, checked by a tool of its own.
        QByteArray sums;
        for (const QString &list :
             {QStringLiteral("manifest.json"), QStringLiteral("Zusatzdateien/Dateiliste.json")}) {
            for (const QJsonValue &value : readList(m_good, list).value(QStringLiteral("files")).toArray()) {
                const QJsonObject entry = value.toObject();
                // The line format sha256sum reads: checksum, two spaces, path. The paths are
                // relative to the backup, which is why the process gets that folder as its working
                // directory.
                sums += entry.value(QStringLiteral("sha256")).toString().toLatin1() + "  " +
                        entry.value(QStringLiteral("path")).toString().toUtf8() + "\n";
                QCOMPARE(
                    qint64(entry.value(QStringLiteral("size")).toDouble()),
                    QFileInfo(QDir(m_good).filePath(entry.value(QStringLiteral("path")).toString())).size());
            }
        }
        QProcess sha256sum;
        sha256sum.setWorkingDirectory(m_good);
        // With --strict a badly formed line also leads to a non-zero exit code and is not merely
        // reported.
        sha256sum.start(QStringLiteral("sha256sum"), {QStringLiteral("-c"), QStringLiteral("--strict")});
        sha256sum.write(sums);
        // sha256sum reads its list until the input ends; without this it would wait for more until
        // the time limit below.
        sha256sum.closeWriteChannel();
        QVERIFY(sha256sum.waitForFinished(120000));
        const QByteArray confirmed = sha256sum.readAllStandardOutput();
        QVERIFY2(sha256sum.exitCode() == 0, confirmed.constData());
        // 6 files from manifest.json and 8 from the additional list. A file that was listed twice,
        // which the set comparison above would hide, shows up in this count.
        QCOMPARE(confirmed.count("OK\n"), 14);

        // The copy is a database with the live rows.
        {
            // The connection has a name of its own so that it does not replace the live one. The
            // block makes the object go away before removeDatabase(), which must not be called
            // while the connection is still in use.
            QSqlDatabase copy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("copy"));
            copy.setDatabaseName(QDir(m_good).filePath(QStringLiteral("tolvanis.sqlite")));
            QVERIFY(copy.open());
            QCOMPARE(TlTest::scalar(copy, QStringLiteral("SELECT name FROM business_partners")).toString(),
                     QStringLiteral("Bäckerei Roth"));
            copy.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("copy"));

        const BackupInspection check = runInspection(m_good, m_templates, false);
        QVERIFY2(check.ok, qPrintable(check.error));
        QCOMPARE(check.message,
                 QStringLiteral("14 Dateien der Datensicherung anhand ihrer Prüfsummen geprüft."));
    }

    // Locations inside a saved folder have to be refused, since a backup would otherwise become
    // part of the next one. The message names the protected folder, not the location that was
    // asked for.
    void locations_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("linkTo"); // when set, the location is a symbolic link to this folder
        QTest::addColumn<QString>("error");  // empty: accepted
        const QString inside =
            QStringLiteral("Der Sicherungsordner darf nicht in einem Ordner liegen, der gesichert "
                           "wird: %1");
        const QString leads =
            QStringLiteral("Der Sicherungsordner verweist auf einen Ordner, der gesichert wird: %1");
        const QString invoices = dataFolder(QStringLiteral("Rechnungen"));
        const QString databaseFolder = QFileInfo(m_databasePath).absolutePath();
        QTest::newRow("equal to Rechnungen") << invoices << QString() << inside.arg(invoices);
        // Upper and lower case must not matter here, although both spellings can exist side by
        // side on Linux.
        QTest::newRow("below Rechnungen, other case")
            << dataFolder(QStringLiteral("rechnungen/Sicherungen")) << QString() << inside.arg(invoices);
        QTest::newRow("below the templates")
            << QDir(m_templates).filePath(QStringLiteral("x")) << QString() << inside.arg(m_templates);
        // The path reduces to "Sicherungen" in the database folder. The folder "x" does not exist,
        // so the dots have to be resolved in the text of the path.
        QTest::newRow("below the database folder, with dots")
            << databaseFolder + QStringLiteral("/x/../Sicherungen") << QString()
            << inside.arg(databaseFolder);
        QTest::newRow("link into Angebote")
            << QDir(m_root).filePath(QStringLiteral("Verweis")) << dataFolder(QStringLiteral("Angebote"))
            << leads.arg(dataFolder(QStringLiteral("Angebote")));
        // The name begins with that of a saved folder but is a different one, so a comparison of
        // prefixes has to stop at the slash.
        QTest::newRow("Rechnungen2 beside Rechnungen")
            << dataFolder(QStringLiteral("Rechnungen2")) << QString() << QString();
        // This file was left behind by sha256OfFile(), which must therefore run earlier.
        QTest::newRow("a file as location") << QDir(m_root).filePath(QStringLiteral("hash.bin")) << QString()
                                            << QStringLiteral("Sicherungsordner nicht beschreibbar.");
    }
    void locations()
    {
        QFETCH(QString, location);
        QFETCH(QString, linkTo);
        QFETCH(QString, error);
        if (!linkTo.isEmpty())
            QVERIFY(QFile::link(linkTo, location));
        // Taken before the attempt, to show that a refused backup leaves nothing behind. For the
        // link the folder it leads to is listed, as that is where files would turn up.
        const QStringList before =
            QDir(linkTo.isEmpty() ? location : linkTo).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QString actual;
        const QString backup = backupInto(location, &actual);
        QCOMPARE(actual, error);
        if (error.isEmpty()) {
            QVERIFY(QFileInfo(backup).isDir());
            return;
        }
        QVERIFY(backup.isEmpty());
        // A plain file has no entries to compare.
        if (!QFileInfo(location).isFile())
            QCOMPARE(
                QDir(linkTo.isEmpty() ? location : linkTo).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                before);
    }

    // Failures after the temporary folder exists remove it; earlier ones create nothing.
    void failures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        const QString folderDatabase = QDir(m_root).filePath(QStringLiteral("daten"));
        QTest::newRow("folder as database")
            << "folder-database" << QStringLiteral("Datenbank nicht gefunden: %1").arg(folderDatabase);
        // The text after the prefix comes from SQLite, so the expected error is left empty and
        // failures() compares just the beginning.
        QTest::newRow("not a database") << "garbage-database" << QString();
        QTest::newRow("folder as settings store")
            << "folder-settings" << QStringLiteral("Programmeinstellungen konnten nicht gelesen werden.");
        QTest::newRow("name taken, unfinished")
            << "taken-unfinished"
            << QStringLiteral("Sicherungsname existiert bereits. Bitte erneut versuchen.");
        QTest::newRow("name taken, final")
            << "taken-final" << QStringLiteral("Sicherungsname existiert bereits. Bitte erneut versuchen.");
    }
    void failures()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        // Each kind has a folder of its own, so what one row leaves cannot affect the check for
        // unfinished folders in another.
        const QString location = QDir(m_root).filePath(QStringLiteral("Fehler-") + kind);
        QDir().mkpath(location);
        // Chosen here and not through backupInto(), because the "taken" rows have to occupy this
        // very name before the backup starts.
        const QString target = BackupFormat::newBackupFolderPath(location);
        QString databasePath = m_databasePath;
        const QString settingsFile =
            QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("Tolvanis/Tolvanis.conf"));
        QByteArray settingsAside;
        if (kind == QLatin1String("folder-database")) {
            databasePath = QFileInfo(m_databasePath).absolutePath();
        } else if (kind == QLatin1String("garbage-database")) {
            databasePath = QDir(m_root).filePath(QStringLiteral("kaputt/tolvanis.sqlite"));
            // Filled with one letter, the file exists and is of a plausible size but lacks the
            // SQLite header. It gets past the check for a missing database and fails in the
            // copying itself.
            TlTest::writeFile(databasePath, QByteArray(8192, 'k'));
        } else if (kind == QLatin1String("folder-settings")) {
            // Later tests read these settings, so the content is kept and put back below.
            // Meanwhile a folder stands in the file's place and makes reading it fail.
            settingsAside = TlTest::readFile(settingsFile);
            QVERIFY(QFile::remove(settingsFile));
            QVERIFY(QDir().mkpath(settingsFile));
        } else if (kind == QLatin1String("taken-unfinished")) {
            TlTest::writeFile(target + QStringLiteral(".unfertig/alt.txt"), "alt");
        } else if (kind == QLatin1String("taken-final")) {
            TlTest::writeFile(target + QStringLiteral("/alt.txt"), "alt");
        }
        const BackupOutcome outcome = runBackup(databasePath, location, target, m_templates);
        // Restored before the outcome is checked: a failing QVERIFY leaves the function at once
        // and would pass the broken settings on to the remaining tests.
        if (kind == QLatin1String("folder-settings")) {
            QVERIFY(QDir(settingsFile).removeRecursively());
            // Written anew with a later time stamp: the settings cache trusts size and time.
            TlTest::writeFile(settingsFile, settingsAside);
            QFile stamped(settingsFile);
            QVERIFY(stamped.open(QIODevice::ReadWrite));
            QVERIFY(stamped.setFileTime(QDateTime::currentDateTime().addSecs(2),
                                        QFileDevice::FileModificationTime));
        }
        QVERIFY(!outcome.ok);
        if (error.isEmpty())
            QVERIFY2(outcome.error.startsWith(QStringLiteral("SQLite-Sicherung fehlgeschlagen: ")),
                     qPrintable(outcome.error));
        else
            QCOMPARE(outcome.error, error);
        if (kind.startsWith(QLatin1String("taken-"))) {
            // The existing folder stays as it was.
            QVERIFY(QFileInfo::exists(target + (kind == QLatin1String("taken-final")
                                                    ? QStringLiteral("/alt.txt")
                                                    : QStringLiteral(".unfertig/alt.txt"))));
            return;
        }
        // Neither the final folder nor the temporary one may remain.
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(unfinishedFolders(location).isEmpty());
    }

    // The first column is either a keyword that tamper() knows or, for the rows about names, the
    // path to be added to a list. The error texts name the first thing expected to fail, so the
    // damage in a row must not break an earlier check as well.
    void tamper_data()
    {
        QTest::addColumn<QString>("tamper");
        QTest::addColumn<QString>("error"); // empty: the check passes
        const QString sizeMessage = QStringLiteral("Datei fehlt oder hat eine abweichende Größe: %1");
        const QString invalid = QStringLiteral("Ungültiger oder doppelter Eintrag in %1: %2");
        const QString manifest = QStringLiteral("manifest.json");
        const QString extras = QStringLiteral("Zusatzdateien/Dateiliste.json");
        QTest::newRow("changed byte, same size")
            << "byte" << QStringLiteral("Prüfsumme stimmt nicht überein: Eingangsbelege/7f3e.png");
        QTest::newRow("other size") << "grown" << sizeMessage.arg(QStringLiteral("Eingangsbelege/7f3e.png"));
        QTest::newRow("size missing")
            << "no-size" << sizeMessage.arg(QStringLiteral("Eingangsbelege/7f3e.png"));
        // 1e+06 and 1000000 are the same JSON number, so the size has to be compared by value and
        // not by its spelling.
        QTest::newRow("size in exponent notation") << "exponent" << QString();
        QTest::newRow("checksum in upper case") << "upper" << QString();
        QTest::newRow("checksum too short")
            << "short" << invalid.arg(manifest, QStringLiteral("Eingangsbelege/7f3e.png"));
        QTest::newRow("receipt missing")
            << "missing" << sizeMessage.arg(QStringLiteral("Eingangsbelege/7f3e.png"));
        QTest::newRow("symbolic link in the backup")
            << "symlink" << sizeMessage.arg(QStringLiteral("Eingangsbelege/7f3e.png"));
        QTest::newRow("FIFO in the backup")
            << "fifo" << sizeMessage.arg(QStringLiteral("Eingangsbelege/7f3e.png"));
        // Both files can exist on Linux but would overwrite each other on a file system that
        // ignores case, so paths count as equal without regard to case.
        QTest::newRow("duplicate in other case")
            << "duplicate" << invalid.arg(manifest, QStringLiteral("Eingangsbelege/7F3E.PNG"));
        QTest::newRow("duplicate area in other case")
            << "duplicate-extra"
            << invalid.arg(extras, QStringLiteral("Zusatzdateien/vorlagen/RECHNUNG.json"));
        QTest::newRow("prefix in other case")
            << "eingangsbelege/a.pdf" << invalid.arg(manifest, QStringLiteral("eingangsbelege/a.pdf"));
        QTest::newRow("dot dot") << "Eingangsbelege/../x"
                                 << invalid.arg(manifest, QStringLiteral("Eingangsbelege/../x"));
        QTest::newRow("trailing dot")
            << "Eingangsbelege/x." << invalid.arg(manifest, QStringLiteral("Eingangsbelege/x."));
        QTest::newRow("trailing blank")
            << "Eingangsbelege/x " << invalid.arg(manifest, QStringLiteral("Eingangsbelege/x "));
        QTest::newRow("AUX.pdf") << "Eingangsbelege/AUX.pdf"
                                 << invalid.arg(manifest, QStringLiteral("Eingangsbelege/AUX.pdf"));
        QTest::newRow("com³") << "Zusatzdateien/Vorlagen/com³"
                              << invalid.arg(extras, QStringLiteral("Zusatzdateien/Vorlagen/com³"));
        QTest::newRow("COM10 passes") << "Eingangsbelege/COM10" << QString();
        QTest::newRow("AUXILIAR.json passes") << "Zusatzdateien/Vorlagen/AUXILIAR.json" << QString();
        // The check asks for well-formed paths and matching files, not for known areas. The
        // refusal comes with the take-over, see takeOverRollsBackUnknownArea().
        QTest::newRow("unknown area passes the check") << "Zusatzdateien/Sonstiges/x.txt" << QString();
        QTest::newRow("wrong format")
            << "format" << QStringLiteral("Unbekanntes Format der Dateiliste: manifest.json");
        QTest::newRow("manifest missing")
            << "no-manifest" << QStringLiteral("Dateiliste fehlt oder ist nicht lesbar: manifest.json");
        QTest::newRow("database not listed")
            << "no-database" << QStringLiteral("Die Datenbank fehlt in der Dateiliste.");
        QTest::newRow("file list damaged")
            << "bad-extras"
            << QStringLiteral("Unbekanntes Format der Dateiliste: Zusatzdateien/Dateiliste.json");
    }
    // Each row damages a fresh copy in one way and runs the plain check on it, without take-over,
    // so the live data stays as it is.
    void tamper()
    {
        QFETCH(QString, tamper);
        QFETCH(QString, error);
        const QString backup = scratchCopy();
        QVERIFY(!backup.isEmpty());
        const QString manifest = QStringLiteral("manifest.json");
        const QString extras = QStringLiteral("Zusatzdateien/Dateiliste.json");
        const QString receipt = QStringLiteral("Eingangsbelege/7f3e.png");
        const QString receiptPath = QDir(backup).filePath(receipt);
        if (tamper == QLatin1String("byte")) {
            QByteArray bytes = TlTest::readFile(receiptPath);
            // Changes one 'p' to 'q'. The size stays at 300000, so the checksum alone can reveal
            // it.
            bytes[1000] = 'q';
            TlTest::writeFile(receiptPath, bytes);
        } else if (tamper == QLatin1String("grown")) {
            TlTest::writeFile(receiptPath, TlTest::readFile(receiptPath) + "p");
        } else if (tamper == QLatin1String("no-size")) {
            setEntryMember(backup, manifest, receipt, QStringLiteral("size"),
                           QJsonValue(QJsonValue::Undefined));
        } else if (tamper == QLatin1String("exponent")) {
            // The file and its entry are brought into agreement at 1000000 bytes first, a size
            // that 1e+06 expresses exactly. After that the notation is the one thing that differs
            // from a normal list.
            TlTest::writeFile(receiptPath, QByteArray(1000000, 'e'));
            setEntryMember(
                backup, manifest, receipt, QStringLiteral("sha256"),
                QString::fromLatin1(
                    QCryptographicHash::hash(QByteArray(1000000, 'e'), QCryptographicHash::Sha256).toHex()));
            setEntryMember(backup, manifest, receipt, QStringLiteral("size"), 1000000.0);
            QByteArray text = TlTest::readFile(QDir(backup).filePath(manifest));
            // Makes sure the replacement below finds its text. If the writer ever formatted the
            // number or the blank differently, the row would otherwise pass without testing the
            // exponent.
            QVERIFY(text.contains("\"size\": 1000000"));
            TlTest::writeFile(QDir(backup).filePath(manifest),
                              text.replace("\"size\": 1000000", "\"size\": 1e+06"));
        } else if (tamper == QLatin1String("upper") || tamper == QLatin1String("short")) {
            const QString sum = QString::fromLatin1(
                QCryptographicHash::hash(TlTest::readFile(receiptPath), QCryptographicHash::Sha256).toHex());
            // A SHA-256 checksum has 64 hexadecimal digits, so 63 is one too few and makes the
            // entry itself invalid, before any file is compared.
            setEntryMember(backup, manifest, receipt, QStringLiteral("sha256"),
                           tamper == QLatin1String("upper") ? sum.toUpper() : sum.left(63));
        } else if (tamper == QLatin1String("missing")) {
            QVERIFY(QFile::remove(receiptPath));
        } else if (tamper == QLatin1String("symlink")) {
            const QString outside = QDir(m_root).filePath(QStringLiteral("draussen.png"));
            QVERIFY(QFile::rename(receiptPath, outside) || QFile::exists(outside));
            QFile::remove(receiptPath);
            // The link leads to the unchanged bytes, so size and checksum would both match if it
            // were followed. The row fails for being a link and for nothing else.
            QVERIFY(QFile::link(outside, receiptPath));
        } else if (tamper == QLatin1String("fifo")) {
            QVERIFY(QFile::remove(receiptPath));
            // The check has to refuse this by its file type. Opening a FIFO that has no writer
            // would block, and the test would hang.
            QCOMPARE(::mkfifo(QFile::encodeName(receiptPath).constData(), 0600), 0);
        } else if (tamper == QLatin1String("duplicate")) {
            addListedFile(backup, manifest, QStringLiteral("Eingangsbelege/7F3E.PNG"), "anders");
        } else if (tamper == QLatin1String("duplicate-extra")) {
            addListedFile(backup, extras, QStringLiteral("Zusatzdateien/vorlagen/RECHNUNG.json"), "anders");
        } else if (tamper == QLatin1String("format")) {
            QJsonObject object = readList(backup, manifest);
            object.insert(QStringLiteral("format"), QStringLiteral("Tolvanis-Backup-2"));
            TlTest::writeFile(QDir(backup).filePath(manifest), QJsonDocument(object).toJson());
        } else if (tamper == QLatin1String("no-manifest")) {
            QVERIFY(QFile::remove(QDir(backup).filePath(manifest)));
        } else if (tamper == QLatin1String("no-database")) {
            // The database is the first entry, as seededBackup() has confirmed.
            editList(backup, manifest, [](QJsonArray &files) { files.removeFirst(); });
        } else if (tamper == QLatin1String("bad-extras")) {
            TlTest::writeFile(QDir(backup).filePath(extras), "{ kein JSON");
        } else {
            // The remaining rows give a path. Its first part decides the list, because each list
            // accepts only paths of its own kind and the expected message names that list. Even
            // "Eingangsbelege/../x" stays within the copy, as it resolves to "x" at its top.
            addListedFile(backup, tamper.startsWith(QLatin1String("Zusatzdateien/")) ? extras : manifest,
                          tamper, "Inhalt");
        }
        const BackupInspection check = runInspection(backup, m_templates, false);
        QCOMPARE(check.error, error);
        QCOMPARE(check.ok, error.isEmpty());
    }

    // The list of additional files is optional for the check, which then covers the 6 files of
    // manifest.json, but a take-over cannot do without it.
    void checkWithoutFileList()
    {
        const QString backup = scratchCopy();
        QVERIFY(QFile::remove(QDir(backup).filePath(QStringLiteral("Zusatzdateien/Dateiliste.json"))));
        const BackupInspection check = runInspection(backup, m_templates, false);
        QVERIFY2(check.ok, qPrintable(check.error));
        QCOMPARE(check.message,
                 QStringLiteral("6 Dateien der Datensicherung anhand ihrer Prüfsummen geprüft."));
        const BackupInspection takeOver = runInspection(backup, m_templates, true);
        QVERIFY(!takeOver.ok);
        QCOMPARE(takeOver.error,
                 QStringLiteral("Dateiliste fehlt oder ist nicht lesbar: Zusatzdateien/Dateiliste.json"));
    }

    // A take-over fills gaps and leaves alone what is there, even if its content differs. The
    // first run has nothing to do; the second meets two missing files, one changed file and
    // settings that are missing, changed or in conflict.
    void takeOverCopiesOnlyMissing()
    {
        // Nothing missing: everything is kept.
        BackupInspection result = runInspection(m_good, m_templates, true);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.message,
                 QStringLiteral("0 Dateien übernommen, 6 vorhandene Dateien behalten, 0 fehlende "
                                "Einstellungen ergänzt."));

        QVERIFY(QFile::remove(QDir(m_templates).filePath(QStringLiteral("Logos/logo.png"))));
        QVERIFY(QDir(dataFolder(QStringLiteral("Rechnungen/Pruefberichte"))).removeRecursively());
        TlTest::writeFile(dataFolder(QStringLiteral("Angebote/A-2026-001.pdf")), "neuer Stand");
        TlProfileSettings program(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"));
        program.remove(QStringLiteral("company/email"));
        program.setValue(QStringLiteral("zuletzt"), QStringLiteral("Angebote"));
        program.remove(QStringLiteral("gruppe"));
        // The backup has "gruppe" as a plain value, while the live settings now have a group of
        // that name. The backed-up value must be left out, or one name would be both a value and a
        // group.
        program.setValue(QStringLiteral("gruppe/neu"), 1);
        program.sync();
        TlProfileSettings forms(QStringLiteral("Orvalen"), QStringLiteral("Lumetta"));
        forms.remove(QStringLiteral("vorschau/zoom"));
        forms.sync();

        result = runInspection(m_good, m_templates, true);
        QVERIFY2(result.ok, qPrintable(result.error));
        // The logo and the report are copied, the other 4 of the 6 files are kept. The changed
        // offer is among those kept. The settings files are not counted as files; their missing
        // keys, e-mail and zoom, make up the 2 settings added.
        QCOMPARE(result.filesCopied, 2);
        QCOMPARE(result.filesKept, 4);
        QCOMPARE(result.settingsAdded, 2);
        QCOMPARE(TlTest::readFile(QDir(m_templates).filePath(QStringLiteral("Logos/logo.png"))),
                 QByteArray("PNG"));
        QCOMPARE(TlTest::readFile(dataFolder(QStringLiteral("Rechnungen/Pruefberichte/RE-2026-001.html"))),
                 QByteArray("<p>ok</p>"));
        QCOMPARE(TlTest::readFile(dataFolder(QStringLiteral("Angebote/A-2026-001.pdf"))),
                 QByteArray("neuer Stand"));
        // The inspection wrote through settings objects of its own, so these have to read the
        // stored state again.
        program.sync();
        forms.sync();
        QCOMPARE(program.value(QStringLiteral("company/email")).toString(), QStringLiteral("info@roth.de"));
        QCOMPARE(program.value(QStringLiteral("zuletzt")).toString(), QStringLiteral("Angebote"));
        QVERIFY(!program.contains(QStringLiteral("gruppe")));
        QCOMPARE(forms.value(QStringLiteral("vorschau/zoom")).toInt(), 125);
        // This key describes the settings file in the backup and must not end up among the live
        // settings.
        QVERIFY(!program.contains(QStringLiteral("Sicherung/Anwendung")));
    }

    // An unknown area passes the check but ends the take-over, which removes what it copied.
    void takeOverRollsBackUnknownArea()
    {
        // The extra entry is valid in itself, with the right size and checksum, so the check lets
        // it through and the take-over is reached.
        const QString backup = scratchCopy();
        addListedFile(backup, QStringLiteral("Zusatzdateien/Dateiliste.json"),
                      QStringLiteral("Zusatzdateien/Sonstiges/x.txt"), "x");
        const QString logo = QDir(m_templates).filePath(QStringLiteral("Logos/logo.png"));
        // The logo and the e-mail setting are taken away so that the take-over has something to
        // add and, after the error, something to undo. Both are still missing when this test ends,
        // and the next one counts on that.
        QVERIFY(QFile::remove(logo));
        TlProfileSettings program(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"));
        program.remove(QStringLiteral("company/email"));
        program.sync();

        const BackupInspection result = runInspection(backup, m_templates, true);
        QVERIFY(!result.ok);
        QCOMPARE(result.error, QStringLiteral("Unbekannter Zielbereich: Sonstiges/x.txt"));
        QVERIFY(!QFileInfo::exists(logo));
        program.sync();
        QVERIFY(!program.contains(QStringLiteral("company/email")));
    }

    // A settings file changed between check and take-over: the keys already added go again.
    void takeOverRollsBackSettings()
    {
        const QString backup = scratchCopy();
        QList<VerifiedEntry> verified;
        QString error;
        // Check and take-over are called one by one here, because runInspection() leaves no moment
        // between them in which to change a file.
        QVERIFY2(checkBackupFileList(backup, QStringLiteral("Zusatzdateien/Dateiliste.json"),
                                     QStringLiteral("Tolvanis-Backup-Zusatzdateien-1"), &verified, &error),
                 qPrintable(error));
        // The temporary settings object writes its file when it is destroyed at the end of this
        // statement, so the change is on disk before the take-over starts. Tolvanis.ini stands
        // before this file in the list, so its missing e-mail key can be added before the mismatch
        // is noticed.
        QSettings(QDir(backup).filePath(QStringLiteral("Zusatzdateien/Lumetta.ini")), QSettings::IniFormat)
            .setValue(QStringLiteral("Einstellungen/neu"), 1);
        const QString logo = QDir(m_templates).filePath(QStringLiteral("Logos/logo.png"));
        QVERIFY(!QFileInfo::exists(logo));

        int copied = 0, kept = 0, added = 0;
        QVERIFY(!takeOverAdditionalFiles(backup, verified, m_templates, &copied, &kept, &added, &error));
        QCOMPARE(error, QStringLiteral("Einstellungsdatei wurde geändert: Zusatzdateien/Lumetta.ini"));
        // The counter has to go back as well, so that a failed run does not report settings it has
        // removed again.
        QCOMPARE(added, 0);
        QVERIFY(!QFileInfo::exists(logo));
        TlProfileSettings program(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"));
        QVERIFY(!program.contains(QStringLiteral("company/email")));
        QCOMPARE(program.value(QStringLiteral("zuletzt")).toString(), QStringLiteral("Angebote"));
    }

    // Looks at where a take-over may write. The logo is still missing from the tests before, which
    // leaves its name free for the FIFO and gives every run here a file to copy.
    void takeOverTargets()
    {
        // A FIFO where a file would go is refused before anything opens it.
        const QString logo = QDir(m_templates).filePath(QStringLiteral("Logos/logo.png"));
        QCOMPARE(::mkfifo(QFile::encodeName(logo).constData(), 0600), 0);
        BackupInspection result = runInspection(m_good, m_templates, true);
        QCOMPARE(result.error, QStringLiteral("Ziel ist keine reguläre Datei: %1").arg(logo));
        QVERIFY(QFile::remove(logo));

        // A link below the area's root leads elsewhere.
        const QString elsewhere = QDir(m_root).filePath(QStringLiteral("anderswo"));
        QDir().mkpath(elsewhere);
        const QString logos = QDir(m_templates).filePath(QStringLiteral("Logos"));
        QVERIFY(QDir(logos).removeRecursively());
        // The folder is now a link to a place outside the templates. Writing through it would put
        // the logo there, which the isEmpty() check below would show.
        QVERIFY(QFile::link(elsewhere, logos));
        result = runInspection(m_good, m_templates, true);
        QCOMPARE(result.error, QStringLiteral("Zielordner nicht sicher erreichbar: %1").arg(logos));
        QVERIFY(QDir(elsewhere).isEmpty());
        // Removes the link itself, not the folder it leads to. The templates have no Logos folder
        // from here on.
        QVERIFY(QFile::remove(logos));

        // The area root itself may be reached through a link, as when the home folder is one.
        const QString realTemplates = QDir(m_root).filePath(QStringLiteral("echte Vorlagen"));
        const QString linkedTemplates = QDir(m_root).filePath(QStringLiteral("verlinkte Vorlagen"));
        // The copy lacks the logo too, so the run has to write it through the linked root, and it
        // is then read back by the real path.
        QVERIFY(copyTree(m_templates, realTemplates));
        QVERIFY(QFile::link(realTemplates, linkedTemplates));
        result = runInspection(m_good, linkedTemplates, true);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(TlTest::readFile(QDir(realTemplates).filePath(QStringLiteral("Logos/logo.png"))),
                 QByteArray("PNG"));
    }

    // What the program is still writing, or a killed run left, is not the user's: a backup taken
    // meanwhile passes and holds none of it.
    void workFilesLeftOut()
    {
        const QString location = QDir(m_root).filePath(QStringLiteral("Arbeitsdateien"));
        // This file stays open during the backup. Its data lies under a temporary name, and the
        // check further down makes sure that name exists at the time.
        TlStreamedFile writing(dataFolder(QStringLiteral("Rechnungen/RE-2026-009.pdf")));
        QVERIFY(writing.open());
        QCOMPARE(writing.write("%PDF-1.4"), 8);
        const QStringList planted = {
            QDir(m_receipts).filePath(QStringLiteral(".9f00.pdf.999999999-Ab12Cd.tlpart")),
            dataFolder(QStringLiteral("Importberichte/DATANORM_Artikel_1.csv.partial")),
            QDir(m_templates).filePath(QStringLiteral("Kopie.json.unfertig")),
            dataFolder(QStringLiteral("Mahnungen/Entwurf.unfertig/Mahnung.pdf")),
        };
        for (const QString &path : planted)
            TlTest::writeFile(path, "halb");
        QVERIFY(QFileInfo::exists(writing.temporaryPath()));

        QString error;
        const QString backup = backupInto(location, &error);
        // Everything planted is cleared away before the first check that could end the test early,
        // so that the tests after it do not find these files.
        writing.cancel();
        for (const QString &path : planted)
            QFile::remove(path);
        QDir(dataFolder(QStringLiteral("Mahnungen/Entwurf.unfertig"))).removeRecursively();
        QVERIFY2(!backup.isEmpty(), qPrintable(error));

        const QStringList listed = allListed(backup);
        // Shows that the folder holding the half-written invoice was saved at all; without this,
        // leaving the whole folder out would pass too.
        QVERIFY(listed.contains(QStringLiteral("Zusatzdateien/Rechnungen/RE-2026-001.pdf")));
        // The Hidden filter is needed because a work file can begin with a dot and would go
        // unnoticed otherwise.
        QDirIterator walk(backup, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                          QDirIterator::Subdirectories);
        int files = 0;
        while (walk.hasNext()) {
            const QString path = walk.next();
            ++files;
            // This looks at the whole path, including the way to the backup, so the location must
            // not contain one of these suffixes itself.
            QVERIFY2(!path.contains(QLatin1String(".tlpart")) && !path.contains(QLatin1String(".partial")) &&
                         !path.contains(QLatin1String(".unfertig")),
                     qPrintable(path));
        }
        // The backup holds what its lists name, and the two lists themselves.
        QCOMPARE(files, listed.size() + 2);
    }

    // A file deleted after the folder was listed is skipped; the backup still passes its own check.
    void vanishedFilesSkipped()
    {
        const QString folder = dataFolder(QStringLiteral("Rechnungen/Fluechtig"));
        // Large enough that copying one lasts while the others are deleted.
        for (int i = 0; i < 12; ++i)
            TlTest::writeFile(QDir(folder).filePath(QStringLiteral("RE-%1.pdf").arg(i)),
                              QByteArray(2 * 1024 * 1024, char('a' + i)));
        QString error;
        QString backup;
        int removed = 0;
        {
            // The watcher exists just for this block. Its thread is joined at the end, before the
            // folder is listed and removed below.
            VanishOnFirstOpen vanish(folder);
            if (!vanish.watching())
                QSKIP("inotify is not available");
            backup = backupInto(QDir(m_root).filePath(QStringLiteral("Fluechtig")), &error);
            removed = vanish.removed();
        }
        const QStringList left = QDir(folder).entryList(QDir::Files);
        // Removed before the checks, so that a failure does not leave these files to the later
        // tests.
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY2(!backup.isEmpty(), qPrintable(error));
        // 12 files less the one that was opened first. Any other number means the watcher did not
        // act as planned, and the rest would prove little.
        QCOMPARE(removed, 11);
        QCOMPARE(left.size(), 1);
        // What was copied before the others went is listed; the file that stayed is among it.
        const QStringList fromFolder = allListed(backup).filter(QStringLiteral("/Fluechtig/"));
        // Looks for the survivor and not for an exact count, because the backup may have copied
        // further files before they were deleted.
        QVERIFY(fromFolder.contains(QStringLiteral("Zusatzdateien/Rechnungen/Fluechtig/") + left.first()));
        const BackupInspection check = runInspection(backup, m_templates, false);
        QVERIFY2(check.ok, qPrintable(check.error));
    }

    // A file that is there but cannot be copied (the disk is full) still fails the backup.
    void otherCopyErrorsStillFail()
    {
        const QString location = QDir(m_root).filePath(QStringLiteral("Voll"));
        QVERIFY(QDir().mkpath(location));
        TlTest::SmallDisk disk;
        QString why;
        // Mounting may not be possible where the test runs; the reason is then given as the skip
        // message.
        if (!disk.mount(location, 16 * 1024 * 1024, &why))
            QSKIP(qPrintable(why));
        const QString receipt = QDir(m_receipts).filePath(QStringLiteral("gross.pdf"));
        TlTest::writeFile(receipt, QByteArray(2 * 1024 * 1024, 'g'));
        // Room for the database copy and the small receipts, not for the large one.
        const qint64 database =
            QFileInfo(m_databasePath).size() + QFileInfo(m_databasePath + QStringLiteral("-wal")).size();
        // With 1 MiB beyond the database, the small receipts, a little over 300000 bytes together,
        // still fit, while the one of 2 MiB does not. The error therefore has to name that
        // receipt.
        QVERIFY(disk.leaveFree(database + 1024 * 1024));
        QString error;
        const QString backup = backupInto(location, &error);
        QFile::remove(receipt);
        QVERIFY(backup.isEmpty());
        QCOMPARE(error, QStringLiteral("Datei konnte nicht gesichert werden: %1").arg(receipt));
        QVERIFY(unfinishedFolders(location).isEmpty());
    }

    // The folders Backup and backup differ in case alone, so these rows need a file system that
    // tells them apart. A comparison that ignored case would take the neighbour for the folder
    // itself.
    void isFileInsideFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("inside");
        const QString base = QDir(m_root).filePath(QStringLiteral("Enthalten"));
        TlTest::writeFile(base + QStringLiteral("/Backup/a.pdf"), "a");
        TlTest::writeFile(base + QStringLiteral("/backup/b.pdf"), "b");
        QFile::link(base + QStringLiteral("/backup"), base + QStringLiteral("/Backup/nachbar"));
        QFile::link(base + QStringLiteral("/Backup/a.pdf"), base + QStringLiteral("/Backup/verweis.pdf"));
        QFile::link(base + QStringLiteral("/Backup"), base + QStringLiteral("/Zugang"));
        QTest::newRow("regular file") << base + "/Backup" << base + "/Backup/a.pdf" << true;
        // The folder may be reached through a link, provided the file lies in the place it leads
        // to.
        QTest::newRow("folder reached through a link") << base + "/Zugang" << base + "/Zugang/a.pdf" << true;
        // By its text this path is below Backup, but the link "nachbar" leads to backup/b.pdf. The
        // real location has to decide.
        QTest::newRow("sibling differing in case")
            << base + "/Backup" << base + "/Backup/nachbar/b.pdf" << false;
        // The target lies inside the folder, yet a file that is itself a link is refused.
        QTest::newRow("symbolic link") << base + "/Backup" << base + "/Backup/verweis.pdf" << false;
        QTest::newRow("folder") << base << base + "/Backup" << false;
        QTest::newRow("missing") << base + "/Backup" << base + "/Backup/fehlt.pdf" << false;
        QTest::newRow("outside") << base + "/Backup" << base + "/backup/b.pdf" << false;
    }
    void isFileInsideFolder()
    {
        QFETCH(QString, folder);
        QFETCH(QString, file);
        QFETCH(bool, inside);
        QCOMPARE(::isFileInsideFolder(folder, QFileInfo(file)), inside);
    }
};

TL_TEST_MAIN(TestBackup)
#include "tst_backup.moc"
