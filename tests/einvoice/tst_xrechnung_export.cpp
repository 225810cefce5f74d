/*
 * Drives the XRechnung test export from the marked invoice to the written file and compares the
 * prompts, the boxes and the XML with what is expected. initTestCase seeds one database that the
 * cases share and installs the Mustang double; init then clears the prompts, the output folder,
 * the double's log and the dialog script. Each case sets the script's fields, calls run() and
 * checks what was recorded. Simple prompts take the queued answers in order, while dialogs go to
 * the handler set in init, which acts on those fields and notes what it saw.
 */
#include "core/prompt.h"
#include "core/settings.h"
#include "einvoice/ui/xrechnung_export_page.h"
#include "sales/ui/invoice_manager_widget.h"
#include "tests/einvoice/mustang_double.h"
#include "tests/einvoice/zugferd_fixture.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableWidget>

using namespace ZugferdFixture;

namespace {

// The folder the export proposes. init() removes it, so its presence after a run means that the
// run made it.
QString testFolder()
{
    return documentsPath(QStringLiteral("XRechnung_Test"));
}

// Empty when the UBL file passes its schema and the EN 16931 rules without a fatal finding.
QString checkUbl(const QString &file, bool creditNote)
{
    // The schema goes by the root element: CreditNote for a cancellation, Invoice for the rest.
    // Both tools read from the reference folder, so callers first ask for the material with
    // TL_NEED_REFERENCE.
    const QString xsd = einvoiceReference() + (creditNote ? "/xsd/ubl-2.1/maindoc/UBL-CreditNote-2.1.xsd"
                                                          : "/xsd/ubl-2.1/maindoc/UBL-Invoice-2.1.xsd");
    // The rules need the real Java, not the double first on PATH.
    const QString path = MustangDouble::originalPath();
    const ToolRun schema = runTool(QStringLiteral("xmllint"),
                                   {QStringLiteral("--noout"), QStringLiteral("--schema"), xsd, file}, path);
    if (schema.exitCode != 0)
        return schema.output;
    // Reached only with a file that fits the schema.
    const ToolRun rules =
        runTool(QStringLiteral("bash"),
                {einvoiceReference() + "/en16931/check.sh", QStringLiteral("ubl"), file}, path);
    if (rules.exitCode != 0 || !rules.output.contains(QLatin1String("EN16931: fatal=0")))
        return rules.output;
    return QString();
}

// A file that cannot be opened gives an empty array, so a missing file shows up as a failed
// contains() in the caller.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Finds the invoice by the id stored in its cells and not by its place, so the order of the list
// does not matter. Making the cell current is what marks the invoice for the export.
void markInvoice(InvoiceManagerWidget &page, qint64 id)
{
    reloadInvoiceList(&page);
    QTableWidget *table = page.invoiceTable();
    for (int row = 0; row < table->rowCount(); ++row)
        for (int column = 0; column < table->columnCount(); ++column)
            if (table->item(row, column) &&
                table->item(row, column)->data(InvoiceListRole::Id).toLongLong() == id) {
                table->setCurrentCell(row, column);
                return;
            }
    // Ends the whole program. An id missing from the list is an error in the seeding, and going on
    // would export with nothing marked.
    qFatal("invoice %lld not in the list", qlonglong(id));
}

// Copy of what a message box showed, taken while the box exists, since it may be gone when the
// case makes its checks. With shown still false, no such box came up. The handler fills the
// members by position, so their order matters.
struct Box
{
    bool shown = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QString defaultText;
    QStringList buttons;
};

} // namespace

// QtTest calls initTestCase once, and init before each case and each data row. The ids therefore
// last for the whole run, while the fields for the dialog handler start anew each time.
class TestXRechnungExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void noMarkedInvoice_data();
    void noMarkedInvoice();
    void refusals_data();
    void refusals();
    void writesTheProposedFile();
    void cancellationUsesTheOriginalsBuyerData();
    void finalInvoiceShowsItsAdvances();
    void buyerDialogWhenNothingStored_data();
    void buyerDialogWhenNothingStored();
    void sellerIdentifier_data();
    void sellerIdentifier();
    void buyerDialogKeepsRefusedAnswers_data();
    void buyerDialogKeepsRefusedAnswers();
    void kositFromTheSuccessBox();
    void escapeClosesTheBoxes_data();
    void escapeClosesTheBoxes();
    void zugferdModeHandsOver();

