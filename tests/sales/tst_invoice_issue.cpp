/*
 * Runs the issuing of invoices against real SQLite databases, from a stored draft to a numbered,
 * locked invoice. The path under test is checkIssueDraft, then checkIssueInput, which fills a
 * selection, then buildIssueRequest and runInvoiceIssue; issueThrough takes a draft through it in
 * one call, while other tests stop at a single stage or hand runInvoiceIssue a request of their
 * own. What the stages share is the database: invoice rows, their lines, the links to deducted
 * advances and one counter row per year. Tests of a refused issue therefore compare the refusal
 * text and then read the tables back, to show that the draft and the counter are as before.
 */
#include "masterdata/company_schema.h"
#include "masterdata/tax_status.h"
#include "sales/invoice_issue.h"
#include "tests/sales/issue_fixture.h"
#include "tests/support/row_trace.h"

#include <QRegularExpression>

using namespace IssueFixture;

namespace {

// Dates in the data tables are chosen around this day. The Skonto period of 10 days, for example,
// ends on 12.02.2026, and an advance paid on 2026-02-03 is one day too late for a service date
// equal to it.
const QDate kIssueDay(2026, 2, 2);

// A customer's draft with one line, read back as the issue checks see it.
bool checkedDraft(QSqlDatabase db, IssueDraft *draft, qint64 *id = nullptr)
{
    // Built without a due date of its own, the draft gets the helper's default, 2026-03-31, which
    // lies after kIssueDay and so passes the due date check.
    const qint64 added =
        addAddressedDraft(db, QStringLiteral("ENTW-1"), addPartner(db, QStringLiteral("Kunde")));
    // 1.000,00 € net at the default 19 %, so 1.190,00 € gross.
    addLine(db, added, 1, 100000);
    // The id is handed out before the check runs, so a caller has it even when the result is
    // false.
    if (id)
        *id = added;
    // The refusal text is dropped here. A test that needs the reason has to call checkIssueDraft
    // itself.
    IssueRefusal refusal;
    return checkIssueDraft(db, added, kIssueDay, draft, &refusal);
}

} // namespace

// Qt Test runs the private slots in the order of declaration and calls a slot once per row of the
// slot with the same name plus _data. Since the class with Q_OBJECT lives in a source file, the
// moc output has to be included at the end.
class TestInvoiceIssue : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before each test function and again before each data row, so the reset
    // also separates the rows of one test.
    void init() { TlTest::resetPrompts(); }

    void numberText_data();
    void numberText();
    void countersPerYear();
    void issueFreezesTheDraft();

    void failureUsesNoNumber_data();
    void failureUsesNoNumber();

    void advanceGuard_data();
    void advanceGuard();
    void twoAdvancesFollowEachOther();

    void preconditions_data();
    void preconditions();
    void dueDateBeforeIssueDate();

    void advanceChecks_data();
    void advanceChecks();
    void candidatesArePaidExactly();

    void skonto_data();
    void skonto();
    void sellerIsRequired();
    void taxKindMustHoldAtServiceDate_data();
    void taxKindMustHoldAtServiceDate();

    void smallBusinessSnapshot();
    void confirmationText();
    void xrechnungRowOnlyWhenPrepared();
    void buyerCountryKept_data();
    void buyerCountryKept();
    void sellerEntriesChecked_data();
    void sellerEntriesChecked();
};

void TestInvoiceIssue::numberText_data()
{
    QTest::addColumn<int>("year");
    // The type must be the one QFETCH names later. That is why the rows write qint64(1): a plain 1
    // is an int and does not match this column.
    QTest::addColumn<qint64>("counter");
    QTest::addColumn<QString>("number");
    QTest::newRow("first") << 2026 << qint64(1) << "RE-2026-000001";
    QTest::newRow("six digits") << 2027 << qint64(999999) << "RE-2027-999999";
    // Six digits are a minimum width. 999999 fills it, and 1000000 is printed with seven digits
    // instead of being cut or refused.
    QTest::newRow("not limited") << 2027 << qint64(1000000) << "RE-2027-1000000";
}

void TestInvoiceIssue::numberText()
{
    QFETCH(int, year);
    QFETCH(qint64, counter);
    QFETCH(QString, number);
    QCOMPARE(invoiceNumberFor(year, counter), number);
}

void TestInvoiceIssue::countersPerYear()
{
    QSqlDatabase db = freshDatabase(QStringLiteral("counters"));
    QSqlQuery query(db);
    QString number;
    // nextInvoiceNumber works inside the caller's transaction, so the three increments below
    // become permanent together at the commit.
    QVERIFY(db.transaction());
    QVERIFY(nextInvoiceNumber(query, 2026, &number));
    QCOMPARE(number, QStringLiteral("RE-2026-000001"));
    QVERIFY(nextInvoiceNumber(query, 2026, &number));
    QCOMPARE(number, QStringLiteral("RE-2026-000002"));
    // A year without a counter row starts at 1. 2025 does so although 2026 already stands at 2,
    // and asking for an earlier year is allowed.
    QVERIFY(nextInvoiceNumber(query, 2025, &number));
    QCOMPARE(number, QStringLiteral("RE-2025-000001"));
    QVERIFY(db.commit());
    // The caller's rollback takes the increment back.
    QVERIFY(db.transaction());
    QVERIFY(nextInvoiceNumber(query, 2026, &number));
    QCOMPARE(number, QStringLiteral("RE-2026-000003"));
    QVERIFY(db.rollback());
    // Number 3 was handed out but its increment was rolled back, so the stored value is 2 and the
    // next issue gets 3 again. This is what keeps the sequence free of gaps when an issue fails.
    QCOMPARE(counter(db, 2026), qint64(2));

    // Issuing takes the year of the issue date: the first of a new year starts again at 1.
    const qint64 partner = addPartner(db, QStringLiteral("Kunde"));
    // The due date is given explicitly because the default of 2026-03-31 would lie before the
    // issue date in 2027, and checkIssueDraft would refuse the draft.
    const qint64 id = addAddressedDraft(db, QStringLiteral("ENTW-1"), partner, QStringLiteral("2027-02-01"));
    addLine(db, id, 1, 10000);
    IssueRefusal refusal;
    QVERIFY2(issueThrough(db, id, QDate(2027, 1, 1), plainInput(QDate(2027, 1, 1)), &number, &refusal),
             qPrintable(refusal.text));
    QCOMPARE(number, QStringLiteral("RE-2027-000001"));
    // The issue in 2027 used its own counter row, so the one for 2026 still holds the value left
    // by the rollback.
    QCOMPARE(counter(db, 2026), qint64(2));
}

