// Every writer of the program against a disk that cannot take its file: a small tmpfs mounted over
// the writer's folder with some space (less than the file) or none left, and a short write injected
// into the one write function. Each must refuse with its message, keep what was there byte for byte
// and leave no temporary file.

#include "core/file_write.h"
#include "core/prompt.h"
#include "core/settings.h"
#include "core/test_seams.h"
#include "core/value_helpers.h"
#include "datanorm/dn_import_job.h"
#include "einvoice/xrechnung_ubl.h"
#include "einvoice/zugferd_cii.h"
#include "forms/control_pdf.h"
#include "forms/form_preview_pdf.h"
#include "forms/position_sample_pdf.h"
#include "forms/positions_check.h"
#include "forms/template_format.h"
#include "imports/excel_workbook.h"
#include "incoming/incoming_save.h"
#include "incoming/incoming_store.h"
#include "output/invoice_pdf.h"
#include "output/offer_pdf.h"
#include "output/stored_pdf.h"
#include "output/ui/pdf_actions.h"
#include "payments/reminder_pdf.h"
#include "payments/tax_export.h"
#include "tests/forms/form_check_fixture.h"
#include "tests/imports/xlsx_fixture.h"
#include "tests/sales/invoice_fixture.h"
#include "tests/sales/offer_fixture.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_env.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QImage>
#include <QMessageBox>

#include <functional>

using namespace InvoiceFixture;

namespace {

// One writer: the folder it writes into and a run that returns "" on success, else what the user
// (or the caller) is told.
struct Writer
{
    // refusesAndKeepsOld() empties this folder recursively and may mount the small disk over it,
    // so nothing a run reads as its input may live here.
    QString folder;
    // Called twice in a row by the test: with room, where it must return "", and again under the
    // fault. It runs long after initTestCase() has returned, so whatever it uses from there has to
    // be captured by value.
    std::function<QString()> run;
    // The whole returned text is looked up in this list, so a changed word in a message fails the
    // test. Several entries mean the writer may stop at different steps.
    QStringList messages; // any of these, exactly
    // Its contract is no file at the target after a failure, rather than the old one.
    bool removesTarget = false;
};

// Name and content of every file below folder.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    // The map sorts by relative path, so two snapshots can be compared key by key whatever order
    // the directory iterator delivers.
    QMap<QString, QByteArray> files;
    // Hidden files are included so that a temporary file whose name starts with a dot is noticed
    // as well.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files.insert(QDir(folder).relativeFilePath(path), file.readAll());
    }
    return files;
}

// Gives the size from which the test works out how much space to leave free; 0 if there are no
// files.
qint64 largestFile(const QMap<QString, QByteArray> &files)
{
    qint64 size = 0;
    for (const QByteArray &bytes : files)
        size = qMax(size, qint64(bytes.size()));
    return size;
}

// Joins the prompts for the failure output, so that a run ending in an unexpected message shows
// which boxes came up on the way.
QString shownText()
{
    return TlTest::shownPrompts().join(QLatin1Char('\n'));
}

// The last box shown, its text only.
QString lastBoxText()
{
    const QList<TlPrompt::Shown> shown = TlPrompt::shown();
    return shown.isEmpty() ? QString() : shown.last().text;
}

// A DATANORM line as the files carry it (ASCII only here, so any of their code pages).
QByteArray dnLine(const QString &text)
{
    return text.toLatin1();
}

// Discount and price group in the fields the usual deliveries use.
DnOptions articleOptions()
{
    // Counted from one, field 11 of a line built by article() is RG01 and field 12 is PG1. The two
    // numbers and the layout there have to change together.
    DnOptions options;
    options.priceGroupField = 12;
    options.discountGroupField = 11;
    return options;
}

// SomeFree and NoneFree need the mounted disk. ShortWrite works on the ordinary disk through the
// test seam, so it also runs where mounting is not possible.
enum class Condition { SomeFree, NoneFree, ShortWrite };

// The price field is 1000 plus the number: article(3, "Kabel") gives
// "A;N;3;00;Kabel;Zusatz;1;0;Stk;1003;RG01;PG1;". The description is filled in before the price,
// so it must not hold a % followed by a digit, which the last arg() could take for its own place.
QString article(int i, const QString &description)
{
    return QStringLiteral("A;N;%1;00;%2;Zusatz;1;0;Stk;%3;RG01;PG1;").arg(i).arg(description).arg(1000 + i);
}

} // namespace

