/*
 * Checks that invoice sums restricted to a list of ids, and the list page built on them, agree
 * with sums computed over a whole database. One setup fills a shared database with special
 * invoices and 1000 newer fillers, takes the full gross and paid sums as reference, and builds one
 * page that the widget tests drive in turn. Further tests cover a failing read, the debounced
 * search field and the search index, which is compared with a plain pattern query. Setup must run
 * first, and the tests that compare sums rely on the invoices staying as setup left them.
 */
#include "core/ui/search_debounce.h"
#include "core/value_helpers.h"
#include "payments/invoice_list.h"
#include "payments/payment_schema.h"
#include "sales/invoice_records.h"
#include "sales/invoice_search.h"
#include "sales/invoice_totals.h"
#include "sales/ui/invoice_manager_widget.h"
#include "tests/sales/invoice_fixture.h"
#include "tests/support/row_trace.h"
#include "tests/support/test_env.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include <memory>

using namespace InvoiceFixture;

// The list reads sums only for the invoices it shows; what it shows must equal the sums over
// the whole database. Special cases sit below 1000 newer fillers, so an empty search hides them
// and a search for them hides the fillers.
class TestInvoiceListLarge : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before the other slots and then runs those in declaration order, so the
    // tests below can rely on the members being filled.
    void initTestCase();
    void restrictedSums_data();
    void restrictedSums();
    void failedReadIsNotZero();
    void listMatchesFullComputation_data();
    void listMatchesFullComputation();
    void keystrokesRunOneReload();
    // Stands last because it writes to the shared database. A draft left behind would be newer
    // than the fillers and push the oldest one out of the 1000 rows the list tests expect.
    void searchIndexFindsThePlainRows();

private:
    // Declared before the page, so the page, which works on this connection, is destroyed first.
    QSqlDatabase m_db;
    // In creation order, oldest first, which is the reverse of the order the list shows.
    QList<qint64> m_specialIds;
    // Reference gross sums in cents by invoice id, read once after the last insert. They include
    // drafts and are negative for a cancellation document.
    QMap<qint64, qint64> m_fullGross;
    QMap<qint64, qint64> m_fullPaid;
    // Shared by the widget tests, so filter and search text carry over from one to the next. Each
    // test therefore sets both before it looks at the table.
    std::unique_ptr<InvoiceManagerWidget> m_page;
};

