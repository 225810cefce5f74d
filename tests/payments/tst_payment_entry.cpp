/*
 * Books single payments through the real dialogs against a fresh database and then compares the
 * prompts shown and the cents stored with what each data row expects. init() puts one outgoing and
 * one incoming invoice of the same date in place, and enterPayment() drives whichever dialog the
 * row names. Answers to message boxes are queued before the dialog runs, because the click that
 * books does not return until its questions are answered. Both tests run the same cases for the
 * two kinds of payment, so a difference in behaviour shows up as a failing row of one side.
 */
#include "core/prompt.h"
#include "incoming/ui/incoming_invoices_widget.h"
#include "incoming/ui/incoming_payments_dialog.h"
#include "payments/ui/payment_entry.h"
#include "payments/ui/payment_manager_dialog.h"
#include "tests/payments/tax_fixture.h"

#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace TaxFixture;

// What both payment dialogs ask and refuse before anything is booked: an unusual payment date and
// an amount the box could not take whole. Outgoing rows are driven through the payments dialog of
// an issued invoice, incoming ones through the incoming invoices page's payments dialog.
namespace {

// Read once at program start, so the data rows and the invoices made by init() count from the same
// day.
const QDate kToday = QDate::currentDate();
const QDate kInvoiceDate = kToday.addDays(-30);

// COALESCE turns the NULL that SUM gives for a table without rows into 0, so "nothing booked" can
// be compared as a number.
qint64 bookedCents(QSqlDatabase db, bool incoming)
{
    return TlTest::scalar(db, incoming ? QStringLiteral("SELECT COALESCE(SUM(amount_cents),0) FROM "
                                                        "tl_incoming_payments")
                                       : QStringLiteral("SELECT COALESCE(SUM(amount_cents),0) FROM "
                                                        "tl_invoice_payments"))
        .toLongLong();
}

// Runs one entry on the dialog of either kind: fill lets the test set date and amount, then the
// book button is clicked; again clicks it once more.
void enterPayment(QSqlDatabase db, bool incoming,
                  const std::function<void(QDateEdit *, TlAmountSpinBox *)> &fill, bool again = false)
{
    // The outgoing dialog is built directly and never run modally; its buttons work on the plain
    // object. The query takes the first invoice id, which is enough because init() issues just
    // one.
    if (!incoming) {
        const qint64 id = TlTest::scalar(db, QStringLiteral("SELECT id FROM tl_invoices")).toLongLong();
        TlPaymentManagerDialog dialog(db.connectionName(), id);
        fill(dialog.dateBox(), dialog.amountBox());
        QTest::mouseClick(dialog.bookButton(), Qt::LeftButton);
        if (again)
            QTest::mouseClick(dialog.bookButton(), Qt::LeftButton);
        return;
    }
    TlIncomingInvoicesWidget page(db);
    page.table->setCurrentCell(0, 0);
    // The incoming dialog is created inside manageIncomingPayments(), so the test reaches it only
    // through this handler, which has to be set before that call. Its fields have no accessors
    // here and are found by type.
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        fill(dialog->findChild<QDateEdit *>(), dialog->findChild<TlAmountSpinBox *>());
        QPushButton *save = TlTest::buttonByText(dialog, QStringLiteral("Zahlung speichern"));
        QTest::mouseClick(save, Qt::LeftButton);
        if (again)
            QTest::mouseClick(save, Qt::LeftButton);
        return int(QDialog::Accepted);
    });
    manageIncomingPayments(&page);
    // The handler captures fill and again by reference, so it must not stay installed once this
    // function has returned.
    TlPrompt::setDialogHandler({});
}

} // namespace

class TestPaymentEntry : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void dateQuestion_data();
    void dateQuestion();
    void droppedKeysAreNamed_data();
    void droppedKeysAreNamed();

private:
    // Replaced by init() before each data row, so no booking of one row counts in the sum of the
    // next.
    QSqlDatabase m_db;
    int m_round = 0;
};

// Qt Test calls this before each data row, not just once per test function. Clearing the prompts
// also matters for answers that a row queued but did not use.
void TestPaymentEntry::init()
{
    TlTest::resetPrompts();
    TlPrompt::setDialogHandler({});
    // The counter gives each round a database name of its own.
    m_db = freshDatabase(QStringLiteral("payment_entry_%1").arg(++m_round));
    const QString invoiceDate = kInvoiceDate.toString(Qt::ISODate);
    invoice(m_db, QStringLiteral("R-1"), QStringLiteral("Rechnung"), invoiceDate, invoiceDate, {{10000}});
    incoming(m_db, QStringLiteral("E-1"), invoiceDate, 10000, 1900);
}

