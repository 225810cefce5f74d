/*
 * Drives the invoice issue dialog from the invoice manager page, with a prompt seam standing in
 * for the user at dialogs and message boxes. init() gives a test its own database, company
 * profile, bank account and settings; the test then stores a draft, selects it in the page's table
 * and clicks the issue button. A handler has to be installed and answers queued before that click,
 * because the click runs the dialog and its boxes to the end. The checks afterwards read the
 * recorded boxes, the database, the table and the settings. The last test skips dialog and button
 * and calls the issuing step directly.
 */
#include "core/prompt.h"
#include "core/settings.h"
#include "masterdata/bank_accounts.h"
#include "masterdata/company_schema.h"
#include "sales/ui/invoice_manager_widget.h"
#include "sales/ui/issue_dialog.h"
#include "tests/sales/issue_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>

#include <functional>

using namespace IssueFixture;

namespace {

// Searches all descendants and needs both the object name and the widget type to match, otherwise
// the result is null. Apart from text(), the callers here dereference it unchecked, so a renamed
// widget crashes the test instead of failing a comparison.
template <typename T> T *field(QWidget *root, const char *name)
{
    return root->findChild<T *>(QLatin1String(name));
}

// The "<missing>" marker lets a lost line edit show up as a plain difference in a compared list,
// and keeps it apart from a field that exists but is empty.
QString text(QWidget *root, const char *name)
{
    QLineEdit *edit = field<QLineEdit>(root, name);
    return edit ? edit->text() : QStringLiteral("<missing>");
}

// click() works synchronously: the dialog's checks, and any boxes they show, are done when this
// returns, so a caller can read dialog->result() straight afterwards.
void clickOk(QDialog *dialog)
{
    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
}

// Runs the issue dialog through the prompt seam with the given steps; returns its result.
void onIssueDialog(std::function<void(QDialog *)> steps)
{
    // The steps are copied into the handler because it outlives this function. Locals that the
    // steps capture by reference must stay alive until the button click has returned; cleanup()
    // then removes the handler.
    TlPrompt::setDialogHandler([steps](QDialog *dialog) {
        // Another dialog opened on the way is rejected without running the steps, which would
        // otherwise look for fields it does not have.
        if (dialog->objectName() != QLatin1String(IssueDialogNames::Dialog))
            return int(QDialog::Rejected);
        steps(dialog);
        // This stays 0 (Rejected) unless one of the steps got the dialog accepted, so steps that
        // never press OK amount to a cancel.
        return dialog->result();
    });
}

// Finds a draft by its code in column 0, which stays there after issuing. Without a match the
// result is -1, and setCurrentCell() then leaves the table without a current row.
int rowOf(QTableWidget *table, const QString &draftCode)
{
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, 0) && table->item(row, 0)->text() == draftCode)
            return row;
    return -1;
}

// The message boxes shown so far; the seam records the issue dialog itself too.
QList<TlPrompt::Shown> boxes()
{
    QList<TlPrompt::Shown> list;
    for (const TlPrompt::Shown &shown : TlPrompt::shown())
        if (shown.kind != QLatin1String("dialog"))
            list << shown;
    return list;
}

// Gives "kind|title" in the order shown, so that comparing the whole list also catches an extra
// box, a missing one or a wrong order.
QStringList kindsAndTitles()
{
    QStringList list;
    for (const TlPrompt::Shown &shown : boxes())
        list << shown.kind + QLatin1Char('|') + shown.title;
    return list;
}

} // namespace

// QTest runs the private slots as tests, with init() before and cleanup() after each one, and for
// a data-driven test around each data row. The members therefore hold the state of the current run
// only, except m_run, which keeps counting.
class TestIssueDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { TlPrompt::setDialogHandler({}); }

    void issuesThroughTheDialog();
    void noKeepsTheDraft();
    void finalInvoiceDeductsTheTickedAdvance();
    void refusalsKeepTheDialogOpen();
    void preconditionsBeforeTheDialog();
    void withoutThePageNothingIsIssued_data();
    void withoutThePageNothingIsIssued();