void TestInvoiceIssue::issueFreezesTheDraft()
{
    QSqlDatabase db = freshDatabase(QStringLiteral("frozen"));
    const qint64 partner = addPartner(db, QStringLiteral("Kunde"));
    const qint64 advance = addPaidAdvance(db, QStringLiteral("RE-2026-000001"), partner, 10000);
    // The advance got its number by hand, so the counter is set to match. The next number is then
    // RE-2026-000002 and does not collide with the advance.
    mustExec(db, QStringLiteral("INSERT INTO tl_invoice_counters(year,last_number) VALUES(2026,1)"));
    const qint64 id = addAddressedDraft(db, QStringLiteral("ENTW-2"), partner);
    addLine(db, id, 1, 50000);
    // A regular tax period without an end date covers both the issue date and the service date.
    setTaxPeriod(db, QDate(2026, 1, 1), QDate(), QStringLiteral("regular"));
    IssueInput input = plainInput(kIssueDay, kKindFinal);
    // Ticks the advance the way the dialog would. The candidate is read from the database, so the
    // advance has to be paid before this line.
    input.checkedAdvances = {candidate(db, advance)};
    // The blanks around the name are deliberate: the stored seller_name is compared without them
    // further down.
    input.seller.name = QStringLiteral("  Tischlerei Kranz GmbH ");
    QString number;
    IssueRefusal refusal;
    QVERIFY2(issueThrough(db, id, kIssueDay, input, &number, &refusal), qPrintable(refusal.text));
    QCOMPARE(number, QStringLiteral("RE-2026-000002"));

    QSqlQuery row(db);
    QVERIFY(row.exec(
        QStringLiteral("SELECT status,invoice_number,invoice_date,service_date,document_kind,seller_name,"
                       "seller_iban,due_date,issued_at FROM tl_invoices WHERE id=%1")
            .arg(id)));
    QVERIFY(row.next());
    QCOMPARE(row.value(0).toString(), QStringLiteral("Ausgestellt"));
    QCOMPARE(row.value(1).toString(), number);
    QCOMPARE(row.value(2).toString(), QStringLiteral("2026-02-02"));
    QCOMPARE(row.value(3).toString(), QStringLiteral("2026-02-02"));
    QCOMPARE(row.value(4).toString(), QStringLiteral("Schlussrechnung"));
    QCOMPARE(row.value(5).toString(), QStringLiteral("Tischlerei Kranz GmbH"));
    QCOMPARE(row.value(6).toString(), QStringLiteral("DE89370400440532013000"));
    QCOMPARE(row.value(7).toString(), QStringLiteral("2026-03-31"));
    // The time of issue can't be predicted, so just its form is checked: UTC with a trailing Z and
    // exactly three digits of milliseconds.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"))
                .match(row.value(8).toString())
                .hasMatch());
    // The draft has one line at position 1, so the deduction is added at position 2. Its text
    // joins the advance's number with the description of the advance's line, and source marks it
    // as a deduction.
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT position||'|'||description||'|'||source FROM "
                                               "tl_invoice_lines WHERE invoice_id=%1 AND position=2")
                                    .arg(id))
                 .toString(),
             QStringLiteral("2|Abzug Abschlag RE-2026-000001: Leistung 1|v59_abschlag"));
    // The link row is what marks the advance as used up; loadAdvanceCandidates leaves out advances
    // that have one.
    QCOMPARE(
        TlTest::scalar(
            db,
            QStringLiteral("SELECT final_id FROM tl_invoice_final_advances WHERE advance_id=%1").arg(advance))
            .toLongLong(),
        id);

    // From now on the database refuses every change of the invoice, its lines and its link.
    const QStringList attempts = {
        QStringLiteral("UPDATE tl_invoices SET notes='x' WHERE id=%1"),
        QStringLiteral("UPDATE tl_invoices SET status='Entwurf' WHERE id=%1"),
        QStringLiteral("DELETE FROM tl_invoices WHERE id=%1"),
        QStringLiteral(
            "INSERT INTO tl_invoice_lines(invoice_id,position,description,quantity,unit_price_cents) "
            "VALUES(%1,9,'x',1,1)"),
        QStringLiteral("UPDATE tl_invoice_lines SET unit_price_cents=1 WHERE invoice_id=%1"),
        QStringLiteral("DELETE FROM tl_invoice_lines WHERE invoice_id=%1"),
        QStringLiteral("DELETE FROM tl_invoice_final_advances WHERE final_id=%1"),
    };
    // The statements are plain SQL sent past the issuing code, so a refusal here comes from the
    // database itself and holds for other callers too.
    for (const QString &attempt : attempts) {
        QString error;
        QVERIFY2(!exec(db, attempt.arg(id), {}, &error), qPrintable(attempt));
        // A failing statement is not enough, since a misspelt column would fail as well. The
        // message has to carry one of the lock texts.
        QVERIFY2(error.contains(QStringLiteral("gesperrt")) || error.contains(QStringLiteral("geloescht")),
                 qPrintable(error));
    }
    // The original line and the deduction. The refused INSERT and DELETE left both in place and
    // added nothing.
    QCOMPARE(TlTest::scalar(
                 db, QStringLiteral("SELECT COUNT(*) FROM tl_invoice_lines WHERE invoice_id=%1").arg(id))
                 .toInt(),
             2);
    // Without the e-invoice option the table is not created.
    QVERIFY(
        !TlTest::scalar(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE name='tl_invoice_xrechnung'"))
             .isValid());
}

void TestInvoiceIssue::failureUsesNoNumber_data()
{
    // Holds SQL to run just before the issue, except for the word small, which the test body
    // treats as a case of its own.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // RAISE(IGNORE) skips the row without an SQL error, as if the invoice were no longer a draft.
    // The UPDATE succeeds with no row changed, so the failure can be noticed only by the number of
    // changed rows.
    QTest::newRow("no longer a draft")
        << "CREATE TRIGGER t BEFORE UPDATE ON tl_invoices WHEN NEW.status='Ausgestellt' BEGIN SELECT "
           "RAISE(IGNORE); END"
        << "Ausstellung fehlgeschlagen"
        << "Rechnung konnte nicht ausgestellt werden: ";
    // RAISE(ABORT) makes the UPDATE itself fail, and the trigger's message has to reach the user
    // after the fixed beginning of the text.
    QTest::newRow("status change refused")
        << "CREATE TRIGGER t BEFORE UPDATE ON tl_invoices WHEN NEW.status='Ausgestellt' BEGIN SELECT "
           "RAISE(ABORT,'Testsperre'); END"
        << "Ausstellung fehlgeschlagen"
        << "Rechnung konnte nicht ausgestellt werden: Testsperre";
    // After the status change: the whole issue is taken back.
    QTest::newRow("e-invoice row refused")
        << "CREATE TABLE tl_invoice_xrechnung(invoice_id INTEGER PRIMARY KEY, other TEXT)"
        << "Ausstellung fehlgeschlagen"
        << "seller_email";
    // The expected text ends in a blank, which tells the test body to compare it as a prefix; the
    // database's own message follows it.
    QTest::newRow("snapshot refused") << "small"
                                      << "Ausstellung fehlgeschlagen"
                                      << "Kleinunternehmer-Snapshot konnte nicht erstellt werden: ";
    // Opens a transaction that is still pending when runInvoiceIssue starts its own. SQLite does
    // not nest BEGIN, so the start fails before any work is done.
    QTest::newRow("begin refused") << "BEGIN"
                                   << "Datenbank"
                                   << "";
}

