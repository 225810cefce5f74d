// Issued invoices, their lines and snapshots, payments and reversals must survive every statement
// form, also from another SQL client that runs without the program's connection settings.

#include "core/db_util.h"
#include "payments/payment_schema.h"
#include "sales/invoice_issue.h"
#include "sales/invoice_schema.h"
#include "tests/sales/invoice_fixture.h"
#include "tests/support/test_env.h"

#include <QSqlQuery>
#include <QSqlRecord>

using namespace InvoiceFixture;

namespace {

// How a connection is set up: another client with or without foreign keys, or the program's own.
enum class Client { ForeignKeysOff, ForeignKeysOn, Program };

// Parts of the messages that the guards raise. The tests look for them inside the database error,
// so a refusal for another reason, such as a UNIQUE conflict or a slip in the SQL, does not pass
// as the work of a guard.
const QString kLocked = QStringLiteral("Ausgestellte Rechnung ist gesperrt");
const QString kLines = QStringLiteral("Rechnungspositionen sind gesperrt");
const QString kPaymentTaken = QStringLiteral("Zahlungsbuchung besteht bereits");
const QString kReversalTaken = QStringLiteral("Gegenbuchung besteht bereits");
const QString kSnapshot = QStringLiteral("Kleinunternehmer-Snapshot gesperrt");
const QString kBlankReason = QStringLiteral("Grund der Gegenbuchung darf nicht leer sein");
// Changing and adding XRechnung data are answered with this text, deleting with the next one.
const QString kXRechnung = QStringLiteral("XRechnung-Daten sind gesperrt");
const QString kXRechnungDelete = QStringLiteral("XRechnung-Daten duerfen nicht geloescht werden");
// The placeholder takes the invoice id. The values after it depend on the column order of the
// table: seller_email, buyer_email, buyer_reference, seller_phone, account_name, bank_bic. A
// further column in the table would break this statement and the other inserts without a column
// list.
const QString kXRechnungRow = QStringLiteral("INSERT INTO tl_invoice_xrechnung VALUES(?,'info@kranz.de',"
                                             "'anna@bau.de','K-000001','0361 1','Kranz GmbH','BYLADEM1001')");

// Every value of the frozen rows with its storage type, so a changed type shows too.
QStringList frozenRows(QSqlDatabase db)
{
    // Payments and reversals are read whole, since a booking is frozen whatever its invoice. The
    // other tables are limited to issued invoices, so a row that slips back to draft drops out of
    // the list, and a row moved onto an issued invoice appears as an extra entry. ORDER BY makes
    // two readings comparable.
    const char *const queries[] = {
        "SELECT * FROM tl_invoices WHERE status = 'Ausgestellt' ORDER BY id",
        "SELECT l.* FROM tl_invoice_lines l JOIN tl_invoices i ON i.id = l.invoice_id "
        "WHERE i.status = 'Ausgestellt' ORDER BY l.id",
        "SELECT s.* FROM tl_invoice_tax_snapshots_v12 s JOIN tl_invoices i ON i.id = s.invoice_id "
        "WHERE i.status = 'Ausgestellt' ORDER BY s.invoice_id",
        "SELECT * FROM tl_invoice_payments ORDER BY id",
        "SELECT * FROM tl_payment_reversals ORDER BY id",
        "SELECT x.* FROM tl_invoice_xrechnung x JOIN tl_invoices i ON i.id = x.invoice_id "
        "WHERE i.status = 'Ausgestellt' ORDER BY x.invoice_id",
    };
    QStringList rows;
    for (const char *sql : queries) {
        QSqlQuery query(db);
        if (!query.exec(QLatin1String(sql)))
            return {QStringLiteral("read failed: ") + QLatin1String(sql)};
        while (query.next()) {
            QStringList values;
            // The column count comes from the record, so together with SELECT * a new column is
            // compared without a change here.
            const QSqlRecord record = query.record();
            for (int i = 0; i < record.count(); ++i) {
                const QVariant value = query.value(i);
                // With the type name in front, the integer 5000 and the text '5000' differ
                // although both print as 5000. Seventeen significant digits tell any two different
                // doubles apart; a quantity of 2.5 becomes double:2.5.
                values << QString::fromLatin1(value.typeName()) + QLatin1Char(':') +
                              (value.typeId() == QMetaType::Double
                                   ? QString::number(value.toDouble(), 'g', 17)
                                   : value.toString());
            }
            rows << values.join(QLatin1Char('|'));
        }
        // The marker closes the rows of one query, so a row cannot be mistaken for one of the next
        // table, even when a query yields nothing.
        rows << QStringLiteral("--");
    }
    return rows;
}

} // namespace

