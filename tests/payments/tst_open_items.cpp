/*
 * Checks how open invoices are listed, how payment reminders are written as PDFs, and how the
 * dialog over both behaves. Each test starts on a fresh database from init(), builds its invoices
 * through issuedInvoice() or the payment fixture, books payments, and then compares the computed
 * items, the file names or the text read back out of the PDF. Amounts are in cents, and a net of
 * 10000 is expected back as 11900 gross. Reminder files, template files and settings live outside
 * the database, so the tests clear or restore them themselves.
 */
#include "output/template_store.h"
#include "payments/invoice_payments.h"
#include "payments/open_items.h"
#include "payments/reminder_pdf.h"
#include "payments/ui/open_items_dialog.h"
#include "tests/payments/payment_fixture.h"
#include "tests/support/row_trace.h"
#include "tests/support/test_env.h"

#include "core/settings.h"
#include "masterdata/document_texts.h"

#include <QDir>
#include <QFile>
#include <QPdfDocument>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

using namespace PaymentFixture;

namespace {

// Passed in as the current day, so results don't depend on when the tests run. It lies one day
// after the fixture's due date 2026-01-31, which is overdue, and equals the due date of RE-P,
// which is not.
const QDate kToday(2026, 2, 1);

// Goes the whole way from draft to issued invoice: the date and the single line are written while
// the row is still a draft, then issue() gives it the number. Returns the row id, which payments
// and reminders are keyed by. The due date is passed as text, so a test can also store something
// that is no date.
qint64 issuedInvoice(QSqlDatabase db, const QString &number, qint64 netCents, const QString &due,
                     const QString &customer = QStringLiteral("Kunde"),
                     const QString &invoiceDate = QStringLiteral("2026-01-02"))
{
    // Counts on across all tests of the run, so two drafts never share a code; the first one is
    // ENTW-101.
    static int code = 100;
    const qint64 id =
        addDraft(db, QStringLiteral("ENTW-%1").arg(++code), 0, QStringLiteral("Rechnung"), due, customer);
    mustExec(db, QStringLiteral("UPDATE tl_invoices SET invoice_date=? WHERE id=?"), {invoiceDate, id});
    addLine(db, id, 1, netCents);
    issue(db, id, number);
    return id;
}

// Joins the text of all pages, one line feed after each. A file that cannot be loaded gives an
// empty string, which would satisfy a check that some text is absent, so such a check needs a
// positive one on the same file beside it.
QString pdfText(const QString &path)
{
    QPdfDocument pdf;
    if (pdf.load(path) != QPdfDocument::Error::None)
        return QString();
    QString text;
    for (int page = 0; page < pdf.pageCount(); ++page)
        text += pdf.getAllText(page).text() + QLatin1Char('\n');
    return text;
}

// The finder tests are about file names, so a few bytes are enough content. A failing QVERIFY
// leaves just this helper; the calling test runs on but is already marked as failed.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("%PDF");
}

} // namespace

class TestOpenItems : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void openItemsOfTheJournal();
    void failedReadsAreReported_data();
    void failedReadsAreReported();
    void safeNumber_data();
    void safeNumber();
    void finderMatchesExactlyOneInvoice_data();
    void finderMatchesExactlyOneInvoice();
    void reminderNamesAndSecondFile();
    void reminderRefusals();
    void oneInvoiceReadsItsOwnSums_data();
    void oneInvoiceReadsItsOwnSums();
    void templateRoad();
    void longTextBreaksBetweenLines();
    void dialogListsAndPreviews();

private:
    QSqlDatabase m_db;
    // Goes into the connection name. Qt runs init() before each data row too, so rows of one test
    // get separate databases as well.
    int m_round = 0;
};

// The reminder folder is emptied because a reminder written on the same day as an existing one
// gets a counter in its name. A leftover file would shift the expected names, and
// reminderRefusals() needs to see no files at all.
void TestOpenItems::init()
{
    m_db = freshDatabase(QStringLiteral("open_items_%1").arg(++m_round));
    TlTest::resetPrompts();
    QDir(documentsPath(QStringLiteral("Mahnungen"))).removeRecursively();
}