void TestInvoiceIssue::failureUsesNoNumber()
{
    QFETCH(QString, setup);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QSqlDatabase db =
        freshDatabase(QStringLiteral("failure_") + QString::fromLatin1(QTest::currentDataTag()));
    const qint64 partner = addPartner(db, QStringLiteral("Kunde"));
    const qint64 id = addAddressedDraft(db, QStringLiteral("ENTW-1"), partner);
    // The small row gets a 0 % line to go with the smallBusiness flag that is set on its request
    // below.
    addLine(db, id, 1, 10000, 1.0, setup == QLatin1String("small") ? 0 : 1900);
    // An issue would take number 42. Starting from 41 instead of an absent row shows that the old
    // value comes back, not merely that the row is gone.
    mustExec(db, QStringLiteral("INSERT INTO tl_invoice_counters(year,last_number) VALUES(2026,41)"));

    IssueDraft draft;
    IssueRefusal refusal;
    // Both checks have to pass before the setup is applied. The refusal at the end then comes from
    // runInvoiceIssue and not from an earlier stage.
    QVERIFY(checkIssueDraft(db, id, kIssueDay, &draft, &refusal));
    IssueInput input = plainInput(kIssueDay);
    IssueSelection selection;
    QVERIFY(checkIssueInput(db, draft, input, &selection, &refusal));
    IssueRequest request = buildIssueRequest(draft, input, selection);
    // Set for all rows, so that the issue also writes an e-invoice row. In the row with a prepared
    // table, that table has no seller_email column, and the database error names it.
    request.prepareXRechnung = true;
    request.xrechnung.seller_email = QStringLiteral("info@example.de");
    if (setup == QLatin1String("small")) {
        // A snapshot row left over from an earlier attempt blocks the new one.
        QString error;
        // The snapshot table has to exist before a row can be put in its way.
        QVERIFY(ensureSmallBusinessSnapshotSchema(db, &error));
        mustExec(db,
                 QStringLiteral("INSERT INTO tl_invoice_tax_snapshots_v12(invoice_id,tax_kind,tax_notice,"
                                "amount_cents) VALUES(?,'small','x',1)"),
                 {id});
        // Set directly on the request because the draft was checked without a small business
        // period. Without it no snapshot would be written and nothing would collide.
        request.smallBusiness = true;
    } else {
        // Runs after the request is built, so the triggers and the open transaction affect the
        // issue and not the preparation.
        mustExec(db, setup);
    }

    QString number;
    QVERIFY(!runInvoiceIssue(db, request, &number, &refusal));
    QCOMPARE(refusal.kind, IssueRefusal::Critical);
    QCOMPARE(refusal.title, title);
    // A text ending in a blank is the fixed part before a database message and must stand at the
    // start. An empty text matches whatever comes. Other texts may stand anywhere in the refusal.
    if (text.endsWith(QLatin1Char(' ')) || text.isEmpty())
        QVERIFY2(refusal.text.startsWith(text), qPrintable(refusal.text));
    else
        QVERIFY2(refusal.text.contains(text), qPrintable(refusal.text));
    // No SQL error occurred in this row, so nothing may follow the colon and the whole text is
    // compared.
    if (QTest::currentDataTag() == QByteArray("no longer a draft"))
        QCOMPARE(refusal.text, text);
    // runInvoiceIssue leaves a transaction it did not begin open, so the test ends it. The counter
    // row was written before BEGIN and survives this ROLLBACK.
    if (setup == QLatin1String("BEGIN"))
        mustExec(db, QStringLiteral("ROLLBACK"));
    // The caller's string stays empty on failure, even where a number had been drawn before the
    // issue was taken back.
    QVERIFY(number.isEmpty());
    QCOMPARE(counter(db, 2026), qint64(41));
    QCOMPARE(status(db, id), QStringLiteral("Entwurf"));
    // Asks for NULL in SQL because toString() would give the same empty text for NULL and for ''.
    QCOMPARE(TlTest::scalar(
                 db, QStringLiteral("SELECT invoice_number IS NULL FROM tl_invoices WHERE id=%1").arg(id))
                 .toInt(),
             1);
    // Depending on the setup the table may be missing altogether, which is also a correct result.
    // Where it exists, it must hold no row.
    if (TlTest::scalar(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE name='tl_invoice_xrechnung'"))
            .isValid())
        QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT COUNT(*) FROM tl_invoice_xrechnung")).toInt(), 0);
}

void TestInvoiceIssue::advanceGuard_data()
{
    // One or more bookings separated by a blank, applied in the order they are written.
    QTest::addColumn<QString>("bookings");
    QTest::addColumn<bool>("otherPartner");
    QTest::addColumn<bool>("accepted");
    // Bookings: date:cents for a payment, date:-cents for a reversal of the payment before it.
    QTest::newRow("paid before the service date") << "2026-01-10:11900" << false << true;
    // The service date itself still counts as in time.
    QTest::newRow("paid on the service date") << "2026-02-02:11900" << false << true;
    QTest::newRow("paid after the service date") << "2026-02-03:11900" << false << false;
    // The balance is full again, 11900 - 11900 + 11900, but the payment that now covers the
    // advance is dated 5 February, three days after the service date.
    QTest::newRow("reversed and booked again after it")
        << "2026-01-10:11900 2026-02-05:-11900 2026-02-05:11900" << false << false;
    // 11000 of 11900 cents are paid, which leaves 9,00 € open.
    QTest::newRow("partly paid") << "2026-01-10:11000" << false << false;
    // 11900 + 100 makes 12000 cents. The advance has to be paid exactly, so too much is refused
    // just like too little.
    QTest::newRow("overpaid") << "2026-01-10:11900 2026-01-11:100" << false << false;
    // Paid in full and in time, so the partner is the sole reason for the refusal.
    QTest::newRow("another partner's advance") << "2026-01-10:11900" << true << false;
}

void TestInvoiceIssue::advanceGuard()
{
    QFETCH(QString, bookings);
    QFETCH(bool, otherPartner);
    QFETCH(bool, accepted);
    // The tags contain blanks and an apostrophe. Their hash gives a plain number for the database
    // name.
    QSqlDatabase db =
        freshDatabase(QStringLiteral("guard_") + QString::number(qHash(QByteArray(QTest::currentDataTag()))));
    const qint64 partner = addPartner(db, QStringLiteral("Kunde"));
    const qint64 other = addPartner(db, QStringLiteral("Andere"));
    // An empty payment date creates the advance without a payment, since the bookings of the row
    // supply them.
    const qint64 advance = addPaidAdvance(db, QStringLiteral("RE-2026-000001"),
                                          otherPartner ? other : partner, 10000, 1900, QString());
    // A reversal refers to the payment booked last, so in the data a reversal has to come after
    // its payment.
    qint64 lastPayment = 0;
    for (const QString &booking : bookings.split(QLatin1Char(' '))) {
        const QString date = booking.section(QLatin1Char(':'), 0, 0);
        // The dates contain hyphens, so the colon separates the parts and a minus stays with the
        // amount: 2026-02-05:-11900 gives the date 2026-02-05 and -11900 cents.
        const qint64 cents = booking.section(QLatin1Char(':'), 1).toLongLong();
        if (cents > 0) {
            pay(db, advance, cents, date);
            // The database is fresh and has one writer, so the highest id is the payment just
            // booked.
            lastPayment =
                TlTest::scalar(db, QStringLiteral("SELECT MAX(id) FROM tl_invoice_payments")).toLongLong();
        } else {
            // The sign in the data just selects this branch. The table takes a positive amount, so
            // -11900 is stored as 11900.
            mustExec(
                db,
                QStringLiteral("INSERT INTO tl_payment_reversals(original_payment_id,invoice_id,payment_date,"
                               "amount_cents,reason) VALUES(?,?,?,?,'Fehlbuchung')"),
                {lastPayment, advance, date, -cents});
        }
    }
    const qint64 id = addAddressedDraft(db, QStringLiteral("ENTW-2"), partner);
    addLine(db, id, 1, 50000);
    mustExec(db, QStringLiteral("INSERT INTO tl_invoice_counters(year,last_number) VALUES(2026,1)"));

    // The guard decides on the stored state, whatever the dialog checked before.
    IssueRequest request;
    // The request is filled by hand, without checkIssueDraft and checkIssueInput, which could
    // refuse some of these rows earlier.
    request.invoiceId = id;
    request.partnerId = partner;
    request.issueDate = kIssueDay;
    request.serviceDate = kIssueDay;
    request.documentKind = QStringLiteral("Schlussrechnung");
    request.seller = seller();
    // Id, number and gross amount: 10000 net plus 1900 tax.
    request.advances = {{advance, QStringLiteral("RE-2026-000001"), 11900}};
    QString number;
    IssueRefusal refusal;
    QCOMPARE(runInvoiceIssue(db, request, &number, &refusal), accepted);
    if (accepted) {
        QCOMPARE(number, QStringLiteral("RE-2026-000002"));
        return;
    }
    QCOMPARE(refusal.title, QStringLiteral("Ausstellung fehlgeschlagen"));
    // The six reasons that can lead here in the data share one text, so the rows differ in their
    // bookings and partner but not in the message.
    QCOMPARE(refusal.text, QStringLiteral("Abschlag RE-2026-000001 kann nicht verrechnet werden. Prüfe "
                                          "Zahlungseingänge, Leistungsdatum und bisherige Verrechnungen."));
    // The counter, the lines and the links are checked together because the refusal has to undo
    // whatever was written before it.
    QCOMPARE(counter(db, 2026), qint64(1));
    QCOMPARE(TlTest::scalar(
                 db, QStringLiteral("SELECT COUNT(*) FROM tl_invoice_lines WHERE invoice_id=%1").arg(id))
                 .toInt(),
             1);
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT COUNT(*) FROM tl_invoice_final_advances")).toInt(), 0);
}

void TestInvoiceIssue::twoAdvancesFollowEachOther()
{
    QSqlDatabase db = freshDatabase(QStringLiteral("two_advances"));
    const qint64 partner = addPartner(db, QStringLiteral("Kunde"));
    const qint64 first = addDraft(db, QStringLiteral("ENTW-A"), partner, QStringLiteral("Abschlagsrechnung"));
    addLine(db, first, 1, 10000);
    addLine(db, first, 2, 5000, 1.0, 700);
    issue(db, first, QStringLiteral("RE-2026-000001"));
    // 10000 at 19 % is 11900 and 5000 at 7 % is 5350, together 17250 cents. A cent more or less
    // would make the advance unusable.
    pay(db, first, 11900 + 5350);
    const qint64 second = addPaidAdvance(db, QStringLiteral("RE-2026-000002"), partner, 20000);
    mustExec(db, QStringLiteral("INSERT INTO tl_invoice_counters(year,last_number) VALUES(2026,2)"));
    const qint64 id = addAddressedDraft(db, QStringLiteral("ENTW-F"), partner);
    addLine(db, id, 1, 100000);
    // Position 5 leaves a gap after 1. The deductions have to continue after the highest position,
    // so they start at 6 and neither fill the gap nor count the lines.
    addLine(db, id, 5, 10000, 1.0, 700);
    IssueInput input = plainInput(kIssueDay, kKindFinal);
    // The order here is the order of the deductions on the invoice.
    input.checkedAdvances = {candidate(db, first), candidate(db, second)};
    QString number;
    IssueRefusal refusal;
    QVERIFY2(issueThrough(db, id, kIssueDay, input, &number, &refusal), qPrintable(refusal.text));
    QSqlQuery lines(db);
    QVERIFY(lines.exec(
        QStringLiteral("SELECT position,description FROM tl_invoice_lines WHERE invoice_id=%1 ORDER BY "
                       "position")
            .arg(id)));
    QStringList rows;
    while (lines.next())
        rows << lines.value(0).toString() + QLatin1Char('|') + lines.value(1).toString();
    // An advance with two lines gives two deductions, in the order of its lines, before the next
    // advance begins. Keeping the lines apart also keeps 19 % and 7 % apart.
    QCOMPARE(rows, (QStringList{"1|Leistung 1", "5|Leistung 5", "6|Abzug Abschlag RE-2026-000001: Leistung 1",
                                "7|Abzug Abschlag RE-2026-000001: Leistung 2",
                                "8|Abzug Abschlag RE-2026-000002: Leistung 1"}));
    QMap<qint64, qint64> gross;
    QVERIFY(invoiceGrossTotals(db, gross));
    // 129700 cents for the own lines less 41050 for the advances leaves 88650. The deductions
    // carry the tax rate of the line they come from, so the gross amounts cancel exactly.
    QCOMPARE(gross.value(id), qint64(119000 + 10700 - 11900 - 5350 - 23800));
}

void TestInvoiceIssue::preconditions_data()
{
    // SQL with %1 for the invoice id, or one of the words small and company, which the test body
    // handles separately.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("issued") << "UPDATE tl_invoices SET status='Ausgestellt',invoice_number='RE-1' WHERE id=%1"
                            << "Rechnung"
                            << "Nur Entwuerfe koennen ausgestellt werden.";
    QTest::newRow("no lines") << "DELETE FROM tl_invoice_lines WHERE invoice_id=%1"
                              << "Pflichtangaben"
                              << "Kundenanschrift oder Rechnungspositionen";
    // A city made of blanks counts as missing, although the column is neither NULL nor empty.
    QTest::newRow("blank city") << "UPDATE tl_invoices SET customer_city='  ' WHERE id=%1"
                                << "Pflichtangaben"
                                << "Kundenanschrift oder Rechnungspositionen";
    // The line exists and has a price, yet a description of one blank makes it incomplete. The
    // text differs from the one for a draft without lines.
    QTest::newRow("blank description") << "UPDATE tl_invoice_lines SET description=' ' WHERE invoice_id=%1"
                                       << "Pflichtangaben"
                                       << "Mindestens eine Rechnungsposition";
    // The draft's line has 19 %, which an invoice issued under the small business rule must not
    // show.
    QTest::newRow("small business with VAT") << "small"
                                             << "Kleinunternehmer-Rechnung"
                                             << "bei JEDER Position die Auswahl '0 %'";
    QTest::newRow("company Land names no country") << "company"
                                                   << "Firmendaten"
                                                   << "Im Feld „Land“ der Firmendaten steht „Bayern“.";
}

void TestInvoiceIssue::preconditions()
{
    QFETCH(QString, change);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QSqlDatabase db =
        freshDatabase(QStringLiteral("pre_") + QString::number(qHash(QByteArray(QTest::currentDataTag()))));
    const qint64 id =
        addAddressedDraft(db, QStringLiteral("ENTW-1"), addPartner(db, QStringLiteral("Kunde")));
    addLine(db, id, 1, 10000);
    IssueDraft draft;
    IssueRefusal refusal;
    // The same draft passes first. The refusal after the change is then caused by that change and
    // not by a gap in the test data.
    QVERIFY(checkIssueDraft(db, id, kIssueDay, &draft, &refusal));
    QVERIFY(!draft.smallBusiness);
    if (change == QLatin1String("small")) {
        // The period starts before the issue day and is open, so it applies on the issue day.
        setTaxPeriod(db, QDate(2026, 1, 1), QDate(), QStringLiteral("small"));
    } else if (change == QLatin1String("company")) {
        QString error;
        QVERIFY2(ensureCompanySchema(db, &error) &&
                     writeCompanyProfileValues(db, {{QStringLiteral("country"), QStringLiteral("Bayern")}},
                                               nullptr, &error),
                 qPrintable(error));
    } else
        mustExec(db, change.arg(id));
    QVERIFY(!checkIssueDraft(db, id, kIssueDay, &draft, &refusal));
    QCOMPARE(refusal.title, title);
    QVERIFY2(refusal.text.contains(text), qPrintable(refusal.text));
    // An invoice that is already issued is merely reported as information. The other rows ask the
    // user to correct something and are warnings.
    QCOMPARE(refusal.kind,
             title == QLatin1String("Rechnung") ? IssueRefusal::Information : IssueRefusal::Warning);
}

void TestInvoiceIssue::dueDateBeforeIssueDate()
{
    QSqlDatabase db = freshDatabase(QStringLiteral("due"));
    const qint64 partner = addPartner(db, QStringLiteral("Kunde"));
    // Due on 1 February, one day before the issue day.
    const qint64 stale =
        addAddressedDraft(db, QStringLiteral("ENTW-1"), partner, QStringLiteral("2026-02-01"));
    addLine(db, stale, 1, 10000);
    IssueDraft draft;
    IssueRefusal refusal;
    QVERIFY(!checkIssueDraft(db, stale, kIssueDay, &draft, &refusal));
    QCOMPARE(refusal.title, QStringLiteral("Fälligkeit"));
    // Both dates have to appear in the German form, so the user sees which one lies before the
    // other.
    QVERIFY2(refusal.text.contains(QStringLiteral("01.02.2026")) &&
                 refusal.text.contains(QStringLiteral("02.02.2026")),
             qPrintable(refusal.text));
    // Due on the day of issue is fine.
    QVERIFY2(checkIssueDraft(db, stale, QDate(2026, 2, 1), &draft, &refusal), qPrintable(refusal.text));
}

void TestInvoiceIssue::advanceChecks_data()
{
    // In basis points: 1900 is 19 % and 700 is 7 %.
    QTest::addColumn<int>("advanceRate");
    QTest::addColumn<qint64>("advanceNet");
    QTest::addColumn<QString>("serviceDate");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<bool>("snapshot");
    QTest::addColumn<QString>("refusal"); // empty: accepted
    // The final draft has 1.000,00 € at 19 % and 500,00 € at 0 %; the advance was paid on 10.01.
    QTest::newRow("19 % advance") << 1900 << qint64(40000) << "2026-02-02" << kKindFinal << true << false
                                  << "";
    // The advance takes all of the 100000 net at 19 % and leaves 0, which is still accepted.
    QTest::newRow("uses a rate up exactly")
        << 1900 << qint64(100000) << "2026-02-02" << kKindFinal << true << false << "";
    // One cent more than the 19 % lines hold. The 50000 at 0 % can't make up for it, as the limit
    // applies per tax rate.
    QTest::newRow("exceeds the 19 % net")
        << 1900 << qint64(100001) << "2026-02-02" << kKindFinal << true << false << "übersteigen";
    // Just 10,00 €, but the draft has nothing at 7 %, so even this small deduction would make that
    // rate negative.
    QTest::newRow("7 % advance against no 7 % line")
        << 700 << qint64(1000) << "2026-02-02" << kKindFinal << true << false << "übersteigen";
    // The payment date is the same in all rows, so the service date is moved instead: 9 January is
    // one day before the payment.
    QTest::newRow("paid after the service date")
        << 1900 << qint64(40000) << "2026-01-09" << kKindFinal << true << false
        << "Abschlag RE-2026-000001 war am gewählten Leistungsdatum nicht vollständig bezahlt.";
    QTest::newRow("paid on the service date")
        << 1900 << qint64(40000) << "2026-01-10" << kKindFinal << true << false << "";
    QTest::newRow("none ticked") << 1900 << qint64(40000) << "2026-02-02" << kKindFinal << false << false
                                 << "Wähle mindestens einen vollständig bezahlten Abschlag dieses Auftrags.";
    // The advance gets a small business snapshot while the draft is taxed regularly. Mixing the
    // two in one final invoice is refused.
    QTest::newRow("other taxation") << 1900 << qint64(40000) << "2026-02-02" << kKindFinal << true << true
                                    << "konnte nicht mit derselben Besteuerungsart übernommen werden.";
    // The same advance is refused for a final invoice two groups up. For a plain invoice the ticks
    // have no effect, so it passes.
    QTest::newRow("ticked, then switched to Rechnung")
        << 700 << qint64(1000) << "2026-02-02" << kKindInvoice << true << false << "";
}

void TestInvoiceIssue::advanceChecks()
{
    QFETCH(int, advanceRate);
    QFETCH(qint64, advanceNet);
    QFETCH(QString, serviceDate);
    QFETCH(int, kind);
    QFETCH(bool, tick);
    QFETCH(bool, snapshot);
    QFETCH(QString, refusal);
    QSqlDatabase db = freshDatabase(QStringLiteral("checks_") +
                                    QString::number(qHash(QByteArray(QTest::currentDataTag()))));
    const qint64 partner = addPartner(db, QStringLiteral("Kunde"));
    const qint64 advance =
        addPaidAdvance(db, QStringLiteral("RE-2026-000001"), partner, advanceNet, advanceRate);
    if (snapshot) {
        QString error;
        QVERIFY(ensureSmallBusinessSnapshotSchema(db, &error));
        // The advance is already issued, and its snapshot is added afterwards just for this test.
        // The insert trigger is dropped so that it can't stop the row.
        mustExec(db, QStringLiteral("DROP TRIGGER tl_v12_small_lock_insert"));
        mustExec(db,
                 QStringLiteral("INSERT INTO tl_invoice_tax_snapshots_v12(invoice_id,tax_kind,tax_notice,"
                                "amount_cents) VALUES(?,'small',?,1)"),
                 {advance, smallBusinessNotice()});
    }
    const qint64 id = addAddressedDraft(db, QStringLiteral("ENTW-2"), partner);
    addLine(db, id, 1, 100000);
    // The 0 % line raises the total without adding room for advances at 19 % or 7 %.
    addLine(db, id, 2, 50000, 1.0, 0);

    IssueDraft draft;
    IssueRefusal shown;
    QVERIFY(checkIssueDraft(db, id, kIssueDay, &draft, &shown));
    IssueInput input = plainInput(QDate::fromString(serviceDate, Qt::ISODate), kind);
    if (tick)
        input.checkedAdvances = {candidate(db, advance)};
    IssueSelection selection;
    const bool ok = checkIssueInput(db, draft, input, &selection, &shown);
    if (!refusal.isEmpty()) {
        QVERIFY(!ok);
        // The title is the same for the refusals in this test; the reason is found in the text.
        QCOMPARE(shown.title, QStringLiteral("Schlussrechnung"));
        QVERIFY2(shown.text.contains(refusal), qPrintable(shown.text));
        return;
    }
    QVERIFY2(ok, qPrintable(shown.text));
    const IssueTotals totals = issueTotalsFor(draft, input, selection);
    if (kind == kKindInvoice) {
        // 100000 + 50000 with nothing deducted, and the request must carry no advance either.
        // Otherwise runInvoiceIssue would still link it.
        QCOMPARE(totals.netCents, qint64(150000));
        QVERIFY(buildIssueRequest(draft, input, selection).advances.isEmpty());
        return;
    }
    QCOMPARE(selection.advances.size(), 1);
    // For the first row 40000 + 7600 = 47600 cents.
    QCOMPARE(selection.advances.first().grossCents, advanceNet + basisPointShare(advanceNet, advanceRate));
    QCOMPARE(totals.netCents, qint64(150000) - advanceNet);
    // The first part of the pair is the net amount left at 19 %: 60000 in the first row. In the
    // row that uses the rate up it is 0, which value() also returns for a rate that is not in the
    // map.
    QCOMPARE(totals.rates.value(1900).first, qint64(100000) - advanceNet);
}

void TestInvoiceIssue::candidatesArePaidExactly()
{
    QSqlDatabase db = freshDatabase(QStringLiteral("candidates"));
    const qint64 partner = addPartner(db, QStringLiteral("Kunde"));
    const qint64 paid = addPaidAdvance(db, QStringLiteral("RE-2026-000001"), partner, 10000);
    const qint64 partly =
        addPaidAdvance(db, QStringLiteral("RE-2026-000002"), partner, 10000, 1900, QString());
    // 5000 of 11900 cents, so not paid in full.
    pay(db, partly, 5000);
    const qint64 over = addPaidAdvance(db, QStringLiteral("RE-2026-000003"), partner, 10000);
    // The helper already paid 11900. One more cent makes it overpaid, and it drops out of the
    // list.
    pay(db, over, 1);
    addPaidAdvance(db, QStringLiteral("RE-2026-000004"), addPartner(db, QStringLiteral("Andere")), 10000);
    const qint64 used = addPaidAdvance(db, QStringLiteral("RE-2026-000005"), partner, 10000);
    const qint64 finalId = addDraft(db, QStringLiteral("ENTW-F"), partner);
    // The final invoice is still a draft. The link alone is enough to take the advance out of the
    // list.
    mustExec(db, QStringLiteral("INSERT INTO tl_invoice_final_advances(advance_id,final_id) VALUES(?,?)"),
             {used, finalId});
    QList<AdvanceCandidate> candidates;
    QVERIFY(loadAdvanceCandidates(db, partner, &candidates));
    QCOMPARE(candidates.size(), 1);
    QCOMPARE(candidates.first().id, paid);
    QCOMPARE(candidates.first().text, QStringLiteral("RE-2026-000001 · 119,00 €"));
    // Without a partner the call succeeds with no candidates. The list still held one entry from
    // the call before, so this also shows that old entries are removed.
    QVERIFY(loadAdvanceCandidates(db, 0, &candidates));
    QVERIFY(candidates.isEmpty());

    // The sums read are those of the customer's free advances, whatever else the database holds.
    int before = 0;
    {
        // The inner scope ends this trace before more data is written, so the second trace starts
        // on its own.
        RowTrace trace(db);
        QVERIFY(loadAdvanceCandidates(db, partner, &candidates));
        before = trace.rows();
    }
    const qint64 other = addPartner(db, QStringLiteral("Dritte"));
    // 40 advances of another customer, numbered 000010 to 000049. Two digits after the fixed part
    // give the usual six.
    for (int i = 10; i < 50; ++i)
        addPaidAdvance(db, QStringLiteral("RE-2026-0000%1").arg(i), other, 10000 + i);
    RowTrace trace(db);
    QVERIFY(loadAdvanceCandidates(db, partner, &candidates));
    // The row count must be the same with 40 more paid advances in the tables. A query that summed
    // the payments of all customers first would give the right list but a higher count.
    QCOMPARE(trace.rows(), before);
    QCOMPARE(candidates.size(), 1);
}

void TestInvoiceIssue::skonto_data()
{
    QTest::addColumn<int>("dueDays");
    QTest::addColumn<double>("percent");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("terms");
    QTest::addColumn<QString>("expected"); // empty: refused
    // 2 % of 119000 cents is 2380, which leaves 116620. The last day is the issue day plus 10.
    const QString sentence =
        QStringLiteral("Bei Zahlung bis 12.02.2026: 2,00 % Skonto (23,80 €), Zahlbetrag 1.166,20 €.");
    // Due on 11 February, while the Skonto period runs to the 12th and so past the due date.
    QTest::newRow("due after 9 days") << 9 << 2.0 << kKindInvoice << "Zahlbar sofort."
                                      << "";
    // Both end on 12 February, which is allowed. The sentence goes on a new line after the
    // existing terms.
    QTest::newRow("due after 10 days")
        << 10 << 2.0 << kKindInvoice << "Zahlbar sofort." << QStringLiteral("Zahlbar sofort.\n") + sentence;
    // With empty terms the sentence stands alone, without a line break before it.
    QTest::newRow("due after 14 days, no terms") << 14 << 2.0 << kKindInvoice << "" << sentence;
    // 0 % means no Skonto, so the period of 10 days does not matter although the invoice is due
    // after 9.
    QTest::newRow("no discount") << 9 << 0.0 << kKindInvoice << "Zahlbar sofort."
                                 << "Zahlbar sofort.";
    // The due date leaves enough time here, so the kind of invoice is the reason for the refusal.
    QTest::newRow("advance invoice") << 30 << 2.0 << kKindAdvance << "Zahlbar sofort."
                                     << "";
    // The percentage is rounded before it is applied: 0,005 % becomes 0,01 %, and that share of
    // 119000 cents is 11,9, rounded to 12. Applied unrounded, it would give 5,95 cents and thus
    // 0,06 €.
    QTest::newRow("half a cent")
        << 30 << 0.005 << kKindInvoice << ""
        << "Bei Zahlung bis 12.02.2026: 0,01 % Skonto (0,12 €), Zahlbetrag 1.189,88 €.";
}

void TestInvoiceIssue::skonto()
{
    QFETCH(int, dueDays);
    QFETCH(double, percent);
    QFETCH(int, kind);
    QFETCH(QString, terms);
    QFETCH(QString, expected);
    QSqlDatabase db = freshDatabase(QStringLiteral("skonto_") +
                                    QString::number(qHash(QByteArray(QTest::currentDataTag()))));
    const qint64 id = addAddressedDraft(db, QStringLiteral("ENTW-1"), addPartner(db, QStringLiteral("Kunde")),
                                        kIssueDay.addDays(dueDays).toString(Qt::ISODate), terms);
    addLine(db, id, 1, 100000);
    IssueDraft draft;
    IssueRefusal refusal;
    QVERIFY(checkIssueDraft(db, id, kIssueDay, &draft, &refusal));
    IssueInput input = plainInput(kIssueDay, kind);
    input.skontoPercent = percent;
    input.skontoDays = 10;
    IssueSelection selection;
    const bool ok = checkIssueInput(db, draft, input, &selection, &refusal);
    if (expected.isEmpty()) {
        QVERIFY(!ok);
        QCOMPARE(refusal.title, QStringLiteral("Skonto"));
        // One text covers both reasons, the kind of invoice and the period, so the rows can't be
        // told apart by it.
        QCOMPARE(refusal.text,
                 QStringLiteral("Skonto ist für Standardrechnungen vorgesehen. Die Skontofrist darf "
                                "nicht nach der Fälligkeit enden."));
        return;
    }
    QVERIFY2(ok, qPrintable(refusal.text));
    QCOMPARE(buildIssueRequest(draft, input, selection).paymentTerms, expected);
}

void TestInvoiceIssue::sellerIsRequired()
{
    QSqlDatabase db = freshDatabase(QStringLiteral("seller"));
    IssueDraft draft;
    QVERIFY(checkedDraft(db, &draft));
    IssueRefusal refusal;
    IssueInput input = plainInput(kIssueDay);
    // Blanks count as no tax number. As no VAT id is set either, the seller has no tax
    // identification at all.
    input.seller.taxId = QStringLiteral("  ");
    // The selection may be null when the caller needs just the verdict.
    QVERIFY(!checkIssueInput(db, draft, input, nullptr, &refusal));
    QCOMPARE(refusal.title, QStringLiteral("Aussteller unvollstaendig"));
    // One of the two ids is enough: the tax number is still blank here.
    input.seller.vatId = QStringLiteral("DE287654321");
    QVERIFY(checkIssueInput(db, draft, input, nullptr, &refusal));
    // The VAT id is still set, so the missing postcode alone causes this refusal.
    input.seller.zip.clear();
    QVERIFY(!checkIssueInput(db, draft, input, nullptr, &refusal));
}

void TestInvoiceIssue::taxKindMustHoldAtServiceDate_data()
{
    QTest::addColumn<QString>("serviceDate");
    QTest::addColumn<bool>("accepted");
    // Small business until 31.01., regular from 01.02.
    QTest::newRow("same period") << "2026-02-01" << true;
    // The last day of the small business period. The draft was checked for 2 February, so the two
    // dates fall under different rules.
    QTest::newRow("small at the service date") << "2026-01-31" << false;
    // The first period starts on 2025-01-01. A date without a period is treated as differing from
    // the draft's and not as a match.
    QTest::newRow("no period at the service date") << "2024-12-31" << false;
}

void TestInvoiceIssue::taxKindMustHoldAtServiceDate()
{
    QFETCH(QString, serviceDate);
    QFETCH(bool, accepted);
    QSqlDatabase db = freshDatabase(QStringLiteral("taxkind_") +
                                    QString::number(qHash(QByteArray(QTest::currentDataTag()))));
    // The periods follow each other without a gap, so the end on 31 January is still inside the
    // first one.
    setTaxPeriod(db, QDate(2025, 1, 1), QDate(2026, 1, 31), QStringLiteral("small"));
    setTaxPeriod(db, QDate(2026, 2, 1), QDate(), QStringLiteral("regular"));
    IssueDraft draft;
    QVERIFY(checkedDraft(db, &draft));
    IssueRefusal refusal;
    // The draft carries the tax kind of the issue day, and the service date is compared with it.
    QCOMPARE(draft.taxKind, QStringLiteral("regular"));
    QCOMPARE(checkServiceDateTaxStatus(db, draft, QDate::fromString(serviceDate, Qt::ISODate), &refusal),
             accepted);
    if (!accepted) {
        QCOMPARE(refusal.title, QStringLiteral("Steuerstatus"));
        QVERIFY(
            refusal.text.startsWith(QStringLiteral("Der Steuerstatus am Leistungsdatum unterscheidet sich")));
    }
}

void TestInvoiceIssue::smallBusinessSnapshot()
{
    QSqlDatabase db = freshDatabase(QStringLiteral("small"));
    setTaxPeriod(db, QDate(2026, 1, 1), QDate(), QStringLiteral("small"));
    const qint64 partner = addPartner(db, QStringLiteral("Kunde"));
    // The advance is issued the same way, so it carries its own snapshot.
    const qint64 advance = addAddressedDraft(db, QStringLiteral("ENTW-A"), partner);
    // The 0 % rate is needed here, because a small business draft with VAT is refused.
    addLine(db, advance, 1, 30000, 1.0, 0);
    QString number;
    IssueRefusal refusal;
    QVERIFY2(issueThrough(db, advance, QDate(2026, 1, 5), plainInput(QDate(2026, 1, 5), kKindAdvance),
                          &number, &refusal),
             qPrintable(refusal.text));
    // Paid after its issue on 5 January and before the service date of the final invoice, so it
    // can be deducted.
    pay(db, advance, 30000, QStringLiteral("2026-01-10"));
    const qint64 id = addAddressedDraft(db, QStringLiteral("ENTW-F"), partner);
    addLine(db, id, 1, 100000, 1.0, 0);
    IssueInput input = plainInput(kIssueDay, kKindFinal);
    input.checkedAdvances = {candidate(db, advance)};
    QVERIFY2(issueThrough(db, id, kIssueDay, input, &number, &refusal), qPrintable(refusal.text));
    // 100000 less the advance of 30000 gives 70000: the snapshot stores the amount after the
    // deduction, together with the notice printed at that time.
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT tax_kind||'|'||amount_cents||'|'||tax_notice FROM "
                                               "tl_invoice_tax_snapshots_v12 WHERE invoice_id=%1")
                                    .arg(id))
                 .toString(),
             QStringLiteral("small|70000|") + smallBusinessNotice());
    QString error;
    // After the issue the snapshot can be neither deleted nor changed, so the stored tax notice
    // stays with the invoice.
    QVERIFY(!exec(db, QStringLiteral("DELETE FROM tl_invoice_tax_snapshots_v12 WHERE invoice_id=?"), {id},
                  &error));
    QVERIFY(!exec(db,
                  QStringLiteral("UPDATE tl_invoice_tax_snapshots_v12 SET amount_cents=1 WHERE invoice_id=?"),
                  {id}, &error));
}

