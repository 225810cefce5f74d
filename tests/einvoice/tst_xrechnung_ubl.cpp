/*
 * Checks the XRechnung UBL export end to end: invoices are built in a fresh database, sent through
 * the export assembly, written as XML and read back. initTestCase creates and issues the shared
 * invoices and keeps their ids by name, and the later slots look them up there. Written files go
 * through the UBL schema and the EN 16931 rules by external tools, then single elements are
 * compared with amounts known from the drafts. Other slots cover refusals, the fallback for the
 * phone number and the buyer's country. The slots share one database and some change it, so their
 * order matters.
 */
#include "einvoice/export_assembly.h"
#include "einvoice/export_check.h"
#include "einvoice/xrechnung_ubl.h"
#include "masterdata/company_schema.h"
#include "sales/invoice_issue.h"
#include "tests/einvoice/einvoice_fixture.h"
#include "tests/einvoice/rounding_fixture.h"
#include "tests/support/reference_dir.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

using namespace EInvoiceFixture;
using namespace RoundingFixture;

namespace {

// Bound into the tax snapshot in initTestCase and expected again in the XML by kinds, so both
// sides compare against the same text.
const QString kSmallNotice = QStringLiteral("Steuerfreier Umsatz gemäß § 19 UStG (Kleinunternehmerregelung). "
                                            "Es wird keine Umsatzsteuer ausgewiesen.");

// The official schemas and rules; cases using them start with TL_NEED_REFERENCE.
QString einvoiceReference()
{
    return TlReference::folder();
}

// The exit code starts at -1, so a tool that never ran cannot be taken for a successful one;
// callers test for 0 and show the output on failure.
struct ToolRun
{
    int exitCode = -1;
    QString output;
};

// Runs a tool to its end and blocks meanwhile, up to 60 s for the start and 120 s for the run.
// Whatever goes wrong is reported in the returned value, so the caller decides how the test fails.
ToolRun runTool(const QString &program, const QStringList &args)
{
    QProcess process;
    // Error output is merged into the normal output, because xmllint writes its validation
    // messages to stderr and they would otherwise be missing from the failure text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    ToolRun run;
    if (!process.waitForStarted(60000) || !process.waitForFinished(120000)) {
        // A tool that hangs is killed and given 5 s to end, so that the process object is not
        // destroyed while its child is still running.
        process.kill();
        process.waitForFinished(5000);
        run.output = program + QStringLiteral(" did not run: ") + process.errorString();
        return run;
    }
    // The exit code means something only after a normal exit; a crash is mapped to -1 so that it
    // counts as a failure.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromUtf8(process.readAll());
    return run;
}

// Stores the buyer data an export would otherwise ask for. The table is created first if needed,
// so it can be called for each invoice in turn.
void storeBuyerData(QSqlDatabase db, qint64 invoiceId, const QString &phone = QStringLiteral("0361 5550123"))
{
    QString error;
    QVERIFY2(ensureInvoiceXRechnungTable(db, &error), qPrintable(error));
    // The INSERT names no columns, so the seven values must stay in the order of the table's
    // columns; a changed table needs a change here.
    InvoiceFixture::mustExec(db, QStringLiteral("INSERT INTO tl_invoice_xrechnung VALUES(?,?,?,?,?,?,?)"),
                             {invoiceId, QStringLiteral("info@tischlerei-kranz.de"),
                              QStringLiteral("sabine.krueger@gmx.de"), QStringLiteral("K-000003"), phone,
                              QStringLiteral("Tischlerei Kranz GmbH"), QStringLiteral("BYLADEM1001")});
}

// Runs the export road as a user who answers every question (Yes, buyer data, BT-29).
EInvoiceAssembly assemble(QSqlDatabase db, qint64 id, const QString &reference = QStringLiteral("04011000-1"))
{
    EInvoiceExportAnswers answers;
    EInvoiceAssembly result;
    // The answers pile up in one object that is passed again on each round, since the assembly
    // starts anew with each call. Four rounds leave room for three answers and the call that uses
    // them. The loop ends early on any step that is not a question, whether Ready, Refused or
    // Stopped, so callers must check the step themselves.
    for (int round = 0; round < 4; ++round) {
        result = assembleEInvoiceExport(db.connectionName(), id, false, answers);
        if (result.step == EInvoiceAssemblyStep::AskPrepayment)
            answers.prepayment = true;
        else if (result.step == EInvoiceAssemblyStep::AskCancelledExport)
            answers.export_cancelled = true;
        else if (result.step == EInvoiceAssemblyStep::AskBuyerData)
            answers.buyer =
                EInvoiceBuyerAnswers{result.prefill_seller_email, result.prefill_buyer_email, reference};
        else if (result.step == EInvoiceAssemblyStep::AskSellerIdentifier)
            answers.seller_identifier = QStringLiteral("LIEF-4711");
        else
            break;
    }
    return result;
}

// Empty when the file passes the UBL schema and the EN 16931 rules without a fatal finding.
QString checkUbl(const QString &path)
{
    // A missing tool gives a text and not an empty string, so the caller's check for no findings
    // fails with the package names instead of passing without a validation.
    if (QStandardPaths::findExecutable(QStringLiteral("java")).isEmpty() ||
        !QFileInfo::exists(QStringLiteral("/usr/share/java/Saxon-HE.jar")) ||
        QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
        return QStringLiteral("needs default-jre-headless, libsaxonhe-java and libxml2-utils");
    // The schema is fixed to UBL-Invoice, so a credit note cannot be checked here; kinds picks the
    // schema by document type itself. Schema errors are returned before the rules run.
    const ToolRun schema = runTool(QStringLiteral("xmllint"),
                                   {QStringLiteral("--noout"), QStringLiteral("--schema"),
                                    einvoiceReference() + "/xsd/ubl-2.1/maindoc/UBL-Invoice-2.1.xsd", path});
    if (schema.exitCode != 0)
        return schema.output;
    const ToolRun rules = runTool(QStringLiteral("bash"),
                                  {einvoiceReference() + "/en16931/check.sh", QStringLiteral("ubl"), path});
    // Both signs are required: exit code 0 and the line with no fatal findings. A count such as
    // fatal=10 does not contain the text fatal=0 and is refused as well.
    if (rules.exitCode != 0 || !rules.output.contains(QLatin1String("EN16931: fatal=0")))
        return rules.output;
    return QString();
}

// Walks down a path such as cac:TaxTotal/cbc:TaxAmount and takes the first matching child at each
// level. A missing element becomes a null element, and its text is empty, so a wrong path reads
// like an empty value. Where absence itself is the point, the tests call isNull on the element
// instead. The prefixes belong to the names, as the documents are parsed without namespace
// processing.
QString childText(const QDomElement &parent, const QString &path)
{
    QDomElement e = parent;
    for (const QString &name : path.split(QLatin1Char('/')))
        e = e.firstChildElement(name);
    return e.text();
}

} // namespace

// Qt Test runs the private slots in the order they are declared and calls a slot once per row of
// its _data partner. initTestCase runs before them all; if it fails, the others are not run.
class TestXRechnungUbl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void kinds_data();
    void kinds();
    void refusesWithFindings();
    void assemblyRefusals();
    void phoneFromLetterheadKeys();
    void roundingInvoices_data();
    void roundingInvoices();
    void buyerAbroad();
    void countryOfOlderInvoices_data();
    void countryOfOlderInvoices();

private:
    // QSqlDatabase is a handle, so the copies passed to the helpers use the same connection; the
    // export finds it by its connection name.
    QSqlDatabase m_db;
    // Filled in initTestCase only. A name that is not in the map gives id 0, so the row names in
    // the _data slots must match these keys exactly.
    QMap<QString, qint64> m_ids;
};