private:
    QSqlDatabase m_db;
    qint64 m_partner = 0;
    // Makes the database name unique per run: dialog_1, dialog_2 and so on. Five plain tests and
    // three data rows bring a full run to dialog_8.
    int m_run = 0;
};

// Leaves the profile and the settings in disagreement, so that a prefilled field reveals its
// source. The VAT id is empty in the profile and set only in the settings; name and IBAN differ
// between the two stores.
void TestIssueDialog::init()
{
    TlTest::resetPrompts();
    m_db = freshDatabase(QStringLiteral("dialog_%1").arg(++m_run));
    QString error;
    QVERIFY2(ensureCompanySchema(m_db, &error), qPrintable(error));
    QVERIFY2(
        writeCompanyProfileValues(m_db,
                                  {{QStringLiteral("company_name"), QStringLiteral("Tischlerei Kranz GmbH")},
                                   {QStringLiteral("street"), QStringLiteral("Werkstattweg 12")},
                                   {QStringLiteral("postal_code"), QStringLiteral("99084")},
                                   {QStringLiteral("city"), QStringLiteral("Erfurt")},
                                   {QStringLiteral("tax_number"), QStringLiteral("151/123/45678")},
                                   {QStringLiteral("vat_id"), QString()}},
                                  nullptr, &error),
        qPrintable(error));
    QVERIFY2(saveBankAccount(m_db,
                             {-1, QStringLiteral("Commerzbank"), QString(),
                              QStringLiteral("DE89370400440532013000"), QStringLiteral("COBADEFFXXX"), true},
                             nullptr, &error),
             qPrintable(error));
    // Issuing an invoice writes the seller's values back to these settings, so they are set again
    // before each run. Otherwise noKeepsTheDraft() could find the name left by an earlier test
    // instead of "Alter Name".
    TlProfileSettings settings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"));
    settings.setValue(QStringLiteral("invoice/name"), QStringLiteral("Alter Name"));
    settings.setValue(QStringLiteral("invoice/vatId"), QStringLiteral("DE287654321"));
    settings.setValue(QStringLiteral("invoice/iban"), QStringLiteral("DE02120300000000202051"));
    m_partner = addPartner(m_db, QStringLiteral("Bäckerei Sommer"));
}