// Makes Client usable as a column type of the test data. The macro has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Client)

class TestFrozenRows : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs init and cleanup around every data row, so each statement meets newly built
    // invoices and damage done in one row cannot reach the next.
    void init();
    void cleanup();
    void forbiddenStatements_data();
    void forbiddenStatements();
    void blankReasons_data();
    void blankReasons();
    void legitimateOperations_data();
    void legitimateOperations();
    void olderDatabaseGetsTheGuards();
    void onlyDeleteGuardsMentionDelete();

private:
    // Opens a second connection and notes its name for cleanup. Call it at most once per test row,
    // because m_clientName holds a single name.
    QSqlDatabase client(Client kind);

    // The connection that builds the data. It stays open while a client works on the same file.
    QSqlDatabase m_db;
    // Goes up by one in init() and keeps the names apart: frozen_1 with client_1, then frozen_2
    // with client_2.
    int m_round = 0;
    // Empty as long as no client has been opened in this round, which tells cleanup that there is
    // nothing to remove.
    QString m_clientName;
};

// 1 draft, 2 issued and paid (payment 1 reversed), 3 its cancellation, 4 its correction, 5 an advance,
// 6 the final invoice naming it, 7 a small-business invoice, 8 a draft with a snapshot.
// Lines: 1 on draft 1, 2 and 3 on 2, 4 on 3, 5 on 5, 6 on draft 8. XRechnung data: draft 1 and
// invoice 2, written before it was issued as the issue transaction does.
void TestFrozenRows::init()
{
    TlTest::resetPrompts();
    m_db = freshDatabase(QStringLiteral("frozen_%1").arg(++m_round));
    QString error;
    // A fresh database has no snapshot table, as olderDatabaseGetsTheGuards checks, so it must be
    // created before the snapshots below are written.
    QVERIFY2(ensureSmallBusinessSnapshotSchema(m_db, &error), qPrintable(error));
    QVERIFY2(ensureInvoiceXRechnungTable(m_db, &error), qPrintable(error));
    const qint64 anna = addPartner(m_db, QStringLiteral("Anna Bau"));
    const QString snapshot =
        QStringLiteral("INSERT INTO tl_invoice_tax_snapshots_v12(invoice_id,tax_kind,"
                       "tax_notice,amount_cents) VALUES(?,'small','Gemäß § 19 UStG',1000)");

    // Ids are handed out from 1 in the order of the inserts, and the data tables name them as
    // literals. A new invoice, line or payment belongs at the end; in the middle it would shift
    // the later ids and the statements would hit other rows.
    const qint64 draft = addDraft(m_db, QStringLiteral("ENTW-000001"), anna);
    addLine(m_db, draft, 1, 1000);
    mustExec(m_db, kXRechnungRow, {draft});
    const qint64 issued = addDraft(m_db, QStringLiteral("ENTW-000002"), anna);
    addLine(m_db, issued, 1, 1000);
    // The quantity of 2.5 puts a fractional number among the frozen values.
    addLine(m_db, issued, 2, 250, 2.5);
    mustExec(m_db, kXRechnungRow, {issued});
    issue(m_db, issued, QStringLiteral("RE-2026-000001"));
    // The booking of 5000 becomes payment 1, the one of 1500 payment 2. Payment 2 stays without a
    // reversal, so that the reversals tried in the tests have a booking to work on.
    pay(m_db, issued, 5000);
    pay(m_db, issued, 1500);
    mustExec(m_db,
             QStringLiteral("INSERT INTO tl_payment_reversals(original_payment_id,invoice_id,payment_date,"
                            "amount_cents,reason) VALUES(1,?,'2026-01-11',5000,'Fehlbuchung')"),
             {issued});
    // This row takes cancels_id 2. Further down corrects_id 2 and advance_id 5 are taken in the
    // same way, and the forbidden statements aim at exactly these occupied keys.
    mustExec(
        m_db,
        QStringLiteral("INSERT INTO tl_invoices(draft_code,invoice_date,due_date,partner_id,customer_name,"
                       "document_kind,cancels_id) VALUES('ST-RE-2026-000001','2026-01-03','2026-01-03',"
                       "?,'Anna Bau','Stornorechnung',?)"),
        {anna, issued});
    addLine(m_db, 3, 1, 1000, 1.0, 1900, 0, QStringLiteral("v59_storno"));
    issue(m_db, 3, QStringLiteral("RE-2026-000002"));
    mustExec(
        m_db,
        QStringLiteral("INSERT INTO tl_invoices(draft_code,invoice_date,due_date,partner_id,customer_name,"
                       "corrects_id) VALUES('ENTW-1A2B3C4D','2026-01-04','2026-01-04',?,'Anna Bau',?)"),
        {anna, issued});
    issue(m_db, 4, QStringLiteral("RE-2026-000003"));
    const qint64 advance = addDraft(m_db, QStringLiteral("ENTW-000005"), anna, "Abschlagsrechnung");
    addLine(m_db, advance, 1, 500);
    issue(m_db, advance, QStringLiteral("RE-2026-000004"));
    const qint64 final = addDraft(m_db, QStringLiteral("ENTW-000006"), anna, "Schlussrechnung");
    // The link has to be written while the final invoice is still a draft, because issue() locks
    // the row.
    mustExec(m_db, QStringLiteral("UPDATE tl_invoices SET advance_id=? WHERE id=?"), {advance, final});
    issue(m_db, final, QStringLiteral("RE-2026-000005"));
    const qint64 small = addDraft(m_db, QStringLiteral("ENTW-000007"), anna);
    // A snapshot is accepted only for a draft, so it comes before issue(). Invoice 7 ends up with
    // a frozen snapshot, invoice 8 with one that can still change.
    mustExec(m_db, snapshot, {small});
    issue(m_db, small, QStringLiteral("RE-2026-000006"));
    const qint64 smallDraft = addDraft(m_db, QStringLiteral("ENTW-000008"), anna);
    addLine(m_db, smallDraft, 1, 700);
    mustExec(m_db, snapshot, {smallDraft});
    // Shifted ids show up here, near their cause, and not later through a statement that hits the
    // wrong invoice. 1 and 8 are missing because they stay drafts.
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT group_concat(id) FROM tl_invoices WHERE "
                                                 "status='Ausgestellt'"))
                 .toString(),
             QStringLiteral("2,3,4,5,6,7"));
}

