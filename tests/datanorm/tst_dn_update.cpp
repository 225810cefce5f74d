/*
 * Drives the two DATANORM dialogs, TlDnChanges0966 which only compares and TlDnApply0967 which
 * compares and then writes, against an SQLite database, and checks prompts, labels, table rows and
 * stored data. The tests write small delivery files into a temporary folder, queue the answers to
 * coming prompts in TlPrompt and read the recorded prompts back as "kind|title|text" strings.
 * Database and suppliers are set up once and shared, while the catalogue, discount, run and log
 * tables are emptied before each test, so a test that needs stock calls seed() itself. Cancelling
 * is tested by an exclusive database lock plus a timer that clicks the progress dialog while the
 * compare call is still running.
 */
#include "bench/dn_delivery.h"
#include "core/prompt.h"
#include "datanorm/dn_apply_job.h"
#include "datanorm/ui/dn_changes_dialog.h"
#include "datanorm/dn_run_log.h"
#include "datanorm/ui/dn_update_dialog.h"
#include "masterdata/ui/item_manager_widget.h"
#include "tests/support/test_env.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace {

// First line of every article file written here; discount files start with the Rabatte variant
// below.
const QString kHeader = QStringLiteral("V 010125 Katalog 04EUR");
const QString kRabHeader = QStringLiteral("V 010125 Rabatte 04EUR");

// Replaces the file with the given lines, encoded by encodeDnText and ended with CR LF, and
// returns the path so that the call can sit directly inside setText() or queueAnswer(). Truncating
// matters where a test rewrites a file that was already compared. A file that cannot be opened
// aborts the whole run.
QString writeLines(const QString &path, const QStringList &lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    for (const QString &line : lines)
        file.write(encodeDnText(line, 2) + "\r\n");
    return path;
}

// Builds an A record whose defaults agree with the rows from seed(): unit Stk, price 100, groups
// RG1 and PG1. So article("S1", "Rohr") compares as unchanged, while article("S2", "Muffe", "Stk",
// "120") differs in the price alone. An empty unit leaves that field blank between its semicolons.
QString article(const QString &sku, const QString &description, const QString &unit = QStringLiteral("Stk"),
                const QString &price = QStringLiteral("100"))
{
    return QStringLiteral("A;N;%1;00;%2;Zusatz;1;0;%3;%4;RG1;PG1;").arg(sku, description, unit, price);
}

// Calls fn once, as soon as a visible progress dialog exists below parent. It has to be armed
// before the blocking compare call, because the timer fires from the event processing that goes on
// during that call. If no such dialog appears, fn is not run, which is why callers check a flag
// afterwards.
void whenProgressShown(QWidget *parent, const std::function<void(QProgressDialog *)> &fn)
{
    auto *timer = new QTimer(parent);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, parent, [parent, timer, fn] {
        auto *dialog = parent->findChild<QProgressDialog *>();
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped before fn runs, so that events handled inside fn cannot trigger a second call.
        // The timer is deleted later rather than at once because the running lambda, with its copy
        // of fn, belongs to the timer's connection.
        timer->stop();
        timer->deleteLater();
        fn(dialog);
    });
    timer->start();
}

// A template because the two dialogs are separate types and only a supplierBox member is needed.
// The entry is found by its stored partner id, not by position; an id that is not listed gives
// index -1 and so no selection.
template <typename Dialog> void selectSupplier(Dialog &dialog, int id)
{
    dialog.supplierBox->setCurrentIndex(dialog.supplierBox->findData(id));
}

} // namespace

class TestDnUpdate : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs initTestCase() once and init() before every test function, and again before
    // each row that a _data() slot supplies.
    void initTestCase();
    void init();

    void changesRefusals();
    void changesResultBoxes_data();
    void changesResultBoxes();
    void changesCancelKeepsTable();
    void updateLocks();
    void updateIncompleteCompare_data();
    void updateIncompleteCompare();
    void updateFileChangedAfterCompare();
    void updateCancelledCompare();
    void throughItemPageButtons();

