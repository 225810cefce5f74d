/*
 * Books payments and reversals on the invoices of a new database for each test and checks the
 * amounts, the refusal texts and the journal. A payment goes in through bookInvoicePayment, which
 * may put a question through a callback; checkPaymentReversal then fills a candidate that
 * bookPaymentReversal takes back, and the summary and the bookings are read afterwards. The issued
 * invoice starts unpaid with a gross of 11900 cents. The journal starts with three rows, and the
 * expected counts build on that, with reversals counted as well as payments.
 */
#include "payments/invoice_payments.h"
#include "tests/payments/payment_fixture.h"
#include "tests/support/test_env.h"

using namespace PaymentFixture;

namespace {

// Compared as whole texts in several tests, so a change of wording in the booking code has to be
// made here too.
const QString kAboveRest = QStringLiteral("Der Zahlungseingang übersteigt den offenen Rechnungsbetrag.");
const QString kIssuedOnly = QStringLiteral("Nur ausgestellte Rechnungen sind buchbar.");

// The default date lies after the invoice date of 2026-01-02. The blanks around the reference are
// there on purpose: the stored text must come back without them.
NewPayment payment(qint64 cents, const QDate &date = QDate(2026, 1, 10))
{
    NewPayment result;
    result.date = date;
    result.amountCents = cents;
    result.method = QStringLiteral("Überweisung");
    result.reference = QStringLiteral("  Kontoauszug 7  ");
    return result;
}

} // namespace

// Qt Test calls init before each test function and again before each data row, so no row sees the
// bookings of another.
class TestInvoicePayments : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void bookingUpToTheRest_data();
    void bookingUpToTheRest();
    void refusedDocuments_data();
    void refusedDocuments();
    void questionHoldsNoLock();
    void dateQuestion_data();
    void dateQuestion();
    void failedReadRefuses_data();
    void failedReadRefuses();
    void openAmountFollowsTheJournal();
    void lockedInvoicesShowNothingOpen();
    void reversalRefusals();
    void reversalDateRule_data();
    void reversalDateRule();
    void bookingsInTheirOrder();

private:
    QSqlDatabase m_db;
    // Ids in the current database only; init reads them anew.
    Invoices m_ids;
    // Counts up over all rows and gives each database a name of its own.
    int m_round = 0;
};

void TestInvoicePayments::init()
{
    m_db = freshDatabase(QStringLiteral("invoice_payments_%1").arg(++m_round));
    m_ids = addInvoices(m_db);
}

// Amounts in cents around the limit. With 5000 paid on 11900 the rest is 6900, so 6900 is taken
// and 6901 refused.
void TestInvoicePayments::bookingUpToTheRest_data()
{
    QTest::addColumn<qint64>("before"); // already paid
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("whole gross") << qint64(0) << qint64(11900) << QString();
    QTest::newRow("one cent above the gross") << qint64(0) << qint64(11901) << kAboveRest;
    QTest::newRow("the rest after a part") << qint64(5000) << qint64(6900) << QString();
    QTest::newRow("one cent above the rest") << qint64(5000) << qint64(6901) << kAboveRest;
    // The amount of 1 also tells the test to leave the reference empty.
    QTest::newRow("one cent, no reference") << qint64(0) << qint64(1) << QString();
    // Zero and negative amounts get a text of their own and not the one about the rest.
    QTest::newRow("zero") << qint64(0) << qint64(0) << "Bitte einen Betrag über 0 € eingeben.";
    QTest::newRow("negative") << qint64(0) << qint64(-500) << "Bitte einen Betrag über 0 € eingeben.";
    // Nothing is left to pay, so even one cent is too much.
    QTest::newRow("anything on a fully paid invoice") << qint64(11900) << qint64(1) << kAboveRest;
}

