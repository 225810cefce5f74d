/*
 * Tests the tax evaluation of invoices, payments and incoming documents against a fresh database
 * per test run. The tests write documents through the fixture helpers, call evaluateTax for a
 * basis and a period, and compare detail rows, sums, notes, data errors and the export flag with
 * amounts in cents worked out by hand. The last test takes generated data of four years instead
 * and checks that reading only what a period needs gives the same result as reading everything.
 * Finals follow a fixed order: draft, link to the advance, then issue.
 */
#include "payments/tax_evaluation.h"
#include "tests/payments/tax_fixture.h"
#include "tests/payments/tax_full_read.h"

#include <random>

using namespace TaxFixture;

namespace {

// Bounds of the test periods as ISO text, passed in pairs as start and end. The end is exclusive:
// from kFeb to kMar a document of 2024-02-29 counts and one of 2024-03-01 does not, as the test of
// incoming invoices shows.
const QString kJan = QStringLiteral("2024-01-01");
const QString kFeb = QStringLiteral("2024-02-01");
const QString kMar = QStringLiteral("2024-03-01");
const QString kApr = QStringLiteral("2024-04-01");
const QString kMay = QStringLiteral("2024-05-01");

// Flattens the detail rows to one line each, so that a single comparison covers order, texts and
// amounts. The four texts go in through one arg call, which replaces their places in one pass; net
// and tax then fill the two markers left. A basis ending in "19,00 %" does no harm there, because
// the percent sign is followed by a bar and not by a digit.
QString rowsText(const TaxEvaluation &evaluation)
{
    QStringList lines;
    for (const TaxDetailRow &row : evaluation.details)
        lines << QStringLiteral("%1|%2|%3|%4|%5|%6")
                     .arg(row.kind, row.date, row.number, row.basis)
                     .arg(row.net)
                     .arg(row.tax);
    return lines.join(QLatin1Char('\n'));
}

// The same for the summary rows, in the order the evaluation lists them. The tax stands in the
// third field, and for the closing balance row that field holds the balance while net is 0.
QString sumsText(const TaxEvaluation &evaluation)
{
    QStringList lines;
    for (const TaxSummaryRow &row : evaluation.sums)
        lines << QStringLiteral("%1|%2|%3|%4").arg(row.label).arg(row.net).arg(row.tax).arg(row.note);
    return lines.join(QLatin1Char('\n'));
}

// Gross of a document in cents, with the tax worked out line by line. Only lines with the source
// "frei" add; lines of another source, such as v59_abschlag, are stored with positive prices and
// subtract. A "frei" line of 300000 and an advance line of 100000, both at 1900 basis points, give
// 357000 - 119000 = 238000.
qint64 grossOf(const QList<Line> &lines)
{
    qint64 gross = 0;
    for (const Line &line : lines) {
        const qint64 net = lineNetCents(line.priceCents, line.quantity, 0);
        gross += (line.source == QLatin1String("frei") ? 1 : -1) * (net + basisPointShare(net, line.taxBp));
    }
    return gross;
}

// Four years of a small business, eight documents a month, with what the evaluation must get
// right: payments in later months and years, partial and corrected payments, advances paid in time
// and late with their finals, cancellations before and after the service date, a paid cancelled
// invoice, replaced service dates, unknown kinds and an overpayment. With blocking, also what
// blocks every period: bookings without a valid date and a link to a final of another status.
void seedYears(QSqlDatabase db, bool blocking)
{
    // The fixed seed makes the data repeatable for one build. Other standard libraries may map the
    // same generator to other values, so checks on this data must compare two results or test
    // broad bounds, not expect exact amounts. Each draw also shifts the ones after it: adding or
    // moving a call to pick or chance changes the documents that follow.
    std::mt19937 random(20240611);
    // Gives 0 to n - 1, both included, so n must be at least 1.
    const auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const auto chance = [&random](double p) {
        return std::uniform_real_distribution<double>(0, 1)(random) < p;
    };
    // Numbers run R-0001, R-0002 and so on, in the order of the calls. A draft takes none until it
    // is issued.
    int counter = 0;
    const auto number = [&counter] { return QStringLiteral("R-%1").arg(++counter, 4, 10, QLatin1Char('0')); };
    const auto iso = [](const QDate &date) { return date.toString(Qt::ISODate); };
    // An advance waiting for its final. The date of its last payment is kept because the final's
    // service date is chosen relative to it, which decides whether the advance was paid in time.
    struct Advance
    {
        qint64 id;
        qint64 net;
        QDate paidOn;
    };
    QList<Advance> advances;
    // 48 months, January 2022 to December 2025. Payments and service dates may fall after the last
    // month, so the data reach into 2026.
    for (QDate month(2022, 1, 1); month.year() < 2026; month = month.addMonths(1)) {
        for (int k = 0; k < 8; ++k) {
            const QDate date = month.addDays(pick(month.daysInMonth()));
            QString service = iso(date);
            // One document in ten gets a service date 5 to 44 days after its own date. Of the
            // others, 3 percent get an empty text or one that is no date, for which the evaluation
            // falls back to the invoice date.
            if (chance(0.1))
                service = iso(date.addDays(5 + pick(40)));
            else if (chance(0.03))
                service = chance(0.5) ? QStringLiteral("") : QStringLiteral("kein Datum");
            const qint64 net = 1000 + pick(200000);
            const int rate = chance(0.15) ? 700 : 1900;
            QList<Line> lines{{net, rate}};
            // The second line has the other of the two rates, so such an invoice spreads over two
            // rates. The quantity of 1.5 brings in half cents: a price of 501 gives 751.5, which
            // has to be rounded. grossOf uses the same quantity, so the payments below match the
            // rounded amount.
            if (chance(0.3))
                lines.append({500 + pick(5000), rate == 700 ? 1900 : 700, 1.5});
            // A kind the evaluation does not know. Half of them also get a payment, so that the
            // kind turns up through the journal as well as through the document. The continue
            // keeps them out of the branches below.
            if (chance(0.02)) {
                const qint64 id =
                    invoice(db, number(), QStringLiteral("Gutschrift"), iso(date), service, lines);
                if (chance(0.5))
                    pay(db, id, iso(date.addDays(20)), 1000);
                continue;
            }
            if (chance(0.08)) {
                const qint64 id =
                    invoice(db, number(), QStringLiteral("Abschlagsrechnung"), iso(date), iso(date), {{net}});
                const qint64 gross = grossOf({{net}});
                // Paid 3 to 42 days after the invoice, in a quarter of the cases in two parts. The
                // second part is the rest and not another half, so an odd gross still adds up:
                // 1191 is paid as 595 and 596. paidOn moves on to the second payment, because that
                // is the date the final has to respect.
                QDate paidOn = date.addDays(3 + pick(40));
                if (chance(0.25)) {
                    pay(db, id, iso(paidOn), gross / 2);
                    paidOn = paidOn.addDays(20 + pick(30));
                    pay(db, id, iso(paidOn), gross - gross / 2);
                } else {
                    pay(db, id, iso(paidOn), gross);
                }
                advances.append({id, net, paidOn});
                continue;
            }
            if (!advances.isEmpty() && chance(0.12)) {
                // Taken from the front of the list and removed, so an advance gets at most one
                // final.
                const Advance advance = advances.takeFirst();
                // Mostly after the advance's last payment; now and then before it, which blocks.
                const QDate serviceDate =
                    chance(0.85) ? advance.paidOn.addDays(pick(30)) : advance.paidOn.addDays(-1 - pick(5));
                // The first line exceeds the advance by 1000 to 100999 cents, so the balance left
                // after the deduction is positive. For an advance of 20000 and a draw of 4000 the
                // lines are 25000 and 20000, and 5000 net remain to be taxed.
                const QList<Line> finalLines{{advance.net + 1000 + pick(100000)},
                                             {advance.net, 1900, 1.0, QStringLiteral("v59_abschlag")}};
                // The final is linked while it is still a draft and issued afterwards; its number
                // is drawn only then.
                const qint64 final =
                    draft(db, QStringLiteral("Schlussrechnung"), iso(date), iso(serviceDate), finalLines);
                link(db, advance.id, final);
                issue(db, final, number());
                if (chance(0.6))
                    pay(db, final, iso(serviceDate.addDays(10 + pick(30))), grossOf(finalLines));
                continue;
            }
            const qint64 id = invoice(db, number(), QStringLiteral("Rechnung"), iso(date), service, lines);
            const qint64 gross = grossOf(lines);
            // Splits the plain invoices by percent: 0 to 3 are cancelled, 4 to 69 paid in full, 70
            // to 79 paid in two parts, 80 to 85 paid wrongly and corrected, 86 overpaid. From 87
            // on no branch applies and the invoice stays unpaid.
            const int fate = pick(100);
            if (fate < 4) {
                // A payment before the cancellation makes the cancellation one that cannot be
                // evaluated and is reported as a data error.
                if (chance(0.2))
                    pay(db, id, iso(date.addDays(2)), gross);
                // Prices and quantities stay positive; the source v59_storno is what turns the
                // lines negative. The cancellation keeps the service date of the original and is
                // dated 0 to 49 days after it, so with a postponed service it can fall before or
                // after that date.
                QList<Line> negated;
                for (const Line &line : lines)
                    negated.append(
                        {line.priceCents, line.taxBp, line.quantity, QStringLiteral("v59_storno")});
                invoice(db, number(), QStringLiteral("Stornorechnung"), iso(date.addDays(pick(50))), service,
                        negated, id);
            } else if (fate < 70) {
                pay(db, id, iso(date.addDays(3 + pick(45))), gross);
            } else if (fate < 80) {
                // The second payment is the difference and not two thirds, so nothing is lost to
                // integer division: 1190 is paid as 396 and 794.
                pay(db, id, iso(date.addDays(10)), gross / 3);
                pay(db, id, iso(date.addDays(40 + pick(60))), gross - gross / 3);
            } else if (fate < 86) {
                // The wrong payment is 100 cents above the gross and is reversed 0 to 2 days
                // later. The right one lies between two days before and two days after the wrong
                // one, so it can come before the reversal or even before the wrong payment. The
                // running total then leaves the range from 0 to the gross, an error for the period
                // of that movement only.
                const QDate wrong = date.addDays(5 + pick(30));
                reverse(db, pay(db, id, iso(wrong), gross + 100), iso(wrong.addDays(pick(3))));
                pay(db, id, iso(wrong.addDays(pick(5) - 2)), gross);
            } else if (fate < 87) {
                pay(db, id, iso(date.addDays(7)), gross + 500);
            }
        }
        // One incoming document a month. A draw of 0 to 27 days keeps it inside the month,
        // February included.
        incoming(db, QStringLiteral("E-%1").arg(iso(month)), iso(month.addDays(pick(28))), 5000 + pick(50000),
                 chance(0.2) ? 700 : 1900);
    }
    // A final still a draft: its link is ignored.
    const qint64 open =
        invoice(db, number(), QStringLiteral("Abschlagsrechnung"), "2024-05-02", "2024-05-02", {{30000}});
    pay(db, open, "2024-05-20", grossOf({{30000}}));
    link(db, open, draft(db, QStringLiteral("Schlussrechnung"), "2024-06-01", "2024-06-01", {{60000}}));
    if (!blocking)
        return;
    const qint64 undated =
        invoice(db, number(), QStringLiteral("Rechnung"), "2023-02-10", "2023-02-10", {{5000}});
    // Two kinds of invalid date. 2023-02-30 has the right form and as text even sorts between
    // 2023-02-01 and 2023-03-01, but no such day exists; the other is no date at all. Neither can
    // be placed in a period, so they count against all of them.
    pay(db, undated, "2023-02-30", 1000);
    pay(db, undated, "unbekannt", 1000);
    const qint64 advance =
        invoice(db, number(), QStringLiteral("Abschlagsrechnung"), "2023-07-03", "2023-07-03", {{20000}});
    pay(db, advance, "2023-07-10", grossOf({{20000}}));
    const qint64 final = draft(db, QStringLiteral("Schlussrechnung"), "2023-08-01", "2023-08-01", {{50000}});
    link(db, advance, final);
    // The status is written straight into the table after linking, which leaves a final that is
    // neither a draft nor issued. A draft's link is ignored, this one is an error.
    InvoiceFixture::mustExec(db, QStringLiteral("UPDATE tl_invoices SET status='Storniert' WHERE id=?"),
                             {final});
}

} // namespace

