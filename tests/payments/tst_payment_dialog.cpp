/*
 * Drives the payment dialog the way a user does, by filling its boxes and clicking its buttons,
 * and checks the header, the table and the journal behind it. Questions and input boxes are
 * answered through TlPrompt: answers are queued before the click and taken in the order they were
 * queued, and what was shown can be read back afterwards. The later tests go through the invoice
 * page, where a dialog handler acts in place of the user once the dialog opens. init() gives each
 * test a new database with the fixture's invoices.
 */
#include "core/prompt.h"
#include "incoming/incoming_store.h"
#include "payments/invoice_payments.h"
#include "payments/tax_evaluation.h"
#include "payments/ui/payment_entry.h"
#include "payments/ui/payment_manager_dialog.h"
#include "sales/invoice_cancellation.h"
#include "sales/invoice_demo_data.h"
#include "sales/ui/invoice_manager_widget.h"
#include "sales/ui/invoice_page_actions.h"
#include "tests/payments/payment_fixture.h"
#include "tests/support/test_env.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace PaymentFixture;

namespace {

const QString kAboveRest = QStringLiteral("Der Zahlungseingang übersteigt den offenen Rechnungsbetrag.");

// Builds the header line the dialog should show; the runs of five blanks are part of the compared
// text. The arguments are already formatted amounts, so the tests also pin the thousands dot, the
// comma and the sign.
QString header(const QString &number, const QString &gross, const QString &paid, const QString &open)
{
    return QStringLiteral("Rechnung: %1     Brutto: %2     Bezahlt: %3     Offen: %4")
        .arg(number, gross, paid, open);
}

// Books the amount box's value with a yes to the question.
void book(TlPaymentManagerDialog &dialog, double euros)
{
    // A spin box limits values to its range, so an amount above the current maximum would be cut
    // down to it and not reach the booking as given.
    dialog.amountBox()->setValue(euros);
    // Has to be queued before the click, because the question is asked and answered while click()
    // is still running.
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    dialog.bookButton()->click();
}

// Makes the row current; the reverse button works on the current row of the table.
void markRow(TlPaymentManagerDialog &dialog, int row)
{
    dialog.paymentsTable()->setCurrentCell(row, 1);
}

// Cancels the marked row with a reason and a yes.
void reverse(TlPaymentManagerDialog &dialog, const QString &reason)
{
    // Two answers in the order of the two prompts: first the reason box, then the question.
    TlPrompt::queueAnswer(reason);
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    dialog.reverseButton()->click();
}

// A cell without an item gives an empty string, so positions in the list still match the columns.
QStringList rowTexts(QTableWidget *table, int row)
{
    QStringList texts;
    for (int column = 0; column < table->columnCount(); ++column)
        texts << (table->item(row, column) ? table->item(row, column)->text() : QString());
    return texts;
}

// Finds a booking by its shown amount, sign included, so "30,00 €" and "-30,00 €" are different
// rows. Returns the first match, or -1.
int rowWithAmount(QTableWidget *table, const QString &amount)
{
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, 1) && table->item(row, 1)->text() == amount)
            return row;
    return -1;
}

// The same search on the invoice page's list, where column 1 holds the invoice number. Returns -1
// if the number is not listed.
int rowOfNumber(QTableWidget *table, const QString &number)
{
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, 1) && table->item(row, 1)->text() == number)
            return row;
    return -1;
}

} // namespace

class TestPaymentDialog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void layoutAndHeader();
    void bookReverseRebook();
    void centsOfTheAmountBox();
    void exactRestDisablesBooking();
    void freshRestInsideTheTransaction();
    void answeringNoWritesNothing();
    void lockedInvoices_data();
    void lockedInvoices();
    void reversalRefusals();
    void reversedPaymentAllowsCancellation();
    void vanishedInvoice();
    void invoicePageOpensTheDialog_data();
    void invoicePageOpensTheDialog();
    void invoicePageStateAfterTheDialog();
    void seededDatabaseRoad();

private:
    QSqlDatabase m_db;
    // Row ids of the fixture's invoices. They belong to the current m_db and are filled anew
    // together with it.
    Invoices m_ids;
    int m_round = 0;
};