// Follows one draft all the way: prefilled fields, confirmation, number, stored terms, refreshed
// table and settings.
void TestIssueDialog::issuesThroughTheDialog()
{
    const QDate today = QDate::currentDate();
    const qint64 id = addAddressedDraft(m_db, QStringLiteral("ENTW-000001"), m_partner,
                                        today.addDays(14).toString(Qt::ISODate));
    // 100000 cents are 1.000,00 € net. With 19 % tax that makes 1.190,00 € gross, and the 2 %
    // Skonto entered below comes to 23,80 €; both amounts are checked further down.
    addLine(m_db, id, 1, 100000);
    InvoiceManagerWidget page(m_db);
    page.invoiceTable()->setCurrentCell(rowOf(page.invoiceTable(), QStringLiteral("ENTW-000001")), 1);

    QStringList prefilled;
    bool groupsAtStart = false;
    onIssueDialog([&](QDialog *dialog) {
        using namespace IssueDialogNames;
        prefilled << text(dialog, SellerName) << text(dialog, SellerStreet) << text(dialog, SellerZip)
                  << text(dialog, SellerCity) << text(dialog, SellerTaxId) << text(dialog, SellerVatId)
                  << text(dialog, SellerIban);
        // isHidden() tells whether the widget itself was hidden, whereas isVisible() would also
        // depend on its parents being on screen. The advance group has to be hidden at the start,
        // the domestic-customer box not.
        groupsAtStart = field<QGroupBox>(dialog, AdvanceGroup)->isHidden() &&
                        !field<QGroupBox>(dialog, XRechnungGroup)->isChecked() &&
                        !field<QCheckBox>(dialog, DomesticBusiness)->isHidden() &&
                        field<QDateEdit>(dialog, ServiceDate)->date() == today &&
                        field<QComboBox>(dialog, Kind)->currentText() == QLatin1String("Rechnung");
        field<QDoubleSpinBox>(dialog, SkontoPercent)->setValue(2.0);
        clickOk(dialog);
    });
    // Answers the confirmation, the first box after the dialog. Queued any later it would come too
    // late, since the click below returns only when everything is over.
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    TlTest::buttonByText(&page, QStringLiteral("Rechnung ausstellen"))->click();

    // Settings first, each replaced by a non-empty profile value; the IBAN of the default account.
    QCOMPARE(prefilled, (QStringList{"Tischlerei Kranz GmbH", "Werkstattweg 12", "99084", "Erfurt",
                                     "151/123/45678", "DE287654321", "DE89370400440532013000"}));
    QVERIFY(groupsAtStart);
    // The database is fresh, so the first number of the current year is due: RE-, the year and a
    // counter of six digits.
    const QString number = QStringLiteral("RE-%1-000001").arg(today.year());
    QCOMPARE(kindsAndTitles(), (QStringList{"warning|Rechnung verbindlich ausstellen",
                                            "information|Rechnung ausgestellt", "choice|PDF gespeichert"}));
    // The issued invoice is drawn into the invoices folder right away.
    QVERIFY(boxes().at(2).text.contains(QStringLiteral(".pdf")));
    QVERIFY(boxes().at(0).text.contains(QStringLiteral("Brutto: 1.190,00 €")));
    QVERIFY(boxes().at(1).text.startsWith(QStringLiteral("Rechnung ") + number +
                                          QStringLiteral(" wurde gespeichert")));
    QCOMPARE(status(m_db, id), QStringLiteral("Ausgestellt"));
    QVERIFY(TlTest::scalar(m_db, QStringLiteral("SELECT payment_terms FROM tl_invoices WHERE id=%1").arg(id))
                .toString()
                .contains(QStringLiteral("2,00 % Skonto (23,80 €)")));
    // The row is looked up again, as the list may have been rebuilt by issuing. Column 0 still
    // holds the draft code while column 1 now holds the invoice number.
    const int row = rowOf(page.invoiceTable(), QStringLiteral("ENTW-000001"));
    QVERIFY(row >= 0);
    QCOMPARE(page.invoiceTable()->item(row, 1)->text(), number);
    // The table words the state differently from the database: "Offen" here, "Ausgestellt" in the
    // stored row.
    QCOMPARE(page.invoiceTable()->item(row, 4)->text(), QStringLiteral("Offen"));
    TlProfileSettings settings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"));
    // The values from the dialog have replaced the older settings, "Alter Name" among them.
    QCOMPARE(settings.value(QStringLiteral("invoice/name")).toString(),
             QStringLiteral("Tischlerei Kranz GmbH"));
    QCOMPARE(settings.value(QStringLiteral("invoice/iban")).toString(),
             QStringLiteral("DE89370400440532013000"));
}

// OK closes the dialog, but the confirmation after it is declined. Status, number counter and
// settings must then all be as before.
void TestIssueDialog::noKeepsTheDraft()
{
    const qint64 id = addAddressedDraft(m_db, QStringLiteral("ENTW-000001"), m_partner,
                                        QDate::currentDate().addDays(14).toString(Qt::ISODate));
    addLine(m_db, id, 1, 100000);
    InvoiceManagerWidget page(m_db);
    page.invoiceTable()->setCurrentCell(rowOf(page.invoiceTable(), QStringLiteral("ENTW-000001")), 1);
    onIssueDialog([](QDialog *dialog) { clickOk(dialog); });
    // No answer queued: the box takes its default, which is No.
    TlTest::buttonByText(&page, QStringLiteral("Rechnung ausstellen"))->click();
    QCOMPARE(kindsAndTitles(), QStringList{"warning|Rechnung verbindlich ausstellen"});
    QCOMPARE(status(m_db, id), QStringLiteral("Entwurf"));
    // A declined issue uses up no number, so the year's sequence stays without a gap.
    QCOMPARE(counter(m_db, QDate::currentDate().year()), qint64(0));
    TlProfileSettings settings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"));
    QCOMPARE(settings.value(QStringLiteral("invoice/name")).toString(), QStringLiteral("Alter Name"));
}