// Drafts are changed, linked and given their buyer data before issue, since an issued invoice is
// locked against updates by a trigger. Payments are entered after issue.
void TestXRechnungUbl::initTestCase()
{
    m_db = InvoiceFixture::freshDatabase(QStringLiteral("ubl"));
    QString error;
    QVERIFY2(ensureCompanySchema(m_db, &error), qPrintable(error));
    QVERIFY2(ensureSmallBusinessSnapshotSchema(m_db, &error), qPrintable(error));
    // The phone here serves invoices without a stored buyer data row, such as the standard one;
    // the other exported kinds carry the same number in their own row.
    InvoiceFixture::mustExec(
        m_db, QStringLiteral("INSERT INTO tl_company_profile(setting_key,setting_value) "
                             "VALUES('email','info@tischlerei-kranz.de'),('phone','0361 5550123')"));
    const qint64 partner =
        addPartner(m_db, QStringLiteral("Sabine Krüger"), QStringLiteral("sabine.krueger@gmx.de"));

    // Standard: mixed rates, a discount, an item number, asked buyer data (no stored row).
    qint64 id = addDraft(m_db, partner, QStringLiteral("Rechnung"), QStringLiteral("2026-03-02"),
                         {{QStringLiteral("Holzzaun Lärche"), QStringLiteral("m"), 12, 6400, 1900, 500,
                           QStringLiteral("artikelstamm"), QStringLiteral("ZA-12")},
                          {QStringLiteral("Montage"), QStringLiteral("Std"), 2.5, 5200},
                          {QStringLiteral("Heckenpflanzen"), QStringLiteral("Stück"), 20, 450, 700}});
    // The slash in this number cannot stand in a file name; kinds expects it as a hyphen in the
    // file's base name.
    issue(m_db, id, QStringLiteral("RE-2026/000001"), QStringLiteral("2026-02-27"));
    m_ids[QStringLiteral("standard")] = id;

    // Advance: a prepayment for work planned later.
    id = addDraft(m_db, partner, QStringLiteral("Abschlagsrechnung"), QStringLiteral("2026-03-02"),
                  {{QStringLiteral("1. Abschlag Badsanierung"), QStringLiteral("Stk"), 1, 300000}});
    storeBuyerData(m_db, id);
    // The last argument is the date of the work. It lies after the invoice date, and kinds finds
    // it again in the note as the planned date 15.04.2026.
    issue(m_db, id, QStringLiteral("RE-2026-000002"), QStringLiteral("2026-04-15"));
    // Paid in full: 3000.00 net and 570.00 VAT make 3570.00, the amount the final invoice below
    // has to show as prepaid.
    pay(m_db, id, 357000, QStringLiteral("2026-03-10"));
    m_ids[QStringLiteral("advance")] = id;

    // Final: the work and the deduction of the paid advance.
    const qint64 finalId =
        addDraft(m_db, partner, QStringLiteral("Schlussrechnung"), QStringLiteral("2026-05-02"),
                 {{QStringLiteral("Badsanierung komplett"), QStringLiteral("Stk"), 1, 1000000},
                  {QStringLiteral("Feinsteinzeug verlegt"), QStringLiteral("m²"), 24.5, 3990, 700},
                  deduction(300000)});
    // Ties the advance to the final invoice. The export needs this link to name the advance as a
    // preceding invoice; the deduction line alone carries no invoice number.
    link(m_db, id, finalId);
    storeBuyerData(m_db, finalId);
    issue(m_db, finalId, QStringLiteral("RE-2026-000003"), QStringLiteral("2026-04-30"));
    m_ids[QStringLiteral("final")] = finalId;

    // Cancellation of an unpaid invoice; the buyer data are the original's.
    const qint64 original =
        addDraft(m_db, partner, QStringLiteral("Rechnung"), QStringLiteral("2026-03-05"),
                 {{QStringLiteral("Fensterbank Granit"), QStringLiteral("ST"), 2, 12900}});
    storeBuyerData(m_db, original);
    issue(m_db, original, QStringLiteral("RE-2026-000004"), QStringLiteral("2026-03-05"));
    // The original's id as last argument links the two invoices. The export refuses a cancellation
    // without a clear link to its original. Quantity and price stay positive, as the reversal lies
    // in the kind of document.
    id = addDraft(m_db, partner, QStringLiteral("Stornorechnung"), QStringLiteral("2026-03-06"),
                  {{QStringLiteral("Storno: Fensterbank Granit"), QStringLiteral("ST"), 2, 12900, 1900, 0,
                    QStringLiteral("v59_storno")}},
                  original);
    issue(m_db, id, QStringLiteral("RE-2026-000005"), QStringLiteral("2026-03-05"));
    m_ids[QStringLiteral("cancellation")] = id;

    // Small business: every line at 0 %, the § 19 snapshot.
    id = addDraft(m_db, partner, QStringLiteral("Rechnung"), QStringLiteral("2024-06-03"),
                  {{QStringLiteral("Reparatur Gartentor"), QStringLiteral("h"), 3, 4500, 0}});
    // The amount in the snapshot is that of the single line, 3 x 45.00 = 135.00 without VAT, so
    // both must be changed together.
    InvoiceFixture::mustExec(m_db,
                             QStringLiteral("INSERT INTO tl_invoice_tax_snapshots_v12(invoice_id,tax_kind,"
                                            "tax_notice,amount_cents) VALUES(?,'small',?,13500)"),
                             {id, kSmallNotice});
    storeBuyerData(m_db, id);
    issue(m_db, id, QStringLiteral("RE-2024-000001"), QStringLiteral("2024-06-01"));
    m_ids[QStringLiteral("small business")] = id;

    // Invoices whose line VATs add up to another cent than 19 % or 7 % of the net sum.
    id = addDraft(m_db, partner, QStringLiteral("Rechnung"), QStringLiteral("2026-03-09"), twoLines());
    storeBuyerData(m_db, id);
    issue(m_db, id, QStringLiteral("RE-2026-000010"), QStringLiteral("2026-03-06"));
    m_ids[QStringLiteral("two lines")] = id;
    id = addDraft(m_db, partner, QStringLiteral("Rechnung"), QStringLiteral("2026-03-10"), twentyLines());
    storeBuyerData(m_db, id);
    issue(m_db, id, QStringLiteral("RE-2026-000011"), QStringLiteral("2026-03-06"));
    m_ids[QStringLiteral("twenty lines")] = id;

    // Two paid advances (1469.13 and 1175.30 gross) deducted from work with rounding lines.
    qint64 first = addDraft(m_db, partner, QStringLiteral("Abschlagsrechnung"), QStringLiteral("2026-03-11"),
                            {{QStringLiteral("1. Abschlag Dachstuhl"), QStringLiteral("Stk"), 1, 123456}});
    // Each VAT is rounded to the cent before it is added: 19 % of 1234.56 is 234.5664, so 234.57
    // and 1469.13 gross; 19 % of 987.65 is 187.6535, so 187.65 and 1175.30 gross. The two payments
    // must equal these sums.
    issue(m_db, first, QStringLiteral("RE-2026-000012"), QStringLiteral("2026-04-20"));
    pay(m_db, first, 146913, QStringLiteral("2026-03-20"));
    qint64 second = addDraft(m_db, partner, QStringLiteral("Abschlagsrechnung"), QStringLiteral("2026-03-12"),
                             {{QStringLiteral("2. Abschlag Dachstuhl"), QStringLiteral("Stk"), 1, 98765}});
    issue(m_db, second, QStringLiteral("RE-2026-000013"), QStringLiteral("2026-04-20"));
    pay(m_db, second, 117530, QStringLiteral("2026-04-01"));
    // Six lines of one rounding set and the lines of the other are put in one invoice, so the
    // differences arise in the work while the two deductions come on top.
    QList<Line> work = twentyLines().mid(0, 6) + twoLines();
    work.append(deduction(123456));
    work.append(deduction(98765));
    id = addDraft(m_db, partner, QStringLiteral("Schlussrechnung"), QStringLiteral("2026-05-04"), work);
    link(m_db, first, id);
    link(m_db, second, id);
    storeBuyerData(m_db, id);
    issue(m_db, id, QStringLiteral("RE-2026-000014"), QStringLiteral("2026-04-30"));
    m_ids[QStringLiteral("final with two advances")] = id;

    // A customer in Wien, issued with the partner's country.
    const qint64 wien =
        addPartner(m_db, QStringLiteral("Gasthof Prater"), QStringLiteral("buchhaltung@gasthof-prater.at"));
    InvoiceFixture::mustExec(m_db, QStringLiteral("UPDATE business_partners SET country='AT' WHERE id=?"),
                             {wien});
    id = addDraft(m_db, wien, QStringLiteral("Rechnung"), QStringLiteral("2026-03-13"),
                  {{QStringLiteral("Stammtisch Eiche"), QStringLiteral("Stk"), 1, 289000}});
    // Writes the customer's address and country into the invoice itself. This has to come before
    // issue, as the lock trigger aborts any update of an issued invoice.
    InvoiceFixture::mustExec(
        m_db,
        QStringLiteral("UPDATE tl_invoices SET customer_name='Gasthof Prater',"
                       "customer_street='Prater 7',customer_zip='1020',customer_city='Wien',"
                       "customer_country='AT' WHERE id=?"),
        {id});
    storeBuyerData(m_db, id);
    issue(m_db, id, QStringLiteral("RE-2026-000015"), QStringLiteral("2026-03-12"));
    m_ids[QStringLiteral("wien")] = id;
}

