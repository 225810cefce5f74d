/*
 * Checks how stored PDF files are found, opened, printed and offered for printing after a save,
 * with no user and no real printer. The helpers write small PDFs below the test environment's
 * root; coloured pages let a test tell from a printout which source pages came through. TlPrompt
 * stands in for the user: a test queues an answer or installs a dialog handler, calls the
 * function, then reads the recorded boxes. TlDesktop records the URLs handed over for opening.
 * Both keep state between tests, so init() resets them, and some tests do so again between their
 * steps.
 */
#include "core/prompt.h"
#include "core/settings.h"
#include "output/pdf_print.h"
#include "output/stored_pdf.h"
#include "output/ui/pdf_actions.h"
#include "output/ui/pdf_print_dialog.h"
#include "sales/ui/invoice_manager_widget.h"
#include "tests/sales/invoice_fixture.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QTableWidget>

using namespace InvoiceFixture;

namespace {

// The position here is the 0-based page index in the test PDFs, so a printout of pages 2 to 3 has
// to show green, then blue.
const QList<QColor> kPageColours = {Qt::red, Qt::green, Qt::blue};

// A PDF whose pages are filled with one colour each, so a printout shows which page it holds.
QString colouredPdf(const QString &name)
{
    const QString path = QDir(TlTest::environmentRoot()).filePath(name);
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int page = 0; page < kPageColours.size(); ++page) {
        // The writer starts with a page in place. Calling newPage() for page 0 as well would put a
        // blank page in front and shift the colours by one.
        if (page > 0)
            writer.newPage();
        painter.fillRect(QRect(0, 0, writer.width(), writer.height()), kPageColours.at(page));
    }
    painter.end();
    return path;
}

// Deletes what an earlier run may have left under that name, so a print that writes nothing cannot
// pass by way of an old file.
QString outPath(const QString &name)
{
    const QString path = QDir(TlTest::environmentRoot()).filePath(name);
    QFile::remove(path);
    return path;
}

// Colour in the middle of each page of a printed PDF.
QList<QColor> pageCentres(const QString &path)
{
    QList<QColor> colours;
    QPdfDocument document;
    // A file that does not load gives an empty list. Callers compare the size before they index
    // into it, so the failure shows as 0 pages and not as an out-of-range access.
    if (document.load(path) != QPdfDocument::Error::None)
        return colours;
    for (int page = 0; page < document.pageCount(); ++page) {
        // A4 is 210 x 297 mm, so this renders one pixel per millimetre and (105, 148) is the
        // middle, well clear of any margin.
        const QImage image = document.render(page, QSize(210, 297));
        colours << image.pixelColor(105, 148);
    }
    return colours;
}

// Leaves room for small shifts from image compression and rendering. A channel may be off by up to
// 39: (0, 230, 10) still counts as Qt::green, which is (0, 255, 0), while blue against green
// misses by 255 in two channels.
bool sameColour(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 && qAbs(a.blue() - b.blue()) < 40;
}

// A small PDF that loads: opening checks that a stored file is not damaged.
QString touch(const QString &folder, const QString &name)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    QPdfWriter writer(path);
    QPainter painter(&writer);
    painter.drawText(100, 100, name);
    painter.end();
    return path;
}

} // namespace

// QTest runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name without that ending, and init() runs before each test function and before each row
// of such a table.
class TestStoredPdf : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void pageRange_data();
    void pageRange();
    void printPagesFitsAndCapsResolution();
    void printStoredPdfThroughDialog();
    void printStoredPdfCancelled();
    void printStoredPdfDamaged();
    void savedPrompt();
    void savedPromptClosesWithEsc();
    void reprintAsksForAFile();
    void findStoredPdf_data();
    void findStoredPdf();
    void openStoredPdfAndFolder();
    void openInvoicePdf();
};

void TestStoredPdf::init()
{
    TlTest::resetPrompts();
    // The tests' handlers capture local variables by reference. Dropping the handler here keeps a
    // later test from calling one whose variables are gone.
    TlPrompt::setDialogHandler(nullptr);
    TlDesktop::setTestMode(true);
    TlDesktop::clearOpened();
}

