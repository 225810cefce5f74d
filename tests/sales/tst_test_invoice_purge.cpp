/*
 * Tests purgeTestInvoices, which shows a summary, asks for a typed phrase, writes a safety copy
 * and a list of the invoices, and then deletes the invoices in one transaction. Dialog handlers
 * and queued answers must be set before the call, because the purge asks its questions while it
 * runs. Afterwards the tests compare the recorded prompts, row counts, trigger definitions and
 * backup folders. handBuiltDatabase supplies a schema the purge accepts, whereas the plain fixture
 * schema holds a link table that makes it refuse.
 */
#include "core/prompt.h"
#include "core/settings.h"
#include "sales/ui/invoice_manager_widget.h"
#include "sales/ui/test_invoice_purge_dialog.h"
#include "tests/sales/invoice_fixture.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace InvoiceFixture;

namespace {

// The input must match this exactly; lower case or a trailing blank cancels the purge.
const QString kConfirm = QStringLiteral("TESTRECHNUNGEN LÖSCHEN");

QString backupsFolder()
{
    return QDir(dataRootFolder()).filePath(QStringLiteral("Datensicherungen"));
}

// Compared before and after a call to see whether a safety copy was started. A folder that does
// not exist gives an empty list.
QStringList backupFolders()
{
    return QDir(backupsFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// Every trigger with its stored definition, by name.
QStringList triggers(QSqlDatabase db)
{
    QStringList list;
    QSqlQuery query(db);
    // The sorted names keep two snapshots comparable, and the stored SQL shows whether a guard
    // that was dropped and created again came back word for word.
    if (query.exec(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type='trigger' ORDER BY name")))
        while (query.next())
            list << query.value(0).toString() + QStringLiteral(" = ") + query.value(1).toString();
    return list;
}

// The table name goes into the text because SQL cannot bind an identifier as a parameter.
qint64 count(QSqlDatabase db, const QString &table)
{
    return TlTest::scalar(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toLongLong();
}

// The complete invoice schema without the final-invoice link table, the one linked table the purge
// does not know, plus the payments of incoming invoices, which it must pass over.
QSqlDatabase handBuiltDatabase(const QString &name)
{
    // The incoming payments also have a column called invoice_id, but it references
    // tl_incoming_test. The column name alone therefore does not make a table part of the purge.
    QSqlDatabase db = freshDatabase(name);
    for (const char *statement :
         {"DROP VIEW tl_invoice_used_advances", "DROP TABLE tl_invoice_final_advances",
          "DROP TRIGGER tl_payment_allocated_v60", "DROP TRIGGER tl_reversal_allocated_v60",
          "CREATE TABLE tl_incoming_test(id INTEGER PRIMARY KEY)",
          "CREATE TABLE tl_incoming_test_payments(id INTEGER PRIMARY KEY, invoice_id INTEGER NOT NULL "
          "REFERENCES tl_incoming_test(id))",
          "INSERT INTO tl_incoming_test(id) VALUES(1)",
          "INSERT INTO tl_incoming_test_payments(invoice_id) VALUES(1)",
          "INSERT INTO tl_invoice_counters(year,last_number) VALUES(2026,3)"})
        mustExec(db, QLatin1String(statement));
    const qint64 partner = addPartner(db, QStringLiteral("Testkunde"));
    // The first invoice has two lines and carries the payments: 5000 is paid and fully reversed,
    // then 2000 is paid.
    const qint64 paid = addDraft(db, QStringLiteral("ENTW-000001"), partner);
    addLine(db, paid, 1, 10000);
    addLine(db, paid, 2, 2500);
    issue(db, paid, QStringLiteral("RE-2026-000001"));
    pay(db, paid, 5000);
    mustExec(db,
             QStringLiteral("INSERT INTO tl_payment_reversals(original_payment_id,invoice_id,payment_date,"
                            "amount_cents,reason) SELECT id,invoice_id,payment_date,amount_cents,'Test' FROM "
                            "tl_invoice_payments"));
    // This must follow the reversal insert, which copies every payment present at that moment. The
    // result is two payments but only one reversal.
    pay(db, paid, 2000);
    // The second invoice is issued but unpaid, and the third stays a draft. That makes three
    // invoices with four lines in total, the numbers the tests count on.
    const qint64 open = addDraft(db, QStringLiteral("ENTW-000002"), partner);
    addLine(db, open, 1, 700);
    issue(db, open, QStringLiteral("RE-2026-000002"));
    addLine(db, addDraft(db, QStringLiteral("ENTW-000003"), partner), 1, 100);
    return db;
}

// Accepts the summary (after checking it) and types the confirmation.
void acceptSummary(const std::function<void()> &meanwhile = {})
{
    // The callback is captured by value because the handler runs later, when this function has
    // already returned.
    TlPrompt::setDialogHandler([meanwhile](QDialog *dialog) {
        if (dialog->objectName() != QLatin1String("tl_purge_summary"))
            return int(QDialog::Rejected);
        // Runs while the summary is open, so a test can change the data between what the user was
        // shown and what gets deleted.
        if (meanwhile)
            meanwhile();
        // Clicks the real button instead of returning Accepted, so the dialog's own wiring is
        // tested as well.
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        return dialog->result();
    });
    // Answers the text input that follows the summary.
    TlPrompt::queueAnswer(kConfirm);
}

// Gives "title|text" of the latest critical box, or an empty string if there was none.
QString lastCritical()
{
    QString text;
    for (const TlPrompt::Shown &shown : TlPrompt::shown())
        if (shown.kind == QLatin1String("critical"))
            text = shown.title + QLatin1Char('|') + shown.text;
    return text;
}

} // namespace

class TestTestInvoicePurge : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void refusesOnTheProgramDatabase();
    void removesEveryInvoiceOnAHandBuiltDatabase();
    void stopsBeforeWriting_data();
    void stopsBeforeWriting();
    void failuresInTheTransactionRollBack_data();
    void failuresInTheTransactionRollBack();
    void failedSafetyCopyDeletesNothing();
    void emptyAndClosed();

private:
    // Shared by both data-driven tests, so a full run gives stop_1 to stop_5 and then goes on with
    // fail_6.
    int m_round = 0;
};

void TestTestInvoicePurge::init()
{
    TlTest::resetPrompts();
}

void TestTestInvoicePurge::refusesOnTheProgramDatabase()
{
    // The fixture schema is left as it is here, including tl_invoice_final_advances, which the
    // purge does not know and must refuse to touch.
    QSqlDatabase db = freshDatabase(QStringLiteral("program"));
    const qint64 id = addDraft(db, QStringLiteral("ENTW-000001"));
    addLine(db, id, 1, 1000);
    issue(db, id, QStringLiteral("RE-2026-000001"));
    const QStringList before = backupFolders();
    InvoiceManagerWidget page(db);
    QPushButton *purge = TlTest::buttonByText(&page, QStringLiteral("Testrechnungen bereinigen ..."));
    QVERIFY(purge);
    // The complete prompt list is compared below, so anything recorded while the page was built
    // has to go first.
    TlTest::resetPrompts();
    purge->click();
    // One warning and nothing else: the refusal comes before the summary and the typed
    // confirmation.
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{
                 QStringLiteral("warning|Bereinigung nicht moeglich|Unbekannte Rechnungsverknuepfung in "
                                "Tabelle tl_invoice_final_advances. Keine Daten werden geloescht. Bitte den "
                                "Datenbankaufbau pruefen.")});
    QCOMPARE(count(db, QStringLiteral("tl_invoices")), 1);
    // No safety copy is begun for a purge that is refused.
    QCOMPARE(backupFolders(), before);

    // The same for the small-business snapshots when the link table is gone.
    mustExec(db, QStringLiteral("DROP VIEW tl_invoice_used_advances"));
    // Removes the first obstacle, so that the refusal below can only come from the snapshot table.
    mustExec(db, QStringLiteral("DROP TABLE tl_invoice_final_advances"));
    QString error;
    QVERIFY(ensureSmallBusinessSnapshotSchema(db, &error));
    TlTest::resetPrompts();
    QVERIFY(!purgeTestInvoices(&page, db));
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Bereinigung nicht moeglich"),
                             QStringLiteral("Tabelle tl_invoice_tax_snapshots_v12.")));
}

void TestTestInvoicePurge::removesEveryInvoiceOnAHandBuiltDatabase()
{
    QSqlDatabase db = handBuiltDatabase(QStringLiteral("hand"));
    // A guard whose name needs its quotation mark doubled.
    mustExec(db,
             QStringLiteral("CREATE TRIGGER \"tl_rev\"\"guard\" BEFORE DELETE ON tl_payment_reversals BEGIN "
                            "SELECT RAISE(ABORT, 'Gegenbuchungen bleiben'); END"));
    // Taken after the extra guard was added, so that guard has to be restored as well, with the
    // quotation mark in its name intact.
    const QStringList before = triggers(db);
    QWidget parent;
    QStringList summary;
    // Replaces acceptSummary here because the test also records what the dialog shows. Capturing
    // by reference is fine, as the purge runs before these variables go out of scope.
    TlPrompt::setDialogHandler([&](QDialog *dialog) -> int {
        QPushButton *ok = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
        // The first 56 characters of the label end right after "Positionen und ", which covers the
        // invoice count but not the rest of the wording.
        summary << dialog->windowTitle() << QStringLiteral("%1x%2").arg(dialog->width()).arg(dialog->height())
                << dialog->findChild<QLabel *>()->text().left(56)
                << dialog->findChild<QPlainTextEdit *>()->toPlainText() << ok->text()
                << QString::number(ok->minimumHeight());
        ok->click();
        return dialog->result();
    });
    TlPrompt::queueAnswer(kConfirm);
    QVERIFY2(purgeTestInvoices(&parent, db), qPrintable(TlTest::shownPrompts().join('\n')));
    // Issued invoices are listed by their number and the draft by its ENTW code.
    QCOMPARE(
        summary,
        (QStringList{QStringLiteral("TESTRECHNUNGEN: Endgueltige Bereinigung"), QStringLiteral("740x480"),
                     QStringLiteral("Es werden alle 3 AUSGANGSRECHNUNGEN samt Positionen und "),
                     QStringLiteral("RE-2026-000001  [Ausgestellt]\nRE-2026-000002  [Ausgestellt]\n"
                                    "ENTW-000003  [Entwurf]"),
                     QStringLiteral("Sicherung und Bereinigung vorbereiten"), QStringLiteral("38")}));

    // The guard on tl_payment_reversals aborts deletes, so that table can only be empty if the
    // purge lifted the guard for the time being.
    for (const char *table :
         {"tl_invoices", "tl_invoice_lines", "tl_invoice_payments", "tl_payment_reversals"})
        QCOMPARE(count(db, QLatin1String(table)), 0);
    QCOMPARE(count(db, QStringLiteral("tl_incoming_test_payments")), 1);
    // The counter survives the purge, so numbers already given out are not used again.
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT last_number FROM tl_invoice_counters WHERE year=2026"))
                 .toInt(),
             3);
    QCOMPARE(triggers(db), before);