void TestInvoicePayments::bookingUpToTheRest()
{
    QFETCH(qint64, before);
    QFETCH(qint64, amount);
    QFETCH(QString, refusal);
    if (before > 0)
        pay(m_db, m_ids.issued, before);
    // Counted after the earlier payment, so that only the booking under test can change the
    // number.
    const qint64 rows = journalRows(m_db);
    qint64 id = 0;
    QString error;
    NewPayment booking = payment(amount);
    // The row for the fully paid invoice has this amount too, but it ends in the refusal and never
    // reaches the check of the reference.
    const bool withoutReference = amount == 1;
    if (withoutReference)
        booking.reference = QString();
    // An empty callback stands for booking without a question.
    const bool booked = bookInvoicePayment(m_db, m_ids.issued, booking, {}, &id, &error);
    // A refusal has to give its exact text and leave the journal as it was.
    if (!refusal.isEmpty()) {
        QVERIFY(!booked);
        QCOMPARE(error, refusal);
        QCOMPARE(journalRows(m_db), rows);
        return;
    }
    QVERIFY2(booked, qPrintable(error));
    QSqlQuery row(m_db);
    QVERIFY(row.exec(QStringLiteral("SELECT invoice_id, payment_date, amount_cents, method, reference "
                                    "FROM tl_invoice_payments WHERE id=%1")
                         .arg(id)));
    QVERIFY(row.next());
    QCOMPARE(row.value(0).toLongLong(), m_ids.issued);
    QCOMPARE(row.value(1).toString(), QStringLiteral("2026-01-10"));
    QCOMPARE(row.value(2).toLongLong(), amount);
    QCOMPARE(row.value(3).toString(), QStringLiteral("Überweisung"));
    // A missing reference is stored as an empty text, not as NULL. toString() gives an empty
    // string for both, which is why isNull() is checked separately.
    QCOMPARE(row.value(4).toString(), withoutReference ? QString() : QStringLiteral("Kontoauszug 7"));
    QVERIFY(!row.value(4).isNull());
    // Committed: no transaction is left open on the connection.
    QSqlQuery next(m_db);
    // SQLite refuses a BEGIN inside a running transaction, so its success shows that the booking
    // has ended its own. The ROLLBACK ends the one opened here.
    QVERIFY(next.exec(QStringLiteral("BEGIN")));
    QVERIFY(next.exec(QStringLiteral("ROLLBACK")));
}

// The last column tells at which of two stages a document is refused: by the check before the
// question, or by the journal when the row is to be written.
void TestInvoicePayments::refusedDocuments_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<bool>("asked"); // refused only after the question, by the journal's guards
    QTest::newRow("draft") << "draft" << qint64(100) << kIssuedOnly << false;
    QTest::newRow("unknown invoice") << "unknown" << qint64(100) << kIssuedOnly << false;
    // Its gross is negative: nothing is open on it.
    QTest::newRow("cancellation invoice") << "storno" << qint64(100) << kAboveRest << false;
    // Its rest is 0, so it already fails on the amount. The partly paid one below has a rest and
    // gets as far as the question.
    QTest::newRow("settled advance, fully paid") << "linked" << qint64(100) << kAboveRest << false;
    // The rest is positive, so the journal's guards have the last word.
    QTest::newRow("cancelled invoice")
        << "cancelled" << qint64(100) << "Beleg ist storniert oder bereits verrechnet" << true;
    QTest::newRow("settled advance, partly paid")
        << "allocated" << qint64(100) << "Abschlag wurde bereits verrechnet" << true;
}

void TestInvoicePayments::refusedDocuments()
{
    QFETCH(QString, document);
    QFETCH(qint64, amount);
    QFETCH(QString, refusal);
    QFETCH(bool, asked);
    // 999 stands for an id that no invoice has.
    const QMap<QString, qint64> ids{{QStringLiteral("draft"), m_ids.draft},
                                    {QStringLiteral("unknown"), 999},
                                    {QStringLiteral("storno"), m_ids.storno},
                                    {QStringLiteral("linked"), m_ids.linkedAdvance},
                                    {QStringLiteral("cancelled"), m_ids.cancelled},
                                    {QStringLiteral("allocated"), m_ids.allocatedAdvance}};
    const qint64 rows = journalRows(m_db);
    bool wasAsked = false;
    QString error;
    // The callback says yes each time, so a refusal cannot come from the answer and must come from
    // the checks or the journal.
    QVERIFY(!bookInvoicePayment(
        m_db, ids.value(document), payment(amount),
        [&](const PaymentCheck &) {
            wasAsked = true;
            return true;
        },
        nullptr, &error));
    // Only the quoted part has to occur, since a message from the database can carry more text
    // around it.
    QVERIFY2(error.contains(refusal), qPrintable(error));
    QCOMPARE(journalRows(m_db), rows);
    // Shows that a document refused by the first check does not bother the user with a question.
    QCOMPARE(wasAsked, asked);
    // Rolled back: the connection takes the next booking.
    QVERIFY2(bookInvoicePayment(m_db, m_ids.issued, payment(100), {}, nullptr, &error), qPrintable(error));
}