void TestInvoiceListLarge::initTestCase()
{
    m_db = freshDatabase(QStringLiteral("sums"));
    const QDate today = QDate::currentDate();
    // Dates are relative to today, so the invoice due at -3 stays overdue and those due at 10 stay
    // open on whatever day the test runs.
    const auto iso = [&](int days) { return today.addDays(days).toString(Qt::ISODate); };
    const qint64 partner = addPartner(m_db, QStringLiteral("Stammkunde"));
    int number = 0;
    auto draft = [&](const QString &customer, int dueDays, const QString &kind = QStringLiteral("Rechnung")) {
        const qint64 id = addDraft(m_db, QStringLiteral("ENTW-%1").arg(++number, 6, 10, QLatin1Char('0')),
                                   partner, kind, iso(dueDays), customer);
        m_specialIds << id;
        return id;
    };
    // Takes the number of the latest draft, so an invoice has to be issued before the next draft
    // is created. Otherwise two invoices could end up with the same number.
    auto issueNext = [&](qint64 id) {
        issue(m_db, id, QStringLiteral("RE-2026-%1").arg(number, 6, 10, QLatin1Char('0')));
    };
    // Attaches the reversal to the newest payment in the table, whichever invoice that belongs to.
    // It must directly follow the payment it reverses.
    auto reverse = [&](qint64 id, qint64 cents) {
        mustExec(
            m_db,
            QStringLiteral("INSERT INTO tl_payment_reversals(original_payment_id,invoice_id,payment_date,"
                           "amount_cents,reason) VALUES((SELECT MAX(id) FROM tl_invoice_payments),?,?,?,"
                           "'Fehlbuchung')"),
            {id, iso(0), cents});
    };

    qint64 id = draft(QStringLiteral("Spezial Bezahlt"), 10);
    addLine(m_db, id, 1, 10000);
    // 2.5 times 2500 is 6250, less 10 percent is 5625, and 7 percent VAT on that is 393.75,
    // rounded to 394. With 11900 from the first line the gross is 17919, exactly what is paid
    // below.
    addLine(m_db, id, 2, 2500, 2.5, 700, 1000); // 5625 net, 394 VAT
    issueNext(id);
    pay(m_db, id, 17919);

    id = draft(QStringLiteral("Spezial Teilzahlung"), 10);
    addLine(m_db, id, 1, 10000);
    issueNext(id);
    pay(m_db, id, 5000);

    id = draft(QStringLiteral("Spezial Gegenbuchung"), 10);
    addLine(m_db, id, 1, 10000);
    issueNext(id);
    pay(m_db, id, 11900);
    reverse(id, 11900);

    // Kept in its own variable because the final invoice below refers to it by id.
    const qint64 advance = draft(QStringLiteral("Spezial Abschlag"), 10, QStringLiteral("Abschlagsrechnung"));
    addLine(m_db, advance, 1, 10000);
    issueNext(advance);
    pay(m_db, advance, 11900);

    id = draft(QStringLiteral("Spezial Schluss"), 10, QStringLiteral("Schlussrechnung"));
    addLine(m_db, id, 1, 30000);
    // The amount is entered as positive but counts against the invoice: 35700 gross for the first
    // line less 11900 for the advance leaves the 23800 expected in the list.
    addLine(m_db, id, 2, 10000, 1.0, 1900, 0, QStringLiteral("v59_abschlag"));
    mustExec(m_db, QStringLiteral("INSERT INTO tl_invoice_final_advances(advance_id,final_id) VALUES(?,?)"),
             {advance, id});
    issueNext(id);

    const qint64 cancelled = draft(QStringLiteral("Spezial Storniert"), 10);
    addLine(m_db, cancelled, 1, 10000);
    issueNext(cancelled);
    id = draft(QStringLiteral("Spezial Storno"), 0, QStringLiteral("Stornorechnung"));
    // Also entered as positive. The line's source marks it as a cancellation, which is why the
    // list is expected to show -11900.
    addLine(m_db, id, 1, 10000, 1.0, 1900, 0, QStringLiteral("v59_storno"));
    mustExec(m_db, QStringLiteral("UPDATE tl_invoices SET cancels_id=? WHERE id=?"), {cancelled, id});
    issueNext(id);

    id = draft(QStringLiteral("Spezial Entwurf"), 10);
    addLine(m_db, id, 1, 5000);

    id = draft(QStringLiteral("Spezial Überfällig"), -3);
    addLine(m_db, id, 1, 10000);
    issueNext(id);

    // 1000 newer fillers, every third one paid.
    QVERIFY(m_db.transaction());
    // Every fourth filler is taxed at 7 percent instead of 19, and the quantity of 1.5 gives odd
    // prices half cents, as in 1001 times 1.5 = 1501.5, so rounding is part of the comparison.
    for (int n = 1; n <= 1000; ++n) {
        const qint64 filler =
            addDraft(m_db, QStringLiteral("ENTW-F%1").arg(n, 6, 10, QLatin1Char('0')), partner,
                     QStringLiteral("Rechnung"), iso(20), QStringLiteral("Füll %1").arg(n));
        addLine(m_db, filler, 1, 1000 + n, 1.5, n % 4 ? 1900 : 700);
        issue(m_db, filler, QStringLiteral("RE-2026-F%1").arg(n, 6, 10, QLatin1Char('0')));
        // This hits 333 of the 1000. The payment far exceeds the largest net amount of 3000 cents,
        // so these fillers are overpaid and their open amount is negative.
        if (n % 3 == 0)
            pay(m_db, filler, 1000000);
    }
    QVERIFY(m_db.commit());

    // The reference must be read after the commit and before the tests, since later comparisons
    // look up both maps by id.
    QString error;
    QVERIFY2(invoiceGrossTotals(m_db, m_fullGross, &error), qPrintable(error));
    QVERIFY2(paidCentsByInvoice(m_db, m_fullPaid, &error), qPrintable(error));
    m_page = std::make_unique<InvoiceManagerWidget>(m_db);
}

void TestInvoiceListLarge::restrictedSums_data()
{
    QTest::addColumn<QString>("subset");
    QTest::newRow("special cases") << "special";
    QTest::newRow("everything") << "all";
    QTest::newRow("nothing") << "none";
    QTest::newRow("unknown id") << "unknown";
}