void TestOpenItems::openItemsOfTheJournal()
{
    const Invoices ids = addInvoices(m_db); // due 2026-01-31, 119,00 € each
    // Due on kToday itself, which is not yet overdue. Gross is 119000, and 40000 paid leaves 79000
    // open.
    const qint64 partial = issuedInvoice(m_db, QStringLiteral("RE-P"), 100000, QStringLiteral("2026-02-01"));
    pay(m_db, partial, 40000);
    const qint64 reversed = issuedInvoice(m_db, QStringLiteral("RE-R"), 10000, QStringLiteral("2026-03-01"));
    pay(m_db, reversed, 11900);
    // The reversal takes back the full 11900, so the invoice is listed with its whole gross again.
    // lastId() has to be read right after pay(), while the payment is still the latest insert.
    mustExec(m_db,
             QStringLiteral("INSERT INTO tl_payment_reversals(original_payment_id,invoice_id,payment_date,"
                            "amount_cents,reason) VALUES(?,?,'2026-01-20',11900,'Fehlbuchung')"),
             {lastId(m_db), reversed});
    // 11900 paid on 11900 gross leaves 0, so this one drops out of the list although its due date
    // is a month past.
    const qint64 overpaid = issuedInvoice(m_db, QStringLiteral("RE-O"), 10000, QStringLiteral("2026-01-01"));
    pay(m_db, overpaid, 11900);
    // A due text that is no date still gets listed, but is not overdue. As text it sorts behind
    // the others, since a letter comes after the digit 2.
    const qint64 noDue = issuedInvoice(m_db, QStringLiteral("RE-X"), 10000, QStringLiteral("kein Datum"));

    QList<OpenItem> items;
    QString error;
    QVERIFY2(computeOpenItems(m_db, kToday, items, &error), qPrintable(error));
    // Ordered by due-date text, then id; the cancelled pair, both settled advances (also the one whose
    // payments fall short: its final invoice claims the rest) and the overpaid invoice are not listed.
    struct Expected
    {
        qint64 id;
        qint64 gross;
        qint64 open;
        bool overdue;
    };
    const QList<Expected> expected{{ids.issued, 11900, 11900, true},
                                   {partial, 119000, 79000, false},
                                   {reversed, 11900, 11900, false},
                                   {noDue, 11900, 11900, false}};
    // Compared before the loop: a mismatch ends the test here, so expected.at(i) cannot run past
    // its end.
    QCOMPARE(items.size(), expected.size());
    for (int i = 0; i < items.size(); ++i) {
        QCOMPARE(items.at(i).invoiceId, expected.at(i).id);
        QCOMPARE(items.at(i).grossCents, expected.at(i).gross);
        QCOMPARE(items.at(i).openCents, expected.at(i).open);
        QCOMPARE(items.at(i).overdue, expected.at(i).overdue);
    }
    Q_UNUSED(overpaid);
}

// Each row breaks one of the two reads an open amount is made of: the view behind the gross
// totals, or the reversals table that the paid sums take into account.
void TestOpenItems::failedReadsAreReported_data()
{
    QTest::addColumn<QString>("breaking");
    QTest::newRow("gross totals") << QStringLiteral("DROP VIEW tl_invoice_amount_lines");
    QTest::newRow("paid sums") << QStringLiteral("ALTER TABLE tl_payment_reversals RENAME TO gone");
}

void TestOpenItems::failedReadsAreReported()
{
    QFETCH(QString, breaking);
    // Paid in full on purpose. If a failed read of the payments counted as nothing paid, this
    // invoice would turn up with 119,00 € open.
    const qint64 id = issuedInvoice(m_db, QStringLiteral("RE-F"), 10000, QStringLiteral("2026-01-01"));
    pay(m_db, id, 11900);
    mustExec(m_db, breaking);

    QList<OpenItem> items;
    QString error;
    QVERIFY(!computeOpenItems(m_db, kToday, items, &error));
    QVERIFY(!error.isEmpty());

    OpenItemsDialog dialog(m_db.connectionName());
    dialog.loadOpenItems();
    QCOMPARE(dialog.table()->rowCount(), 0);
    // The dialog has to pass on the same error text that computeOpenItems() returned, and leave
    // its table empty.
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Offene Posten"), error));

    // The paid invoice is never reminded of its full gross.
    const ReminderResult result = writeReminderPdf(m_db, id, kToday);
    QVERIFY(!result.written());
    QCOMPARE(result.title, QStringLiteral("Zahlungserinnerung"));
    QCOMPARE(result.text, error);
}

