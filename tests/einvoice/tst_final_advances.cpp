/*
 * Checks how the paid advances linked to a final invoice are gathered for the e-invoice export and
 * how they are written as CSV. A Scenario describes advances, deduction lines and a service date;
 * buildFinal turns it into database records and returns the final invoice's header, which the
 * collecting tests hand to collectFinalInvoiceAdvances with the connection name. The CSV tests
 * need no database and fill EInvoiceExportData by hand. Amounts are whole cents and tax rates are
 * basis points, so 1900 is 19 %.
 */
#include "einvoice/final_advances.h"
#include "sales/invoice_records.h"
#include "tests/einvoice/einvoice_fixture.h"

using namespace EInvoiceFixture;

namespace {

// One advance invoice with its payment and an optional reversal. A paidCents of 0 books no
// payment, and then the reversal fields have no effect either.
struct AdvanceSetup
{
    QString date;
    QList<Line> lines;
    qint64 paidCents; // -1: the gross amount
    QString paidOn = QStringLiteral("2026-02-10");
    qint64 reversedCents = 0;
    QString reversedOn = QString();
    bool otherPartner = false;
};

struct Scenario
{
    QList<AdvanceSetup> advances;
    QList<Line> deductions;
    QString serviceDate = QStringLiteral("2026-03-31");
};

// Adds net and VAT line by line, so VAT is rounded per line and not on the total: two lines of 3
// cents at 19 % give 2 * (3 + 1) = 8 cents, one line of 6 cents gives 7.
qint64 grossOf(const QList<Line> &lines)
{
    qint64 gross = 0;
    for (const Line &l : lines) {
        InvoiceLine p;
        p.quantity = l.quantity;
        p.unit_price_cents = l.priceCents;
        p.discount_bp = l.discountBp;
        p.tax_bp = l.taxBp;
        gross += p.netCents() + p.vatCents();
    }
    return gross;
}

Line work(qint64 cents, int tax = 1900)
{
    return {QStringLiteral("Badsanierung laut Angebot"), QStringLiteral("ST"), 1, cents, tax};
}

// Builds the advances, the final invoice with its work and deduction lines, and the links.
InvoiceHeader buildFinal(QSqlDatabase db, const Scenario &s, qint64 *finalId = nullptr)
{
    const qint64 partner = addPartner(db, QStringLiteral("Sabine Krüger"), QStringLiteral("s@k.de"));
    const qint64 stranger = addPartner(db, QStringLiteral("Fremd"), QStringLiteral("fremd@example.de"));
    QList<qint64> advanceIds;
    int n = 0;
    for (const AdvanceSetup &a : s.advances) {
        const qint64 id = addDraft(db, a.otherPartner ? stranger : partner,
                                   QStringLiteral("Abschlagsrechnung"), a.date, a.lines);
        // Numbers follow the list order, not the dates: the first entry becomes RE-2026-000011.
        // The pattern leaves room for one digit, so a tenth advance would get a longer number.
        issue(db, id, QStringLiteral("RE-2026-00001%1").arg(++n), QStringLiteral("2026-03-31"));
        if (a.paidCents != 0) {
            const qint64 cents = a.paidCents < 0 ? grossOf(a.lines) : a.paidCents;
            const qint64 payment = pay(db, id, cents, a.paidOn);
            // A partial reversal is booked as a reversal of the whole payment plus a new payment
            // of the rest: 357000 with 100000 reversed leaves 257000. A full reversal skips the
            // second payment.
            if (a.reversedCents > 0)
                reverse(db, id, payment, cents, a.reversedOn);
            if (a.reversedCents > 0 && a.reversedCents < cents)
                pay(db, id, cents - a.reversedCents, a.paidOn);
        }
        advanceIds << id;
    }
    QList<Line> lines = {work(1000000), {QStringLiteral("Fliesen"), QStringLiteral("m²"), 24.5, 3990, 700}};
    lines << s.deductions;
    const qint64 id =
        addDraft(db, partner, QStringLiteral("Schlussrechnung"), QStringLiteral("2026-04-01"), lines);
    // An advance of the stranger is issued and can be paid, but gets no link to the final invoice.
    for (int i = 0; i < advanceIds.size(); ++i) {
        if (!s.advances[i].otherPartner)
            link(db, advanceIds[i], id);
    }
    issue(db, id, QStringLiteral("RE-2026-000020"), s.serviceDate);
    if (finalId)
        *finalId = id;
    // The header is read back so that it carries the stored state after issuing. A failure ends
    // the program through qFatal, because QVERIFY does not fit a function that returns a value.
    InvoiceHeader header;
    QList<InvoiceLine> loaded;
    QString error;
    if (!loadInvoice(db, id, header, loaded, &error))
        qFatal("%s", qPrintable(error));
    return header;
}

} // namespace