// QTest::addColumn and QFETCH carry the value in a QVariant, which needs the type declared. The
// macro has to stand outside every namespace.
Q_DECLARE_METATYPE(Condition)

class TestFileWriters : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls the private slots by name: initTestCase() once before the tests, init() and
    // cleanup() around every data row, and the slot ending in _data to supply the rows of the slot
    // it is named after.
    void initTestCase();
    void init();
    void cleanup();
    void refusesAndKeepsOld_data();
    void refusesAndKeepsOld();
    void damagedArchivePdf();
    void articleReportGuardsFormulas();

private:
    // Valid only once initTestCase() has set m_root; before that the path would be relative to the
    // working directory.
    QString folder(const QString &name) const { return QDir(m_root).filePath(name); }

    QSqlDatabase m_db;
    QString m_root;
    // Filled once in initTestCase() and looked up by the names listed in
    // refusesAndKeepsOld_data(). Both places have to use the same spelling.
    QMap<QString, Writer> m_writers;
    qint64 m_invoice = 0;
    qint64 m_offer = 0;
    int m_supplier = 0;
};

// Builds one database and one set of documents for all tests, then registers every writer with its
// folder, its run and its expected messages. Nothing is written to the target folders yet. If a
// check fails here, Qt Test does not run the test functions.
void TestFileWriters::initTestCase()
{
    m_db = freshDatabase(QStringLiteral("writers"));
    IncomingFailure schema;
    QVERIFY2(createIncomingSchema(m_db, &schema), qPrintable(schema.text));
    m_root = QDir(TlTest::environmentRoot()).filePath(QStringLiteral("ziele"));
    // damagedArchivePdf() depends on this: it reads back which addresses were passed on for
    // opening.
    TlDesktop::setTestMode(true);

    // Forty lines make every document larger than the space left on the small disk.
    m_invoice = addDraft(m_db, QStringLiteral("ENTW-W1"));
    for (int i = 1; i <= 40; ++i)
        addLine(m_db, m_invoice, i, 1000 * i);
    issue(m_db, m_invoice, QStringLiteral("RE-2026-0900"));
    const qint64 customer =
        OfferFixture::addCustomer(m_db, QStringLiteral("Carla Dach"), QStringLiteral("K-1"));
    m_offer =
        OfferFixture::addOffer(m_db, QStringLiteral("AN-2026-0900"), customer, QStringLiteral("Carla Dach"));
    for (int i = 1; i <= 40; ++i)
        OfferFixture::addOfferLine(m_db, m_offer, i, 1000 * i);
    m_supplier = int(addPartner(m_db, QStringLiteral("Elektro Großhandel")));
    mustExec(m_db, QStringLiteral("UPDATE business_partners SET is_supplier=1 WHERE id=?"), {m_supplier});

    // Local copies for the lambdas below. A [=] lambda in a member function copies locals but
    // reaches members through this, as it does for m_root; that holds because the map of writers
    // belongs to the same object.
    const QSqlDatabase db = m_db;
    const QString connection = m_db.connectionName();
    const qint64 invoiceId = m_invoice;
    const qint64 offerId = m_offer;

    // The target is given explicitly here, unlike in damagedArchivePdf(), which passes an empty
    // path and gets the archive. Prompts are reset first so that lastBoxText() can only return a
    // box of this run.
    m_writers.insert(QStringLiteral("Rechnungs-PDF"),
                     {folder(QStringLiteral("rechnung")),
                      [=] {
                          TlTest::resetPrompts();
                          return writeInvoicePdf(nullptr, connection, invoiceId,
                                                 QDir(QDir(m_root).filePath(QStringLiteral("rechnung")))
                                                     .filePath(QStringLiteral("RE-2026-0900.pdf")))
                                     ? QString()
                                     : lastBoxText();
                      },
                      {QStringLiteral("Die PDF-Datei konnte nicht vollstaendig gespeichert werden.")}});
    m_writers.insert(
        QStringLiteral("Angebots-PDF"),
        {documentsPath(QStringLiteral("Angebote")),
         [=] {
             // The number of queued answers has to match the questions asked. The first run finds
             // an empty folder and needs only No; the second finds the earlier PDF and needs Yes,
             // then No. The result is read from the closing question "PDF gespeichert", which
             // counts as success.
             TlTest::resetPrompts();
             // Overwrite the earlier file; do not open the new one.
             if (QFileInfo::exists(
                     QDir(documentsPath(QStringLiteral("Angebote"))).filePath("AN-2026-0900.pdf")))
                 TlPrompt::queueAnswer(int(QMessageBox::Yes));
             TlPrompt::queueAnswer(int(QMessageBox::No));
             renderOfferPdf(nullptr, connection, offerId, germanLocale());
             return TlTest::wasShown(QStringLiteral("question"), QStringLiteral("PDF gespeichert"))
                        ? QString()
                        : lastBoxText();
         },
         {QStringLiteral("Die PDF-Datei konnte nicht gespeichert werden.")}});
    // This writer hands its text back in the result, so no prompts are involved. The reminder date
    // is fixed, which keeps the run independent of the current day.
    m_writers.insert(QStringLiteral("Mahnung"),
                     {documentsPath(QStringLiteral("Mahnungen")),
                      [=] {
                          const ReminderResult result = writeReminderPdf(db, invoiceId, QDate(2026, 3, 1));
                          return result.written() ? QString() : result.text;
                      },
                      {QStringLiteral("Die PDF wurde nicht erfolgreich geschrieben.")}});

    // One set of figures for both tax exports; each lambda keeps its own copy.
    TaxExportContent tax;
    tax.export_allowed = true;
    tax.period.first_day = QStringLiteral("2026-01-01");
    tax.basis_text = QStringLiteral("Soll");
    tax.period_text = QStringLiteral("Januar 2026");
    tax.summary = QStringLiteral("Zahllast 19,00 €");
    tax.notes = QStringLiteral("Vorläufig");
    tax.sums.header = {QStringLiteral("Satz"), QStringLiteral("Netto"), QStringLiteral("USt")};
    tax.sums.rows = {{QStringLiteral("19 %"), QStringLiteral("100,00 €"), QStringLiteral("19,00 €")}};
    tax.details.header = {QStringLiteral("Beleg"), QStringLiteral("Datum"), QStringLiteral("Netto")};
    // Six hundred detail rows bring the files to a size of which half still covers a 4096-byte
    // block. Row 7, for example, becomes RE-2026-0007 with 7,00 €.
    for (int i = 0; i < 600; ++i)
        tax.details.rows.append({QStringLiteral("RE-2026-%1").arg(i, 4, 10, QLatin1Char('0')),
                                 QStringLiteral("02.01.2026"), QStringLiteral("%1,00 €").arg(i)});
    // CSV and PDF go into the same folder. They don't disturb each other because the folder is
    // emptied at the start of every data row.
    m_writers.insert(QStringLiteral("Steuer-CSV"),
                     {taxExportFolder(),
                      [=] {
                          TlTest::resetPrompts();
                          exportTaxCsv(nullptr, tax);
                          return TlTest::wasShown(QStringLiteral("information"), QStringLiteral("CSV-Export"))
                                     ? QString()
                                     : lastBoxText();
                      },
                      {QStringLiteral("CSV-Datei konnte nicht vollständig geschrieben werden: Auf dem "
                                      "Datenträger ist nicht genug Speicherplatz frei.")}});
    // Success is recognised by the information box titled "PDF-Export"; without it, the text of
    // the last box is the answer that gets compared.
    m_writers.insert(QStringLiteral("Steuer-PDF"),
                     {taxExportFolder(),
                      [=] {
                          TlTest::resetPrompts();
                          exportTaxPdf(nullptr, tax);
                          return TlTest::wasShown(QStringLiteral("information"), QStringLiteral("PDF-Export"))
                                     ? QString()
                                     : lastBoxText();
                      },
                      {QStringLiteral("PDF-Datei konnte nicht erstellt werden.")}});

    using namespace FormCheckFixture;
    QList<InvoiceLine> lines;
    for (int i = 1; i <= 40; ++i)
        lines << line(QStringLiteral("Position %1 mit etwas längerer Beschreibung").arg(i), 2, 1500 * i);
    const FormInvoiceData data = invoice(lines);
    const QJsonObject table = form({item(QStringLiteral("positions"), {{"y_mm", 110}}),
                                    item(QStringLiteral("company_name"), {{"y_mm", 10}})});
    const QString forms = folder(QStringLiteral("formulare"));
    // Registers one of the four renderers that share the same parameters; auto accepts each of
    // them. The outer lambda may capture by reference since it is called only in this function,
    // while the inner one copies, because it runs later. The name also gives the file, such as
    // Positionsprobe.pdf, so every renderer has its own target.
    auto formWriter = [&](const QString &name, auto render, const QString &message) {
        m_writers.insert(
            name, {forms,
                   [=] {
                       QString error;
                       return render(db, data, table, QDir(forms).filePath(name + ".pdf"), &error) ? QString()
                                                                                                   : error;
                   },
                   {message}});
    };
    formWriter(QStringLiteral("Formularkontrolle"), renderFormControlPdf,
               QStringLiteral("Die PDF-Musteransicht ist unvollständig."));
    formWriter(QStringLiteral("Positionsprüfung"), renderAllPositionsCheck,
               QStringLiteral("Die Test-PDF wurde nicht vollstaendig geschrieben."));
    formWriter(QStringLiteral("Formularvorschau"), renderFormPreview,
               QStringLiteral("PDF-Vorschau konnte nicht vollständig geschrieben werden."));
    formWriter(QStringLiteral("Positionsprobe"), renderPositionSample,
               QStringLiteral("PDF-Positionsprobe unvollstaendig."));

    // Three hundred fields make the JSON large enough to be cut in half. The remainder keeps y_mm
    // between 0 and 279: field 285 sits at 5 again.
    QList<QJsonObject> items;
    for (int i = 0; i < 300; ++i)
        items << item(QStringLiteral("custom"),
                      {{"y_mm", i % 280}, {"text", QStringLiteral("Feld %1").arg(i)}});
    const QJsonObject bigTemplate = form(items);
    m_writers.insert(QStringLiteral("Designer-Vorlage"),
                     {forms,
                      [=] {
                          QString error;
                          return writeFormTemplateFile(QDir(forms).filePath(QStringLiteral("Vorlage.json")),
                                                       bigTemplate, &error)
                                     ? QString()
                                     : error;
                      },
                      {QStringLiteral("Auf dem Datenträger ist nicht genug Speicherplatz frei.")}});

    EInvoiceExportData xml;
    xml.number = QStringLiteral("RE-2026-0900");
    xml.issue_date = QStringLiteral("2026-01-02");
    xml.due_date = QStringLiteral("2026-01-31");
    xml.service_date = QStringLiteral("2026-01-02");
    xml.seller_name = QStringLiteral("Tischlerei Kranz GmbH");
    xml.seller_street = QStringLiteral("Holzweg 3");
    xml.seller_zip = QStringLiteral("99084");
    xml.seller_city = QStringLiteral("Erfurt");
    xml.seller_country = QStringLiteral("DE");
    xml.seller_email = QStringLiteral("info@tischlerei-kranz.de");
    xml.seller_vat_id = QStringLiteral("DE123456789");
    xml.seller_tax_id = QStringLiteral("151/815/08156");
    xml.seller_phone = QStringLiteral("0361 5550123");
    xml.seller_identifier = QStringLiteral("LIEF-4711");
    xml.buyer_name = QStringLiteral("Sabine Krüger");
    xml.buyer_street = QStringLiteral("Anger 1");
    xml.buyer_zip = QStringLiteral("99084");
    xml.buyer_city = QStringLiteral("Erfurt");
    xml.buyer_country = QStringLiteral("DE");
    xml.buyer_email = QStringLiteral("sabine.krueger@gmx.de");
    xml.buyer_reference = QStringLiteral("04011000-1");
    xml.iban = QStringLiteral("DE02520503530000012345");
    xml.account_holder = QStringLiteral("Tischlerei Kranz GmbH");
    xml.bic = QStringLiteral("HELADEF1KAS");
    xml.payment_terms = QStringLiteral("Zahlbar binnen 14 Tagen");
    // The sixty lines are there for size, so that both XML files stay larger than the space left
    // to them.
    for (int i = 1; i <= 60; ++i)
        xml.lines.append({QStringLiteral("Arbeitsstunde %1").arg(i), QStringLiteral("A-%1").arg(i),
                          QStringLiteral("Std"), 1.5, 5000, 0, 1900});
    const QString exports = folder(QStringLiteral("export"));
    // Both XML writers use the export folder and the same data, but different file names. This one
    // puts its own words before the disk's reason, and the comparison expects the two joined.
    m_writers.insert(QStringLiteral("XRechnung-UBL"),
                     {exports,
                      [=] {
                          QString error;
                          return writeXRechnungUbl(xml, QDir(exports).filePath(QStringLiteral("RE.xml")),
                                                   &error)
                                     ? QString()
                                     : error;
                      },
                      {QStringLiteral("XML konnte nicht gespeichert werden: Auf dem Datenträger ist nicht "
                                      "genug Speicherplatz frei.")}});
    // Two texts are accepted: the writer's own, or the plain reason from the disk, depending on
    // where the write fails.
    m_writers.insert(QStringLiteral("ZUGFeRD-CII"),
                     {exports,
                      [=] {
                          QString error;
                          return writeZugferdCii(xml, QDir(exports).filePath(QStringLiteral("RE-cii.xml")),
                                                 &error)
                                     ? QString()
                                     : error;
                      },
                      {QStringLiteral("CII-XML konnte nicht geschrieben werden."),
                       QStringLiteral("Auf dem Datenträger ist nicht genug Speicherplatz frei.")}});

    // The delivery lies outside the report folder that is made small.
    const QString delivery = QDir(TlTest::environmentRoot()).filePath(QStringLiteral("LIEF.001"));
    {
        // The inner block closes the file, and so flushes it, before a run reads the delivery.
        // Each record ends in CR LF.
        QFile file(delivery);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(dnLine(QStringLiteral("V 010125 Katalog 04EUR")) + "\r\n");
        for (int i = 1; i <= 400; ++i)
            file.write(dnLine(article(i, QStringLiteral("Kabel NYM-J 3x1,5 Ring %1").arg(i))) + "\r\n");
    }
    // The job is given the name of the database rather than the open connection used by the other
    // writers.
    DnOptions dn = articleOptions();
    dn.articleFile = delivery;
    dn.databaseName = m_db.databaseName();
    dn.supplierId = m_supplier;
    m_writers.insert(QStringLiteral("DATANORM-Artikelbericht"),
                     {dnReportFolder(),
                      [=] {
                          // Made anew in every run because an atomic can't be copied into the
                          // lambda. It is never set, so a refusal can't come from a cancelled job.
                          std::atomic_bool cancel(false);
                          const DnResult result = runDnImportJob(dn, true, cancel, {});
                          return result.error;
                      },
                      {QStringLiteral("Importbericht konnte nicht geschrieben werden."),
                       QStringLiteral("Artikelbericht konnte nicht sicher gespeichert werden; Import wird "
                                      "zurueckgesetzt.")}});

    // The source workbook lies beside the target folder, not in it, so emptying or filling the
    // target can't touch it. Eight hundred rows give the CSV its size.
    const QString workbook = QDir(TlTest::environmentRoot()).filePath(QStringLiteral("kunden.xlsx"));
    QString sheet;
    for (int row = 1; row <= 800; ++row)
        sheet += XlsxFixture::inlineRow(row, {QStringLiteral("Kunde %1").arg(row),
                                              QStringLiteral("Weg %1").arg(row), QStringLiteral("34117"),
                                              QStringLiteral("Kassel")});
    QVERIFY(XlsxFixture::write(workbook, {{QStringLiteral("Kunden"), sheet}}));
    // The sheet is stored as "Kunden" but asked for as "Kunden$". The closing true sets
    // removesTarget: after a failure the folder must be empty, so the CSV of the first run must be
    // gone too.
    m_writers.insert(QStringLiteral("Excel-Umwandlung"),
                     {folder(QStringLiteral("excel")),
                      [=] {
                          QString error;
                          return exportExcelWorksheet(workbook, QStringLiteral("Kunden$"),
                                                      QDir(QDir(m_root).filePath(QStringLiteral("excel")))
                                                          .filePath(QStringLiteral("Kunden.csv")),
                                                      &error)
                                     ? QString()
                                     : error;
                      },
                      {QStringLiteral("Auf dem Datenträger ist nicht genug Speicherplatz frei.")},
                      true});

    // A scanned receipt, copied into Eingangsbelege under a new name.
    const QString scan = QDir(TlTest::environmentRoot()).filePath(QStringLiteral("scan.png"));
    {
        // A pattern that changes from pixel to pixel compresses poorly and keeps the PNG large,
        // yet it is the same in every run. Pixel (10, 20) gets the colours 74, 200 and 30.
        QImage noise(200, 200, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, qRgb((x * 7 + y * 13) % 256, (x * y) % 256, (x ^ y) % 256));
        QVERIFY(noise.save(scan));
    }
    const int supplier = m_supplier;
    m_writers.insert(QStringLiteral("Eingangsbeleg"),
                     {receiptsFolder(m_db),
                      [=] {
                          // Counts on over all data rows: ER-1, ER-2 and so on. The database is
                          // shared and not reset between rows, so a fixed number would repeat an
                          // invoice already stored by an earlier run.
                          static int round = 0;
                          IncomingInvoiceEntry entry;
                          entry.supplierText = QStringLiteral("Elektro Großhandel");
                          entry.supplierId = supplier;
                          entry.invoiceNumber = QStringLiteral("ER-%1").arg(++round);
                          entry.invoiceDate = QDate(2026, 1, 5);
                          entry.dueDate = QDate(2026, 1, 19);
                          entry.netCents = 10000;
                          entry.rateText = QStringLiteral("19,00");
                          entry.receiptPath = scan;
                          HeldEInvoice held;
                          qint64 saved = 0;
                          IncomingFailure failure;
                          // An earlier receipt stays in the folder while the next is copied, so
                          // the test checks both that the old copy is unchanged and that no part
                          // of the new one remains.
                          return storeIncomingInvoice(db, entry, &held, &saved, &failure) ? QString()
                                                                                          : failure.text;
                      },
                      {QStringLiteral("Beleg konnte nicht kopiert werden.")}});
}

