/*
 * Drives the document browser dialog against real files in the test's data folder and checks what
 * its tree, tabs, labels and buttons show. initTestCase() writes one XML and one PDF file that
 * most cases share; each case then builds its own dialog, finds a file through entryFor() and
 * hands the index to openBrowserFile(), the way a click would. Prompts, opened addresses and
 * nested dialogs are recorded or intercepted by the test support, so no case waits for a person.
 * The last case reaches the dialog through the buttons of the invoice page.
 */
#include "core/prompt.h"
#include "core/settings.h"
#include "output/ui/document_browser.h"
#include "sales/ui/invoice_manager_widget.h"
#include "tests/einvoice/xml_fixtures.h"
#include "tests/sales/invoice_fixture.h"
#include "tests/support/test_env.h"

#include <QComboBox>
#include <QFileSystemModel>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeView>

using namespace EInvoiceFixture;

namespace {

// The same folder that the dialog starts in when its second argument is true, so files written
// here show up in its tree.
QString testFolder()
{
    return QDir(dataRootFolder()).filePath(QStringLiteral("XRechnung_Test"));
}

// Draws one line on one page, which is the page count xmlThenPdf() expects. If the file can't be
// opened the painter never becomes active, and end() then returns false.
bool writePdf(const QString &path)
{
    QPdfWriter writer(path);
    QPainter painter(&writer);
    painter.drawText(QPointF(100, 100), QStringLiteral("Rechnung"));
    return painter.end();
}

// The tree's entry for a path, once the model has loaded its folder.
QModelIndex entryFor(TlDocumentBrowserDialog &dialog, const QString &path)
{
    // Declared outside the lambda because each poll overwrites it, and the last value is the one
    // returned. qWaitFor() keeps the event loop running between polls, which the model needs to
    // take in what its background thread has read. After 60 seconds the result is an invalid
    // index.
    QModelIndex index;
    const auto loaded = [&] {
        index = dialog.model->index(path);
        return index.isValid();
    };
    return QTest::qWaitFor(loaded, 60000) ? index : QModelIndex();
}

// Lists what the model holds for a folder at this moment. fetchMore() only starts the loading, so
// a first call may return too few names and the caller has to ask again. The sort goes by
// character code, upper case before lower: "RE-123456.XML" comes before "RE-123456.pdf".
QStringList shownNames(TlDocumentBrowserDialog &dialog, const QString &folder)
{
    const QModelIndex parent = dialog.model->index(folder);
    if (dialog.model->canFetchMore(parent))
        dialog.model->fetchMore(parent);
    QStringList names;
    for (int row = 0; row < dialog.model->rowCount(parent); ++row)
        names << dialog.model->index(row, 0, parent).data().toString();
    names.sort();
    return names;
}

} // namespace

// QtTest runs the slots in the order they are declared, and startFolder() depends on coming before
// the other cases that open the invoice folder.
class TestDocumentBrowser : public QObject
{
    Q_OBJECT

    QString m_xml, m_pdf;

private slots:
    void initTestCase();
    void init();
    void startFolder_data();
    void startFolder();
    void layout();
    void onlyPdfAndXmlFiles();
    void xmlThenPdf();
    void xmlVerdicts_data();
    void xmlVerdicts();
    void externalOpenAndKosit();
    void reachedFromTheInvoicePage_data();
    void reachedFromTheInvoicePage();
};

void TestDocumentBrowser::initTestCase()
{
    // Upper-case suffix on purpose: the suffix is compared in lower case.
    m_xml = QDir(testFolder()).filePath(QStringLiteral("RE-123456.XML"));
    // QPdfWriter creates no missing folders, so the XML file, which goes into the same folder, is
    // written before the PDF.
    m_pdf = QDir(testFolder()).filePath(QStringLiteral("RE-123456.pdf"));
    // Without the official material the file cases run on an invoice of our own; only the one that
    // reads the sample's values skips.
    const QString sample = QStringLiteral("01.02a-INVOICE_ubl.xml");
    QVERIFY(writeFile(m_xml, QFileInfo::exists(samplePath(sample)) ? readSample(sample) : ublInvoice()));
    QVERIFY(writePdf(m_pdf));
    // A file of a kind the tree must leave out, and below it an empty folder that it must still
    // show; onlyPdfAndXmlFiles() looks for both outcomes.
    QVERIFY(writeFile(QDir(testFolder()).filePath(QStringLiteral("notiz.txt")), "kein Beleg"));
    QVERIFY(QDir().mkpath(QDir(testFolder()).filePath(QStringLiteral("Archiv"))));
}