// The invoices can only be added once the new database is open. Prompts are reset so that each
// test counts just its own.
void TestPaymentDialog::init()
{
    m_db = freshDatabase(QStringLiteral("payment_dialog_%1").arg(++m_round));
    m_ids = addInvoices(m_db);
    TlTest::resetPrompts();
}

void TestPaymentDialog::layoutAndHeader()
{
    // 1.000,00 € net at 19 %: 1.190,00 € gross, 400,00 € paid.
    const qint64 id = addDraft(m_db, QStringLiteral("ENTW-000020"));
    addLine(m_db, id, 1, 100000);
    issue(m_db, id, QStringLiteral("RE-2026-000020"));
    pay(m_db, id, 40000, QStringLiteral("2026-01-12"));

    TlPaymentManagerDialog dialog(m_db.connectionName(), id);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Zahlungseingänge und offene Posten"));
    QCOMPARE(dialog.size(), QSize(850, 530));
    QCOMPARE(dialog.headerLabel()->text(),
             header(QStringLiteral("RE-2026-000020"), QStringLiteral("1.190,00 €"),
                    QStringLiteral("400,00 €"), QStringLiteral("790,00 €")));
    // The box is preset to the open rest and also limited to it: 119000 less 40000 cents is 790,00
    // €.
    QCOMPARE(dialog.amountBox()->value(), 790.0);
    QCOMPARE(dialog.amountBox()->maximum(), 790.0);
    QCOMPARE(dialog.amountBox()->suffix(), QStringLiteral(" €"));
    QVERIFY(dialog.bookButton()->isEnabled());
    // Today is the preset date, so a run across midnight is the one case where this could differ.
    QCOMPARE(dialog.dateBox()->date(), QDate::currentDate());
    QCOMPARE(dialog.dateBox()->displayFormat(), QStringLiteral("dd.MM.yyyy"));
    QStringList methods;
    for (int i = 0; i < dialog.methodBox()->count(); ++i)
        methods << dialog.methodBox()->itemText(i);
    QCOMPARE(methods, QStringList({"Überweisung", "Bar", "Karte", "Sonstiges"}));
    QCOMPARE(dialog.methodBox()->currentIndex(), 0);
    QCOMPARE(dialog.referenceBox()->placeholderText(),
             QStringLiteral("Buchungstext / Verwendungszweck (optional)"));

    QTableWidget *table = dialog.paymentsTable();
    QCOMPARE(table->rowCount(), 1);
    QStringList headers;
    for (int column = 0; column < table->columnCount(); ++column)
        headers << table->horizontalHeaderItem(column)->text();
    QCOMPARE(headers, QStringList({"Datum", "Betrag", "Zahlungsart", "Referenz", "Erfasst am"}));
    const QStringList cells = rowTexts(table, 0);
    QCOMPARE(cells.mid(0, 4), QStringList({"12.01.2026", "400,00 €", "Überweisung", ""}));
    // The last column shows the creation time just as it is stored, unlike the payment date, which
    // is turned into dd.MM.yyyy.
    QCOMPARE(cells.at(4), TlTest::scalar(m_db, QStringLiteral("SELECT created_at FROM tl_invoice_payments "
                                                              "WHERE invoice_id=%1")
                                                   .arg(id))
                              .toString());
    // The kind tells payments (0) from reversals (1). It is read from a different column here than
    // in bookReverseRebook(), so it must be present on more than one cell of a row.
    QCOMPARE(table->item(0, 3)->data(PaymentTableRole::Kind).toInt(), 0);
    QVERIFY(!(table->item(0, 0)->flags() & Qt::ItemIsEditable));
    // Opening the dialog on an ordinary invoice must show no message.
    QVERIFY(TlPrompt::shown().isEmpty());
}