void TestInvoiceIssue::confirmationText()
{
    IssueTotals totals;
    // The pairs are net and tax. A rate with nothing left stays in the map and is still printed,
    // as 7,00 % with 0,00 €, before the 19 %.
    totals.rates[700] = {0, 0};
    totals.rates[1900] = {100000, 19000};
    totals.netCents = 100000;
    totals.grossCents = 119000;
    // The amount is shown but not subtracted again. The totals passed in are printed as they are.
    const QList<AdvanceChoice> advances = {{1, QStringLiteral("RE-2026-000001"), 11900}};
    const QString regular = issueConfirmationText(QStringLiteral("Schlussrechnung"),
                                                  QStringLiteral("Bäckerei Sommer"), advances, false, totals);
    // The advance is written with the minus sign U+2212 instead of a hyphen, and three blanks
    // follow each tax rate, the last one too.
    QVERIFY2(
        regular.startsWith(QStringLiteral("Schlussrechnung\nKunde: Bäckerei Sommer\nAbschlag RE-2026-000001: "
                                          "\u2212119,00 €\nNetto: 1.000,00 €\n7,00 % USt.: 0,00 €   19,00 % "
                                          "USt.: 190,00 €   \nBrutto: 1.190,00 €\n\nDie Rechnungsnummer wird "
                                          "jetzt dauerhaft vergeben.")),
        qPrintable(regular));
    QVERIFY(regular.endsWith(QStringLiteral("\n\nJetzt verbindlich ausstellen?")));
    const QString small =
        issueConfirmationText(QStringLiteral("Rechnung"), QStringLiteral("Kunde"), {}, true, totals);
    // The totals still contain 19000 cents of tax, but with the small business flag the text names
    // the net amount and leaves out the tax lines and the gross.
    QVERIFY2(small.startsWith(QStringLiteral("Rechnung\nKunde: Kunde\nRechnungsbetrag: 1.000,00 €\nKeine "
                                             "Umsatzsteuer ausgewiesen (§ 19 UStG).\n") +
                              smallBusinessNotice() + QStringLiteral("\n\n")),
             qPrintable(small));
    QVERIFY(!small.contains(QStringLiteral("Brutto")));
}