// Runs before every data row too, not just once per case, so a prompt found by wasShown() does not
// stem from an earlier row.
void TestDocumentBrowser::init()
{
    TlTest::resetPrompts();
}

void TestDocumentBrowser::startFolder_data()
{
    QTest::addColumn<bool>("xrechnung");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("folder");
    QTest::newRow("invoices") << false << "Rechnungen (PDF)"
                              << "Rechnungen";
    QTest::newRow("XRechnung test files") << true << "XRechnung (Testdateien)"
                                          << "XRechnung_Test";
}

void TestDocumentBrowser::startFolder()
{
    QFETCH(bool, xrechnung);
    QFETCH(QString, folder);
    const QString path = QDir(dataRootFolder()).filePath(folder);
    // Only the invoice folder must still be missing, as initTestCase() has already made the other
    // one. layout() also opens the dialog on the invoices, so running it earlier would break this
    // check.
    if (!xrechnung)
        QVERIFY(!QFileInfo::exists(path));
    TlDocumentBrowserDialog dialog(nullptr, xrechnung);
    QTEST(dialog.folderCombo->currentText(), "label");
    QVERIFY(QFileInfo(path).isDir()); // a missing folder is created when chosen
    QCOMPARE(dialog.model->filePath(dialog.tree->rootIndex()), path);
}