    const QStringList shown = TlTest::shownPrompts();
    // Entry 0 is the summary dialog; the request for the phrase comes second.
    QCOMPARE(shown.at(1),
             QStringLiteral("text|Letzte Sicherheitsabfrage|Um alle Testrechnungen zu entfernen, exakt "
                            "TESTRECHNUNGEN LÖSCHEN eingeben:"));
    const QString done = shown.last();
    QVERIFY2(
        done.startsWith(QStringLiteral("information|Testrechnungen bereinigt|3 Testrechnungen entfernt.\n"
                                       "Rueckfallsicherung:\n")),
        qPrintable(done));
    QVERIFY(done.endsWith(QStringLiteral("\n\nPDF-/XML-Dateien wurden absichtlich nicht geloescht.")));
    // Split at line breaks, part 0 is the message with the count, part 1 the heading
    // "Rueckfallsicherung:" and part 2 the path of the copy.
    const QString copy = done.section(QLatin1Char('\n'), 2, 2);
    // A missing file has size 0, so this covers both existence and a minimum of content.
    QVERIFY2(QFileInfo(copy).size() >= 4096, qPrintable(copy));
    // The list lies beside the copy and repeats the lines of the summary.
    QFile log(QFileInfo(copy).dir().filePath(QStringLiteral("Geloeschte_Testrechnungen.txt")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(log.readAll()),
             QStringLiteral(
                 "RE-2026-000001  [Ausgestellt]\nRE-2026-000002  [Ausgestellt]\nENTW-000003  [Entwurf]"));

    // The restored guards work: an issued invoice cannot be deleted, and numbering goes on.
    const qint64 again = addDraft(db, QStringLiteral("ENTW-000004"));
    addLine(db, again, 1, 100);
    issue(db, again, QStringLiteral("RE-2026-000004"));
    QString error;
    // The refusal must come from the restored trigger, which is why its message is checked and not
    // just the failure.
    QVERIFY(!exec(db, QStringLiteral("DELETE FROM tl_invoices WHERE id=?"), {again}, &error));
    QVERIFY2(error.contains(QStringLiteral("Ausgestellte Rechnung darf nicht geloescht werden")),
             qPrintable(error));
}

void TestTestInvoicePurge::stopsBeforeWriting_data()
{
    QTest::addColumn<bool>("accept");
    // A QVariant can tell a cancelled input, which is an invalid value, from an empty text that
    // was confirmed.
    QTest::addColumn<QVariant>("typed");
    QTest::addColumn<QString>("expected");
    const QString cancelled = QStringLiteral("information|Abgebrochen|Es wurden keine Daten geloescht.");
    // The correct phrase is queued on purpose: if the purge went on after the cancelled summary,
    // the invoices would be gone and the count would show it. No message box is expected in this
    // case.
    QTest::newRow("summary cancelled") << false << QVariant(kConfirm) << QString();
    QTest::newRow("lower case") << true << QVariant(QStringLiteral("testrechnungen löschen")) << cancelled;
    QTest::newRow("trailing blank") << true << QVariant(kConfirm + QLatin1Char(' ')) << cancelled;
    QTest::newRow("empty") << true << QVariant(QString()) << cancelled;
    QTest::newRow("input cancelled") << true << QVariant() << cancelled;
}

void TestTestInvoicePurge::stopsBeforeWriting()
{
    QFETCH(bool, accept);
    QFETCH(QVariant, typed);
    QFETCH(QString, expected);
    QSqlDatabase db = handBuiltDatabase(QStringLiteral("stop_%1").arg(++m_round));
    const QStringList folders = backupFolders();
    // Returns the result code directly, since this test is about the steps after the dialog and
    // not its buttons.
    TlPrompt::setDialogHandler(
        [accept](QDialog *) { return accept ? int(QDialog::Accepted) : int(QDialog::Rejected); });
    TlPrompt::queueAnswer(typed);
    QVERIFY(!purgeTestInvoices(nullptr, db));
    QStringList boxes;
    // The questions themselves are recorded too; leaving them out keeps only the message boxes.
    for (const QString &shown : TlTest::shownPrompts())
        if (!shown.startsWith(QLatin1String("dialog|")) && !shown.startsWith(QLatin1String("text|")))
            boxes << shown;
    QCOMPARE(boxes, expected.isEmpty() ? QStringList() : QStringList{expected});
    QCOMPARE(count(db, QStringLiteral("tl_invoices")), 3);
    // The copy is written only after the phrase has been accepted, so stopping earlier leaves no
    // new folder.
    QCOMPARE(backupFolders(), folders);
}

void TestTestInvoicePurge::failuresInTheTransactionRollBack_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("addMeanwhile");
    QTest::addColumn<QString>("reason");
    // A guard the purge expects to find must exist; if it is missing, the purge stops instead of
    // carrying on without it.
    QTest::newRow("lock trigger missing") << "DROP TRIGGER tl_invoice_line_lock_delete" << false
                                          << "Schutzregel fehlt: tl_invoice_line_lock_delete";
    // No setup is needed, because the change happens while the summary is open.
    QTest::newRow("invoice added meanwhile")
        << QString() << true << "Der Rechnungsbestand hat sich geaendert. Bitte erneut pruefen.";
    QTest::newRow("reversal guard unknown") << "DROP TRIGGER tl_reversal_immutable_delete" << false
                                            << "Die Gegenbuchungs-Schutzregel ist unbekannt. Aus "
                                               "Sicherheitsgruenden wurde nichts geloescht. Bitte die "
                                               "Triggerdefinition pruefen.";
    QTest::newRow("payment guard unknown") << "DROP TRIGGER tl_payments_immutable_delete" << false
                                           << "Die Zahlungs-Schutzregel ist unbekannt. Aus "
                                              "Sicherheitsgruenden wurde nichts geloescht. Bitte die "
                                              "Triggerdefinition pruefen.";
    // This trigger stays active during the purge, so the delete itself fails and the trigger's
    // text must reach the user.
    QTest::newRow("delete refused") << "CREATE TRIGGER tl_test_block BEFORE DELETE ON tl_invoices BEGIN "
                                       "SELECT RAISE(ABORT, 'Testsperre'); END"
                                    << false << "Testsperre";
    // Invoice 999 does not exist, so the line has no parent and the foreign key check reports it.
    QTest::newRow("orphan line")
        << "INSERT INTO tl_invoice_lines(invoice_id,position,description,quantity,unit_price_cents) "
           "VALUES(999,1,'Waise',1,100)"
        << false << "Fremdschluesselpruefung fehlgeschlagen.";
}