// Follows one invoice of 119,00 € through a payment of 50, its reversal and a new payment of 40.
// The open amount goes 119, 69, 119, 79, and the dialog has to refresh itself after each step.
void TestPaymentDialog::bookReverseRebook()
{
    TlPaymentManagerDialog dialog(m_db.connectionName(), m_ids.issued);
    QCOMPARE(dialog.amountBox()->value(), 119.0);
    dialog.methodBox()->setCurrentIndex(1);
    dialog.dateBox()->setDate(QDate(2026, 1, 20));
    // The outer blanks are there to be trimmed; the table shows the text without them.
    dialog.referenceBox()->setText(QStringLiteral(" Anzahlung bar "));
    book(dialog, 50.0);
    QVERIFY(TlTest::wasShown(
        QStringLiteral("question"), QStringLiteral("Zahlung buchen"),
        QStringLiteral("50,00 € als Zahlung für Rechnung RE-2026-000001 verbindlich erfassen?\n"
                       "Zahlungsbuchungen werden protokolliert und können nicht einfach "
                       "gelöscht werden.")));
    QCOMPARE(dialog.headerLabel()->text(),
             header(QStringLiteral("RE-2026-000001"), QStringLiteral("119,00 €"), QStringLiteral("50,00 €"),
                    QStringLiteral("69,00 €")));
    QCOMPARE(dialog.amountBox()->value(), 69.0);
    // After a booking the reference is cleared, while date and method stay as chosen for the next
    // entry.
    QVERIFY(dialog.referenceBox()->text().isEmpty());
    QCOMPARE(dialog.dateBox()->date(), QDate(2026, 1, 20));
    QCOMPARE(dialog.methodBox()->currentText(), QStringLiteral("Bar"));
    QCOMPARE(rowTexts(dialog.paymentsTable(), 0).mid(0, 4),
             QStringList({"20.01.2026", "50,00 €", "Bar", "Anzahlung bar"}));

    markRow(dialog, 0);
    reverse(dialog, QStringLiteral("Test: Betrag falsch erfasst"));
    QVERIFY(TlTest::wasShown(QStringLiteral("text"), QStringLiteral("Gegenbuchung"),
                             QStringLiteral("Grund der Stornierung (Pflichtfeld):")));
    QVERIFY(
        TlTest::wasShown(QStringLiteral("question"), QStringLiteral("Gegenbuchung bestätigen"),
                         QStringLiteral("Die Zahlung über 50,00 € wird mit einer negativen Gegenbuchung "
                                        "ausgeglichen.\nDie Originalbuchung bleibt erhalten. Fortfahren?")));
    QTableWidget *table = dialog.paymentsTable();
    QCOMPARE(table->rowCount(), 2);
    // A reversal is dated today, but not before the payment it undoes. On a clock set to
    // 2026-01-10 the expected day would be the payment's 2026-01-20.
    const QDate reversalDay = std::max(QDate::currentDate(), QDate(2026, 1, 20));
    QCOMPARE(rowTexts(table, 1).mid(0, 4),
             QStringList({reversalDay.toString(QStringLiteral("dd.MM.yyyy")), "-50,00 €", "Gegenbuchung",
                          "Test: Betrag falsch erfasst"}));
    QCOMPARE(table->item(1, 2)->data(PaymentTableRole::Kind).toInt(), 1);
    // The reversal counts as -50,00 €, so paid is back at 0 and the whole gross is open.
    QCOMPARE(dialog.headerLabel()->text(),
             header(QStringLiteral("RE-2026-000001"), QStringLiteral("119,00 €"), QStringLiteral("0,00 €"),
                    QStringLiteral("119,00 €")));

    book(dialog, 40.0);
    QCOMPARE(dialog.headerLabel()->text(),
             header(QStringLiteral("RE-2026-000001"), QStringLiteral("119,00 €"), QStringLiteral("40,00 €"),
                    QStringLiteral("79,00 €")));
    // Payment, reversal and the new payment all stay listed; nothing is removed from the journal.
    QCOMPARE(table->rowCount(), 3);
    for (const TlPrompt::Shown &shown : TlPrompt::shown())
        QVERIFY2(shown.kind != QLatin1String("warning"), qPrintable(shown.text));
}

// 0.29 has no exact binary form, and 0.29 * 100 gives slightly less than 29. Cutting off the
// fraction would book 28 cents, so the amount has to be rounded.
void TestPaymentDialog::centsOfTheAmountBox()
{
    TlPaymentManagerDialog dialog(m_db.connectionName(), m_ids.issued);
    book(dialog, 0.29);
    QCOMPARE(TlTest::scalar(m_db,
                            QStringLiteral("SELECT amount_cents FROM tl_invoice_payments WHERE invoice_id=%1")
                                .arg(m_ids.issued))
                 .toLongLong(),
             qint64(29));
}