// The row names are also the keys into m_ids. The amounts are gross sums worked out from the lines
// in initTestCase, for example 2 x 129.00 = 258.00 plus 49.02 VAT = 307.02 for the cancellation.
void TestXRechnungUbl::kinds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("payable");
    for (const auto &row :
         {std::pair{"standard", "1119.22"}, std::pair{"advance", "3570.00"}, std::pair{"final", "9375.98"},
          std::pair{"cancellation", "307.02"}, std::pair{"small business", "135.00"}})
        QTest::newRow(row.first) << QString::fromLatin1(row.first) << QString::fromLatin1(row.second);
}

void TestXRechnungUbl::kinds()
{
    QFETCH(QString, kind);
    QFETCH(QString, payable);
    // The tools are checked first and a missing one fails the test with the package to install, so
    // a machine without them cannot show a pass.
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("java")).isEmpty(),
             "no Java runtime: install default-jre-headless");
    QVERIFY2(QFileInfo::exists(QStringLiteral("/usr/share/java/Saxon-HE.jar")),
             "no Saxon-HE: install libsaxonhe-java");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty(),
             "no xmllint: install libxml2-utils");

    const EInvoiceAssembly assembly = assemble(m_db, m_ids.value(kind));
    QVERIFY2(assembly.step == EInvoiceAssemblyStep::Ready, qPrintable(assembly.title + ": " + assembly.text));
    const QString path = TlTest::environmentRoot() + QLatin1Char('/') + assembly.file_base_name + "_TEST.xml";
    QString error;
    QVERIFY2(writeXRechnungUbl(assembly.data, path, &error), qPrintable(error));

    // Assembly and writing stand before this line, so they are tested even where the reference
    // folder is not available.
    TL_NEED_REFERENCE("xsd/ubl-2.1", "en16931/check.sh");
    // Only a cancellation is written as a CreditNote. It has its own schema, root element, type
    // code and line names, which is why the document type is decided once and used for the checks
    // below.
    const bool creditNote = kind == QLatin1String("cancellation");
    const QString xsd = einvoiceReference() + (creditNote ? "/xsd/ubl-2.1/maindoc/UBL-CreditNote-2.1.xsd"
                                                          : "/xsd/ubl-2.1/maindoc/UBL-Invoice-2.1.xsd");
    const ToolRun schema = runTool(QStringLiteral("xmllint"),
                                   {QStringLiteral("--noout"), QStringLiteral("--schema"), xsd, path});
    QVERIFY2(schema.exitCode == 0, qPrintable(schema.output));
    const ToolRun rules = runTool(QStringLiteral("bash"),
                                  {einvoiceReference() + "/en16931/check.sh", QStringLiteral("ubl"), path});
    QVERIFY2(rules.exitCode == 0 && rules.output.contains(QLatin1String("EN16931: fatal=0")),
             qPrintable(rules.output));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray xml = file.readAll();
    // Compared on the raw bytes, since the declaration and the encoding can no longer be seen
    // exactly once the file is parsed.
    QVERIFY(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
    QDomDocument doc;
    QVERIFY(doc.setContent(xml));
    const QDomElement root = doc.documentElement();
    QCOMPARE(root.tagName(), creditNote ? QStringLiteral("CreditNote") : QStringLiteral("Invoice"));
    QCOMPARE(childText(root, "cbc:CustomizationID"),
             QStringLiteral("urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0"));
    QCOMPARE(childText(root, "cac:LegalMonetaryTotal/cbc:PayableAmount"), payable);
    // For the standard invoice this number comes from the company profile, for the other kinds
    // from the stored row; the XML has to look the same either way.
    QCOMPARE(childText(root, "cac:AccountingSupplierParty/cac:Party/cac:Contact/cbc:Telephone"),
             QStringLiteral("0361 5550123"));

    if (kind == QLatin1String("standard")) {
        QCOMPARE(assembly.file_base_name, QStringLiteral("RE-2026-000001"));
        QCOMPARE(childText(root, "cbc:InvoiceTypeCode"), QStringLiteral("380"));
        // A standard invoice has no advances, so neither the list of them nor a prepaid amount may
        // appear. An element with 0.00 would fail here too, as the test is for absence.
        QVERIFY(root.firstChildElement("cac:AdditionalDocumentReference").isNull());
        QVERIFY(
            root.firstChildElement("cac:LegalMonetaryTotal").firstChildElement("cbc:PrepaidAmount").isNull());
        QCOMPARE(childText(root, "cac:PaymentMeans/cac:PayeeFinancialAccount/cbc:ID"),
                 QStringLiteral("DE02120300000000202051"));
        const QDomElement first = root.firstChildElement("cac:InvoiceLine");
        QCOMPARE(childText(first, "cbc:InvoicedQuantity"), QStringLiteral("12.000"));
        QCOMPARE(first.firstChildElement("cbc:InvoicedQuantity").attribute("unitCode"),
                 QStringLiteral("MTR"));
        // The allowance is an amount and not a rate: 5 % of 12 x 64.00 = 768.00 is 38.40.
        QCOMPARE(childText(first, "cac:AllowanceCharge/cbc:Amount"), QStringLiteral("38.40"));
        QCOMPARE(childText(first, "cac:Item/cac:SellersItemIdentification/cbc:ID"), QStringLiteral("ZA-12"));
        const QDomElement second = first.nextSiblingElement("cac:InvoiceLine");
        QCOMPARE(childText(second, "cbc:InvoicedQuantity"), QStringLiteral("2.500"));
        QCOMPARE(second.firstChildElement("cbc:InvoicedQuantity").attribute("unitCode"),
                 QStringLiteral("HUR"));
        // The second line has no discount and no item number; the elements must be left out and
        // not written empty.
        QVERIFY(second.firstChildElement("cac:AllowanceCharge").isNull());
        QVERIFY(
            second.firstChildElement("cac:Item").firstChildElement("cac:SellersItemIdentification").isNull());
        // VAT (FC after VAT) and both rates.
        const QDomElement party =
            root.firstChildElement("cac:AccountingSupplierParty").firstChildElement("cac:Party");
        QCOMPARE(childText(party.firstChildElement("cac:PartyTaxScheme"), "cac:TaxScheme/cbc:ID"),
                 QStringLiteral("VAT"));
        QCOMPARE(
            childText(party.firstChildElement("cac:PartyTaxScheme").nextSiblingElement("cac:PartyTaxScheme"),
                      "cac:TaxScheme/cbc:ID"),
            QStringLiteral("FC"));
        // childText reads the first subtotal. It is the one for 7 % although the draft begins with
        // a 19 % line, so the subtotals do not follow the order of the lines.
        QCOMPARE(childText(root, "cac:TaxTotal/cac:TaxSubtotal/cac:TaxCategory/cbc:Percent"),
                 QStringLiteral("7.00"));
    } else if (kind == QLatin1String("advance")) {
        QCOMPARE(childText(root, "cbc:InvoiceTypeCode"), QStringLiteral("386"));
        // The work has not been done yet, so no period of performance may be claimed; the planned
        // date stands in the note instead.
        QVERIFY(root.firstChildElement("cac:InvoicePeriod").isNull());
        QCOMPARE(childText(root, "cbc:Note"),
                 QStringLiteral("Vorauszahlung. Geplantes Leistungsdatum: 15.04.2026."));
    } else if (kind == QLatin1String("final")) {
        QCOMPARE(childText(root, "cac:BillingReference/cac:InvoiceDocumentReference/cbc:ID"),
                 QStringLiteral("RE-2026-000002"));
        // The advance is shown gross as prepaid and is not taken off the net sum, which stays at
        // 10000.00 + 977.55 = 10977.55. A deduction in both places would count it twice.
        QCOMPARE(childText(root, "cac:LegalMonetaryTotal/cbc:PrepaidAmount"), QStringLiteral("3570.00"));
        QCOMPARE(childText(root, "cac:LegalMonetaryTotal/cbc:TaxExclusiveAmount"),
                 QStringLiteral("10977.55"));
        const QDomElement attachment = root.firstChildElement("cac:AdditionalDocumentReference")
                                           .firstChildElement("cac:Attachment")
                                           .firstChildElement("cbc:EmbeddedDocumentBinaryObject");
        QCOMPARE(attachment.attribute("filename"), QStringLiteral("Abschlaege.csv"));
        // The advances are attached as a CSV table in base64. The row holds number, date, rate,
        // net, VAT and gross, here 3000.00 + 570.00 = 3570.00, and ends with CR LF.
        QVERIFY(QByteArray::fromBase64(attachment.text().toLatin1())
                    .contains("\"RE-2026-000002\",2026-03-02,19.00,3000.00,570.00,3570.00\r\n"));
        QCOMPARE(root.elementsByTagName("cac:InvoiceLine").count(), 2); // the work only
    } else if (kind == QLatin1String("cancellation")) {
        QCOMPARE(childText(root, "cbc:CreditNoteTypeCode"), QStringLiteral("381"));
        QVERIFY(root.firstChildElement("cbc:DueDate").isNull());
        QCOMPARE(childText(root, "cac:BillingReference/cac:InvoiceDocumentReference/cbc:ID"),
                 QStringLiteral("RE-2026-000004"));
        QCOMPARE(childText(root, "cac:PaymentMeans/cbc:PaymentMeansCode"), QStringLiteral("97"));
        // Quantity and price are positive in the credit note, as in the draft, since the document
        // type already says that the amount is given back.
        QCOMPARE(childText(root, "cac:CreditNoteLine/cbc:CreditedQuantity"), QStringLiteral("2.000"));
        QCOMPARE(childText(root, "cac:CreditNoteLine/cac:Price/cbc:PriceAmount"), QStringLiteral("129.00"));
    } else {
        // With no VAT at all, the tax category needs a reason for the exemption. The stored notice
        // must appear word for word there and once more in the seller's legal form.
        QCOMPARE(childText(root, "cac:TaxTotal/cac:TaxSubtotal/cac:TaxCategory/cbc:ID"), QStringLiteral("E"));
        QCOMPARE(childText(root, "cac:TaxTotal/cac:TaxSubtotal/cac:TaxCategory/cbc:TaxExemptionReason"),
                 kSmallNotice);
        QCOMPARE(childText(root, "cac:InvoiceLine/cac:Item/cac:ClassifiedTaxCategory/cbc:Percent"),
                 QStringLiteral("0.00"));
        QCOMPARE(childText(root,
                           "cac:AccountingSupplierParty/cac:Party/cac:PartyLegalEntity/cbc:CompanyLegalForm"),
                 kSmallNotice);
    }
}

