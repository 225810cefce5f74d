/*
 * Checks the database rules behind invoice payments and their reversals, using an SQLite database
 * rebuilt before each test. One fixture books payments on invoices in different states, and a
 * table of SQL statements then proves that forbidden bookings and later edits fail without
 * changing stored rows. The other tests cover permitted bookings, the sums read back per invoice,
 * repeated schema creation and a read that fails. The fixture's order matters, because the
 * statement table relies on the ids it produces.
 */
#include "payments/payment_schema.h"
#include "sales/invoice_records.h"
#include "tests/sales/invoice_fixture.h"
#include "tests/support/test_env.h"

using namespace InvoiceFixture;

// Qt Test finds the private slots by name and pairs refusals_data() with refusals(). Because
// Q_OBJECT sits in a .cpp file, the generated .moc has to be included at the end.
class TestPaymentSchema : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void refusals_data();
    void refusals();
    void reversalOnCancelledInvoiceIsAccepted();
    void paidAndOpenFollowTheBookings();
    void repeatedCreationKeepsRows();
    void failedReadIsReported();

private:
    QSqlDatabase m_db;
    // Counts up on every init() so that each database gets its own name.
    int m_round = 0;
    qint64 m_draft = 0, m_issued = 0, m_storno = 0, m_cancelled = 0, m_singleLinked = 0, m_allocated = 0;
};

// Runs before every test function and every data row, so a booking made by one case never reaches
// the next. Invoice ids run from 1 to 8 and payment ids from 1 to 5 in insertion order; inserting
// something in between shifts the literals used in refusals_data().
void TestPaymentSchema::init()
{
    m_db = freshDatabase(QStringLiteral("payments_%1").arg(++m_round));
    const qint64 partner = addPartner(m_db, QStringLiteral("Carla Dach"));
    m_draft = addDraft(m_db, QStringLiteral("ENTW-000001"), partner);  // 1
    m_issued = addDraft(m_db, QStringLiteral("ENTW-000002"), partner); // 2
    addLine(m_db, m_issued, 1, 10000);
    issue(m_db, m_issued, QStringLiteral("RE-2026-000001"));
    pay(m_db, m_issued, 5000); // payment 1

    m_cancelled = addDraft(m_db, QStringLiteral("ENTW-000003"), partner); // 3
    issue(m_db, m_cancelled, QStringLiteral("RE-2026-000002"));
    pay(m_db, m_cancelled, 2000); // payment 2, booked before the cancellation
    m_storno =
        addDraft(m_db, QStringLiteral("ST-RE-2026-000003"), partner, QStringLiteral("Stornorechnung")); // 4
    mustExec(m_db, QStringLiteral("UPDATE tl_invoices SET cancels_id=? WHERE id=?"), {m_cancelled, m_storno});
    issue(m_db, m_storno, QStringLiteral("RE-2026-000003"));

    m_singleLinked =
        addDraft(m_db, QStringLiteral("ENTW-000005"), partner, QStringLiteral("Abschlagsrechnung")); // 5
    issue(m_db, m_singleLinked, QStringLiteral("RE-2026-000004"));
    // Has to be booked before advance_id is set below: once a final invoice names this advance,
    // further payments on it are refused.
    pay(m_db, m_singleLinked, 3000); // payment 3
    const qint64 singleFinal = addDraft(m_db, QStringLiteral("ENTW-000006"), partner, "Schlussrechnung"); // 6
    mustExec(m_db, QStringLiteral("UPDATE tl_invoices SET advance_id=? WHERE id=?"),
             {m_singleLinked, singleFinal});

    m_allocated =
        addDraft(m_db, QStringLiteral("ENTW-000007"), partner, QStringLiteral("Abschlagsrechnung")); // 7
    issue(m_db, m_allocated, QStringLiteral("RE-2026-000005"));
    // Same order as for the previous advance, but here the link goes through the separate table,
    // so both ways of settling an advance are covered.
    pay(m_db, m_allocated, 4000); // payment 4
    const qint64 final = addDraft(m_db, QStringLiteral("ENTW-000008"), partner, "Schlussrechnung"); // 8
    mustExec(m_db, QStringLiteral("INSERT INTO tl_invoice_final_advances(advance_id,final_id) VALUES(?,?)"),
             {m_allocated, final});
    // Reverses payment 1 in full, which leaves invoice 2 at 0 until the next payment. This is also
    // the one reversal row that the later update, delete and duplicate cases act on.
    mustExec(m_db,
             QStringLiteral("INSERT INTO tl_payment_reversals(original_payment_id,invoice_id,payment_date,"
                            "amount_cents,reason) VALUES(1,2,'2026-01-11',5000,'Fehlbuchung')"));
    pay(m_db, m_issued, 1500); // payment 5, not reversed
}