// Qt Test runs the private slots in order, and a slot with a partner ending in _data once for each
// row of that partner. init comes before each of these runs, so a test may rename tables or write
// broken links without touching the next one.
class TestTaxEvaluation : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void proportionalShareIsExact_data();
    void proportionalShareIsExact();
    void cashSharesAddUp_data();
    void cashSharesAddUp();
    void overpaymentAndReversal();
    void movementOutsidePeriodMovesTheTotal();
    void dataErrorBlocksOnlyItsPeriods();
    void sameDayCorrectionsStayConsistent();
    void advancePaidInTwoMonthsAndItsFinal();
    void advancePaidLateBlocksTheFinal_data();
    void advancePaidLateBlocksTheFinal();
    void draftFinalLinkIsIgnored();
    void linkToMissingInvoiceIsAnError();
    void cancellation_data();
    void cancellation();
    void cancellationNeedsAStandardInvoice();
    void replacedServiceDate();
    void detailRowsSortByDateAndNumberText();
    void incomingInvoicesAsInputTax();
    void emptyDatabase();
    void missingTables();
    void periodReadEqualsFullRead_data();
    void periodReadEqualsFullRead();

private:
    QSqlDatabase m_db;
    int m_round = 0;
};

// Replaces the database before each test and each data row. The counter gives each run its own
// name: tax_1, tax_2 and so on.
void TestTaxEvaluation::init()
{
    m_db = freshDatabase(QStringLiteral("tax_%1").arg(++m_round));
}