// Paying exactly the rest closes booking but leaves reversing open, since a payment entered by
// mistake must still be undone.
void TestPaymentDialog::exactRestDisablesBooking()
{
    TlPaymentManagerDialog dialog(m_db.connectionName(), m_ids.issued);
    book(dialog, 119.0);
    QCOMPARE(dialog.paidCents(), qint64(11900));
    QVERIFY(!dialog.bookButton()->isEnabled());
    QVERIFY(!dialog.amountBox()->isEnabled());
    QVERIFY(dialog.reverseButton()->isEnabled());
    QCOMPARE(dialog.amountBox()->maximum(), 0.0);

    // Cancelled again: the whole gross is offered, never less than a cent.
    markRow(dialog, 0);
    reverse(dialog, QStringLiteral("Irrtum"));
    QVERIFY(dialog.bookButton()->isEnabled());
    QCOMPARE(dialog.amountBox()->value(), 119.0);
    QCOMPARE(dialog.amountBox()->minimum(), 0.01);
}

// The box was limited to 119,00 € when the dialog opened, so it still accepts that amount after
// 50,00 € were booked elsewhere. The refusal has to come from a new look at the journal during
// booking, where only 69,00 € are open.
void TestPaymentDialog::freshRestInsideTheTransaction()
{
    TlPaymentManagerDialog dialog(m_db.connectionName(), m_ids.issued);
    // Booked elsewhere while the dialog was open.
    pay(m_db, m_ids.issued, 5000);
    book(dialog, 119.0);
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Zahlung"), kAboveRest));
    // The sum is still the 5000 booked outside the dialog, so the refused amount left no row.
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT SUM(amount_cents) FROM tl_invoice_payments "
                                                 "WHERE invoice_id=%1")
                                      .arg(m_ids.issued))
                 .toLongLong(),
             qint64(5000));
}

void TestPaymentDialog::answeringNoWritesNothing()
{
    TlPaymentManagerDialog dialog(m_db.connectionName(), m_ids.issued);
    // Taken before the first click; the later counts are compared with it.
    const qint64 rows = journalRows(m_db);
    dialog.amountBox()->setValue(10.0);
    TlPrompt::queueAnswer(int(QMessageBox::No));
    dialog.bookButton()->click();
    // Unanswered, the question falls back to its default No.
    dialog.bookButton()->click();
    QCOMPARE(journalRows(m_db), rows);
    // Both clicks asked, the answered and the unanswered one.
    QCOMPARE(TlPrompt::shown().size(), 2);

    book(dialog, 10.0);
    markRow(dialog, 0);
    // Forgets the questions so far, so the exact list at the end holds just those of the two
    // reversal attempts.
    TlPrompt::clearShown();
    // A reason is given and the question then declined, so the attempt must end without a row.
    TlPrompt::queueAnswer(QStringLiteral("Irrtum"));
    TlPrompt::queueAnswer(int(QMessageBox::No));
    dialog.reverseButton()->click();
    // A dismissed reason box books nothing and says nothing.
    TlPrompt::queueAnswer(QVariant());
    dialog.reverseButton()->click();
    // The one added row is the 10,00 € payment; neither reversal attempt wrote anything.
    QCOMPARE(journalRows(m_db), rows + 1);
    // The second reason box is the last entry: dismissing it leads neither to the question nor to
    // a warning.
    QCOMPARE(
        TlTest::shownPrompts(),
        QStringList({"text|Gegenbuchung|Grund der Stornierung (Pflichtfeld):",
                     "question|Gegenbuchung bestätigen|Die Zahlung über 10,00 € wird mit einer negativen "
                     "Gegenbuchung ausgeglichen.\nDie Originalbuchung bleibt erhalten. Fortfahren?",
                     "text|Gegenbuchung|Grund der Stornierung (Pflichtfeld):"}));
}

// For all four documents the header shows 0,00 € open, whatever gross less paid would give. The
// advance in the link table has 40,00 of 119,00 € paid, and its final invoice claims the remaining
// 79,00 €.
void TestPaymentDialog::lockedInvoices_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("headerText");
    QTest::addColumn<int>("rows");
    QTest::newRow("cancellation invoice")
        << "storno" << header("RE-2026-000003", "-119,00 €", "0,00 €", "0,00 €") << 0;
    QTest::newRow("cancelled invoice")
        << "cancelled" << header("RE-2026-000002", "119,00 €", "20,00 €", "0,00 €") << 1;
    QTest::newRow("advance named by a final invoice")
        << "linked" << header("RE-2026-000004", "119,00 €", "119,00 €", "0,00 €") << 1;
    QTest::newRow("advance in the link table")
        << "allocated" << header("RE-2026-000005", "119,00 €", "40,00 €", "0,00 €") << 1;
}