// from and to count from 1, as in a print dialog; first and last are the expected 0-based indexes,
// both inclusive. Input outside the document is pulled into it and still gives at least one page.
void TestStoredPdf::pageRange_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::newRow("whole document") << 3 << 1 << 3 << 0 << 2;
    QTest::newRow("end past the document") << 3 << 2 << 9 << 1 << 2;
    // Page 5 of 3 does not exist, so the start falls back to the last page, index 2, and the end
    // lands there too.
    QTest::newRow("start past the document") << 3 << 5 << 7 << 2 << 2;
    // An end below the start is raised to it: 2 to 0 gives just index 1, and in the next row 4 to
    // 2 gives just index 3.
    QTest::newRow("end of 0") << 3 << 2 << 0 << 1 << 1;
    QTest::newRow("end before start") << 5 << 4 << 2 << 3 << 3;
    QTest::newRow("single page") << 1 << 1 << 1 << 0 << 0;
}

void TestStoredPdf::pageRange()
{
    QFETCH(int, pages);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, first);
    QFETCH(int, last);
    const PdfPageRange range = printPageRange(pages, from, to);
    QCOMPARE(range.first, first);
    QCOMPARE(range.last, last);
}

void TestStoredPdf::printPagesFitsAndCapsResolution()
{
    QPdfDocument document;
    QCOMPARE(document.load(colouredPdf(QStringLiteral("drei.pdf"))), QPdfDocument::Error::None);
    const QString out = outPath(QStringLiteral("gedruckt.pdf"));
    const PdfPageRange range = printPageRange(document.pageCount(), 2, 9);
    {
        // The inner scope destroys the printer before the output is read, so it no longer holds
        // the file when pageCentres() loads it.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out);
        printer.setPageSize(QPageSize(QPageSize::A4));
        // The cap can show only on a printer finer than 250 dpi; on a coarser one the width check
        // further down would prove nothing.
        QVERIFY(printer.resolution() > 250);
        QCOMPARE(printPdfPages(document, printer, range.first, range.last), PdfPrintResult::Printed);
    }
    const QList<QColor> centres = pageCentres(out);
    QCOMPARE(centres.size(), 2);
    QVERIFY(sameColour(centres.at(0), Qt::green));
    QVERIFY(sameColour(centres.at(1), Qt::blue));

    // The page image inside the printout has at most 250 dpi, however fine the printer.
    QPdfDocument printed;
    QCOMPARE(printed.load(out), QPdfDocument::Error::None);
    QProcess images;
    images.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), out});
    // Also false when pdfimages cannot be started, so a machine without that tool fails here and
    // not with a misleading width of 0.
    QVERIFY(images.waitForFinished(120000));
    const QStringList rows = QString::fromUtf8(images.readAllStandardOutput()).split(QLatin1Char('\n'));
    int widest = 0;
    // The list opens with a header row and a row of dashes, hence mid(2). Its columns begin page,
    // num, type, width, which puts the width at index 3. The line break at the end makes split()
    // add an empty row; that has one cell and is skipped.
    for (const QString &row : rows.mid(2)) {
        const QStringList cells = row.simplified().split(QLatin1Char(' '));
        if (cells.size() > 4)
            widest = qMax(widest, cells.at(3).toInt());
    }
    // The full A4 width at 250 dpi is 210 / 25.4 * 250, about 2067 pixels. The lower limit rejects
    // a far too coarse image, and also the 0 that is left when no image was listed.
    QVERIFY2(widest > 1500 && widest <= 2067, qPrintable(QString::number(widest)));

    // Fitted into the printable area and centred there: the margins left and right match, and so
    // do top and bottom, so nothing of the page is cut off at an edge.
    const QImage page = printed.render(0, QSize(595, 842));
    // -1 means that no green pixel was met. The scans run along the middle row and the middle
    // column; the first green pixel fixes left or top, and later ones move right or bottom on.
    int left = -1, right = -1, top = -1, bottom = -1;
    for (int x = 0; x < page.width(); ++x) {
        if (sameColour(page.pixelColor(x, 421), Qt::green)) {
            if (left < 0)
                left = x;
            right = x;
        }
    }
    for (int y = 0; y < page.height(); ++y) {
        if (sameColour(page.pixelColor(297, y), Qt::green)) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    const QString bounds = QStringLiteral("%1 %2 %3 %4").arg(left).arg(right).arg(top).arg(bottom);
    // Two pixels are allowed for rounding. With a width of 595, left = 12 and right = 582 leave
    // 595 - 1 - 582 = 12 on the other side, a match. left > 0 also catches the -1 of a scan that
    // found nothing.
    QVERIFY2(left > 0 && qAbs(left - (page.width() - 1 - right)) <= 2, qPrintable(bounds));
    QVERIFY2(top > 0 && qAbs(top - (page.height() - 1 - bottom)) <= 2, qPrintable(bounds));
}

