/*
 * Exercises the incoming invoices page, its receipt opening and its payment booking against a real
 * SQLite database, without a user at the screen. A test writes invoices with plain SQL, then
 * builds the widget, which reads them on construction, and compares cell texts, labels and column
 * widths. Payments go through the record functions directly or through the dialog, which a handler
 * lambda operates in place of a person. Results are then read back from the tables, the list of
 * shown prompts and the list of opened URLs. All of these have to start empty, so the setup before
 * each run matters as much as the checks.
 */
#include "core/prompt.h"
#include "incoming/incoming_payments.h"
#include "incoming/ui/incoming_invoices_widget.h"
#include "incoming/ui/incoming_payments_dialog.h"
#include "tests/payments/tax_fixture.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

using InvoiceFixture::mustExec;

namespace {

// Inserts one invoice and returns its row id. VAT is taken out of the gross amount at 19 % in
// whole cents: 11900 gives 1900 VAT and 10000 net, while 100 gives 15 and 85 because the division
// truncates. Net is gross minus VAT, so both always add up to gross. The default supplier id is a
// null variant and is stored as NULL, meaning no linked partner.
qint64 addIncoming(QSqlDatabase db, const QString &number, const QString &date, const QString &due,
                   qint64 gross, const QVariant &supplierId = QVariant(QMetaType::fromType<qlonglong>()),
                   const QString &filePath = QString())
{
    // paid and paid_date are not listed, so a new invoice starts with the column defaults. Null
    // strings for due date and file path are turned into empty ones, since a null QString would be
    // bound as NULL.
    mustExec(db,
             QStringLiteral("INSERT INTO tl_incoming_invoices(supplier_name,supplier_id,invoice_number,"
                            "invoice_date,due_date,net_cents,vat_rate_bp,vat_cents,gross_cents,file_path) "
                            "VALUES('Holz Brandt',?,?,?,?,?,1900,?,?,?)"),
             {supplierId, number, date, due.isNull() ? QStringLiteral("") : due, gross - gross * 19 / 119,
              gross * 19 / 119, gross, filePath.isNull() ? QStringLiteral("") : filePath});
    // last_insert_rowid() belongs to the connection, so it has to be asked on the same one, before
    // another insert.
    return TlTest::scalar(db, QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
}

// Books through the production function, so the amount must be above zero and within the open
// rest. A failed check marks the running test as failed but returns only from this helper.
void pay(QSqlDatabase db, qint64 id, qint64 cents)
{
    const IncomingPaymentResult result =
        addIncomingPaymentRecord(db, id, QDate(2024, 6, 1), cents, QStringLiteral("  "));
    QVERIFY2(result.ok, qPrintable(result.text));
}

// A cell without an item reads as an empty string, so it compares equal to a cell with empty text.
QStringList rowTexts(QTableWidget *table, int row)
{
    QStringList cells;
    for (int column = 0; column < table->columnCount(); ++column)
        cells << (table->item(row, column) ? table->item(row, column)->text() : QString());
    return cells;
}

// Finds a row by the invoice number in column 1, which must have an item in the rows searched.
// With -1 for a number that is absent, rowTexts() yields only empty strings and the comparison
// fails instead of crashing.
int rowOf(TlIncomingInvoicesWidget &page, const QString &number)
{
    for (int row = 0; row < page.table->rowCount(); ++row)
        if (page.table->item(row, 1)->text() == number)
            return row;
    return -1;
}

// Joins flag and date into one string, such as "1 2024-02-03". In SQL a NULL date would make the
// whole result NULL, so an expected "0 " also proves that paid_date is an empty string.
QString paidState(QSqlDatabase db, qint64 id)
{
    return TlTest::scalar(
               db,
               QStringLiteral("SELECT paid||' '||paid_date FROM tl_incoming_invoices WHERE id=%1").arg(id))
        .toString();
}

} // namespace

// Qt Test runs the private slots as tests, calls init() before each test function and again before
// each data row, and pairs a slot ending in _data with the test of the same name.
class TestIncomingPage : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void tableStates();
    void summaryPeriods_data();
    void summaryPeriods();
    void columnFitting();
    void receiptRule_data();
    void receiptRule();
    void paymentsUpToTheRest();
    void paymentsDialog();
    void enterInThePaymentFieldsBooksNothing();

private:
    QSqlDatabase m_db;
    // Raised before use, so the databases are named incoming_1, incoming_2 and so on, and no run
    // meets the rows of an earlier one.
    int m_round = 0;
};