// Starts from data that assemble as Ready and breaks three fields in a copy, so the findings can
// come from nothing else. The untouched data are then used for the folder that does not exist.
void TestXRechnungUbl::refusesWithFindings()
{
    EInvoiceAssembly assembly = assemble(m_db, m_ids.value("advance"));
    QVERIFY(assembly.step == EInvoiceAssemblyStep::Ready);
    EInvoiceExportData data = assembly.data;
    data.buyer_reference.clear();
    data.seller_email = QStringLiteral("kein-mail");
    data.seller_phone.clear();
    const QString path = TlTest::environmentRoot() + "/refused.xml";
    QString error;
    QVERIFY(!writeXRechnungUbl(data, path, &error));
    // All findings are reported at once, one per line and in this order; the comparison of the
    // whole list also fails on an extra finding.
    QCOMPARE(
        error.split(QLatin1Char('\n')),
        (QStringList{QStringLiteral(
                         "Käuferreferenz (BT-10) fehlt. Bei Behörden die mitgeteilte Leitweg-ID eintragen."),
                     QStringLiteral("Elektronische Adresse des Ausstellers (BT-34) als E-Mail eintragen."),
                     QStringLiteral("Telefonnummer des Ausstellers (BT-42) fehlt.")}));
    // The data are checked before the file is opened, so a refusal must not leave even an empty
    // file behind.
    QVERIFY(!QFileInfo::exists(path));

    // A folder that does not exist: the file error, and still no file.
    QVERIFY(!writeXRechnungUbl(assembly.data, TlTest::environmentRoot() + "/fehlt/x.xml", &error));
    QVERIFY(error.startsWith(QStringLiteral("Datei kann nicht geschrieben werden: ")));
}

