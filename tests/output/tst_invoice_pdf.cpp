/*
 * Checks invoice PDF output from the choice of the target file to the text printed on the pages.
 * The end-to-end tests put an invoice into one shared database, render it and then look at two
 * results: the prompts recorded on the way and the files in the invoices folder, read back with
 * the Poppler tools. Row splitting and the target decision are also tested as plain functions with
 * tables of numbers and paths. Because database rows and written files outlive a single test, each
 * test works with invoice numbers of its own, and prompts must be reset before a second rendering
 * is judged.
 */
#include "core/prompt.h"
#include "core/settings.h"
#include "core/test_seams.h"
#include "core/value_helpers.h"
#include "masterdata/company_schema.h"
#include "masterdata/tax_periods.h"
#include "output/invoice_page_layout.h"
#include "output/invoice_pdf.h"
#include "output/ui/pdf_actions.h"
#include "sales/ui/invoice_manager_widget.h"
#include "tests/sales/invoice_fixture.h"
#include "tests/support/pdf_tools.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>

using namespace InvoiceFixture;

namespace {

using TlTest::pdfTool;

// The "-" sends the text to standard output and -layout keeps columns and line ends. Tests that
// look across a possible wrap or wide column gap therefore call simplified() on the result first,
// while the check for a continued position relies on the line ends being there.
QString pdfText(const QString &path)
{
    return pdfTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
}

// Gives -1 when pdfinfo prints no page count, so a missing or broken file fails a check such as
// pages >= 4 instead of passing as a document with no pages.
int pdfPages(const QString &path)
{
    const QString info = pdfTool(QStringLiteral("pdfinfo"), {path});
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// A file that is missing or cannot be opened gives an empty array, the same as an empty file. That
// is enough for the startsWith("%PDF") checks; where absence itself matters, the tests ask
// QFile::exists.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString invoicesFolder()
{
    return documentsPath(QStringLiteral("Rechnungen"));
}

// Expects the name as it stands on disk, so a "/" in the invoice number must already be a "-":
// RE-2026/0100 is looked up as RE-2026-0100.
QString storedPath(const QString &name)
{
    return QDir(invoicesFolder()).filePath(name + QStringLiteral(".pdf"));
}

QString layoutPath(const QString &name)
{
    return QDir(invoicesFolder()).filePath(name + QStringLiteral("_Layoutkontrolle.pdf"));
}

// Gives each prompt shown since the last reset as "kind|title", in order. Comparing the whole list
// proves both that the expected prompts came and that no other one did; the message text is
// checked separately where it matters.
QStringList kinds()
{
    QStringList list;
    for (const TlPrompt::Shown &shown : TlPrompt::shown())
        list << shown.kind + QLatin1Char('|') + shown.title;
    return list;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, calls initTestCase once before
// them and feeds a test from the slot of the same name ending in _data.
class TestInvoicePdf : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void issuedTargetSequence();
    void draftOverwriteQuestion();
    void stepsAskNothing_data();
    void stepsAskNothing();
    void withoutThePageNoPdf();
    void explicitPathIsPdfA();
    void refusals_data();
    void refusals();
    void longInvoiceSpansPages();
    void totalsPerRate();
    void smallBusinessDraft();
    void introAndLetterhead();
    void chunking_data();
    void chunking();
    void targetDecision_data();
    void targetDecision();
    void failedWriteLeavesNoStoredPdf();
    void emptyStoredPdfCountsAsAbsent();
    void savePdfButtonWritesStoredPdf();

private:
    qint64 issuedInvoice(const QString &number, int lines = 1);
    void render(qint64 id, const QString &outputPath = QString());

    // Opened once in initTestCase and never emptied, so invoices and tax periods added by one test
    // are still there for the next.
    QSqlDatabase m_db;
    // Numbers the drafts behind issued invoices. It is not set back in init(), since a repeated
    // code would meet the earlier row in the shared database.
    int m_counter = 0;
};

// The profile deliberately has no street, postal code or city here. An address on a page must
// therefore come from the invoice's own seller columns or from rows a test adds itself, which lets
// the tests tell the two sources apart.
void TestInvoicePdf::initTestCase()
{
    m_db = freshDatabase(QStringLiteral("invoice_pdf"));
    QString error;
    QVERIFY2(ensureCompanySchema(m_db, &error), qPrintable(error));
    mustExec(m_db, QStringLiteral("INSERT INTO tl_company_profile(setting_key,setting_value) VALUES "
                                  "('company_name','Malerbetrieb Sommer'),('telefon','0561 123'),"
                                  "('e_mail','info@sommer.example')"));
    mustExec(m_db, QStringLiteral("INSERT INTO tl_company_bank_accounts(bank_name,account_holder,iban,bic,"
                                  "is_default) VALUES('Sparkasse Kassel','Malerbetrieb Sommer',"
                                  "'DE02520503530000012345','HELADEF1KAS',1)"));
}

// Runs before each test and before each row of a data-driven test. It resets only state held in
// the process: prompts, opened links and the write fault. Database rows and PDF files stay, so a
// test that needs an empty folder removes it itself.
void TestInvoicePdf::init()
{
    TlTest::resetPrompts();
    TlDesktop::setTestMode(true);
    TlDesktop::clearOpened();
    TestSeams::invoicePdfWriteFault = false;
}

// Builds a draft with the given number of lines at 100,00 € each, fills in the seller and only
// then issues it under the given number. The number must be new to the database.
qint64 TestInvoicePdf::issuedInvoice(const QString &number, int lines)
{
    const qint64 id = addDraft(m_db, QStringLiteral("ENTW-T%1").arg(++m_counter));
    for (int i = 1; i <= lines; ++i)
        addLine(m_db, id, i, 10000);
    // These values differ from the company profile, which has no address, so a page showing
    // "Farbweg 2" proves that the seller data stored with the invoice was printed.
    mustExec(m_db,
             QStringLiteral("UPDATE tl_invoices SET seller_name='Sommer',seller_street='Farbweg 2',"
                            "seller_zip='34117',seller_city='Kassel',seller_tax_id='026 111',"
                            "seller_iban='DE02520503530000012345' WHERE id=?"),
             {id});
    issue(m_db, id, number);
    return id;
}

// Uses the overload that takes a connection name and no parent window. An empty outputPath leaves
// the choice of the file to the code under test; a filled one is the explicit target.
void TestInvoicePdf::render(qint64 id, const QString &outputPath)
{
    renderInvoicePdf(nullptr, m_db.connectionName(), id, outputPath);
}

// Renders one issued invoice three times. The first call writes the stored PDF, the second a
// layout copy beside it, and the third replaces that copy; the stored PDF must keep its bytes
// throughout.
void TestInvoicePdf::issuedTargetSequence()
{
    // "/" in a number must not become a folder.
    const qint64 id = issuedInvoice(QStringLiteral("RE-2026/0100"));
    const QString name = QStringLiteral("RE-2026-0100");

    render(id);
    QCOMPARE(kinds(), QStringList{QStringLiteral("choice|PDF gespeichert")});
    QVERIFY(TlPrompt::shown().first().text.contains(storedPath(name)));
    // Kept until the end of the test, where it is compared with the file after both later
    // renderings.
    const QByteArray original = fileBytes(storedPath(name));
    QVERIFY(original.startsWith("%PDF"));
    QVERIFY(!QFile::exists(layoutPath(name)));

    // Without this reset kinds() would still hold the prompt of the first rendering and the
    // comparison below would see two entries.
    TlTest::resetPrompts();
    render(id);
    QCOMPARE(kinds(), QStringList{QStringLiteral("choice|PDF gespeichert")});
    QVERIFY(TlPrompt::shown().first().text.contains(layoutPath(name)));
    QVERIFY(QFile::exists(layoutPath(name)));

    // Marks the copy so that its replacement shows.
    {
        // The inner scope closes the file before the next rendering, so the marker is on disk by
        // then and no open handle stands in the way of replacing it.
        QFile copy(layoutPath(name));
        QVERIFY(copy.open(QIODevice::WriteOnly | QIODevice::Truncate));
        copy.write("alt");
    }
    TlTest::resetPrompts();
    render(id);
    // The notice comes only now that a layout copy already exists. The second rendering, which
    // created the copy, showed just the closing prompt.
    QCOMPARE(kinds(), (QStringList{QStringLiteral("information|PDF-Ausgabe"),
                                   QStringLiteral("choice|PDF gespeichert")}));
    QCOMPARE(TlPrompt::shown().first().text,
             QStringLiteral(
                 "Es wird eine separate Layoutkontrolle erstellt. Die archivierte Originalrechnung bleibt "
                 "unveraendert."));
    QVERIFY(fileBytes(layoutPath(name)).startsWith("%PDF"));
    QCOMPARE(fileBytes(storedPath(name)), original);
    // The printed number keeps its "/"; only the file name has it replaced.
    QVERIFY(pdfText(layoutPath(name)).contains(QStringLiteral("RE-2026/0100")));
}

// Goes through the answers to the two draft questions. "No" to the first writes nothing, "Yes"
// writes the file, and once the file exists a second "Yes" is needed to replace it.
void TestInvoicePdf::draftOverwriteQuestion()
{
    const qint64 id = addDraft(m_db, QStringLiteral("ENTW-OVER"));
    addLine(m_db, id, 1, 5000);
    const QString path = storedPath(QStringLiteral("ENTW-OVER"));

    TlPrompt::queueAnswer(int(QMessageBox::No));
    render(id);
    QCOMPARE(kinds(), QStringList{QStringLiteral("question|PDF-Entwurf")});
    QVERIFY(!QFile::exists(path));

    TlTest::resetPrompts();
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    render(id);
    QVERIFY(QFile::exists(path));
    const QString text = pdfText(path);
    QVERIFY(text.contains(QStringLiteral("RECHNUNGSENTWURF")));
    // pdfinfo reads the document information, not the page, so this checks the title stored in the
    // file in addition to the heading printed on it.
    QVERIFY(pdfTool(QStringLiteral("pdfinfo"), {path}).contains(QStringLiteral("ENTWURF ENTW-OVER")));

    // Declining the overwrite leaves the file as it was and shows nothing more.
    {
        QFile marker(path);
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.write("vorher");
    }
    TlTest::resetPrompts();
    // Only the first question gets an answer. The overwrite question finds the queue empty and
    // must then count as declined, which the unchanged "vorher" below confirms.
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    render(id);
    QCOMPARE(kinds(), (QStringList{QStringLiteral("question|PDF-Entwurf"),
                                   QStringLiteral("question|Entwurfs-PDF überschreiben")}));
    QCOMPARE(TlPrompt::shown().at(1).text,
             QStringLiteral("Dieser Rechnungsentwurf existiert bereits als PDF:\n") + path +
                 QStringLiteral("\n\nÜberschreiben?"));
    QCOMPARE(fileBytes(path), QByteArray("vorher"));

    TlTest::resetPrompts();
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    render(id);
    QVERIFY(fileBytes(path).startsWith("%PDF"));
}

// earlierOutputs is the number of renderings done before the one that is judged. For a draft the
// kind stays Stored however often it is written; for an issued invoice it changes to LayoutCheck
// from the second output on. The enum travels as int.
void TestInvoicePdf::stepsAskNothing_data()
{
    QTest::addColumn<bool>("draft");
    QTest::addColumn<int>("earlierOutputs");
    QTest::addColumn<bool>("explicitPath");
    QTest::addColumn<int>("kind");
    QTest::newRow("draft") << true << 0 << false << int(InvoicePdfTargetKind::Stored);
    QTest::newRow("draft replaced") << true << 1 << false << int(InvoicePdfTargetKind::Stored);
    QTest::newRow("issued") << false << 0 << false << int(InvoicePdfTargetKind::Stored);
    QTest::newRow("issued again") << false << 1 << false << int(InvoicePdfTargetKind::LayoutCheck);
    QTest::newRow("layout copy replaced") << false << 2 << false << int(InvoicePdfTargetKind::LayoutCheck);
    QTest::newRow("explicit path") << false << 0 << true << int(InvoicePdfTargetKind::Explicit);
}

// The logic's steps draw what the window confirmed and ask nothing themselves.
void TestInvoicePdf::stepsAskNothing()
{
    QFETCH(bool, draft);
    QFETCH(int, earlierOutputs);
    QFETCH(bool, explicitPath);
    QFETCH(int, kind);
    // The tag becomes part of the invoice number and of the file name, so each row has its own
    // invoice and files: "layout copy replaced" turns into RE-STEP-layout-copy-replaced.
    const QString tag =
        QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    qint64 id = 0;
    if (draft) {
        id = addDraft(m_db, QStringLiteral("ENTW-STEP-") + tag);
        addLine(m_db, id, 1, 5000);
    } else {
        id = issuedInvoice(QStringLiteral("RE-STEP-") + tag);
    }
    const QString outputPath =
        explicitPath ? QDir(TlTest::environmentRoot()).filePath(tag + QStringLiteral(".pdf")) : QString();
    // Chains reading, choosing and drawing with &&, so a step that fails keeps the later ones from
    // running. Source and target are new in each call, so the choice is made afresh against the
    // files that earlier calls left behind; the target really used comes back in written.
    auto run = [&](InvoicePdfTarget *written) {
        InvoicePdfSource source;
        InvoicePdfTarget target;
        return readInvoicePdfSource(nullptr, m_db.connectionName(), id, &source) &&
               chooseInvoicePdfTarget(nullptr, source, outputPath, &target) &&
               drawInvoicePdf(nullptr, m_db.connectionName(), source, target, written);
    };
    InvoicePdfTarget written;
    for (int i = 0; i < earlierOutputs; ++i)
        QVERIFY(run(&written));
    // A file this output replaces is marked, so that its replacement shows.
    if (earlierOutputs > 0 && int(written.kind) == kind) {
        // Reached only if the last output has the kind expected next. For "issued again" it was
        // the stored PDF while a layout copy is expected, so nothing is marked; for "layout copy
        // replaced" the second output was already the copy, and that is what gets marked.
        QFile marker(written.path);
        QVERIFY(marker.open(QIODevice::WriteOnly | QIODevice::Truncate));
        marker.write("vorher");
    }
    TlTest::resetPrompts();

    // If a step fails, the message lists the prompts shown, which usually name the reason.
    QVERIFY2(run(&written), qPrintable(kinds().join(QLatin1Char('\n'))));
    QCOMPARE(kinds(), QStringList());
    QCOMPARE(int(written.kind), kind);
    QVERIFY(fileBytes(written.path).startsWith("%PDF"));
}

void TestInvoicePdf::withoutThePageNoPdf()
{
    const qint64 id = issuedInvoice(QStringLiteral("RE-OHNE-SEITE"));
    // The cast picks the overload that takes the page; a bare nullptr would not say which one is
    // meant. With no page there is no connection to read from, so a critical message must come and
    // no file.
    renderInvoicePdf(static_cast<InvoiceManagerWidget *>(nullptr), id, QString());
    QCOMPARE(kinds(), QStringList{QStringLiteral("critical|PDF")});
    QVERIFY(TlPrompt::shown().first().text.startsWith(QStringLiteral("Keine Datenbankverbindung")));
    QVERIFY(!QFile::exists(storedPath(QStringLiteral("RE-OHNE-SEITE"))));
}

// An output path given by the caller is written without any prompt, the result is marked as
// PDF/A-1b, and the invoices folder gets no file of its own.
void TestInvoicePdf::explicitPathIsPdfA()
{
    const qint64 id = issuedInvoice(QStringLiteral("RE-2026-0200"));
    // Earlier tests leave PDFs in this folder. Only after removing it do the last two checks speak
    // about this call alone.
    QDir(invoicesFolder()).removeRecursively();
    const QString out = QDir(TlTest::environmentRoot()).filePath(QStringLiteral("invoice-a1.pdf"));
    render(id, out);
    QVERIFY2(TlPrompt::shown().isEmpty(), qPrintable(TlTest::shownPrompts().join(QLatin1Char('\n'))));
    const QByteArray bytes = fileBytes(out);
    QVERIFY(bytes.startsWith("%PDF"));
    // XMP may hold the value as an element (pdfaid:part>1) or as an attribute (pdfaid:part="1");
    // the group accepts both. Reading the bytes as Latin-1 maps each byte to one character, so the
    // binary parts of the file do no harm to the search.
    const QRegularExpression part(QStringLiteral("pdfaid:part(>|=\")1"));
    const QRegularExpression conformance(QStringLiteral("pdfaid:conformance(>|=\")B"));
    QVERIFY(part.match(QString::fromLatin1(bytes)).hasMatch());
    QVERIFY(conformance.match(QString::fromLatin1(bytes)).hasMatch());
    // The folder is made also here, but no stored PDF and no layout copy.
    QVERIFY(QFileInfo(invoicesFolder()).isDir());
    QVERIFY(QDir(invoicesFolder()).entryList(QDir::Files).isEmpty());
}

// setup names the state that refusals() builds and also becomes part of the draft code. text is
// only the beginning of the message, because "Rechnung nicht gefunden: " is followed by a detail.
void TestInvoicePdf::refusals_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("unknown invoice") << "unknown"
                                     << "PDF"
                                     << "Rechnung nicht gefunden: ";
    QTest::newRow("no lines") << "nolines"
                              << "PDF"
                              << "Die Rechnung hat keine Positionen.";
    QTest::newRow("small business with VAT")
        << "smallvat"
        << "PDF-Steuerstatus"
        << "§-19-Beleg enthaelt unerwartete Umsatzsteuer. PDF-Ausgabe gesperrt.";
    QTest::newRow("blank notice in snapshot") << "blanknotice"
                                              << "PDF-Steuerstatus"
                                              << "Unbekannter oder leerer Steuer-Snapshot.";
    QTest::newRow("draft without valid date") << "baddate"
                                              << "PDF-Steuerstatus"
                                              << "Datenbank oder Stichtag ungueltig.";
}

// Each row must end in exactly one warning and leave no file. The setups differ only in the one
// condition named by the row, so the warning can be traced to it.
void TestInvoicePdf::refusals()
{
    QFETCH(QString, setup);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QDir(invoicesFolder()).removeRecursively();
    QString error;
    // An id no test creates. The row "unknown" keeps it; the other rows overwrite it with that of
    // a real draft.
    qint64 id = 999999;
    if (setup != QLatin1String("unknown")) {
        const QString code = QStringLiteral("ENTW-R-") + setup;
        id = addDraft(m_db, code);
        // Only "smallvat" gets a line at 19 % (1900 basis points). The other rows use 0, so that
        // VAT cannot be the reason for their refusal.
        if (setup != QLatin1String("nolines"))
            addLine(m_db, id, 1, 1000, 1.0, setup == QLatin1String("smallvat") ? 1900 : 0);
    }
    if (setup == QLatin1String("smallvat")) {
        // The period covers 2025 and the invoice date is moved into it, which makes the 19 % line
        // a contradiction. The period stays in the shared database, so a later test that dates an
        // invoice in 2025 falls under it too.
        QVERIFY2(
            addTaxPeriod(m_db, {QDate(2025, 1, 1), QDate(2025, 12, 31), QStringLiteral("small")}, &error),
            qPrintable(error));
        mustExec(m_db, QStringLiteral("UPDATE tl_invoices SET invoice_date='2025-06-01' WHERE id=?"), {id});
    } else if (setup == QLatin1String("blanknotice")) {
        QVERIFY2(ensureSmallBusinessSnapshotSchema(m_db, &error), qPrintable(error));
        // The notice is two blanks, not an empty string, so a check that does not trim would let
        // it pass.
        mustExec(m_db,
                 QStringLiteral("INSERT INTO tl_invoice_tax_snapshots_v12(invoice_id,tax_kind,tax_notice,"
                                "amount_cents) VALUES(?,'small','  ',1000)"),
                 {id});
        issue(m_db, id, QStringLiteral("RE-R-") + setup);
    } else if (setup == QLatin1String("baddate")) {
        mustExec(m_db, QStringLiteral("UPDATE tl_invoices SET invoice_date='irgendwann' WHERE id=?"), {id});
    }
    render(id);
    QCOMPARE(TlPrompt::shown().size(), 1);
    QCOMPARE(TlPrompt::shown().first().kind, QStringLiteral("warning"));
    QCOMPARE(TlPrompt::shown().first().title, title);
    QVERIFY2(TlPrompt::shown().first().text.startsWith(text), qPrintable(TlPrompt::shown().first().text));
    // The folder may be missing or may exist without files; both mean that no PDF was written.
    QVERIFY(!QFileInfo::exists(invoicesFolder()) || QDir(invoicesFolder()).entryList(QDir::Files).isEmpty());
}

// Forces page breaks both between positions and inside one. Sixty short lines fill several pages,
// and position 40 gets a description too long for a single page, so it has to be continued.
void TestInvoicePdf::longInvoiceSpansPages()
{
    const qint64 id = addDraft(m_db, QStringLiteral("ENTW-LANG"));
    for (int i = 1; i <= 60; ++i)
        addLine(m_db, id, i, 1234, 2.5, 1900, i == 30 ? 1000 : 0);
    // The words are numbered so that each is unique and can be counted on its own in the extracted
    // text.
    QStringList words;
    for (int i = 0; i < 700; ++i)
        words << QStringLiteral("Wandfläche%1").arg(i);
    mustExec(m_db,
             QStringLiteral("UPDATE tl_invoice_lines SET description=? WHERE invoice_id=? AND position=40"),
             {words.join(QLatin1Char(' ')), id});
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    render(id);
    const QString path = storedPath(QStringLiteral("ENTW-LANG"));
    const int pages = pdfPages(path);
    QVERIFY2(pages >= 4, qPrintable(QString::number(pages)));
    const QString text = pdfText(path);
    // The continued position wraps its mark below the number in the narrow column.
    QVERIFY(text.contains(QRegularExpression(QStringLiteral("\\n\\s*40\\s.*\\n\\s*\\(F\\.\\)"))));
    // The continuation heading stands on each page but the first, hence one less than the page
    // count.
    QCOMPARE(text.count(QStringLiteral("RECHNUNG – Fortsetzung")), pages - 1);
    for (int page = 1; page <= pages; ++page)
        QVERIFY(text.contains(QStringLiteral("Seite %1").arg(page)));
    QVERIFY(!text.contains(QStringLiteral("Seite %1").arg(pages + 1)));
    QVERIFY(text.contains(QStringLiteral("Rabatt: 10,00 %")));
    // Every word of the long position is printed once, none lost at a page break.
    for (int word : {0, 350, 699})
        QCOMPARE(text.count(QRegularExpression(QStringLiteral("\\bWandfläche%1\\b").arg(word))), 1);
    // 60 x 30,85 € less 3,09 € discount on one line.
    const qint64 net =
        60 * lineNetCents(1234, 2.5, 0) - (lineNetCents(1234, 2.5, 0) - lineNetCents(1234, 2.5, 1000));
    QVERIFY(text.contains(formatCentsDe(net)));
}

// Mixes two rates, a discount and small amounts. Rounded to the nearest cent, the nets are 0,99 €,
// 16,99 € and 50,00 €, together 67,98 €; VAT is 0,19 € at 19 % and 1,19 € + 3,50 € = 4,69 € at 7
// %, which gives 72,86 € gross.
void TestInvoicePdf::totalsPerRate()
{
    const qint64 id = addDraft(m_db, QStringLiteral("ENTW-SUMME"));
    addLine(m_db, id, 1, 33, 3.0, 1900);
    addLine(m_db, id, 2, 1999, 1.0, 700, 1500);
    addLine(m_db, id, 3, 5000, 1.0, 700);
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    render(id);
    const QString text = pdfText(storedPath(QStringLiteral("ENTW-SUMME")));
    const qint64 net1 = lineNetCents(33, 3.0, 0);
    const qint64 net2 = lineNetCents(1999, 1.0, 1500);
    const qint64 vat19 = basisPointShare(net1, 1900);
    // The expected VAT is rounded for each line and then added up, not taken from the sum of the
    // rate. The two ways can differ by a cent.
    const qint64 vat7 = basisPointShare(net2, 700) + basisPointShare(5000, 700);
    QVERIFY(text.contains(QStringLiteral("Einzel netto")));
    QVERIFY(text.contains(QStringLiteral("Nachlass gesamt:")));
    QVERIFY(text.contains(QStringLiteral("-") + formatCentsDe(1999 - net2)));
    QVERIFY(text.contains(QStringLiteral("Netto gesamt:")));
    QVERIFY(text.contains(formatCentsDe(net1 + net2 + 5000)));
    // Ascending rates: 7 % before 19 %.
    const qsizetype at7 = text.indexOf(QStringLiteral("USt. 7,00 %:"));
    const qsizetype at19 = text.indexOf(QStringLiteral("USt. 19,00 %:"));
    // indexOf gives -1 for a label that is not found, so this also proves that both are there.
    QVERIFY(at7 > 0 && at19 > at7);
    // Looks only at the 200 characters from the label on, so an equal amount elsewhere on the page
    // cannot satisfy the check.
    QVERIFY(text.mid(at7, 200).contains(formatCentsDe(vat7)));
    QVERIFY(text.mid(at19, 200).contains(formatCentsDe(vat19)));
    QVERIFY(text.contains(formatCentsDe(net1 + net2 + 5000 + vat7 + vat19)));
}

// A draft dated inside a small-business period must show no VAT column or total but the exemption
// notice. The line has rate 0, as VAT in such a period is refused. The period lies in 2024, apart
// from the one refusals() adds for 2025.
void TestInvoicePdf::smallBusinessDraft()
{
    QString error;
    QVERIFY2(addTaxPeriod(m_db, {QDate(2024, 1, 1), QDate(2024, 12, 31), QStringLiteral("small")}, &error),
             qPrintable(error));
    const qint64 id = addDraft(m_db, QStringLiteral("ENTW-KLEIN"));
    mustExec(m_db, QStringLiteral("UPDATE tl_invoices SET invoice_date='2024-05-05' WHERE id=?"), {id});
    addLine(m_db, id, 1, 12000, 1.0, 0);
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    render(id);
    const QString text = pdfText(storedPath(QStringLiteral("ENTW-KLEIN")));
    QVERIFY(text.contains(QStringLiteral("Einzelpreis")));
    QVERIFY(text.contains(QStringLiteral("Gesamtpreis")));
    QVERIFY(text.contains(QStringLiteral("Leistungsbetrag:")));
    // The dot matters: the notice itself contains "UStG", which a search for "USt" alone would
    // find.
    QVERIFY(!text.contains(QStringLiteral("USt.")));
    QVERIFY(!text.contains(QStringLiteral("Netto gesamt")));
    QVERIFY(text.simplified().contains(QStringLiteral("Steuerfreier Umsatz gemäß § 19 UStG")));
    QCOMPARE(text.count(formatCentsDe(12000)), 4); // price, line, service amount, invoice amount
}

// Checks the placeholders and bold marks of the intro text together with the address, due date and
// bank details around it. Settings and profile rows are shared with other tests, so both are
// changed only for the rendering.
void TestInvoicePdf::introAndLetterhead()
{
    {
        // The scope ends the settings object before the invoice is rendered. The text mixes a
        // Windows line end, placeholders in different spelling and bold marks at the start and in
        // the middle of a line.
        TlProfileSettings settings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"));
        settings.setValue(QStringLiteral("DocumentTexts/Invoice/intro"),
                          QStringLiteral("**Ihre Rechnung**\r\nfür {kundenname}, Nr. {Rechnungsnummer} vom "
                                         "{Rechnungsdatum}, **bitte** prüfen."));
    }
    const qint64 id = addDraft(m_db, QStringLiteral("ENTW-INTRO"), 0, QStringLiteral("Rechnung"),
                               "2026-01-31", QStringLiteral("Frieda Kunde"));
    addLine(m_db, id, 1, 100);
    // A draft has no seller address of its own yet: the letterhead takes the company's.
    mustExec(m_db, QStringLiteral("INSERT INTO tl_company_profile(setting_key,setting_value) VALUES "
                                  "('street','Werkstattweg 12'),('postal_code','34117'),('city','Kassel')"));
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    render(id);
    // Cleaned up before the first check, because a failing QVERIFY leaves the function at once and
    // would pass the address on to the later tests.
    mustExec(m_db, QStringLiteral("DELETE FROM tl_company_profile WHERE setting_key IN "
                                  "('street','postal_code','city')"));
    {
        TlProfileSettings settings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"));
        settings.remove(QStringLiteral("DocumentTexts/Invoice/intro"));
    }
    const QString text = pdfText(storedPath(QStringLiteral("ENTW-INTRO")));
    QVERIFY(text.contains(QStringLiteral("Ihre Rechnung")));
    QVERIFY(text.contains(QStringLiteral("für Frieda Kunde, Nr. ENTW-INTRO vom 02.01.2026, bitte prüfen.")));
    QVERIFY(!text.contains(QStringLiteral("**")));
    QVERIFY(text.contains(QStringLiteral("Malerbetrieb Sommer")));
    QVERIFY(text.simplified().contains(QStringLiteral("Werkstattweg 12 | 34117 Kassel")));
    QVERIFY(text.simplified().contains(QStringLiteral("Telefon: 0561 123 | E-Mail: info@sommer.example")));
    QVERIFY(text.contains(QStringLiteral("Fällig: 31.01.2026")));
    QVERIFY(text.simplified().contains(
        QStringLiteral("Bankverbindung: Sparkasse Kassel | Empfänger: Malerbetrieb Sommer")));
    QVERIFY(text.simplified().contains(QStringLiteral("IBAN: DE02520503530000012345 | BIC: HELADEF1KAS")));
}

// The expected heights follow lines × 22 + 18, with at least 44 for the first chunk. From y 900
// there are 100 left, which hold 3 lines (84); a following page starts at 102 and holds 40 (898).
// So 90 lines split into 3 + 40 + 40 + 7. At y 960 the 40 left are below 44, and the row moves as
// a whole.
void TestInvoicePdf::chunking_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("y");
    QTest::addColumn<QString>("expected"); // "break,first,lines,y,height" per chunk
    // bottom 1000, step 22, font height 16: later minimum 40, first minimum 44.
    QTest::newRow("fits") << 2 << 500 << "0,1,0,2,500,62";
    QTest::newRow("one line takes the minimum") << 1 << 500 << "0,1,0,1,500,44";
    QTest::newRow("no line but one") << 0 << 500 << "0,1,0,1,500,44";
    QTest::newRow("too little room moves whole") << 3 << 960 << "1,1,0,3,102,84";
    QTest::newRow("split over two pages") << 10 << 900 << "0,1,0,3,900,84;1,0,3,7,102,172";
    QTest::newRow("split over three pages")
        << 90 << 900 << "0,1,0,3,900,84;1,0,3,40,102,898;1,0,43,40,102,898;1,0,83,7,102,172";
    QTest::newRow("exactly the rest of the page") << 4 << 894 << "0,1,0,4,894,106";
}