void TestInvoiceListLarge::restrictedSums()
{
    QFETCH(QString, subset);
    QList<qint64> ids;
    if (subset == QLatin1String("special"))
        ids = m_specialIds;
    else if (subset == QLatin1String("all"))
        ids = m_fullGross.keys();
    else if (subset == QLatin1String("unknown"))
        ids = {987654321};
    // The two maps start empty, so an id without a result has to be missing from them. For the
    // unknown id and for the empty list both must stay empty.
    QMap<qint64, qint64> gross;
    QMap<qint64, qint64> paid;
    QString error;
    QVERIFY2(invoiceGrossTotalsFor(m_db, ids, gross, &error), qPrintable(error));
    QVERIFY2(paidCentsForInvoices(m_db, ids, paid, &error), qPrintable(error));
    QMap<qint64, qint64> expectedGross;
    QMap<qint64, qint64> expectedPaid;
    // Copies a key only where the full computation has one. Using value() alone would insert 0 and
    // hide the difference between no entry and a sum of zero.
    for (qint64 id : ids) {
        if (m_fullGross.contains(id))
            expectedGross.insert(id, m_fullGross.value(id));
        if (m_fullPaid.contains(id))
            expectedPaid.insert(id, m_fullPaid.value(id));
    }
    QCOMPARE(gross, expectedGross);
    QCOMPARE(paid, expectedPaid);
}

void TestInvoiceListLarge::failedReadIsNotZero()
{
    // Uses a database of its own, because dropping the table and the view would ruin the shared
    // one for the tests that follow.
    QSqlDatabase db = freshDatabase(QStringLiteral("sums_broken"));
    mustExec(db, QStringLiteral("DROP TABLE tl_payment_reversals"));
    mustExec(db, QStringLiteral("DROP VIEW tl_invoice_amount_lines"));
    // Filled beforehand so that the empty map afterwards proves the failing call cleared it. A
    // stale or zero sum could be taken for a real amount.
    QMap<qint64, qint64> sums{{1, 1}};
    QString error;
    QVERIFY(!paidCentsForInvoices(db, {1}, sums, &error));
    QVERIFY2(error.contains(QStringLiteral("tl_payment_reversals")), qPrintable(error));
    QVERIFY(sums.isEmpty());
    sums = {{1, 1}};
    QVERIFY(!invoiceGrossTotalsFor(db, {1}, sums, &error));
    QVERIFY2(error.contains(QStringLiteral("tl_invoice_amount_lines")), qPrintable(error));
    QVERIFY(sums.isEmpty());
}

void TestInvoiceListLarge::listMatchesFullComputation_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("filter");
    QTest::addColumn<int>("rows");
    // "customer|state|gross cents|open cents" of the special rows shown, newest first ("-": none).
    QTest::addColumn<QStringList>("special");
    const QString overdue = QStringLiteral("Spezial Überfällig|Überfällig|11900|11900");
    const QString draft = QStringLiteral("Spezial Entwurf|Entwurf|5950|-");
    const QString storno = QStringLiteral("Spezial Storno|Stornorechnung|-11900|0");
    const QString cancelled = QStringLiteral("Spezial Storniert|Storniert|11900|0");
    const QString final = QStringLiteral("Spezial Schluss|Schlussrechnung · Offen|23800|23800");
    const QString advance = QStringLiteral("Spezial Abschlag|Abschlagsrechnung · Bezahlt|11900|0");
    const QString reversed = QStringLiteral("Spezial Gegenbuchung|Offen|11900|11900");
    const QString partly = QStringLiteral("Spezial Teilzahlung|Teilbezahlt|11900|6900");
    const QString paid = QStringLiteral("Spezial Bezahlt|Bezahlt|17919|0");
    QTest::newRow("special, all") << "Spezial" << 0 << 9
                                  << QStringList{overdue, draft,    storno, cancelled, final,
                                                 advance, reversed, partly, paid};
    // Drafts, cancelled invoices and cancellation documents do not count as open items, which
    // leaves four of the nine.
    QTest::newRow("special, open items")
        << "Spezial" << 1 << 4 << QStringList{overdue, final, reversed, partly};
    QTest::newRow("special, paid") << "Spezial" << 2 << 2 << QStringList{advance, paid};
    QTest::newRow("special, overdue") << "Spezial" << 3 << 1 << QStringList{overdue};
    QTest::newRow("special, drafts") << "Spezial" << 4 << 1 << QStringList{draft};
    QTest::newRow("fillers hide the special cases") << "" << 0 << 1000 << QStringList{};
    // The limit of 1000 applies before the filter: 1000 less 333 paid gives 667. Were the filter
    // applied first, the four open special invoices would show up as well.
    QTest::newRow("fillers, open items") << "" << 1 << 667 << QStringList{};
    QTest::newRow("fillers, paid") << "" << 2 << 333 << QStringList{};
    // Matches 99 and 990 to 999, hence 11 rows.
    QTest::newRow("a few fillers") << "Füll 99" << 0 << 11 << QStringList{};
}

