/*
 * Drives the incoming invoice editor through its own widgets and checks what reaches the database,
 * the receipts folder and the page's table. Each test, and each data row, starts in init with a
 * new database, an empty receipts folder and a new page. Editors are made against that page,
 * filled by hand or from an e-invoice file, and saved through a helper that reports the dialog
 * result. Questions and file dialogs are answered from a queue that has to be filled before the
 * call that asks, and messages are read back from the list of shown prompts. The Mustang double
 * takes the place of the external tool for ZUGFeRD files.
 */
#include "core/prompt.h"
#include "incoming/incoming_payments.h"
#include "incoming/incoming_save.h"
#include "incoming/ui/incoming_editor.h"
#include "incoming/ui/incoming_invoices_widget.h"
#include "tests/einvoice/mustang_double.h"
#include "tests/einvoice/xml_fixtures.h"
#include "tests/payments/tax_fixture.h"
#include "tests/support/test_files.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QTableWidget>

#include <memory>

using InvoiceFixture::mustExec;

namespace {

// A name that isStoredReceiptName accepts, so it can stand for a receipt that is already stored.
const QString kUuidName = QStringLiteral("0f8e2a4c-1b3d-4e5f-9a6b-7c8d9e0f1a2b.pdf");
// The message texts are compared word for word, so a change of wording in the editor has to be
// repeated here.
const QString kMismatch =
    QStringLiteral("Rechnungsnummer, Rechnungsdatum und Beträge müssen mit der XML-Datei übereinstimmen.");
const QString kDuplicate =
    QStringLiteral("Für diesen Lieferanten ist diese Rechnungsnummer bereits erfasst.");
const QString kWrongKind = QStringLiteral("Bitte PDF, Bilddatei oder XRechnung-XML auswählen.");
const QString kNoFile = QStringLiteral("Belegdatei nicht gefunden oder Zielordner nicht beschreibbar.");

// The folder lies outside the receipts folder and is not emptied by init. Files stay from one test
// to the next unless a test removes or overwrites them.
QString inbox()
{
    const QString folder = TlTest::environmentRoot() + QStringLiteral("/posteingang");
    QDir().mkpath(folder);
    return folder;
}

// Replaces an existing file and creates folders on the way. A failed write ends the whole run, so
// callers can use the returned path without a check.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("fixture file not written: %s", qPrintable(path));
    return path;
}

// The id is read with last_insert_rowid, which SQLite keeps per connection. It has to follow the
// insert directly and on the same database handle.
qint64 addSupplier(QSqlDatabase db, const QString &name)
{
    mustExec(db, QStringLiteral("INSERT INTO business_partners(name,is_customer,is_supplier) VALUES(?,0,1)"),
             {name});
    return TlTest::scalar(db, QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
}

// A column name cannot be bound as a parameter, so it is placed into the SQL text. Pass fixed
// names from the tests, not input.
QVariant column(QSqlDatabase db, const QString &name, qint64 id)
{
    return TlTest::scalar(
        db, QStringLiteral("SELECT %1 FROM tl_incoming_invoices WHERE id=%2").arg(name).arg(id));
}

// Gives the row of the latest save as long as ids grow, so call it right after that save. An empty
// table has a NULL maximum, which becomes 0.
qint64 lastId(QSqlDatabase db)
{
    return TlTest::scalar(db, QStringLiteral("SELECT MAX(id) FROM tl_incoming_invoices")).toLongLong();
}

// Leaves the due date, the note and the receipt as they are, so a test can set those before or
// after.
void fill(TlIncomingInvoiceEditor &editor, const QString &supplier, const QString &number, double net,
          const QString &rate)
{
    // Dropping the current entry first leaves the supplier as typed text without a link to a
    // partner. It also has to come before setEditText, because clearing the index clears the text
    // as well.
    editor.supplierBox->setCurrentIndex(-1);
    editor.supplierBox->setEditText(supplier);
    editor.numberEdit->setText(number);
    editor.invoiceDateEdit->setDate(QDate(2026, 3, 5));
    editor.netSpin->setValue(net);
    editor.rateBox->setEditText(rate);
}

// Runs the save slot directly, without the dialog ever being opened, and takes the dialog result
// as the answer.
bool save(TlIncomingInvoiceEditor &editor)
{
    // The result of an earlier successful save would otherwise still read as Accepted when this
    // one is refused.
    editor.setResult(QDialog::Rejected);
    editor.saveIncomingInvoice();
    return editor.result() == QDialog::Accepted;
}

// With nothing shown it returns a default value, so a comparison with the expected text fails
// cleanly instead of reading past an empty list. It knows just the newest message, so check it
// right after the step that should raise it.
TlPrompt::Shown lastShown()
{
    const QList<TlPrompt::Shown> shown = TlPrompt::shown();
    return shown.isEmpty() ? TlPrompt::Shown() : shown.last();
}

// Takes over an XML file through "Belegdatei auswählen …"; the question is answered yes.
void chooseFile(TlIncomingInvoiceEditor &editor, const QString &path)
{
    // Just the path is queued. To decline the take-over, queue the path and then No, as
    // xrechnungTakeOver does.
    TlPrompt::queueAnswer(path);
    editor.chooseReceiptFile();
}

// Gives bare file names, and an empty list when the folder does not exist, which is the state init
// leaves behind.
QStringList receiptFiles(QSqlDatabase db)
{
    return QDir(receiptsFolder(db)).entryList(QDir::Files);
}

QString writePdf(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QPdfWriter writer(path);
    QPainter painter(&writer);
    painter.drawText(200, 200, QStringLiteral("Rechnung"));
    // Ending the painter finishes the document, so the file is complete before its path is handed
    // out.
    painter.end();
    return path;
}

// A PDF with the XML embedded as factur-x.xml, made by the Mustang double's combine.
QString zugferdPdf(const QString &name, const QByteArray &xml)
{
    // For "zugferd.pdf" this leaves three files in the inbox: plain-zugferd.pdf, zugferd.pdf.xml
    // and the combined zugferd.pdf. Source and output have different names, so combine does not
    // write onto the file it reads.
    const QString plain = writePdf(inbox() + QStringLiteral("/plain-") + name);
    const QString xmlPath = writeFile(inbox() + QStringLiteral("/") + name + QStringLiteral(".xml"), xml);
    const QString out = inbox() + QStringLiteral("/") + name;
    QString error;
    // This is a run of the Mustang double like any other, so a test that counts runs has to clear
    // the log after making its PDF.
    if (!runMustangCli({"--action", "combine", "--source", plain, "--source-xml", xmlPath, "--out", out},
                       &error))
        qFatal("ZUGFeRD fixture failed: %s", qPrintable(error));
    return out;
}

} // namespace