// Qt Test calls this before init(), so the id members can't be used here and the statements carry
// literal ids instead.
void TestPaymentSchema::refusals_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("message");
    const QString payment =
        QStringLiteral("INSERT INTO tl_invoice_payments(invoice_id,payment_date,amount_cents,"
                       "method) VALUES(%1,'2026-02-01',%2,'Bar')");
    // Successive arg() calls fill the lowest remaining marker: payment, invoice, amount, then
    // reason.
    const QString reversal =
        QStringLiteral("INSERT INTO tl_payment_reversals(original_payment_id,invoice_id,"
                       "payment_date,amount_cents,reason) VALUES(%1,%2,'2026-02-01',%3,'%4')");
    const QString issuedOnly = QStringLiteral("Nur ausgestellte Rechnungen koennen bezahlt werden");
    const QString closed = QStringLiteral("Beleg ist storniert oder bereits verrechnet");
    const QString applied = QStringLiteral("Verrechneter Abschlag kann hier nicht zurueckgebucht werden");
    const QString mismatch = QStringLiteral("Gegenbuchung passt nicht zur Originalzahlung");

    QTest::newRow("zero amount") << payment.arg(2).arg(0) << "CHECK constraint failed";
    QTest::newRow("negative amount") << payment.arg(2).arg(-100) << "CHECK constraint failed";
    QTest::newRow("draft") << payment.arg(1).arg(100) << issuedOnly;
    QTest::newRow("unknown invoice") << payment.arg(999).arg(100) << issuedOnly;
    QTest::newRow("cancellation invoice") << payment.arg(4).arg(100) << closed;
    QTest::newRow("cancelled invoice") << payment.arg(3).arg(100) << closed;
    // Invoice 5 is an advance linked through advance_id, which is refused with the same message as
    // a cancelled invoice; the link table case below has its own message.
    QTest::newRow("advance named by advance_id") << payment.arg(5).arg(100) << closed;
    QTest::newRow("advance in link table") << payment.arg(7).arg(100) << "Abschlag wurde bereits verrechnet";

    // Payment 5 is 1500 on invoice 2 and still unreversed, so 1501 and 1499 fail on the amount
    // alone. A reversal must match exactly; partial ones are refused.
    QTest::newRow("one cent more") << reversal.arg(5).arg(2).arg(1501).arg("Irrtum") << mismatch;
    QTest::newRow("one cent less") << reversal.arg(5).arg(2).arg(1499).arg("Irrtum") << mismatch;
    // Payment 2 really is 2000 but belongs to invoice 3, so only the invoice is wrong.
    QTest::newRow("payment of another invoice") << reversal.arg(2).arg(2).arg(2000).arg("Irrtum") << mismatch;
    QTest::newRow("unknown payment") << reversal.arg(99).arg(2).arg(100).arg("Irrtum") << mismatch;
    // Payment, invoice and amount all match the original, leaving the existing reversal as the
    // only ground for refusal.
    QTest::newRow("second reversal") << reversal.arg(1).arg(2).arg(5000).arg("Nochmal")
                                     << "Gegenbuchung besteht bereits";
    // Everything but the reason is valid; three spaces must count as empty.
    QTest::newRow("blank reason") << reversal.arg(5).arg(2).arg(1500).arg("   ") << "CHECK constraint failed";
    QTest::newRow("advance named by advance_id") << reversal.arg(3).arg(5).arg(3000).arg("Irrtum") << applied;
    QTest::newRow("advance in link table") << reversal.arg(4).arg(7).arg(4000).arg("Irrtum") << applied;

    QTest::newRow("payment update") << "UPDATE tl_invoice_payments SET amount_cents=1 WHERE id=5"
                                    << "Zahlungsbuchungen duerfen nicht stillschweigend geaendert werden";
    QTest::newRow("payment delete") << "DELETE FROM tl_invoice_payments WHERE id=5"
                                    << "Zahlungsbuchungen duerfen nicht stillschweigend geloescht werden";
    // SQLite triggers fire per affected row, so without the fixture's reversal this statement and
    // the delete below would succeed on an empty table.
    QTest::newRow("reversal update") << "UPDATE tl_payment_reversals SET reason='anders'"
                                     << "Gegenbuchungen duerfen nicht geaendert werden";
    QTest::newRow("reversal delete") << "DELETE FROM tl_payment_reversals"
                                     << "Gegenbuchungen duerfen nicht geloescht werden";
}