// The second connection writes from inside the callback, at the very moment the question would be
// on the screen. Of 11900 cents it takes 8000, which leaves 3900: the 5000 asked for no longer
// fit, although the answer is yes, and 3900 then do.
void TestInvoicePayments::questionHoldsNoLock()
{
    // Another connection on the same file, as a second program window would have, that gives up
    // quickly: while the question is open it must get the write lock at once.
    const QString otherName = QStringLiteral("second_writer");
    {
        // In a block so that the handle is gone before removeDatabase at the end.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), otherName);
        other.setDatabaseName(m_db.databaseName());
        // Connect options take effect only when set before open(). The callback runs in the same
        // thread as the booking, so a lock held there could not be released while this insert
        // waits; the short limit of 200 ms makes it fail soon.
        other.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=200"));
        QVERIFY(other.open());
        QString otherError;
        bool otherWrote = false;
        PaymentCheck seen;
        QString error;
        QVERIFY(!bookInvoicePayment(
            m_db, m_ids.issued, payment(5000),
            [&](const PaymentCheck &check) {
                // Copied, because the check is looked at only after the booking call has returned.
                seen = check;
                otherWrote = exec(other,
                                  QStringLiteral("INSERT INTO tl_invoice_payments(invoice_id,payment_date,"
                                                 "amount_cents,method) VALUES(?,'2026-01-11',8000,'Bar')"),
                                  {m_ids.issued}, &otherError);
                return true;
            },
            nullptr, &error));
        QVERIFY2(otherWrote, qPrintable(otherError));
        // The question was put with the amount that was open before the other connection wrote.
        QCOMPARE(seen.openCents, qint64(11900));
        QCOMPARE(seen.invoiceDate, QDate(2026, 1, 2));
        // Checked again after the question: the 80,00 € booked meanwhile leave no room for 50,00 €.
        QCOMPARE(error, kAboveRest);
        // The three rows from the start and the one written by the other connection.
        QCOMPARE(journalRows(m_db), qint64(4));

        // A no books nothing and says nothing; a yes books and leaves no transaction open.
        QVERIFY(!bookInvoicePayment(
            m_db, m_ids.issued, payment(3900), [](const PaymentCheck &) { return false; }, nullptr, &error));
        // The text of the refusal before must be gone as well. An empty error with a false result
        // is how a caller tells a no from a failure.
        QVERIFY(error.isEmpty());
        QVERIFY2(bookInvoicePayment(
                     m_db, m_ids.issued, payment(3900), [](const PaymentCheck &) { return true; }, nullptr,
                     &error),
                 qPrintable(error));
        // A write by the other connection goes through only when the first one has given up its
        // lock after the booking.
        QVERIFY2(exec(other, QStringLiteral("UPDATE tl_invoices SET notes='frei' WHERE id=?"), {m_ids.draft},
                      &otherError),
                 qPrintable(otherError));
        // One more than before: the yes was booked, the no was not.
        QCOMPARE(journalRows(m_db), qint64(5));
    }
    QSqlDatabase::removeDatabase(otherName);
}

// The rows lie on both sides of the two limits. An empty question means that the date is accepted
// as it is; that holds from the invoice date up to and including today.
void TestInvoicePayments::dateQuestion_data()
{
    // Invoice of 10.03.2026, asked on 20.04.2026.
    QTest::addColumn<QDate>("paid");
    QTest::addColumn<QString>("question");
    QTest::newRow("years before the invoice")
        << QDate(1999, 1, 1)
        << QStringLiteral("Zahlungsdatum 01.01.1999 liegt vor dem Rechnungsdatum. Trotzdem buchen?");
    QTest::newRow("the day before the invoice")
        << QDate(2026, 3, 9)
        << QStringLiteral("Zahlungsdatum 09.03.2026 liegt vor dem Rechnungsdatum. Trotzdem buchen?");
    QTest::newRow("on the invoice date") << QDate(2026, 3, 10) << QString();
    QTest::newRow("today") << QDate(2026, 4, 20) << QString();
    QTest::newRow("tomorrow") << QDate(2026, 4, 21)
                              << QStringLiteral(
                                     "Zahlungsdatum 21.04.2026 liegt in der Zukunft. Trotzdem buchen?");
    QTest::newRow("far ahead") << QDate(2099, 12, 31)
                               << QStringLiteral(
                                      "Zahlungsdatum 31.12.2099 liegt in der Zukunft. Trotzdem buchen?");
}