// The slots ending in _data supply the rows for the slot of the same name, and init and cleanup
// run around each row. Editors are locals of a test function, so they are gone before cleanup
// destroys the page they were made with.
class TestIncomingEditor : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void amounts_data();
    void amounts();
    void requiredFieldsAndSupplierLink_data();
    void requiredFieldsAndSupplierLink();
    void loadAndChangeStoredInvoice();
    void paymentsAndPaidFlag();
    void xrechnungTakeOver();
    void samplesAsReceipts_data();
    void samplesAsReceipts();
    void duplicateCheck();
    void receiptPlacement_data();
    void receiptPlacement();
    void insertFailureRemovesCopy();
    void zugferdSizeLimit_data();
    void zugferdSizeLimit();
    void zugferdThroughMustang();
    void pageOpensEditor();

private:
    // An id below 1 gives an editor for a new invoice. With an id the stored row is loaded, and
    // the result is null when that fails.
    std::unique_ptr<TlIncomingInvoiceEditor> editor(int id = -1);

    QSqlDatabase m_db;
    // Owned here and replaced for each test. The editors get a plain pointer to it and must not
    // outlive it.
    std::unique_ptr<TlIncomingInvoicesWidget> m_page;
    // Counts the init calls so that each database gets a name of its own within the run.
    int m_round = 0;
};

// Has to happen before the first init, which already sets the mode of the double.
void TestIncomingEditor::initTestCase()
{
    MustangDouble::install();
}

void TestIncomingEditor::init()
{
    // Drops answers and messages left by the test before, which could otherwise answer or satisfy
    // a check in this one.
    TlTest::resetPrompts();
    // Needed because zugferdThroughMustang ends with the double in its "silent" mode.
    MustangDouble::setMode(QString());
    m_db = TaxFixture::freshDatabase(QStringLiteral("editor_%1").arg(++m_round));
    // The folder is found through the database, so this comes after the new one is open. Later
    // checks count the files in it and rely on starting from none.
    QDir(receiptsFolder(m_db)).removeRecursively();
    m_page = std::make_unique<TlIncomingInvoicesWidget>(m_db);
    // A failed check in init makes Qt Test skip the test function, so no test runs on a page
    // without its tables.
    QVERIFY(m_page->schemaReady);
}

void TestIncomingEditor::cleanup()
{
    m_page.reset();
}

std::unique_ptr<TlIncomingInvoiceEditor> TestIncomingEditor::editor(int id)
{
    auto dialog = std::make_unique<TlIncomingInvoiceEditor>(m_page.get(), id);
    // The failed load has already raised its message by now, so a caller can still check that text
    // after getting null.
    if (id >= 1 && !dialog->loadIncomingInvoice())
        return nullptr;
    // Brings the VAT and gross labels in line with the fields, so a test can read them before it
    // changes anything.
    dialog->updateIncomingAmounts();
    return dialog;
}

void TestIncomingEditor::amounts_data()
{
    QTest::addColumn<double>("net");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<bool>("accepted");
    // Hundredths of a percent, so "7,5" becomes 750. The refused rows never reach the comparison,
    // and their 0 is a filler.
    QTest::addColumn<int>("rateBp");
    QTest::addColumn<QString>("vat");
    QTest::addColumn<QString>("gross");

    QTest::newRow("7,5 with a comma") << 100.0 << "7,5" << true << 750 << "7,50 €"
                                      << "107,50 €";
    QTest::newRow("blanks around") << 100.0 << " 19 " << true << 1900 << "19,00 €"
                                   << "119,00 €";
    QTest::newRow("0.1 at 19 rounds 1.9 cents up") << 0.10 << "19" << true << 1900 << "0,02 €"
                                                   << "0,12 €";
    // 7 % of 50 cents is 3.5 cents, so this row fixes that a half is rounded up: 4 cents of VAT
    // and 54 cents gross.
    QTest::newRow("stored form 7.00") << 0.50 << "7.00" << true << 700 << "0,04 €"
                                      << "0,54 €";
    QTest::newRow("0 %") << 80.0 << "0" << true << 0 << "0,00 €"
                         << "80,00 €";
    QTest::newRow("100 %") << 1.0 << "100" << true << 10000 << "1,00 €"
                           << "2,00 €";
    // From here on the rate is refused. The labels then show no VAT and a gross equal to the net,
    // instead of keeping an older result.
    QTest::newRow("percent sign") << 100.0 << "7 %" << false << 0 << "0,00 €"
                                  << "100,00 €";
    QTest::newRow("101") << 100.0 << "101" << false << 0 << "0,00 €"
                         << "100,00 €";
    QTest::newRow("negative") << 100.0 << "-1" << false << 0 << "0,00 €"
                              << "100,00 €";
    QTest::newRow("empty") << 100.0 << "" << false << 0 << "0,00 €"
                           << "100,00 €";
}