void TestFileWriters::init()
{
    TlTest::resetPrompts();
    // -1 switches the injected fault off. Every row has to start that way, since its first run
    // must succeed.
    TestSeams::setFileWriteFault(-1);
}

void TestFileWriters::cleanup()
{
    // A failed check leaves the test function at once, but Qt Test still calls cleanup(), so a
    // fault can't carry over into the next row.
    TestSeams::setFileWriteFault(-1);
}

void TestFileWriters::refusesAndKeepsOld_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<Condition>("condition");
    // A writer is tested only if it is listed here as well as registered in m_writers. The fifteen
    // names with three conditions each give 45 rows.
    const QStringList names = {QStringLiteral("Rechnungs-PDF"),
                               QStringLiteral("Angebots-PDF"),
                               QStringLiteral("Mahnung"),
                               QStringLiteral("Steuer-CSV"),
                               QStringLiteral("Steuer-PDF"),
                               QStringLiteral("Formularkontrolle"),
                               QStringLiteral("Positionsprüfung"),
                               QStringLiteral("Formularvorschau"),
                               QStringLiteral("Positionsprobe"),
                               QStringLiteral("Designer-Vorlage"),
                               QStringLiteral("XRechnung-UBL"),
                               QStringLiteral("ZUGFeRD-CII"),
                               QStringLiteral("DATANORM-Artikelbericht"),
                               QStringLiteral("Excel-Umwandlung"),
                               QStringLiteral("Eingangsbeleg")};
    for (const QString &name : names) {
        QTest::newRow(qPrintable(name + QStringLiteral(", etwas frei"))) << name << Condition::SomeFree;
        QTest::newRow(qPrintable(name + QStringLiteral(", nichts frei"))) << name << Condition::NoneFree;
        QTest::newRow(qPrintable(name + QStringLiteral(", kurzer Schreibvorgang")))
            << name << Condition::ShortWrite;
    }
}