// Turns the chunks into one string, so a wrong number of chunks and a wrong value in one of them
// show up in the same comparison.
void TestInvoicePdf::chunking()
{
    QFETCH(int, lines);
    QFETCH(int, y);
    QFETCH(QString, expected);
    QStringList got;
    for (const InvoiceRowChunk &chunk : chunkInvoiceRow(lines, y, 1000, 22, 16))
        got << QStringLiteral("%1,%2,%3,%4,%5,%6")
                   .arg(int(chunk.breakBefore))
                   .arg(int(chunk.first))
                   .arg(chunk.firstLine)
                   .arg(chunk.lineCount)
                   .arg(chunk.y)
                   .arg(chunk.height);
    QCOMPARE(got.join(QLatin1Char(';')), expected);
}

// present lists the files taken as existing. In "issued, third" both are there and exists is true
// for the layout copy; in "explicit" the stored PDF is there too but has no influence on the
// chosen path.
void TestInvoicePdf::targetDecision_data()
{
    QTest::addColumn<bool>("draft");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("exists");
    const int explicitKind = int(InvoicePdfTargetKind::Explicit);
    const int stored = int(InvoicePdfTargetKind::Stored);
    const int layout = int(InvoicePdfTargetKind::LayoutCheck);
    QTest::newRow("issued, first") << false << "" << QStringList{} << "/r/N.pdf" << stored << false;
    QTest::newRow("issued, second") << false << "" << QStringList{"/r/N.pdf"} << "/r/N_Layoutkontrolle.pdf"
                                    << layout << false;
    QTest::newRow("issued, third") << false << "" << QStringList{"/r/N.pdf", "/r/N_Layoutkontrolle.pdf"}
                                   << "/r/N_Layoutkontrolle.pdf" << layout << true;
    QTest::newRow("draft, again") << true << "" << QStringList{"/r/N.pdf"} << "/r/N.pdf" << stored << true;
    QTest::newRow("explicit") << false << "/t/a1.pdf" << QStringList{"/r/N.pdf"} << "/t/a1.pdf"
                              << explicitKind << false;
}

