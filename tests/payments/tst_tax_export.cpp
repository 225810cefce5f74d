/*
 * Exercises the CSV and PDF export of the tax evaluation from database rows to the finished file.
 * A typical test writes documents into a new database, builds the overview page on it, calls an
 * export function and then reads back the recorded prompts and the file on disk. init() runs
 * before each test function and each data row, so databases, prompts and the export folder don't
 * carry over. The correction rows go further: they check the evaluation against figures worked out
 * by hand before they send it through the page to CSV.
 */
#include "core/csv_cell.h"
#include "core/prompt.h"
#include "core/settings.h"
#include "masterdata/tax_periods.h"
#include "payments/ui/tax_export_page.h"
#include "payments/ui/tax_overview_widget.h"
#include "tests/payments/tax_fixture.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTableWidget>

using namespace TaxFixture;

class TestTaxExport : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void csvCellGuard_data();
    void csvCellGuard();
    void csvFile();
    void fileNamesFollowThePage();
    void pdfReplacedAtomically();
    void refusedOnDataErrors();
    void storedExportsAndFolder();
    void correctionsStayExportable_data();
    void correctionsStayExportable();

private:
    QSqlDatabase m_db;
    // Counts the calls of init(), which Qt Test also makes once per data row, so the database
    // names go on counting within one test function.
    int m_round = 0;
};

// Clears what a former test could leave behind: recorded prompts, opened URLs and written files. A
// leftover prompt could satisfy a wasShown() check that the current test has not earned.
void TestTaxExport::init()
{
    TlTest::resetPrompts();
    TlDesktop::setTestMode(true);
    TlDesktop::clearOpened();
    // The counter is raised before use, so the first run gets export_1 and no later run reopens a
    // database already filled.
    m_db = freshDatabase(QStringLiteral("export_%1").arg(++m_round));
    // The folder lies under the data root, not in the database, so a new database alone would not
    // clear it. csvFile() counts exactly one file in it, and refusedOnDataErrors() expects no
    // folder at all.
    QDir(QDir(dataRootFolder()).filePath(QStringLiteral("Steuerauswertung"))).removeRecursively();
}

// Pairs a raw text with the exact cell, outer quotes included. A leading =, +, @, tab, CR or LF
// gets an apostrophe in front, so that a spreadsheet takes the cell as text; a leading minus gets
// one unless the text is a formatted number.
void TestTaxExport::csvCellGuard_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cell");
    // An empty text still yields a pair of quotes, so the column is kept.
    QTest::newRow("empty") << ""
                           << "\"\"";
    QTest::newRow("plain") << "Holz Brandt"
                           << "\"Holz Brandt\"";
    QTest::newRow("equals") << "=SUMME(A1)"
                            << "\"'=SUMME(A1)\"";
    QTest::newRow("plus") << "+49 1"
                          << "\"'+49 1\"";
    QTest::newRow("at") << "@A1"
                        << "\"'@A1\"";
    QTest::newRow("tab") << "\tx"
                         << "\"'\tx\"";
    QTest::newRow("cr") << "\rx"
                        << "\"'\rx\"";
    QTest::newRow("lf") << "\nx"
                        << "\"'\nx\"";
    // Starts with a minus and a digit like an amount, but the second operator makes it a formula.
    // Looking at the first two characters would therefore not be enough to tell it from -5,00.
    QTest::newRow("minus formula") << "-2+3"
                                   << "\"'-2+3\"";
    QTest::newRow("minus command") << "-cmd|' /C calc'!A0"
                                   << "\"'-cmd|' /C calc'!A0\"";
    // From here on come negative figures as the page formats them, with thousands dots, a percent
    // sign, no unit or a single decimal. They must stay without an apostrophe, or a surplus would
    // arrive in the spreadsheet with a stray character.
    QTest::newRow("negative money") << "-100,00 €"
                                    << "\"-100,00 €\"";
    QTest::newRow("negative thousands") << "-1.234,56 €"
                                        << "\"-1.234,56 €\"";
    QTest::newRow("negative percent") << "-19,00 %"
                                      << "\"-19,00 %\"";
    QTest::newRow("negative number") << "-5,00"
                                     << "\"-5,00\"";
    QTest::newRow("minus one decimal") << "-5,0 €"
                                       << "\"-5,0 €\"";
    // Inner quotes are doubled: Bau "Nord" becomes "Bau ""Nord""", where the last three quotes are
    // the doubled inner one and the closing one.
    QTest::newRow("quote") << "Bau \"Nord\""
                           << "\"Bau \"\"Nord\"\"\"";
    // Both rules at once: the apostrophe goes in front of the text and is not doubled, while the
    // two inner quotes are.
    QTest::newRow("equals and quote") << "=\"x\""
                                      << "\"'=\"\"x\"\"\"";
}