// Calls the assembly directly and not through assemble, because here single answers are withheld
// or given as No. The third argument chooses the format: true for ZUGFeRD, false for XRechnung.
void TestXRechnungUbl::assemblyRefusals()
{
    // The advance answered with No stops without a message.
    EInvoiceExportAnswers no;
    // No is an answer of its own: the same invoice reaches Ready in assemble, which answers Yes.
    no.prepayment = false;
    QVERIFY(assembleEInvoiceExport(m_db.connectionName(), m_ids.value("advance"), false, no).step ==
            EInvoiceAssemblyStep::Stopped);
    // ZUGFeRD takes standard invoices only.
    EInvoiceAssembly result = assembleEInvoiceExport(m_db.connectionName(), m_ids.value("final"), true, {});
    QVERIFY(result.step == EInvoiceAssemblyStep::Refused);
    QCOMPARE(result.title, QStringLiteral("ZUGFeRD-Testexport"));
    // A draft is refused before its kind is looked at.
    const qint64 draft = addDraft(m_db, 0, QStringLiteral("Gutschrift"), QStringLiteral("2026-03-02"), {});
    result = assembleEInvoiceExport(m_db.connectionName(), draft, false, {});
    QCOMPARE(result.text, QStringLiteral("Nur endgültig ausgestellte Rechnungen können exportiert werden."));
    // A cancellation whose original has been paid.
    const qint64 original = addDraft(m_db, 0, QStringLiteral("Rechnung"), QStringLiteral("2026-03-05"),
                                     {{QStringLiteral("Tür"), QStringLiteral("ST"), 1, 10000}});
    issue(m_db, original, QStringLiteral("RE-2026-000090"), QStringLiteral("2026-03-05"));
    // A payment of 1.00 on an invoice of 119.00 is enough; the original need not be paid in full
    // for the export to be refused.
    pay(m_db, original, 100, QStringLiteral("2026-03-06"));
    const qint64 storno = addDraft(m_db, 0, QStringLiteral("Stornorechnung"), QStringLiteral("2026-03-07"),
                                   {{QStringLiteral("Storno: Tür"), QStringLiteral("ST"), 1, 10000, 1900, 0,
                                     QStringLiteral("v59_storno")}},
                                   original);
    issue(m_db, storno, QStringLiteral("RE-2026-000091"), QStringLiteral("2026-03-05"));
    result = assembleEInvoiceExport(m_db.connectionName(), storno, false, {});
    QCOMPARE(result.title, QStringLiteral("Storno-XML"));
    QCOMPARE(
        result.text,
        QStringLiteral("Eine unbezahlte Originalrechnung mit eindeutiger Verknüpfung ist erforderlich."));
    // Once that payment is reversed the original counts as unpaid again, as for the cancellation.
    InvoiceFixture::mustExec(
        m_db,
        QStringLiteral("INSERT INTO tl_payment_reversals(original_payment_id,invoice_id,payment_date,amount_cents,"
                       "reason) SELECT id,invoice_id,'2026-03-07',amount_cents,'Betrag falsch erfasst' FROM "
                       "tl_invoice_payments WHERE invoice_id=?"),
        {original});
    result = assembleEInvoiceExport(m_db.connectionName(), storno, false, {});
    // No answers are passed, so the export may well halt at a question such as the buyer data.
    // Only this one refusal is therefore ruled out, and Ready is not demanded.
    QVERIFY2(result.text != QStringLiteral("Eine unbezahlte Originalrechnung mit eindeutiger Verknüpfung ist "
                                           "erforderlich."),
             qPrintable(result.text));

    // Without a stored VAT id the seller identifier is asked; an empty answer refuses.
    InvoiceFixture::mustExec(m_db, QStringLiteral("DROP TRIGGER tl_invoice_lock_update"));
    InvoiceFixture::mustExec(m_db, QStringLiteral("UPDATE tl_invoices SET seller_vat_id='' WHERE id=?"),
                             {m_ids.value("small business")});
    InvoiceFixture::mustExec(m_db, QStringLiteral("CREATE TRIGGER tl_invoice_lock_update BEFORE UPDATE ON "
                                                  "tl_invoices WHEN OLD.status = 'Ausgestellt' BEGIN SELECT "
                                                  "RAISE(ABORT, 'Ausgestellte Rechnung ist gesperrt'); END"));
    EInvoiceExportAnswers answers;
    // The buyer data of this invoice are stored, so the first question that comes up is the one
    // for the seller identifier.
    result = assembleEInvoiceExport(m_db.connectionName(), m_ids.value("small business"), false, answers);
    QVERIFY(result.step == EInvoiceAssemblyStep::AskSellerIdentifier);
    // Blanks alone count as no answer and are refused, while blanks around a real identifier are
    // cut off, as the last comparison below shows.
    answers.seller_identifier = QStringLiteral("  ");
    result = assembleEInvoiceExport(m_db.connectionName(), m_ids.value("small business"), false, answers);
    QCOMPARE(result.text, QStringLiteral("Für diesen Export fehlt eine Verkäuferkennung (BR-CO-26)."));
    answers.seller_identifier = QStringLiteral(" LIEF-4711 ");
    result = assembleEInvoiceExport(m_db.connectionName(), m_ids.value("small business"), false, answers);
    QVERIFY(result.step == EInvoiceAssemblyStep::Ready);
    QCOMPARE(result.data.seller_identifier, QStringLiteral("LIEF-4711"));
}

