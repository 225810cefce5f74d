/*
 * Tests the check an invoice goes through before it is issued as an XRechnung, together with the
 * hint on whether an e-invoice is required. One database holds a company, a bank account, a
 * partner and a draft of two lines, and the slots share it. input() loads the draft afresh and
 * adds the values a dialog would pass, while the handler set in init() answers dialogs and records
 * the findings window. Slots that change the phone or the countries put them back; the one that
 * issues the draft cannot, so its place in the order matters.
 */
#include "core/prompt.h"
#include "core/settings.h"
#include "einvoice/ui/issue_precheck_dialog.h"
#include "einvoice/ui/xrechnung_export_page.h"
#include "masterdata/bank_accounts.h"
#include "masterdata/company_schema.h"
#include "masterdata/turnover_entry.h"
#include "sales/ui/invoice_manager_widget.h"
#include "sales/ui/issue_dialog.h"
#include "tests/einvoice/zugferd_fixture.h"
#include "tests/sales/issue_fixture.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTableWidget>

namespace {

// Belongs to the VAT id DE123 that findings() puts into the input. The real finding may go on
// after this sentence, so the row using it adds "…" and compares the beginning only.
const QString kIdFinding =
    QStringLiteral("Die gespeicherte deutsche USt-IdNr. 'DE123' hat kein gültiges Format.");
const QString kPrepaymentFinding = QStringLiteral(
    "Für die XML-Vorauszahlung muss das geplante Leistungsdatum nach dem Rechnungsdatum liegen.");

// Copy of how the findings dialog looked. The handler has the dialog only during its call, so
// checks made afterwards need values rather than a pointer. shown stays false when no findings
// window came up.
struct FindingsWindow
{
    bool shown = false;
    QString title;
    QString text;
    QSize size;
};

} // namespace

class TestIssuePrecheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void obligationHint_data();
    void obligationHint();
    void passingCheck_data();
    void passingCheck();
    void findings_data();
    void findings();
    // Turns the draft into an issued invoice for good. Qt Test runs the slots in the order
    // declared here, so a slot that expects the number ENTW-000001 has to stay above this one.
    void issueStoresTheBuyerData();
    void countriesAsIssuingKeepsThem();

private:
    // kind goes straight into kind_index; the tests use 0 for an invoice, 1 for a prepayment and 2
    // for a final invoice.
    XRechnungPrecheckInput input(int kind = 0) const;

    // The input carries this connection by name, not as a handle, so it has to stay registered
    // while a check runs.
    QSqlDatabase m_db;
    qint64 m_partner = 0;
    // Row id of the draft. Issuing keeps it, so the later queries use this id instead of the
    // invoice number.
    qint64 m_draft = 0;
    FindingsWindow m_window;
};

// Writes the data that later comparisons spell out. Phone, account holder and BIC are not set by
// input(), so a result that contains them must have read them from the rows stored here. If a
// check fails in this function, Qt Test skips the other slots.
void TestIssuePrecheck::initTestCase()
{
    m_db = InvoiceFixture::freshDatabase(QStringLiteral("precheck"));
    QString error;
    QVERIFY2(ensureCompanySchema(m_db, &error), qPrintable(error));
    QVERIFY2(writeCompanyProfileValues(m_db,
                                       {{"company_name", "Tischlerei Kranz GmbH"},
                                        {"street", "Werkstattweg 12"},
                                        {"postal_code", "99084"},
                                        {"city", "Erfurt"},
                                        {"tax_number", "151/123/45678"},
                                        {"vat_id", "DE287654321"},
                                        {"email", "info@tischlerei-kranz.de"},
                                        {"phone", "0361 5550123"}},
                                       nullptr, &error),
             qPrintable(error));
    QVERIFY2(saveBankAccount(
                 m_db,
                 {-1, "Commerzbank", "Tischlerei Kranz GmbH", "DE89370400440532013000", "COBADEFFXXX", true},
                 nullptr, &error),
             qPrintable(error));
    m_partner = IssueFixture::addPartner(m_db, QStringLiteral("Bäckerei Sommer"));
    // issueStoresTheBuyerData() expects this address in the stored invoice data without typing it
    // in, so it has to be on the partner before the issue dialog opens.
    InvoiceFixture::mustExec(
        m_db, "UPDATE business_partners SET email='buchhaltung@baeckerei-sommer.de' WHERE id=?", {m_partner});
    m_draft = IssueFixture::addAddressedDraft(m_db, QStringLiteral("ENTW-000001"), m_partner,
                                              QDate::currentDate().addDays(14).toString(Qt::ISODate));
    // Prices are in cents: 1 × 1.000,00 € at 19 % and 3 × 50,00 € at 7 % (700). Net is 1.150,00 €,
    // VAT is 190,00 € + 10,50 € = 200,50 €, and gross is 1.350,50 €. The confirmation box must
    // show these figures, so a change here has to be carried over to the expected texts.
    InvoiceFixture::addLine(m_db, m_draft, 1, 100000);
    InvoiceFixture::addLine(m_db, m_draft, 2, 5000, 3.0, 700);
}