void TestTaxExport::csvCellGuard()
{
    QFETCH(QString, text);
    QFETCH(QString, cell);
    QCOMPARE(csvCell(text), cell);
}

// Reads the file as raw bytes first, for encoding and line ends, then as lines for the layout, and
// finally exports again to see that the file is replaced.
void TestTaxExport::csvFile()
{
    const QDate reference(2024, 5, 10);
    // The supplier names are chosen to need guarding in a real export, and 123456 cents need a
    // thousands dot, which gives 1.234,56 €.
    incoming(m_db, QStringLiteral("E-1"), QStringLiteral("2024-05-03"), 123456, 1900,
             QStringLiteral("=Lieferant"));
    incoming(m_db, QStringLiteral("E-2"), QStringLiteral("2024-05-04"), 10000, 1900,
             QStringLiteral("-2+3 \"Holz\""));
    TlTaxOverviewWidget page(m_db);
    // Basis and period are set explicitly because the page opens with the stored basis, which a
    // former test may have changed.
    page.basisBox->setCurrentIndex(0);
    page.periodBox->setCurrentIndex(0);
    page.referenceDate->setDate(reference);
    page.refreshTaxEvaluation();
    QVERIFY(page.exportAllowed);

    exportTaxCsv(&page);
    // The name carries the first day of the period, not the reference date: 10 May with a monthly
    // period gives 2024-05-01.
    const QString path =
        QDir(dataRootFolder())
            .filePath(QStringLiteral("Steuerauswertung/Steuerauswertung_Soll_Monat_2024-05-01.csv"));
    // The prompt must name the full path. When the check fails, the message lists the prompts that
    // did appear.
    QVERIFY2(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("CSV-Export"),
                              QStringLiteral("CSV-Datei gespeichert:\n") + path),
             qPrintable(TlTest::shownPrompts().join('\n')));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The UTF-8 byte order mark lets spreadsheet programs recognise the encoding, which matters
    // for the umlauts and the euro sign. The file was opened without text mode, so a carriage
    // return would show up in the next check.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(!bytes.contains('\r'));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QLatin1Char('\n'));
    QCOMPARE(lines.at(0), QStringLiteral("\"Tolvanis – vorläufige Steuerauswertung\""));
    QCOMPARE(lines.at(1), QStringLiteral("\"Versteuerungsart\";") + csvCell(page.basisBox->currentText()));
    // The text names the last day of the month, 31 May, whereas the period bounds used for the
    // evaluation end with the first day after it.
    QCOMPARE(lines.at(2), QStringLiteral("\"Zeitraum\";\"01.05.2024 bis 31.05.2024\""));
    // A blank line separates the head of the file from the first section, whose title and column
    // names follow.
    QCOMPARE(lines.at(4), QString());
    QCOMPARE(lines.at(5), QStringLiteral("\"Steuerübersicht\""));
    QCOMPARE(lines.at(6), QStringLiteral("\"Steuerart\";\"Netto\";\"Steuerbetrag\";\"Hinweis\""));
    // Money as displayed, names guarded and quoted.
    QVERIFY(bytes.contains("\"1.234,56 €\""));
    QVERIFY(bytes.contains("\"'=Lieferant\""));
    // The name -2+3 "Holz" needs the apostrophe and the doubled quotes together.
    QVERIFY(bytes.contains("\"'-2+3 \"\"Holz\"\"\""));
    // indexOf() compares whole lines and gives -1 if the heading is missing, which the check below
    // catches before the index is used.
    const qsizetype notes = lines.indexOf(QStringLiteral("\"Hinweise\""));
    QVERIFY(notes > 0);
    const QStringList noteLines = page.notesLabel->text().split(QLatin1Char('\n'));
    // The notes close the file. With the heading at index 20 and three notes, the notes take 21 to
    // 23 and the empty string after the last line feed takes 24, so the size is 20 + 1 + 3 + 1 =
    // 25.
    QCOMPARE(lines.size(), notes + 1 + noteLines.size() + 1); // the final line feed
    QCOMPARE(lines.at(notes + 1), csvCell(noteLines.first()));
    QCOMPARE(lines.last(), QString());

    // A second export of the same period replaces the file with the new figures.
    incoming(m_db, QStringLiteral("E-3"), QStringLiteral("2024-05-05"), 77700, 1900,
             QStringLiteral("Dritter"));
    // The new row was written past the page, so the evaluation is refreshed before the export.
    page.refreshTaxEvaluation();
    exportTaxCsv(&page);
    QFile again(path);
    QVERIFY(again.open(QIODevice::ReadOnly));
    const QByteArray second = again.readAll();
    QVERIFY(second.contains("\"Dritter\""));
    // One file in the folder shows that the second export reused the name and left no temporary or
    // numbered copy.
    QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files).size(), 1);
}

