/*
 * Drives the Excel import dialog on its own and from the partner page, using workbooks generated
 * into the test environment folder. Choosing a file lists its sheets, and previewing exports the
 * selected sheet to a CSV file that a second dialog loads and writes to business_partners. Nobody
 * operates the dialogs: answers are queued in TlPrompt before the click that asks for them, and a
 * dialog handler stands in for the user where dialogs nest. Each test run gets a database of its
 * own from init(), and cleanup() removes the handler again.
 */
#include "app/main_window.h"
#include "core/prompt.h"
#include "imports/ui/csv_partner_import.h"
#include "imports/ui/excel_partner_import.h"
#include "masterdata/ui/partner_page.h"
#include "tests/imports/xlsx_fixture.h"
#include "tests/support/test_env.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

QString pathFor(const QString &name)
{
    return TlTest::environmentRoot() + QLatin1Char('/') + name;
}

// Writes the workbook anew on every call and returns the same path, so a test may call it just to
// name the file. Removing partnerWorkbook() therefore creates the file first and then deletes it.
QString partnerWorkbook()
{
    const QString path = pathFor(QStringLiteral("partner.xlsx"));
    // Row 3 starts without a customer number. The replace below turns that empty cell into the
    // number 4711 and depends on the exact markup inlineRow() gives an empty cell; if that markup
    // changes, nothing is replaced and the supplier check of the page test fails.
    QString data = XlsxFixture::inlineRow(1, {"Kundennummer", "Firma", "PLZ", "Ort", "Typ"}) +
                   XlsxFixture::inlineRow(2, {"K-1", "Adler Bau", "10115", "Berlin", "Kunde"}) +
                   XlsxFixture::inlineRow(3, {"", "Holz Nord", "20095", "Hamburg", "Lieferant"});
    // A supplier number the CSV import can take over from the customer number column.
    data.replace(QStringLiteral("<c r=\"A3\" t=\"inlineStr\"><is><t></t></is></c>"),
                 QStringLiteral("<c r=\"A3\"><v>4711</v></c>"));
    // A warning is all this helper can give, because QVERIFY returns without a value and cannot
    // stand in a function that returns a QString.
    if (!XlsxFixture::write(path,
                            {{QStringLiteral("Adressen 2024"), data}, {QStringLiteral("Leer"), QString()}}))
        qWarning("fixture not written");
    return path;
}

// Builds an .xls file through Python's xlwt module. It holds one record, and its headings Kundennr
// and Name differ from those of the .xlsx workbook, so the page test covers a second set of column
// names.
QString partnerXls()
{
    const QString path = pathFor(QStringLiteral("partner.xls"));
    const QString script =
        QStringLiteral("import sys, xlwt\n"
                       "w = xlwt.Workbook(encoding='utf-8')\n"
                       "s = w.add_sheet('Tabelle1')\n"
                       "rows = [['Kundennr', 'Name', 'PLZ'], ['K-7', 'Dach Süd', '80331']]\n"
                       "for r, row in enumerate(rows):\n"
                       "    for c, v in enumerate(row): s.write(r, c, v)\n"
                       "w.save(sys.argv[1])\n");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    // A missing interpreter, a timeout or a script error gives only a warning; the path is
    // returned all the same and the checks of the calling test have to fail.
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        qWarning("xls fixture not written: %s", python.readAllStandardError().constData());
    return path;
}

} // namespace

class TestExcelPartnerImport : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void layoutAtStart();
    void listingStates();
    void failedExportOpensNothing();
    void throughThePartnerPage_data();
    void throughThePartnerPage();

private:
    QSqlDatabase m_db;
    // Counts the init() calls, so each run has its own database file: excel1.sqlite, excel2.sqlite
    // and so on. Qt Test calls init() before each data row as well.
    int m_round = 0;
};

void TestExcelPartnerImport::init()
{
    m_db = TlTest::openBootstrappedDatabase(QStringLiteral("excel%1.sqlite").arg(++m_round));
    QVERIFY(m_db.isOpen());
    TlTest::resetPrompts();
}

void TestExcelPartnerImport::cleanup()
{
    // The name is read before the member is reset, since an empty handle no longer knows it. The
    // handle goes before the connection is closed because Qt complains when a connection is
    // removed while a QSqlDatabase still refers to it.
    const QString connection = m_db.connectionName();
    m_db = QSqlDatabase();
    TlTest::closeDatabase(connection);
    TlTest::resetPrompts();
    // The handlers installed by the tests capture local variables by reference, so one left in
    // place would write to variables that no longer exist.
    TlPrompt::setDialogHandler(nullptr);
}

