/*
 * Drives the BauFaktura import dialog through its choose button and checks what it shows and
 * keeps, with shell scripts standing in for mdb-tables and mdb-json. Before each test init()
 * rebuilds the stub folder, the row data, the time limits and the prompt record. A test then
 * changes single stub files, queues the path that the file dialog is to return, and clicks. The
 * answer has to be queued first, because the checks right after the click expect the whole reading
 * to be over. Results come from the dialog's rows, preview table and status text, the recorded
 * prompts and the argument logs.
 */
#include "core/prompt.h"
#include "core/test_seams.h"
#include "imports/baufaktura_reader.h"
#include "imports/ui/baufaktura_import.h"
#include "tests/support/test_env.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QTableWidget>

// The mdbtools programs are replaced by stub scripts first on PATH: no Debian package writes Access
// files. Each stub logs its arguments and answers from files in its folder.

namespace {

QString stubFolder()
{
    return TlTest::environmentRoot() + QStringLiteral("/stubs");
}

QString stubFile(const QString &name)
{
    return stubFolder() + QLatin1Char('/') + name;
}

// A failed write only logs a warning and the test goes on. The folder must exist already, since
// QFile does not create it.
void writeText(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qWarning("not written: %s", qPrintable(path));
}

// A file that cannot be opened reads as empty, so the log of a stub that never ran compares as an
// empty text.
QByteArray readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// <name>.exit holds an exit code (stderr from <name>.err), <name>.sleep seconds to wait first.
void writeStub(const QString &program, const QString &answer)
{
    // %1 is the program name and %2 the answer file. The arguments are logged first, one per line,
    // so the log exists even when the stub then sleeps or fails. The log is overwritten on each
    // run and shows the last call only.
    const QString script = QStringLiteral("#!/bin/sh\n"
                                          "dir=\"$(dirname \"$0\")\"\n"
                                          "printf '%s\\n' \"$@\" > \"$dir/%1.args\"\n"
                                          "[ -f \"$dir/%1.sleep\" ] && sleep \"$(cat \"$dir/%1.sleep\")\"\n"
                                          "if [ -f \"$dir/%1.exit\" ]; then cat \"$dir/%1.err\" >&2; exit "
                                          "\"$(cat \"$dir/%1.exit\")\"; fi\n"
                                          "cat \"$dir/%2\"\n")
                               .arg(program, answer);
    writeText(stubFile(program), script.toUtf8());
    // The owner's execute bit is needed, because the stub is started as a program found on PATH.
    QFile::setPermissions(stubFile(program), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Deleting the whole folder also drops the .args, .exit, .err and .sleep files of the previous
// test, so no failure setting or old log leaks into the next one. The table is listed as ADRESSEN
// while the error message speaks of 'Adressen', which makes the successful tests depend on a
// lookup that ignores case.
void resetStubs()
{
    QDir(stubFolder()).removeRecursively();
    QDir().mkpath(stubFolder());
    writeStub(QStringLiteral("mdb-tables"), QStringLiteral("tables.txt"));
    writeStub(QStringLiteral("mdb-json"), QStringLiteral("rows.jsonl"));
    writeText(stubFile(QStringLiteral("tables.txt")), "Auftraege\nADRESSEN\nLV\n");
}

// Creates the file the user is supposed to pick. Its content never matters, because the stubs
// answer from their own files; only the name and the fact that it can be copied do.
QString addressFile(const QString &name = QStringLiteral("DBAdressen2.dat"))
{
    const QString folder = TlTest::environmentRoot() + QStringLiteral("/BauFaktura/Daten");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    writeText(path, "Standard Jet DB, as far as the stubs care");
    return path;
}

// Three rows with one peculiarity each. The first has stray spaces in Name2 and a number with
// trailing zeros, the second a number where a name is expected and escaped characters in
// Bemerkung, the third no Name1 or Name2 but a Suchname. Each line is one JSON object, as mdb-json
// prints them.
const QByteArray kRows = "{\"IDKundenText\":\"100\",\"KdNummer\":\"K100\",\"Name1\":\"Adler\",\"Name2\":\" "
                         "Bau  GmbH\",\"Typ\":\"Kunde\","
                         "\"Ort\":\"Berlin\",\"ZBTageMitSkonto\":10,\"Skonto\":2.5000}\n"
                         "{\"IDKundenText\":\"101\",\"Name1\":12345,\"Typ\":\"Lieferant\",\"Ort\":"
                         "\"Hamburg\",\"Bemerkung\":\"a\\\"b\\\\c\\u000a\"}\n"
                         "{\"IDKundenText\":\"102\",\"Suchname\":\"Privat Meier\",\"Ort\":\"Fürth\"}\n";

} // namespace

class TestBaufakturaReader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void fieldText_data();
    void fieldText();
    void readsThroughTheTools();
    void wrongFileName_data();
    void wrongFileName();
    void failuresKeepThePreview_data();
    void failuresKeepThePreview();
    void missingTableNamesTheTables();
    void timeLimit();
    void emptyTable();
};

void TestBaufakturaReader::initTestCase()
{
    resetStubs();
    // The stub folder goes in front and the old PATH stays behind it, because the scripts
    // themselves need cat, dirname and sleep. init() rebuilds the folder under the same path, so
    // this is set once.
    qputenv("PATH", (stubFolder() + QLatin1Char(':')).toUtf8() + qgetenv("PATH"));
}

// Qt Test calls this before every data row too, so each row starts with working stubs and three
// address rows.
void TestBaufakturaReader::init()
{
    resetStubs();
    writeText(stubFile(QStringLiteral("rows.jsonl")), kRows);
    // timeLimit() shortens these shared limits; without the reset they would apply to whichever
    // test runs next.
    TestSeams::baufakturaTimeLimits = {};
    TlTest::resetPrompts();
}

void TestBaufakturaReader::fieldText_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("text");
    QTest::newRow("string trimmed") << QByteArray("\" Berlin \"") << "Berlin";
    QTest::newRow("whole number") << QByteArray("30") << "30";
    QTest::newRow("money with zeros") << QByteArray("2.5000") << "2.5";
    // Printing with a fixed 17 digits would give 0.10000000000000001 here, so the shorter form has
    // to be found.
    QTest::newRow("small") << QByteArray("0.1") << "0.1";
    // The number lies above the signed 64-bit range and is held as a double. The expected text
    // keeps 17 significant digits and fills up with zeros.
    QTest::newRow("large") << QByteArray("12345678901234567890") << "12345678901234567000";
    QTest::newRow("negative") << QByteArray("-3") << "-3";
    QTest::newRow("true") << QByteArray("true") << "true";
    QTest::newRow("false") << QByteArray("false") << "false";
    // Null, arrays and objects have no text form and give an empty text rather than an error.
    QTest::newRow("null") << QByteArray("null") << "";
    QTest::newRow("array") << QByteArray("[1,2]") << "";
    QTest::newRow("object") << QByteArray("{\"$binary\":\"AA==\"}") << "";
}