// Reads the labels before saving, so they have to follow the fields at once. After an accepted
// save the stored cents must agree with what the label showed.
void TestIncomingEditor::amounts()
{
    QFETCH(double, net);
    QFETCH(QString, rate);
    QFETCH(bool, accepted);
    auto dialog = editor();
    fill(*dialog, QStringLiteral("Holz Brandt"), QStringLiteral("HB-1"), net, rate);
    QTEST(dialog->vatLabel->text(), "vat");
    QTEST(dialog->grossLabel->text(), "gross");
    QCOMPARE(save(*dialog), accepted);
    if (!accepted) {
        QCOMPARE(lastShown().title, QStringLiteral("Umsatzsteuer"));
        QCOMPARE(lastShown().text, QStringLiteral("Bitte einen gültigen Steuersatz von 0 bis 100 eingeben."));
        // A refused rate must not leave a row behind.
        QCOMPARE(TlTest::scalar(m_db, "SELECT COUNT(*) FROM tl_incoming_invoices").toInt(), 0);
        return;
    }
    const qint64 id = lastId(m_db);
    QTEST(column(m_db, "vat_rate_bp", id).toInt(), "rateBp");
    const qint64 vat = column(m_db, "vat_cents", id).toLongLong();
    QCOMPARE(formatCentsDe(vat), dialog->vatLabel->text());
    // Gross is checked as a sum of whole cents. For 0.10 at 19 % that is 10 + 2 = 12, with no
    // second rounding of the total.
    QCOMPARE(column(m_db, "gross_cents", id).toLongLong(), hundredthsFromDecimal(net) + vat);
}

void TestIncomingEditor::requiredFieldsAndSupplierLink_data()
{
    QTest::addColumn<QString>("choose"); // the partner chosen first, or empty
    QTest::addColumn<QString>("typed");  // typed over afterwards, or null for no typing
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("linked");
    QTest::addColumn<QString>("storedName");

    QTest::newRow("chosen partner") << "Holz Brandt" << QString() << "A-1" << true << true << "Holz Brandt";
    // Typing over a chosen partner has to undo the link, or the row would point to a partner whose
    // name it does not carry.
    QTest::newRow("typed over a chosen entry") << "Holz Brandt"
                                               << "Holz Brandt Filiale"
                                               << "A-1" << true << false << "Holz Brandt Filiale";
    // The typed text equals a partner's name and still gives no link: the link comes from the
    // chosen entry, not from the text.
    QTest::newRow("typed with the first item current") << ""
                                                       << "Holz Brandt"
                                                       << "A-1" << true << false << "Holz Brandt";
    // The hint text of the first entry must not pass as a supplier name.
    QTest::newRow("first item left") << "" << QString() << "A-1" << false << false << "";
    QTest::newRow("only blanks") << ""
                                 << "   "
                                 << "A-1" << false << false << "";
    // Blanks are trimmed before the check, so a number made of them counts as missing.
    QTest::newRow("number of blanks") << "Holz Brandt" << QString() << "  " << false << false << "";
}

void TestIncomingEditor::requiredFieldsAndSupplierLink()
{
    QFETCH(QString, choose);
    QFETCH(QString, typed);
    QFETCH(QString, number);
    QFETCH(bool, saved);
    QFETCH(bool, linked);
    // The suppliers are added against the alphabet, so finding Aachener Baustoffe at index 1
    // proves that the box sorts them. Index 0 is the hint, which makes a count of 3.
    const qint64 partner = addSupplier(m_db, QStringLiteral("Holz Brandt"));
    addSupplier(m_db, QStringLiteral("Aachener Baustoffe"));
    auto dialog = editor();
    // Suppliers only, by name.
    QCOMPARE(dialog->supplierBox->count(), 3);
    QCOMPARE(dialog->supplierBox->itemText(0), QStringLiteral("Lieferant auswählen oder Namen eingeben"));
    QCOMPARE(dialog->supplierBox->itemText(1), QStringLiteral("Aachener Baustoffe"));
    if (!choose.isEmpty())
        dialog->supplierBox->setCurrentIndex(dialog->supplierBox->findText(choose));
    // Null means that nothing is typed. An empty text would be typed and would wipe the chosen
    // entry.
    if (!typed.isNull())
        dialog->supplierBox->setEditText(typed);
    dialog->numberEdit->setText(number);
    // Date and rate keep the values a new editor starts with, so the required fields are what
    // decides the save.
    dialog->netSpin->setValue(10);
    QCOMPARE(save(*dialog), saved);
    if (!saved) {
        QCOMPARE(lastShown().title, QStringLiteral("Pflichtfelder"));
        QCOMPARE(lastShown().text, QStringLiteral("Bitte Lieferant und Rechnungsnummer eintragen."));
        return;
    }
    const qint64 id = lastId(m_db);
    const QVariant supplierId = column(m_db, "supplier_id", id);
    // Without a link the column has to be NULL, not 0 or the id of a partner with the same name.
    QCOMPARE(supplierId.isNull(), !linked);
    if (linked)
        QCOMPARE(supplierId.toLongLong(), partner);
    QTEST(column(m_db, "supplier_name", id).toString(), "storedName");
    // Saved and listed.
    QCOMPARE(m_page->table->rowCount(), 1);
}