void TestPaymentSchema::refusals()
{
    QFETCH(QString, statement);
    QFETCH(QString, message);
    // Condenses both tables into one string, with payments as id:amount and reversals as
    // id:reason, so an added, removed or altered entry shows up. Both tables need at least one
    // row, since concatenating NULL yields NULL.
    const QString sums =
        QStringLiteral("SELECT (SELECT group_concat(id||':'||amount_cents) FROM tl_invoice_payments)"
                       "||'/'||(SELECT group_concat(id||':'||reason) FROM tl_payment_reversals)");
    const QString before = TlTest::scalar(m_db, sums).toString();
    QString error;
    QVERIFY2(!exec(m_db, statement, {}, &error), "statement was accepted");
    // Matching the text ensures the intended rule refused the statement, not some unrelated SQL
    // error.
    QVERIFY2(error.contains(message), qPrintable(error));
    QCOMPARE(TlTest::scalar(m_db, sums).toString(), before);
}

void TestPaymentSchema::reversalOnCancelledInvoiceIsAccepted()
{
    // Invoice 3 takes no new payments, yet money received before its cancellation must remain
    // refundable.
    QString error;
    QVERIFY2(
        exec(m_db,
             QStringLiteral("INSERT INTO tl_payment_reversals(original_payment_id,invoice_id,payment_date,"
                            "amount_cents,reason) VALUES(2,3,'2026-02-01',2000,'Rückzahlung nach Storno')"),
             {}, &error),
        qPrintable(error));
    QMap<qint64, qint64> paid;
    QVERIFY(paidCentsByInvoice(m_db, paid, &error));
    // value() also returns 0 for a missing key, so presence is checked separately: 2000 - 2000
    // must leave an entry of 0.
    QVERIFY(paid.contains(m_cancelled));
    QCOMPARE(paid.value(m_cancelled), qint64(0));
}