void TestIncomingPage::init()
{
    TlTest::resetPrompts();
    // Handlers capture locals of their test by reference, so one left installed would point at a
    // dead stack frame in the next test.
    TlPrompt::setDialogHandler({});
    TlDesktop::setTestMode(true);
    TlDesktop::clearOpened();
    m_db = TaxFixture::freshDatabase(QStringLiteral("incoming_%1").arg(++m_round));
}

void TestIncomingPage::tableStates()
{
    // Far enough back to be overdue on whatever day the test runs. The paid invoice gets the same
    // date, which shows that "Bezahlt" suppresses the overdue mark.
    const QString past = QStringLiteral("2000-01-31");
    const qint64 open = addIncoming(m_db, QStringLiteral("OPEN"), QStringLiteral("2024-01-01"), past, 11900);
    const qint64 part = addIncoming(m_db, QStringLiteral("PART"), QStringLiteral("2024-01-01"), past, 11900);
    const qint64 full =
        addIncoming(m_db, QStringLiteral("FULL"), QStringLiteral("2024-02-01"), past, 11900, 1);
    // A partner row that is gone since (older data, kept without the check).
    mustExec(m_db, QStringLiteral("PRAGMA foreign_keys=OFF"));
    // One row for several fallbacks: partner 99 does not exist, the due date cannot be parsed and
    // is shown empty, and a gross amount of zero counts as paid without a payment. Foreign keys
    // must be off here or the insert would be rejected.
    addIncoming(m_db, QStringLiteral("ZERO"), QStringLiteral("2023-12-01"), QStringLiteral("kaputt"), 0, 99,
                QStringLiteral("irgendwo/beleg.pdf"));
    mustExec(m_db, QStringLiteral("PRAGMA foreign_keys=ON"));
    Q_UNUSED(open);
    pay(m_db, part, 4000);
    pay(m_db, full, 11900);

    // Built only after the payments are booked, because nothing reloads the page in this test.
    TlIncomingInvoicesWidget page(m_db);
    QVERIFY(page.schemaReady);
    QCOMPARE(page.table->rowCount(), 4);
    // Newest first, the higher id first on the same date.
    QCOMPARE(page.table->item(0, 1)->text(), QStringLiteral("FULL"));
    QCOMPARE(page.table->item(1, 1)->text(), QStringLiteral("PART"));
    QCOMPARE(page.table->item(2, 1)->text(), QStringLiteral("OPEN"));
    // mid(2) skips name and number, leaving dates, net, VAT, gross, paid, rest, status and
    // receipt.
    QCOMPARE(rowTexts(page.table, rowOf(page, QStringLiteral("OPEN"))).mid(2),
             (QStringList{"01.01.2024", "31.01.2000", "100,00 €", "19,00 €", "119,00 €", "0,00 €", "119,00 €",
                          "Offen · Überfällig", "—"}));
    QCOMPARE(rowTexts(page.table, rowOf(page, QStringLiteral("PART"))).mid(7),
             (QStringList{"40,00 €", "79,00 €", "Teilbezahlt · Überfällig", "—"}));
    // The linked partner's current name; a gone partner falls back to the stored name.
    QCOMPARE(rowTexts(page.table, 0).mid(8, 2), (QStringList{"0,00 €", "Bezahlt"}));
    QCOMPARE(page.table->item(0, 0)->text(), QStringLiteral("Kunde Eins"));
    QCOMPARE(rowTexts(page.table, 3),
             (QStringList{"Holz Brandt", "ZERO", "01.12.2023", "", "0,00 €", "0,00 €", "0,00 €", "0,00 €",
                          "0,00 €", "Bezahlt", "Vorhanden"}));

    QCOMPARE(page.selectedRowId(), -1);
    page.table->setCurrentCell(1, 3);
    // The selection maps to the database id rather than the row index, and any cell of the row
    // will do.
    QCOMPARE(page.selectedRowId(), int(part));
    // "Beleg öffnen" on a relative path outside the receipts folder finds nothing.
    page.table->setCurrentCell(3, 0);
    page.openReceiptFile();
    QVERIFY(
        TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Beleg"),
                         QStringLiteral("Zu diesem Eintrag ist keine erreichbare Belegdatei hinterlegt.")));
    QVERIFY(TlDesktop::openedUrls().isEmpty());
}