// Qt Test calls this before every data row too, so the prompts and the window of one row cannot
// satisfy the checks of the next.
void TestIssuePrecheck::init()
{
    TlTest::resetPrompts();
    m_window = FindingsWindow();
    // Rejecting is enough, since the tests read the recorded fields. Dialogs with another object
    // name are turned down unrecorded, so m_window.shown stands for the findings window alone.
    TlPrompt::setDialogHandler([this](QDialog *dialog) {
        if (dialog->objectName() != QLatin1String("xrechnungPrecheckFindings"))
            return int(QDialog::Rejected);
        m_window = {true, dialog->windowTitle(), dialog->findChild<QPlainTextEdit *>()->toPlainText(),
                    dialog->size()};
        return int(QDialog::Rejected);
    });
}

// Returns a complete input that passes for kinds 0 and 2, so a test can spoil one value and know
// which finding it caused. The result is a separate copy that the caller may change.
XRechnungPrecheckInput TestIssuePrecheck::input(int kind) const
{
    XRechnungPrecheckInput in;
    in.connection_name = m_db.connectionName();
    QString error;
    // QVERIFY cannot be used here: on failure it expands to a return without a value, which does
    // not compile in a function that returns something.
    if (!loadInvoice(m_db, m_draft, in.header, in.lines, &error))
        qFatal("%s", qPrintable(error));
    // Both dates are today. A prepayment needs a service date after the issue date, so input(1)
    // brings up that finding without any further change.
    in.issue_date = QDate::currentDate();
    in.service_date = QDate::currentDate();
    // The blanks around the name, and around the buyer reference below, have to be gone in the
    // result: passingCheck() compares with the trimmed texts.
    in.seller_name = QStringLiteral(" Tischlerei Kranz GmbH ");
    in.seller_street = QStringLiteral("Werkstattweg 12");
    in.seller_zip = QStringLiteral("99084");
    in.seller_city = QStringLiteral("Erfurt");
    in.seller_tax_id = QStringLiteral("151/123/45678");
    in.seller_vat_id = QStringLiteral("DE287654321");
    in.iban = QStringLiteral("DE89370400440532013000");
    in.seller_email = QStringLiteral("info@tischlerei-kranz.de");
    in.buyer_email = QStringLiteral("buchhaltung@baeckerei-sommer.de");
    in.buyer_reference = QStringLiteral(" 04011000-12345-67 ");
    in.kind_index = kind;
    return in;
}