void TestIssueDialog::finalInvoiceDeductsTheTickedAdvance()
{
    const QDate today = QDate::currentDate();
    const QString paidOn = today.addDays(-3).toString(Qt::ISODate);
    // 40000 cents net at 1900 basis points are 476,00 € gross, paid in full three days ago.
    const qint64 advance =
        addPaidAdvance(m_db, QStringLiteral("RE-2000-000001"), m_partner, 40000, 1900, paidOn);
    // The same amount, but only 100 cents of the 476,00 € are paid below. The advance list must
    // leave this invoice out, hence the expected count of 1.
    const qint64 partly =
        addPaidAdvance(m_db, QStringLiteral("RE-2000-000002"), m_partner, 40000, 1900, QString());
    pay(m_db, partly, 100, paidOn);
    const qint64 id = addAddressedDraft(m_db, QStringLiteral("ENTW-000009"), m_partner,
                                        today.addDays(30).toString(Qt::ISODate));
    addLine(m_db, id, 1, 100000);
    InvoiceManagerWidget page(m_db);
    page.invoiceTable()->setCurrentCell(rowOf(page.invoiceTable(), QStringLiteral("ENTW-000009")), 1);

    QStringList seen;
    onIssueDialog([&](QDialog *dialog) {
        using namespace IssueDialogNames;
        auto *group = field<QGroupBox>(dialog, XRechnungGroup);
        // Ticked before the kind changes, so that the next step can be seen to untick it.
        group->setChecked(true);
        field<QComboBox>(dialog, Kind)->setCurrentIndex(kKindFinal);
        // Recorded as "1", "0", "0": choosing the final invoice shows the advance group, and both
        // unticks and disables the XRechnung group.
        seen << QString::number(!field<QGroupBox>(dialog, AdvanceGroup)->isHidden())
             << QString::number(group->isChecked()) << QString::number(group->isEnabled());
        QListWidget *list = field<QListWidget>(dialog, AdvanceList);
        seen << QString::number(list->count()) << list->item(0)->text();
        list->item(0)->setCheckState(Qt::Checked);
        // The label is read after the tick: 1.190,00 € gross less 476,00 € leaves 714,00 €.
        seen << field<QLabel>(dialog, AdvanceSelection)->text();
        clickOk(dialog);
    });
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    TlTest::buttonByText(&page, QStringLiteral("Rechnung ausstellen"))->click();

    QCOMPARE(seen, (QStringList{"1", "0", "0", "1", "RE-2000-000001 · 476,00 €",
                                "Gewählte Abschläge: 476,00 € | Restbetrag: 714,00 €"}));
    // The confirmation already states the reduced net amount, 1.000,00 € less 400,00 €. value(0)
    // yields an empty entry when no box was shown, so the check fails with a message where at(0)
    // would abort.
    QVERIFY2(boxes().value(0).text.contains(QStringLiteral("Abschlag RE-2000-000001: \u2212476,00 €\nNetto: "
                                                           "600,00 €")),
             qPrintable(boxes().value(0).text));
    QCOMPARE(status(m_db, id), QStringLiteral("Ausgestellt"));
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT document_kind FROM tl_invoices WHERE id=%1").arg(id))
                 .toString(),
             QStringLiteral("Schlussrechnung"));
    QCOMPARE(
        TlTest::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM tl_invoice_lines WHERE invoice_id=%1 AND "
                                            "source='v59_abschlag'")
                                 .arg(id))
            .toInt(),
        1);
    // Besides the deduction line, a row ties the advance to the invoice that used it up.
    QCOMPARE(
        TlTest::scalar(
            m_db,
            QStringLiteral("SELECT final_id FROM tl_invoice_final_advances WHERE advance_id=%1").arg(advance))
            .toLongLong(),
        id);
}