// Lets the writer succeed once, records the folder, brings about the condition, runs the writer
// again and compares. The order matters: the space to leave free is worked out from what the first
// run wrote.
void TestFileWriters::refusesAndKeepsOld()
{
    QFETCH(QString, writer);
    QFETCH(Condition, condition);
    const Writer w = m_writers.value(writer);
    // A name missing from m_writers yields a default Writer with an empty run. Calling that would
    // throw, so it is caught here.
    QVERIFY(w.run);
    // Removes what earlier rows left behind. The folder must exist again before the mount, as it
    // is the mount point.
    QDir(w.folder).removeRecursively();
    QVERIFY(QDir().mkpath(w.folder));

    // Declared outside the if so that the mounted disk stays in place for both runs and both
    // snapshots.
    TlTest::SmallDisk disk;
    if (condition != Condition::ShortWrite) {
        QString why;
        // Without the possibility to mount, the two disk rows are skipped with the reason instead
        // of failing.
        if (!disk.mount(w.folder, 4 * 1024 * 1024, &why))
            QSKIP(qPrintable(why));
    }
    // On room enough the writer succeeds: what it wrote is the old file the failure must keep.
    const QString first = w.run();
    QVERIFY2(first.isEmpty(), qPrintable(first + QLatin1Char('\n') + shownText()));
    const QMap<QString, QByteArray> before = snapshot(w.folder);
    // With no old file, the comparison at the end would have nothing to prove.
    QVERIFY(!before.isEmpty());

    if (condition == Condition::ShortWrite) {
        TestSeams::setFileWriteFault(4096);
    } else {
        // Half the file fits, or nothing at all.
        const qint64 free = condition == Condition::SomeFree ? (largestFile(before) / 2) / 4096 * 4096 : 0;
        QVERIFY2(
            condition == Condition::NoneFree || free >= 4096,
            qPrintable(QStringLiteral("the file is too small for this test: %1").arg(largestFile(before))));
        QVERIFY(disk.leaveFree(free));
        // Confirms that the disk really offers no more than intended. Less is fine, as the file
        // then fits even less.
        QVERIFY(disk.freeBytes() <= free);
    }

    const QString message = w.run();
    // Switched off before the checks, since each of them may leave the function.
    TestSeams::setFileWriteFault(-1);
    // A second run that wrongly succeeds returns "", which is in none of the lists, so it fails
    // here too.
    QVERIFY2(w.messages.contains(message), qPrintable(message + QLatin1Char('\n') + shownText()));
    QMap<QString, QByteArray> after = snapshot(w.folder);
    // The file that fills up the disk belongs to the test, not to the writer. After a short write
    // there is none, and the removal does nothing.
    after.remove(TlTest::SmallDisk::fillerName());
    if (w.removesTarget) {
        QCOMPARE(after.keys(), QStringList());
        return;
    }
    // Equal names rule out both a lost old file and a leftover temporary one; the loop then
    // compares the contents.
    QCOMPARE(after.keys(), before.keys());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
}