void TestDocumentBrowser::layout()
{
    TlDocumentBrowserDialog dialog(nullptr, false);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Tolvanis | PDF- und XML-Dateien"));
    QStringList folders;
    for (int i = 0; i < dialog.folderCombo->count(); ++i)
        folders << dialog.folderCombo->itemText(i);
    // The order counts as well as the names: other cases pick folders and tabs by number, such as
    // folder 0 for all documents or tab 3 for the PDF preview.
    QCOMPARE(folders, (QStringList{"Alle Dokumente", "Rechnungen (PDF)", "XRechnung (Testdateien)",
                                   "Angebote (PDF)"}));
    QCOMPARE(dialog.folderCombo->itemData(3).toString(),
             QDir(dataRootFolder()).filePath(QStringLiteral("Angebote")));
    QStringList tabs;
    for (int i = 0; i < dialog.tabs->count(); ++i)
        tabs << dialog.tabs->tabText(i);
    QCOMPARE(tabs, (QStringList{"Rechnungsansicht", "XML-Quelltext", "XRechnung prüfen", "PDF-Vorschau"}));
    // Links in shown HTML (a validator report) never open a local file by a click.
    QVERIFY(!dialog.readableView->openLinks());
    QVERIFY(!dialog.checkView->openLinks());
    // openLinks governs whether a click navigates inside the view, openExternalLinks whether web
    // addresses go to the desktop; the check view needs both off.
    QVERIFY(!dialog.checkView->openExternalLinks());
    QVERIFY(dialog.sourceView->isReadOnly());
    QCOMPARE(dialog.sourceView->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(dialog.pdfView->pageMode(), QPdfView::PageMode::MultiPage);
    QCOMPARE(dialog.pdfView->zoomMode(), QPdfView::ZoomMode::FitToWidth);
    QVERIFY(!dialog.reportButton->isEnabled());
    QCOMPARE(dialog.fileLabel->text(), QStringLiteral("Eine PDF- oder XML-Datei links auswählen."));
    // In a QFileSystemModel column 1 is the size and column 3 the date of the last change.
    QVERIFY(dialog.tree->isColumnHidden(1) && dialog.tree->isColumnHidden(3));
}

void TestDocumentBrowser::onlyPdfAndXmlFiles()
{
    TlDocumentBrowserDialog dialog(nullptr, false);
    dialog.folderCombo->setCurrentIndex(0);
    QCOMPARE(dialog.model->filePath(dialog.tree->rootIndex()), dataRootFolder());
    QVERIFY(entryFor(dialog, m_xml).isValid());
    // Compared again and again until it matches, because the folder's content arrives in the
    // background. The list is exact, so the absence of notiz.txt is checked along with the rest.
    QTRY_COMPARE_WITH_TIMEOUT(shownNames(dialog, testFolder()),
                              (QStringList{"Archiv", "RE-123456.XML", "RE-123456.pdf"}), 60000);
    QVERIFY(shownNames(dialog, dataRootFolder()).contains(QStringLiteral("XRechnung_Test")));

    // Clicking a folder changes nothing.
    dialog.openBrowserFile(entryFor(dialog, QDir(testFolder()).filePath(QStringLiteral("Archiv"))));
    QVERIFY(dialog.selectedPath.isEmpty());
    QCOMPARE(dialog.fileLabel->text(), QStringLiteral("Eine PDF- oder XML-Datei links auswählen."));
}

void TestDocumentBrowser::xmlThenPdf()
{
    TL_NEED_REFERENCE("samples/01.02a-INVOICE_ubl.xml");
    TlDocumentBrowserDialog dialog(nullptr, true);
    // Moves away from the first tab, so that index 0 further down proves that opening an XML file
    // switches tabs and isn't merely the starting state.
    dialog.tabs->setCurrentIndex(2);
    dialog.openBrowserFile(entryFor(dialog, m_xml));
    QCOMPARE(dialog.selectedPath, m_xml);
    QCOMPARE(dialog.fileLabel->text(), QStringLiteral("RE-123456.XML"));
    QCOMPARE(dialog.tabs->currentIndex(), 0);
    QVERIFY(dialog.kositButton->isEnabled());
    // Kept until the end of the case, where it shows that opening the PDF left this tab alone.
    const QString readable = dialog.readableView->toPlainText();
    QVERIFY2(readable.contains(QStringLiteral("XRechnung 123456")), qPrintable(readable));
    QVERIFY(dialog.sourceView->toPlainText().startsWith(
        QStringLiteral("XML ist syntaktisch lesbar (keine XRechnung-Konformitätsprüfung).\n\n<?xml")));
    QVERIFY(dialog.checkView->toPlainText().contains(
        QStringLiteral("Die lokale Vorprüfung hat keine Fehler gefunden. Dies ist keine KoSIT-Freigabe.")));

    // A report of an earlier run is forgotten when another file is selected.
    dialog.reportPath = QStringLiteral("/tmp/bericht.html");
    // Path and button are set by hand to stand for a finished run, since no validator is started
    // here.
    dialog.reportButton->setEnabled(true);
    dialog.openBrowserFile(entryFor(dialog, m_pdf));
    QCOMPARE(dialog.tabs->currentIndex(), 3);
    QVERIFY(!dialog.kositButton->isEnabled());
    QVERIFY(!dialog.reportButton->isEnabled());
    QVERIFY(dialog.reportPath.isEmpty());
    QCOMPARE(dialog.pdfDocument->status(), QPdfDocument::Status::Ready);
    QCOMPARE(dialog.pdfDocument->pageCount(), 1);
    QCOMPARE(dialog.readableView->toPlainText(), readable); // the XML tabs keep what they showed
}

// The source text is matched from its start, the other two anywhere in their tabs, so the expected
// strings may be fragments. The first one stops before the column number and leaves that open.
void TestDocumentBrowser::xmlVerdicts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("readable");
    QTest::addColumn<QString>("check");
    const QString dtd = QStringLiteral("Eine XML-Datei mit Dokumenttypdefinition wird nicht ausgewertet.");
    const QString tooLarge = QStringLiteral("Die XML-Datei ist größer als 8 MB und wird nicht ausgewertet.");
    QTest::newRow("unclosed element")
        << QByteArray("<a>\n<b>\n</a>") << "XML-Parserfehler in Zeile 3, Spalte "
        << "XML konnte nicht gelesen werden"
        << "XML-Syntaxfehler in Zeile 3";
    QTest::newRow("well-formed, not an invoice")
        << QByteArray("<Notiz>Hallo</Notiz>")
        << "XML ist syntaktisch lesbar (keine XRechnung-Konformitätsprüfung).\n\n<Notiz>"
        << "XRechnung "
        << "Dies ist keine unterstützte UBL-Invoice-2-XRechnung.";
    QTest::newRow("entity expansion") << entityExpansionFile() << dtd + "\n\n<?xml" << dtd << dtd;
    QByteArray large = ublInvoice();
    // Fills up to 8,388,609 bytes, one more than 8 MiB. Blanks after the root element are allowed
    // in XML, so the file stays well-formed and its size is the only reason to turn it down.
    large.append(QByteArray(8 * 1024 * 1024 + 1 - large.size(), ' '));
    QTest::newRow("above 8 MiB") << large << tooLarge << tooLarge << tooLarge;
}