// Runs after failed rows too. By then the QSqlDatabase copy of the test function has been
// destroyed, as removeDatabase requires: Qt warns when a connection is still in use.
void TestFrozenRows::cleanup()
{
    if (!m_clientName.isEmpty()) {
        // The argument false keeps Qt from opening the connection again just to close it. The
        // handle is a temporary and is gone before the removal in the next line.
        QSqlDatabase::database(m_clientName, false).close();
        QSqlDatabase::removeDatabase(m_clientName);
        m_clientName.clear();
    }
}

// A second connection on the same file, as another SQL client or as the program opens one.
QSqlDatabase TestFrozenRows::client(Client kind)
{
    m_clientName = QStringLiteral("client_%1").arg(m_round);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_clientName);
    db.setDatabaseName(m_db.databaseName());
    // A connection that failed to open is returned as it is; the callers check isOpen().
    if (!db.open())
        return db;
    QStringList pragmas;
    if (kind == Client::Program)
        pragmas = connectionPragmas();
    else
        pragmas = {kind == Client::ForeignKeysOn ? QStringLiteral("PRAGMA foreign_keys = ON")
                                                 : QStringLiteral("PRAGMA foreign_keys = OFF"),
                   QStringLiteral("PRAGMA recursive_triggers = OFF")};
    // Has to happen before a transaction starts, because SQLite ignores a change of foreign_keys
    // inside one.
    runStatements(db, pragmas);
    return db;
}