// Follows a damaged archive PDF through detection, renewed output and opening. All three have to
// use the same wording, which is why the expected text is built once.
void TestFileWriters::damagedArchivePdf()
{
    const qint64 id = addDraft(m_db, QStringLiteral("ENTW-W2"));
    addLine(m_db, id, 1, 5000);
    issue(m_db, id, QStringLiteral("RE-2026-0901"));
    const QString folder = documentsPath(QStringLiteral("Rechnungen"));
    const QString archive = QDir(folder).filePath(QStringLiteral("RE-2026-0901.pdf"));
    // With an empty path the PDF goes to the archive folder under the invoice number, as the next
    // check shows.
    QVERIFY(writeInvoicePdf(nullptr, m_db.connectionName(), id, QString()));
    QVERIFY(storedPdfLoads(archive));

    // Cut from outside: not empty, but no PDF that loads.
    QByteArray cut;
    {
        QFile file(archive);
        // ReadWrite keeps the existing content, where WriteOnly alone would truncate it. The first
        // 3000 bytes are remembered, then the file is shortened to exactly those, so cut is the
        // state the archive must still have later.
        QVERIFY(file.open(QIODevice::ReadWrite));
        cut = file.read(3000);
        QVERIFY(file.resize(3000));
    }
    QVERIFY(!storedPdfLoads(archive));
    const QString damaged =
        QStringLiteral(
            "Die gespeicherte PDF %1 ist beschädigt und lässt sich nicht laden. Bitte die Datei aus "
            "einer Sicherung wiederherstellen.")
            .arg(QDir::toNativeSeparators(archive));
    QCOMPARE(damagedStoredPdfText(archive), damaged);

    // A later output says so, writes only the layout copy and leaves the archive as it is.
    TlTest::resetPrompts();
    InvoicePdfTarget written;
    // The call counts as a success although the archive is damaged; written tells which kind of
    // file was produced instead and where.
    QVERIFY(writeInvoicePdf(nullptr, m_db.connectionName(), id, QString(), &written));
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("PDF beschädigt"), damaged));
    QCOMPARE(written.kind, InvoicePdfTargetKind::LayoutCheck);
    QVERIFY(storedPdfLoads(written.path));
    QFile file(archive);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Byte equality shows that the output neither repaired nor replaced the damaged file.
    QCOMPARE(file.readAll(), cut);

    // Opening it is refused with the same words; nothing is handed to the desktop.
    TlTest::resetPrompts();
    // Starts from an empty record, so that any entry below comes from the two calls that follow.
    TlDesktop::clearOpened();
    openStoredPdf(nullptr, archive);
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("PDF beschädigt"), damaged));
    QVERIFY(TlDesktop::openedUrls().isEmpty());
    // The counterpart: an intact file does get through the same function. Without it, the empty
    // list above could also mean that nothing is ever recorded.
    openStoredPdf(nullptr, written.path);
    QCOMPARE(TlDesktop::openedUrls(), QList<QUrl>{QUrl::fromLocalFile(written.path)});
}