// Uses the standard invoice because it has no stored buyer data row, so its phone number is read
// from the company profile at each export. With a stored number the changes made here would have
// no effect.
void TestXRechnungUbl::phoneFromLetterheadKeys()
{
    // The letterhead accepts "telefon" when "phone" is empty; so does the export.
    InvoiceFixture::mustExec(m_db,
                             QStringLiteral("DELETE FROM tl_company_profile WHERE setting_key LIKE '%phone%' "
                                            "OR setting_key LIKE 'tele%'"));
    EInvoiceAssembly result = assemble(m_db, m_ids.value("standard"));
    QVERIFY(result.step == EInvoiceAssemblyStep::Ready);
    QVERIFY(result.data.seller_phone.isEmpty());
    // The phone number is demanded by the XRechnung check but not by the general one, and its
    // absence does not stop the assembly. The same data must therefore give one finding here and
    // none in the next check.
    QCOMPARE(checkXRechnungExport(result.data, nullptr),
             QStringList{QStringLiteral("Telefonnummer des Ausstellers (BT-42) fehlt.")});
    QVERIFY(checkEInvoiceExport(result.data, nullptr).isEmpty());

    // The phone key exists but is empty, so finding a row is not enough and the search has to go
    // on to telefon. The blanks around the number must be removed.
    InvoiceFixture::mustExec(m_db, QStringLiteral("INSERT INTO tl_company_profile(setting_key,setting_value) "
                                                  "VALUES('phone',''),('telefon',' 0361 5550123 ')"));
    result = assemble(m_db, m_ids.value("standard"));
    QCOMPARE(result.data.seller_phone, QStringLiteral("0361 5550123"));
    QCOMPARE(result.data.buyer_email, QStringLiteral("sabine.krueger@gmx.de"));
    QCOMPARE(result.data.seller_email, QStringLiteral("info@tischlerei-kranz.de"));
    QVERIFY(checkXRechnungExport(result.data, nullptr).isEmpty());
}