void TestStoredPdf::printStoredPdfThroughDialog()
{
    const QString source = colouredPdf(QStringLiteral("drei-dialog.pdf"));
    const QString out = outPath(QStringLiteral("dialog.pdf"));
    QString title;
    // Plays the user: redirects the dialog's own printer to a PDF file and picks page 3, counted
    // from 1, which is the blue one. A dialog of another type is rejected, so no output appears
    // and the checks below fail.
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        title = dialog->windowTitle();
        auto *printDialog = qobject_cast<QPrintDialog *>(dialog);
        if (!printDialog)
            return int(QDialog::Rejected);
        QPrinter *printer = printDialog->printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(out);
        printer->setPrintRange(QPrinter::PageRange);
        printer->setFromTo(3, 3);
        return int(QDialog::Accepted);
    });
    printStoredPdf(nullptr, source);
    QCOMPARE(title, QStringLiteral("PDF drucken - Drucker auswaehlen"));
    QVERIFY2(TlPrompt::shown().size() == 1, qPrintable(TlTest::shownPrompts().join(QLatin1Char('\n'))));
    const QList<QColor> centres = pageCentres(out);
    QCOMPARE(centres.size(), 1);
    QVERIFY(sameColour(centres.first(), Qt::blue));
}

void TestStoredPdf::printStoredPdfCancelled()
{
    const QString source = colouredPdf(QStringLiteral("drei-abbruch.pdf"));
    int dialogs = 0;
    TlPrompt::setDialogHandler([&](QDialog *) {
        ++dialogs;
        return int(QDialog::Rejected);
    });
    printStoredPdf(nullptr, source);
    QCOMPARE(dialogs, 1);
    QCOMPARE(TlPrompt::shown().size(), 1); // the dialog itself, nothing after it
    QCOMPARE(TlPrompt::shown().first().kind, QStringLiteral("dialog"));
}

void TestStoredPdf::printStoredPdfDamaged()
{
    const QString path = QDir(TlTest::environmentRoot()).filePath(QStringLiteral("kaputt.pdf"));
    {
        // The inner scope closes the file, so the bytes are on disk before the load. They hold a
        // PDF header but no objects or trailer.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\nnichts weiter");
    }
    int dialogs = 0;
    // Would accept a dialog if one came up; the count of 0 shows that the file is checked before
    // the user is asked for a printer.
    TlPrompt::setDialogHandler([&](QDialog *) {
        ++dialogs;
        return int(QDialog::Accepted);
    });
    printStoredPdf(nullptr, path);
    QCOMPARE(dialogs, 0);
    QVERIFY(
        TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("PDF drucken"),
                         QStringLiteral("Die gespeicherte PDF-Datei konnte nicht gelesen werden:\n") + path));
}