private:
    // Runs the export on a marked invoice with the queued answers; id 0 marks nothing.
    void run(qint64 id, int mode, const QVariantList &answers = {});

    QSqlDatabase m_db;
    Invoices m_ids;
    // Ids of the invoices initTestCase adds to the seeded ones, each with one thing that sets it
    // apart: a slash in the number, no stored buyer data, no VAT id of the seller, not issued, a
    // kind the export does not know, and a cancellation of an invoice with a payment on it.
    qint64 m_slash = 0;
    qint64 m_unstored = 0;
    qint64 m_noVatId = 0;
    qint64 m_draft = 0;
    qint64 m_otherKind = 0;
    qint64 m_paidCancellation = 0;

    // What the dialog handler saw and does.
    QString m_reference; // typed into the buyer dialog; null cancels it
    // Contents of the two e-mail fields as the dialog came up, read before anything is typed.
    QString m_prefillSeller;
    QString m_prefillBuyer;
    bool m_buyerDialog = false;
    std::function<int(QDialog *)> m_runBuyerDialog; // drives the shown dialog instead
    // Text of the button to press in each box. Left empty, no button is pressed.
    QString m_clickSaved;
    QString m_clickReport;
    QString m_escapeBox; // object name of the box closed with Esc
    Box m_saved;
    Box m_report;
};

void TestXRechnungExport::initTestCase()
{
    m_db = InvoiceFixture::freshDatabase(QStringLiteral("xrechnung_export"));
    m_ids = seed(m_db);
    using namespace EInvoiceFixture;
    // The added invoices go to the partner of the seeded standard invoice, so no partner id is
    // fixed here.
    const qint64 partner =
        TlTest::scalar(m_db, "SELECT partner_id FROM tl_invoices WHERE id=" + QString::number(m_ids.standard))
            .toLongLong();
    // Two pieces at 25000 cents each: 500,00 net, 95,00 tax at 19 % and 595,00 gross, the sums
    // writesTheProposedFile expects.
    const QList<Line> lines{{QStringLiteral("Tür einsetzen"), QStringLiteral("Stk"), 2, 25000}};

    // The blocks below keep one order: make the draft, change it or store its buyer data, and
    // issue it last.
    m_slash = addDraft(m_db, partner, "Rechnung", "2026-03-10", lines);
    storeBuyerData(m_db, m_slash);
    // The slash cannot stand in a file name, so the export proposes 2026-17_TEST.xml, while the
    // XML keeps 2026/17.
    issue(m_db, m_slash, "2026/17", "2026-03-09");

    // Gets no buyer data, so the export has to ask for it in the buyer dialog.
    m_unstored = addDraft(m_db, partner, "Rechnung", "2026-03-11", lines);
    issue(m_db, m_unstored, "RE-2026-000020", "2026-03-11");

    m_noVatId = addDraft(m_db, partner, "Rechnung", "2026-03-12", lines);
    InvoiceFixture::mustExec(m_db, "UPDATE tl_invoices SET seller_vat_id='' WHERE id=?", {m_noVatId});
    storeBuyerData(m_db, m_noVatId);
    issue(m_db, m_noVatId, "RE-2026-000021", "2026-03-12");

    // Same kind as the next one but never issued. The pair shows which refusal comes first when
    // both apply.
    m_draft = addDraft(m_db, partner, "Gutschrift", "2026-03-13", lines);

    m_otherKind = addDraft(m_db, partner, "Gutschrift", "2026-03-13", lines);
    issue(m_db, m_otherKind, "RE-2026-000022", "2026-03-13");

    const qint64 paidOriginal = addDraft(m_db, partner, "Rechnung", "2026-03-14", lines);
    storeBuyerData(m_db, paidOriginal);
    issue(m_db, paidOriginal, "RE-2026-000023", "2026-03-14");
    // 100,00 out of 595,00: a part payment is enough to have the cancellation's export refused.
    pay(m_db, paidOriginal, 10000, "2026-03-15");
    // The last argument ties the cancellation to the invoice it cancels.
    m_paidCancellation = addDraft(
        m_db, partner, "Stornorechnung", "2026-03-16",
        {{QStringLiteral("Storno: Tür einsetzen"), QStringLiteral("Stk"), 2, 25000, 1900, 0, "v59_storno"}},
        paidOriginal);
    issue(m_db, m_paidCancellation, "RE-2026-000024", "2026-03-14");

    // From here on the double comes first on PATH, which is why checkUbl passes the original one
    // to its tools.
    MustangDouble::install();
}