// The name is put together from basis, kind of period and first day of the period. For 10 May 2024
// the quarter begins on 2024-04-01 and the year on 2024-01-01; the extension comes from the
// argument.
void TestTaxExport::fileNamesFollowThePage()
{
    TlTaxOverviewWidget page(m_db);
    page.referenceDate->setDate(QDate(2024, 5, 10));
    page.basisBox->setCurrentIndex(0);
    page.periodBox->setCurrentIndex(1);
    QCOMPARE(taxExportFileName(&page, QStringLiteral("pdf")),
             QStringLiteral("Steuerauswertung_Soll_Quartal_2024-04-01.pdf"));
    page.basisBox->setCurrentIndex(1);
    page.periodBox->setCurrentIndex(2);
    QCOMPARE(taxExportFileName(&page, QStringLiteral("csv")),
             QStringLiteral("Steuerauswertung_Ist_Jahr_2024-01-01.csv"));
    // Ties the folder to the one that init() removes; if the two differed, files would pile up
    // between tests.
    QCOMPARE(taxExportFolder(&page), QDir(dataRootFolder()).filePath(QStringLiteral("Steuerauswertung")));
}

// Takes one target through three states: absent, already a PDF, and impossible to replace. The
// last one must end in an error prompt without a success prompt.
void TestTaxExport::pdfReplacedAtomically()
{
    // Dated today because this test leaves the page on its default selection.
    incoming(m_db, QStringLiteral("E-1"), QDate::currentDate().toString(Qt::ISODate), 10000, 1900);
    TlTaxOverviewWidget page(m_db);
    QVERIFY(page.exportAllowed);
    exportTaxPdf(&page);
    const QString path =
        QDir(taxExportFolder(&page)).filePath(taxExportFileName(&page, QStringLiteral("pdf")));
    QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("PDF-Export"), path));
    QFile pdf(path);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QVERIFY(pdf.readAll().startsWith("%PDF"));
    // Windows can refuse to replace a file while a handle to it is open, so the reader is closed
    // before the next export.
    pdf.close();

    // Replacing works...
    TlTest::resetPrompts();
    exportTaxPdf(&page);
    QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("PDF-Export"), path));

    // ...and a target that cannot be replaced is reported as a failure, not as saved.
    QVERIFY(QFile::remove(path));
    // Puts a directory in the place of the PDF. The subdirectory keeps it from being empty, so it
    // can be neither overwritten by a file nor removed as an empty directory, whatever rights the
    // test runs with.
    QVERIFY(QDir().mkpath(path + QStringLiteral("/gesperrt")));
    // Without this reset the success prompt of the former export would still be recorded and break
    // the check that none was shown.
    TlTest::resetPrompts();
    exportTaxPdf(&page);
    QVERIFY(TlTest::wasShown(QStringLiteral("critical"), QStringLiteral("PDF-Export"),
                             QStringLiteral("PDF-Datei konnte nicht erstellt werden.")));
    QVERIFY(!TlTest::wasShown(QStringLiteral("information"), QStringLiteral("PDF-Export")));
    // No temporary file is left behind.
    QCOMPARE(QDir(taxExportFolder(&page)).entryList(QDir::Files), QStringList());
}