void TestPaymentEntry::dateQuestion_data()
{
    QTest::addColumn<bool>("incoming");
    QTest::addColumn<QDate>("paid");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("question"); // empty: none asked
    QTest::addColumn<bool>("booked");
    // The expected texts carry the date in the German form, while the database check further down
    // uses the ISO form.
    const QString before = QStringLiteral("Zahlungsdatum %1 liegt vor dem Rechnungsdatum. Trotzdem buchen?")
                               .arg(kInvoiceDate.addDays(-1).toString(QStringLiteral("dd.MM.yyyy")));
    const QString ahead = QStringLiteral("Zahlungsdatum %1 liegt in der Zukunft. Trotzdem buchen?")
                              .arg(kToday.addDays(1).toString(QStringLiteral("dd.MM.yyyy")));
    // Each side gets six rows: one day before the invoice and one day after today, both answered
    // with No and with Yes, and the two limits themselves. The invoice date and today are still
    // ordinary dates and raise no question.
    for (bool incoming : {false, true}) {
        const char *side = incoming ? "incoming" : "outgoing";
        QTest::addRow("%s, before the invoice, no", side)
            << incoming << kInvoiceDate.addDays(-1) << int(QMessageBox::No) << before << false;
        QTest::addRow("%s, before the invoice, yes", side)
            << incoming << kInvoiceDate.addDays(-1) << int(QMessageBox::Yes) << before << true;
        QTest::addRow("%s, tomorrow, no", side)
            << incoming << kToday.addDays(1) << int(QMessageBox::No) << ahead << false;
        QTest::addRow("%s, tomorrow, yes", side)
            << incoming << kToday.addDays(1) << int(QMessageBox::Yes) << ahead << true;
        QTest::addRow("%s, on the invoice date", side)
            << incoming << kInvoiceDate << int(QMessageBox::Yes) << QString() << true;
        QTest::addRow("%s, today", side) << incoming << kToday << int(QMessageBox::Yes) << QString() << true;
    }
}

void TestPaymentEntry::dateQuestion()
{
    QFETCH(bool, incoming);
    QFETCH(QDate, paid);
    QFETCH(int, answer);
    QFETCH(QString, question);
    QFETCH(bool, booked);
    // Answers are used up in order, so the one for the date question has to be queued ahead of the
    // one for the booking question. Queued for a row without a date question, a No would land on
    // the wrong prompt.
    if (!question.isEmpty())
        TlPrompt::queueAnswer(answer);
    // The outgoing dialog then asks its own booking question.
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    enterPayment(m_db, incoming, [&](QDateEdit *date, TlAmountSpinBox *amount) {
        date->setDate(paid);
        amount->setValue(50.0);
    });
    // Only prompts with this title are collected, as the outgoing dialog shows others too.
    // Comparing the whole list also proves that the date question came once and not twice.
    QStringList dateQuestions;
    for (const TlPrompt::Shown &shown : TlPrompt::shown())
        if (shown.title == QLatin1String("Zahlungsdatum"))
            dateQuestions << shown.kind + QLatin1Char('|') + shown.text;
    QCOMPARE(dateQuestions,
             question.isEmpty() ? QStringList() : QStringList{QStringLiteral("question|") + question});
    // The 50.0 typed above are 5000 cents; after a No the table must still be empty.
    QCOMPARE(bookedCents(m_db, incoming), booked ? qint64(5000) : qint64(0));
    if (booked && !incoming)
        QCOMPARE(
            TlTest::scalar(m_db, QStringLiteral("SELECT payment_date FROM tl_invoice_payments")).toString(),
            paid.toString(Qt::ISODate));
}

// The expected cents follow the keys the box accepts. "5x0" loses the x and leaves 50, that is
// 5000 cents; "100,50" goes in whole as 10050 and must not raise a warning.
void TestPaymentEntry::droppedKeysAreNamed_data()
{
    QTest::addColumn<bool>("incoming");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<qint64>("cents"); // what the field holds and a second click books
    for (bool incoming : {false, true}) {
        const char *side = incoming ? "incoming" : "outgoing";
        // The box takes "1,23" and drops the rest.
        QTest::addRow("%s, English notation", side) << incoming << "1,234.50" << true << qint64(123);
        QTest::addRow("%s, letters", side) << incoming << "5x0" << true << qint64(5000);
        QTest::addRow("%s, German notation", side) << incoming << "100,50" << false << qint64(10050);
    }
}

void TestPaymentEntry::droppedKeysAreNamed()
{
    QFETCH(bool, incoming);
    QFETCH(QString, typed);
    QFETCH(bool, dropped);
    QFETCH(qint64, cents);
    // One Yes is enough for the outgoing dialog's booking question; a spare answer is cleared by
    // the next init().
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    // No row expects -1, so the comparison fails if the fill step never ran.
    qint64 shownCents = -1;
    enterPayment(
        m_db, incoming,
        [&](QDateEdit *, TlAmountSpinBox *amount) {
            // Selecting everything first makes the typed keys replace the amount already in the
            // box instead of adding to it.
            amount->selectAll();
            QTest::keyClicks(amount, typed);
            shownCents = hundredthsFromDecimal(amount->value());
        },
        dropped);
    QCOMPARE(shownCents, cents);
    const QString title = incoming ? QStringLiteral("Zahlungsbetrag") : QStringLiteral("Zahlung");
    const QString warning = QStringLiteral("Nicht alle eingegebenen Zeichen konnten in das Betragsfeld "
                                           "übernommen werden; es enthält jetzt %1.")
                                .arg(formatCentsDe(cents));
    QCOMPARE(TlTest::wasShown(QStringLiteral("warning"), title, warning), dropped);
    // Nothing booked before the warning; after it, a second click books what the field shows.
    QCOMPARE(bookedCents(m_db, incoming), cents);
    if (!dropped || incoming)
        return;
    // Exactly two prompts mean that the first click ended with the warning and asked no booking
    // question, and that the second click did not warn again. The question must name the amount in
    // the box, not the text typed.
    const QStringList prompts = TlTest::shownPrompts();
    QCOMPARE(prompts.size(), 2);
    QVERIFY(prompts.at(0).startsWith(QStringLiteral("warning|Zahlung|")));
    QVERIFY(prompts.at(1).startsWith(QStringLiteral("question|Zahlung buchen|") + formatCentsDe(cents)));
}

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included after it.
TL_TEST_MAIN(TestPaymentEntry)
#include "tst_payment_entry.moc"