void TestXRechnungExport::init()
{
    // Puts everything a case may have changed back to its start, so no row depends on the one
    // before it.
    TlTest::resetPrompts();
    QDir(testFolder()).removeRecursively();
    MustangDouble::clearLog();
    MustangDouble::setKositMode(QString());
    MustangDouble::putKosit();
    // A usable answer by default. Cases that want a refused or a cancelled dialog overwrite it
    // before run().
    m_reference = QStringLiteral("LEITWEG-991-12345-67");
    m_prefillSeller.clear();
    m_prefillBuyer.clear();
    m_buyerDialog = false;
    m_clickSaved.clear();
    m_clickReport.clear();
    m_escapeBox.clear();
    m_runBuyerDialog = nullptr;
    m_saved = Box();
    m_report = Box();
    // Takes the place of showing a dialog: the export's dialogs arrive here, and the returned
    // number stands for the result of exec(). The fields are read at that moment, so a case can
    // set them any time before run().
    TlPrompt::setDialogHandler([this](QDialog *dialog) {
        if (dialog->objectName() == QLatin1String("xrechnungBuyerDialog")) {
            m_buyerDialog = true;
            m_prefillSeller = dialog->findChild<QLineEdit *>("xrSellerEmail")->text();
            m_prefillBuyer = dialog->findChild<QLineEdit *>("xrBuyerEmail")->text();
            if (m_runBuyerDialog)
                return m_runBuyerDialog(dialog);
            // Null and blank differ: a null reference cancels the dialog, while one of blanks is
            // typed in and accepted.
            if (m_reference.isNull())
                return int(QDialog::Rejected);
            dialog->findChild<QLineEdit *>("xrBuyerReference")->setText(m_reference);
            return int(QDialog::Accepted);
        }
        auto *box = qobject_cast<QMessageBox *>(dialog);
        if (!box)
            return int(QDialog::Rejected);
        // There are two message boxes to tell apart, so one that is not the saved box is noted as
        // the report.
        const bool saved = box->objectName() == QLatin1String("xrechnungSavedBox");
        Box &seen = saved ? m_saved : m_report;
        const QString &click = saved ? m_clickSaved : m_clickReport;
        // Noted before any click, so the copy shows the box as the user would first see it.
        seen = {true,
                box->icon(),
                box->windowTitle(),
                box->text(),
                box->defaultButton() ? box->defaultButton()->text() : QString(),
                {}};
        for (QAbstractButton *button : box->buttons())
            seen.buttons << button->text();
        if (box->objectName() == m_escapeBox) {
            // Should Esc not close the box, the button that starts the next step is clicked.
            TlTest::pressEscapeInNextModal(saved ? QStringLiteral("Jetzt mit KoSIT prüfen")
                                                 : QStringLiteral("Prüfbericht öffnen"));
            // Esc works only in a box that is really shown, so this branch runs it. The key press
            // has to be arranged beforehand, because exec() returns only once the box is closed.
            return box->exec();
        }
        // Here the box is never shown. click() still passes through the box's own handling, so
        // afterwards it knows which button was pressed and has its result.
        for (QAbstractButton *button : box->buttons())
            if (button->text() == click)
                button->click();
        return box->result();
    });
}

void TestXRechnungExport::run(qint64 id, int mode, const QVariantList &answers)
{
    // A new page for each run, so no marking is left over from an earlier one.
    InvoiceManagerWidget page(m_db);
    if (id)
        markInvoice(page, id);
    else
        page.invoiceTable()->setCurrentCell(-1, -1);
    // Queued before the call, because the export asks its questions while it runs. The order must
    // be that of the prompts.
    for (const QVariant &answer : answers)
        TlPrompt::queueAnswer(answer);
    exportXRechnungTest(&page, mode);
}

void TestXRechnungExport::noMarkedInvoice_data()
{
    QTest::addColumn<int>("mode");
    // Both modes expect the same prompt, even with the XRechnung title, so the missing invoice is
    // noticed before the mode matters.
    QTest::newRow("XRechnung") << int(XRechnungMode);
    QTest::newRow("ZUGFeRD") << int(ZugferdMode);
}

void TestXRechnungExport::noMarkedInvoice()
{
    QFETCH(int, mode);
    run(0, mode);
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{"information|XRechnung XML-Test|Bitte eine ausgestellte Rechnung auswählen."});
}