// kind is the index in the period box. Around 20 August 2024 the month holds only 15 August, the
// quarter adds 1 July and 30 September, and the year adds 1 January. The neighbouring days
// 2023-12-31 and 2025-01-01 must stay out of all three.
void TestIncomingPage::summaryPeriods_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("summary");
    QTest::newRow("month") << 0 << "1 Belege  |  Netto: 100,00 €  |  Vorsteuer: 19,00 €  |  Brutto: 119,00 €";
    QTest::newRow("quarter") << 1
                             << "3 Belege  |  Netto: 300,00 €  |  Vorsteuer: 57,00 €  |  Brutto: 357,00 €";
    QTest::newRow("year") << 2 << "4 Belege  |  Netto: 400,00 €  |  Vorsteuer: 76,00 €  |  Brutto: 476,00 €";
}

void TestIncomingPage::summaryPeriods()
{
    QFETCH(int, kind);
    QFETCH(QString, summary);
    for (const char *date :
         {"2024-07-01", "2024-08-15", "2024-09-30", "2024-01-01", "2023-12-31", "2025-01-01"})
        addIncoming(m_db, QString::fromLatin1(date), QString::fromLatin1(date), QString(), 11900);
    // Belongs to the July invoice, the first row of the fresh database. The expected totals for
    // quarter and year still contain its full 119,00 €, so payments must not reduce the summary.
    mustExec(m_db, QStringLiteral("INSERT INTO tl_incoming_payments(invoice_id,paid_on,amount_cents) "
                                  "VALUES(1,'2024-07-02',100)"));
    TlIncomingInvoicesWidget page(m_db);
    // A day in the middle of the period, so the page has to work out the bounds itself. No reload
    // is called: the label must follow the two controls.
    page.periodDate->setDate(QDate(2024, 8, 20));
    page.periodBox->setCurrentIndex(kind);
    QCOMPARE(page.summaryLabel->text(), summary);
}

void TestIncomingPage::columnFitting()
{
    TlIncomingInvoicesWidget page(m_db);
    page.table->viewport()->resize(1000, 300);
    page.fitIncomingColumns();
    // These widths add up to 1131, more than the 1000 pixels available, so the columns keep their
    // base width instead of shrinking.
    const QList<int> base = {175, 112, 120, 88, 84, 91, 88, 88, 103, 116, 66};
    for (int column = 0; column < 11; ++column)
        QCOMPARE(page.table->columnWidth(column), base.at(column));
    page.table->viewport()->resize(1400, 300);
    page.fitIncomingColumns();
    // At 1400 pixels there are 269 to spare. The columns checked here take 105 + 90 + 65 + 7 = 267
    // of them, and the receipt column does not grow.
    QCOMPARE(page.table->columnWidth(0), 175 + 105);
    QCOMPARE(page.table->columnWidth(1), 112 + 90);
    QCOMPARE(page.table->columnWidth(2), 120 + 65);
    QCOMPARE(page.table->columnWidth(9), 116 + 7);
    QCOMPARE(page.table->columnWidth(10), 66);
}

// Only the last suffix decides, regardless of case: scan.JPEG opens, while beleg.pdf.sh counts as
// sh and is refused.
void TestIncomingPage::receiptRule_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("opened");
    QTest::newRow("pdf") << "rechnung.pdf" << true;
    QTest::newRow("upper JPEG") << "scan.JPEG" << true;
    QTest::newRow("xml") << "xrechnung.xml" << true;
    QTest::newRow("webp") << "foto.webp" << true;
    QTest::newRow("desktop entry") << "start.desktop" << false;
    QTest::newRow("script") << "beleg.pdf.sh" << false;
    QTest::newRow("no suffix") << "beleg" << false;
}

void TestIncomingPage::receiptRule()
{
    QFETCH(QString, name);
    QFETCH(bool, opened);
    const QString path = TlTest::environmentRoot() + QLatin1Char('/') + name;
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file really exists, so a refusal comes from its name and not from a missing file. Its
    // content is no valid document of any listed type, so the content plays no part either.
    file.write("x");
    file.close();
    addIncoming(m_db, QStringLiteral("E-1"), QStringLiteral("2024-01-01"), QString(), 100, {}, path);
    TlIncomingInvoicesWidget page(m_db);
    page.table->setCurrentCell(0, 0);
    page.openReceiptFile();
    // The list grows with each opened file, so this exact count relies on init() having cleared it
    // for the current data row.
    QCOMPARE(TlDesktop::openedUrls().size(), opened ? 1 : 0);
    if (opened)
        QCOMPARE(TlDesktop::openedUrls().first().toLocalFile(), path);
    else
        QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Beleg")));
}