// Combines every statement with every kind of client. Triggers are stored in the database file, so
// the refusal must be the same whoever connects.
void TestFrozenRows::forbiddenStatements_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("message");
    QTest::addColumn<Client>("client");

    // The placeholders are draft code, number, cancels_id, corrects_id and advance_id. A case uses
    // one occupied key and sets the other optional ones to NULL, which never conflicts in a UNIQUE
    // index. With 2 as cancels_id, for example, the new row collides with invoice 3, which already
    // cancels invoice 2.
    const QString newInvoice =
        QStringLiteral("INSERT OR REPLACE INTO tl_invoices(draft_code,invoice_number,"
                       "invoice_date,due_date,customer_name,cancels_id,corrects_id,"
                       "advance_id) VALUES(%1,%2,'2026-02-01','2026-02-01','x',%3,%4,%5)");
    // The first placeholder is empty or "id,", and the second then carries both values: "id," with
    // "1, 2" gives id 1 and original_payment_id 2. That row collides with reversal 1 on the id
    // alone, because payment 2 has no reversal yet.
    const QString reversal =
        QStringLiteral("REPLACE INTO tl_payment_reversals(%1original_payment_id,invoice_id,"
                       "payment_date,amount_cents,reason) VALUES(%2,2,'2030-01-01',%3,"
                       "'anders')");
    // Invoice 7 is issued and has a snapshot. Inserting is answered with the message about drafts,
    // while moving a snapshot gives kSnapshot.
    const QString snapshot = QStringLiteral("REPLACE INTO tl_invoice_tax_snapshots_v12(invoice_id,tax_kind,"
                                            "tax_notice,amount_cents) VALUES(7,'small','anders',0)");
    // With OR REPLACE the row at risk is often not the one named: setting cancels_id = 2 on draft
    // 1 would remove invoice 3. Moves without OR REPLACE, such as the snapshot of 8 onto invoice
    // 2, meet no occupied key, so the guard itself has to refuse them. INSERT OR IGNORE must fail
    // as well and not skip the row in silence.
    const QList<std::tuple<const char *, QString, QString>> cases = {
        // tl_invoices: a new row on each key of an issued invoice, and a draft moved onto one.
        {"same row again", "REPLACE INTO tl_invoices SELECT * FROM tl_invoices WHERE id = 2", kLocked},
        {"issued back to draft",
         "REPLACE INTO tl_invoices(id,draft_code,status,invoice_date,due_date,customer_name) "
         "VALUES(2,'ENTW-000002','Entwurf','2026-01-02','2026-01-31','Kunde')",
         kLocked},
        {"new row on draft code", newInvoice.arg("'ENTW-000002'", "NULL", "NULL", "NULL", "NULL"), kLocked},
        {"new row on number", newInvoice.arg("'X-1'", "'RE-2026-000001'", "NULL", "NULL", "NULL"), kLocked},
        {"new row on cancels_id", newInvoice.arg("'X-2'", "NULL", "2", "NULL", "NULL"), kLocked},
        {"new row on corrects_id", newInvoice.arg("'X-3'", "NULL", "NULL", "2", "NULL"), kLocked},
        {"new row on advance_id", newInvoice.arg("'X-4'", "NULL", "NULL", "NULL", "5"), kLocked},
        {"draft onto id", "UPDATE OR REPLACE tl_invoices SET id = 2 WHERE id = 1", kLocked},
        {"draft onto draft code", "UPDATE OR REPLACE tl_invoices SET draft_code = 'ENTW-000002' WHERE id = 1",
         kLocked},
        {"draft onto number",
         "UPDATE OR REPLACE tl_invoices SET invoice_number = 'RE-2026-000001' WHERE id = 1", kLocked},
        {"draft onto cancels_id", "UPDATE OR REPLACE tl_invoices SET cancels_id = 2 WHERE id = 1", kLocked},
        {"draft onto corrects_id", "UPDATE OR REPLACE tl_invoices SET corrects_id = 2 WHERE id = 1", kLocked},
        {"draft onto advance_id", "UPDATE OR REPLACE tl_invoices SET advance_id = 5 WHERE id = 1", kLocked},
        // tl_invoice_lines: both keys of a frozen line.
        {"line on id",
         "REPLACE INTO tl_invoice_lines(id,invoice_id,position,description,quantity,unit_price_cents) "
         "VALUES(2,1,9,'x',1,1)",
         kLines},
        {"line on position",
         "REPLACE INTO tl_invoice_lines(invoice_id,position,description,quantity,unit_price_cents) "
         "VALUES(2,1,'x',1,1)",
         kLines},
        {"draft line onto id", "UPDATE OR REPLACE tl_invoice_lines SET id = 2 WHERE id = 1", kLines},
        {"draft line onto position",
         "UPDATE OR REPLACE tl_invoice_lines SET invoice_id = 2, position = 1 WHERE id = 1", kLines},
        // The journal: every key of a booking.
        {"payment on id",
         "REPLACE INTO tl_invoice_payments(id,invoice_id,payment_date,amount_cents,method) "
         "VALUES(1,7,'2026-02-01',1,'Bar')",
         kPaymentTaken},
        {"payment moved onto id", "UPDATE OR REPLACE tl_invoice_payments SET id = 1 WHERE id = 2",
         "Zahlungsbuchungen duerfen nicht stillschweigend geaendert werden"},
        {"reversal on payment", reversal.arg("", "1", "5000"), kReversalTaken},
        {"reversal on id", reversal.arg("id,", "1, 2", "1500"), kReversalTaken},
        {"reversal moved onto payment",
         "UPDATE OR REPLACE tl_payment_reversals SET original_payment_id = 2 WHERE id = 1",
         "Gegenbuchungen duerfen nicht geaendert werden"},
        // The snapshot: on its key, and a draft's snapshot moved onto an issued invoice.
        {"snapshot on invoice", snapshot, "Snapshot nur fuer Rechnungsentwurf"},
        {"snapshot moved", "UPDATE tl_invoice_tax_snapshots_v12 SET invoice_id = 2 WHERE invoice_id = 8",
         kSnapshot},
        {"snapshot moved onto one",
         "UPDATE OR REPLACE tl_invoice_tax_snapshots_v12 SET invoice_id = 7 WHERE invoice_id = 8", kSnapshot},
        // The XRechnung data: the row of invoice 2 in every form, and new rows for issued invoices.
        {"xrechnung changed",
         "UPDATE tl_invoice_xrechnung SET buyer_reference = 'anders' WHERE invoice_id = 2", kXRechnung},
        {"xrechnung every row changed", "UPDATE tl_invoice_xrechnung SET bank_bic = ''", kXRechnung},
        {"xrechnung deleted", "DELETE FROM tl_invoice_xrechnung WHERE invoice_id = 2", kXRechnungDelete},
        {"xrechnung all deleted", "DELETE FROM tl_invoice_xrechnung", kXRechnungDelete},
        {"xrechnung replaced",
         "REPLACE INTO tl_invoice_xrechnung VALUES(2,'a@b.de','c@d.de','anders','0','Kranz','BIC')",
         kXRechnung},
        {"xrechnung insert or replace",
         "INSERT OR REPLACE INTO tl_invoice_xrechnung SELECT invoice_id,seller_email,buyer_email,'anders',"
         "seller_phone,account_name,bank_bic FROM tl_invoice_xrechnung WHERE invoice_id = 2",
         kXRechnung},
        {"xrechnung upsert",
         "INSERT INTO tl_invoice_xrechnung VALUES(2,'a','b','c','d','e','f') ON CONFLICT(invoice_id) DO "
         "UPDATE SET buyer_reference = 'anders'",
         kXRechnung},
        {"xrechnung added afterwards",
         "INSERT INTO tl_invoice_xrechnung VALUES(3,'a@b.de','c@d.de','R-1','0','Kranz','BIC')", kXRechnung},
        {"xrechnung added or ignored",
         "INSERT OR IGNORE INTO tl_invoice_xrechnung VALUES(7,'a@b.de','c@d.de','R-1','0','Kranz','BIC')",
         kXRechnung},
        {"xrechnung moved off", "UPDATE tl_invoice_xrechnung SET invoice_id = 8 WHERE invoice_id = 2",
         kXRechnung},
        {"xrechnung draft row moved onto one",
         "UPDATE OR REPLACE tl_invoice_xrechnung SET invoice_id = 2 WHERE invoice_id = 1", kXRechnung},
        {"xrechnung draft row moved to an issued one",
         "UPDATE tl_invoice_xrechnung SET invoice_id = 3 WHERE invoice_id = 1", kXRechnung},
    };
    const QList<std::pair<const char *, Client>> clients = {
        {"client without foreign keys", Client::ForeignKeysOff},
        {"client with foreign keys", Client::ForeignKeysOn},
        {"program", Client::Program}};
    for (const auto &[name, statement, message] : cases) {
        // The tag joins both names, as in "line on id, program", so a failure shows the statement
        // and the client.
        for (const auto &[clientName, kind] : clients)
            QTest::addRow("%s, %s", name, clientName) << statement << message << kind;
    }
}