void TestInvoicePayments::dateQuestion()
{
    QFETCH(QDate, paid);
    QFETCH(QString, question);
    // Three dates go in: payment, invoice and today. The second call leaves out the invoice date,
    // so the payment of 1999 that is questioned here passes there without a word.
    QCOMPARE(paymentDateQuestion(paid, QDate(2026, 3, 10), QDate(2026, 4, 20)), question);
    // Without a readable invoice date only the future is questioned.
    QCOMPARE(paymentDateQuestion(paid, QDate(), QDate(2026, 4, 20)).isEmpty(), paid <= QDate(2026, 4, 20));
}

// SQLite looks up a bare table name among the temporary objects first. The view therefore takes
// the place of the table for this connection, and reading a column it does not have fails.
void TestInvoicePayments::failedReadRefuses_data()
{
    QTest::addColumn<QString>("shadow"); // a temporary view hiding a table of this connection
    // The first row breaks the reading of the gross, the second the reading of what was paid and
    // taken back.
    QTest::newRow("gross unreadable") << "CREATE TEMP VIEW tl_invoice_amount_lines AS SELECT 1 AS unrelated";
    QTest::newRow("paid unreadable") << "CREATE TEMP VIEW tl_payment_reversals AS SELECT 1 AS unrelated";
}

// A read that fails must stop the booking and not count as an amount of 0. With 11900 already
// paid, a paid sum taken as 0 would make 100 look possible.
void TestInvoicePayments::failedReadRefuses()
{
    QFETCH(QString, shadow);
    // Fully paid: had the failed read counted as nothing paid, this would be an overpayment.
    pay(m_db, m_ids.issued, 11900);
    // Counted before the view exists, with the payment above included.
    const qint64 rows = journalRows(m_db);
    QSqlQuery create(m_db);
    QVERIFY2(create.exec(shadow), qPrintable(create.lastError().text()));
    QString error;
    bool asked = false;
    QVERIFY(!bookInvoicePayment(
        m_db, m_ids.issued, payment(100),
        [&](const PaymentCheck &) {
            asked = true;
            return true;
        },
        nullptr, &error));
    // The text has to come from the failed read. A refusal because of the rest would mean that the
    // booking went on with a wrong number.
    QVERIFY2(error.contains(QLatin1String("no such column")), qPrintable(error));
    // The failure comes before the question, so nobody is asked about amounts that could not be
    // read.
    QVERIFY(!asked);
    QCOMPARE(journalRows(m_db), rows);

    // The summary follows the same rule: it returns false with the database error instead of
    // showing amounts.
    InvoicePaymentSummary summary;
    QVERIFY(!loadInvoicePaymentSummary(m_db, m_ids.issued, &summary, &error));
    QVERIFY2(error.contains(QLatin1String("no such column")), qPrintable(error));
}