void TestInvoicePdf::targetDecision()
{
    QFETCH(bool, draft);
    QFETCH(QString, output);
    QFETCH(QStringList, present);
    QFETCH(QString, path);
    QFETCH(int, kind);
    QFETCH(bool, exists);
    // Whether a file exists is asked through the function passed in, so the decision is tested
    // without touching the disk.
    const InvoicePdfTarget target = invoicePdfTarget(QStringLiteral("/r"), QStringLiteral("N"), draft, output,
                                                     [&](const QString &p) { return present.contains(p); });
    QCOMPARE(target.path, path);
    QCOMPARE(int(target.kind), kind);
    QCOMPARE(target.exists, exists);
}

// A failed write must leave the invoice as if it had never been rendered. Otherwise the next call
// would take the remains for the stored PDF and write only a layout copy.
void TestInvoicePdf::failedWriteLeavesNoStoredPdf()
{
    const qint64 id = issuedInvoice(QStringLiteral("RE-2026-0300"));
    QDir(invoicesFolder()).removeRecursively();
    TestSeams::invoicePdfWriteFault = true;
    render(id);
    TestSeams::invoicePdfWriteFault = false;
    QCOMPARE(kinds(), QStringList{QStringLiteral("warning|PDF")});
    QCOMPARE(TlPrompt::shown().first().text,
             QStringLiteral("Die PDF-Datei konnte nicht vollstaendig gespeichert werden."));
    // Nothing under the stored name, and no half file left beside it.
    QVERIFY(QDir(invoicesFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // The next call still writes the stored PDF, not a layout copy.
    TlTest::resetPrompts();
    render(id);
    QVERIFY(fileBytes(storedPath(QStringLiteral("RE-2026-0300"))).startsWith("%PDF"));
    QVERIFY(!QFile::exists(layoutPath(QStringLiteral("RE-2026-0300"))));
}

// A file of zero bytes under the stored name holds no invoice. It has to be replaced by the real
// PDF instead of sending the output to a layout copy.
void TestInvoicePdf::emptyStoredPdfCountsAsAbsent()
{
    const qint64 id = issuedInvoice(QStringLiteral("RE-2026-0400"));
    QVERIFY(QDir().mkpath(invoicesFolder()));
    QFile empty(storedPath(QStringLiteral("RE-2026-0400")));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    render(id);
    QCOMPARE(kinds(), QStringList{QStringLiteral("choice|PDF gespeichert")});
    QVERIFY(fileBytes(storedPath(QStringLiteral("RE-2026-0400"))).startsWith("%PDF"));
    QVERIFY(!QFile::exists(layoutPath(QStringLiteral("RE-2026-0400"))));
}

// Takes the user's way through the window: select the row, press the button, choose to view the
// PDF. The invoice is created before the page, so that the page can list it when it is built.
void TestInvoicePdf::savePdfButtonWritesStoredPdf()
{
    const qint64 id = issuedInvoice(QStringLiteral("RE-2026-0500"), 2);
    InvoiceManagerWidget page(m_db);
    QTableWidget *table = page.invoiceTable();
    // Finds the row by the invoice id kept as user data in column 0, so the test does not depend
    // on how the table is sorted or on invoices left by other tests.
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, 0) && table->item(row, 0)->data(Qt::UserRole).toLongLong() == id)
            table->setCurrentCell(row, 1);
    // Makes sure of the selection before the click; with another row selected, the checks below
    // would look at the wrong invoice.
    QCOMPARE(selectedInvoiceId(&page), id);
    QPushButton *save = nullptr;
    // The button is found by its visible text, so a changed caption has to be changed here as
    // well.
    for (QPushButton *button : page.findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("PDF speichern"))
            save = button;
    QVERIFY(save);
    TlPrompt::queueAnswer(1); // "PDF ansehen"
    save->click();
    const QString path = storedPath(QStringLiteral("RE-2026-0500"));
    QVERIFY(fileBytes(path).startsWith("%PDF"));
    // In the test mode set by init(), the opened link is recorded and can be compared here.
    QCOMPARE(TlDesktop::openedUrls(), QList<QUrl>{QUrl::fromLocalFile(path)});
    const QString text = pdfText(path);
    QVERIFY(text.contains(QStringLiteral("RECHNUNG")));
    QVERIFY(text.contains(QStringLiteral("Steuernummer: 026 111")));
    QVERIFY(text.simplified().contains(QStringLiteral("Farbweg 2 | 34117 Kassel")));
}

TL_TEST_MAIN(TestInvoicePdf)
#include "tst_invoice_pdf.moc"