// Takes one invoice through save, load and save again, with a change to its partner in between.
void TestIncomingEditor::loadAndChangeStoredInvoice()
{
    const qint64 partner = addSupplier(m_db, QStringLiteral("Holz Brandt"));
    auto first = editor();
    fill(*first, QStringLiteral("Holz Brandt"), QStringLiteral(" HB-7 "), 84.0, QStringLiteral("7"));
    // fill leaves the supplier without a link, so the entry is chosen after it. Index 1 is the one
    // partner, behind the hint.
    first->supplierBox->setCurrentIndex(1);
    first->dueDateEdit->setDate(QDate(2026, 4, 4));
    first->noteEdit->setText(QStringLiteral("  Leimholz  "));
    QVERIFY(save(*first));
    const qint64 id = lastId(m_db);
    QCOMPARE(column(m_db, "invoice_number", id).toString(), QStringLiteral("HB-7"));
    QCOMPARE(column(m_db, "notes", id).toString(), QStringLiteral("Leimholz"));
    QCOMPARE(column(m_db, "file_path", id).toString(), QString());
    QCOMPARE(column(m_db, "paid", id).toInt(), 0);

    // The partner loses the supplier role: the link goes at the next save, the name stays.
    mustExec(m_db, QStringLiteral("UPDATE business_partners SET is_supplier=0, is_customer=1 WHERE id=?"),
             {partner});
    auto second = editor(int(id));
    QVERIFY(second);
    QCOMPARE(second->windowTitle(), QStringLiteral("Eingangsrechnung bearbeiten"));
    QCOMPARE(second->supplierBox->currentText(), QStringLiteral("Holz Brandt"));
    QCOMPARE(second->numberEdit->text(), QStringLiteral("HB-7"));
    QCOMPARE(second->invoiceDateEdit->date(), QDate(2026, 3, 5));
    QCOMPARE(second->dueDateEdit->date(), QDate(2026, 4, 4));
    // The rate comes back with a point and two decimals, not as the "7" typed before. The row
    // "stored form 7.00" in amounts_data covers that this form can be read again.
    QCOMPARE(second->rateBox->currentText(), QStringLiteral("7.00"));
    // 7 % of 84.00 is 5.88, together 89.88.
    QCOMPARE(second->grossLabel->text(), QStringLiteral("89,88 €"));
    QVERIFY(save(*second));
    QVERIFY(column(m_db, "supplier_id", id).isNull());
    QCOMPARE(column(m_db, "supplier_name", id).toString(), QStringLiteral("Holz Brandt"));

    // No such row exists, so the helper returns null and the message comes from the failed load.
    QVERIFY(!editor(9999));
    QCOMPARE(lastShown().title, QStringLiteral("Bearbeiten"));
    QCOMPARE(lastShown().text, QStringLiteral("Datensatz nicht gefunden."));
}

// Follows the paid flag while the gross moves around a fixed payment of 119.00. Each step loads a
// new editor, so it works on the row as the step before left it.
void TestIncomingEditor::paymentsAndPaidFlag()
{
    auto first = editor();
    fill(*first, QStringLiteral("Holz Brandt"), QStringLiteral("HB-9"), 100.0, QStringLiteral("19"));
    QVERIFY(save(*first));
    const qint64 id = lastId(m_db);
    QVERIFY(addIncomingPaymentRecord(m_db, id, QDate(2026, 3, 10), 11900, QString()).ok);
    QCOMPARE(column(m_db, "paid", id).toInt(), 1);

    auto lower = editor(int(id));
    // 19 % of 99.99 rounds to 19.00, so the gross is 118.99, one cent below the payment. That is
    // the smallest shortfall, and it has to be refused.
    lower->netSpin->setValue(99.99);
    QVERIFY(!save(*lower));
    QCOMPARE(lastShown().title, QStringLiteral("Zahlungen"));
    QCOMPARE(lastShown().text,
             QStringLiteral("Der neue Bruttobetrag ist kleiner als die bereits erfassten Zahlungen."));
    QCOMPARE(column(m_db, "gross_cents", id).toLongLong(), 11900);

    // Raising the gross is allowed, and the invoice is no longer paid in full.
    auto raise = editor(int(id));
    raise->netSpin->setValue(200.0);
    QVERIFY(save(*raise));
    QCOMPARE(column(m_db, "gross_cents", id).toLongLong(), 23800);
    QCOMPARE(column(m_db, "paid", id).toInt(), 0);
    // Losing the paid flag does not clear the date; it stays at the day of the payment.
    QCOMPARE(column(m_db, "paid_date", id).toString(), QStringLiteral("2026-03-10"));
    // Just the first 11 characters are compared, the length of "Teilbezahlt", so text after the
    // word does not matter.
    QCOMPARE(m_page->table->item(0, 9)->text().left(11), QStringLiteral("Teilbezahlt"));

    // Back to the paid amount: paid again.
    auto back = editor(int(id));
    // The gross equals the payments again: equality is allowed by the check and counts as paid.
    back->netSpin->setValue(100.0);
    QVERIFY(save(*back));
    QCOMPARE(column(m_db, "paid", id).toInt(), 1);
}