void TestXRechnungExport::refusals_data()
{
    // A key into the map in refusals(). The other columns hold the mode, the queued answers and
    // the full list of prompts, each written as kind, title and text with bars between.
    QTest::addColumn<QString>("invoice");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QVariantList>("answers");
    QTest::addColumn<QStringList>("prompts");
    const QString storno =
        "warning|Storno-XML|Eine unbezahlte Originalrechnung mit eindeutiger Verknüpfung ist "
        "erforderlich.";
    // This draft is a Gutschrift, a kind the next row sees refused for itself. That the text
    // speaks of issuing shows the draft check comes first.
    QTest::newRow("draft, before its kind") << "draft" << int(XRechnungMode) << QVariantList{}
                                            << QStringList{"information|XRechnung|Nur endgültig ausgestellte "
                                                           "Rechnungen können exportiert werden."};
    QTest::newRow("unknown kind") << "other" << int(XRechnungMode) << QVariantList{}
                                  << QStringList{
                                         "information|XRechnung|Diese Belegart wird vom XML-Testexport "
                                         "nicht unterstützt."};
    QTest::newRow("unknown kind, ZUGFeRD") << "other" << int(ZugferdMode) << QVariantList{}
                                           << QStringList{"information|XRechnung|Diese Belegart wird vom "
                                                          "XML-Testexport nicht unterstützt."};
    // The same text for advance, final invoice and cancellation: in ZUGFeRD mode they are turned
    // away at once, without the question on prepayment that an advance gets in XRechnung mode.
    const QString zugferdOnly =
        "information|ZUGFeRD-Testexport|Der ZUGFeRD-Ausgang unterstützt in diesem Stand "
        "ausgestellte Standardrechnungen.";
    QTest::newRow("advance, ZUGFeRD")
        << "advance" << int(ZugferdMode) << QVariantList{} << QStringList{zugferdOnly};
    QTest::newRow("final, ZUGFeRD") << "final" << int(ZugferdMode) << QVariantList{}
                                    << QStringList{zugferdOnly};
    QTest::newRow("cancellation, ZUGFeRD")
        << "cancellation" << int(ZugferdMode) << QVariantList{} << QStringList{zugferdOnly};
    // Cancellations can be exported in XRechnung mode, but not when the original has a payment,
    // not even a partial one.
    QTest::newRow("cancellation of a paid invoice")
        << "paid cancellation" << int(XRechnungMode) << QVariantList{} << QStringList{storno};
    const QString prepayment =
        "question|XML-Vorauszahlung|Diesen Abschlagsbeleg als Vorauszahlung für eine noch "
        "nicht erbrachte Leistung ausgeben?";
    // No is also what the box gives when it is just closed.
    QTest::newRow("advance answered No")
        << "advance" << int(XRechnungMode) << QVariantList{int(QMessageBox::No)} << QStringList{prepayment};
    QTest::newRow("advance closed") << "advance" << int(XRechnungMode) << QVariantList{}
                                    << QStringList{prepayment};
    // The seeded cancellation RE-2026-000005 cancels RE-2026-000004.
    const QString cancelled = "question|Stornierte Rechnung|Die Rechnung RE-2026-000004 wurde mit der "
                              "Stornorechnung RE-2026-000005 storniert.\nTrotzdem als Rechnung exportieren?";
    QTest::newRow("cancelled invoice answered No")
        << "cancelled" << int(XRechnungMode) << QVariantList{int(QMessageBox::No)} << QStringList{cancelled};
    // The question about a cancelled invoice comes in ZUGFeRD mode as well. With no answer queued
    // it ends the export just as No does.
    QTest::newRow("cancelled invoice, ZUGFeRD, closed")
        << "cancelled" << int(ZugferdMode) << QVariantList{} << QStringList{cancelled};
    // Yes is followed by a null answer that cancels the save dialog. The row thus shows that Yes
    // leads on to saving, and still leaves no file.
    QTest::newRow("cancelled invoice answered Yes")
        << "cancelled" << int(XRechnungMode) << QVariantList{int(QMessageBox::Yes), QVariant()}
        << QStringList{cancelled, "saveFile|XRechnung XML-Testdatei speichern|" + testFolder() +
                                      "/RE-2026-000004_TEST.xml"};
    // The seeded advance's service date lies after its date: Yes lets it through, as a prepayment.
    QTest::newRow("advance as prepayment")
        << "advance" << int(XRechnungMode) << QVariantList{int(QMessageBox::Yes), QVariant()}
        << QStringList{prepayment, "saveFile|XRechnung XML-Testdatei speichern|" + testFolder() +
                                       "/RE-2026-000002_TEST.xml"};
}