// Blanks at both ends are trimmed first, then each character other than the letters, digits,
// hyphen and underscore seen here becomes one underscore: slash, blank and ä in RE-2024/17 ä give
// RE-2024_17__. If nothing is left after trimming, the row id 42 stands in.
void TestOpenItems::safeNumber_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("safe");
    QTest::newRow("slash, blank, umlaut") << QStringLiteral("RE-2024/17 ä") << QStringLiteral("RE-2024_17__");
    QTest::newRow("surrounding blanks") << QStringLiteral("  RE-1  ") << QStringLiteral("RE-1");
    QTest::newRow("empty") << QString() << QStringLiteral("42");
    QTest::newRow("blanks only") << QStringLiteral("   ") << QStringLiteral("42");
    QTest::newRow("kept") << QStringLiteral("a_Z-9") << QStringLiteral("a_Z-9");
}

void TestOpenItems::safeNumber()
{
    QFETCH(QString, number);
    QFETCH(QString, safe);
    QCOMPARE(reminderSafeNumber(number, 42), safe);
}

// A match needs the prefix, the safe form of the number, an eight-digit date, an optional counter
// and the ending .pdf, in upper or lower case.
void TestOpenItems::finderMatchesExactlyOneInvoice_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("found");
    QTest::newRow("first of the day") << "RE-2024/17"
                                      << "Zahlungserinnerung_Entwurf_RE-2024_17_20250303.pdf" << true;
    QTest::newRow("second of the day") << "RE-2024/17"
                                       << "Zahlungserinnerung_Entwurf_RE-2024_17_20250303_2.pdf" << true;
    QTest::newRow("other case") << "RE-2024/17"
                                << "zahlungserinnerung_entwurf_re-2024_17_20250303.PDF" << true;
    // The extra _1 before the date belongs to a longer invoice number, such as RE-2024/17/1. A
    // plain prefix comparison would hand this file to the wrong invoice.
    QTest::newRow("another invoice") << "RE-2024/17"
                                     << "Zahlungserinnerung_Entwurf_RE-2024_17_1_20250303.pdf" << false;
    // Seven digits instead of eight.
    QTest::newRow("short date") << "RE-2024/17"
                                << "Zahlungserinnerung_Entwurf_RE-2024_17_2025033.pdf" << false;
    QTest::newRow("blanks around the number") << " RE-5 "
                                              << "Zahlungserinnerung_Entwurf_RE-5_20250303.pdf" << true;
    QTest::newRow("no number: row id") << ""
                                       << "Zahlungserinnerung_Entwurf_42_20250303.pdf" << true;
    QTest::newRow("not a pdf") << "RE-5"
                               << "Zahlungserinnerung_Entwurf_RE-5_20250303.pdf.txt" << false;
}

void TestOpenItems::finderMatchesExactlyOneInvoice()
{
    QFETCH(QString, number);
    QFETCH(QString, file);
    QFETCH(bool, found);
    QTemporaryDir folder;
    touch(QDir(folder.path()).filePath(file));
    // The name must come back as it is spelled on disk, also where its case differs from the usual
    // form.
    QCOMPARE(findReminderPdfs(folder.path(), number, 42), found ? QStringList{file} : QStringList());
    // A folder that does not exist gives an empty list.
    QVERIFY(findReminderPdfs(folder.path() + QStringLiteral("/fehlt"), number, 42).isEmpty());
}