// Sends three refused attempts through one open dialog, mending each fault before the next. After
// each OK the result must still read 0, meaning not accepted.
void TestIssueDialog::refusalsKeepTheDialogOpen()
{
    const qint64 id = addAddressedDraft(m_db, QStringLiteral("ENTW-000001"), m_partner,
                                        QDate::currentDate().addDays(14).toString(Qt::ISODate));
    addLine(m_db, id, 1, 100000);
    InvoiceManagerWidget page(m_db);
    page.invoiceTable()->setCurrentCell(rowOf(page.invoiceTable(), QStringLiteral("ENTW-000001")), 1);
    QStringList results;
    onIssueDialog([&](QDialog *dialog) {
        using namespace IssueDialogNames;
        field<QLineEdit>(dialog, SellerCity)->clear();
        clickOk(dialog);
        results << QString::number(dialog->result()) << kindsAndTitles().join(QLatin1Char(','));
        field<QLineEdit>(dialog, SellerCity)->setText(QStringLiteral("Erfurt"));
        field<QComboBox>(dialog, Kind)->setCurrentIndex(kKindFinal);
        clickOk(dialog);
        results << QString::number(dialog->result()) << boxes().last().text;
        // The e-invoice pre-check finds the missing buyer reference: its window shows and the dialog
        // stays open.
        field<QComboBox>(dialog, Kind)->setCurrentIndex(kKindInvoice);
        field<QGroupBox>(dialog, XRechnungGroup)->setChecked(true);
        clickOk(dialog);
        // shown() is read here instead of boxes(), because the pre-check window is recorded as a
        // dialog and boxes() filters those out. For the same reason only two boxes are counted at
        // the end.
        results << QString::number(dialog->result()) << TlPrompt::shown().last().title;
    });
    TlTest::buttonByText(&page, QStringLiteral("Rechnung ausstellen"))->click();
    QCOMPARE(results, (QStringList{"0", "warning|Aussteller unvollstaendig", "0",
                                   "Wähle mindestens einen vollständig bezahlten Abschlag dieses Auftrags.",
                                   "0", "XRechnung: Angaben prüfen"}));
    // The dialog was left without OK: nothing further was asked.
    QCOMPARE(boxes().size(), 2);
    QCOMPARE(status(m_db, id), QStringLiteral("Entwurf"));
}