void TestFrozenRows::forbiddenStatements()
{
    QFETCH(QString, statement);
    QFETCH(QString, message);
    QFETCH(Client, client);
    // The fetched variable client hides the method of the same name, hence this->.
    QSqlDatabase db = this->client(client);
    QVERIFY(db.isOpen());
    // The first reading goes through m_db, the second through the client after its attempt, so the
    // two also have to agree across connections.
    const QStringList before = frozenRows(m_db);
    QString error;
    QVERIFY2(!exec(db, statement, {}, &error), "statement was accepted");
    QVERIFY2(error.contains(message), qPrintable(error));
    // An error message does not prove that nothing was touched, so the frozen rows are compared as
    // well.
    QCOMPARE(frozenRows(db), before);
}

// Two rules refuse a reason without text. Plain blanks and the empty text are answered by a CHECK
// of the table, other whitespace by the message in kBlankReason, also when blanks are mixed in.
// The expected message shows which of the two has answered.
void TestFrozenRows::blankReasons_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("message"); // empty: accepted

    QTest::newRow("tab") << QStringLiteral("\t") << kBlankReason;
    QTest::newRow("line break") << QStringLiteral("\n") << kBlankReason;
    QTest::newRow("windows line break") << QStringLiteral("\r\n") << kBlankReason;
    QTest::newRow("non-breaking space") << QStringLiteral("\u00a0") << kBlankReason;
    // Blank, tab, non-breaking space, em space, ideographic space and line separator together;
    // none of them counts as text.
    QTest::newRow("mixed") << QStringLiteral(" \t\u00a0\u2003\u3000\u2028 ") << kBlankReason;
    QTest::newRow("three blanks") << QStringLiteral("   ") << QStringLiteral("CHECK constraint failed");
    // QString("") is empty but not null. A null QString would be bound as NULL and would test a
    // different rule.
    QTest::newRow("empty") << QString("") << QStringLiteral("CHECK constraint failed");
    // One visible word, or a single letter as in the next row, is enough, whatever whitespace
    // surrounds it.
    QTest::newRow("word in whitespace") << QStringLiteral("\t Irrtum\u00a0\n") << QString();
    QTest::newRow("one letter") << QStringLiteral("\u00a0x") << QString();
}