private:
    void seed();
    // Holds an exclusive lock until the progress dialog below parent is cancelled.
    void cancelWhileLocked(QWidget *parent, bool *cancelled);
    qint64 count(const QString &sql) { return TlTest::scalar(m_db, sql).toLongLong(); }
    QString path(const QString &name) const { return QDir(m_dir.path()).filePath(name); }

    // Holds the delivery files and is removed with its contents when the test object is destroyed.
    QTemporaryDir m_dir;
    // One connection shared by the tests, the dialogs and the exclusive lock taken in
    // cancelWhileLocked().
    QSqlDatabase m_db;
    // Partner id of 'großhandel West', set in initTestCase(); seed() and selectSupplier() both
    // depend on it.
    int m_supplier = 0;
};

// Creates what outlives the single tests: the schema and three partners. The run schema has to be
// in place before init() first runs, as that deletes from the run and change log tables.
void TestDnUpdate::initTestCase()
{
    QString error;
    m_db = TlTest::openBootstrappedDatabase(QStringLiteral("update.sqlite"), &error);
    QVERIFY2(m_db.isOpen(), qPrintable(error));
    QVERIFY2(ensureDatanormRunSchema(m_db, &error), qPrintable(error));
    QSqlQuery query(m_db);
    // This supplier is inactive and inserted first. The supplier list is later expected to show
    // 'großhandel West' before 'Zentrale Ost', an order that neither insertion nor a plain byte
    // comparison would give, since 'Z' sorts before 'g' there.
    QVERIFY(query.exec(
        QStringLiteral("INSERT INTO business_partners(name,supplier_number,is_customer,is_supplier,"
                       "active) VALUES('Zentrale Ost','L-2',0,1,0)")));
    QVERIFY(query.exec(
        QStringLiteral("INSERT INTO business_partners(name,supplier_number,is_customer,is_supplier) "
                       "VALUES('großhandel West','L-1',0,1)")));
    // Has to be read before the query object is used again for the customer, or it would return
    // the customer's id.
    m_supplier = query.lastInsertId().toInt();
    QVERIFY(query.exec(
        QStringLiteral("INSERT INTO business_partners(name,customer_number) VALUES('Kunde','K-1')")));
}

void TestDnUpdate::init()
{
    TlTest::resetPrompts();
    // Drops a handler left by an earlier test; such handlers capture that test's local variables
    // by reference and must not be called after it has ended.
    TlPrompt::setDialogHandler({});
    QSqlQuery query(m_db);
    // The partners are left alone, so m_supplier stays valid for the whole run.
    for (const char *sql : {"DELETE FROM tl_datanorm_change_log", "DELETE FROM tl_datanorm_import_runs",
                            "DELETE FROM datanorm_catalog", "DELETE FROM supplier_datanorm_discount_groups"})
        QVERIFY(query.exec(QString::fromLatin1(sql)));
    // Tests count the files in this folder, expecting none after a refused apply and exactly one
    // after a successful one, so leftovers would spoil the result.
    QDir(dnBackupFolder(QString())).removeRecursively();
}

// Gives the supplier a known stock: S1 and S2 at price 100 and discount group RG1 at 1000 basis
// points, which is 10 %. The expected counts and row numbers in the tests are all differences from
// these three rows, so changing a value here shifts them.
void TestDnUpdate::seed()
{
    QSqlQuery query(m_db);
    QVERIFY(
        query.exec(QStringLiteral("INSERT INTO datanorm_catalog(supplier_id,supplier_sku,description,unit,"
                                  "raw_price,price_cents,price_group_raw,discount_group_raw) VALUES"
                                  "(%1,'S1','Rohr','Stk','100',100,'PG1','RG1'),"
                                  "(%1,'S2','Muffe','Stk','100',100,'PG1','RG1')")
                       .arg(m_supplier)));
    QVERIFY(
        query.exec(QStringLiteral("INSERT INTO supplier_datanorm_discount_groups(supplier_id,discount_group,"
                                  "discount_bp,description) VALUES(%1,'RG1',1000,'Rohre')")
                       .arg(m_supplier)));
}