void TestOpenItems::reminderNamesAndSecondFile()
{
    const qint64 id =
        issuedInvoice(m_db, QStringLiteral("RE-2024/17 ä"), 100000, QStringLiteral("2025-02-20"),
                      QStringLiteral("Bäckerei Lange"), QStringLiteral("2025-02-06"));
    pay(m_db, id, 40000);
    const QDate day(2025, 3, 3);
    const QString folder = documentsPath(QStringLiteral("Mahnungen"));
    QStringList names;
    // Three reminders on one day: the first has no counter, the next ones get _2 and _3, and none
    // replaces an earlier file.
    for (int i = 0; i < 3; ++i) {
        const ReminderResult result = writeReminderPdf(m_db, id, day);
        QVERIFY2(result.written(), qPrintable(result.text));
        QCOMPARE(QFileInfo(result.path).absolutePath(), QFileInfo(folder).absoluteFilePath());
        names.append(QFileInfo(result.path).fileName());
    }
    // Three underscores stand before the date: two replace the blank and the ä, the third
    // separates number and date.
    QCOMPARE(names, QStringList({"Zahlungserinnerung_Entwurf_RE-2024_17___20250303.pdf",
                                 "Zahlungserinnerung_Entwurf_RE-2024_17___20250303_2.pdf",
                                 "Zahlungserinnerung_Entwurf_RE-2024_17___20250303_3.pdf"}));
    // 119000 gross less 40000 paid leaves 79000, printed in German notation with thousands dots.
    const QString text = pdfText(QDir(folder).filePath(names.first()));
    for (const QString &part :
         {QStringLiteral("Zahlungserinnerung"), QStringLiteral("1.190,00 €"), QStringLiteral("400,00 €"),
          QStringLiteral("790,00 €"), QStringLiteral("Bäckerei Lange"), QStringLiteral("20.02.2025"),
          QStringLiteral("Absender")})
        QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral(" missing in: ") + text));
    // The finder takes the number as stored, not its safe form, and must find what
    // writeReminderPdf() wrote, counters included.
    QCOMPARE(findReminderPdfs(folder, QStringLiteral("RE-2024/17 ä"), id).size(), 3);
}

// Each refusal has its own text, and fullyPaid is set just for the invoice with nothing left to
// pay. The id 1000 above the last advance belongs to no invoice and covers the missing row.
void TestOpenItems::reminderRefusals()
{
    const Invoices ids = addInvoices(m_db);
    struct Case
    {
        qint64 id;
        QString text;
        bool fullyPaid;
    };
    const QList<Case> cases{
        {ids.draft, QStringLiteral("Nur ausgestellte Rechnungen koennen erinnert werden."), false},
        {ids.cancelled,
         QStringLiteral("Die Rechnung RE-2026-000002 ist mit der Stornorechnung RE-2026-000003 storniert."),
         false},
        {ids.storno, QStringLiteral("Die Rechnung RE-2026-000003 ist eine Stornorechnung."), false},
        // Settled advances are claimed by their final invoice, paid in full or not; both link forms.
        {ids.linkedAdvance,
         QStringLiteral(
             "Die Abschlagsrechnung RE-2026-000004 ist mit der Schlussrechnung ENTW-000006 verrechnet."),
         false},
        {ids.allocatedAdvance,
         QStringLiteral(
             "Die Abschlagsrechnung RE-2026-000005 ist mit der Schlussrechnung ENTW-000008 verrechnet."),
         false},
        {ids.allocatedAdvance + 1000,
         QStringLiteral(
             "Rechnungsdaten konnten nicht gelesen werden: Die Rechnung ist nicht mehr vorhanden."),
         false},
        {ids.issued,
         QStringLiteral("Diese Rechnung ist bereits vollstaendig bezahlt. Keine Erinnerung erzeugt."), true},
    };
    // Comes before the loop because the last case expects this invoice to be settled.
    pay(m_db, ids.issued, 11900);
    for (const Case &c : cases) {
        const ReminderResult result = writeReminderPdf(m_db, c.id, kToday);
        QVERIFY(!result.written());
        QCOMPARE(result.text, c.text);
        QCOMPARE(result.fullyPaid, c.fullyPaid);
    }
    // A refusal must leave no file behind. A folder that does not exist counts as empty here too.
    QVERIFY(QDir(documentsPath(QStringLiteral("Mahnungen"))).entryList(QDir::Files).isEmpty());
}

void TestOpenItems::oneInvoiceReadsItsOwnSums_data()
{
    QTest::addColumn<bool>("reminder");
    QTest::newRow("reminder") << true;
    QTest::newRow("payments header") << false;
}