// Fixes paid * value / gross, rounded to the nearest cent with halves going away from zero: 1 * 1
// / 2 gives 1 and -1 * 1 / 2 gives -1. The payment of 397 on a net of 1000 and a gross of 1190 is
// 333.61 and becomes 334.
void TestTaxEvaluation::proportionalShareIsExact_data()
{
    QTest::addColumn<qint64>("paid");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<qint64>("gross");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("half up") << qint64(1) << qint64(1) << qint64(2) << qint64(1);
    QTest::newRow("negative half away") << qint64(-1) << qint64(1) << qint64(2) << qint64(-1);
    QTest::newRow("below half") << qint64(397) << qint64(1000) << qint64(1190) << qint64(334);
    QTest::newRow("full") << qint64(1190) << qint64(190) << qint64(1190) << qint64(190);
    // 6,3 million euros: in double precision the tie lands just below the half cent.
    QTest::newRow("large tie") << qint64(629452033) << qint64(974816441) << qint64(1258904066)
                               << qint64(487408221);
    // The product is 1.2e31, while a signed 64 bit number ends near 9.2e18. The result fits again,
    // so only the intermediate value needs more width.
    QTest::newRow("beyond 64 bits") << qint64(4000000000000000LL) << qint64(3000000000000000LL)
                                    << qint64(6000000000000000LL) << qint64(2000000000000000LL);
}

void TestTaxEvaluation::proportionalShareIsExact()
{
    QFETCH(qint64, paid);
    QFETCH(qint64, value);
    QFETCH(qint64, gross);
    QFETCH(qint64, expected);
    QCOMPARE(proportionalShare(paid, value, gross), expected);
}

// The expected shares come from running totals and not from each payment alone. On 1190 gross the
// totals 397, 794 and 1190 give nets of 334, 667 and 1000, so the payments get 334, 333 and 333;
// the taxes 63, 127 and 190 give 63, 64 and 63. Rounded one by one, the nets would be 334, 334 and
// 333, one cent too many.
void TestTaxEvaluation::cashSharesAddUp_data()
{
    QTest::addColumn<qint64>("net");
    QTest::addColumn<QList<qint64>>("payments");
    QTest::addColumn<QList<qint64>>("nets");
    QTest::addColumn<QList<qint64>>("taxes");
    QTest::newRow("three on 11,90") << qint64(1000) << QList<qint64>{397, 397, 396}
                                    << QList<qint64>{334, 333, 333} << QList<qint64>{63, 64, 63};
    QTest::newRow("two halves") << qint64(10000) << QList<qint64>{5950, 5950} << QList<qint64>{5000, 5000}
                                << QList<qint64>{950, 950};
}

void TestTaxEvaluation::cashSharesAddUp()
{
    QFETCH(qint64, net);
    QFETCH(QList<qint64>, payments);
    QFETCH(QList<qint64>, nets);
    QFETCH(QList<qint64>, taxes);
    const qint64 id =
        invoice(m_db, QStringLiteral("R-1"), QStringLiteral("Rechnung"), "2024-02-10", "2024-02-10", {{net}});
    // Payments fall on successive days, so the rows come back in the order of the list. Starting
    // at 11 keeps the day at two digits without padding.
    int day = 11;
    for (qint64 cents : payments)
        pay(m_db, id, QStringLiteral("2024-02-%1").arg(day++), cents);

    const TaxEvaluation result = evaluateTax(m_db, TaxBasis::Cash, kFeb, kMar);
    QCOMPARE(result.details.size(), nets.size());
    for (int i = 0; i < nets.size(); ++i) {
        QCOMPARE(result.details.at(i).kind, QStringLiteral("Zahlungseingang"));
        QCOMPARE(result.details.at(i).net, nets.at(i));
        QCOMPARE(result.details.at(i).tax, taxes.at(i));
    }
    QCOMPARE(result.details.first().basis,
             QStringLiteral("Rechnung · Bewegung %1 brutto / 19,00 %").arg(formatCentsDe(payments.first())));
    // The invoice counts once, however many payments it has, and its tax shares add up to the tax
    // on the full net.
    QCOMPARE(result.outgoingCount, 1);
    QCOMPARE(result.outputTax, basisPointShare(net, 1900));
    QVERIFY(result.dataErrors.isEmpty());
    QVERIFY(result.exportAllowed);
}