void TestXRechnungUbl::roundingInvoices_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("two lines") << QStringLiteral("two lines");
    QTest::newRow("twenty lines") << QStringLiteral("twenty lines");
    QTest::newRow("final with two advances") << QStringLiteral("final with two advances");
}

// Compares the XML with the totals of the PDF. VAT is rounded per line there, so the sum can
// differ by cents from net sum x rate, and the XML has to carry the sum of the lines.
void TestXRechnungUbl::roundingInvoices()
{
    QFETCH(QString, kind);
    const qint64 id = m_ids.value(kind);
    const EInvoiceAssembly assembly = assemble(m_db, id);
    QVERIFY2(assembly.step == EInvoiceAssemblyStep::Ready, qPrintable(assembly.title + ": " + assembly.text));
    const QString path = TlTest::environmentRoot() + QLatin1Char('/') + assembly.file_base_name + "_TEST.xml";
    QString error;
    QVERIFY2(writeXRechnungUbl(assembly.data, path, &error), qPrintable(error));
    TL_NEED_REFERENCE("xsd/ubl-2.1", "en16931/check.sh");
    const QString findings = checkUbl(path);
    QVERIFY2(findings.isEmpty(), qPrintable(findings));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QDomDocument doc;
    QVERIFY(doc.setContent(file.readAll()));
    const QDomElement root = doc.documentElement();

    // Per rate the XML carries the PDF's VAT, although it is not the rate's net sum x rate.
    const InvoiceTotals work = pdfTotals(m_db, id, true);
    // Guards the test data: without a rounding difference the comparisons below would also pass
    // for an export that simply takes the rate of the net sum.
    QVERIFY2(hasRoundingDifference(work), "the invoice has no rounding difference to show");
    QMap<int, qint64> xmlVat;
    const QDomElement taxTotal = root.firstChildElement("cac:TaxTotal");
    for (QDomElement sub = taxTotal.firstChildElement("cac:TaxSubtotal"); !sub.isNull();
         sub = sub.nextSiblingElement("cac:TaxSubtotal"))
        xmlVat[qRound(childText(sub, "cac:TaxCategory/cbc:Percent").toDouble() * 100)] =
            xmlCents(childText(sub, "cbc:TaxAmount"));
    // The set of rates is compared first. The loop below runs over the PDF's rates only and would
    // miss an extra rate in the XML.
    QCOMPARE(xmlVat.keys(), work.perRate.keys());
    for (auto it = work.perRate.cbegin(); it != work.perRate.cend(); ++it)
        QCOMPARE(xmlVat.value(it.key()), it.value().second);
    QCOMPARE(xmlCents(childText(root, "cac:TaxTotal/cbc:TaxAmount")), work.vat);
    // What is left to pay is the PDF's total, deductions included.
    const InvoiceTotals pdf = pdfTotals(m_db, id, false);
    QCOMPARE(xmlCents(childText(root, "cac:LegalMonetaryTotal/cbc:PayableAmount")), pdf.net + pdf.vat);
    if (kind == QLatin1String("two lines"))
        QCOMPARE(childText(root, "cac:TaxTotal/cbc:TaxAmount"), QStringLiteral("823.17"));
    if (kind == QLatin1String("final with two advances")) {
        QCOMPARE(root.elementsByTagName("cac:BillingReference").count(), 2);
        // The two advances count with their gross sums, 1469.13 + 1175.30 = 2644.43, and each has
        // its own billing reference.
        QCOMPARE(childText(root, "cac:LegalMonetaryTotal/cbc:PrepaidAmount"), QStringLiteral("2644.43"));
    }
}