// Takes the lock and arms the timer, then returns; the caller starts the compare afterwards.
// SQLite does not block the connection that holds the lock, so this relies on the job reading
// through another one. The query lives on the heap because it is needed until the callback has
// rolled back, and cancelled must point to a variable that lives as long.
void TestDnUpdate::cancelWhileLocked(QWidget *parent, bool *cancelled)
{
    // The lock keeps the job at its first lookup until the cancel has been given.
    auto *lock = new QSqlQuery(m_db);
    QVERIFY2(lock->exec(QStringLiteral("BEGIN EXCLUSIVE")), qPrintable(lock->lastError().text()));
    whenProgressShown(parent, [this, lock, cancelled](QProgressDialog *dialog) {
        TlTest::buttonByText(dialog, QStringLiteral("Abbrechen"))->click();
        *cancelled = true;
        // Comes after the cancel click on purpose: released earlier, the lock could let the job
        // finish its compare before the cancel arrives.
        lock->exec(QStringLiteral("ROLLBACK"));
        delete lock;
    });
}

void TestDnUpdate::changesRefusals()
{
    // With a closed database both entry points give a warning and return, so no parent and no
    // dialog handler are needed here.
    TlDnChanges0966::show(nullptr, QSqlDatabase());
    TlDnApply0967::show(nullptr, QSqlDatabase());
    QCOMPARE(TlTest::shownPrompts(),
             (QStringList{QStringLiteral("warning|DATANORM|Datenbank nicht geöffnet"),
                          QStringLiteral("warning|DATANORM|Datenbank nicht geöffnet")}));

    TlTest::resetPrompts();
    // The prompts of this dialog are collected without a reset up to the end of the test, and the
    // checks below address them by position: the missing selection first, then the file dialog,
    // and the field mapping refusal last.
    TlDnChanges0966::Dialog dialog(m_db);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("DATANORM-Änderungen prüfen (nur Vorschau)"));
    // Inactive suppliers are listed too, customers are not.
    QStringList names;
    for (int i = 0; i < dialog.supplierBox->count(); ++i)
        names << dialog.supplierBox->itemText(i);
    QCOMPARE(names, (QStringList{QStringLiteral("Lieferant auswählen"), QStringLiteral("großhandel West"),
                                 QStringLiteral("Zentrale Ost")}));
    // Run with neither supplier nor file chosen, which yields the information prompt checked as
    // the first entry.
    dialog.runChangesCompare();
    selectSupplier(dialog, m_supplier);
    // One queued answer serves one prompt. The first click uses it up, so the second click finds
    // none and counts as a cancelled file dialog.
    TlPrompt::queueAnswer(writeLines(path(QStringLiteral("a.001")), {kHeader, article("S1", "Rohr")}));
    TlTest::buttonByText(&dialog, QStringLiteral("Artikeldatei (.001) auswählen"))->click();
    QCOMPARE(dialog.articleEdit->text(), path(QStringLiteral("a.001")));
    // A cancelled file dialog keeps the path.
    TlTest::buttonByText(&dialog, QStringLiteral("Artikeldatei (.001) auswählen"))->click();
    QCOMPARE(dialog.articleEdit->text(), path(QStringLiteral("a.001")));
    // Column 0 stands for an unassigned field. Price is one of the four required fields, so the
    // compare is refused although supplier and file are now valid.
    dialog.priceSpin->setValue(0);
    dialog.runChangesCompare();
    const QStringList shown = TlTest::shownPrompts();
    QCOMPARE(shown.at(0),
             QStringLiteral("information|DATANORM|Bitte Lieferanten und Artikeldatei auswählen."));
    QVERIFY(shown.at(1).startsWith(QStringLiteral("openFile|DATANORM .001 wählen|")));
    QCOMPARE(
        shown.last(),
        QStringLiteral("warning|Feldzuordnung|Artikel, Text, Einheit und Preis müssen zugeordnet sein."));
    // The label still has its initial text, which shows that neither refused attempt got as far as
    // a compare.
    QCOMPARE(dialog.summaryLabel->text(), QStringLiteral("Noch keine Prüfung durchgeführt."));
}