void TestTestInvoicePurge::failuresInTheTransactionRollBack()
{
    QFETCH(QString, setup);
    QFETCH(bool, addMeanwhile);
    QFETCH(QString, reason);
    QSqlDatabase db = handBuiltDatabase(QStringLiteral("fail_%1").arg(++m_round));
    if (!setup.isEmpty()) {
        mustExec(db, QStringLiteral("PRAGMA foreign_keys = OFF"));
        mustExec(db, setup);
        mustExec(db, QStringLiteral("PRAGMA foreign_keys = ON"));
    }
    // Taken after the setup, so a trigger the setup dropped is missing from both snapshots.
    const QStringList before = triggers(db);
    // The invoice added meanwhile is counted in advance: 3 + 1 = 4 must remain, since rolling back
    // the purge may not remove it. It has no lines, so the line count needs no such correction.
    const qint64 invoices = count(db, QStringLiteral("tl_invoices")) + (addMeanwhile ? 1 : 0);
    const qint64 lines = count(db, QStringLiteral("tl_invoice_lines"));
    acceptSummary([&] {
        if (addMeanwhile)
            addDraft(db, QStringLiteral("ENTW-000099"));
    });
    QVERIFY(!purgeTestInvoices(nullptr, db));

    const QString box = lastCritical();
    QVERIFY2(box.startsWith(QStringLiteral("Bereinigung abgebrochen|") + reason), qPrintable(box));
    const QString tail = QStringLiteral("\nEs wurden keine Aenderungen uebernommen. Sicherung: ");
    QVERIFY2(box.contains(tail), qPrintable(box));
    // What follows the fixed sentence is the path of the copy.
    const QString copy = box.section(tail, 1);
    QVERIFY2(QFileInfo(copy).size() >= 4096, qPrintable(copy));
    // Copy and list are written before the transaction starts, so they remain even when the purge
    // is rolled back.
    QVERIFY(
        QFileInfo::exists(QFileInfo(copy).dir().filePath(QStringLiteral("Geloeschte_Testrechnungen.txt"))));

    QCOMPARE(count(db, QStringLiteral("tl_invoices")), invoices);
    QCOMPARE(count(db, QStringLiteral("tl_invoice_lines")), lines);
    // handBuiltDatabase created two payments and one reversal, and no setup row changes them.
    QCOMPARE(count(db, QStringLiteral("tl_invoice_payments")), 2);
    QCOMPARE(count(db, QStringLiteral("tl_payment_reversals")), 1);
    QCOMPARE(triggers(db), before);
    // No transaction is left open.
    QVERIFY(db.transaction());
    // Closes the trial transaction. SQLite does not nest transactions, so opening it would have
    // failed if the purge had left its own open.
    QVERIFY(db.rollback());
}