void TestPaymentDialog::lockedInvoices()
{
    QFETCH(QString, document);
    QFETCH(QString, headerText);
    QFETCH(int, rows);
    const QMap<QString, qint64> ids{{QStringLiteral("storno"), m_ids.storno},
                                    {QStringLiteral("cancelled"), m_ids.cancelled},
                                    {QStringLiteral("linked"), m_ids.linkedAdvance},
                                    {QStringLiteral("allocated"), m_ids.allocatedAdvance}};
    TlPaymentManagerDialog dialog(m_db.connectionName(), ids.value(document));
    QCOMPARE(dialog.headerLabel()->text(), headerText);
    QVERIFY(!dialog.bookButton()->isEnabled());
    QVERIFY(!dialog.amountBox()->isEnabled());
    QCOMPARE(dialog.amountBox()->value(), 0.0);
    QCOMPARE(dialog.paymentsTable()->rowCount(), rows);
    // The cancellation invoice has no bookings, so there is no row to reverse.
    if (rows == 0)
        return;
    // The rows can still be cancelled where the journal lets them.
    markRow(dialog, 0);
    reverse(dialog, QStringLiteral("Irrtum"));
    // Advances settled by a final invoice refuse the reversal and keep their single row. The
    // cancelled invoice accepts it, so its payment and the reversal make two rows.
    const bool settled = document != QLatin1String("cancelled");
    QCOMPARE(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Gegenbuchung"),
                              QStringLiteral("Verrechneter Abschlag kann hier nicht zurueckgebucht werden")),
             settled);
    QCOMPARE(dialog.paymentsTable()->rowCount(), settled ? 1 : 2);
}

// Goes through the reasons a reversal is turned down: nothing marked, a blank reason, a row that
// is itself a reversal, and a payment already reversed. One valid reversal in the middle sets up
// the last two.
void TestPaymentDialog::reversalRefusals()
{
    TlPaymentManagerDialog dialog(m_db.connectionName(), m_ids.issued);
    book(dialog, 30.0);
    book(dialog, 20.0);
    const qint64 rows = journalRows(m_db);
    TlPrompt::clearShown();

    // Takes away the current cell, so no row is marked when the button is clicked.
    dialog.paymentsTable()->setCurrentCell(-1, -1);
    dialog.reverseButton()->click();
    QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Gegenbuchung"),
                             QStringLiteral("Bitte eine ursprüngliche Zahlung markieren.")));

    markRow(dialog, 0);
    // Three blanks are trimmed to nothing and count as no reason. No yes is queued, since the
    // question must not be reached.
    TlPrompt::queueAnswer(QStringLiteral("   "));
    dialog.reverseButton()->click();
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Gegenbuchung"),
                             QStringLiteral("Bitte einen Grund angeben.")));
    QCOMPARE(journalRows(m_db), rows);

    markRow(dialog, 0);
    reverse(dialog, QStringLiteral("Doppelt erfasst"));
    // journalRows() counts the reversal as a row of its own beside the payments.
    QCOMPARE(journalRows(m_db), rows + 1);
    // All three on one day, ordered by their row ids.
    QTableWidget *table = dialog.paymentsTable();
    QCOMPARE(table->rowCount(), 3);
    TlPrompt::clearShown();
    // Looked up by amount, because the reversal's place in the table depends on how the rows are
    // sorted.
    markRow(dialog, rowWithAmount(table, QStringLiteral("-30,00 €")));
    // No answers are queued: the refusal must come before the reason box, and the exact prompt
    // list below proves that it does.
    dialog.reverseButton()->click();
    QCOMPARE(TlTest::shownPrompts(),
             QStringList({"warning|Gegenbuchung|Eine Gegenbuchung kann nicht erneut storniert werden."}));

    TlPrompt::clearShown();
    markRow(dialog, rowWithAmount(table, QStringLiteral("30,00 €")));
    dialog.reverseButton()->click();
    QCOMPARE(
        TlTest::shownPrompts(),
        QStringList({"warning|Gegenbuchung|Diese Zahlung wurde bereits storniert oder konnte nicht geprüft "
                     "werden."}));
    QCOMPARE(journalRows(m_db), rows + 1);
    // 30 and 20 paid with 30 taken back leaves 20,00 €, and 99,00 € of 119,00 € open.
    QCOMPARE(dialog.headerLabel()->text(),
             header(QStringLiteral("RE-2026-000001"), QStringLiteral("119,00 €"), QStringLiteral("20,00 €"),
                    QStringLiteral("99,00 €")));
}