// Follows the open amount through a chain of bookings: 11900, after 5000 paid 6900, after the
// reversal 11900 again, after 4000 paid 7900, and 0 at the end. Each step builds on the one before
// it.
void TestInvoicePayments::openAmountFollowsTheJournal()
{
    const QDate today = QDate::currentDate();
    // Reads from the database on each call, so that every check sees the journal as it is then and
    // not an earlier summary.
    auto summary = [&] {
        InvoicePaymentSummary read;
        QString error;
        if (!loadInvoicePaymentSummary(m_db, m_ids.issued, &read, &error))
            qWarning("%s", qPrintable(error));
        return read;
    };
    InvoicePaymentSummary before = summary();
    QCOMPARE(before.number, QStringLiteral("RE-2026-000001"));
    QCOMPARE(before.grossCents, qint64(11900));
    QCOMPARE(before.paidCents, qint64(0));
    QCOMPARE(before.openCents, qint64(11900));
    // Issued and with something left to pay; at the end of the test the same invoice is no longer
    // bookable, because the rest is 0.
    QVERIFY(before.bookable());

    qint64 paymentId = 0;
    QString error;
    QVERIFY2(bookInvoicePayment(m_db, m_ids.issued, payment(5000), {}, &paymentId, &error),
             qPrintable(error));
    QCOMPARE(summary().openCents, qint64(6900));

    // The check fills the candidate, and the reversal is booked from it. The amount in it is that
    // of the payment, with a positive sign.
    ReversalCandidate candidate;
    QVERIFY2(checkPaymentReversal(m_db, m_ids.issued, paymentId, &candidate, &error), qPrintable(error));
    QCOMPARE(candidate.amountCents, qint64(5000));
    qint64 reversalId = 0;
    QVERIFY2(bookPaymentReversal(m_db, m_ids.issued, candidate,
                                 QStringLiteral("  Test: Betrag falsch erfasst "), today, &reversalId,
                                 &error),
             qPrintable(error));
    QVERIFY(reversalId > 0);
    // The blanks around the reason are cut off before it is stored.
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT reason FROM tl_payment_reversals")).toString(),
             QStringLiteral("Test: Betrag falsch erfasst"));
    // The payment stays in the journal; the paid sum falls back to 0 because the reversal is
    // counted against it.
    QCOMPARE(summary().paidCents, qint64(0));
    QCOMPARE(summary().openCents, qint64(11900));

    QVERIFY2(bookInvoicePayment(m_db, m_ids.issued, payment(4000), {}, nullptr, &error), qPrintable(error));
    QCOMPARE(summary().paidCents, qint64(4000));
    QCOMPARE(summary().openCents, qint64(7900));
    // The rest counts the cancelled payment out again.
    QCOMPARE(bookInvoicePayment(m_db, m_ids.issued, payment(7901), {}, nullptr, &error), false);
    // 7901 is one cent above the rest of 7900, which the next booking then uses up exactly.
    QCOMPARE(error, kAboveRest);
    QVERIFY(bookInvoicePayment(m_db, m_ids.issued, payment(7900), {}, nullptr, &error));
    QCOMPARE(summary().openCents, qint64(0));
    QVERIFY(!summary().bookable());
}

// The summary shows 0 as open on each of these four. For the cancelled invoice and the partly paid
// advance that is not simply gross less payments, as the booking itself still finds a rest there.
void TestInvoicePayments::lockedInvoicesShowNothingOpen()
{
    const QList<qint64> locked{m_ids.storno, m_ids.cancelled, m_ids.linkedAdvance, m_ids.allocatedAdvance};
    for (qint64 id : locked) {
        InvoicePaymentSummary summary;
        QString error;
        QVERIFY2(loadInvoicePaymentSummary(m_db, id, &summary, &error), qPrintable(error));
        QVERIFY(summary.locked);
        QCOMPARE(summary.openCents, qint64(0));
        QVERIFY(!summary.bookable());
    }
    // A draft shows its code in place of an invoice number and its whole gross as open, yet it is
    // not bookable.
    InvoicePaymentSummary draft;
    QString error;
    QVERIFY(loadInvoicePaymentSummary(m_db, m_ids.draft, &draft, &error));
    QCOMPARE(draft.number, QStringLiteral("ENTW-000001"));
    QCOMPARE(draft.openCents, qint64(11900));
    QVERIFY(!draft.bookable());
    // An unknown id is an error with a text of its own, not an empty summary.
    QVERIFY(!loadInvoicePaymentSummary(m_db, 999, &draft, &error));
    QCOMPARE(error, QStringLiteral("Rechnung nicht gefunden."));
}

