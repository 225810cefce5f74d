/*
 * Fills a database with one invoice for each state and checks that the invoice list and the open
 * items, both computed for the same fixed day, agree on what is open and what is overdue. The data
 * rows name an invoice by its state; the test looks up the id, then the list row, then the open
 * item, and last asks the two filters. A further test fills the database of the separate tlprobe
 * program and compares its printed lines with what loadInvoiceList returns for the same file.
 */
#include "core/value_helpers.h"
#include "payments/invoice_list.h"
#include "payments/open_items.h"
#include "tests/payments/payment_fixture.h"
#include "tests/support/test_env.h"

#include <QProcess>

// The invoice list's states against the open items: one rule of what is open and overdue.
using namespace PaymentFixture;

namespace {

// Fixed so that the states do not depend on the day of the run. An invoice due 2026-01-31 is one
// day late, one due 2026-02-01 is not late yet.
const QDate kToday(2026, 2, 1);

// A function and not a constant, because applicationDirPath() needs the application object, which
// does not exist while globals are set up. The program is expected one directory above the tests.
QString tlprobe()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../tlprobe");
}

// The code stays -1 when the program could not start, ran into the time limit or crashed, so it
// cannot be mistaken for a normal end with 0.
struct ProbeRun
{
    int code = -1;
    QStringList lines;
};

ProbeRun runProbe(const QStringList &arguments)
{
    QProcess probe;
    probe.start(tlprobe(), arguments);
    ProbeRun run;
    if (probe.waitForFinished(60000) && probe.exitStatus() == QProcess::NormalExit)
        run.code = probe.exitCode();
    // Dropping empty parts removes the piece after the last line break, which would otherwise
    // count as one more line.
    run.lines = QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return run;
}

// The pointer leads into list.rows and holds only as long as that list lives unchanged. A nullptr
// is an answer in its own right: the invoice is not listed.
const InvoiceListRow *rowOf(const InvoiceListResult &list, qint64 id)
{
    for (const InvoiceListRow &row : list.rows)
        if (row.id == id)
            return &row;
    return nullptr;
}

// Invoices of 119,00 € beyond the payment fixture's, each in a state the list tells apart.
QMap<QString, qint64> addStates(QSqlDatabase db)
{
    const Invoices ids = addInvoices(db); // due 2026-01-31
    // The keys are what the data rows use to find their invoice, so a renamed key has to be
    // changed there as well.
    QMap<QString, qint64> byName{{"draft", ids.draft},
                                 {"overdue", ids.issued},
                                 {"cancelled", ids.cancelled},
                                 {"cancellation", ids.storno},
                                 {"used advance, paid", ids.linkedAdvance},
                                 {"used advance, partly paid", ids.allocatedAdvance}};
    const qint64 partner = addPartner(db, QStringLiteral("Zweiter Kunde"));
    // Raised before each use, so the first document gets ENTW-000021.
    int code = 20;
    // Takes a document through its life: draft, one line of 10000 cents net, which makes 11900
    // gross, then issue, then payment. The id is entered under the name and also returned.
    auto invoice = [&](const QString &name, const QString &due, qint64 paid,
                       const QString &kind = QStringLiteral("Rechnung")) {
        const qint64 id = addDraft(db, QStringLiteral("ENTW-%1").arg(++code, 6, 10, QLatin1Char('0')),
                                   partner, kind, due, name);
        addLine(db, id, 1, 10000);
        // Uses the code already raised for the draft, so ENTW-000021 becomes RE-2026-000021.
        issue(db, id, QStringLiteral("RE-2026-%1").arg(code, 6, 10, QLatin1Char('0')));
        // With 0 nothing is paid at all, rather than a payment of 0 being entered.
        if (paid > 0)
            pay(db, id, paid);
        byName.insert(name, id);
        return id;
    };
    // The same payment of 5000 on two due dates, one after kToday and one before it: 6900 stay
    // open on both, but only the second is overdue.
    invoice(QStringLiteral("partly paid"), QStringLiteral("2026-03-01"), 5000);
    invoice(QStringLiteral("partly paid, overdue"), QStringLiteral("2026-01-15"), 5000);
    invoice(QStringLiteral("paid"), QStringLiteral("2026-01-15"), 11900);
    // The border case: the due date equals kToday.
    invoice(QStringLiteral("due today"), kToday.toString(Qt::ISODate), 0);
    // Named by a final invoice's advance_id without a payment: the final invoice claims it all.
    const qint64 advance = invoice(QStringLiteral("used advance, unpaid"), QStringLiteral("2026-01-15"), 0,
                                   QStringLiteral("Abschlagsrechnung"));
    // The final invoice remains a draft. That is already enough for the advance it names to count
    // as used.
    const qint64 final = addDraft(db, QStringLiteral("ENTW-000099"), partner, "Schlussrechnung");
    mustExec(db, QStringLiteral("UPDATE tl_invoices SET advance_id=? WHERE id=?"), {advance, final});
    // No final invoice is made for this advance, so its rest of 11900 - 4000 = 7900 stays open.
    byName.insert(QStringLiteral("open advance"),
                  invoice(QStringLiteral("open advance"), QStringLiteral("2026-01-15"), 4000,
                          QStringLiteral("Abschlagsrechnung")));
    return byName;
}

} // namespace