// Each row pairs delivery content with the kind and title of the one box it must raise, and with
// the number of sample rows it must list.
void TestDnUpdate::changesResultBoxes_data()
{
    QTest::addColumn<QStringList>("articleLines");
    QTest::addColumn<QStringList>("discountLines");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("rows");

    // Both records equal the seeded stock, so there is nothing to list.
    QTest::newRow("nothing changed") << QStringList{kHeader, article("S1", "Rohr"), article("S2", "Muffe")}
                                     << QStringList()
                                     << QStringLiteral("information|DATANORM: keine Aenderungen") << 0;
    // Without a unit the records give no sample row either, but the outcome must be a warning and
    // not the "no changes" message.
    QTest::newRow("no unit") << QStringList{kHeader, article("S1", "Rohr", QString()),
                                            article("S2", "Muffe", QString())}
                             << QStringList() << QStringLiteral("warning|DATANORM: Vergleich mit Hinweisen")
                             << 0;
    // S1 is unchanged; the single row comes from the L record for S2, which alone is enough to
    // report differences.
    QTest::newRow("L/X only") << QStringList{kHeader, article("S1", "Rohr"), QStringLiteral("A;L;S2")}
                              << QStringList() << QStringLiteral("information|DATANORM: Unterschiede erkannt")
                              << 1;
    // The B record does not count as an article, so the result rests on the discount file: RG1 at
    // 1000 equals the seed and RG2 is new, which makes one row.
    QTest::newRow("discounts only") << QStringList{kHeader, QStringLiteral("B;N;S1;ROHR")}
                                    << QStringList{kRabHeader, QStringLiteral("R;A;RG1;x;1000;Rohre"),
                                                   QStringLiteral("R;A;RG2;x;500;Neu")}
                                    << QStringLiteral("information|DATANORM: Unterschiede erkannt") << 1;
    // The same B record without a discount file leaves nothing to compare, which is told apart
    // from "nothing changed".
    QTest::newRow("nothing to evaluate")
        << QStringList{kHeader, QStringLiteral("B;N;S1;ROHR")} << QStringList()
        << QStringLiteral("warning|DATANORM: keine auswertbaren Datensaetze") << 0;
}

// Runs one compare for each data row on freshly seeded stock. init() has cleared the prompts, so a
// count of one proves that the compare ends in a single box.
void TestDnUpdate::changesResultBoxes()
{
    QFETCH(QStringList, articleLines);
    QFETCH(QStringList, discountLines);
    QFETCH(QString, box);
    QFETCH(int, rows);
    seed();
    TlDnChanges0966::Dialog dialog(m_db);
    selectSupplier(dialog, m_supplier);
    dialog.articleEdit->setText(writeLines(path(QStringLiteral("box.001")), articleLines));
    if (!discountLines.isEmpty())
        dialog.discountEdit->setText(writeLines(path(QStringLiteral("box.rab")), discountLines));
    dialog.runChangesCompare();
    const QStringList shown = TlTest::shownPrompts();
    QCOMPARE(shown.size(), 1);
    // The separator is part of the comparison so that the whole title has to match, not just its
    // beginning.
    QVERIFY2(shown.first().startsWith(box + QLatin1Char('|')), qPrintable(shown.first()));
    QVERIFY(
        shown.first().endsWith(QStringLiteral("\n\nEs wurden keine Daten in die Datenbank geschrieben.")));
    QCOMPARE(dialog.sampleTable->rowCount(), rows);
    QVERIFY(dialog.summaryLabel->text().startsWith(QStringLiteral("Artikelsätze: ")));
    QVERIFY(dialog.summaryLabel->text().endsWith(QStringLiteral("Maximal 250 Beispiele.")));
}