void TestFrozenRows::blankReasons()
{
    QFETCH(QString, reason);
    QFETCH(QString, message);
    QString error;
    // Payment 2 has no reversal yet, and invoice and amount match it, so the reason alone decides
    // the outcome.
    const bool ok =
        exec(m_db,
             QStringLiteral("INSERT INTO tl_payment_reversals(original_payment_id,invoice_id,payment_date,"
                            "amount_cents,reason) VALUES(2,2,'2026-02-01',1500,?)"),
             {reason}, &error);
    if (message.isEmpty()) {
        QVERIFY2(ok, qPrintable(error));
        // An accepted reason is stored exactly as given, with its tab and line break: it is
        // checked but not trimmed.
        QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT reason FROM tl_payment_reversals WHERE "
                                                     "original_payment_id=2"))
                     .toString(),
                 reason);
    } else {
        QVERIFY(!ok);
        QVERIFY2(error.contains(message), qPrintable(error));
    }
}

// The program's own writes, in the forms its save, issue, cancel and booking routines use.
void TestFrozenRows::legitimateOperations_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("expected");

    // Saving deletes the lines and inserts them again, which must stay possible for a draft. The
    // note "neu" followed by the joined lines "1neu" and "2auch" gives neu1neu,2auch.
    QTest::newRow("save a draft")
        << QStringList{"UPDATE tl_invoices SET notes='neu', customer_name='Anna', "
                       "updated_at=CURRENT_TIMESTAMP WHERE id=1 AND status='Entwurf'",
                       "DELETE FROM tl_invoice_lines WHERE invoice_id=1",
                       "INSERT INTO tl_invoice_lines(invoice_id,position,description,"
                       "quantity,unit_price_cents) VALUES(1,1,'neu',2,300)",
                       "INSERT INTO tl_invoice_lines(invoice_id,position,description,"
                       "quantity,unit_price_cents) VALUES(1,2,'auch',1,100)"}
        << "SELECT notes||group_concat(l.position||l.description) FROM tl_invoices i "
           "JOIN tl_invoice_lines l ON l.invoice_id=i.id WHERE i.id=1"
        << "neu1neu,2auch";
    // init() leaves eight invoices, so the new one gets id 9 and the code ENTW-000009. The second
    // statement needs the temporary code to find the row again.
    QTest::newRow("new draft with temporary code")
        << QStringList{"INSERT INTO tl_invoices(draft_code,invoice_date,due_date,customer_name) "
                       "VALUES('TMP-5f0c','2026-02-01','2026-02-15','Bernd')",
                       "UPDATE tl_invoices SET draft_code='ENTW-'||printf('%06d',id) WHERE "
                       "draft_code='TMP-5f0c'"}
        << "SELECT draft_code FROM tl_invoices WHERE customer_name='Bernd'"
        << "ENTW-000009";
    // Only the invoice is deleted. Its line has to disappear with it, and the line guards must not
    // stand in the way.
    QTest::newRow("delete a draft") << QStringList{"DELETE FROM tl_invoices WHERE id=1 AND status='Entwurf'"}
                                    << "SELECT COUNT(*) FROM tl_invoice_lines WHERE invoice_id=1"
                                    << "0";
    // init() uses the numbers up to RE-2026-000006, so 000007 is the next unused one.
    QTest::newRow("issue a draft")
        << QStringList{"UPDATE tl_invoices SET status='Ausgestellt', invoice_number='RE-2026-000007', "
                       "issued_at='2026-02-01T10:00:00.000Z', seller_name='Meister' WHERE id=1 AND "
                       "status='Entwurf'"}
        << "SELECT status||invoice_number FROM tl_invoices WHERE id=1"
        << "AusgestelltRE-2026-000007";
    // The snapshot must not block issuing and must keep its amount: the status joined with 1000
    // gives Ausgestellt1000.
    QTest::newRow("issue a small-business draft")
        << QStringList{"UPDATE tl_invoices SET status='Ausgestellt', invoice_number='RE-2026-000007' WHERE "
                       "id=8"}
        << "SELECT i.status||s.amount_cents FROM tl_invoices i JOIN tl_invoice_tax_snapshots_v12 s "
           "ON s.invoice_id=i.id WHERE i.id=8"
        << "Ausgestellt1000";
    // Takes invoice 7, since invoice 2 already has its cancellation. The line is added while the
    // cancellation is still a draft, and the status changes last because the invoice and its lines
    // are locked from then on.
    QTest::newRow("cancel an invoice")
        << QStringList{"INSERT INTO tl_invoices(draft_code,invoice_date,due_date,customer_name,document_kind,"
                       "cancels_id) VALUES('TMP-st','2026-02-01','2026-02-01','Anna','Stornorechnung',7)",
                       "UPDATE tl_invoices SET draft_code='ST-RE-2026-000006' WHERE draft_code='TMP-st'",
                       "INSERT INTO "
                       "tl_invoice_lines(invoice_id,position,description,quantity,unit_price_cents,"
                       "source) SELECT id,1,'Storno',1,1000,'v59_storno' FROM tl_invoices WHERE cancels_id=7",
                       "UPDATE tl_invoices SET status='Ausgestellt', invoice_number='RE-2026-000007' "
                       "WHERE cancels_id=7"}
        << "SELECT status FROM tl_invoices WHERE cancels_id=7"
        << "Ausgestellt";
    // Invoice 2 is already corrected by 4, so this draft names 6. It must remain editable although
    // the invoice it corrects is issued.
    QTest::newRow("correction draft")
        << QStringList{"INSERT INTO tl_invoices(draft_code,invoice_date,due_date,customer_name,corrects_id) "
                       "VALUES('ENTW-99887766','2026-02-01','2026-02-01','Anna',6)",
                       "UPDATE tl_invoices SET notes='korrigiert' WHERE corrects_id=6"}
        << "SELECT notes FROM tl_invoices WHERE corrects_id=6"
        << "korrigiert";
    // An issued invoice still accepts new payments; the guards protect the bookings that already
    // exist.
    QTest::newRow("book a payment") << QStringList{"INSERT INTO tl_invoice_payments(invoice_id,payment_date,"
                                                   "amount_cents,method,reference) VALUES(7,'2026-02-01',800,"
                                                   "'Bar','Teil')"}
                                    << "SELECT amount_cents FROM tl_invoice_payments WHERE invoice_id=7"
                                    << "800";
    // The reversal from init() and this one make 2.
    QTest::newRow("reverse a payment") << QStringList{"INSERT INTO tl_payment_reversals(original_payment_id,"
                                                      "invoice_id,payment_date,amount_cents,reason) "
                                                      "VALUES(2,2,'2026-02-01',1500,'Irrtum')"}
                                       << "SELECT COUNT(*) FROM tl_payment_reversals"
                                       << "2";
    // The data must go in before the status changes. In the other order kXRechnung would be
    // raised, as the case "xrechnung added afterwards" shows.
    QTest::newRow("issue a draft with its XRechnung data")
        << QStringList{"INSERT INTO tl_invoice_xrechnung VALUES(8,'a@b.de','c@d.de','R-8','0','Kranz','BIC')",
                       "UPDATE tl_invoices SET status='Ausgestellt', invoice_number='RE-2026-000007' WHERE "
                       "id=8 AND status='Entwurf'"}
        << "SELECT i.status||x.buyer_reference FROM tl_invoices i JOIN tl_invoice_xrechnung x "
           "ON x.invoice_id=i.id WHERE i.id=8"
        << "AusgestelltR-8";
    // The same two forms are refused for invoice 2. On a draft both must pass, and the value
    // written last, "neuer", remains.
    QTest::newRow("XRechnung data of a draft changed")
        << QStringList{"UPDATE tl_invoice_xrechnung SET buyer_reference='neu' WHERE invoice_id=1",
                       "REPLACE INTO tl_invoice_xrechnung VALUES(1,'a@b.de','c@d.de','neuer','0','K','B')"}
        << "SELECT buyer_reference FROM tl_invoice_xrechnung WHERE invoice_id=1"
        << "neuer";
    // The XRechnung row has to go with its draft, so the delete guard may react only to data of
    // issued invoices.
    QTest::newRow("delete a draft with XRechnung data")
        << QStringList{"DELETE FROM tl_invoices WHERE id=1 AND status='Entwurf'"}
        << "SELECT COUNT(*) FROM tl_invoice_xrechnung WHERE invoice_id=1"
        << "0";
    QTest::newRow("snapshot of a draft changed")
        << QStringList{"UPDATE tl_invoice_tax_snapshots_v12 SET amount_cents=700 WHERE invoice_id=8"}
        << "SELECT amount_cents FROM tl_invoice_tax_snapshots_v12 WHERE invoice_id=8"
        << "700";
}