// The rows pin which question decides first. Small business status wins, even in 2024 with an
// unconfirmed customer. Next the customer has to be confirmed as a domestic business. Then the
// service date picks the hint, and the stored turnover counts for 2027 alone.
void TestIssuePrecheck::obligationHint_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<bool>("small");
    QTest::addColumn<bool>("domestic");
    QTest::addColumn<QVariant>("turnover"); // invalid: no stored value
    QTest::addColumn<QString>("hint");
    const QString paper =
        "Papier oder mit Zustimmung des Empfängers eine normale PDF ist weiterhin möglich. Eine "
        "E-Rechnung kann freiwillig ausgegeben werden.";
    const QString general =
        "Für diesen inländischen Geschäftsumsatz ist grundsätzlich eine E-Rechnung vorgesehen. "
        "Gesetzliche Ausnahmen und Vorgaben öffentlicher Auftraggeber bitte gesondert prüfen.";
    const QString until2027 =
        "Die Umsatzgrenze ist eingehalten. Die Übergangsfrist gilt bis Ende 2027. " + paper;
    const QString askTurnover =
        "Für 2027 hängt die Übergangsfrist vom Gesamtumsatz 2026 ab. Bitte den Betrag in den "
        "Firmeneinstellungen hinterlegen.";
    const QString until2026 = "Für diesen Umsatz gilt die allgemeine Übergangsfrist bis Ende 2026. " + paper;
    const QString none = "Für dieses Leistungsdatum wird keine Übergangsfrist angezeigt.";
    const QString small =
        "Für Umsätze nach § 19 UStG besteht keine Pflicht zur Ausstellung einer E-Rechnung.";
    const QVariant noValue;
    // Turnover is stored in cents, so the limit is 800.000,00 €: 80000000 is still within it,
    // 80000001 is not.
    QTest::newRow("2027 at the limit")
        << QDate(2027, 3, 1) << false << true << QVariant(qint64(80000000)) << until2027;
    QTest::newRow("2027 one cent over")
        << QDate(2027, 3, 1) << false << true << QVariant(qint64(80000001)) << general;
    // No value, a text and a negative amount all lead to the request for the figure. Reading them
    // as 0 would wrongly put the company within the limit.
    QTest::newRow("2027 nothing stored") << QDate(2027, 3, 1) << false << true << noValue << askTurnover;
    QTest::newRow("2027 not a number")
        << QDate(2027, 3, 1) << false << true << QVariant("viel") << askTurnover;
    QTest::newRow("2027 negative") << QDate(2027, 3, 1) << false << true << QVariant(qint64(-1))
                                   << askTurnover;
    QTest::newRow("2026") << QDate(2026, 12, 31) << false << true << noValue << until2026;
    // The 900.000,00 € stored here exceed the 2027 limit but have no effect, because the turnover
    // is not asked for at this date.
    QTest::newRow("2025") << QDate(2025, 1, 1) << false << true << QVariant(qint64(90000000)) << until2026;
    QTest::newRow("2024") << QDate(2024, 12, 31) << false << true << noValue << none;
    QTest::newRow("no date") << QDate() << false << true << noValue << none;
    QTest::newRow("2028, small turnover")
        << QDate(2028, 1, 1) << false << true << QVariant(qint64(100)) << general;
    QTest::newRow("small business in 2028") << QDate(2028, 1, 1) << true << true << noValue << small;
    QTest::newRow("small business in 2024") << QDate(2024, 1, 1) << true << false << noValue << small;
    QTest::newRow("customer not confirmed")
        << QDate(2027, 3, 1) << false << false << QVariant(qint64(100))
        << "Für einen Hinweis zur Übergangsfrist bitte bestätigen, dass der "
           "Kunde ein inländisches Unternehmen ist.";
}

void TestIssuePrecheck::obligationHint()
{
    QFETCH(QDate, date);
    QFETCH(bool, small);
    QFETCH(bool, domestic);
    QFETCH(QVariant, turnover);
    QFETCH(QString, hint);
    {
        // The inner block ends the settings object before the hint is worked out. The rows share
        // one store, so a row without a value has to remove the key or it would see the amount of
        // an earlier row.
        TlProfileSettings settings;
        if (turnover.isValid())
            settings.setValue(turnoverSettingsKey(2026), turnover);
        else
            settings.remove(turnoverSettingsKey(2026));
        // A stored 2027 figure never decides: the key always names 2026.
        settings.setValue(turnoverSettingsKey(2027), qint64(1));
    }
    QCOMPARE(eInvoiceObligationHint(date, small, domestic), hint);
}

void TestIssuePrecheck::passingCheck_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("confirm");
    QTest::newRow("invoice, confirmed") << 0 << true;
    QTest::newRow("invoice, at OK") << 0 << false;
    // A final invoice is checked without its advances.
    QTest::newRow("final invoice") << 2 << true;
}