void TestBaufakturaReader::fieldText()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, text);
    const QJsonObject row = QJsonDocument::fromJson("{\"F\":" + json + "}").object();
    // Malformed JSON would yield an empty object, and the data rows that expect an empty text
    // would then pass without testing anything.
    QVERIFY(!row.isEmpty());
    QCOMPARE(jsonFieldText(row, QStringLiteral("F")), text);
    // A key that the row does not have reads as empty, just like null.
    QCOMPARE(jsonFieldText(row, QStringLiteral("Fehlt")), QString());
}

void TestBaufakturaReader::readsThroughTheTools()
{
    TlBaufakturaImport dialog(TlTest::openBootstrappedDatabase(QStringLiteral("reader.sqlite")));
    // The spelling differs from DBAdressen2.dat in case only and must be accepted.
    const QString chosen = addressFile(QStringLiteral("dbadressen2.DAT"));
    TlPrompt::queueAnswer(chosen);
    dialog.chooseButton->click();
    const TlPrompt::Shown fileDialog = TlPrompt::shown().value(0);
    QCOMPARE(fileDialog.kind, QStringLiteral("openFile"));
    QCOMPARE(fileDialog.title, QStringLiteral("BauFaktura-Adressdatei auswählen"));
    QCOMPARE(fileDialog.text, QStringLiteral("C:/BauFaktura/Daten"));
    // The file dialog is the only prompt, so no warning or error was shown along the way.
    QCOMPARE(TlPrompt::shown().size(), 1);

    QCOMPARE(dialog.rows().size(), 3);
    QCOMPARE(dialog.sourcePath(), chosen);
    QCOMPARE(dialog.previewTable->rowCount(), 3);
    // The name column joins Name1 and Name2 and collapses the spaces: "Adler" and " Bau  GmbH"
    // become "Adler Bau GmbH". Row 2 has neither field and falls back to Suchname.
    QCOMPARE(dialog.previewTable->item(0, 6)->text(), QStringLiteral("Adler Bau GmbH"));
    QCOMPARE(dialog.previewTable->item(1, 3)->text(), QStringLiteral("12345"));
    QCOMPARE(dialog.previewTable->item(2, 6)->text(), QStringLiteral("Privat Meier"));
    // The JSON escapes are decoded and the line feed at the end is trimmed away.
    QCOMPARE(jsonFieldText(dialog.rows().at(1).toObject(), QStringLiteral("Bemerkung")),
             QStringLiteral("a\"b\\c"));
    QCOMPARE(jsonFieldText(dialog.rows().at(0).toObject(), QStringLiteral("Skonto")), QStringLiteral("2.5"));

    // The tools read a copy, the table under its own spelling, dates in one fixed form.
    const QList<QByteArray> tablesArgs = readText(stubFile(QStringLiteral("mdb-tables.args"))).split('\n');
    // The log has one argument per line, so index 0 is the option and index 1 the path of the
    // copy.
    QCOMPARE(tablesArgs.value(0), QByteArray("-1"));
    QVERIFY(tablesArgs.value(1).endsWith("/baufaktura.mdb"));
    QVERIFY2(!QFile::exists(QString::fromUtf8(tablesArgs.value(1))), "temporary copy left behind");
    // Both tools must get the same copy, hence the path taken from the first log. The last
    // argument is ADRESSEN as mdb-tables listed it.
    QCOMPARE(readText(stubFile(QStringLiteral("mdb-json.args"))),
             QByteArray("-D\n%m/%d/%Y %H:%M:%S\n-T\n%m/%d/%Y %H:%M:%S\n") + tablesArgs.value(1) +
                 "\nADRESSEN\n");
}