// The payment of 15000 exceeds the gross of 11900, so its share stops at the full net and tax,
// 10000 and 1900, while the basis text still shows the amount booked. The reversal takes the
// running total back to 0 and so gives exactly the negative shares.
void TestTaxEvaluation::overpaymentAndReversal()
{
    const qint64 id = invoice(m_db, QStringLiteral("R-1"), QStringLiteral("Rechnung"), "2024-02-01",
                              "2024-02-01", {{10000}});
    const qint64 payment = pay(m_db, id, "2024-02-05", 15000);
    reverse(m_db, payment, "2024-02-07");

    const TaxEvaluation result = evaluateTax(m_db, TaxBasis::Cash, kFeb, kMar);
    QCOMPARE(rowsText(result),
             QStringLiteral(
                 "Zahlungseingang|2024-02-05|R-1|Rechnung · Bewegung 150,00 € brutto / 19,00 %|10000|1900\n"
                 "Gegenbuchung|2024-02-07|R-1|Rechnung · Bewegung -150,00 € brutto / 19,00 %|-10000|-1900"));
    // Reported once, for the payment beyond the gross; the reversal brings it back to 0.
    QCOMPARE(result.dataErrors,
             QStringList{QStringLiteral("R-1: Kumulierte Zahlungen liegen außerhalb des Rechnungsbetrags.")});
    QVERIFY(!result.exportAllowed);
    // A data error shows in three more places: it blocks the export, adds a hint to the summary
    // and appears among the notes with a prefix. The amounts netting to zero does not lift the
    // block.
    QVERIFY(result.summary.endsWith(QStringLiteral("\nBitte die Berechnungshinweise prüfen.")));
    QVERIFY(
        result.notes.contains(QStringLiteral("Datenfehler: R-1: Kumulierte Zahlungen liegen außerhalb des "
                                             "Rechnungsbetrags.")));
}

// A payment's share is the difference between the running totals after and before it, so the
// January payment matters for February though it gets no row there. The totals go from 397 to
// 1190, the net from 334 to 1000 and the tax from 63 to 190, which leaves 666 and 127.
void TestTaxEvaluation::movementOutsidePeriodMovesTheTotal()
{
    const qint64 id = invoice(m_db, QStringLiteral("R-1"), QStringLiteral("Rechnung"), "2024-01-10",
                              "2024-01-10", {{1000}});
    pay(m_db, id, "2024-01-20", 397);
    pay(m_db, id, "2024-02-03", 793);

    const TaxEvaluation result = evaluateTax(m_db, TaxBasis::Cash, kFeb, kMar);
    QCOMPARE(result.details.size(), 1);
    QCOMPARE(result.details.at(0).net, qint64(1000 - 334));
    QCOMPARE(result.details.at(0).tax, qint64(190 - 63));
    QVERIFY(result.exportAllowed);
}

void TestTaxEvaluation::dataErrorBlocksOnlyItsPeriods()
{
    // Overpaid by another writer in February; a clean invoice in March.
    const qint64 broken = invoice(m_db, QStringLiteral("R-1"), QStringLiteral("Rechnung"), "2024-02-01",
                                  "2024-02-01", {{10000}});
    pay(m_db, broken, "2024-02-05", 15000);
    invoice(m_db, QStringLiteral("R-2"), QStringLiteral("Rechnung"), "2024-03-05", "2024-03-05", {{10000}});
    const TaxEvaluation february = evaluateTax(m_db, TaxBasis::Cash, kFeb, kMar);
    QCOMPARE(february.dataErrors,
             QStringList{QStringLiteral("R-1: Kumulierte Zahlungen liegen außerhalb des Rechnungsbetrags.")});
    QVERIFY(!february.exportAllowed);
    // The invoice is still overpaid in March, but the error belongs to the period of the movement
    // that caused it, so March stays open for export.
    const TaxEvaluation march = evaluateTax(m_db, TaxBasis::Cash, kMar, kApr);
    QVERIFY(march.dataErrors.isEmpty());
    QVERIFY(march.exportAllowed);
    // A year holds the broken month.
    QVERIFY(!evaluateTax(m_db, TaxBasis::Cash, kJan, QStringLiteral("2025-01-01")).exportAllowed);

    // A document of unknown kind blocks the months it lies in, a missing table every month.
    invoice(m_db, QStringLiteral("G-1"), QStringLiteral("Gutschrift"), "2024-04-10", "2024-04-10", {{100}});
    QVERIFY(!evaluateTax(m_db, TaxBasis::Accrual, kApr, kMay).exportAllowed);
    QVERIFY(evaluateTax(m_db, TaxBasis::Accrual, kMar, kApr).exportAllowed);
    // Renaming stands in for a missing table. The error then shows in March, which was allowed for
    // export one check earlier.
    InvoiceFixture::mustExec(m_db, QStringLiteral("ALTER TABLE tl_incoming_invoices RENAME TO old_incoming"));
    const TaxEvaluation withoutIncoming = evaluateTax(m_db, TaxBasis::Accrual, kMar, kApr);
    QCOMPARE(withoutIncoming.dataErrors, QStringList{QStringLiteral("Eingangsrechnungstabelle fehlt.")});
    QVERIFY(!withoutIncoming.exportAllowed);
}