void TestInvoiceIssue::xrechnungRowOnlyWhenPrepared()
{
    QSqlDatabase db = freshDatabase(QStringLiteral("xrechnung"));
    qint64 id = 0;
    IssueDraft draft;
    QVERIFY(checkedDraft(db, &draft, &id));
    IssueRefusal refusal;
    IssueInput input = plainInput(kIssueDay);
    input.prepareXRechnung = true;
    // The buyer's e-mail, the phone number and the account name stay unset on purpose; they come
    // back as empty parts in the comparison below.
    EInvoiceExportData data;
    data.seller_email = QStringLiteral("info@kranz.de");
    data.buyer_reference = QStringLiteral("04011000-12345-67");
    data.bic = QStringLiteral("COBADEFFXXX");
    IssueSelection selection;
    QVERIFY(checkIssueInput(db, draft, input, &selection, &refusal));
    QString number;
    QVERIFY2(runInvoiceIssue(db, buildIssueRequest(draft, input, selection, data), &number, &refusal),
             qPrintable(refusal.text));
    // In SQL, joining with || gives NULL as soon as one part is NULL. The match therefore also
    // proves that unset fields are stored as empty text.
    QCOMPARE(
        TlTest::scalar(db, QStringLiteral("SELECT seller_email||'|'||buyer_email||'|'||buyer_reference||'|'||"
                                          "seller_phone||'|'||account_name||'|'||bank_bic FROM "
                                          "tl_invoice_xrechnung WHERE invoice_id=%1")
                               .arg(id))
            .toString(),
        QStringLiteral("info@kranz.de||04011000-12345-67|||COBADEFFXXX"));
}