// An invoice that was paid and then fully reversed must count as unpaid, so that a cancellation
// invoice can be issued for it. The tax evaluation then has to cope with all four entries:
// invoice, cancellation, payment and reversal.
void TestPaymentDialog::reversedPaymentAllowsCancellation()
{
    const QDate today = QDate::currentDate();
    const qint64 id = addDraft(m_db, QStringLiteral("ENTW-000040"));
    addLine(m_db, id, 1, 10000);
    // Set to today while still a draft, so that the invoice falls into the month evaluated below.
    mustExec(m_db, QStringLiteral("UPDATE tl_invoices SET invoice_date=?, service_date=? WHERE id=?"),
             {today.toString(Qt::ISODate), today.toString(Qt::ISODate), id});
    issue(m_db, id, QStringLiteral("RE-2026-000040"));
    {
        // The inner block closes the dialog before the cancellation starts.
        TlPaymentManagerDialog dialog(m_db.connectionName(), id);
        book(dialog, 119.0);
        markRow(dialog, 0);
        reverse(dialog, QStringLiteral("Betrag falsch erfasst"));
        QCOMPARE(dialog.paidCents(), qint64(0));
    }
    // Unpaid again, so it can be cancelled; past the numbers the fixture wrote without the counter.
    mustExec(m_db,
             QStringLiteral("INSERT OR REPLACE INTO tl_invoice_counters(year,last_number) VALUES(?,100)"),
             {today.year()});
    // The cancellation asks for a reason and then for a yes, in that order.
    TlPrompt::queueAnswer(QStringLiteral("Doppelt ausgestellt"));
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    qint64 cancellationId = 0;
    QString number;
    QVERIFY2(issueCancellationInvoice(nullptr, m_db, id, &cancellationId, &number),
             qPrintable(TlTest::shownPrompts().join(QLatin1Char('\n'))));
    QVERIFY(cancellationId > 0);
    // The month of it all nets to nothing on either basis, and stays exportable.
    QVERIFY(createIncomingSchema(m_db));
    const auto [start, end] = taxPeriodBounds(TaxPeriodMonth, today);
    // By accrual the cancellation offsets the invoice, and by cash the reversal offsets the
    // payment. On a net of 10000 that is 1900 of tax less 1900 either way.
    for (TaxBasis basis : {TaxBasis::Accrual, TaxBasis::Cash}) {
        const TaxEvaluation evaluation = evaluateTax(m_db, basis, start, end);
        QVERIFY2(evaluation.dataErrors.isEmpty(), qPrintable(evaluation.dataErrors.join(QLatin1Char('\n'))));
        QCOMPARE(evaluation.outputTax, qint64(0));
        // With entries present, the 0 above is the result of netting and not of an empty period.
        QVERIFY(!evaluation.details.isEmpty());
        QVERIFY(evaluation.exportAllowed);
    }
}

void TestPaymentDialog::vanishedInvoice()
{
    // No invoice has this id. The constructor warns once and leaves the header and the table
    // empty.
    TlPaymentManagerDialog dialog(m_db.connectionName(), 999);
    QCOMPARE(TlTest::shownPrompts(), QStringList({"warning|Zahlungen|Rechnung nicht gefunden."}));
    QVERIFY(dialog.headerLabel()->text().isEmpty());
    QCOMPARE(dialog.paymentsTable()->rowCount(), 0);
    QVERIFY(dialog.bookButton()->isEnabled());
    TlPrompt::clearShown();
    book(dialog, 10.0);
    // The book button is still enabled here, so it is the booking step that refuses an id without
    // an issued invoice.
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Zahlung"),
                             QStringLiteral("Nur ausgestellte Rechnungen sind buchbar.")));
}