void TestDocumentBrowser::xmlVerdicts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, source);
    QFETCH(QString, readable);
    QFETCH(QString, check);
    // The row's name becomes part of the file name, for example "fall_above 8 MiB.xml", so a new
    // row must not have a slash in its name.
    const QString path =
        QDir(testFolder()).filePath(QStringLiteral("fall_%1.xml").arg(QTest::currentDataTag()));
    QVERIFY(writeFile(path, bytes));
    TlDocumentBrowserDialog dialog(nullptr, true);
    const QModelIndex entry = entryFor(dialog, path);
    QVERIFY(entry.isValid());
    // A peak never falls, so memory that was taken and given back while the file was opened still
    // counts. The bound is 256 MiB of growth, which keeps the entity row from passing if its
    // entities were expanded in full.
    const qint64 peakBefore = peakResidentKb();
    dialog.openBrowserFile(entry);
    QVERIFY(peakResidentKb() - peakBefore < 256 * 1024);
    QVERIFY2(dialog.sourceView->toPlainText().startsWith(source),
             qPrintable(dialog.sourceView->toPlainText().left(200)));
    QVERIFY2(dialog.readableView->toPlainText().contains(readable),
             qPrintable(dialog.readableView->toPlainText()));
    QVERIFY2(dialog.checkView->toPlainText().contains(check), qPrintable(dialog.checkView->toPlainText()));
    QCOMPARE(dialog.tabs->currentIndex(), 0);
    // The listing in onlyPdfAndXmlFiles() is exact and would fail on a leftover file if the cases
    // ran in another order.
    QFile::remove(path);
}

void TestDocumentBrowser::externalOpenAndKosit()
{
    TlDocumentBrowserDialog dialog(nullptr, true);
    dialog.openExternalButton->click();
    QVERIFY(TlDesktop::openedUrls().isEmpty()); // nothing selected yet
    dialog.openBrowserFile(entryFor(dialog, m_xml));
    dialog.openExternalButton->click();
    QCOMPARE(TlDesktop::openedUrls(), QList<QUrl>{QUrl::fromLocalFile(m_xml)});
    // click() does nothing on a disabled button, so it is enabled by hand to get through to the
    // code that meets the empty report path. The count below stays at the one address opened
    // before.
    dialog.reportButton->setEnabled(true);
    dialog.reportButton->click(); // no report path: nothing opens
    QCOMPARE(TlDesktop::openedUrls().size(), 1);

    // No validator placed under the data root: the run names what is missing and starts nothing.
    dialog.kositButton->click();
    QVERIFY2(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("KoSIT-Prüfung"),
                              QStringLiteral("Der lokale KoSIT-Validator ist noch nicht eingerichtet.")),
             qPrintable(TlTest::shownPrompts().join(QLatin1Char('\n'))));
    QVERIFY(dialog.reportPath.isEmpty());
    dialog.closeButton->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestDocumentBrowser::reachedFromTheInvoicePage_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("folder");
    QTest::newRow("PDF / XML ansehen") << "PDF / XML ansehen"
                                       << "Rechnungen (PDF)";
    QTest::newRow("XML mit KoSIT prüfen") << "XML mit KoSIT prüfen ..."
                                          << "XRechnung (Testdateien)";
}

void TestDocumentBrowser::reachedFromTheInvoicePage()
{
    QFETCH(QString, entry);
    // Counts across the data rows, giving each its own database: viewer_1, then viewer_2.
    static int databases = 0;
    QSqlDatabase db = InvoiceFixture::freshDatabase(QStringLiteral("viewer_%1").arg(++databases));
    InvoiceManagerWidget page(db);
    QString shownFolder;
    // Must be in place before the click, as it answers in place of a person. It holds shownFolder
    // by reference and so must not be called once this function has returned. A dialog of another
    // type leaves shownFolder empty, which fails the comparison below.
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        if (auto *browser = dynamic_cast<TlDocumentBrowserDialog *>(dialog))
            shownFolder = browser->folderCombo->currentText();
        return int(QDialog::Accepted);
    });
    // Found by its visible text, so the row's entry must match the label exactly, including the "
    // ..." at the end of the second one.
    QPushButton *carrier = nullptr;
    for (QPushButton *button : page.findChildren<QPushButton *>())
        if (button->text() == entry)
            carrier = button;
    QVERIFY(carrier);
    carrier->click();
    QTEST(shownFolder, "folder");
    QVERIFY(TlTest::wasShown(QStringLiteral("dialog"), QStringLiteral("Tolvanis | PDF- und XML-Dateien")));
}

TL_TEST_MAIN(TestDocumentBrowser)
#include "tst_document_browser.moc"