// The members are filled once in initTestCase and afterwards only read, so the data rows can run
// in any order. When initTestCase fails, Qt Test does not run the other functions.
class TestInvoiceListStates : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void sameAnswerAsOpenItems_data();
    void sameAnswerAsOpenItems();
    void probePrintsTheList();

private:
    QSqlDatabase m_db;
    QMap<QString, qint64> m_ids;
    // The list without search or filter, as of kToday.
    InvoiceListResult m_all;
    QList<OpenItem> m_openItems;
};

void TestInvoiceListStates::initTestCase()
{
    m_db = freshDatabase(QStringLiteral("list_states"));
    m_ids = addStates(m_db);
    QString error;
    // List and open items are read after the last invoice was added and for the same day;
    // otherwise a difference between them would say nothing about the rule.
    QVERIFY2(loadInvoiceList(m_db, QString(), InvoiceListFilter::All, kToday, &m_all, &error),
             qPrintable(error));
    QVERIFY2(computeOpenItems(m_db, kToday, m_openItems, &error), qPrintable(error));
}

// The first column is a key of m_ids, the amounts are cents.
void TestInvoiceListStates::sameAnswerAsOpenItems_data()
{
    QTest::addColumn<QString>("invoice");
    QTest::addColumn<QString>("state");
    QTest::addColumn<qint64>("open");
    QTest::addColumn<bool>("listedOpen"); // by the open items and the filter "Offene Posten"
    QTest::addColumn<bool>("overdue");    // by both and the filter "Überfällig"
    // A draft shows its whole gross as open in the list, yet is neither an open item nor overdue.
    QTest::newRow("draft") << "draft"
                           << "Entwurf" << qint64(11900) << false << false;
    QTest::newRow("overdue") << "overdue"
                             << "Überfällig" << qint64(11900) << true << true;
    // Overdue begins the day after the due date.
    QTest::newRow("due today") << "due today"
                               << "Offen" << qint64(11900) << true << false;
    QTest::newRow("partly paid") << "partly paid"
                                 << "Teilbezahlt" << qint64(6900) << true << false;
    QTest::newRow("partly paid, overdue") << "partly paid, overdue"
                                          << "Überfällig" << qint64(6900) << true << true;
    // Its due date has passed, but with nothing left to pay it is not overdue.
    QTest::newRow("paid") << "paid"
                          << "Bezahlt" << qint64(0) << false << false;
    QTest::newRow("cancelled, partly paid") << "cancelled"
                                            << "Storniert" << qint64(0) << false << false;
    QTest::newRow("cancellation") << "cancellation"
                                  << "Stornorechnung" << qint64(0) << false << false;
    // An advance carries its kind in front of the state it would have as an ordinary invoice.
    QTest::newRow("open advance") << "open advance"
                                  << "Abschlagsrechnung · Überfällig" << qint64(7900) << true << true;
    // A used advance is claimed by its final invoice: settled here, whatever was paid on it.
    QTest::newRow("used advance, paid") << "used advance, paid"
                                        << "Abschlagsrechnung · Bezahlt" << qint64(0) << false << false;
    QTest::newRow("used advance, partly paid, past due")
        << "used advance, partly paid"
        << "Abschlagsrechnung · Bezahlt" << qint64(0) << false << false;
    QTest::newRow("used advance through advance_id, unpaid")
        << "used advance, unpaid"
        << "Abschlagsrechnung · Bezahlt" << qint64(0) << false << false;
}