void TestInvoiceIssue::buyerCountryKept_data()
{
    // Null and empty mean different things here: null creates no partner, while "" creates one
    // whose country is empty.
    QTest::addColumn<QString>("partnerCountry"); // null: a draft without partner
    QTest::addColumn<QString>("zip");
    // Null means that the issue is refused.
    QTest::addColumn<QString>("kept");
    QTest::newRow("partner in DE") << "DE"
                                   << "34119"
                                   << "DE";
    QTest::newRow("partner in Wien") << "AT"
                                     << "1020"
                                     << "AT";
    // The name is turned into its code, so the invoice stores AT and not the text typed in.
    QTest::newRow("country written out") << QStringLiteral("Österreich") << "1020"
                                         << "AT";
    // The postcode does not help when a country is entered but not recognised. The entry has to be
    // corrected.
    QTest::newRow("a city is no country: refused") << "Wien"
                                                   << "1020" << QString();
    // Without an entry, the five-digit postcode decides for DE. The four digits of the rows below
    // do not allow that.
    QTest::newRow("partner without country, German postcode") << ""
                                                              << "34119"
                                                              << "DE";
    QTest::newRow("no partner, German postcode") << QString() << "34119"
                                                 << "DE";
    QTest::newRow("no partner, foreign postcode: refused") << QString() << "1020" << QString();
    QTest::newRow("partner without country, foreign postcode: refused") << ""
                                                                        << "8001" << QString();
}