// Goes through the reasons for which a reversal is refused, some found by the check and some only
// by the journal while booking. The row counts in between show that a refusal writes nothing.
void TestInvoicePayments::reversalRefusals()
{
    const QDate today = QDate::currentDate();
    QString error;
    qint64 paymentId = 0;
    // The fourth row of the journal, and the payment that the next steps try to take back.
    QVERIFY(bookInvoicePayment(m_db, m_ids.issued, payment(5000), {}, &paymentId, &error));
    ReversalCandidate candidate;

    QVERIFY(!checkPaymentReversal(m_db, m_ids.issued, 999, &candidate, &error));
    QCOMPARE(error, QStringLiteral("Originalzahlung nicht mehr vorhanden."));
    // A payment of another invoice is no payment of this one.
    QVERIFY(!checkPaymentReversal(m_db, m_ids.issued, m_ids.allocatedPayment, &candidate, &error));
    QCOMPARE(error, QStringLiteral("Originalzahlung nicht mehr vorhanden."));

    QVERIFY(checkPaymentReversal(m_db, m_ids.issued, paymentId, &candidate, &error));
    // A reason of blanks and tabs counts as none.
    QVERIFY(
        !bookPaymentReversal(m_db, m_ids.issued, candidate, QStringLiteral(" \t "), today, nullptr, &error));
    QCOMPARE(error, QStringLiteral("Bitte einen Grund angeben."));
    // Still four: the reversal without a reason was not written.
    QCOMPARE(journalRows(m_db), qint64(4));

    // This one is valid and adds the fifth row. The nullptr says that the new id is not wanted.
    QVERIFY2(
        bookPaymentReversal(m_db, m_ids.issued, candidate, QStringLiteral("Doppelt"), today, nullptr, &error),
        qPrintable(error));
    // A payment can be taken back once. The second attempt is already stopped by the check.
    QVERIFY(!checkPaymentReversal(m_db, m_ids.issued, paymentId, &candidate, &error));
    QCOMPARE(error,
             QStringLiteral("Diese Zahlung wurde bereits storniert oder konnte nicht geprüft werden."));
    // Past the check (a candidate taken earlier): the journal itself refuses the second one.
    QVERIFY(!bookPaymentReversal(m_db, m_ids.issued, candidate, QStringLiteral("Nochmal"), today, nullptr,
                                 &error));
    QVERIFY2(error.contains(QLatin1String("Gegenbuchung besteht bereits")), qPrintable(error));
    // The second reversal has left no row behind.
    QCOMPARE(journalRows(m_db), qint64(5));

    // A settled advance keeps its payments.
    QVERIFY(checkPaymentReversal(m_db, m_ids.allocatedAdvance, m_ids.allocatedPayment, &candidate, &error));
    QVERIFY(!bookPaymentReversal(m_db, m_ids.allocatedAdvance, candidate, QStringLiteral("Irrtum"), today,
                                 nullptr, &error));
    QVERIFY2(error.contains(QLatin1String("Verrechneter Abschlag kann hier nicht zurueckgebucht werden")),
             qPrintable(error));
    // A cancelled invoice's payment can be taken back.
    const qint64 cancelledPayment =
        TlTest::scalar(
            m_db,
            QStringLiteral("SELECT id FROM tl_invoice_payments WHERE invoice_id=%1").arg(m_ids.cancelled))
            .toLongLong();
    // The cancelled invoice is closed to new payments, but its payment can still be reversed,
    // unlike that of a settled advance.
    QVERIFY(checkPaymentReversal(m_db, m_ids.cancelled, cancelledPayment, &candidate, &error));
    QVERIFY2(bookPaymentReversal(m_db, m_ids.cancelled, candidate, QStringLiteral("Storno"), today, nullptr,
                                 &error),
             qPrintable(error));
    // The three rows from the start, one payment and two reversals.
    QCOMPARE(journalRows(m_db), qint64(6));
}

// A reversal takes the later of the payment date and today, so it is not dated before its payment.
// Paid on 2026-04-01 and reversed on 2026-03-15, it gets 2026-04-01.
void TestInvoicePayments::reversalDateRule_data()
{
    QTest::addColumn<QDate>("paid");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("expected");
    const QDate today(2026, 3, 15);
    QTest::newRow("payment in the past") << QDate(2026, 1, 10) << today << today;
    QTest::newRow("payment today") << today << today << today;
    QTest::newRow("payment dated ahead") << QDate(2026, 4, 1) << today << QDate(2026, 4, 1);
    // Without a readable payment date there is nothing to compare, and today is used.
    QTest::newRow("payment date unreadable") << QDate() << today << today;
}