void TestInvoiceListStates::sameAnswerAsOpenItems()
{
    QFETCH(QString, invoice);
    QFETCH(QString, state);
    QFETCH(qint64, open);
    QFETCH(bool, listedOpen);
    QFETCH(bool, overdue);
    const qint64 id = m_ids.value(invoice);
    // An unknown name gives 0 from the map and stops here, before it could pass as an invoice that
    // is rightly not listed.
    QVERIFY(id > 0);

    const InvoiceListRow *row = rowOf(m_all, id);
    QVERIFY(row);
    QCOMPARE(row->stateText, state);
    QCOMPARE(row->openCents, open);
    QCOMPARE(row->open, listedOpen);
    QCOMPARE(row->overdue, overdue);

    const OpenItem *item = nullptr;
    for (const OpenItem &candidate : m_openItems)
        if (candidate.invoiceId == id)
            item = &candidate;
    // Being absent is checked as well: an invoice that is not open must not turn up among the open
    // items.
    QCOMPARE(item != nullptr, listedOpen);
    if (item) {
        QCOMPARE(item->openCents, row->openCents);
        QCOMPARE(item->grossCents, row->grossCents);
        QCOMPARE(item->overdue, overdue);
    }

    // Each filter must show the invoice exactly when the matching flag is set. The number of rows
    // read must be the same as without a filter, so readRows is not the number of rows a filter
    // leaves.
    for (int filter : {InvoiceListFilter::Open, InvoiceListFilter::Overdue}) {
        InvoiceListResult filtered;
        QString error;
        QVERIFY2(loadInvoiceList(m_db, QString(), filter, kToday, &filtered, &error), qPrintable(error));
        QCOMPARE(rowOf(filtered, id) != nullptr, filter == InvoiceListFilter::Open ? listedOpen : overdue);
        QCOMPARE(filtered.readRows, m_all.readRows);
    }
}

// One row a line (number or draft code, state, gross, open), the page's footer last.
void TestInvoiceListStates::probePrintsTheList()
{
    if (!QFileInfo(tlprobe()).isExecutable())
        QSKIP("tlprobe is not built beside the tests");
    // The last line that init-db prints is used below as the path of the database file.
    const ProbeRun init = runProbe({QStringLiteral("init-db")});
    QCOMPARE(init.code, 0);
    QVERIFY(!init.lines.isEmpty());
    {
        // The block ends the life of this handle before removeDatabase is called; Qt warns about a
        // connection still in use when a copy is left.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe_db"));
        db.setDatabaseName(init.lines.last());
        QVERIFY(db.open());
        addStates(db);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe_db"));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe_read"));
    db.setDatabaseName(init.lines.last());
    QVERIFY(db.open());

    // One request in two forms: as arguments for the program and as search and filter for the
    // direct call.
    struct Case
    {
        QStringList arguments;
        QString search;
        int filter;
    };
    // These pairs also tie the filter numbers of the command line to the enum: 2 has to mean Paid
    // and 4 Drafts.
    const QList<Case> cases{
        {{}, QString(), InvoiceListFilter::All},
        {{QStringLiteral("Teil")}, QStringLiteral("Teil"), InvoiceListFilter::All},
        {{QStringLiteral("--filter"), QStringLiteral("2")}, QString(), InvoiceListFilter::Paid},
        {{QStringLiteral("ENTW"), QStringLiteral("--filter"), QStringLiteral("4")},
         QStringLiteral("ENTW"),
         InvoiceListFilter::Drafts}};
    for (const Case &c : cases) {
        const ProbeRun run = runProbe(QStringList{QStringLiteral("invoice-list")} + c.arguments);
        QCOMPARE(run.code, 0);
        InvoiceListResult list;
        QString error;
        // The current date and not kToday, since the program is given no day to work with.
        QVERIFY2(loadInvoiceList(db, c.search, c.filter, QDate::currentDate(), &list, &error),
                 qPrintable(error));
        QStringList expected;
        // Four fields parted by tabs. The open amount of a draft is printed as a dash, although
        // its row does hold an amount.
        for (const InvoiceListRow &row : list.rows)
            expected << QStringList{row.shownNumber(), row.stateText, formatCentsDe(row.grossCents),
                                    row.issued ? formatCentsDe(row.openCents) : QStringLiteral("—")}
                            .join(QLatin1Char('\t'));
        expected << list.footerText();
        QCOMPARE(run.lines, expected);
    }
    // A filter number of 5 and a second search word must both end with an exit code other than 0.
    QVERIFY(
        runProbe({QStringLiteral("invoice-list"), QStringLiteral("--filter"), QStringLiteral("5")}).code !=
        0);
    QVERIFY(runProbe({QStringLiteral("invoice-list"), QStringLiteral("a"), QStringLiteral("b")}).code != 0);
    db.close();
}

// The include below brings in the moc output, which a Q_OBJECT class declared in a .cpp file needs
// in order to link.
TL_TEST_MAIN(TestInvoiceListStates)
#include "tst_invoice_list_states.moc"