void TestExcelPartnerImport::layoutAtStart()
{
    TlExcelPartnerImport dialog(m_db);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Excel-Stammdaten importieren | Lumetta"));
    QCOMPARE(dialog.size(), QSize(660, 230));
    QCOMPARE(dialog.statusLabel->text(), QStringLiteral("Noch keine Arbeitsmappe geladen."));
    QVERIFY(dialog.chooseButton->isEnabled());
    QVERIFY(!dialog.previewButton->isEnabled());
    QCOMPARE(dialog.sheetCombo->count(), 0);
}

// Takes one dialog through four states in turn: a good listing, a cancelled choice, an unreadable
// file and a workbook without worksheets. The order matters, since the middle two are judged by
// what the first one left behind.
void TestExcelPartnerImport::listingStates()
{
    TlExcelPartnerImport dialog(m_db);
    // The answer has to be queued before the click, because the click runs the slot at once and
    // the file prompt asks within it.
    TlPrompt::queueAnswer(partnerWorkbook());
    dialog.chooseButton->click();
    QCOMPARE(TlPrompt::shown().value(0).title, QStringLiteral("Excel-Arbeitsmappe auswählen"));
    QCOMPARE(TlPrompt::shown().value(0).options, QStringList({"Excel-Arbeitsmappen (*.xlsx *.xls)"}));
    QCOMPARE(dialog.sheetCombo->count(), 2);
    QCOMPARE(dialog.sheetCombo->itemText(0), QStringLiteral("'Adressen 2024$'"));
    QCOMPARE(dialog.sheetCombo->itemText(1), QStringLiteral("Leer$"));
    const QString listed = QStringLiteral("Datei: partner.xlsx | 2 Tabellenblätter gefunden");
    QCOMPARE(dialog.statusLabel->text(), listed);
    QVERIFY(dialog.previewButton->isEnabled());

    // A cancelled file dialog changes nothing.
    dialog.chooseButton->click();
    // No answer was queued for this click, which the file prompt takes as a cancel.
    QCOMPARE(dialog.sheetCombo->count(), 2);
    QCOMPARE(dialog.workbookPath(), partnerWorkbook());

    // A failed listing empties the sheets but keeps the earlier status.
    const QString broken = pathFor(QStringLiteral("kaputt.xlsx"));
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a workbook");
    file.close();
    // Clears the record of prompts, so the warning checked below belongs to this choice.
    TlTest::resetPrompts();
    TlPrompt::queueAnswer(broken);
    dialog.chooseButton->click();
    QCOMPARE(dialog.sheetCombo->count(), 0);
    QVERIFY(!dialog.previewButton->isEnabled());
    QCOMPARE(dialog.statusLabel->text(), listed);
    QVERIFY(TlTest::wasShown(
        QStringLiteral("warning"), QStringLiteral("Excel-Lesefehler"),
        QStringLiteral("External table is not in the expected format.\n\nBitte Microsoft ACE "
                       "OLEDB und die passende PowerShell-Bitversion pruefen.")));

    // A workbook without a worksheet.
    const QString charts = pathFor(QStringLiteral("diagramme.xlsx"));
    QVERIFY(XlsxFixture::write(charts, {{QStringLiteral("Diagramm"), QString(), true}}));
    TlTest::resetPrompts();
    TlPrompt::queueAnswer(charts);
    dialog.chooseButton->click();
    // Listing succeeded here and merely found nothing, so the status does change, unlike after the
    // failed listing above.
    QCOMPARE(dialog.statusLabel->text(),
             QStringLiteral("Datei: diagramme.xlsx | 0 Tabellenblätter gefunden"));
    QVERIFY(!dialog.previewButton->isEnabled());
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Excel"),
                             QStringLiteral("Keine lesbaren Tabellenblätter gefunden.")));
}