void TestInvoiceIssue::buyerCountryKept()
{
    QFETCH(QString, partnerCountry);
    QFETCH(QString, zip);
    QFETCH(QString, kept);
    // Static, so it keeps counting across the data rows and gives each of them a database name of
    // its own.
    static int run = 0;
    QSqlDatabase db = freshDatabase(QStringLiteral("country%1").arg(++run));
    // 0 stands for a draft without a partner.
    qint64 partner = 0;
    if (!partnerCountry.isNull()) {
        partner = addPartner(db, QStringLiteral("Kunde"));
        mustExec(db, QStringLiteral("UPDATE business_partners SET country=? WHERE id=?"),
                 {partnerCountry, partner});
    }
    const qint64 id = addAddressedDraft(db, QStringLiteral("ENTW-1"), partner);
    mustExec(db, QStringLiteral("UPDATE tl_invoices SET customer_zip=? WHERE id=?"), {zip, id});
    addLine(db, id, 1, 100000);
    // The country is still NULL in the draft, so a value found after the issue was written by the
    // issue.
    QVERIFY(TlTest::scalar(db, QStringLiteral("SELECT customer_country FROM tl_invoices WHERE id=%1").arg(id))
                .isNull());
    QString number;
    IssueRefusal refusal;
    const bool issued = issueThrough(db, id, kIssueDay, plainInput(kIssueDay), &number, &refusal);
    if (kept.isNull()) {
        // No country an e-invoice could name: refused before the dialog, and so before any number.
        QVERIFY(!issued);
        QCOMPARE(refusal.title, QStringLiteral("Land des Kunden"));
        // The text names what the user can act on: the entry that was not recognised, or the
        // postcode if there is no entry.
        QVERIFY2(refusal.text.contains(partnerCountry.isEmpty() ? zip : partnerCountry),
                 qPrintable(refusal.text));
        // With a partner the text also points to the record and the field to fill in. A draft
        // without one has no such record.
        if (!partnerCountry.isNull())
            QVERIFY2(refusal.text.contains(QStringLiteral("„Kunde“")) &&
                         refusal.text.contains(QStringLiteral("„Land (ISO)“")),
                     qPrintable(refusal.text));
        QCOMPARE(status(db, id), QStringLiteral("Entwurf"));
        // No counter row was created for the year, and the helper reports that as 0.
        QCOMPARE(counter(db, kIssueDay.year()), qint64(0));
        return;
    }
    QVERIFY2(issued, qPrintable(refusal.text));
    const QVariant stored =
        TlTest::scalar(db, QStringLiteral("SELECT customer_country FROM tl_invoices WHERE id=%1").arg(id));
    // Checked on its own because toString() turns NULL into empty text, which would blur a missing
    // value with an empty one.
    QVERIFY(!stored.isNull());
    QCOMPARE(stored.toString(), kept);
}