void TestTaxEvaluation::sameDayCorrectionsStayConsistent()
{
    // Booked, reversed and booked again on one day, then the same once more for a second invoice
    // whose payment ids interleave: the journal order keeps every reversal after its payment.
    const qint64 first = invoice(m_db, QStringLiteral("R-1"), QStringLiteral("Rechnung"), "2024-02-01",
                                 "2024-02-01", {{10000}});
    const qint64 second = invoice(m_db, QStringLiteral("R-2"), QStringLiteral("Rechnung"), "2024-02-01",
                                  "2024-02-01", {{20000}});
    const qint64 a = pay(m_db, first, "2024-02-09", 11900);
    const qint64 b = pay(m_db, second, "2024-02-09", 23800);
    reverse(m_db, b, "2024-02-09");
    reverse(m_db, a, "2024-02-09");
    pay(m_db, first, "2024-02-09", 11900);
    pay(m_db, second, "2024-02-09", 23800);
    const TaxEvaluation result = evaluateTax(m_db, TaxBasis::Cash, kFeb, kMar);
    QVERIFY2(result.dataErrors.isEmpty(), qPrintable(result.dataErrors.join(QLatin1Char('\n'))));
    QVERIFY(result.exportAllowed);
    // 1900 for the first invoice and 3800 for the second, as each reversal cancels the first
    // booking. Taken before its payment, a reversal would push the running total below 0 and be
    // reported.
    QCOMPARE(result.outputTax, qint64(5700));
    QStringList kinds;
    for (const TaxDetailRow &row : result.details)
        kinds << row.number + QLatin1Char(' ') + row.kind;
    // Rows of one day are grouped by invoice number and keep the journal order inside each
    // invoice, although the bookings of the two were made in turns. The extra parentheses are
    // needed because the macro would split the list at its commas.
    QCOMPARE(kinds, (QStringList{"R-1 Zahlungseingang", "R-1 Gegenbuchung", "R-1 Zahlungseingang",
                                 "R-2 Zahlungseingang", "R-2 Gegenbuchung", "R-2 Zahlungseingang"}));
}

// An advance counts by its payments even on accrual basis: 59500 gross is 50000 net and 9500 tax,
// once in March and once in April. The final then adds only the balance, 300000 - 100000 = 200000,
// and its row carries the service date of 2024-04-20, not the document date of 2024-04-25. Both
// payments lie before that service date, so nothing is blocked.
void TestTaxEvaluation::advancePaidInTwoMonthsAndItsFinal()
{
    const qint64 advance = invoice(m_db, QStringLiteral("R-1"), QStringLiteral("Abschlagsrechnung"),
                                   "2024-03-01", "2024-04-30", {{100000}});
    pay(m_db, advance, "2024-03-15", 59500);
    pay(m_db, advance, "2024-04-10", 59500);
    const qint64 final = draft(m_db, QStringLiteral("Schlussrechnung"), "2024-04-25", "2024-04-20",
                               {{300000}, {100000, 1900, 1.0, QStringLiteral("v59_abschlag")}});
    link(m_db, advance, final);
    issue(m_db, final, QStringLiteral("R-2"));

    const TaxEvaluation march = evaluateTax(m_db, TaxBasis::Accrual, kMar, kApr);
    QCOMPARE(
        rowsText(march),
        QStringLiteral("Zahlungseingang|2024-03-15|R-1|Abschlagsrechnung · Bewegung 595,00 € brutto / 19,00 "
                       "%|50000|9500"));
    const TaxEvaluation april = evaluateTax(m_db, TaxBasis::Accrual, kApr, kMay);
    QCOMPARE(
        rowsText(april),
        QStringLiteral("Zahlungseingang|2024-04-10|R-1|Abschlagsrechnung · Bewegung 595,00 € brutto / 19,00 "
                       "%|50000|9500\n"
                       "Schlussrechnung|2024-04-20|R-2|Soll / Restbetrag zur Leistung 19,00%|200000|38000"));
    QCOMPARE(april.outgoingCount, 2);
    QVERIFY(april.exportAllowed);
    // On cash basis the final counts by its own payments: none yet.
    const TaxEvaluation cash = evaluateTax(m_db, TaxBasis::Cash, kApr, kMay);
    QCOMPARE(cash.details.size(), 1);
    QCOMPARE(cash.details.at(0).number, QStringLiteral("R-1"));
    QVERIFY(cash.exportAllowed);
}

void TestTaxEvaluation::advancePaidLateBlocksTheFinal_data()
{
    QTest::addColumn<int>("basis");
    QTest::newRow("accrual") << int(TaxBasis::Accrual);
    QTest::newRow("cash") << int(TaxBasis::Cash);
}

// The advance is paid on 2024-04-21, one day after the final's service date. On both bases the
// final then gives an error and no row, even on cash basis where its own payment of 238000 lies in
// the period. The advance keeps its row.
void TestTaxEvaluation::advancePaidLateBlocksTheFinal()
{
    QFETCH(int, basis);
    const qint64 advance = invoice(m_db, QStringLiteral("R-1"), QStringLiteral("Abschlagsrechnung"),
                                   "2024-04-01", "2024-04-01", {{100000}});
    pay(m_db, advance, "2024-04-21", 119000);
    const qint64 final = draft(m_db, QStringLiteral("Schlussrechnung"), "2024-04-25", "2024-04-20",
                               {{300000}, {100000, 1900, 1.0, QStringLiteral("v59_abschlag")}});
    link(m_db, advance, final);
    issue(m_db, final, QStringLiteral("R-2"));
    pay(m_db, final, "2024-04-28", 238000);

    const TaxEvaluation result = evaluateTax(m_db, TaxBasis(basis), kApr, kMay);
    QCOMPARE(result.dataErrors,
             QStringList{
                 QStringLiteral("R-2: Zuordnung und Zahlungsdatum prüfen. Der Abschlag war zum erfassten "
                                "Leistungsdatum nicht vollständig bezahlt oder enthält spätere Buchungen.")});
    for (const TaxDetailRow &row : result.details)
        QCOMPARE(row.number, QStringLiteral("R-1"));
    QVERIFY(!result.exportAllowed);
}