// Counts the rows read for one invoice, adds 40 others with lines and payments, and expects
// exactly the same count again. A query that summed over the whole journal and filtered afterwards
// would read more the second time.
void TestOpenItems::oneInvoiceReadsItsOwnSums()
{
    QFETCH(bool, reminder);
    const qint64 id = issuedInvoice(m_db, QStringLiteral("RE-1"), 100000, QStringLiteral("2026-01-20"));
    pay(m_db, id, 40000);
    // Does the work once under a new trace and returns its row count. The out value proves that
    // the work succeeded: 1 for a written reminder, or 79000 open cents for the summary; a failure
    // gives 0 or -1.
    const auto rowsRead = [&](qint64 *open) {
        RowTrace trace(m_db);
        if (reminder) {
            const ReminderResult result = writeReminderPdf(m_db, id, kToday);
            *open = result.written() ? 1 : 0;
        } else {
            InvoicePaymentSummary summary;
            *open = loadInvoicePaymentSummary(m_db, id, &summary, nullptr) ? summary.openCents : -1;
        }
        return trace.rows();
    };
    qint64 open = 0;
    const int before = rowsRead(&open);
    QVERIFY(open > 0);
    // Other invoices with lines and payments are none of its business.
    for (int i = 0; i < 40; ++i)
        pay(m_db,
            issuedInvoice(m_db, QStringLiteral("RE-X%1").arg(i), 5000 + i, QStringLiteral("2026-01-20")),
            1000);
    qint64 openAfter = 0;
    QCOMPARE(rowsRead(&openAfter), before);
    QCOMPARE(openAfter, open);
}

void TestOpenItems::templateRoad()
{
    const qint64 id = issuedInvoice(m_db, QStringLiteral("RE-T"), 10000, QStringLiteral("2026-01-15"));
    const QString name = QStringLiteral("Mahnung-Standard.json");
    const QString target = QDir(templatesFolder()).filePath(name);
    // QFile::copy() does not overwrite, so a file left at the target would make the copy fail.
    QFile::remove(target);
    QVERIFY(QFile::copy(
        QCoreApplication::applicationDirPath() + QStringLiteral("/../Standardformulare/") + name, target));
    TlProfileSettings settings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"));
    settings.setValue(standardTemplateKey(QStringLiteral("Mahnung")), name);
    // Written out now, so that code reading the settings through another object sees the new
    // value.
    settings.sync();
    QCOMPARE(standardTemplatePath(QStringLiteral("Mahnung")), target);

    ReminderResult result = writeReminderPdf(m_db, id, kToday);
    QVERIFY2(result.written(), qPrintable(result.text));
    QString text = pdfText(result.path);
    QVERIFY(text.contains(QStringLiteral("119,00 €")));
    // The own layout's stamp is not on the template road.
    QVERIFY(!text.contains(QStringLiteral("Kein Versand erfolgt")));

    // A standard template whose file was deleted leads to the own layout.
    QVERIFY(QFile::remove(target));
    result = writeReminderPdf(m_db, id, kToday);
    QVERIFY2(result.written(), qPrintable(result.text));
    QVERIFY(pdfText(result.path).contains(QStringLiteral("Kein Versand erfolgt")));
    // Taken out again so that later tests do not start with this template as their standard.
    settings.remove(standardTemplateKey(QStringLiteral("Mahnung")));
}