void TestStoredPdf::savedPrompt()
{
    // A path with no file behind it brings up no box, so a save that produced nothing is not
    // announced as saved.
    promptPdfSaved(nullptr, QDir(TlTest::environmentRoot()).filePath(QStringLiteral("fehlt.pdf")));
    QVERIFY(TlPrompt::shown().isEmpty());

    const QString path = colouredPdf(QStringLiteral("gespeichert.pdf"));
    // Answers are indexes into the options: 0 prints, 1 views, 2 closes. Closing comes first,
    // while no URL has been recorded, so the empty list below shows that it opens nothing.
    TlPrompt::queueAnswer(2);
    promptPdfSaved(nullptr, path);
    QCOMPARE(TlPrompt::shown().size(), 1);
    const TlPrompt::Shown box = TlPrompt::shown().first();
    QCOMPARE(box.title, QStringLiteral("PDF gespeichert"));
    QCOMPARE(box.text, QStringLiteral("Das Dokument wurde gespeichert.\n\n") + path +
                           QStringLiteral("\n\nJetzt drucken oder ansehen?"));
    QCOMPARE(box.options, (QStringList{QStringLiteral("Drucken / Druckerauswahl"),
                                       QStringLiteral("PDF ansehen"), QStringLiteral("Schliessen")}));
    QVERIFY(TlDesktop::openedUrls().isEmpty());

    TlPrompt::queueAnswer(1);
    promptPdfSaved(nullptr, path);
    QCOMPARE(TlDesktop::openedUrls(), QList<QUrl>{QUrl::fromLocalFile(path)});

    // "Drucken" goes on to the print dialog.
    int dialogs = 0;
    // Must be in place before the prompt, because printing starts within the same call. Rejecting
    // is enough: the count alone shows that the dialog was reached.
    TlPrompt::setDialogHandler([&](QDialog *) {
        ++dialogs;
        return int(QDialog::Rejected);
    });
    TlPrompt::queueAnswer(0);
    promptPdfSaved(nullptr, path);
    QCOMPARE(dialogs, 1);
}

// The real box: Esc is "Schliessen", which neither prints nor opens the file.
void TestStoredPdf::savedPromptClosesWithEsc()
{
    const QString path = colouredPdf(QStringLiteral("esc.pdf"));
    TlPrompt::setTestMode(false);
    // Has to be arranged before the call, since the modal box blocks promptPdfSaved() until it is
    // closed.
    TlTest::pressEscapeInNextModal(QStringLiteral("PDF ansehen"));
    promptPdfSaved(nullptr, path);
    // Restored before the check: a failing QVERIFY returns at once and would leave the following
    // tests with real, blocking boxes.
    TlPrompt::setTestMode(true);
    QVERIFY(TlDesktop::openedUrls().isEmpty());
}

void TestStoredPdf::reprintAsksForAFile()
{
    const QString folder = documentsPath(QStringLiteral("Rechnungen"));
    reprintStoredPdf(nullptr, folder);
    QCOMPARE(TlPrompt::shown().size(), 1);
    const TlPrompt::Shown box = TlPrompt::shown().first();
    QCOMPARE(box.kind, QStringLiteral("openFile"));
    QCOMPARE(box.title, QStringLiteral("Gespeichertes PDF zum Nachdruck auswaehlen"));
    QCOMPARE(box.text, folder);
    QCOMPARE(box.options, QStringList{QStringLiteral("PDF-Dokumente (*.pdf)")});
}