// Follows one XML receipt through its life: declined, taken over, refused when the fields differ,
// stored, reopened and checked again.
void TestIncomingEditor::xrechnungTakeOver()
{
    addSupplier(m_db, QStringLiteral("Holzhandel Brandt GmbH"));
    const QString xml =
        writeFile(inbox() + QStringLiteral("/RE-2026-0042.XML"), EInvoiceFixture::ublInvoice());
    auto dialog = editor();
    dialog->noteEdit->setText(QStringLiteral("bleibt"));

    // Declined: nothing changes.
    TlPrompt::queueAnswer(xml);
    TlPrompt::queueAnswer(int(QMessageBox::No));
    dialog->chooseReceiptFile();
    QCOMPARE(lastShown().title, QStringLiteral("E-Rechnung übernehmen"));
    QCOMPARE(lastShown().text, QStringLiteral("Angaben aus RE-2026-0042 (Holzhandel Brandt GmbH) in die "
                                              "Eingabemaske übernehmen?"));
    QCOMPARE(dialog->receiptPathEdit->text(), QString());
    QCOMPARE(dialog->numberEdit->text(), QString());

    chooseFile(*dialog, xml);
    // The seller's name in the XML matches the partner added above, so that entry is chosen and
    // the invoice gets its link.
    QCOMPARE(dialog->supplierBox->currentIndex(), 1);
    QCOMPARE(dialog->numberEdit->text(), QStringLiteral("RE-2026-0042"));
    QCOMPARE(dialog->invoiceDateEdit->date(), QDate(2026, 3, 5));
    QCOMPARE(dialog->dueDateEdit->date(), QDate(2026, 3, 19));
    QCOMPARE(dialog->rateBox->currentText(), QStringLiteral("19.00"));
    QCOMPARE(dialog->grossLabel->text(), QStringLiteral("119,00 €"));
    QCOMPARE(dialog->receiptPathEdit->text(), xml);
    QCOMPARE(dialog->noteEdit->text(), QStringLiteral("bleibt"));
    QCOMPARE(dialog->statusLabel->text(),
             QStringLiteral("Elektronische Daten übernommen. Bitte vor dem Speichern kontrollieren."));
    // Texts of the file are never read as markup.
    QCOMPARE(dialog->statusLabel->textFormat(), Qt::PlainText);

    // The net no longer fits the XML.
    dialog->netSpin->setValue(100.01);
    QVERIFY(!save(*dialog));
    QCOMPARE(lastShown().title, QStringLiteral("XRechnung"));
    QCOMPARE(lastShown().text, kMismatch);
    QVERIFY(receiptFiles(m_db).isEmpty());

    // The due date and the supplier may differ.
    dialog->netSpin->setValue(100.0);
    dialog->dueDateEdit->setDate(QDate(2026, 5, 1));
    dialog->supplierBox->setEditText(QStringLiteral("Brandt Holz"));
    // The receipt stored is what was read, even when the file changed since.
    const QByteArray original = EInvoiceFixture::ublInvoice();
    // The file is overwritten after the take-over. Saving has to store the bytes the fields were
    // filled from, or the receipt would not belong to the invoice.
    writeFile(xml, "verändert");
    QVERIFY(save(*dialog));
    const qint64 id = lastId(m_db);
    QVERIFY(column(m_db, "supplier_id", id).isNull());
    QCOMPARE(column(m_db, "due_date", id).toString(), QStringLiteral("2026-05-01"));
    const QString stored = column(m_db, "file_path", id).toString();
    // The stored path is relative and its suffix lower case, although the chosen file ended in
    // .XML.
    QVERIFY2(stored.startsWith(QLatin1String("Eingangsbelege/")) && stored.endsWith(QLatin1String(".xml")),
             qPrintable(stored));
    // "Eingangsbelege/" has 15 characters, so this leaves the bare file name.
    QVERIFY(isStoredReceiptName(stored.mid(15)));
    QCOMPARE(TlTest::readFile(resolveReceiptPath(m_db, stored)), original);

    // Reopened, the stored XML is read again; once the fields no longer fit, saving is refused.
    mustExec(m_db, QStringLiteral("UPDATE tl_incoming_invoices SET net_cents=9000 WHERE id=?"), {id});
    auto reopened = editor(int(id));
    QCOMPARE(reopened->receiptPathEdit->text(), resolveReceiptPath(m_db, stored));
    QVERIFY(!save(*reopened));
    QCOMPARE(lastShown().text, kMismatch);
    reopened->netSpin->setValue(100.0);
    QVERIFY(save(*reopened));
    // Saving again with the receipt already in place keeps its path and makes no second copy.
    QCOMPARE(column(m_db, "file_path", id).toString(), stored);
    QCOMPARE(receiptFiles(m_db).size(), 1);

    // A file the reader refuses changes nothing.
    const QString broken = writeFile(inbox() + QStringLiteral("/kaputt.xml"), "<Invoice");
    auto third = editor();
    chooseFile(*third, broken);
    QCOMPARE(lastShown().title, QStringLiteral("XRechnung übernehmen"));
    // Either text is accepted, depending on whether the cut-off file fails as XML or as an
    // invoice.
    QVERIFY(lastShown().text.startsWith(QLatin1String("Datei ist keine")) ||
            lastShown().text.startsWith(QLatin1String("XML konnte nicht gelesen werden")));
    QCOMPARE(third->receiptPathEdit->text(), QString());
}

void TestIncomingEditor::samplesAsReceipts_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("net");
    QTest::addColumn<QString>("gross");

    QTest::newRow("01.01a UBL") << "01.01a-INVOICE_ubl.xml"
                                << "123456XX" << QDate(2016, 4, 4) << "314,86 €"
                                << "336,90 €";
    QTest::newRow("01.01a CII") << "01.01a-INVOICE_uncefact.xml"
                                << "123456XX" << QDate(2016, 4, 4) << "314,86 €"
                                << "336,90 €";
    QTest::newRow("01.02a UBL") << "01.02a-INVOICE_ubl.xml"
                                << "123456" << QDate(2016, 6, 21) << "11,78 €"
                                << "12,60 €";
    QTest::newRow("01.02a CII") << "01.02a-INVOICE_uncefact.xml"
                                << "123456" << QDate(2016, 6, 21) << "11,78 €"
                                << "12,60 €";
}

void TestIncomingEditor::samplesAsReceipts()
{
    QFETCH(QString, sample);
    auto dialog = editor();
    // Read before the take-over, because these samples give no usable due date and the field has
    // to keep its starting value.
    const QDate defaultDue = dialog->dueDateEdit->date();
    TL_NEED_REFERENCE("samples");
    chooseFile(*dialog, EInvoiceFixture::samplePath(sample));
    QCOMPARE(dialog->supplierBox->currentText(), QStringLiteral("[Seller name]"));
    QTEST(dialog->numberEdit->text(), "number");
    QTEST(dialog->invoiceDateEdit->date(), "date");
    QTEST(dialog->netSpin->text(), "net");
    QTEST(dialog->grossLabel->text(), "gross");
    QCOMPARE(dialog->dueDateEdit->date(), defaultDue);
    QCOMPARE(dialog->statusLabel->text(),
             QStringLiteral("Kein verwendbares Fälligkeitsdatum. Bitte von Hand prüfen und eintragen."));
    QVERIFY(save(*dialog));
    QCOMPARE(receiptFiles(m_db).size(), 1);
    // The receipt must be stored byte for byte, not written anew from the values read.
    QCOMPARE(TlTest::readFile(receiptsFolder(m_db) + QLatin1Char('/') + receiptFiles(m_db).first()),
             EInvoiceFixture::readSample(sample));
    QCOMPARE(m_page->table->rowCount(), 1);
    QCOMPARE(m_page->table->item(0, 1)->text(), dialog->numberEdit->text());
    QCOMPARE(m_page->table->item(0, 10)->text(), QStringLiteral("Vorhanden"));

    // 02.01a carries two tax groups.
    auto other = editor();
    // Uses the same syntax as the sample of this row, so both readers are also tested on refusing
    // an invoice. The number field staying empty shows that nothing was taken over in part.
    chooseFile(*other, EInvoiceFixture::samplePath(sample.endsWith(QLatin1String("ubl.xml"))
                                                       ? QStringLiteral("02.01a-INVOICE_ubl.xml")
                                                       : QStringLiteral("02.01a-INVOICE_uncefact.xml")));
    QCOMPARE(lastShown().title, QStringLiteral("XRechnung übernehmen"));
    QCOMPARE(lastShown().text,
             QStringLiteral(
                 "Die Übernahme unterstützt eine einzelne Steuergruppe (S, Z oder E mit §-19-Hinweis)."));
    QCOMPARE(other->numberEdit->text(), QString());
}