void TestIncomingPage::paymentsUpToTheRest()
{
    const qint64 id =
        addIncoming(m_db, QStringLiteral("E-1"), QStringLiteral("2024-01-01"), QString(), 11900);
    IncomingPaymentResult first =
        addIncomingPaymentRecord(m_db, id, QDate(2024, 2, 1), 4000, QStringLiteral(" bar "));
    QVERIFY(first.ok && first.paymentId > 0);
    // A part payment already sets paid_date, while paid stays 0 until the rest is gone.
    QCOMPARE(paidState(m_db, id), QStringLiteral("0 2024-02-01"));
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT note FROM tl_incoming_payments")).toString(),
             QStringLiteral("bar"));

    // One cent above the fresh rest is refused and books nothing.
    const IncomingPaymentResult over = addIncomingPaymentRecord(m_db, id, QDate(2024, 2, 2), 7901, QString());
    QVERIFY(!over.ok);
    QCOMPARE(over.title, QStringLiteral("Zahlung"));
    QCOMPARE(over.text, QStringLiteral("Der Betrag muss größer als null sein und darf den offenen Rest nicht "
                                       "überschreiten."));
    // Zero and an unknown invoice id are refused as well, and the count below still finds only the
    // first payment.
    QVERIFY(!addIncomingPaymentRecord(m_db, id, QDate(2024, 2, 2), 0, QString()).ok);
    QVERIFY(!addIncomingPaymentRecord(m_db, 999, QDate(2024, 2, 2), 1, QString()).ok);
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM tl_incoming_payments")).toInt(), 1);

    // Exactly the rest, 11900 - 4000 = 7900, is accepted and turns the invoice to paid, with the
    // date of this last payment.
    const IncomingPaymentResult rest = addIncomingPaymentRecord(m_db, id, QDate(2024, 2, 3), 7900, QString());
    QVERIFY(rest.ok);
    QCOMPARE(paidState(m_db, id), QStringLiteral("1 2024-02-03"));

    // Deleting recalculates the invoice from what is left: the flag drops and the date falls back
    // to that of the first payment.
    QVERIFY(deleteIncomingPaymentRecord(m_db, id, rest.paymentId).ok);
    QCOMPARE(paidState(m_db, id), QStringLiteral("0 2024-02-01"));
    // A payment of another invoice is not deleted through this one.
    const qint64 other =
        addIncoming(m_db, QStringLiteral("E-2"), QStringLiteral("2024-01-01"), QString(), 500);
    // The call reports ok even though nothing matches, so only the count shows that the payment
    // survived.
    QVERIFY(deleteIncomingPaymentRecord(m_db, other, first.paymentId).ok);
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM tl_incoming_payments")).toInt(), 1);
    QVERIFY(deleteIncomingPaymentRecord(m_db, id, first.paymentId).ok);
    QCOMPARE(paidState(m_db, id), QStringLiteral("0 "));
}