void TestBaufakturaReader::wrongFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("order file") << "DBAuftraege.dat";
    QTest::newRow("renamed copy") << "DBAdressen2 - Kopie.dat";
    // The base name alone is not enough: .accdb is refused, while failuresKeepThePreview() gets
    // past this check with .mdb.
    QTest::newRow("other suffix") << "DBAdressen2.accdb";
}

void TestBaufakturaReader::wrongFileName()
{
    QFETCH(QString, name);
    TlBaufakturaImport dialog(QSqlDatabase{});
    const QString chosen = addressFile(name);
    TlPrompt::queueAnswer(chosen);
    dialog.chooseButton->click();
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Falsche BauFaktura-Datei"),
                             QStringLiteral("Bitte die Adressdatenbank DBAdressen2.dat auswählen, nicht eine "
                                            "Auftrags-, LV- oder andere DAT-Datei.\n\nGewählt: ") +
                                 chosen));
    // The stub writes its log before anything else, so a missing log proves that the name was
    // refused before any tool was started.
    QVERIFY(!QFile::exists(stubFile(QStringLiteral("mdb-tables.args"))));
}

void TestBaufakturaReader::failuresKeepThePreview_data()
{
    // setUp selects the branch in the test that breaks one step. The texts are fragments of the
    // message, as the tool errors also begin with the chosen file.
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("copy fails") << "directory"
                                << "Import"
                                << "Quelldatei konnte nicht kopiert werden. Bitte BauFaktura schließen.";
    QTest::newRow("tool fails") << "exit"
                                << "BauFaktura lesen fehlgeschlagen"
                                << "\n\nCouldn't open file\n";
    QTest::newRow("tool missing") << "missing"
                                  << "BauFaktura lesen fehlgeschlagen"
                                  << "mdb-tables konnte nicht gestartet werden";
    QTest::newRow("not json") << "garbage"
                              << "Import"
                              << "Daten konnten nicht gelesen werden: ";
}

void TestBaufakturaReader::failuresKeepThePreview()
{
    QFETCH(QString, setUp);
    QFETCH(QString, title);
    QFETCH(QString, text);
    // The first import succeeds and gives the state that the failing second one must leave
    // untouched: three rows, the source path and a tick in row 0.
    TlBaufakturaImport dialog(QSqlDatabase{});
    TlPrompt::queueAnswer(addressFile());
    dialog.chooseButton->click();
    QCOMPARE(dialog.previewTable->rowCount(), 3);
    dialog.previewTable->item(0, 0)->setCheckState(Qt::Checked);
    const QString firstPath = dialog.sourcePath();

    QString chosen = addressFile(QStringLiteral("DBAdressen2.mdb"));
    QByteArray path;
    if (setUp == QLatin1String("directory")) {
        chosen = TlTest::environmentRoot() + QStringLiteral("/Ordner/DBADRESSEN2.MDB");
        // A folder with an accepted name passes the name check but cannot be copied as a file.
        QDir().mkpath(chosen);
    } else if (setUp == QLatin1String("exit")) {
        writeText(stubFile(QStringLiteral("mdb-tables.exit")), "1");
        writeText(stubFile(QStringLiteral("mdb-tables.err")), "Couldn't open file\n");
    } else if (setUp == QLatin1String("missing")) {
        // Without the stubs and without mdbtools on the search path.
        QFile::remove(stubFile(QStringLiteral("mdb-tables")));
        path = qgetenv("PATH");
        qputenv("PATH", stubFolder().toUtf8());
    } else {
        // The closing brace is missing, so both tools succeed and only the parsing fails.
        writeText(stubFile(QStringLiteral("rows.jsonl")), "{\"IDKundenText\":\"1\"\n");
    }
    // Forgets the prompts of the first import, so the checks below see those of the second one
    // only.
    TlTest::resetPrompts();
    TlPrompt::queueAnswer(chosen);
    dialog.chooseButton->click();
    // The path is restored before the first check, because a failing check leaves the function at
    // once and later tests would run with the shortened PATH. It is empty in the other cases,
    // which never changed PATH.
    if (!path.isEmpty())
        qputenv("PATH", path);
    QVERIFY2(TlTest::wasShown(QStringLiteral("critical"), title, text),
             qPrintable(TlTest::shownPrompts().join('\n')));
    // Only failures of the tools name the chosen file first; copy and JSON errors come under the
    // title "Import".
    if (title == QLatin1String("BauFaktura lesen fehlgeschlagen")) {
        QVERIFY(TlPrompt::shown().last().text.startsWith(QStringLiteral("Ausgewählte Datei: ") + chosen +
                                                         QStringLiteral("\n\n")));
    }
    QCOMPARE(dialog.rows().size(), 3);
    QCOMPARE(dialog.sourcePath(), firstPath);
    QCOMPARE(dialog.previewTable->rowCount(), 3);
    QCOMPARE(dialog.previewTable->item(0, 0)->checkState(), Qt::Checked);
}