// Uses the invoice that was issued with a country of its own. The seller's country is checked as
// well, so that the buyer's AT cannot slip into both addresses unnoticed.
void TestXRechnungUbl::buyerAbroad()
{
    const EInvoiceAssembly assembly = assemble(m_db, m_ids.value("wien"));
    QVERIFY2(assembly.step == EInvoiceAssemblyStep::Ready, qPrintable(assembly.text));
    QCOMPARE(assembly.data.buyer_country, QStringLiteral("AT"));
    QCOMPARE(assembly.data.seller_country, QStringLiteral("DE"));
    const QString path = TlTest::environmentRoot() + "/wien.xml";
    QString error;
    QVERIFY2(writeXRechnungUbl(assembly.data, path, &error), qPrintable(error));
    TL_NEED_REFERENCE("xsd/ubl-2.1", "en16931/check.sh");
    const QString findings = checkUbl(path);
    QVERIFY2(findings.isEmpty(), qPrintable(findings));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QDomDocument doc;
    QVERIFY(doc.setContent(file.readAll()));
    const QDomElement root = doc.documentElement();
    QCOMPARE(childText(root, "cac:AccountingCustomerParty/cac:Party/cac:PostalAddress/cac:Country/"
                             "cbc:IdentificationCode"),
             QStringLiteral("AT"));
    QCOMPARE(childText(root, "cac:AccountingSupplierParty/cac:Party/cac:PostalAddress/cac:Country/"
                             "cbc:IdentificationCode"),
             QStringLiteral("DE"));
}

// Each row expects either a country or a refusal, and the other column stays empty. A linked
// partner decides alone: without a country there, even the German postcode 88212 does not help.
// The postcode counts only when there is no partner, and then the five digits of 99084 pass, with
// blanks around them, while the four of 1020 do not.
void TestXRechnungUbl::countryOfOlderInvoices_data()
{
    // Invoices issued before the country was kept: DE only where today's data make it certain.
    QTest::addColumn<QString>("partnerCountry"); // null: no partner
    QTest::addColumn<QString>("zip");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("refusal");
    const QString before =
        QStringLiteral("Zu dieser Rechnung ist kein Land des Kunden gespeichert (ausgestellt "
                       "vor der Länderangabe). ");
    const QString stop =
        QStringLiteral(" Der XML-Export wurde gestoppt, damit keine falsche Anschrift entsteht.");
    QTest::newRow("partner in DE") << "DE"
                                   << "88212"
                                   << "DE" << QString();
    QTest::newRow("partner with Deutschland") << "Deutschland"
                                              << "88212"
                                              << "DE" << QString();
    QTest::newRow("partner in AT") << "AT"
                                   << "1020" << QString()
                                   << before + QStringLiteral("Der Geschäftspartner führt das Land „AT“.") +
                                          stop;
    // The empty literal gives an empty but not a null string, so this row has a partner whose
    // country is blank, unlike the rows with QString() below.
    QTest::newRow("partner without country")
        << ""
        << "88212" << QString()
        << before + QStringLiteral("Beim Geschäftspartner ist kein Land eingetragen.") + stop;
    QTest::newRow("no partner, German postcode") << QString() << " 99084 "
                                                 << "DE" << QString();
    QTest::newRow("no partner, Wien")
        << QString() << "1020" << QString()
        << before + QStringLiteral("Die Postleitzahl „1020“ ist keine deutsche.") + stop;
}

void TestXRechnungUbl::countryOfOlderInvoices()
{
    QFETCH(QString, partnerCountry);
    QFETCH(QString, zip);
    QFETCH(QString, country);
    QFETCH(QString, refusal);
    // Static because the slot is called anew for each row; every invoice gets a number of its own,
    // RE-2025-000001, RE-2025-000002 and so on.
    static int counter = 0;
    qint64 partner = 0;
    // Tests for null and not for empty, otherwise the row with a partner but no country would run
    // without a partner. Id 0 stands for no partner.
    if (!partnerCountry.isNull()) {
        partner = addPartner(m_db, QStringLiteral("Kunde"), QStringLiteral("kunde@example.de"));
        InvoiceFixture::mustExec(m_db, QStringLiteral("UPDATE business_partners SET country=? WHERE id=?"),
                                 {partnerCountry, partner});
    }
    const qint64 id = addDraft(m_db, partner, QStringLiteral("Rechnung"), QStringLiteral("2025-06-02"),
                               {{QStringLiteral("Tür"), QStringLiteral("ST"), 1, 10000}});
    // Only the postcode is written and the invoice's own country is left alone, which is what
    // makes it look like an older invoice. It must happen before issue locks the row.
    InvoiceFixture::mustExec(m_db, QStringLiteral("UPDATE tl_invoices SET customer_zip=? WHERE id=?"),
                             {zip, id});
    storeBuyerData(m_db, id);
    issue(m_db, id, QStringLiteral("RE-2025-%1").arg(++counter, 6, 10, QLatin1Char('0')),
          QStringLiteral("2025-06-02"));
    const EInvoiceAssembly result = assemble(m_db, id);
    if (refusal.isEmpty()) {
        QVERIFY2(result.step == EInvoiceAssemblyStep::Ready, qPrintable(result.text));
        QCOMPARE(result.data.buyer_country, country);
    } else {
        // Such an invoice must be refused and not answered with a question, as assemble would
        // reply to a question and go on.
        QVERIFY(result.step == EInvoiceAssemblyStep::Refused);
        QCOMPARE(result.title, QStringLiteral("XRechnung"));
        QCOMPARE(result.text, refusal);
    }
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// here, after the class.
TL_TEST_MAIN(TestXRechnungUbl)
#include "tst_xrechnung_ubl.moc"