// Lets Scenario be a column type of the test table. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Scenario)

class TestFinalAdvances : public QObject
{
    Q_OBJECT

private slots:
    void collectsPaidAdvances();
    void refusals_data();
    void refusals();
    void csvRows();
    void csvCellsAreSafe();
};

void TestFinalAdvances::collectsPaidAdvances()
{
    QSqlDatabase db = InvoiceFixture::freshDatabase(QStringLiteral("collect"));
    Scenario s;
    // Same date: the lower id first; the earlier date before both.
    s.advances = {{QStringLiteral("2026-03-02"), {work(150000)}, -1},
                  {QStringLiteral("2026-03-02"), {work(100000)}, -1},
                  {QStringLiteral("2026-02-01"), {work(50000)}, -1, QStringLiteral("2026-03-31")}};
    // The deduction equals the advances in net (150000 + 100000 + 50000) and in VAT (28500 + 19000
    // + 9500 = 57000). The third advance is paid on the service date itself, which still counts.
    s.deductions = {deduction(300000)};
    const InvoiceHeader header = buildFinal(db, s);

    EInvoiceExportData data;
    // A stale line that the call must replace; if the call only appended, the size check below
    // would find three lines.
    data.lines = {{QStringLiteral("alt"), QString(), QStringLiteral("ST"), 1, 1, 0, 1900}};
    QString error;
    QVERIFY2(collectFinalInvoiceAdvances(db.connectionName(), header, data, &error), qPrintable(error));
    QCOMPARE(data.lines.size(), 2); // the work only
    QCOMPARE(data.lines[0].unit_price_cents, qint64(1000000));
    QCOMPARE(data.lines[1].unit, QStringLiteral("m²"));
    QCOMPARE(data.advances.size(), 3);
    QCOMPARE(data.advances[0].invoice_number, QStringLiteral("RE-2026-000013"));
    QCOMPARE(data.advances[1].invoice_number, QStringLiteral("RE-2026-000011"));
    QCOMPARE(data.advances[2].invoice_number, QStringLiteral("RE-2026-000012"));
    QCOMPARE(data.advances[1].invoice_date, QStringLiteral("2026-03-02"));
    // The pair is net, then VAT. The outer parentheses keep the macro from splitting its argument
    // at the commas.
    QCOMPARE(data.advances[1].rate_amounts.value(1900), (std::pair<qint64, qint64>{150000, 28500}));
}

void TestFinalAdvances::refusals_data()
{
    QTest::addColumn<Scenario>("scenario");
    QTest::addColumn<QString>("error");
    const QString unpaid =
        QStringLiteral("Abschlag RE-2026-000011 war am Leistungsdatum nicht vollständig bezahlt.");
    const QString rates = QStringLiteral("Abschlagsbeträge aus dem PDF-Beleg stimmen je Steuersatz nicht mit "
                                         "den verknüpften Abschlägen überein.");
    const AdvanceSetup paid{QStringLiteral("2026-03-02"), {work(300000)}, -1};

    // One Scenario is changed from row to row. Each row stores a copy, but whatever is not
    // reassigned carries over, such as this deduction of 300000 into the next three rows.
    Scenario s;
    s.advances = {paid};
    s.advances[0].paidOn = QStringLiteral("2026-04-01");
    s.deductions = {deduction(300000)};
    QTest::newRow("paid a day after the service date") << s << unpaid;

    s.advances = {paid};
    s.advances[0].reversedCents = 100000;
    s.advances[0].reversedOn = QStringLiteral("2026-03-31");
    QTest::newRow("partly reversed by the service date") << s << unpaid;

    s.advances = {paid};
    // 357000 is the whole gross, 300000 net plus 57000 VAT. On the service date it was still paid,
    // so this row alone expects success.
    s.advances[0].reversedCents = 357000;
    s.advances[0].reversedOn = QStringLiteral("2026-04-05");
    QTest::newRow("reversed only after the service date") << s << QString();

    s.advances = {paid};
    // The paid sum has to equal the gross exactly; too much is refused with the same message as
    // too little.
    s.advances[0].paidCents = 357001;
    QTest::newRow("overpaid by a cent") << s << unpaid;

    s.advances = {paid};
    s.deductions = {deduction(300000, 700)};
    QTest::newRow("deducted at 7 %, advance at 19 %") << s << rates;

    // Two lines of 0.03 € at 19 % have 0.01 VAT each; one deduction of 0.06 € has 0.01: one cent apart.
    s.advances = {{QStringLiteral("2026-03-02"), {work(3), work(3)}, -1}};
    // The net agrees at 6 cents and the payment of 8 cents settles the advance, so only the VAT, 2
    // against 1, can cause the refusal.
    s.deductions = {deduction(6)};
    QTest::newRow("one cent of VAT apart") << s << rates;

    s.advances = {paid};
    s.advances[0].otherPartner = true;
    s.deductions = {deduction(300000)};
    QTest::newRow("advance of another partner is ignored") << s << rates;

    // The deduction remains from the row before and is reported as a rate mismatch. Without
    // deductions, as in the next row, the missing advances are named instead.
    s.advances = {};
    QTest::newRow("deduction without a linked advance") << s << rates;

    s.deductions = {};
    QTest::newRow("no advance at all")
        << s << QStringLiteral("Zur Schlussrechnung fehlen die verknüpften bezahlten Abschläge.");

    // Without a valid service date every advance would look unpaid; the date is the reason.
    s.advances = {paid};
    s.deductions = {deduction(300000)};
    s.serviceDate = QStringLiteral("");
    QTest::newRow("no service date")
        << s << QStringLiteral("Für die Schlussrechnung ist ein gültiges Leistungsdatum erforderlich.");
}