void TestInvoiceIssue::sellerEntriesChecked_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("title");
    // Compared in full, since these texts tell the user what to type.
    QTest::addColumn<QString>("text");
    const QString bad = QStringLiteral("Unzulässiges Zeichen");
    // Eight digits after DE instead of nine. The country code is known, so the text gives the
    // German rule.
    QTest::newRow("VAT id with eight digits")
        << "vat"
        << "DE12345678" << QStringLiteral("USt-IdNr. prüfen")
        << QStringLiteral(
               "Die USt-IdNr. „DE12345678“ hat kein gültiges Format. Erwartet: DE gefolgt von neun "
               "Ziffern.");
    // Nine digits would fit a German id, but without a country code the text can just describe the
    // general form.
    QTest::newRow("VAT id without country")
        << "vat"
        << "123456789" << QStringLiteral("USt-IdNr. prüfen")
        << QStringLiteral(
               "Die USt-IdNr. „123456789“ hat kein gültiges Format. Erwartet: Länderkürzel aus zwei "
               "Buchstaben, dann 6 bis 13 Buchstaben oder Ziffern.");
    // Lower case and blanks are accepted, so an id may be typed in groups. The null title marks
    // the row as accepted.
    QTest::newRow("VAT id in groups") << "vat"
                                      << "de 287 654 321" << QString() << QString();
    // The form feed stands at the end, where QString::trimmed() would remove it. For the refusal
    // the check has to see the text as it was entered.
    QTest::newRow("form feed in the name")
        << "name" << QStringLiteral("Tischlerei") + QChar(0x0C) << bad
        << QStringLiteral("Im Feld „Firmenname“ steht ein unzulässiges Steuerzeichen. Bitte den Text neu "
                          "eingeben.");
    // The buyer reference is not part of the seller's data but goes through the same check, with
    // its own field name in the text.
    QTest::newRow("vertical tab in the buyer reference")
        << "reference" << QStringLiteral("04011000") + QChar(0x0B) << bad
        << QStringLiteral("Im Feld „Käuferreferenz“ steht ein unzulässiges Steuerzeichen. Bitte den Text neu "
                          "eingeben.");
}

void TestInvoiceIssue::sellerEntriesChecked()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, title);
    QFETCH(QString, text);
    static int run = 0;
    QSqlDatabase db = freshDatabase(QStringLiteral("entries%1").arg(++run));
    IssueDraft draft;
    QVERIFY(checkedDraft(db, &draft));
    IssueRefusal refusal;
    IssueInput input = plainInput(kIssueDay);
    if (field == QLatin1String("vat"))
        input.seller.vatId = value;
    else if (field == QLatin1String("name"))
        input.seller.name = value;
    else
        input.buyerReference = value;
    const bool accepted = checkIssueInput(db, draft, input, nullptr, &refusal);
    // An empty title in the data stands for acceptance, so no separate column is needed.
    QCOMPARE(accepted, title.isEmpty());
    if (!accepted) {
        QCOMPARE(refusal.title, title);
        QCOMPARE(refusal.text, text);
    }
}

TL_TEST_MAIN(TestInvoiceIssue)
#include "tst_invoice_issue.moc"