void TestBaufakturaReader::missingTableNamesTheTables()
{
    QStringList names;
    QByteArray tables;
    // 200 names of 11 characters with ", " between them make 200 * 11 + 199 * 2 = 2598 characters,
    // more than the message may hold.
    for (int i = 0; i < 200; ++i) {
        names << QStringLiteral("Tabelle_%1").arg(i, 3, 10, QLatin1Char('0'));
        tables += names.last().toUtf8() + "\n";
    }
    writeText(stubFile(QStringLiteral("tables.txt")), tables);
    TlBaufakturaImport dialog(QSqlDatabase{});
    const QString chosen = addressFile();
    TlPrompt::queueAnswer(chosen);
    dialog.chooseButton->click();
    const TlPrompt::Shown box = TlPrompt::shown().last();
    QCOMPARE(box.title, QStringLiteral("BauFaktura lesen fehlgeschlagen"));
    const QString head = QStringLiteral("Ausgewählte Datei: ") + chosen + QStringLiteral("\n\n");
    QVERIFY(box.text.startsWith(head +
                                QStringLiteral("Die Tabelle 'Adressen' fehlt in der ausgewaehlten Datei: ")));
    QVERIFY(
        box.text.contains(QStringLiteral("/baufaktura.mdb. Gefundene Tabellen: Tabelle_000, Tabelle_001, ")));
    // The error text is cut to 2400 characters, and the line naming the chosen file is not counted
    // in.
    QCOMPARE(box.text.size(), head.size() + 2400);
    // The list of tables settles the matter, so mdb-json is not even started.
    QVERIFY(!QFile::exists(stubFile(QStringLiteral("mdb-json.args"))));
    QCOMPARE(dialog.rows().size(), 0);
}

void TestBaufakturaReader::timeLimit()
{
    TestSeams::baufakturaTimeLimits.finishMs = 300;
    TestSeams::baufakturaTimeLimits.afterKillMs = 2000;
    // Only mdb-json sleeps, and for far longer than the 300 ms limit, so it is the program that
    // the message has to name.
    writeText(stubFile(QStringLiteral("mdb-json.sleep")), "20");
    TlBaufakturaImport dialog(QSqlDatabase{});
    TlPrompt::queueAnswer(addressFile());
    dialog.chooseButton->click();
    // The message counts whole seconds, so a limit of 300 ms appears as 0.
    QVERIFY(TlTest::wasShown(QStringLiteral("critical"), QStringLiteral("BauFaktura lesen fehlgeschlagen"),
                             QStringLiteral("mdb-json wurde nach 0 Sekunden abgebrochen.")));
    QCOMPARE(dialog.rows().size(), 0);
}

void TestBaufakturaReader::emptyTable()
{
    writeText(stubFile(QStringLiteral("rows.jsonl")), "");
    TlBaufakturaImport dialog(QSqlDatabase{});
    TlPrompt::queueAnswer(addressFile());
    dialog.chooseButton->click();
    // A table without rows is a valid result: only the file dialog was shown, and the status text
    // reports zeros instead of an error.
    QCOMPARE(TlPrompt::shown().size(), 1);
    QCOMPARE(dialog.previewTable->rowCount(), 0);
    QVERIFY(dialog.statusLabel->text().startsWith(QStringLiteral(
        "Quelle: DBAdressen2.dat\n0 Adressen · 0 Kunden · 0 Lieferanten · 0 zunächst ausgeschlossen\n")));
}

TL_TEST_MAIN(TestBaufakturaReader)
#include "tst_baufaktura_reader.moc"