// A first compare fills the table with two rows, the changed text of S1 and the new S3. The second
// one is cancelled and must leave these rows standing, change only the summary and raise no box.
void TestDnUpdate::changesCancelKeepsTable()
{
    seed();
    TlDnChanges0966::Dialog dialog(m_db);
    dialog.show();
    selectSupplier(dialog, m_supplier);
    dialog.articleEdit->setText(writeLines(path(QStringLiteral("cancel.001")),
                                           {kHeader, article("S1", "Rohr neu"), article("S3", "Neu")}));
    dialog.runChangesCompare();
    QCOMPARE(dialog.sampleTable->rowCount(), 2);
    QCOMPARE(dialog.sampleTable->item(0, 3)->text(), QStringLiteral("Text: Rohr -> Rohr neu"));
    QCOMPARE(dialog.sampleTable->item(0, 3)->toolTip(), QStringLiteral("Text: Rohr -> Rohr neu"));
    // Removes the box of the first compare, so the final check for no prompts speaks only of the
    // cancelled one.
    TlTest::resetPrompts();
    bool cancelled = false;
    cancelWhileLocked(&dialog, &cancelled);
    dialog.runChangesCompare();
    QVERIFY(cancelled);
    QCOMPARE(dialog.summaryLabel->text(), QStringLiteral("Prüfung abgebrochen. Keine Daten geändert."));
    QCOMPARE(dialog.sampleTable->rowCount(), 2);
    QVERIFY(TlTest::shownPrompts().isEmpty());
}

// Follows the apply button through its states: locked at first, opened by a complete compare,
// still open after a No, and locked again by a changed input.
void TestDnUpdate::updateLocks()
{
    seed();
    TlDnApply0967::Dialog dialog(m_db);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("DATANORM aktualisieren (Vorschau + Übernahme)"));
    QVERIFY(!dialog.applyButton->isEnabled());
    dialog.previewDnUpdate();
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{QStringLiteral(
                 "warning|DATANORM|Bitte Lieferant, Artikeldatei und Pflichtfelder auswählen.")});

    selectSupplier(dialog, m_supplier);
    // The file names S1 only. The seeded S2 is missing from it and shows up in none of the counts
    // expected below, so articles absent from a delivery are not reported as changes.
    dialog.articleEdit->setText(
        writeLines(path(QStringLiteral("lock.001")), {kHeader, article("S1", "Rohr neu")}));
    TlTest::resetPrompts();
    dialog.previewDnUpdate();
    QVERIFY(dialog.applyButton->isEnabled());
    QCOMPARE(
        TlTest::shownPrompts().last(),
        QStringLiteral("information|Vorschau abgeschlossen|Vergleich erfolgreich. Noch keine Daten geändert. "
                       "Bitte Änderungen vor Übernahme prüfen. L/X-Sätze bleiben unberührt."));
    QCOMPARE(dialog.statusLabel->text(),
             QStringLiteral("Artikel: 0 neu, 1 geändert, 0 unverändert, 0 ungültig; L/X "
                            "ignoriert: 0. Rabattgruppen: 0 neu, 0 geändert, 0 ungültig."));
    // The dialog keeps the hash of the file content it compared, which ties the preview to that
    // content and not just to the path.
    QCOMPARE(dialog.articleHash(), dnFileSha256(path(QStringLiteral("lock.001")), nullptr));

    // Answering No leaves the apply open.
    TlTest::resetPrompts();
    TlPrompt::queueAnswer(int(QMessageBox::No));
    dialog.confirmDnUpdate();
    QVERIFY(dialog.applyButton->isEnabled());
    QCOMPARE(
        TlTest::shownPrompts(),
        QStringList{QStringLiteral("question|DATANORM-Änderungen übernehmen|Lieferant: großhandel West\n"
                                   "Artikeldatei: lock.001\nRabattdatei: \n\nNur geprüfte A/R-Daten werden "
                                   "übernommen. L/X bleibt unberührt. Vorher wird eine SQLite-Sicherung "
                                   "erstellt.\n\nJetzt aktualisieren?")});
    // No run row exists, so declining the question leaves no trace in the log.
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM tl_datanorm_import_runs")), 0);

    // Any changed input locks it; going back to the compared value does not open it again.
    dialog.codePageBox->setCurrentIndex(1);
    QVERIFY(!dialog.applyButton->isEnabled());
    dialog.codePageBox->setCurrentIndex(2);
    QVERIFY(!dialog.applyButton->isEnabled());
    TlTest::resetPrompts();
    // Called directly, past the disabled button: the method must return before its question box,
    // so the lock does not depend on the button alone.
    dialog.confirmDnUpdate();
    QVERIFY(TlTest::shownPrompts().isEmpty());
    // Every round compares again before it changes one input. The dialog is not reset in between,
    // so the changes add up from round to round.
    for (const std::function<void()> &change : std::initializer_list<std::function<void()>>{
             [&] { dialog.priceGroupSpin->setValue(0); },
             [&] { dialog.discountEdit->setText(QStringLiteral("x")); },
             [&] { dialog.supplierBox->setCurrentIndex(0); }}) {
        dialog.previewDnUpdate();
        change();
        QVERIFY(!dialog.applyButton->isEnabled());
    }
}