// The same late payment as in the test before, but the final is never issued. No error arises and
// only the advance counts, with 19000 of tax.
void TestTaxEvaluation::draftFinalLinkIsIgnored()
{
    const qint64 advance = invoice(m_db, QStringLiteral("R-1"), QStringLiteral("Abschlagsrechnung"),
                                   "2024-04-01", "2024-04-30", {{100000}});
    pay(m_db, advance, "2024-04-21", 119000);
    const qint64 final = draft(m_db, QStringLiteral("Schlussrechnung"), "2024-04-25", "2024-04-20",
                               {{300000}, {100000, 1900, 1.0, QStringLiteral("v59_abschlag")}});
    link(m_db, advance, final);

    const TaxEvaluation result = evaluateTax(m_db, TaxBasis::Accrual, kApr, kMay);
    QVERIFY2(result.dataErrors.isEmpty(), qPrintable(result.dataErrors.join(QLatin1Char('\n'))));
    QCOMPARE(result.outputTax, qint64(19000));
    QVERIFY(result.exportAllowed);
}

void TestTaxEvaluation::linkToMissingInvoiceIsAnError()
{
    const qint64 final =
        draft(m_db, QStringLiteral("Schlussrechnung"), "2024-04-25", "2024-04-20", {{300000}});
    // SQLite would refuse a link to an id that does not exist, so the check is off for this one
    // update. Switching it on again does not recheck rows already stored, and the broken link
    // remains.
    InvoiceFixture::mustExec(m_db, QStringLiteral("PRAGMA foreign_keys=OFF"));
    InvoiceFixture::mustExec(m_db, QStringLiteral("UPDATE tl_invoices SET advance_id=999 WHERE id=?"),
                             {final});
    InvoiceFixture::mustExec(m_db, QStringLiteral("PRAGMA foreign_keys=ON"));
    issue(m_db, final, QStringLiteral("R-2"));

    const TaxEvaluation result = evaluateTax(m_db, TaxBasis::Accrual, kApr, kMay);
    QCOMPARE(result.dataErrors, QStringList{QStringLiteral("Eine Abschlagsverknüpfung ist unvollständig.")});
    QVERIFY(result.details.isEmpty());
    QVERIFY(!result.exportAllowed);
}

// An unpaid invoice and its cancellation each count on accrual basis, with opposite amounts at
// their own dates, and neither counts on cash basis. Once the original has a payment, the
// cancellation is reported and gives no row, while the original keeps its own.
void TestTaxEvaluation::cancellation_data()
{
    QTest::addColumn<int>("basis");
    QTest::addColumn<bool>("paid");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QStringList>("errors");
    const QString cancelError = QStringLiteral("R-2: Storno kann ohne vollständigen Originalbezug und ohne "
                                               "Zahlungseinträge nicht ausgewertet werden.");
    const QString both = QStringLiteral("Rechnung|2024-03-05|R-1|Soll / Leistung 19,00%|10000|1900\n"
                                        "Stornorechnung|2024-03-20|R-2|Storno zu R-1 / 19,00 %|-10000|-1900");
    QTest::newRow("accrual, unpaid") << int(TaxBasis::Accrual) << false << both << QStringList();
    QTest::newRow("cash, unpaid") << int(TaxBasis::Cash) << false << QString() << QStringList();
    QTest::newRow("accrual, paid") << int(TaxBasis::Accrual) << true
                                   << QStringLiteral(
                                          "Rechnung|2024-03-05|R-1|Soll / Leistung 19,00%|10000|1900")
                                   << QStringList{cancelError};
    QTest::newRow("cash, paid") << int(TaxBasis::Cash) << true
                                << QStringLiteral(
                                       "Zahlungseingang|2024-03-10|R-1|Rechnung · Bewegung 119,00 € "
                                       "brutto / 19,00 %|10000|1900")
                                << QStringList{cancelError};
}

void TestTaxEvaluation::cancellation()
{
    QFETCH(int, basis);
    QFETCH(bool, paid);
    QFETCH(QString, rows);
    QFETCH(QStringList, errors);
    const qint64 original = invoice(m_db, QStringLiteral("R-1"), QStringLiteral("Rechnung"), "2024-03-05",
                                    "2024-03-05", {{10000}});
    if (paid)
        pay(m_db, original, "2024-03-10", 11900);
    // Written as the cancellation routine writes it, past the payment guard.
    const qint64 storno = draft(m_db, QStringLiteral("Stornorechnung"), "2024-03-20", "2024-03-05",
                                {{10000, 1900, 1.0, QStringLiteral("v59_storno")}}, original);
    issue(m_db, storno, QStringLiteral("R-2"));

    const TaxEvaluation result = evaluateTax(m_db, TaxBasis(basis), kMar, kApr);
    QCOMPARE(rowsText(result), rows);
    QCOMPARE(result.dataErrors, errors);
    QCOMPARE(result.exportAllowed, errors.isEmpty());
}

// The original is an advance, so the cancellation is refused with the same message although
// nothing was paid. The unpaid advance has no row either, which leaves the details empty.
void TestTaxEvaluation::cancellationNeedsAStandardInvoice()
{
    const qint64 advance = invoice(m_db, QStringLiteral("R-1"), QStringLiteral("Abschlagsrechnung"),
                                   "2024-03-05", "2024-03-05", {{10000}});
    const qint64 storno = draft(m_db, QStringLiteral("Stornorechnung"), "2024-03-20", "2024-03-05",
                                {{10000, 1900, 1.0, QStringLiteral("v59_storno")}}, advance);
    issue(m_db, storno, QStringLiteral("R-2"));

    const TaxEvaluation result = evaluateTax(m_db, TaxBasis::Accrual, kMar, kApr);
    QCOMPARE(result.dataErrors,
             QStringList{QStringLiteral("R-2: Storno kann ohne vollständigen Originalbezug und "
                                        "ohne Zahlungseinträge nicht ausgewertet werden.")});
    QVERIFY(result.details.isEmpty());
}