void TestXRechnungExport::refusals()
{
    QFETCH(QString, invoice);
    QFETCH(int, mode);
    QFETCH(QVariantList, answers);
    QFETCH(QStringList, prompts);
    // A key not listed here would give id 0, and run() would then mark nothing. The cancelled
    // invoice has no id of its own in the seed's result and is looked up through the cancellation
    // that points at it.
    const QMap<QString, qint64> ids{
        {"draft", m_draft},
        {"other", m_otherKind},
        {"advance", m_ids.advance},
        {"final", m_ids.finalInvoice},
        {"cancellation", m_ids.cancellation},
        {"paid cancellation", m_paidCancellation},
        {"cancelled", TlTest::scalar(m_db, "SELECT cancels_id FROM tl_invoices "
                                           "WHERE id=" +
                                               QString::number(m_ids.cancellation))
                          .toLongLong()}};
    run(ids.value(invoice), mode, answers);
    // Compares the whole list, so an extra prompt fails the row as much as a missing one.
    QCOMPARE(TlTest::shownPrompts(), prompts);
    // Nothing made before the save dialog: no folder, no file.
    if (!prompts.last().startsWith("saveFile"))
        QVERIFY(!QFileInfo::exists(testFolder()));
    // Says something about ZUGFeRD rows only: they must leave no folder behind. For XRechnung rows
    // the second half makes it true whatever is there.
    QVERIFY(!QFileInfo::exists(QDir(dataRootFolder()).filePath("ZUGFeRD_Test")) ||
            mode == int(XRechnungMode));
}

void TestXRechnungExport::writesTheProposedFile()
{
    const QString proposed = testFolder() + "/2026-17_TEST.xml";
    run(m_slash, XRechnungMode, {proposed});

    const QStringList prompts = TlTest::shownPrompts();
    // value() gives an empty string when the list is too short, so a missing prompt fails the
    // comparison instead of stopping the program.
    QCOMPARE(prompts.value(0), "saveFile|XRechnung XML-Testdatei speichern|" + proposed);
    QCOMPARE(TlPrompt::shown().value(0).options, QStringList{"XML-Dateien (*.xml)"});
    QCOMPARE(prompts.value(1), QStringLiteral("dialog|XML-Testdatei gespeichert|xrechnungSavedBox"));
    QCOMPARE(prompts.size(), 2);
    QVERIFY(m_saved.shown);
    QCOMPARE(m_saved.icon, QMessageBox::Information);
    // 2 * 250,00 = 500,00 net, plus 19 % = 95,00, makes 595,00 gross.
    QCOMPARE(m_saved.text, QDir::toNativeSeparators(proposed) +
                               "\n\nNetto: 500,00 € | USt.: 95,00 € | Brutto: 595,00 €"
                               "\n\nDie Datei ist für den Testbetrieb vorgesehen.");
    QVERIFY(m_saved.buttons.contains("Jetzt mit KoSIT prüfen"));
    QCOMPARE(m_saved.buttons.size(), 2);
    QVERIFY(m_saved.defaultText != QLatin1String("Jetzt mit KoSIT prüfen")); // Close is preselected
    // No button was pressed in the saved box, so nothing may have been checked with KoSIT.
    QVERIFY(MustangDouble::runs().isEmpty());

    // Placed this late so that the prompts and the box are checked even without the material. What
    // follows runs only with it.
    TL_NEED_REFERENCE("xsd/ubl-2.1", "en16931/check.sh");
    const QString verdict = checkUbl(proposed, false);
    QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
    const QByteArray xml = readAll(proposed);
    // The number keeps its slash here; only the file name has it replaced.
    QVERIFY(xml.contains("<cbc:ID>2026/17</cbc:ID>"));
    QVERIFY(xml.contains("<cbc:BuyerReference>K-000003</cbc:BuyerReference>"));
}

void TestXRechnungExport::cancellationUsesTheOriginalsBuyerData()
{
    // The cancellation has no row of its own; its original's row is read, so no dialog is asked.
    const QString target = testFolder() + "/RE-2026-000005_TEST.xml";
    run(m_ids.cancellation, XRechnungMode, {target});
    QVERIFY2(!m_buyerDialog, qPrintable(TlTest::shownPrompts().join('\n')));
    // 258,00 + 49,02 = 307,02. The sums are shown without a minus sign, and the gross sum is
    // called Gegenbetrag.
    QCOMPARE(m_saved.text, QDir::toNativeSeparators(target) +
                               "\n\nStorno zu RE-2026-000004. Die XML führt den Gegenbetrag positiv.\n"
                               "Netto: 258,00 € | USt.: 49,02 € | Gegenbetrag: 307,02 €"
                               "\n\nDie Datei ist für den Testbetrieb vorgesehen.");
    // Read before the material is asked for, so these two checks run without it too.
    const QByteArray xml = readAll(target);
    QVERIFY(xml.contains("<cbc:BuyerReference>K-000003</cbc:BuyerReference>"));
    QVERIFY(xml.contains("<CreditNote"));
    TL_NEED_REFERENCE("xsd/ubl-2.1", "en16931/check.sh");
    // True picks the CreditNote schema, which fits the root element checked above.
    const QString verdict = checkUbl(target, true);
    QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
}