// Checks what a pass hands back through kept. Number, dates and trimmed texts stem from the input,
// while phone, account holder and BIC prove the lookup in the company profile and the bank
// account.
void TestIssuePrecheck::passingCheck()
{
    QFETCH(int, kind);
    QFETCH(bool, confirm);
    EInvoiceExportData kept;
    QVERIFY(precheckXRechnungAtIssue(input(kind), nullptr, kept, confirm));
    QVERIFY(!m_window.shown);
    QCOMPARE(kept.number, QStringLiteral("ENTW-000001"));
    QCOMPARE(kept.issue_date, QDate::currentDate().toString(Qt::ISODate));
    QCOMPARE(kept.seller_name, QStringLiteral("Tischlerei Kranz GmbH"));
    QCOMPARE(kept.buyer_reference, QStringLiteral("04011000-12345-67"));
    QCOMPARE(kept.seller_phone, QStringLiteral("0361 5550123"));
    QCOMPARE(kept.account_holder, QStringLiteral("Tischlerei Kranz GmbH"));
    QCOMPARE(kept.bic, QStringLiteral("COBADEFFXXX"));
    QVERIFY(kept.advances.isEmpty());
    QVERIFY(!kept.prepayment && !kept.credit_note);
    // With confirm false a pass stays silent: there is neither a findings window nor a
    // confirmation box.
    if (!confirm) {
        QVERIFY(TlPrompt::shown().isEmpty());
        return;
    }
    QCOMPARE(
        TlTest::shownPrompts(),
        QStringList{"information|XRechnung-Vorprüfung|Die Beträge der PDF-Berechnung und des XML stimmen "
                    "überein.\nNetto: 1.150,00 €\nUmsatzsteuer: 200,50 €\nBrutto: 1.350,50 €\n\nDie "
                    "KoSIT-Prüfung erfolgt nach dem XML-Testexport."});
}

void TestIssuePrecheck::findings_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("expected"); // the findings in order; a trailing "…" only starts one
    QTest::newRow("prepayment on the issue date") << "advance" << QStringList{kPrepaymentFinding};
    // Spoils two values at once, so this row also fixes the order in which the findings are
    // listed.
    QTest::newRow("bad VAT id goes first")
        << "vat"
        << QStringList{kIdFinding + "…", "Käuferreferenz (BT-10) fehlt. Bei Behörden die mitgeteilte "
                                         "Leitweg-ID eintragen."};
    QTest::newRow("no phone") << "phone" << QStringList{"Telefonnummer des Ausstellers (BT-42) fehlt."};
}

// change names what to spoil; the rest of the input stays valid, so the window must list exactly
// the expected findings. For "advance" the switch to kind 1 is already enough.
void TestIssuePrecheck::findings()
{
    QFETCH(QString, change);
    QFETCH(QStringList, expected);
    XRechnungPrecheckInput in = input(change == QLatin1String("advance") ? 1 : 0);
    if (change == QLatin1String("vat")) {
        in.seller_vat_id = QStringLiteral("DE123");
        in.buyer_reference.clear();
    }
    // The phone is no field of the input, so it has to go from the company profile itself. It is
    // put back right after the call and before the first check, because a failing check leaves the
    // function and later slots would then run without a phone.
    if (change == QLatin1String("phone"))
        InvoiceFixture::mustExec(m_db, "DELETE FROM tl_company_profile WHERE setting_key='phone'");
    EInvoiceExportData kept;
    // Marker for the failure case: a check that does not pass must leave the caller's earlier
    // export data as it was.
    kept.number = QStringLiteral("vorher");
    const bool passed = precheckXRechnungAtIssue(in, nullptr, kept, true);
    if (change == QLatin1String("phone"))
        InvoiceFixture::mustExec(m_db, "INSERT INTO tl_company_profile(setting_key,setting_value) "
                                       "VALUES('phone','0361 5550123')");

    QVERIFY(!passed);
    QCOMPARE(kept.number, QStringLiteral("vorher"));
    QVERIFY(m_window.shown);
    QCOMPARE(m_window.title, QStringLiteral("XRechnung: Angaben prüfen"));
    QCOMPARE(m_window.size, QSize(660, 320));
    // Findings are separated by a blank line, so the number of parts is the number of findings.
    const QStringList shown = m_window.text.split(QStringLiteral("\n\n"));
    QCOMPARE(shown.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        // 0x2026 is the "…" that marks an expected text as a beginning; chopped(1) takes it off
        // before the comparison.
        if (expected[i].endsWith(QChar(0x2026)))
            QVERIFY2(shown[i].startsWith(expected[i].chopped(1)), qPrintable(shown[i]));
        else
            QCOMPARE(shown[i], expected[i]);
    }
    // Only the window: no confirmation box.
    QCOMPARE(TlTest::shownPrompts().size(), 1);

    // A missing VAT id with a tax number adds no id finding.
    if (change == QLatin1String("vat")) {
        in.seller_vat_id.clear();
        in.buyer_reference = QStringLiteral("04011000-12345-67");
        QVERIFY(precheckXRechnungAtIssue(in, nullptr, kept, false));
    }
}