void TestExcelPartnerImport::failedExportOpensNothing()
{
    TlExcelPartnerImport dialog(m_db);
    TlPrompt::queueAnswer(partnerWorkbook());
    dialog.chooseButton->click();
    // Counts whatever dialog reaches the handler, so a value of 0 covers the CSV dialog in both
    // failures below.
    int csvDialogs = 0;
    TlPrompt::setDialogHandler([&](QDialog *) {
        ++csvDialogs;
        return int(QDialog::Rejected);
    });
    // The empty sheet exports a header only: the CSV loader says so and its dialog is not shown.
    dialog.sheetCombo->setCurrentIndex(1);
    dialog.previewButton->click();
    QCOMPARE(csvDialogs, 0);
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("CSV"),
                             QStringLiteral("keine Kopfzeile mit Datensätzen")));

    // The workbook vanished between listing and export: the reader's text, no CSV dialog, no file.
    QVERIFY(QFile::remove(partnerWorkbook()));
    TlTest::resetPrompts();
    // Sheet 0 has records, so the missing file is the one thing left that can stop the export.
    dialog.sheetCombo->setCurrentIndex(0);
    dialog.previewButton->click();
    QCOMPARE(csvDialogs, 0);
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Excel-Lesefehler"),
                             QStringLiteral("Excel file not found.")));
    QVERIFY(!QFile::exists(dialog.exportPath()));
}

void TestExcelPartnerImport::throughThePartnerPage_data()
{
    QTest::addColumn<bool>("xls");
    QTest::newRow("xlsx") << false;
    QTest::newRow("xls") << true;
}

// Runs the whole way from the button on the partner page to the stored row, once for each file
// format.
void TestExcelPartnerImport::throughThePartnerPage()
{
    QFETCH(bool, xls);
    const QString workbook = xls ? partnerXls() : partnerWorkbook();
    MainWindow window(m_db.databaseName());
    std::unique_ptr<QWidget> page;
    // If the window has not built its partner table yet, the page is built here. The unique_ptr
    // owns it until setParent() hands it to the window; release() must follow, or the page would
    // be deleted twice.
    if (!window.partnerTable) {
        page = std::make_unique<QWidget>();
        buildPartnerPage(&window, page.get(), new QVBoxLayout(page.get()));
        page->setParent(&window);
        page.release();
    }
    QPushButton *button = TlTest::buttonByText(&window, QStringLiteral("Excel importieren"));
    QVERIFY(button);
    const int before = window.partnerTable->rowCount();

    QStringList seen;
    QString report;
    QString csvPath;
    int sheetsAfterCsv = -1;
    // The handler is entered again while it is still running: the preview click in the Excel
    // branch opens the CSV dialog, and the import click there opens the report. Titles are noted
    // before any branch, so seen holds them in opening order.
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        seen << dialog->windowTitle();
        if (auto *excel = dynamic_cast<TlExcelPartnerImport *>(dialog)) {
            TlPrompt::queueAnswer(workbook);
            excel->chooseButton->click();
            excel->previewButton->click();
            sheetsAfterCsv = excel->sheetCombo->count();
            return int(QDialog::Rejected);
        }
        if (auto *csv = dynamic_cast<TlCsvPartnerImport *>(dialog)) {
            csvPath = csv->filePath();
            csv->selectVisibleButton->click();
            // Queued just before the import click, which asks for confirmation.
            TlPrompt::queueAnswer(int(QMessageBox::Yes));
            csv->importButton->click();
            return int(QDialog::Rejected);
        }
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            report = box->text();
        return int(QDialog::Rejected);
    });
    // Returns after all nested dialogs have been handled, so the captured variables are filled in
    // from here on.
    button->click();

    QCOMPARE(seen, QStringList({"Excel-Stammdaten importieren | Lumetta", "Excel-Stammdatenimport | Lumetta",
                                "CSV-Importbericht"}));
    QVERIFY2(csvPath.endsWith(QStringLiteral("/excel_import.csv")), qPrintable(csvPath));
    // The working folder went with the dialog.
    QVERIFY(!QFile::exists(csvPath));
    QCOMPARE(sheetsAfterCsv, xls ? 1 : 2);
    // The line break in the expected start keeps a count of 1 from matching 10 or 12.
    QVERIFY2(report.startsWith(xls ? QStringLiteral("Übernommen: 1\n") : QStringLiteral("Übernommen: 2\n")),
             qPrintable(report + TlTest::shownPrompts().join(QLatin1Char('\n'))));
    QCOMPARE(window.partnerTable->rowCount(), before + (xls ? 1 : 2));
    if (xls) {
        QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT customer_number FROM business_partners WHERE "
                                                     "name='Dach Süd'"))
                     .toString(),
                 QStringLiteral("K-7"));
    } else {
        QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT supplier_number FROM business_partners WHERE "
                                                     "name='Holz Nord' AND is_supplier=1 AND is_customer=0"))
                     .toString(),
                 QStringLiteral("4711"));
    }
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it.
TL_TEST_MAIN(TestExcelPartnerImport)
#include "tst_excel_partner_import.moc"