void TestIncomingEditor::duplicateCheck()
{
    const qint64 partner = addSupplier(m_db, QStringLiteral("Holzhandel Brandt GmbH"));
    const QString xml = writeFile(inbox() + QStringLiteral("/dup.xml"), EInvoiceFixture::ublInvoice());
    auto first = editor();
    chooseFile(*first, xml);
    // The take-over chose the partner. Going back to typed text stores the invoice without a link,
    // so the next step can find the duplicate by name alone.
    first->supplierBox->setCurrentIndex(-1);
    first->supplierBox->setEditText(QStringLiteral("Holzhandel Brandt GmbH"));
    QVERIFY(save(*first));
    const qint64 firstId = lastId(m_db);
    QVERIFY(column(m_db, "supplier_id", firstId).isNull());

    // The same name in other ASCII capitals, and the same number in other capitals.
    const QString upper =
        writeFile(inbox() + QStringLiteral("/dup2.xml"),
                  EInvoiceFixture::ublInvoice({{"number", "<cbc:ID>re-2026-0042</cbc:ID>"}}));
    auto second = editor();
    chooseFile(*second, upper);
    second->supplierBox->setCurrentIndex(-1);
    second->supplierBox->setEditText(QStringLiteral("  HOLZHANDEL brandt gmbh "));
    QVERIFY(!save(*second));
    QCOMPARE(lastShown().title, QStringLiteral("Dublettenprüfung"));
    QCOMPARE(lastShown().text, kDuplicate);
    QCOMPARE(receiptFiles(m_db).size(), 1);

    // The same partner under another stored name.
    mustExec(
        m_db,
        QStringLiteral("UPDATE tl_incoming_invoices SET supplier_id=?, supplier_name='Brandt' WHERE id=?"),
        {partner, firstId});
    auto third = editor();
    chooseFile(*third, xml);
    QCOMPARE(third->supplierBox->currentIndex(), 1);
    QVERIFY(!save(*third));
    QCOMPARE(lastShown().text, kDuplicate);

    // Saving the first one again is no duplicate of itself.
    auto again = editor(int(firstId));
    // The row being edited has to be left out of the search, or no stored e-invoice could be saved
    // again.
    QVERIFY(save(*again));

    // The same number with a plain PDF receipt or without a receipt is not checked.
    const QString pdf = writePdf(inbox() + QStringLiteral("/scan.pdf"));
    // On the second pass the table already holds the invoice from the first, with the same
    // supplier text and number, and the save still has to go through.
    for (const QString &receipt : {pdf, QString()}) {
        auto plain = editor();
        fill(*plain, QStringLiteral("Holzhandel Brandt GmbH"), QStringLiteral("RE-2026-0042"), 100.0,
             QStringLiteral("19"));
        if (!receipt.isEmpty()) {
            TlPrompt::queueAnswer(receipt);
            plain->chooseReceiptFile();
        }
        QVERIFY2(save(*plain), qPrintable(lastShown().text));
    }
    // The first invoice and the two from the loop; none of the refused ones left a row.
    QCOMPARE(TlTest::scalar(m_db, "SELECT COUNT(*) FROM tl_incoming_invoices").toInt(), 3);
}

void TestIncomingEditor::receiptPlacement_data()
{
    QTest::addColumn<QString>("where"); // "inbox", "other-case" or "receipts"
    QTest::addColumn<QString>("name");
    // A text other than the three words is taken as the expected refusal.
    QTest::addColumn<QString>("result"); // "copied", "kept", "absolute" or the refusal text

    QTest::newRow("outside, PDF in capitals") << "inbox"
                                              << "Rechnung.PDF"
                                              << "copied";
    QTest::newRow("outside, jpeg") << "inbox"
                                   << "foto.jpeg"
                                   << "copied";
    QTest::newRow("outside, other suffix") << "inbox"
                                           << "notiz.txt" << kWrongKind;
    // The "-" tells the test to write no file and to use a path that does not exist.
    QTest::newRow("outside, missing") << "inbox"
                                      << "-" << kNoFile;
    // The name alone would pass as a stored receipt. It is still copied, because a folder that
    // differs in case is not the receipts folder.
    QTest::newRow("folder of the same name in lower case") << "other-case" << kUuidName << "copied";
    QTest::newRow("receipts folder, UUID name") << "receipts" << kUuidName << "kept";
    // A file already in the folder under a foreign name is not copied or renamed; the row stores
    // its full path.
    QTest::newRow("receipts folder, other name") << "receipts"
                                                 << "scan.pdf"
                                                 << "absolute";
    QTest::newRow("receipts folder, other suffix") << "receipts"
                                                   << "notiz.txt" << kWrongKind;
}