void TestPaymentDialog::invoicePageOpensTheDialog_data()
{
    // The prompt column holds kind, title and text joined by bars. An opened dialog is recorded
    // the same way, with an empty text.
    QTest::addColumn<QString>("number"); // invoice number or draft code in the list; empty: nothing marked
    QTest::addColumn<QString>("prompt");
    QTest::newRow("nothing marked") << ""
                                    << "information|Zahlungen|Bitte zuerst eine Rechnung markieren.";
    // ENTWURF is a marker of this test, not a number in the list: the test body turns it into the
    // row with draft code ENTW-000001.
    QTest::newRow("draft")
        << "ENTWURF"
        << "information|Zahlungen|Zahlungen können erst nach endgültiger Ausstellung erfasst "
           "werden.";
    QTest::newRow("issued") << "RE-2026-000001"
                            << "dialog|Zahlungseingänge und offene Posten|";
    // Cancelled and settled documents still show their bookings.
    QTest::newRow("cancelled") << "RE-2026-000002"
                               << "dialog|Zahlungseingänge und offene Posten|";
}

void TestPaymentDialog::invoicePageOpensTheDialog()
{
    QFETCH(QString, number);
    QFETCH(QString, prompt);
    InvoiceManagerWidget page(m_db);
    QTableWidget *list = page.invoiceTable();
    if (number == QLatin1String("ENTWURF")) {
        // Searched by the draft code in column 0, while issued invoices are found by their number
        // in column 1.
        for (int row = 0; row < list->rowCount(); ++row)
            if (list->item(row, 0) && list->item(row, 0)->text() == QStringLiteral("ENTW-000001"))
                list->setCurrentCell(row, 3);
        // Makes sure a row is marked, otherwise the test would check the wrong prompt.
        QVERIFY(list->currentRow() >= 0);
    } else if (!number.isEmpty()) {
        list->setCurrentCell(rowOfNumber(list, number), 3);
    } else {
        list->setCurrentCell(-1, -1);
    }
    openInvoicePayments(&page);
    // The whole list is compared, so a second message beside the expected one fails as well.
    QCOMPARE(TlTest::shownPrompts(), QStringList({prompt}));
}

void TestPaymentDialog::invoicePageStateAfterTheDialog()
{
    // Due ten days from now, so the state starts as open and not as overdue on whatever day the
    // test runs.
    const qint64 id =
        addDraft(m_db, QStringLiteral("ENTW-000030"), 0, QStringLiteral("Rechnung"),
                 QDate::currentDate().addDays(10).toString(Qt::ISODate), QStringLiteral("Zukunft"));
    addLine(m_db, id, 1, 10000);
    issue(m_db, id, QStringLiteral("RE-2026-000030"));
    InvoiceManagerWidget page(m_db);
    QTableWidget *list = page.invoiceTable();
    // Searches the row on each call, because the list is reloaded after the dialog and a kept row
    // or item could be out of date.
    const auto cell = [&](int column) {
        return list->item(rowOfNumber(list, QStringLiteral("RE-2026-000030")), column)->text();
    };
    list->setCurrentCell(rowOfNumber(list, QStringLiteral("RE-2026-000030")), 3);
    QCOMPARE(cell(4), QStringLiteral("Offen"));

    double euros = 19.0;
    // Called when the page opens a dialog. It holds euros by reference, so changing the variable
    // between two clicks changes the amount booked. It returns Rejected, and the list must be
    // reloaded all the same.
    TlPrompt::setDialogHandler([&euros](QDialog *opened) {
        if (auto *dialog = dynamic_cast<TlPaymentManagerDialog *>(opened))
            book(*dialog, euros);
        return int(QDialog::Rejected);
    });
    QPushButton *payments = TlTest::buttonByText(&page, QStringLiteral("Zahlungen"));
    payments->click();
    // Reloaded whatever the dialog's result, the same row still marked.
    QCOMPARE(list->currentRow(), rowOfNumber(list, QStringLiteral("RE-2026-000030")));
    // 19 of 119,00 € paid makes it partly paid with 100,00 € open; the second click pays exactly
    // that rest.
    QCOMPARE(cell(4), QStringLiteral("Teilbezahlt"));
    QCOMPARE(cell(8), QStringLiteral("100,00 €"));

    euros = 100.0;
    payments->click();
    QCOMPARE(cell(4), QStringLiteral("Bezahlt"));
    QCOMPARE(cell(8), QStringLiteral("0,00 €"));
    // The handler refers to a local variable, so it is removed before that variable goes out of
    // scope.
    TlPrompt::setDialogHandler(nullptr);
    for (const TlPrompt::Shown &shown : TlPrompt::shown())
        QVERIFY2(shown.kind != QLatin1String("warning"), qPrintable(shown.text));
}