// Imports descriptions that a spreadsheet could take for formulas and checks how they appear in
// the CSV report. The same run must also clear away an old partial report.
void TestFileWriters::articleReportGuardsFormulas()
{
    const QString delivery = QDir(TlTest::environmentRoot()).filePath(QStringLiteral("FORMEL.001"));
    // A DATANORM field holds no ";" and loses surrounding blanks and tabs.
    const QStringList descriptions = {QStringLiteral("=HYPERLINK(\"http://x.example\")"),
                                      QStringLiteral("+49 Adapter"),
                                      QStringLiteral("-A1+A2"),
                                      QStringLiteral("@SUMME(A1)"),
                                      QStringLiteral("Kabel - normal"),
                                      QStringLiteral("-12.50")};
    {
        QFile file(delivery);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(dnLine(QStringLiteral("V 010125 Katalog 04EUR")) + "\r\n");
        // The numbers 900 to 905 stay clear of the 1 to 400 in the other delivery, which goes to
        // the same supplier and database.
        for (int i = 0; i < descriptions.size(); ++i)
            file.write(dnLine(article(900 + i, descriptions.at(i))) + "\r\n");
    }
    // A report of a killed run in the old form goes with the next run.
    QVERIFY(QDir().mkpath(dnReportFolder()));
    const QString leftover =
        QDir(dnReportFolder()).filePath(QStringLiteral("DATANORM_Artikel_alt.csv.partial"));
    {
        QFile file(leftover);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\"Neu\";\"1\"");
    }
    DnOptions dn = articleOptions();
    dn.articleFile = delivery;
    dn.databaseName = m_db.databaseName();
    dn.supplierId = m_supplier;
    std::atomic_bool cancel(false);
    const DnResult result = runDnImportJob(dn, true, cancel, {});
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QVERIFY(!QFileInfo::exists(leftover));

    QFile report(result.csvReportPath);
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(report.readAll());
    // A leading =, +, - or @ gets an apostrophe in front, and quotes inside a cell are doubled.
    // "-12.50" stays as it is because it is a plain number, and so does "Kabel - normal", whose
    // hyphen is not at the start. "-A1+A2" begins like a number but is none, so it is guarded.
    const QStringList expected = {QStringLiteral("\"'=HYPERLINK(\"\"http://x.example\"\")\""),
                                  QStringLiteral("\"'+49 Adapter\""),
                                  QStringLiteral("\"'-A1+A2\""),
                                  QStringLiteral("\"'@SUMME(A1)\""),
                                  QStringLiteral("\"Kabel - normal\""),
                                  QStringLiteral("\"-12.50\"")};
    // The separators on both sides make sure the whole cell matches, not just a part of a longer
    // one. This needs the description to be neither the first nor the last column.
    for (const QString &cell : expected)
        QVERIFY2(text.contains(QStringLiteral(";") + cell + QStringLiteral(";")),
                 qPrintable(cell + "\n" + text));
}

// The class with Q_OBJECT is defined in a source file, not a header, so the generated moc code has
// to be included below it.
TL_TEST_MAIN(TestFileWriters)
#include "tst_file_writers.moc"