void TestIncomingPage::paymentsDialog()
{
    const qint64 id =
        addIncoming(m_db, QStringLiteral("E-7"), QStringLiteral("2024-01-01"), QString(), 11900);
    TlIncomingInvoicesWidget page(m_db);
    QStringList summaries;
    // Runs in place of the dialog's event loop, inside manageIncomingPayments(), so the captured
    // locals are still alive. It collects the texts in summaries and leaves the comparison to the
    // test body.
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        auto *amount = dialog->findChild<QDoubleSpinBox *>();
        auto *save = TlTest::buttonByText(dialog, QStringLiteral("Zahlung speichern"));
        auto *remove = TlTest::buttonByText(dialog, QStringLiteral("Ausgewählte Zahlung löschen"));
        auto *summary = dialog->findChildren<QLabel *>().at(1);
        auto *table = dialog->findChild<QTableWidget *>();
        summaries << QString::number(amount->value(), 'f', 2) << summary->text();
        // Nothing is booked yet, so the delete button has to be disabled. Leaving early here makes
        // the later comparison fail, as entries are then missing.
        if (remove->isEnabled())
            return int(QDialog::Rejected);
        amount->setValue(40.0);
        save->click();
        // After saving, the amount field is filled with the new rest: 119.00 - 40.00 = 79.00.
        summaries << QString::number(amount->value(), 'f', 2) << summary->text();
        // One cent above the rest is refused by the dialog itself.
        amount->setValue(79.01);
        save->click();
        amount->setValue(79.0);
        save->click();
        // With a rest of zero both the save button and the amount field are locked, hence the two
        // "0" entries.
        summaries << QString::number(save->isEnabled()) << QString::number(amount->isEnabled());
        // Deleting the last payment (answer Yes) re-opens the rest.
        table->setCurrentCell(1, 0);
        // Queued before the click, because click() runs the whole deletion, its question included,
        // before it returns.
        TlPrompt::queueAnswer(int(QMessageBox::Yes));
        remove->click();
        summaries << summary->text() << QString::number(save->isEnabled());
        return int(QDialog::Accepted);
    });

    manageIncomingPayments(&page); // nothing selected: no dialog
    QVERIFY(summaries.isEmpty());
    page.table->setCurrentCell(0, 0);
    manageIncomingPayments(&page);
    QCOMPARE(summaries,
             (QStringList{
                 "119.00", "Rechnungsbetrag: 119,00 €    |    Bezahlt: 0,00 €    |    Offen: 119,00 €",
                 "79.00", "Rechnungsbetrag: 119,00 €    |    Bezahlt: 40,00 €    |    Offen: 79,00 €", "0",
                 "0", "Rechnungsbetrag: 119,00 €    |    Bezahlt: 40,00 €    |    Offen: 79,00 €", "1"}));
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Zahlungsbetrag"),
                             QStringLiteral("offenen Rest nicht überschreiten")));
    QVERIFY(TlTest::wasShown(QStringLiteral("question"), QStringLiteral("Zahlung löschen"),
                             QStringLiteral("Diese Zahlung wirklich löschen?")));
    // The page was reloaded after each change.
    QCOMPARE(page.table->item(0, 9)->text(), QStringLiteral("Teilbezahlt"));
    // The handler never touches the date field, so the remaining payment carries the dialog's
    // preset, today.
    QCOMPARE(paidState(m_db, id), QStringLiteral("0 ") + QDate::currentDate().toString(Qt::ISODate));

    // An invoice that is gone by now.
    mustExec(m_db, QStringLiteral("DELETE FROM tl_incoming_invoices"));
    page.table->setCurrentCell(0, 0);
    manageIncomingPayments(&page);
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Zahlungen"),
                             QStringLiteral("Rechnung nicht gefunden.")));
}

void TestIncomingPage::enterInThePaymentFieldsBooksNothing()
{
    addIncoming(m_db, QStringLiteral("E-8"), QStringLiteral("2024-01-01"), QString(), 11900);
    TlIncomingInvoicesWidget page(m_db);
    page.table->setCurrentCell(0, 0);
    int dialogs = 0;
    bool stayedOpen = false;
    // Failures inside the handler are passed on through dialogs and stayedOpen, since QVERIFY
    // returns without a value and cannot be used in a lambda that returns int.
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        // Any further dialog, the payment's own questions included, fails the test below.
        if (++dialogs > 1)
            return int(QDialog::Rejected);
        // Qt chooses a default button only when the dialog is shown.
        dialog->show();
        if (!QTest::qWaitForWindowExposed(dialog))
            return int(QDialog::Rejected);
        QLineEdit *note = nullptr;
        // Spin boxes and date fields contain line edits of their own, so the note field is picked
        // by its placeholder.
        for (QLineEdit *edit : dialog->findChildren<QLineEdit *>())
            if (edit->placeholderText() == QStringLiteral("z. B. Überweisung, Teilzahlung"))
                note = edit;
        auto *amount = dialog->findChild<QDoubleSpinBox *>();
        if (!note || !amount)
            return int(QDialog::Rejected);
        note->setFocus();
        QTest::keyClicks(note, QStringLiteral("Teilzahlung"));
        // In a QDialog, Return in a field normally clicks the default button, which here could
        // save a payment or close the dialog.
        QTest::keyClick(note, Qt::Key_Return);
        amount->setFocus();
        QTest::keyClick(amount, Qt::Key_Return);
        QCoreApplication::processEvents();
        // Read before hide(), which would make it false in either case.
        stayedOpen = dialog->isVisible();
        dialog->hide();
        return int(QDialog::Rejected);
    });
    manageIncomingPayments(&page);
    QCOMPARE(dialogs, 1);
    QVERIFY(stayedOpen);
    // The payments dialog itself is recorded with this prefix, so a warning or question raised by
    // Return would show up here.
    for (const QString &prompt : TlTest::shownPrompts())
        QVERIFY2(prompt.startsWith(QStringLiteral("dialog|")), qPrintable(prompt));
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM tl_incoming_payments")).toInt(), 0);
}

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included below
// it.
TL_TEST_MAIN(TestIncomingPage)
#include "tst_incoming_page.moc"