void TestFinalAdvances::refusals()
{
    QFETCH(Scenario, scenario);
    QFETCH(QString, error);
    // The row's tag names the database, so rows do not share records.
    QSqlDatabase db =
        InvoiceFixture::freshDatabase(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
    const InvoiceHeader header = buildFinal(db, scenario);
    EInvoiceExportData data;
    QString text;
    // An empty expected error means the call must succeed, and then it must leave the text empty
    // too.
    QCOMPARE(collectFinalInvoiceAdvances(db.connectionName(), header, data, &text), error.isEmpty());
    QCOMPARE(text, error);
}

void TestFinalAdvances::csvRows()
{
    EInvoiceExportData data;
    EInvoiceAdvance a;
    a.invoice_number = QStringLiteral("RE-2026-000012");
    a.invoice_date = QStringLiteral("2026-03-02");
    a.rate_amounts[1900] = {300000, 57000};
    // Added after 1900 but expected first in the output: rows are sorted by rate within an
    // advance.
    a.rate_amounts[700] = {10000, 700};
    data.advances = {a};
    const QByteArray csv = buildAdvancesCsv(data);
    QCOMPARE(csv, QByteArray("Belegnummer,Rechnungsdatum,Steuersatz,Netto EUR,Umsatzsteuer EUR,Brutto EUR\r\n"
                             "\"RE-2026-000012\",2026-03-02,7.00,100.00,7.00,107.00\r\n"
                             "\"RE-2026-000012\",2026-03-02,19.00,3000.00,570.00,3570.00\r\n"));
    QVERIFY(!csv.startsWith("\xEF\xBB\xBF"));
}

// Spreadsheets may run a cell that starts with = or - as a formula, so an apostrophe goes in
// front. Quotes are doubled, and %1 must survive, which chained QString::arg calls would break.
void TestFinalAdvances::csvCellsAreSafe()
{
    EInvoiceExportData data;
    for (const char *number : {"=SUM(A1)", "-5", "A\"B", "%1 %2"}) {
        EInvoiceAdvance a;
        a.invoice_number = QString::fromLatin1(number);
        a.invoice_date = QStringLiteral("2026-03-02");
        a.rate_amounts[1900] = {100, 19};
        data.advances << a;
    }
    // Row 0 is the header, so rows 1 to 4 match the four numbers in order. Splitting at the line
    // feed leaves the carriage return on each row.
    const QList<QByteArray> rows = buildAdvancesCsv(data).split('\n');
    QVERIFY(rows[1].startsWith("\"'=SUM(A1)\","));
    QVERIFY(rows[2].startsWith("\"'-5\","));
    QVERIFY(rows[3].startsWith("\"A\"\"B\","));
    QCOMPARE(rows[4], QByteArray("\"%1 %2\",2026-03-02,19.00,1.00,0.19,1.19\r"));
}

TL_TEST_MAIN(TestFinalAdvances)
#include "tst_final_advances.moc"