void TestInvoiceListLarge::listMatchesFullComputation()
{
    QFETCH(QString, search);
    QFETCH(int, filter);
    QFETCH(int, rows);
    QFETCH(QStringList, special);
    m_page->filterCombo()->setCurrentIndex(filter);
    TlTest::searchFor(m_page->searchField(), search);
    QTableWidget *table = m_page->invoiceTable();
    QCOMPARE(table->rowCount(), rows);
    QCOMPARE(m_page->footerLabel()->text(),
             QStringLiteral("%1 Belege angezeigt (max. 1.000 vor Filter)").arg(rows));

    QStringList shownSpecial;
    for (int row = 0; row < table->rowCount(); ++row) {
        const qint64 id = table->item(row, 0)->data(InvoiceListRole::Id).toLongLong();
        const bool issued = table->item(row, 0)->data(InvoiceListRole::Issued).toBool();
        const QString state = table->item(row, 4)->text();
        // Only the exact texts count. A state with a prefix, such as "Schlussrechnung · Offen",
        // still has its open amount computed from the sums.
        const bool cancellation =
            state == QLatin1String("Storniert") || state == QLatin1String("Stornorechnung");
        const qint64 gross = m_fullGross.value(id);
        // value() yields 0 for an invoice without payments, so its whole gross is open. For the
        // part payment this is 11900 - 5000 = 6900.
        const qint64 open = cancellation ? 0 : gross - m_fullPaid.value(id);
        QCOMPARE(table->item(row, 7)->text(), formatCentsDe(gross));
        // A draft shows a dash although the role checked next still holds its full gross, 5950 for
        // the special draft.
        QCOMPARE(table->item(row, 8)->text(), issued ? formatCentsDe(open) : QStringLiteral("—"));
        QCOMPARE(table->item(row, 0)->data(InvoiceListRole::OpenCents).toLongLong(), open);
        if (m_specialIds.contains(id))
            shownSpecial << QStringLiteral("%1|%2|%3|%4")
                                .arg(table->item(row, 3)->text(), state, QString::number(gross),
                                     issued ? QString::number(open) : QStringLiteral("-"));
    }
    QCOMPARE(shownSpecial, special);
}

void TestInvoiceListLarge::keystrokesRunOneReload()
{
    m_page->filterCombo()->setCurrentIndex(0);
    TlTest::searchFor(m_page->searchField(), QString());
    QTableWidget *table = m_page->invoiceTable();
    QCOMPARE(table->rowCount(), 1000);
    // Every reload empties the table and sets its row count once.
    int reloads = 0;
    // Connected after the first search has settled, so that reload is not counted.
    connect(table->model(), &QAbstractItemModel::rowsInserted, this, [&reloads] { ++reloads; });
    QTest::keyClicks(m_page->searchField(), QStringLiteral("Spezial St"));
    // Checked directly after typing: the ten keystrokes must not have touched the table yet.
    QCOMPARE(reloads, 0);
    QCOMPARE(table->rowCount(), 1000);
    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 2, 60000);
    // Waits on after the expected rows have appeared, so a late second reload would still be
    // counted.
    QTest::qWait(2 * TlSearchDebounce::kDelayMs);
    QCOMPARE(reloads, 1);
    QCOMPARE(table->item(0, 3)->text(), QStringLiteral("Spezial Storno"));
    QCOMPARE(table->item(1, 3)->text(), QStringLiteral("Spezial Storniert"));
    QCOMPARE(m_page->footerLabel()->text(), QStringLiteral("2 Belege angezeigt (max. 1.000 vor Filter)"));
}