void TestStoredPdf::findStoredPdf_data()
{
    QTest::addColumn<QStringList>("files"); // files in the folder; "name/" makes a folder
    QTest::addColumn<QStringList>("candidates");
    QTest::addColumn<QVariant>("answer");  // the choice, when one is asked
    QTest::addColumn<QString>("expected"); // file name, or empty
    QTest::addColumn<QString>("box");      // "kind|title" of the box shown, or empty
    // A PDF in the folder that is not among the candidates does not count as a match.
    QTest::newRow("none") << QStringList{"andere.pdf"} << QStringList{"A.pdf"} << QVariant() << ""
                          << "information|PDF nicht gefunden";
    // The missing X.pdf is passed over, and a single match is returned without asking.
    QTest::newRow("one") << QStringList{"A.pdf", "B.pdf"} << QStringList{"X.pdf", "B.pdf"} << QVariant()
                         << "B.pdf"
                         << "";
    QTest::newRow("two, second chosen") << QStringList{"A.pdf", "B.pdf"} << QStringList{"A.pdf", "B.pdf"}
                                        << QVariant(QStringLiteral("B.pdf")) << "B.pdf"
                                        << "item|Gespeicherte PDF wählen";
    // An empty QVariant stands for a cancelled choice, which gives an empty result and no further
    // box.
    QTest::newRow("two, cancelled") << QStringList{"A.pdf", "B.pdf"} << QStringList{"A.pdf", "B.pdf"}
                                    << QVariant() << ""
                                    << "item|Gespeicherte PDF wählen";
    // A repeated candidate counts once; otherwise the user would have to choose between A.pdf and
    // A.pdf.
    QTest::newRow("same name twice") << QStringList{"A.pdf"} << QStringList{"A.pdf", "A.pdf"} << QVariant()
                                     << "A.pdf"
                                     << "";
    // Existing under the right name is not enough: A.pdf is a folder here, so B.pdf is the one
    // match.
    QTest::newRow("folder under a candidate's name")
        << QStringList{"A.pdf/", "B.pdf"} << QStringList{"A.pdf", "B.pdf"} << QVariant() << "B.pdf"
        << "";
}

void TestStoredPdf::findStoredPdf()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, candidates);
    QFETCH(QVariant, answer);
    QFETCH(QString, expected);
    QFETCH(QString, box);
    const QString folder = QDir(TlTest::environmentRoot()).filePath(QStringLiteral("suche"));
    // The rows share this folder, so the files of the previous row have to go first.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    for (const QString &file : files) {
        if (file.endsWith(QLatin1Char('/')))
            QDir().mkpath(QDir(folder).filePath(file));
        else
            touch(folder, file);
    }
    TlPrompt::queueAnswer(answer);
    // The leading :: is needed because the test slot of the same name hides the free function
    // inside the class.
    const QString found = ::findStoredPdf(nullptr, folder, candidates, QStringLiteral("RE-1"));
    QCOMPARE(found, expected.isEmpty() ? QString() : QDir(folder).filePath(expected));
    QStringList shown;
    for (const TlPrompt::Shown &entry : TlPrompt::shown())
        shown << entry.kind + QLatin1Char('|') + entry.title;
    QCOMPARE(shown, box.isEmpty() ? QStringList() : QStringList{box});
    if (box.startsWith(QLatin1String("item"))) {
        QCOMPARE(TlPrompt::shown().first().text, QStringLiteral("Welche vorhandene PDF öffnen?"));
        // Holds because in both rows with a choice all candidates exist, so they are offered
        // complete and in the given order.
        QCOMPARE(TlPrompt::shown().first().options, candidates);
    }
    if (box.startsWith(QLatin1String("information")))
        QCOMPARE(TlPrompt::shown().first().text,
                 QStringLiteral(
                     "RE-1\n\nEine bereits gespeicherte PDF wurde nicht gefunden.\nEs wird bewusst keine "
                     "neue Datei erzeugt.\nOrdner: ") +
                     folder);
}

void TestStoredPdf::openStoredPdfAndFolder()
{
    const QString root = TlTest::environmentRoot();
    const QString missingFolder = QDir(root).filePath(QStringLiteral("nie-angelegt"));

    QCOMPARE(::findStoredPdf(nullptr, missingFolder, {QStringLiteral("A.pdf")}, QStringLiteral("RE-1")),
             QString());
    QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Gespeichertes PDF"),
                             QStringLiteral("Der Dokumentenordner ist nicht vorhanden:\n") + missingFolder));

    TlTest::resetPrompts();
    // An empty path is what findStoredPdf() returns after a miss or a cancelled choice. Taking it
    // silently spares the user a second box.
    openStoredPdf(nullptr, QString());
    QVERIFY(TlPrompt::shown().isEmpty());
    openStoredPdf(nullptr, QDir(root).filePath(QStringLiteral("weg.pdf")));
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("PDF fehlt"),
                             QStringLiteral("Die Datei wurde nicht gefunden:\n")));
    const QString file = touch(root, QStringLiteral("da.pdf"));
    openStoredPdf(nullptr, file);
    QCOMPARE(TlDesktop::openedUrls(), QList<QUrl>{QUrl::fromLocalFile(file)});

    TlTest::resetPrompts();
    // da.pdf was recorded above and would otherwise turn up in the later checks of openedUrls().
    TlDesktop::clearOpened();
    openFolder(nullptr, missingFolder);
    QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("PDF-Ordner"),
                             QStringLiteral("Der Ordner ist noch nicht vorhanden:\n") + missingFolder));
    QVERIFY(!QFileInfo::exists(missingFolder));
    QVERIFY(TlDesktop::openedUrls().isEmpty());
    openFolder(nullptr, root);
    QCOMPARE(TlDesktop::openedUrls(), QList<QUrl>{QUrl::fromLocalFile(root)});
}