void TestOpenItems::longTextBreaksBetweenLines()
{
    QTextDocument document;
    // Without a margin the first line sits at 0, which is what the first page offset is compared
    // with.
    document.setDocumentMargin(0);
    QString html;
    for (int i = 0; i < 200; ++i)
        html += QStringLiteral("<p>Zeile %1 mit etwas Text, der eine ganze Zeile füllt.</p>").arg(i);
    document.setHtml(html);
    document.setTextWidth(400);
    const qreal window = 157.3; // no multiple of a line height
    // The first page has a smaller window than those after it: 157.3 against 235.95.
    const QList<qreal> offsets = reminderPageOffsets(document, window, window * 1.5);
    QVERIFY(offsets.size() > 2);
    QCOMPARE(offsets.first(), 0.0);
    QList<qreal> tops;
    // Collects the document position of each paragraph's first line: the block's own position plus
    // the line's offset inside it.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        tops.append(block.layout()->position().y() + block.layout()->lineAt(0).y());
    for (int page = 1; page < offsets.size(); ++page) {
        // Each page begins at a line and the previous page's window held everything above it.
        QVERIFY2(tops.contains(offsets.at(page)), qPrintable(QString::number(offsets.at(page))));
        // The window that counts is that of the page before, and only page 0 has the small one.
        const qreal previousWindow = page == 1 ? window : window * 1.5;
        QVERIFY(offsets.at(page) - offsets.at(page - 1) <= previousWindow);
        // Offsets must grow strictly; a page that did not advance would repeat its content.
        QVERIFY(offsets.at(page) > offsets.at(page - 1));
    }

    // A real reminder with a long outro runs onto a second page.
    const qint64 id = issuedInvoice(m_db, QStringLiteral("RE-L"), 10000, QStringLiteral("2026-01-15"));
    QString longText;
    for (int i = 0; i < 80; ++i)
        longText += QStringLiteral("Absatz %1 für {Kundenname}.\n").arg(i);
    QVERIFY(saveDocumentTexts(QStringLiteral("Reminder/outro"), longText));
    const ReminderResult result = writeReminderPdf(m_db, id, kToday);
    // Overwritten before the result is checked, because a failing check leaves the function and
    // the long text would stay for later tests.
    QVERIFY(saveDocumentTexts(QStringLiteral("Reminder/outro"), QString()));
    QVERIFY2(result.written(), qPrintable(result.text));
    QPdfDocument pdf;
    QCOMPARE(pdf.load(result.path), QPdfDocument::Error::None);
    QVERIFY(pdf.pageCount() >= 2);
    // Pages count from 0, so this is the second one.
    QVERIFY(pdf.getAllText(1).text().contains(QStringLiteral("Absatz")));
    // The last of the 80 paragraphs must be there, so nothing was cut off at the end. The search
    // text stops before the ü of "für".
    QVERIFY(pdfText(result.path).contains(QStringLiteral("Absatz 79 f")));
}

void TestOpenItems::dialogListsAndPreviews()
{
    // The dialog is given no day, so the due date lies years back and the invoice is overdue
    // whenever the test runs.
    const qint64 id = issuedInvoice(m_db, QStringLiteral("RE-2026-0142"), 10000, QStringLiteral("2020-11-16"),
                                    QStringLiteral("Kunde"), QStringLiteral("2020-11-02"));
    // 11900 less 4000 leaves the 79,00 € expected in the table and in the preview.
    pay(m_db, id, 4000);
    OpenItemsDialog dialog(m_db.connectionName());
    dialog.loadOpenItems();
    QTableWidget *table = dialog.table();
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 5)->text(), QStringLiteral("79,00 €"));
    QCOMPARE(table->item(0, 6)->text(), QStringLiteral("Überfällig"));
    // The number is readable whole, not elided.
    QVERIFY(table->columnWidth(0) >= table->fontMetrics().horizontalAdvance(table->item(0, 0)->text()));
    table->setCurrentCell(0, 0);
    table->selectRow(0);
    QVERIFY(dialog.preview()->toPlainText().contains(QStringLiteral(
        "zu unserer Rechnung RE-2026-0142 vom 02.11.2020 besteht noch ein offener Betrag von 79,00 €. "
        "Das vereinbarte Zahlungsziel war der 16.11.2020.")));

    dialog.createReminderPdf();
    QVERIFY(TlTest::wasShown(QStringLiteral("choice"), QString()) ||
            !findReminderPdfs(remindersFolder(), QStringLiteral("RE-2026-0142"), id).isEmpty());
    // Whatever was prompted, exactly one file must exist afterwards.
    QCOMPARE(findReminderPdfs(remindersFolder(), QStringLiteral("RE-2026-0142"), id).size(), 1);

    // Reloading drops the marked row and its preview, which is the state the next call has to
    // refuse.
    dialog.loadOpenItems();
    QVERIFY(dialog.preview()->toPlainText().isEmpty());
    // Cleared so that the message found below can only come from openStoredReminderPdf().
    TlTest::resetPrompts();
    dialog.openStoredReminderPdf();
    QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("PDF öffnen"),
                             QStringLiteral("Bitte zuerst eine Rechnung markieren.")));
}

TL_TEST_MAIN(TestOpenItems)
#include "tst_open_items.moc"