void TestFrozenRows::legitimateOperations()
{
    QFETCH(QStringList, statements);
    QFETCH(QString, check);
    QFETCH(QString, expected);
    QSqlDatabase db = client(Client::Program);
    QVERIFY(db.isOpen());
    TlTransaction transaction(db, true);
    QVERIFY(transaction.isActive());
    for (const QString &statement : statements) {
        QString error;
        QVERIFY2(exec(db, statement, {}, &error), qPrintable(statement + QStringLiteral("\n") + error));
    }
    QString error;
    QVERIFY2(transaction.commit(&error), qPrintable(error));
    QCOMPARE(TlTest::scalar(db, check).toString(), expected);
}

// A database from before these guards gets them at the next start, the snapshot's one included.
void TestFrozenRows::olderDatabaseGetsTheGuards()
{
    // ensureInvoiceSchema alone has to bring back the whole list, although init() set up the
    // snapshot and XRechnung tables through functions of their own. A new guard that older
    // databases need should be added here.
    const QStringList guards = {"tl_invoice_lock_replace",          "tl_invoice_lock_rekey",
                                "tl_invoice_line_lock_replace",     "tl_invoice_line_lock_rekey",
                                "tl_v12_small_lock_move",           "tl_payments_immutable_insert",
                                "tl_reversal_immutable_insert",     "tl_reversal_reason_text",
                                "tl_invoice_xrechnung_lock_insert", "tl_invoice_xrechnung_lock_update",
                                "tl_invoice_xrechnung_lock_delete"};
    // DROP TRIGGER without IF EXISTS fails for an unknown name, so a renamed guard is noticed at
    // this point already.
    for (const QString &name : guards)
        mustExec(m_db, QStringLiteral("DROP TRIGGER ") + name);
    QString error;
    QVERIFY2(ensureInvoiceSchema(m_db, &error), qPrintable(error));
    for (const QString &name : guards)
        QVERIFY2(
            TlTest::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='trigger' "
                                                "AND name='%1'")
                                     .arg(name))
                    .toInt() == 1,
            qPrintable(name));

    // A database without small-business invoices does not get the snapshot table from this.
    QSqlDatabase fresh = freshDatabase(QStringLiteral("frozen_fresh"));
    // m_db has the snapshot table only because init() asked for it. Here the search covers tables,
    // indexes and triggers alike, and none with v12 in its name may exist.
    QCOMPARE(TlTest::scalar(fresh, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE "
                                                  "name LIKE 'tl_%v12%'"))
                 .toInt(),
             0);
}

// The purge recognises the delete guards of the journal by the word DELETE; no other guard of those
// tables may carry it.
void TestFrozenRows::onlyDeleteGuardsMentionDelete()
{
    // SQLite keeps the text of a CREATE TRIGGER statement, so the word counts wherever it occurs,
    // even in a message or a comment. Any new guard on these two tables that does not protect
    // against deletion has to avoid it.
    QSqlQuery query(m_db);
    QVERIFY(query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='trigger' AND tbl_name IN "
                                      "('tl_invoice_payments','tl_payment_reversals') AND "
                                      "upper(sql) LIKE '%DELETE%' ORDER BY name")));
    QStringList names;
    while (query.next())
        names << query.value(0).toString();
    // The extra parentheses keep the comma inside the braces from being read as a separator of
    // macro arguments.
    QCOMPARE(names, (QStringList{"tl_payments_immutable_delete", "tl_reversal_immutable_delete"}));
}

TL_TEST_MAIN(TestFrozenRows)
#include "tst_frozen_rows.moc"