void TestIssueDialog::preconditionsBeforeTheDialog()
{
    // The page is built while the database holds no draft, so nothing is selected and the first
    // click can only bring up the hint.
    InvoiceManagerWidget page(m_db);
    bool opened = false;
    onIssueDialog([&](QDialog *) { opened = true; });
    TlTest::buttonByText(&page, QStringLiteral("Rechnung ausstellen"))->click();
    QCOMPARE(kindsAndTitles(), QStringList{"information|Rechnung ausstellen"});

    // An older draft that would be overdue the moment it is issued.
    const QDate today = QDate::currentDate();
    const qint64 id = addAddressedDraft(m_db, QStringLiteral("ENTW-000001"), m_partner,
                                        today.addDays(-1).toString(Qt::ISODate));
    addLine(m_db, id, 1, 100000);
    // The draft was written past the page, which does not list it until it is reloaded.
    reloadInvoiceList(&page);
    page.invoiceTable()->setCurrentCell(rowOf(page.invoiceTable(), QStringLiteral("ENTW-000001")), 1);
    TlPrompt::clearShown();
    TlTest::buttonByText(&page, QStringLiteral("Rechnung ausstellen"))->click();
    QCOMPARE(kindsAndTitles(), QStringList{"warning|Fälligkeit"});
    QVERIFY(boxes().first().text.contains(today.toString(QStringLiteral("dd.MM.yyyy"))));
    // Covers both clicks so far: neither the missing selection nor the past due date let the
    // dialog open.
    QVERIFY(!opened);

    // A small business: the dialog hides the domestic-customer box.
    mustExec(m_db, QStringLiteral("UPDATE tl_invoices SET due_date=? WHERE id=?"),
             {today.addDays(10).toString(Qt::ISODate), id});
    // The line's tax goes to 0 to fit the small-business period set next, which begins 400 days
    // ago and so includes today.
    mustExec(m_db, QStringLiteral("UPDATE tl_invoice_lines SET tax_bp=0 WHERE invoice_id=?"), {id});
    setTaxPeriod(m_db, today.addDays(-400), QDate(), QStringLiteral("small"));
    bool domesticHidden = false;
    // Replaces the handler that set "opened". It never presses OK, so the dialog ends as
    // cancelled.
    onIssueDialog([&](QDialog *dialog) {
        domesticHidden = field<QCheckBox>(dialog, IssueDialogNames::DomesticBusiness)->isHidden();
    });
    TlPrompt::clearShown();
    TlTest::buttonByText(&page, QStringLiteral("Rechnung ausstellen"))->click();
    QVERIFY(domesticHidden);
    // Cancel ends without a box.
    QVERIFY(boxes().isEmpty());
}

void TestIssueDialog::withoutThePageNothingIsIssued_data()
{
    QTest::addColumn<QString>("page");
    QTest::newRow("none") << QString();
    QTest::newRow("a widget") << QStringLiteral("widget");
    // The connection is never looked for in the parents.
    QTest::newRow("a widget on the page") << QStringLiteral("child");
}

// Hands a complete request straight to commitInvoiceIssue(). Draft and input pass their checks
// first, which leaves the page as the one thing that can stop the issue.
void TestIssueDialog::withoutThePageNothingIsIssued()
{
    QFETCH(QString, page);
    const QDate today = QDate::currentDate();
    const qint64 id = addAddressedDraft(m_db, QStringLiteral("ENTW-000001"), m_partner,
                                        today.addDays(14).toString(Qt::ISODate));
    addLine(m_db, id, 1, 100000);
    IssueDraft draft;
    IssueRefusal refusal;
    QVERIFY(checkIssueDraft(m_db, id, today, &draft, &refusal));
    IssueInput input = plainInput(today);
    input.seller.name = QStringLiteral("Tischlerei Kranz GmbH");
    IssueSelection selection;
    QVERIFY2(checkIssueInput(m_db, draft, input, &selection, &refusal), qPrintable(refusal.text));
    IssueRequest request = buildIssueRequest(draft, input, selection);

    InvoiceManagerWidget invoicePage(m_db);
    QWidget widget;
    // Has invoicePage as its parent yet lives on the stack. Declared after the page, it is
    // destroyed first and leaves the parent's child list, so the page does not delete it a second
    // time.
    QWidget child(&invoicePage);
    // An empty row value matches neither name and ends in the null pointer.
    request.page = page == QLatin1String("widget")  ? &widget
                   : page == QLatin1String("child") ? &child
                                                    : nullptr;
    commitInvoiceIssue(request);

    QCOMPARE(kindsAndTitles(), QStringList{"critical|Rechnung ausstellen"});
    QVERIFY(boxes().first().text.startsWith(QStringLiteral("Keine Datenbankverbindung")));
    QCOMPARE(status(m_db, id), QStringLiteral("Entwurf"));
    // The refusal comes before a number is drawn: the counter is still 0.
    QCOMPARE(counter(m_db, today.year()), qint64(0));
}

TL_TEST_MAIN(TestIssueDialog)
#include "tst_issue_dialog.moc"