// An empty service date and a text that is no date are treated alike: the invoice date takes their
// place and the basis text says so. One invoice with two rates gives a row per rate, the lower
// first, although the 19 percent line was entered first.
void TestTaxEvaluation::replacedServiceDate()
{
    invoice(m_db, QStringLiteral("R-1"), QStringLiteral("Rechnung"), "2024-02-12", "",
            {{10000}, {5000, 700}});
    invoice(m_db, QStringLiteral("R-2"), QStringLiteral("Rechnung"), "2024-01-12", "kein Datum", {{10000}});

    const TaxEvaluation result = evaluateTax(m_db, TaxBasis::Accrual, kFeb, kMar);
    QCOMPARE(rowsText(result),
             QStringLiteral("Rechnung|2024-02-12|R-1|Soll / Rechnungsdatum (Ersatz) 7,00%|5000|350\n"
                            "Rechnung|2024-02-12|R-1|Soll / Rechnungsdatum (Ersatz) 19,00%|10000|1900"));
    // Counted where the invoice counts: R-2 replaces its date in January only.
    const QString note = QStringLiteral("Bei 1 ausgestellten Rechnungen fehlt ein gültiges Leistungsdatum: "
                                        "Rechnungsdatum als Näherung verwendet.");
    QVERIFY(result.notes.contains(note));
    QVERIFY(evaluateTax(m_db, TaxBasis::Accrual, kJan, kFeb).notes.contains(note));
    QVERIFY(evaluateTax(m_db, TaxBasis::Accrual, QStringLiteral("2024-01-01"), kMar)
                .notes.contains(QStringLiteral("Bei 2 ausgestellten Rechnungen fehlt ein gültiges "
                                               "Leistungsdatum: Rechnungsdatum als Näherung verwendet.")));
    // No invoice lies in March, so the note has to be missing altogether and not appear with a
    // count of 0.
    for (const QString &other : evaluateTax(m_db, TaxBasis::Accrual, kMar, kApr).notes)
        QVERIFY(!other.startsWith(QLatin1String("Bei ")));
    QCOMPARE(sumsText(result),
             QStringLiteral("Umsatzsteuer 7,00 %|5000|350|Ausgangsrechnungen\n"
                            "Umsatzsteuer 19,00 %|10000|1900|Ausgangsrechnungen\n"
                            "Vorläufige Zahllast / Überschuss|0|2250|Zahllast (vorläufig)"));
    QVERIFY(result.exportAllowed);
}

// Date comes first, then the number compared as text: "R-10" stands before "R-9" because 1 sorts
// before 9. The invoices are written in another order, so insertion order cannot pass the test.
void TestTaxEvaluation::detailRowsSortByDateAndNumberText()
{
    invoice(m_db, QStringLiteral("R-9"), QStringLiteral("Rechnung"), "2024-02-05", "2024-02-05", {{100}});
    invoice(m_db, QStringLiteral("R-10"), QStringLiteral("Rechnung"), "2024-02-05", "2024-02-05", {{100}});
    invoice(m_db, QStringLiteral("R-11"), QStringLiteral("Rechnung"), "2024-02-04", "2024-02-04", {{100}});

    const TaxEvaluation result = evaluateTax(m_db, TaxBasis::Accrual, kFeb, kMar);
    QStringList numbers;
    for (const TaxDetailRow &row : result.details)
        numbers << row.number;
    QCOMPARE(numbers, (QStringList{"R-11", "R-10", "R-9"}));
}

// Incoming documents count by their own date on both bases. A time after the date does not hide
// E-1 and is kept in the row, E-2 lies on the last day of a leap February, and E-3 on the
// exclusive end is left out.
void TestTaxEvaluation::incomingInvoicesAsInputTax()
{
    invoice(m_db, QStringLiteral("R-1"), QStringLiteral("Rechnung"), "2024-02-05", "2024-02-05", {{10000}});
    incoming(m_db, QStringLiteral("E-1"), "2024-02-10 12:00", 20000, 1900);
    incoming(m_db, QStringLiteral("E-2"), "2024-02-29", 1000, 700);
    incoming(m_db, QStringLiteral("E-3"), "2024-03-01", 50000, 1900);

    for (TaxBasis basis : {TaxBasis::Accrual, TaxBasis::Cash}) {
        const TaxEvaluation result = evaluateTax(m_db, basis, kFeb, kMar);
        QCOMPARE(result.incomingCount, 2);
        QCOMPARE(result.inputTax, qint64(3800 + 70));
        QVERIFY(result.exportAllowed);
        const TaxDetailRow &last = result.details.last();
        QCOMPARE(last.kind, QStringLiteral("Eingangsbeleg"));
        QCOMPARE(last.basis, QStringLiteral("Vorsteuer (ungeprüft) / 7,00 %"));
        QCOMPARE(result.details.at(result.details.size() - 2).date, QStringLiteral("2024-02-10 12:00"));
        // The sign of the balance picks the text: below 0 it is a surplus, and 0 or more is a
        // liability, as the empty database shows. Here it is 1900 - 3870 = -1970 on accrual basis,
        // and -3870 on cash basis, where the unpaid R-1 adds nothing.
        QCOMPARE(result.sums.last().note, QStringLiteral("Überschuss (vorläufig)"));
    }
    const TaxEvaluation accrual = evaluateTax(m_db, TaxBasis::Accrual, kFeb, kMar);
    QCOMPARE(sumsText(accrual),
             QStringLiteral("Umsatzsteuer 19,00 %|10000|1900|Ausgangsrechnungen\n"
                            "Vorsteuer 7,00 %|1000|70|Eingangsbelege (ungeprüft)\n"
                            "Vorsteuer 19,00 %|20000|3800|Eingangsbelege (ungeprüft)\n"
                            "Vorläufige Zahllast / Überschuss|0|-1970|Überschuss (vorläufig)"));
    QCOMPARE(
        accrual.summary,
        QStringLiteral("Ausgangsrechnungen: 1  |  Umsatzsteuer: 19,00 €  |  Eingangsbelege: 2  |  Vorsteuer: "
                       "38,70 €  |  Differenz: -19,70 €"));
}