// A document kind the evaluation doesn't know is a data error. The page still shows its rows, but
// both exports must refuse with the same warning.
void TestTaxExport::refusedOnDataErrors()
{
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    invoice(m_db, QStringLiteral("G-1"), QStringLiteral("Gutschrift"), today, today, {{10000}});
    TlTaxOverviewWidget page(m_db);
    QVERIFY(!page.exportAllowed);
    QVERIFY(page.sumsTable->rowCount() > 0);
    exportTaxCsv(&page);
    exportTaxPdf(&page);
    const QString refusal =
        QStringLiteral("Die Auswertung enthält Datenfehler oder wurde nicht vollständig geladen.");
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("CSV-Export"), refusal));
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("PDF-Export"), refusal));
    // The refusal has to come before the folder is created, so not even an empty folder may
    // appear.
    QVERIFY(!QFileInfo::exists(taxExportFolder(&page)));
}

// No documents are written here, so it also shows that a period without any can be exported.
// Opening a stored file looks for the name that belongs to the current selection.
void TestTaxExport::storedExportsAndFolder()
{
    TlTaxOverviewWidget page(m_db);
    page.basisBox->setCurrentIndex(0);
    exportTaxCsv(&page);
    openStoredTaxExport(&page, QStringLiteral("csv"));
    // Test mode records the URL handed to the desktop, which is what these checks read.
    QCOMPARE(TlDesktop::openedUrls().size(), 1);
    QCOMPARE(TlDesktop::openedUrls().first().toLocalFile(),
             QDir(taxExportFolder(&page)).filePath(taxExportFileName(&page, QStringLiteral("csv"))));

    // The other basis has no file yet.
    page.basisBox->setCurrentIndex(1);
    // With the other basis the expected name changes from Soll to Ist, and that file was never
    // written. A prompt must appear, and the count of opened URLs must stay at one.
    openStoredTaxExport(&page, QStringLiteral("csv"));
    QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Datei nicht gefunden"),
                             QStringLiteral("noch keine CSV-Datei gespeichert.\n\n")));
    QCOMPARE(TlDesktop::openedUrls().size(), 1);

    openTaxExportFolder(&page);
    QCOMPARE(TlDesktop::openedUrls().last().toLocalFile(), taxExportFolder(&page));
}