void TestInvoiceListLarge::searchIndexFindsThePlainRows()
{
    QVERIFY(invoiceSearchIndexUsable(m_db));
    // The reference for the search: the list statement with the trimmed text as a contains
    // pattern, bound to its three placeholders.
    const auto plainIds = [this](const QString &text) {
        QSqlQuery query(m_db);
        query.prepare(invoiceListStatement());
        const QString pattern = QLatin1Char('%') + text.trimmed() + QLatin1Char('%');
        for (int i = 0; i < 3; ++i)
            query.addBindValue(pattern);
        QList<qint64> ids;
        if (query.exec())
            while (query.next())
                ids << query.value(0).toLongLong();
        return ids;
    };
    // Runs the real list loading and reports its work through steps. The trace is created just
    // before the load so that it covers only that.
    const auto listedIds = [this](const QString &text, qint64 *steps) {
        InvoiceListResult result;
        RowTrace trace(m_db);
        if (!loadInvoiceList(m_db, text, InvoiceListFilter::All, QDate::currentDate(), &result))
            qFatal("list failed");
        *steps = trace.steps();
        QList<qint64> ids;
        for (const InvoiceListRow &row : result.rows)
            ids << row.id;
        return ids;
    };
    // The number prefix RE-2026-F0005 fits fillers 500 to 599, and the underscore in "F_ll 1"
    // stands for any one character, as it does in the plain query.
    qint64 steps = 0;
    // Through the index and past it (short, wildcards), any case, numbers, codes and nothing.
    for (const QString &text :
         {QStringLiteral("spezial"), QStringLiteral("  Füll 99 "), QStringLiteral("RE-2026-F0005"),
          QStringLiteral("entw-f0001"), QStringLiteral("üll"), QStringLiteral("Fü"), QStringLiteral("F_ll 1"),
          QStringLiteral("gibt es nicht"), QStringLiteral("Füll 1000")})
        QCOMPARE(listedIds(text, &steps), plainIds(text));
    // A text no invoice holds reads no invoice: its work is that of an empty list.
    listedIds(QStringLiteral("gibt es nicht"), &steps);
    qint64 empty = 0;
    {
        QSqlDatabase db = freshDatabase(QStringLiteral("search_empty"));
        InvoiceListResult result;
        RowTrace trace(db);
        QVERIFY(loadInvoiceList(db, QStringLiteral("gibt es nicht"), InvoiceListFilter::All,
                                QDate::currentDate(), &result));
        empty = trace.steps();
    }
    // Compares counted work instead of time, so the speed of the machine does not matter. Reading
    // the thousand invoices would go far beyond twice the work of an empty list.
    QVERIFY2(steps < empty * 2, qPrintable(QStringLiteral("%1 %2").arg(steps).arg(empty)));

    // Kept in step: a new draft, its issue with a number, a renamed customer, a deleted draft.
    const qint64 id = addDraft(m_db, QStringLiteral("ENTW-SUCHE"), 0, QStringLiteral("Rechnung"),
                               QStringLiteral("2026-12-31"), QStringLiteral("Zebra Zimmerei"));
    QCOMPARE(listedIds(QStringLiteral("zebra"), &steps), QList<qint64>{id});
    mustExec(m_db, QStringLiteral("UPDATE tl_invoices SET customer_name='Yak Yachtbau' WHERE id=?"), {id});
    // The old name must vanish as well: an index that only added the new one would still find the
    // invoice here.
    QVERIFY(listedIds(QStringLiteral("zebra"), &steps).isEmpty());
    QCOMPARE(listedIds(QStringLiteral("Yachtbau"), &steps), QList<qint64>{id});
    mustExec(m_db, QStringLiteral("DELETE FROM tl_invoices WHERE id=?"), {id});
    QVERIFY(listedIds(QStringLiteral("Yachtbau"), &steps).isEmpty());
    // The plain query agrees that the invoice is gone, so the empty result above matches the table
    // itself.
    QCOMPARE(plainIds(QStringLiteral("Yachtbau")), QList<qint64>());
}

// The class with Q_OBJECT is defined in this source file, so the moc include has to follow it
// here.
TL_TEST_MAIN(TestInvoiceListLarge)
#include "tst_invoice_list_large.moc"