// 119,00 € gross: 50,00 € paid, reversed, then 40,00 € paid again.
void TestPaymentSchema::paidAndOpenFollowTheBookings()
{
    const qint64 partner = addPartner(m_db, QStringLiteral("Dora Fenster"));
    const qint64 id = addDraft(m_db, QStringLiteral("ENTW-000099"), partner);
    addLine(m_db, id, 1, 10000);
    issue(m_db, id, QStringLiteral("RE-2026-000099"));

    auto sums = [&](qint64 &paid, qint64 &open) {
        QMap<qint64, qint64> paidMap, grossMap;
        QString error;
        QVERIFY2(paidCentsByInvoice(m_db, paidMap, &error), qPrintable(error));
        QVERIFY2(invoiceGrossTotals(m_db, grossMap, &error), qPrintable(error));
        // The default of -1 tells an invoice missing from the map apart from one whose payments
        // add up to 0.
        paid = paidMap.value(id, -1);
        open = grossMap.value(id) - paidMap.value(id);
    };
    qint64 paid = 0, open = 0;
    QMap<qint64, qint64> none;
    QVERIFY(paidCentsByInvoice(m_db, none));
    // An invoice without any booking has no entry at all, unlike one that was paid and fully
    // reversed.
    QVERIFY(!none.contains(id));

    pay(m_db, id, 5000);
    // The payment just booked has the highest id, which the reversal below needs.
    const qint64 paymentId =
        TlTest::scalar(m_db, QStringLiteral("SELECT MAX(id) FROM tl_invoice_payments")).toLongLong();
    sums(paid, open);
    QCOMPARE(paid, qint64(5000));
    // 11900 gross - 5000 paid = 6900 open.
    QCOMPARE(open, qint64(6900));

    mustExec(m_db,
             QStringLiteral("INSERT INTO tl_payment_reversals(original_payment_id,invoice_id,payment_date,"
                            "amount_cents,reason) VALUES(?,?,'2026-01-12',5000,'Falsches Konto')"),
             {paymentId, id});
    sums(paid, open);
    QCOMPARE(paid, qint64(0)); // present with 0, not absent
    QCOMPARE(open, qint64(11900));

    // A reversal frees the invoice for a new payment: 11900 - 4000 = 7900 open.
    pay(m_db, id, 4000);
    sums(paid, open);
    QCOMPARE(paid, qint64(4000));
    QCOMPARE(open, qint64(7900));

    // The fixture's own invoices: 50,00 + 15,00 - 50,00 on invoice 2; an advance paid in full.
    QMap<qint64, qint64> all;
    QVERIFY(paidCentsByInvoice(m_db, all));
    QCOMPARE(all.value(m_issued), qint64(1500));
    // Linking the advance to a final invoice does not take its payment out of the sum.
    QCOMPARE(all.value(m_allocated), qint64(4000));
    QVERIFY(!all.contains(m_draft));
}

// Creating the schema again on a filled database must succeed and keep the fixture's five payments
// and one reversal.
void TestPaymentSchema::repeatedCreationKeepsRows()
{
    QString error;
    QVERIFY2(ensurePaymentSchema(m_db, &error), qPrintable(error));
    QVERIFY2(ensurePaymentSchema(m_db, &error), qPrintable(error));
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM tl_invoice_payments")).toInt(), 5);
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM tl_payment_reversals")).toInt(), 1);
    // Pins the number of triggers on the two tables, so adding or dropping one means adjusting
    // this figure.
    QCOMPARE(TlTest::scalar(
                 m_db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='trigger' AND "
                                      "(tbl_name='tl_invoice_payments' OR tbl_name='tl_payment_reversals')"))
                 .toInt(),
             13);
}

// A failed read must not look like "nothing paid".
void TestPaymentSchema::failedReadIsReported()
{
    // This database lacks the tables the query needs, which makes the read fail.
    QSqlDatabase bare = TlTest::openBootstrappedDatabase(QStringLiteral("bare.sqlite"));
    QMap<qint64, qint64> paid;
    // A leftover entry proves that the map is emptied on failure, so a caller can't mistake old
    // sums for fresh ones.
    paid.insert(1, 1);
    QString error;
    QVERIFY(!paidCentsByInvoice(bare, paid, &error));
    QVERIFY(paid.isEmpty());
    QVERIFY2(error.contains(QStringLiteral("no such table")), qPrintable(error));
}

TL_TEST_MAIN(TestPaymentSchema)
#include "tst_payment_schema.moc"