namespace {

// The corrections a user makes in the payments and cancel dialogs, written as those dialogs leave
// them. R-1 is an invoice of 100,00 € net at 19 %, A-1 an advance of the same amount.
void buildCorrection(QSqlDatabase db, const QString &scenario)
{
    // The prefix of the scenario picks the document kind, while the branches below mostly compare
    // the end of the name. That way one branch serves both the regular invoice and the advance.
    const bool advance = scenario.startsWith(QLatin1String("advance"));
    const QString kind = advance ? QStringLiteral("Abschlagsrechnung") : QStringLiteral("Rechnung");
    const QString number = advance ? QStringLiteral("A-1") : QStringLiteral("R-1");
    if (scenario.endsWith(QLatin1String("same-day reversal"))) {
        const qint64 id = invoice(db, number, kind, "2024-03-05", "2024-03-05", {{10000}});
        // The 119,00 € cancel out within the day, which leaves the 100,00 € booked next as the
        // only standing payment. That is less than the gross amount, so net and tax have to be
        // split out of it.
        reverse(db, pay(db, id, "2024-03-10", 11900), "2024-03-10");
        pay(db, id, "2024-03-10", 10000);
    } else if (scenario.endsWith(QLatin1String("next-day reversal"))) {
        // 119,00 € booked, reversed the next day ("Betrag falsch erfasst"), the right 100,00 € booked
        // with the earlier bank date.
        const qint64 id = invoice(db, number, kind, "2024-03-05", "2024-03-05", {{10000}});
        // Payment and reversal fall on either side of the month's end, so March keeps the full
        // 119,00 € and April gets the negative amount.
        reverse(db, pay(db, id, "2024-03-31", 11900), "2024-04-01");
        pay(db, id, "2024-03-29", 10000);
    } else if (scenario.endsWith(QLatin1String("replacement before the reversed payment"))) {
        const qint64 id = invoice(db, number, kind, "2024-03-05", "2024-03-05", {{10000}});
        // Payment and reversal both lie in April and cancel out there. The replacement is booked
        // last but dated 28 March, so it has to count in March.
        reverse(db, pay(db, id, "2024-04-10", 11900), "2024-04-11");
        pay(db, id, "2024-03-28", 11900);
    } else if (scenario == QLatin1String("cancellation before the service date")) {
        // Issued on 1 March for a service on 15 May and cancelled on 20 March, so the service date
        // is still ahead at the time of the cancellation.
        const qint64 original = invoice(db, number, kind, "2024-03-01", "2024-05-15", {{10000}});
        // The cancellation carries the same positive amount as the original. Its kind, the source
        // of its line and the id of the original mark it as a counter-document, not a minus sign.
        invoice(db, QStringLiteral("R-2"), QStringLiteral("Stornorechnung"), "2024-03-20", "2024-05-15",
                {{10000, 1900, 1.0, QStringLiteral("v59_storno")}}, original);
    } else if (scenario == QLatin1String("cancellation after a reversed payment")) {
        const qint64 original = invoice(db, number, kind, "2024-03-05", "2024-03-05", {{10000}});
        // Paid on 10 March and reversed on the 12th, so nothing is standing when the cancellation
        // of 20 March arrives.
        reverse(db, pay(db, original, "2024-03-10", 11900), "2024-03-12");
        invoice(db, QStringLiteral("R-2"), QStringLiteral("Stornorechnung"), "2024-03-20", "2024-03-05",
                {{10000, 1900, 1.0, QStringLiteral("v59_storno")}}, original);
    } else if (scenario == QLatin1String("small business until mid-March")) {
        // The period ends on 15 March: E-1 of 10 March lies inside it, E-2 of 10 April after it.
        // The same input tax can thus be checked with and without the small business note.
        TaxPeriod small;
        small.validFrom = QDate(2024, 1, 1);
        small.validUntil = QDate(2024, 3, 15);
        small.taxKind = QStringLiteral("small");
        QString error;
        QVERIFY2(addTaxPeriod(db, small, &error), qPrintable(error));
        incoming(db, QStringLiteral("E-1"), "2024-03-10", 10000, 1900);
        incoming(db, QStringLiteral("E-2"), "2024-04-10", 10000, 1900);
    } else {
        // Reports a scenario name without a branch, so a typing error in the data table can't pass
        // as a database without corrections.
        QFAIL("unknown scenario");
    }
}

} // namespace