// No data is not an error: the balance row stands with 0 and the export is allowed. Cash basis
// carries one note more than accrual.
void TestTaxEvaluation::emptyDatabase()
{
    for (TaxBasis basis : {TaxBasis::Accrual, TaxBasis::Cash}) {
        const TaxEvaluation result = evaluateTax(m_db, basis, kFeb, kMar);
        QCOMPARE(sumsText(result),
                 QStringLiteral("Vorläufige Zahllast / Überschuss|0|0|Zahllast (vorläufig)"));
        QVERIFY(result.details.isEmpty());
        QCOMPARE(result.notes.size(), basis == TaxBasis::Cash ? 3 : 2);
        QVERIFY(result.exportAllowed);
        QCOMPARE(result.summary,
                 QStringLiteral("Ausgangsrechnungen: 0  |  Umsatzsteuer: 0,00 €  |  Eingangsbelege: 0 "
                                " |  Vorsteuer: 0,00 €  |  Differenz: 0,00 €"));
    }
}

void TestTaxEvaluation::missingTables()
{
    QSqlDatabase bare = TlTest::openBootstrappedDatabase(QStringLiteral("bare.sqlite"));
    const TaxEvaluation result = evaluateTax(bare, TaxBasis::Cash, kFeb, kMar);
    QCOMPARE(result.dataErrors, (QStringList{QStringLiteral("Ausgangsrechnungstabellen fehlen."),
                                             QStringLiteral("Eingangsrechnungstabelle fehlt.")}));
    QVERIFY(!result.exportAllowed);

    // Without the journal every issued invoice is unpaid, and the evaluation says so.
    invoice(m_db, QStringLiteral("R-1"), QStringLiteral("Rechnung"), "2024-02-05", "2024-02-05", {{100}});
    InvoiceFixture::mustExec(m_db, QStringLiteral("ALTER TABLE tl_invoice_payments RENAME TO old_payments"));
    const TaxEvaluation withoutJournal = evaluateTax(m_db, TaxBasis::Accrual, kFeb, kMar);
    QCOMPARE(withoutJournal.dataErrors,
             QStringList{QStringLiteral("Zahlungsjournal für Zahlungseingänge und Abschläge fehlt.")});
    QVERIFY(
        withoutJournal.notes.contains(QStringLiteral("Zahlungsjournal fehlt: Auswertung unvollständig.")));

    // A default constructed QSqlDatabase is not a valid connection. The evaluation reports this
    // through connectionUsable and the summary.
    QSqlDatabase closed;
    const TaxEvaluation none = evaluateTax(closed, TaxBasis::Cash, kFeb, kMar);
    QVERIFY(!none.connectionUsable);
    QCOMPARE(none.summary, QStringLiteral("Datenbankverbindung nicht verfügbar."));
}

void TestTaxEvaluation::periodReadEqualsFullRead_data()
{
    QTest::addColumn<bool>("blocking");
    QTest::newRow("clean years") << false;
    QTest::newRow("with errors of every period") << true;
}

void TestTaxEvaluation::periodReadEqualsFullRead()
{
    QFETCH(bool, blocking);
    // One transaction around the seeding spares SQLite a commit for each of the many statements.
    QVERIFY(m_db.transaction());
    seedYears(m_db, blocking);
    QVERIFY(m_db.commit());
    const TaxEvalInputs all = TaxFullRead::readAll(m_db);
    // The full read itself reports errors exactly when the blocking records were seeded. The other
    // errors, such as overpayments, arise only in the evaluation.
    QVERIFY(all.errors.isEmpty() != blocking);
    const int issued = int(all.invoices.size());
    QVERIFY(issued > 300);

    int periods = 0;
    int withRows = 0;
    int withErrors = 0;
    for (const int kind : {int(TaxPeriodMonth), int(TaxPeriodQuarter), int(TaxPeriodYear)}) {
        const int step = kind == TaxPeriodMonth ? 1 : (kind == TaxPeriodQuarter ? 3 : 12);
        // Starts before the first document and ends after the last, so that empty periods and late
        // payments are covered too. The steps give 55 months, 19 quarters and 5 years, each on two
        // bases: 158 evaluations.
        for (QDate first(2021, 12, 1); first < QDate(2026, 7, 1); first = first.addMonths(step)) {
            const auto [start, end] = taxPeriodBounds(kind, first);
            for (const TaxBasis basis : {TaxBasis::Accrual, TaxBasis::Cash}) {
                const TaxEvalInputs read = readTaxEvalInputs(m_db, basis, start, end);
                // Keeps the comparison meaningful: a period read that simply fetched everything
                // would match the full read as well. A month must therefore read less than a tenth
                // of all invoices.
                if (kind == TaxPeriodMonth)
                    QVERIFY2(read.invoices.size() < issued / 10, qPrintable(start));
                const TaxEvaluation expected = evaluateTaxInputs(m_db, all, basis, start, end);
                const TaxEvaluation restricted = evaluateTax(m_db, basis, start, end);
                // Stands in front of both sides, so a failed comparison names the period and the
                // basis.
                const QString where = start + (basis == TaxBasis::Cash ? " Ist" : " Soll");
                QCOMPARE(where + TaxFullRead::describe(restricted), where + TaxFullRead::describe(expected));
                ++periods;
                withRows += restricted.details.isEmpty() ? 0 : 1;
                withErrors += restricted.dataErrors.isEmpty() ? 0 : 1;
            }
        }
    }
    // The data reach the rules that matter: rows nearly everywhere, errors in some periods only
    // (in every one when something blocks all).
    QVERIFY(withRows > periods * 3 / 4);
    QVERIFY(withErrors > 0);
    QVERIFY(blocking ? withErrors == periods : withErrors < periods);
}

// The moc output has to be included below because the class with Q_OBJECT is defined in this
// source file and not in a header.
TL_TEST_MAIN(TestTaxEvaluation)
#include "tst_tax_evaluation.moc"