void TestXRechnungExport::finalInvoiceShowsItsAdvances()
{
    const QString target = testFolder() + "/RE-2026-000003_TEST.xml";
    run(m_ids.finalInvoice, XRechnungMode, {target});
    // The paid advances come off the gross sum: 11.900,00 - 3.570,00 = 8.330,00 still to pay.
    QCOMPARE(m_saved.text, QDir::toNativeSeparators(target) +
                               "\n\nNetto: 10.000,00 € | USt.: 1.900,00 € | Brutto: 11.900,00 €"
                               "\nGezahlte Abschläge: 3.570,00 € | Restbetrag: 8.330,00 €"
                               "\n\nDie Datei ist für den Testbetrieb vorgesehen.");
}

void TestXRechnungExport::buyerDialogWhenNothingStored_data()
{
    // Key under which the seller's phone number is stored for the row; empty stores none. A
    // non-empty finding is the text of the warning that must end the export.
    QTest::addColumn<QString>("phoneKey");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("finding");
    QTest::newRow("answered") << "phone"
                              << "LEITWEG-991-12345-67"
                              << "";
    // The letterhead's keys: a number stored as "telefon" is found as well.
    QTest::newRow("phone under telefon") << "telefon"
                                         << "LEITWEG-991-12345-67"
                                         << "";
    QTest::newRow("no phone") << ""
                              << "LEITWEG-991-12345-67"
                              << "Telefonnummer des Ausstellers (BT-42) fehlt.";
    // The handler accepts the dialog without pressing its OK button, so this row reaches the
    // export's own check behind the dialog. What the OK button does with such an answer is the
    // matter of buyerDialogKeepsRefusedAnswers.
    QTest::newRow("blank reference")
        << "phone"
        << "   "
        << "Käuferreferenz (BT-10) fehlt. Bei Behörden die mitgeteilte Leitweg-ID "
           "eintragen.";
    // The null string makes the handler cancel the dialog.
    QTest::newRow("cancelled") << "phone" << QString() << "";
}

void TestXRechnungExport::buyerDialogWhenNothingStored()
{
    QFETCH(QString, phoneKey);
    QFETCH(QString, reference);
    QFETCH(QString, finding);
    // Both keys go first, so the row's own key is the only place a number can come from.
    InvoiceFixture::mustExec(m_db, "DELETE FROM tl_company_profile WHERE setting_key IN ('phone','telefon')");
    if (!phoneKey.isEmpty())
        InvoiceFixture::mustExec(m_db,
                                 "INSERT INTO tl_company_profile(setting_key,setting_value) VALUES(?,?)",
                                 {phoneKey, "0361 5550123"});
    const qint64 rowsBefore = TlTest::scalar(m_db, "SELECT COUNT(*) FROM tl_invoice_xrechnung").toLongLong();
    m_reference = reference;
    const QString target = testFolder() + "/RE-2026-000020_TEST.xml";
    run(m_unstored, XRechnungMode, {target});
    // The usual number is put back before the first check. A failing check returns from the
    // function at once, and the shared database would then lack the number in later cases.
    InvoiceFixture::mustExec(m_db, "DELETE FROM tl_company_profile WHERE setting_key IN ('phone','telefon')");
    InvoiceFixture::mustExec(m_db,
                             "INSERT INTO tl_company_profile(setting_key,setting_value) VALUES('phone',?)",
                             {"0361 5550123"});

    QVERIFY(m_buyerDialog);
    QCOMPARE(m_prefillSeller, QStringLiteral("info@tischlerei-kranz.de"));
    QCOMPARE(m_prefillBuyer, QStringLiteral("sabine.krueger@gmx.de"));
    // The answers serve this export only.
    QCOMPARE(TlTest::scalar(m_db, "SELECT COUNT(*) FROM tl_invoice_xrechnung").toLongLong(), rowsBefore);
    const QStringList prompts = TlTest::shownPrompts();
    // Cancelling ends the export quietly: the dialog stays the only prompt, with no warning after
    // it.
    if (reference.isNull()) {
        QCOMPARE(prompts,
                 QStringList{"dialog|XRechnung: Empfängerdaten und Käuferreferenz|xrechnungBuyerDialog"});
        return;
    }
    if (!finding.isEmpty()) {
        QCOMPARE(prompts.last(), "warning|XRechnung: Angaben prüfen|" + finding);
        // The warning comes before anything is written, so not even the folder exists.
        QVERIFY(!QFileInfo::exists(testFolder()));
        return;
    }
    QVERIFY2(m_saved.shown, qPrintable(prompts.join('\n')));
    // Reference and phone number must reach the XML although neither is stored with the invoice:
    // one was typed in the dialog, the other comes from the company profile.
    const QByteArray xml = readAll(target);
    QVERIFY(xml.contains("<cbc:BuyerReference>LEITWEG-991-12345-67</cbc:BuyerReference>"));
    QVERIFY(xml.contains("<cbc:Telephone>0361 5550123</cbc:Telephone>"));
    QVERIFY(xml.contains("<cbc:ElectronicMail>info@tischlerei-kranz.de</cbc:ElectronicMail>") ||
            xml.contains("info@tischlerei-kranz.de"));
}