void TestDnUpdate::updateIncompleteCompare_data()
{
    QTest::addColumn<QStringList>("articleLines");
    QTest::addColumn<QStringList>("discountLines");
    QTest::addColumn<int>("rows");
    // The discount "12,5" makes the RG3 record invalid. The two rows are the changed S1 and the
    // new RG2; the valid part is still listed, yet one bad record keeps the whole apply locked.
    QTest::newRow("invalid discount record") << QStringList{kHeader, article("S1", "Rohr neu")}
                                             << QStringList{kRabHeader, QStringLiteral("R;A;RG2;x;500;Neu"),
                                                            QStringLiteral("R;A;RG3;x;12,5;Komma")}
                                             << 2;
    // Only a B record, so no article is there to apply and the table stays empty.
    QTest::newRow("no article record")
        << QStringList{kHeader, QStringLiteral("B;N;S1;ROHR")} << QStringList() << 0;
}

// Both cases must end in the same warning and a locked apply button, whatever number of rows the
// table shows.
void TestDnUpdate::updateIncompleteCompare()
{
    QFETCH(QStringList, articleLines);
    QFETCH(QStringList, discountLines);
    QFETCH(int, rows);
    seed();
    TlDnApply0967::Dialog dialog(m_db);
    selectSupplier(dialog, m_supplier);
    dialog.articleEdit->setText(writeLines(path(QStringLiteral("inc.001")), articleLines));
    if (!discountLines.isEmpty())
        dialog.discountEdit->setText(writeLines(path(QStringLiteral("inc.rab")), discountLines));
    dialog.previewDnUpdate();
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{
                 QStringLiteral("warning|Vergleich unvollständig|Es sind ungültige bzw. keine Artikelsätze "
                                "vorhanden. Übernahme gesperrt.")});
    QVERIFY(!dialog.applyButton->isEnabled());
    QCOMPARE(dialog.sampleTable->rowCount(), rows);
}

void TestDnUpdate::updateFileChangedAfterCompare()
{
    seed();
    TlDnApply0967::Dialog dialog(m_db);
    selectSupplier(dialog, m_supplier);
    const QString file = writeLines(path(QStringLiteral("saved.001")), {kHeader, article("S1", "Rohr neu")});
    dialog.articleEdit->setText(file);
    dialog.previewDnUpdate();
    QVERIFY(dialog.applyButton->isEnabled());
    // Rewrites the file under the same path. No input of the dialog changes, so the button stays
    // open and only a check of the content during the apply can notice it.
    writeLines(file, {kHeader, article("S1", "Rohr neuer")});
    TlTest::resetPrompts();
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    dialog.confirmDnUpdate();
    // Nothing follows "Sicherung: " because the apply stops before a backup is made; the empty
    // backup folder checked at the end confirms this.
    QCOMPARE(
        TlTest::shownPrompts().last(),
        QStringLiteral("critical|Übernahme fehlgeschlagen|Artikeldatei seit Vorschau verändert. Bitte erneut "
                       "vergleichen.\nKeine Teiländerungen gespeichert. Sicherung: "));
    // The failed apply locks the button, so a new compare is required before another attempt.
    QVERIFY(!dialog.applyButton->isEnabled());
    QCOMPARE(TlTest::scalar(
                 m_db, QStringLiteral("SELECT description FROM datanorm_catalog WHERE supplier_sku='S1'"))
                 .toString(),
             QStringLiteral("Rohr"));
    QVERIFY(QDir(dnBackupFolder(QString())).entryList(QDir::Files).isEmpty());
}