void TestIssuePrecheck::issueStoresTheBuyerData()
{
    // The issue dialog with its XRechnung group ticked, pre-checked with the button, then issued.
    InvoiceManagerWidget page(m_db);
    // The draft number is matched in column 0, whereas the issued number is looked up in column 1
    // further down.
    QTableWidget *table = page.invoiceTable();
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, 0) && table->item(row, 0)->text() == QLatin1String("ENTW-000001"))
            table->setCurrentCell(row, 1);
    QString hint;
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        if (dialog->objectName() == QLatin1String("xrechnungSavedBox"))
            return int(QMessageBox::Close);
        if (dialog->objectName() != QLatin1String(IssueDialogNames::Dialog))
            return int(QDialog::Rejected);
        using namespace IssueDialogNames;
        // Read here because the dialog is no longer at hand when the checks run after the click.
        hint = dialog->findChild<QLabel *>(QLatin1String(ObligationHint))->text();
        dialog->findChild<QGroupBox *>(QLatin1String(XRechnungGroup))->setChecked(true);
        dialog->findChild<QLineEdit *>(QLatin1String(BuyerReference))->setText("04011000-12345-67");
        // The reference has to be filled in before this click, as an empty one is a finding and
        // the confirmation would not appear. OK then takes the dialog's own way to accept, and its
        // result is passed on.
        TlTest::buttonByText(dialog, QStringLiteral("XRechnung vorprüfen"))->click();
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        return dialog->result();
    });
    // Both answers are queued in the order of the questions and before the click, since the
    // prompts come up while the click is still being handled.
    TlPrompt::queueAnswer(int(QMessageBox::Ok));  // the pre-check's confirmation
    TlPrompt::queueAnswer(int(QMessageBox::Yes)); // issue it
    TlTest::buttonByText(&page, QStringLiteral("Rechnung ausstellen"))->click();

    QVERIFY2(TlTest::wasShown("information", "XRechnung-Vorprüfung", "Netto: 1.150,00 €"),
             qPrintable(TlTest::shownPrompts().join('\n')));
    QCOMPARE(IssueFixture::status(m_db, m_draft), QStringLiteral("Ausgestellt"));
    QVERIFY(!hint.isEmpty());
    // Of these six columns only the buyer reference was typed in. The others must have been filled
    // from the company profile, the partner and the bank account.
    QSqlQuery row(m_db);
    QVERIFY(
        row.exec(QStringLiteral("SELECT seller_email,buyer_email,buyer_reference,seller_phone,account_name,"
                                "bank_bic FROM tl_invoice_xrechnung WHERE invoice_id=%1")
                     .arg(m_draft)));
    QVERIFY(row.next());
    QCOMPARE(row.value(0).toString(), QStringLiteral("info@tischlerei-kranz.de"));
    QCOMPARE(row.value(1).toString(), QStringLiteral("buchhaltung@baeckerei-sommer.de"));
    QCOMPARE(row.value(2).toString(), QStringLiteral("04011000-12345-67"));
    QCOMPARE(row.value(3).toString(), QStringLiteral("0361 5550123"));
    QCOMPARE(row.value(4).toString(), QStringLiteral("Tischlerei Kranz GmbH"));
    QCOMPARE(row.value(5).toString(), QStringLiteral("COBADEFFXXX"));

    // The export reads them back: no buyer dialog, and the file passes the schema and the rules.
    const QString number =
        TlTest::scalar(m_db,
                       QStringLiteral("SELECT invoice_number FROM tl_invoices WHERE id=%1").arg(m_draft))
            .toString();
    const QString target = documentsPath("XRechnung_Test") + "/" + number + "_TEST.xml";
    // Drops the prompts from issuing, so the comparison below sees the export alone. A buyer
    // dialog would turn up there as an additional entry.
    TlTest::resetPrompts();
    TlPrompt::setDialogHandler([](QDialog *dialog) {
        return dialog->objectName() == QLatin1String("xrechnungSavedBox") ? int(QMessageBox::Close)
                                                                          : int(QDialog::Rejected);
    });
    reloadInvoiceList(&page);
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->item(r, 1) && table->item(r, 1)->text() == number)
            table->setCurrentCell(r, 1);
    TlPrompt::queueAnswer(target);
    exportXRechnungTest(&page, XRechnungMode);
    QCOMPARE(TlTest::shownPrompts(), (QStringList{"saveFile|XRechnung XML-Testdatei speichern|" + target,
                                                  "dialog|XML-Testdatei gespeichert|xrechnungSavedBox"}));
    // Stands after the prompt checks because those need neither the schema nor the rule script.
    TL_NEED_REFERENCE("xsd/ubl-2.1", "en16931/check.sh");
    const ZugferdFixture::ToolRun schema = ZugferdFixture::runTool(
        "xmllint",
        {"--noout", "--schema",
         ZugferdFixture::einvoiceReference() + "/xsd/ubl-2.1/maindoc/UBL-Invoice-2.1.xsd", target});
    QVERIFY2(schema.exitCode == 0, qPrintable(schema.output));
    // The schema run covers the structure of the file, this one the EN 16931 rules on its content.
    // The exit code alone does not count as a pass; the output must also report zero fatal
    // findings.
    const ZugferdFixture::ToolRun rules = ZugferdFixture::runTool(
        "bash", {ZugferdFixture::einvoiceReference() + "/en16931/check.sh", "ubl", target});
    QVERIFY2(rules.exitCode == 0 && rules.output.contains("EN16931: fatal=0"), qPrintable(rules.output));
}