// Supplies 26 rows: eight for each of the two document kinds, then five for each basis. The values
// must be streamed in the order of the columns declared here.
void TestTaxExport::correctionsStayExportable_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("basis");
    QTest::addColumn<QDate>("month");
    QTest::addColumn<qint64>("net"); // output net and tax of the month, as computed by hand
    QTest::addColumn<qint64>("tax");
    QTest::addColumn<qint64>("difference");
    QTest::addColumn<bool>("smallBusinessNote");
    // The test passes these numbers to evaluateTax() and also to the basis box as an index, so the
    // order of the enum and of the box entries must agree.
    const int soll = int(TaxBasis::Accrual);
    const int ist = int(TaxBasis::Cash);
    const QDate march(2024, 3, 1);
    const QDate april(2024, 4, 1);
    const QDate may(2024, 5, 1);
    // 100,00 € of 119,00 € standing: 84,03 € net and 15,97 € tax.
    for (const QString prefix : {QStringLiteral("regular, "), QStringLiteral("advance, ")}) {
        const bool advance = prefix.startsWith(QLatin1String("advance"));
        // Fills the first three columns and returns the row, so that the caller streams the other
        // four: net, tax, difference and note. A name reads like "advance, next-day reversal, Soll
        // 04".
        const auto row = [&](const QString &scenario, int basis, const QDate &month) -> QTestData & {
            const QString name = prefix + scenario +
                                 (basis == soll ? QStringLiteral(", Soll ") : QStringLiteral(", Ist ")) +
                                 month.toString(QStringLiteral("MM"));
            return QTest::newRow(qPrintable(name)) << prefix + scenario << basis << month;
        };
        // An advance counts by its payments on both bases.
        row(QStringLiteral("same-day reversal"), soll, march)
            << (advance ? qint64(8403) : qint64(10000)) << (advance ? qint64(1597) : qint64(1900))
            << (advance ? qint64(1597) : qint64(1900)) << false;
        // On the cash basis both kinds count the 100,00 € received: 10000 / 1.19 gives 8403 net
        // and leaves 1597 tax.
        row(QStringLiteral("same-day reversal"), ist, march)
            << qint64(8403) << qint64(1597) << qint64(1597) << false;
        // The reversed 119,00 € in March, their reversal in April.
        row(QStringLiteral("next-day reversal"), ist, march)
            << qint64(18403) << qint64(3497) << qint64(3497) << false;
        // April holds just the reversal of 119,00 €, hence -10000 net and -1900 tax. March had
        // 10000 + 8403 = 18403 net and 1900 + 1597 = 3497 tax.
        row(QStringLiteral("next-day reversal"), ist, april)
            << qint64(-10000) << qint64(-1900) << qint64(-1900) << false;
        // On the accrual basis a regular invoice of March isn't touched by payments, so April
        // stays at zero. The advance follows its payments and shows the reversal.
        row(QStringLiteral("next-day reversal"), soll, april)
            << (advance ? qint64(-10000) : qint64(0)) << (advance ? qint64(-1900) : qint64(0))
            << (advance ? qint64(-1900) : qint64(0)) << false;
        row(QStringLiteral("replacement before the reversed payment"), ist, march)
            << qint64(10000) << qint64(1900) << qint64(1900) << false;
        // 11900 on 10 April and -11900 on 11 April add up to zero.
        row(QStringLiteral("replacement before the reversed payment"), ist, april)
            << qint64(0) << qint64(0) << qint64(0) << false;
        // Both kinds reach the same figures by different ways: the regular invoice through its
        // date in March, the advance through the payment dated 28 March.
        row(QStringLiteral("replacement before the reversed payment"), soll, march)
            << qint64(10000) << qint64(1900) << qint64(1900) << false;
    }
    // Cancelled before the service: nothing in the month of the cancellation, nothing in the month of
    // the service that never was.
    for (const int basis : {soll, ist}) {
        const char *name = basis == soll ? "Soll" : "Ist";
        QTest::addRow("cancellation before the service date, %s 03", name)
            << "cancellation before the service date" << basis << march << qint64(0) << qint64(0) << qint64(0)
            << false;
        QTest::addRow("cancellation before the service date, %s 05", name)
            << "cancellation before the service date" << basis << may << qint64(0) << qint64(0) << qint64(0)
            << false;
        QTest::addRow("cancellation after a reversed payment, %s 03", name)
            << "cancellation after a reversed payment" << basis << march << qint64(0) << qint64(0)
            << qint64(0) << false;
        // Input tax of a small business is no refund; the note says so for any month it touches.
        QTest::addRow("small business, %s 03", name) << "small business until mid-March" << basis << march
                                                     << qint64(0) << qint64(0) << qint64(-1900) << true;
        // E-2 falls after the small business period, so its 1900 input tax gives the difference 0
        // - 1900 = -1900 without the note.
        QTest::addRow("regular again, %s 04", name) << "small business until mid-March" << basis << april
                                                    << qint64(0) << qint64(0) << qint64(-1900) << false;
    }
}