// Runs partial payment, full payment and reversal through the page on the demo data instead of the
// fixture. No fixed amounts are known here, so the gross is read from the dialog and the rest is
// worked out from it.
void TestPaymentDialog::seededDatabaseRoad()
{
    QSqlDatabase db = freshDatabase(QStringLiteral("payment_dialog_seeded"));
    QString error;
    QVERIFY2(seedInvoiceDemoData(db, QDate::currentDate(), &error), qPrintable(error));
    InvoiceManagerWidget page(db);
    QTableWidget *list = page.invoiceTable();
    // An ordinary invoice that is not yet due and has nothing paid.
    int row = -1;
    // Stops at the first row that is open and has a number; an empty number is skipped as not yet
    // issued.
    for (int candidate = 0; candidate < list->rowCount() && row < 0; ++candidate)
        if (list->item(candidate, 4)->text() == QLatin1String("Offen") &&
            !list->item(candidate, 1)->text().isEmpty())
            row = candidate;
    QVERIFY(row >= 0);
    // The number is kept instead of the row, since each reload may move the invoice.
    const QString number = list->item(row, 1)->text();
    const auto state = [&] { return list->item(rowOfNumber(list, number), 4)->text(); };
    list->setCurrentCell(row, 3);

    // What the handler does in the opened dialog. It is exchanged before each click, while the
    // handler itself stays installed and calls whatever is set.
    std::function<void(TlPaymentManagerDialog &)> step;
    TlPrompt::setDialogHandler([&step](QDialog *opened) {
        if (auto *dialog = dynamic_cast<TlPaymentManagerDialog *>(opened))
            step(*dialog);
        return int(QDialog::Accepted);
    });
    qint64 gross = 0;
    step = [&gross](TlPaymentManagerDialog &dialog) {
        gross = dialog.grossCents();
        book(dialog, 10.0);
    };
    TlTest::buttonByText(&page, QStringLiteral("Zahlungen"))->click();
    QCOMPARE(state(), QStringLiteral("Teilbezahlt"));
    // More than 1000 cents gross means the 10,00 € were a part payment, as the state claims.
    QVERIFY(gross > 1000);

    // The box's maximum is the open rest, so this pays the invoice off.
    step = [](TlPaymentManagerDialog &dialog) { book(dialog, dialog.amountBox()->maximum()); };
    TlTest::buttonByText(&page, QStringLiteral("Zahlungen"))->click();
    QCOMPARE(state(), QStringLiteral("Bezahlt"));

    step = [](TlPaymentManagerDialog &dialog) {
        // The last row is the payment of the rest, booked after the 10,00 €. Undoing it brings the
        // invoice back to partly paid.
        markRow(dialog, dialog.paymentsTable()->rowCount() - 1);
        reverse(dialog, QStringLiteral("Rest doppelt erfasst"));
    };
    TlTest::buttonByText(&page, QStringLiteral("Zahlungen"))->click();
    TlPrompt::setDialogHandler(nullptr);
    QCOMPARE(state(), QStringLiteral("Teilbezahlt"));
    InvoicePaymentSummary summary;
    // Asks the page for its selected invoice, so this also relies on the row still being marked
    // after three reloads.
    QVERIFY(loadInvoicePaymentSummary(db, selectedInvoiceId(&page), &summary, &error));
    // Of the two payments just the first 10,00 € remain, so 1000 cents are paid and the gross less
    // 1000 is open.
    QCOMPARE(summary.paidCents, qint64(1000));
    QCOMPARE(summary.openCents, gross - 1000);
    for (const TlPrompt::Shown &shown : TlPrompt::shown())
        QVERIFY2(shown.kind != QLatin1String("warning"), qPrintable(shown.text));
}

TL_TEST_MAIN(TestPaymentDialog)
#include "tst_payment_dialog.moc"