void TestXRechnungExport::sellerIdentifier_data()
{
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<bool>("written");
    QTest::newRow("answered") << QVariant(QStringLiteral(" LIEF-4711 ")) << true;
    // An answer of blanks counts as no answer and ends like a cancelled prompt.
    QTest::newRow("blanks") << QVariant(QStringLiteral("   ")) << false;
    QTest::newRow("cancelled") << QVariant() << false;
}

void TestXRechnungExport::sellerIdentifier()
{
    QFETCH(QVariant, answer);
    QFETCH(bool, written);
    const QString target = testFolder() + "/RE-2026-000021_TEST.xml";
    // The identifier is asked for first and the file second, so the answers stand in that order.
    // In the refused rows the path is not asked for, which the count of two prompts below
    // confirms.
    run(m_noVatId, XRechnungMode, {answer, target});
    const QStringList prompts = TlTest::shownPrompts();
    QCOMPARE(prompts.value(0),
             QStringLiteral("text|XRechnung · Verkäuferkennung|Für diesen Beleg ist keine "
                            "USt-IdNr. gespeichert.\nGib die vorhandene Lieferantennummer ein, "
                            "unter der dich dieser Käufer führt (BT-29)."));
    if (!written) {
        QCOMPARE(
            prompts.value(1),
            QStringLiteral("warning|XRechnung|Für diesen Export fehlt eine Verkäuferkennung (BR-CO-26)."));
        QCOMPARE(prompts.size(), 2);
        QVERIFY(!QFileInfo::exists(testFolder()));
        return;
    }
    QVERIFY(readAll(target).contains("LIEF-4711"));
}

// OK with an answer the export would refuse keeps the dialog open, marks the field and says why;
// corrected, the same dialog goes on to the export.
void TestXRechnungExport::buyerDialogKeepsRefusedAnswers_data()
{
    // Object name of the edit to test. The refused text is entered first, the accepted one
    // afterwards in the same dialog.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("accepted");
    QTest::addColumn<QString>("note");
    QTest::newRow("blank reference")
        << "xrBuyerReference"
        << "   "
        << "LEITWEG-991-12345-67"
        << "Käuferreferenz (BT-10) fehlt. Bei Behörden die mitgeteilte Leitweg-ID eintragen.";
    QTest::newRow("buyer e-mail") << "xrBuyerEmail"
                                  << "sabine.krueger"
                                  << "sabine.krueger@gmx.de"
                                  << "Elektronische Adresse des Käufers (BT-49) als E-Mail eintragen.";
    QTest::newRow("no seller e-mail")
        << "xrSellerEmail"
        << ""
        << "info@tischlerei-kranz.de"
        << "Elektronische Adresse des Ausstellers (BT-34) als E-Mail eintragen.";
}