// Countries come out as two-letter codes whichever way they are stored: the partner holds the code
// AT, the company profile the name Österreich, and both end up as AT.
void TestIssuePrecheck::countriesAsIssuingKeepsThem()
{
    // Empty company country: the field's placeholder, Deutschland.
    EInvoiceExportData data = precheckExportData(input());
    QCOMPARE(data.seller_country, QStringLiteral("DE"));
    QCOMPARE(data.buyer_country, QStringLiteral("DE"));

    InvoiceFixture::mustExec(m_db, "UPDATE business_partners SET country='AT' WHERE id=?", {m_partner});
    QString error;
    QVERIFY(writeCompanyProfileValues(m_db, {{"country", QStringLiteral("Österreich")}}, nullptr, &error));
    data = precheckExportData(input());
    // Both countries go back before the results are compared, so a mismatch does not leave
    // Austrian values in the shared database.
    InvoiceFixture::mustExec(m_db, "UPDATE business_partners SET country='DE' WHERE id=?", {m_partner});
    QVERIFY(writeCompanyProfileValues(m_db, {{"country", QString()}}, nullptr, &error));
    QCOMPARE(data.buyer_country, QStringLiteral("AT"));
    QCOMPARE(data.seller_country, QStringLiteral("AT"));
    QVERIFY(precheckFindings(data).isEmpty());
}

// The class is declared in a .cpp file, so the moc output has to be included at the end for
// Q_OBJECT and the slots to work.
TL_TEST_MAIN(TestIssuePrecheck)
#include "tst_issue_precheck.moc"