// Counterpart to changesCancelKeepsTable() for the apply dialog. No compare came before, so the
// table has to be empty, and the cancelled run must not open the apply button.
void TestDnUpdate::updateCancelledCompare()
{
    seed();
    TlDnApply0967::Dialog dialog(m_db);
    dialog.show();
    selectSupplier(dialog, m_supplier);
    dialog.articleEdit->setText(
        writeLines(path(QStringLiteral("c.001")), {kHeader, article("S1", "Rohr neu")}));
    bool cancelled = false;
    cancelWhileLocked(&dialog, &cancelled);
    dialog.previewDnUpdate();
    QVERIFY(cancelled);
    QCOMPARE(dialog.statusLabel->text(), QStringLiteral("Abgebrochen. Keine Änderungen."));
    QCOMPARE(dialog.sampleTable->rowCount(), 0);
    QVERIFY(!dialog.applyButton->isEnabled());
}

// Runs the whole way a user takes, from the buttons on the item page through preview and apply to
// the stored result. Both halves use the same two files, so the preview can be held against what
// the update writes.
void TestDnUpdate::throughItemPageButtons()
{
    seed();
    // Against the seed, S1 is unchanged, S2 goes from 100 to 120, S3 is new and the X record
    // concerns S1. Together with RG1 going from 1000 to 1500 this makes the four rows expected in
    // both dialogs.
    const QString articleFile =
        writeLines(path(QStringLiteral("lieferung.001")),
                   {kHeader, article("S1", "Rohr"), article("S2", "Muffe", "Stk", "120"),
                    article("S3", "Bogen"), QStringLiteral("A;X;S1;00;S7")});
    const QString discountFile = writeLines(path(QStringLiteral("lieferung.rab")),
                                            {kRabHeader, QStringLiteral("R;A;RG1;x;1500;Rohre")});
    ItemManagerWidget page(m_db);

    // The preview lists the changes and writes nothing.
    QStringList previewRows;
    // The handler is given the dialog that the page wants to open, operates it and returns its
    // result code. A dialog of another type is rejected, which leaves previewRows empty and fails
    // the comparison below.
    TlPrompt::setDialogHandler([&](QDialog *d) {
        auto *dialog = dynamic_cast<TlDnChanges0966::Dialog *>(d);
        if (!dialog)
            return int(QDialog::Rejected);
        selectSupplier(*dialog, m_supplier);
        // Queued right before the click that uses it, so each file reaches the dialog it is meant
        // for.
        TlPrompt::queueAnswer(articleFile);
        TlTest::buttonByText(dialog, QStringLiteral("Artikeldatei (.001) auswählen"))->click();
        TlPrompt::queueAnswer(discountFile);
        TlTest::buttonByText(dialog, QStringLiteral("Rabattdatei (.rab), optional"))->click();
        TlTest::buttonByText(dialog, QStringLiteral("Änderungen vergleichen"))->click();
        for (int row = 0; row < dialog->sampleTable->rowCount(); ++row)
            previewRows << dialog->sampleTable->item(row, 0)->text() + QLatin1Char(' ') +
                               dialog->sampleTable->item(row, 1)->text();
        return int(QDialog::Accepted);
    });
    TlTest::buttonByText(&page, QStringLiteral("DATANORM-Änderungen vergleichen ..."))->click();
    QCOMPARE(previewRows, (QStringList{QStringLiteral("Geändert S2"), QStringLiteral("Neu S3"),
                                       QStringLiteral("L/X: manuell prüfen S1"),
                                       QStringLiteral("Rabattgruppe geändert RG1")}));
    QVERIFY(
        TlTest::wasShown(QStringLiteral("information"), QStringLiteral("DATANORM: Unterschiede erkannt")));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM tl_datanorm_import_runs")), 0);

    // The update applies them with its safety copy and logs the run.
    TlTest::resetPrompts();
    QString status;
    TlPrompt::setDialogHandler([&](QDialog *d) {
        auto *dialog = dynamic_cast<TlDnApply0967::Dialog *>(d);
        if (!dialog)
            return int(QDialog::Rejected);
        selectSupplier(*dialog, m_supplier);
        TlPrompt::queueAnswer(articleFile);
        TlTest::buttonByText(dialog, QStringLiteral("Artikeldatei wählen"))->click();
        TlPrompt::queueAnswer(discountFile);
        TlTest::buttonByText(dialog, QStringLiteral("Rabattdatei wählen (optional)"))->click();
        TlTest::buttonByText(dialog, QStringLiteral("1. Änderungen prüfen"))->click();
        // Answers the confirmation question that the apply button raises.
        TlPrompt::queueAnswer(int(QMessageBox::Yes));
        TlTest::buttonByText(dialog, QStringLiteral("2. Änderungen übernehmen"))->click();
        status = dialog->statusLabel->text();
        // QVERIFY cannot be used here, since it expands to a plain return and this lambda returns
        // an int. Clearing status instead makes the comparison after the click fail.
        if (dialog->applyButton->isEnabled() || dialog->sampleTable->rowCount() != 4)
            status.clear();
        return int(QDialog::Accepted);
    });
    TlTest::buttonByText(&page, QStringLiteral("DATANORM-Änderungen uebernehmen ..."))->click();
    // The name of the backup is not known beforehand, so it is read from the folder and then
    // expected in both the status text and the closing box.
    const QStringList backups = QDir(dnBackupFolder(QString())).entryList(QDir::Files);
    QCOMPARE(backups.size(), 1);
    const QString backup = QDir(dnBackupFolder(QString())).filePath(backups.first());
    QCOMPARE(status,
             QStringLiteral("Übernahme erfolgreich.\nNeue Artikel: 1\nGeänderte Artikel: 1\nNeue "
                            "Rabattgruppen: 0\nGeänderte Rabattgruppen: 1\nL/X nicht übernommen: 1\n\n"
                            "SQLite-Sicherung: ") +
                 backup);
    QVERIFY(TlTest::wasShown(QStringLiteral("information"),
                             QStringLiteral("DATANORM-Übernahme abgeschlossen"),
                             QStringLiteral("SQLite-Sicherung: ") + backup));
    // Joins the columns so that one comparison covers the whole row: S3 is the new article, S2 the
    // updated one and RG1 the discount change. The " | " between the file names belongs to
    // source_name itself.
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT status||' '||source_name||' '||new_articles||' '||"
                                                 "updated_articles||' '||discount_changes FROM "
                                                 "tl_datanorm_import_runs"))
                 .toString(),
             QStringLiteral("applied lieferung.001 | lieferung.rab 1 1 1"));
    // One entry each for S2, S3 and RG1; the X record was not applied and is not logged.
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM tl_datanorm_change_log")), 3);
    // The seed had price_cents at 100. After the new raw price it must be NULL, so that no amount
    // belonging to the old price stays in the catalogue.
    QVERIFY(TlTest::scalar(m_db, QStringLiteral("SELECT price_cents IS NULL FROM datanorm_catalog WHERE "
                                                "supplier_sku='S2'"))
                .toBool());
}

// The class with Q_OBJECT is defined in this source file and not in a header, so its moc output
// has to be included here.
TL_TEST_MAIN(TestDnUpdate)
#include "tst_dn_update.moc"