void TestXRechnungExport::buyerDialogKeepsRefusedAnswers()
{
    QFETCH(QString, field);
    QFETCH(QString, refused);
    QFETCH(QString, accepted);
    QFETCH(QString, note);
    bool stayedOpen = false;
    QString shownNote;
    QWidget *focused = nullptr;
    // Captures the locals by reference, which holds because run() returns before they go out of
    // scope, and init() clears the function before the next case.
    m_runBuyerDialog = [&](QDialog *dialog) {
        // show() and not exec(), so control comes back and the clicks below can be made in turn.
        dialog->show();
        // Filled in first so that the field under test is the only one to object to. In the row
        // for the reference itself, the refused text overwrites it just below.
        dialog->findChild<QLineEdit *>("xrBuyerReference")->setText("LEITWEG-991-12345-67");
        auto *edit = dialog->findChild<QLineEdit *>(field);
        edit->setText(refused);
        QPushButton *ok = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
        QTest::mouseClick(ok, Qt::LeftButton);
        // An accepted dialog would be hidden by now.
        stayedOpen = dialog->isVisible();
        shownNote = dialog->findChild<QLabel *>("xrBuyerNote")->text();
        // The dialog's focusWidget() is the child that last asked for the focus, and it does not
        // need the window to be active.
        focused = dialog->focusWidget() == edit ? edit : nullptr;
        edit->setText(accepted);
        QTest::mouseClick(ok, Qt::LeftButton);
        // Accepted only if the second click on OK went through.
        return dialog->result();
    };
    const QString target = testFolder() + "/RE-2026-000020_TEST.xml";
    run(m_unstored, XRechnungMode, {target});

    // Checked out here because a failing QVERIFY leaves with a plain return, which does not fit a
    // function that returns an int. The pointer serves as a mere flag and is not followed, as the
    // dialog may be gone.
    QVERIFY(stayedOpen);
    QCOMPARE(shownNote, note);
    QVERIFY(focused);
    const QStringList prompts = TlTest::shownPrompts();
    // The dialog itself is the first prompt. With the save dialog second, the refusal was shown
    // inside the dialog and no separate warning came up.
    QCOMPARE(prompts.value(1), "saveFile|XRechnung XML-Testdatei speichern|" + target);
    QVERIFY2(m_saved.shown, qPrintable(prompts.join('\n')));
    QVERIFY(readAll(target).contains(accepted.toUtf8()));
}

void TestXRechnungExport::kositFromTheSuccessBox()
{
    const QString target = testFolder() + "/2026-17_TEST.xml";
    // The first click starts the check from the saved box, the second opens the report from the
    // box that follows.
    m_clickSaved = QStringLiteral("Jetzt mit KoSIT prüfen");
    m_clickReport = QStringLiteral("Prüfbericht öffnen");
    run(m_slash, XRechnungMode, {target});

    const QList<QStringList> runs = MustangDouble::runs();
    QCOMPARE(runs.size(), 1);
    // The file to check is the last argument of the recorded call.
    QCOMPARE(runs[0].last(), target);
    QVERIFY(m_report.shown);
    QCOMPARE(m_report.title, QStringLiteral("KoSIT-Prüfbericht"));
    QVERIFY(m_report.text.startsWith("Geprüfte Datei: " + QDir::toNativeSeparators(target)));
    QCOMPARE(TlDesktop::openedUrls().size(), 1);
    // The report is named after the checked file, with "-report.html" in place of ".xml".
    QVERIFY(TlDesktop::openedUrls().first().toLocalFile().endsWith("/2026-17_TEST-report.html"));
}

// Esc in the real boxes is "Schließen": no KoSIT run from the success box, no report opened.
void TestXRechnungExport::escapeClosesTheBoxes_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("kositRuns");
    // Esc in the first box comes before any check, hence 0 runs. To reach the report box the check
    // must have run once.
    QTest::newRow("success box") << "xrechnungSavedBox" << 0;
    QTest::newRow("KoSIT report") << "kositReportBox" << 1;
}

void TestXRechnungExport::escapeClosesTheBoxes()
{
    QFETCH(QString, box);
    QFETCH(int, kositRuns);
    const QString target = testFolder() + "/2026-17_TEST.xml";
    // Matters only for the report row. When the saved box is the one to close, the handler takes
    // the branch for Esc before it looks at this text.
    m_clickSaved = QStringLiteral("Jetzt mit KoSIT prüfen");
    m_escapeBox = box;
    run(m_slash, XRechnungMode, {target});
    QCOMPARE(MustangDouble::runs().size(), kositRuns);
    QVERIFY(TlDesktop::openedUrls().isEmpty());
    // The file was written before the first box came up, and closing a box does not take it back.
    QVERIFY(QFileInfo::exists(target));
}

void TestXRechnungExport::zugferdModeHandsOver()
{
    // With no answer queued, the save dialog for the PDF gets none and the export ends there. One
    // prompt with the ZUGFeRD title and path shows that the mode was passed on, and the missing
    // test folder that the XML branch was not entered.
    run(m_ids.standard, ZugferdMode);
    const QList<TlPrompt::Shown> shown = TlPrompt::shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].title, QStringLiteral("ZUGFeRD-Test-PDF speichern"));
    QCOMPARE(shown[0].text, QDir(dataRootFolder()).filePath("ZUGFeRD_Test/RE-2026-000001_ZUGFeRD_TEST.pdf"));
    QVERIFY(!QFileInfo::exists(testFolder()));
}

TL_TEST_MAIN(TestXRechnungExport)
#include "tst_xrechnung_export.moc"