void TestIncomingEditor::receiptPlacement()
{
    QFETCH(QString, where);
    QFETCH(QString, name);
    QFETCH(QString, result);
    // "other-case": beside the receipts folder, its name differing only in case.
    const QString receipts = receiptsFolder(m_db);
    const QString folder = where == QLatin1String("receipts") ? receipts
                           : where == QLatin1String("other-case")
                               ? QFileInfo(receipts).absolutePath() + QStringLiteral("/eingangsbelege")
                               : inbox();
    const QString path = name == QLatin1String("-")
                             ? inbox() + QStringLiteral("/fehlt.pdf")
                             : writeFile(folder + QLatin1Char('/') + name, "Beleginhalt");
    auto dialog = editor();
    fill(*dialog, QStringLiteral("Holz Brandt"), QStringLiteral("B-1"), 10.0, QStringLiteral("19"));
    // The path is set directly, without the file dialog, so the checks made at saving are what is
    // tested here.
    dialog->receiptPathEdit->setText(path);
    const bool saved = save(*dialog);
    if (result != QLatin1String("copied") && result != QLatin1String("kept") &&
        result != QLatin1String("absolute")) {
        QVERIFY(!saved);
        QCOMPARE(lastShown().title, QStringLiteral("Beleg"));
        QCOMPARE(lastShown().text, result);
        QCOMPARE(TlTest::scalar(m_db, "SELECT COUNT(*) FROM tl_incoming_invoices").toInt(), 0);
        return;
    }
    QVERIFY2(saved, qPrintable(lastShown().text));
    const QString stored = column(m_db, "file_path", lastId(m_db)).toString();
    if (result == QLatin1String("absolute")) {
        QCOMPARE(stored, path);
        return;
    }
    QVERIFY(stored.startsWith(QLatin1String("Eingangsbelege/")));
    const QString storedName = stored.mid(15);
    QVERIFY(isStoredReceiptName(storedName));
    if (result == QLatin1String("kept")) {
        QCOMPARE(storedName, name);
        // Still one file: the receipt was used in place and not copied beside itself.
        QCOMPARE(receiptFiles(m_db).size(), 1);
    } else {
        // A copy gets a new name even when the source already has a valid one. Its suffix is made
        // lower case, so Rechnung.PDF ends in pdf.
        QVERIFY(storedName != name);
        QCOMPARE(QFileInfo(storedName).suffix(), QFileInfo(name).suffix().toLower());
        QCOMPARE(TlTest::readFile(resolveReceiptPath(m_db, stored)), QByteArray("Beleginhalt"));
        // The user's own file is copied, not moved.
        QVERIFY(QFileInfo::exists(path));
    }
}

void TestIncomingEditor::insertFailureRemovesCopy()
{
    // The trigger makes the database refuse the row after the form has passed its checks. The
    // receipt copy has to be taken back, or a file without an invoice would stay in the folder.
    mustExec(m_db, QStringLiteral("CREATE TRIGGER tl_test_refuse BEFORE INSERT ON tl_incoming_invoices "
                                  "BEGIN SELECT RAISE(ABORT, 'Eingang gesperrt'); END"));
    const QString pdf = writePdf(inbox() + QStringLiteral("/beleg.pdf"));
    auto dialog = editor();
    fill(*dialog, QStringLiteral("Holz Brandt"), QStringLiteral("B-2"), 10.0, QStringLiteral("19"));
    dialog->receiptPathEdit->setText(pdf);
    QVERIFY(!save(*dialog));
    QCOMPARE(lastShown().kind, QStringLiteral("critical"));
    QCOMPARE(lastShown().title, QStringLiteral("Speichern fehlgeschlagen"));
    // The reason given by the database has to reach the user, not just the title.
    QVERIFY2(lastShown().text.contains(QLatin1String("Eingang gesperrt")), qPrintable(lastShown().text));
    QVERIFY(receiptFiles(m_db).isEmpty());
    QCOMPARE(TlTest::scalar(m_db, "SELECT COUNT(*) FROM tl_incoming_invoices").toInt(), 0);
    // The dialog stays open with its entries and saves once the database lets it.
    mustExec(m_db, QStringLiteral("DROP TRIGGER tl_test_refuse"));
    QVERIFY(save(*dialog));
    // Exactly one file shows that the failed attempt left nothing and the second one made its own
    // copy.
    QCOMPARE(receiptFiles(m_db).size(), 1);
}

void TestIncomingEditor::zugferdSizeLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text"); // empty: any text of that title

    // 32 x 1024 x 1024 = 33554432 bytes is still allowed. The title is that of the later take-over
    // step, which shows that the size check was passed before the content failed.
    QTest::newRow("exactly 32 MiB") << qint64(33554432) << QByteArray("%PDF-1.7\n") << "ZUGFeRD übernehmen"
                                    << "";
    QTest::newRow("one byte more") << qint64(33554433) << QByteArray("%PDF-1.7\n") << "ZUGFeRD"
                                   << "PDF ist nicht lesbar oder größer als 32 MB.";
    // Small enough, but it does not begin with the %PDF mark.
    QTest::newRow("no PDF") << qint64(100) << QByteArray("PK\x03\x04") << "ZUGFeRD"
                            << "PDF konnte nicht vollständig eingelesen werden.";
}

void TestIncomingEditor::zugferdSizeLimit()
{
    QFETCH(qint64, size);
    QFETCH(QByteArray, start);
    const QString path = writeFile(inbox() + QStringLiteral("/gross.pdf"), start);
    // Grows the short file to the wanted size, so the test never holds 32 MiB itself.
    QVERIFY(QFile::resize(path, size));
    auto dialog = editor();
    TlPrompt::queueAnswer(path);
    dialog->takeOverZugferdPdf();
    QTEST(lastShown().title, "title");
    QFETCH(QString, text);
    if (!text.isEmpty())
        QCOMPARE(lastShown().text, text);
    QCOMPARE(dialog->receiptPathEdit->text(), QString());
    // Removed here because the inbox is not emptied between tests.
    QFile::remove(path);
}