void TestStoredPdf::openInvoicePdf()
{
    QSqlDatabase db = freshDatabase(QStringLiteral("open_pdf"));
    const qint64 draft = addDraft(db, QStringLiteral("ENTW-OFFEN"), 0, QStringLiteral("Rechnung"),
                                  "2026-01-31", QStringLiteral("Entwurf Kunde"));
    addLine(db, draft, 1, 100);
    const qint64 issued = addDraft(db, QStringLiteral("ENTW-AUS"), 0, QStringLiteral("Rechnung"),
                                   "2026-01-31", QStringLiteral("Ausgestellt Kunde"));
    addLine(db, issued, 1, 100);
    // The slashes of the number cannot stand in a file name: the PDF of RE/2026/7 is looked up as
    // RE-2026-7.pdf.
    issue(db, issued, QStringLiteral("RE/2026/7"));
    const QString folder = documentsPath(QStringLiteral("Rechnungen"));
    // Leftovers would upset the exact file listing below; touch() creates the folder again.
    QDir(folder).removeRecursively();

    // Built after the invoices are in the database, as the test does not refresh the table later.
    InvoiceManagerWidget page(db);
    QTableWidget *table = page.invoiceTable();
    // Selects by the invoice id kept in column 0 under Qt::UserRole, so the row order does not
    // matter. An id that is not listed leaves the current cell as it was.
    auto mark = [&](qint64 id) {
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->item(row, 0) && table->item(row, 0)->data(Qt::UserRole).toLongLong() == id)
                table->setCurrentCell(row, 1);
    };

    table->setCurrentCell(-1, -1);
    ::openInvoicePdf(&page);
    QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("PDF öffnen"),
                             QStringLiteral("Bitte zuerst eine Rechnung markieren.")));

    // Only the layout copy exists: "PDF öffnen" does not take it, and creates nothing.
    touch(folder, QStringLiteral("ENTW-OFFEN_Layoutkontrolle.pdf"));
    TlTest::resetPrompts();
    mark(draft);
    ::openInvoicePdf(&page);
    QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("PDF nicht gefunden"),
                             QStringLiteral("ENTW-OFFEN\n\n")));
    QCOMPARE(QDir(folder).entryList(QDir::Files),
             QStringList{QStringLiteral("ENTW-OFFEN_Layoutkontrolle.pdf")});
    QVERIFY(TlDesktop::openedUrls().isEmpty());

    const QString stored = touch(folder, QStringLiteral("RE-2026-7.pdf"));
    TlTest::resetPrompts();
    mark(issued);
    ::openInvoicePdf(&page);
    QVERIFY2(TlPrompt::shown().isEmpty(), qPrintable(TlTest::shownPrompts().join(QLatin1Char('\n'))));
    QCOMPARE(TlDesktop::openedUrls(), QList<QUrl>{QUrl::fromLocalFile(stored)});
}

// The class with Q_OBJECT sits in a .cpp file, so its moc output has to be included here for the
// meta-object code to be linked.
TL_TEST_MAIN(TestStoredPdf)
#include "tst_stored_pdf.moc"