void TestTestInvoicePurge::failedSafetyCopyDeletesNothing()
{
    QSqlDatabase db = handBuiltDatabase(QStringLiteral("nocopy"));
    const QString blocker = backupsFolder();
    // Clears away copies from earlier tests so that a plain file can take the folder's place,
    // which makes creating the folder fail.
    QDir(blocker).removeRecursively();
    // The parent folder must exist, or the blocking file could not be created.
    QDir().mkpath(QFileInfo(blocker).absolutePath());
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    acceptSummary();
    const bool purged = purgeTestInvoices(nullptr, db);
    // Removed before the checks, because a failing QVERIFY leaves the function at once and the
    // file would then block later tests.
    QFile::remove(blocker);
    QVERIFY(!purged);
    QVERIFY2(lastCritical().startsWith(
                 QStringLiteral("Sicherung fehlgeschlagen|Bereinigung aus Sicherheitsgruenden "
                                "abgebrochen.\nSicherungsordner nicht anlegbar: ")),
             qPrintable(lastCritical()));
    QCOMPARE(count(db, QStringLiteral("tl_invoices")), 3);
}

void TestTestInvoicePurge::emptyAndClosed()
{
    QSqlDatabase db = freshDatabase(QStringLiteral("empty"));
    // Having nothing to delete counts as success and ends with a notice, without summary or
    // confirmation.
    QVERIFY(purgeTestInvoices(nullptr, db));
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{QStringLiteral("information|Testrechnungen|Keine Ausgangsrechnungen vorhanden.")});
    // Both halves compare the complete prompt list, so the first notice must not show up in the
    // second.
    TlTest::resetPrompts();
    // A default-constructed QSqlDatabase is invalid and not open, so the purge has to report that
    // before running any query.
    QVERIFY(!purgeTestInvoices(nullptr, QSqlDatabase()));
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{QStringLiteral("critical|Testrechnungen|Datenbank nicht geoeffnet.")});
}

TL_TEST_MAIN(TestTestInvoicePurge)
#include "tst_test_invoice_purge.moc"