void TestIncomingEditor::zugferdThroughMustang()
{
    // The profile is replaced because the fixture's default is an XRechnung profile, which is
    // refused inside a PDF, as shown further down.
    const QByteArray xml = EInvoiceFixture::ciiInvoice({{"profile", "urn:cen.eu:en16931:2017"}});
    const QString pdf = zugferdPdf(QStringLiteral("zugferd.pdf"), xml);
    const QByteArray pdfBytes = TlTest::readFile(pdf);
    // Forgets the combine run that made the PDF, so the single run counted below is the
    // extraction.
    MustangDouble::clearLog();
    auto dialog = editor();
    TlPrompt::queueAnswer(pdf);
    dialog->takeOverZugferdPdf();
    const QList<QStringList> runs = MustangDouble::runs();
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.first().mid(6, 2), (QStringList{"--action", "extract"}));
    // The tool is given a file with a fixed name, not the path the user chose. value returns an
    // empty text for a short argument list, so a wrong call fails the comparison instead of
    // stopping the run.
    QCOMPARE(QFileInfo(runs.first().value(9)).fileName(), QStringLiteral("eingang.pdf"));
    QCOMPARE(QFileInfo(runs.first().value(11)).fileName(), QStringLiteral("eingang.xml"));
    QCOMPARE(dialog->numberEdit->text(), QStringLiteral("RE-77"));
    QCOMPARE(dialog->supplierBox->currentText(), QStringLiteral("Holzhandel Brandt GmbH"));
    QCOMPARE(dialog->grossLabel->text(), QStringLiteral("119,00 €"));
    QCOMPARE(dialog->receiptPathEdit->text(), pdf);
    // The whole PDF and the XML taken from it are both held, the one to be stored and the other to
    // be compared with the fields.
    QCOMPARE(dialog->held.pdfBytes, pdfBytes);
    QCOMPARE(dialog->held.data.xmlBytes, xml);

    // The PDF counts as an e-invoice receipt: its fields are compared.
    dialog->numberEdit->setText(QStringLiteral("RE-78"));
    QVERIFY(!save(*dialog));
    QCOMPARE(lastShown().text, kMismatch);
    dialog->numberEdit->setText(QStringLiteral("RE-77"));
    QVERIFY(save(*dialog));
    const QString stored = column(m_db, "file_path", lastId(m_db)).toString();
    QVERIFY(stored.endsWith(QLatin1String(".pdf")));
    // The receipt stored is the PDF itself, not the extracted XML.
    QCOMPARE(TlTest::readFile(resolveReceiptPath(m_db, stored)), pdfBytes);

    // A second take-over of the same PDF is a duplicate.
    auto second = editor();
    TlPrompt::queueAnswer(pdf);
    second->takeOverZugferdPdf();
    QVERIFY(!save(*second));
    QCOMPARE(lastShown().text, kDuplicate);

    // The embedded XML is read as ZUGFeRD: an XRechnung profile inside a PDF is refused.
    const QString xrechnungInside =
        zugferdPdf(QStringLiteral("xrechnung-drin.pdf"), EInvoiceFixture::ciiInvoice());
    auto third = editor();
    TlPrompt::queueAnswer(xrechnungInside);
    third->takeOverZugferdPdf();
    QCOMPARE(lastShown().title, QStringLiteral("ZUGFeRD übernehmen"));
    QCOMPARE(lastShown().text, QStringLiteral("Unterstützt wird ZUGFeRD im Profil EN 16931."));
    QCOMPARE(third->receiptPathEdit->text(), QString());

    // A failing tool run reports the tool's message.
    MustangDouble::setMode(QStringLiteral("silent"));
    auto fourth = editor();
    TlPrompt::queueAnswer(pdf);
    fourth->takeOverZugferdPdf();
    QCOMPARE(lastShown().title, QStringLiteral("ZUGFeRD übernehmen"));
    QVERIFY(lastShown().text.startsWith(QLatin1String("Mustang: Eingebettetes XML auslesen fehlgeschlagen")));

    // Choosing another receipt afterwards drops the held e-invoice.
    const QString scan = writePdf(inbox() + QStringLiteral("/scan2.pdf"));
    TlPrompt::queueAnswer(scan);
    // Uses the first editor, which still holds the e-invoice it saved. Left in place, that data
    // would be compared with a receipt it does not belong to.
    dialog->chooseReceiptFile();
    QVERIFY(dialog->held.pdfBytes.isEmpty());
    QVERIFY(dialog->statusLabel->text().isEmpty());
}

void TestIncomingEditor::pageOpensEditor()
{
    QStringList titles;
    // The handler runs in place of the open dialog, fills it, saves and returns its result to the
    // page. The cast needs each dialog opened in this test to be the invoice editor.
    TlPrompt::setDialogHandler([&titles](QDialog *dialog) {
        titles << dialog->windowTitle();
        auto *editor = static_cast<TlIncomingInvoiceEditor *>(dialog);
        fill(*editor, QStringLiteral("Holz Brandt"), QStringLiteral("P-1"), 10.0, QStringLiteral("19"));
        editor->saveIncomingInvoice();
        return editor->result();
    });
    TlTest::buttonByText(m_page.get(), QStringLiteral("+ Eingangsrechnung erfassen"))->click();
    QCOMPARE(m_page->table->rowCount(), 1);
    // The edit button works on the current row, so one has to be selected first.
    m_page->table->setCurrentCell(0, 0);
    TlTest::buttonByText(m_page.get(), QStringLiteral("Bearbeiten"))->click();
    QCOMPARE(titles, (QStringList{"Neue Eingangsrechnung", "Eingangsrechnung bearbeiten"}));
    // The second save changed the row and added none, although number and supplier are the same.
    QCOMPARE(m_page->table->rowCount(), 1);
    // The handler refers to the local list of titles, so it has to go before this function
    // returns.
    TlPrompt::setDialogHandler({});
}

// The moc include below is needed because the class with Q_OBJECT is declared in this .cpp and not
// in a header.
TL_TEST_MAIN(TestIncomingEditor)
#include "tst_incoming_editor.moc"