void TestInvoicePayments::reversalDateRule()
{
    QFETCH(QDate, paid);
    QFETCH(QDate, today);
    QFETCH(QDate, expected);
    // The rule is first checked by itself; the rest of the test checks that the booking applies
    // it.
    QCOMPARE(reversalDate(paid, today), expected);
    // The row without a date ends here, since it is meant only for the rule itself and no payment
    // is booked for it.
    if (!paid.isValid())
        return;
    qint64 paymentId = 0;
    QString error;
    // No callback is given, so the payment dated ahead is booked without a question.
    QVERIFY(bookInvoicePayment(m_db, m_ids.issued, payment(5000, paid), {}, &paymentId, &error));
    ReversalCandidate candidate;
    QVERIFY(checkPaymentReversal(m_db, m_ids.issued, paymentId, &candidate, &error));
    // The candidate carries the date of the payment, which the booking needs in order to choose
    // the day of the reversal.
    QCOMPARE(candidate.paymentDate, paid);
    qint64 reversalId = 0;
    QVERIFY(bookPaymentReversal(m_db, m_ids.issued, candidate, QStringLiteral("Irrtum"), today, &reversalId,
                                &error));
    // Read back from the table, where the date is stored as text in ISO form, such as 2026-03-15.
    QCOMPARE(
        TlTest::scalar(
            m_db, QStringLiteral("SELECT payment_date FROM tl_payment_reversals WHERE id=%1").arg(reversalId))
            .toString(),
        expected.toString(Qt::ISODate));
}

// The rows are written straight into the tables with chosen ids and in a mixed order: 20, 10, 30
// and then the reversal with id 10. The expected order is by date, within a day by id, and for
// equal ids the payment before the reversal.
void TestInvoicePayments::bookingsInTheirOrder()
{
    // Equal ids in both tables on one day: the payment comes first.
    mustExec(m_db,
             QStringLiteral("INSERT INTO tl_invoice_payments(id,invoice_id,payment_date,amount_cents,method,"
                            "reference) VALUES(20,?,'2026-01-12',3000,'Bar','zweite')"),
             {m_ids.issued});
    mustExec(m_db,
             QStringLiteral("INSERT INTO tl_invoice_payments(id,invoice_id,payment_date,amount_cents,method,"
                            "reference) VALUES(10,?,'2026-01-12',1000,'Karte','erste')"),
             {m_ids.issued});
    mustExec(m_db,
             QStringLiteral("INSERT INTO tl_invoice_payments(id,invoice_id,payment_date,amount_cents,method) "
                            "VALUES(30,?,'2026-01-05',500,'Sonstiges')"),
             {m_ids.issued});
    // The table holds the amount of a reversal with a positive sign.
    mustExec(m_db,
             QStringLiteral("INSERT INTO tl_payment_reversals(id,original_payment_id,invoice_id,payment_date,"
                            "amount_cents,reason) VALUES(10,10,?,'2026-01-12',1000,'Falsch')"),
             {m_ids.issued});
    QList<PaymentBooking> bookings;
    QString error;
    QVERIFY2(loadInvoiceBookings(m_db, m_ids.issued, &bookings, &error), qPrintable(error));
    // Three payments and one reversal; the invoice had no bookings before.
    QCOMPARE(bookings.size(), 4);
    // Written last of the payments but dated 2026-01-05, a week before the others.
    QCOMPARE(bookings.at(0).id, qint64(30));
    QCOMPARE(bookings.at(1).id, qint64(10));
    QCOMPARE(bookings.at(1).kind, int(PaymentBooking::Payment));
    QCOMPARE(bookings.at(1).method, QStringLiteral("Karte"));
    QCOMPARE(bookings.at(2).id, qint64(10));
    QCOMPARE(bookings.at(2).kind, int(PaymentBooking::Reversal));
    // The sign is turned on reading, so that adding up the bookings gives what was really paid:
    // 500 + 1000 - 1000 + 3000 = 3500.
    QCOMPARE(bookings.at(2).amountCents, qint64(-1000));
    // A reversal has no payment method or reference of its own. It gets a fixed word as the
    // method, and its reason takes the place of the reference.
    QCOMPARE(bookings.at(2).method, QStringLiteral("Gegenbuchung"));
    QCOMPARE(bookings.at(2).reference, QStringLiteral("Falsch"));
    // Same day as the pair with id 10, so the higher id puts it last although it was written
    // first.
    QCOMPARE(bookings.at(3).id, qint64(20));
    // The insert above gives no time of creation, yet the booking must come back with one.
    QVERIFY(!bookings.at(3).createdAt.isEmpty());
}

TL_TEST_MAIN(TestInvoicePayments)
#include "tst_invoice_payments.moc"