// Checks one correction in three steps: the figures of the chosen month, then the exportability of
// all periods from 2023 to 2025, and last the CSV file written through the page.
void TestTaxExport::correctionsStayExportable()
{
    QFETCH(QString, scenario);
    QFETCH(int, basis);
    QFETCH(QDate, month);
    QFETCH(qint64, net);
    QFETCH(qint64, tax);
    QFETCH(qint64, difference);
    QFETCH(bool, smallBusinessNote);
    // Documents of the years before and after, written before and after the scenario's own.
    otherYear(m_db, 2023);
    buildCorrection(m_db, scenario);
    otherYear(m_db, 2025);

    const auto [start, end] = taxPeriodBounds(TaxPeriodMonth, month);
    const TaxEvaluation evaluation = evaluateTax(m_db, TaxBasis(basis), start, end);
    QVERIFY2(evaluation.dataErrors.isEmpty(), qPrintable(evaluation.dataErrors.join(QLatin1Char('\n'))));
    qint64 outputNet = 0;
    // Output tax can take several rows, one per rate, so their net amounts are added up. The label
    // keeps input tax and the closing difference row out of the sum.
    for (const TaxSummaryRow &row : evaluation.sums)
        if (row.label.startsWith(QLatin1String("Umsatzsteuer")))
            outputNet += row.net;
    QCOMPARE(outputNet, net);
    QCOMPARE(evaluation.outputTax, tax);
    // The difference is output tax minus input tax; a negative value is a surplus.
    QCOMPARE(evaluation.difference, difference);
    const QString note =
        QStringLiteral("Kleinunternehmer: Vorsteuer nicht abziehbar – Differenz nur informativ.");
    QCOMPARE(evaluation.notes.contains(note), smallBusinessNote);
    // No correction blocks any other period either, nor do the other years' documents.
    for (const int kind : {int(TaxPeriodMonth), int(TaxPeriodQuarter), int(TaxPeriodYear)}) {
        // Steps of 1, 3 and 12 months give 36 + 12 + 3 = 51 periods over the three years. On two
        // bases that makes 102 evaluations for one data row.
        const int step = kind == TaxPeriodMonth ? 1 : (kind == TaxPeriodQuarter ? 3 : 12);
        for (QDate first(2023, 1, 1); first.year() <= 2025; first = first.addMonths(step))
            for (TaxBasis otherBasis : {TaxBasis::Accrual, TaxBasis::Cash}) {
                const auto [from, to] = taxPeriodBounds(kind, first);
                const TaxEvaluation other = evaluateTax(m_db, otherBasis, from, to);
                QVERIFY2(other.exportAllowed,
                         qPrintable(from + QLatin1Char(' ') + other.dataErrors.join('|')));
            }
    }

    TlTaxOverviewWidget page(m_db);
    page.basisBox->setCurrentIndex(basis);
    page.periodBox->setCurrentIndex(TaxPeriodMonth);
    // Nine days after the first is the 10th, so the page has to find the start of the month
    // itself.
    page.referenceDate->setDate(month.addDays(9));
    page.refreshTaxEvaluation();
    exportTaxCsv(&page);
    const QString path =
        QDir(taxExportFolder(&page)).filePath(taxExportFileName(&page, QStringLiteral("csv")));
    QVERIFY2(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("CSV-Export"),
                              QStringLiteral("CSV-Datei gespeichert:\n") + path),
             qPrintable(TlTest::shownPrompts().join('\n')));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString csv = QString::fromUtf8(file.readAll());
    // The expected text goes through the same formatting and quoting as an exported cell, so the
    // search includes the quotes and can't match a part of a longer amount.
    QVERIFY(csv.contains(csvCell(formatCentsDe(difference))));
    // Works both ways: the note must be in the file for the small business month and must be
    // missing otherwise.
    QCOMPARE(csv.contains(csvCell(note)), smallBusinessNote);
}

// The test class with its Q_OBJECT macro stands in a .cpp file, so the moc file has to be included
// below, after the class is complete.
TL_TEST_MAIN(TestTaxExport)
#include "tst_tax_export.moc"
