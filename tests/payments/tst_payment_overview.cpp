/*
 * Checks the payments page from the stored rows up to the window: what the journal lists and sums,
 * how search and filter narrow it, how it is read in blocks, which dialogs and files its buttons
 * open, and when a visit reads the database again. Payments and counter-bookings are written
 * straight into their tables by book() and reverse(), so the page under test has to pick them up
 * by itself. Many tests start from addJournal(), whose amounts are behind the expected sums. The
 * tests of single features build the widget alone on m_db, while those about visits run a whole
 * MainWindow and book through the window's own connection.
 */
#include "app/main_window.h"
#include "core/prompt.h"
#include "payments/open_items.h"
#include "payments/payment_journal.h"
#include "payments/ui/open_items_dialog.h"
#include "payments/ui/payment_manager_dialog.h"
#include "payments/ui/payment_overview_widget.h"
#include "tests/payments/payment_fixture.h"
#include "tests/support/row_trace.h"
#include "tests/support/test_env.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QUrl>

using namespace PaymentFixture;

namespace {

// Makes a draft with one line and issues it under the given number. The default net of 1.000,00 €
// comes to 1.190,00 € gross, the 119000 cents that actionsOpenTheirDialogs() expects.
qint64 issuedInvoice(QSqlDatabase db, const QString &number, const QString &customer,
                     qint64 netCents = 100000)
{
    // Static, so draft codes go on counting across all tests of the run: ENTW-101, ENTW-102 and so
    // on.
    static int code = 100;
    const qint64 id = addDraft(db, QStringLiteral("ENTW-%1").arg(++code), 0, QStringLiteral("Rechnung"),
                               QStringLiteral("2026-12-31"), customer);
    addLine(db, id, 1, netCents);
    issue(db, id, number);
    return id;
}

// Returns the id of the new payment, which reverse() needs as the original. lastId() has to follow
// the insert directly on the same connection.
qint64 book(QSqlDatabase db, qint64 invoiceId, qint64 cents, const QString &date, const QString &method,
            const QString &reference = QString())
{
    mustExec(db,
             QStringLiteral("INSERT INTO tl_invoice_payments(invoice_id,payment_date,amount_cents,method,"
                            "reference) VALUES(?,?,?,?,?)"),
             {invoiceId, date, cents, method, reference.isNull() ? QStringLiteral("") : reference});
    return lastId(db);
}

// The amount is passed and stored as a positive number. The minus sign appears only in the
// journal, where 5000 cents here become "-50,00 €".
void reverse(QSqlDatabase db, qint64 paymentId, qint64 invoiceId, qint64 cents, const QString &date,
             const QString &reason)
{
    mustExec(db,
             QStringLiteral("INSERT INTO tl_payment_reversals(original_payment_id,invoice_id,payment_date,"
                            "amount_cents,reason) VALUES(?,?,?,?,?)"),
             {paymentId, invoiceId, date, cents, reason});
}

// Reads the first six columns only; the seventh holds the creation time, which differs from run to
// run. A cell without an item counts as empty text.
QStringList rowTexts(QTableWidget *table, int row)
{
    QStringList cells;
    for (int column = 0; column < 6; ++column)
        cells << (table->item(row, column) ? table->item(row, column)->text() : QString());
    return cells;
}

// The main window shown at 1280x800, and its payments page.
bool showWindow(MainWindow &window, TlPaymentOverviewWidget **page)
{
    // The size is set before the window is shown, so the page is laid out at that size from the
    // start. The result is false if the window is not exposed in time or has no such page, and
    // callers must check it before they use the pointer.
    window.resize(1280, 800);
    window.show();
    *page = window.findChild<TlPaymentOverviewWidget *>(QStringLiteral("tolvanis_payment_overview"));
    return QTest::qWaitForWindowExposed(&window) && *page;
}

// The first line holds count and sum. Hints about an empty result come on later lines and would
// get in the way of an exact comparison.
QString firstFooterLine(TlPaymentOverviewWidget &page)
{
    return page.footerLabel()->text().section(QLatin1Char('\n'), 0, 0);
}

// Sets the current cell as well as the selection, as a user's click on a row does.
void selectRow(QTableWidget *table, int row)
{
    table->setCurrentCell(row, 0);
    table->selectRow(row);
}

} // namespace

// Each test gets its own database from init(). Tests that open a MainWindow bring a further
// database file, because the window opens its database by name.
class TestPaymentOverview : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void emptyDatabase();
    void journalRowsAndSum();
    void searchAndFilter_data();
    void searchAndFilter();
    void bookingsWithoutInvoice();
    void journalArrivesInBlocks();
    void journalBlocks_data();
    void journalBlocks();
    void showingResetsTheFilter();
    void actionsNeedAMarkedRow();
    void actionsOpenTheirDialogs();
    void storedReminder();
    void mainWindowRow();
    void visitReloadsOnceAndOnlyAfterChanges();
    void visitWithAFilterReadsOnce();
    void failedReadIsTriedAgainOnTheNextVisit();

private:
    // The fixture of the journal tests: three invoices, five bookings, one counter-booking.
    void addJournal();

    // Connection of the current test; the page is given only its name and looks the connection up.
    QSqlDatabase m_db;
    int m_round = 0;
    // Invoice ids filled in by addJournal(); without that call they hold no valid invoice.
    qint64 m_lange = 0;
    qint64 m_dach = 0;
};

// The reminders folder lies outside the database, so it is removed separately; storedReminder()
// relies on finding none.
void TestPaymentOverview::init()
{
    m_db = freshDatabase(QStringLiteral("payment_overview_%1").arg(++m_round));
    TlTest::resetPrompts();
    QDir(remindersFolder()).removeRecursively();
}

void TestPaymentOverview::addJournal()
{
    // The signed amounts are 400,00 + 50,00 - 50,00 + 25,00 + 10,00 = 435,00 €. Of these, 410,00 €
    // belong to Lange and 25,00 € to Dach. Changing an amount here changes the expected sums in
    // searchAndFilter_data() too.
    m_lange = issuedInvoice(m_db, QStringLiteral("RE-2026-0142"), QStringLiteral("Bäckerei Lange"));
    m_dach = issuedInvoice(m_db, QStringLiteral("RE-2026-0143"), QStringLiteral("Carla Dach"));
    book(m_db, m_lange, 40000, QStringLiteral("2026-11-20"), QStringLiteral("Überweisung"),
         QStringLiteral("Abschlag Nov"));
    const qint64 cash = book(m_db, m_dach, 5000, QStringLiteral("2026-11-21"), QStringLiteral("Bar"));
    reverse(m_db, cash, m_dach, 5000, QStringLiteral("2026-11-22"), QStringLiteral("Doppelt erfasst"));
    // Has the same date as the cash payment but is booked after it, which gives the journal a tie
    // to settle by id.
    book(m_db, m_dach, 2500, QStringLiteral("2026-11-21"), QStringLiteral("Karte"), QStringLiteral("EC 7_1"));
    // Booked last but dated first, so a journal sorted by order of entry would be noticed.
    book(m_db, m_lange, 1000, QStringLiteral("2026-10-01"), QStringLiteral("Sonstiges"),
         QStringLiteral("Skonto"));
}

// With nothing stored the footer has a second line naming the database file, so that a user who
// opened the wrong file can tell. It differs from the hint for a search without hits, which
// searchAndFilter() checks.
void TestPaymentOverview::emptyDatabase()
{
    TlPaymentOverviewWidget page(m_db.connectionName());
    QCOMPARE(page.journalTable()->rowCount(), 0);
    const QStringList lines = page.footerLabel()->text().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), QStringLiteral("0 von 0 gespeicherten Zahlungseingängen angezeigt   |   "
                                         "Summe der Anzeige: 0,00 €"));
    QVERIFY(lines.at(1).startsWith(QStringLiteral("In dieser Datenbank sind noch keine Zahlungseingänge")));
    QVERIFY(lines.at(1).endsWith(QStringLiteral("Datenbank: ") + m_db.databaseName()));
}

void TestPaymentOverview::journalRowsAndSum()
{
    addJournal();
    TlPaymentOverviewWidget page(m_db.connectionName());
    QTableWidget *table = page.journalTable();
    // Four payments and one counter-booking, each a row of its own; the reversed payment stays
    // listed.
    QCOMPARE(table->rowCount(), 5);
    // Newest first; on the same day the later booking first.
    QCOMPARE(rowTexts(table, 0), QStringList({"22.11.2026", "RE-2026-0143", "Carla Dach", "-50,00 €",
                                              "Gegenbuchung", "Doppelt erfasst"}));
    QCOMPARE(rowTexts(table, 1),
             QStringList({"21.11.2026", "RE-2026-0143", "Carla Dach", "25,00 €", "Karte", "EC 7_1"}));
    QCOMPARE(rowTexts(table, 2),
             QStringList({"21.11.2026", "RE-2026-0143", "Carla Dach", "50,00 €", "Bar", ""}));
    QCOMPARE(rowTexts(table, 3), QStringList({"20.11.2026", "RE-2026-0142", "Bäckerei Lange", "400,00 €",
                                              "Überweisung", "Abschlag Nov"}));
    // The first column carries the invoice id, not the id of the booking.
    QCOMPARE(table->item(3, 0)->data(Qt::UserRole).toLongLong(), m_lange);
    QCOMPARE(table->item(0, 0)->data(Qt::UserRole).toLongLong(), m_dach);
    QVERIFY(!table->item(0, 6)->text().isEmpty()); // created_at as stored
    QCOMPARE(table->item(0, 3)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
    // The counter-booking enters the sum with its minus sign, so the reversed 50,00 € cancel out.
    QCOMPARE(page.footerLabel()->text(),
             QStringLiteral("5 von 5 gespeicherten Zahlungseingängen angezeigt   |   "
                            "Summe der Anzeige: 435,00 €"));
}

// Each row gives the hits among the five bookings of addJournal() and their signed sum. "carla",
// for instance, finds 50,00 - 50,00 + 25,00 = 25,00 €.
void TestPaymentOverview::searchAndFilter_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("sum");

    QTest::newRow("all") << ""
                         << "Alle Zahlungen" << 5 << "435,00 €";
    QTest::newRow("invoice number") << "0142"
                                    << "Alle Zahlungen" << 2 << "410,00 €";
    QTest::newRow("customer other case") << "carla"
                                         << "Alle Zahlungen" << 3 << "25,00 €";
    QTest::newRow("trimmed") << "  Lange "
                             << "Alle Zahlungen" << 2 << "410,00 €";
    QTest::newRow("reference") << "skonto"
                               << "Alle Zahlungen" << 1 << "10,00 €";
    QTest::newRow("reason of counter-booking") << "doppelt"
                                               << "Alle Zahlungen" << 1 << "-50,00 €";
    // The Ü is a capital in the stored text as well, so only the plain letters after it differ in
    // case.
    QTest::newRow("method text") << "ÜBERW"
                                 << "Alle Zahlungen" << 1 << "400,00 €";
    QTest::newRow("underscore matches one character") << "EC 7_1"
                                                      << "Alle Zahlungen" << 1 << "25,00 €";
    // The draft code stands in none of the visible columns, yet it finds the bookings of both
    // invoices.
    QTest::newRow("draft code") << "ENTW-"
                                << "Alle Zahlungen" << 5 << "435,00 €";
    QTest::newRow("counter-bookings only") << ""
                                           << "Gegenbuchung" << 1 << "-50,00 €";
    // The counter-booking of the cash payment is listed under its own kind, so "Bar" leaves the
    // 50,00 € payment alone.
    QTest::newRow("cash") << ""
                          << "Bar" << 1 << "50,00 €";
    QTest::newRow("filter and search") << "Lange"
                                       << "Sonstiges" << 1 << "10,00 €";
    QTest::newRow("no match") << "gibt es nicht"
                              << "Alle Zahlungen" << 0 << "0,00 €";
    QTest::newRow("filter excludes the search hits") << "Lange"
                                                     << "Bar" << 0 << "0,00 €";
}

void TestPaymentOverview::searchAndFilter()
{
    QFETCH(QString, search);
    QFETCH(QString, method);
    QFETCH(int, rows);
    QFETCH(QString, sum);
    addJournal();
    TlPaymentOverviewWidget page(m_db.connectionName());
    // Filter and search are set one after the other and must both hold at the end, whichever came
    // first.
    page.methodFilter()->setCurrentText(method);
    TlTest::searchFor(page.searchBox(), search);
    QCOMPARE(page.journalTable()->rowCount(), rows);
    // Only the first number and the sum follow the search; the 5 counts what is stored.
    QCOMPARE(firstFooterLine(page), QStringLiteral("%1 von 5 gespeicherten Zahlungseingängen angezeigt   |   "
                                                   "Summe der Anzeige: %2")
                                        .arg(rows)
                                        .arg(sum));
    const bool hint = page.footerLabel()->text().contains(QStringLiteral(
        "\nDie Datenbank enthält Zahlungen, aber der aktuelle Suchbegriff oder Zahlungsart-Filter "
        "zeigt keine Treffer. Bitte Suche leeren und 'Alle Zahlungen' wählen."));
    // The hint must appear with an empty result and must be absent as soon as one row is shown.
    QCOMPARE(hint, rows == 0);
    if (method != QLatin1String("Alle Zahlungen"))
        for (int row = 0; row < rows; ++row)
            QCOMPARE(page.journalTable()->item(row, 4)->text(), method);
}

// Bookings whose invoice row is gone must stay visible and raise an alarm in the footer instead of
// dropping out of the journal.
void TestPaymentOverview::bookingsWithoutInvoice()
{
    addJournal();
    const qint64 gone = issuedInvoice(m_db, QStringLiteral("RE-2026-0144"), QStringLiteral("Weg GmbH"));
    const qint64 first = book(m_db, gone, 5000, QStringLiteral("2026-12-01"), QStringLiteral("Bar"));
    reverse(m_db, first, gone, 5000, QStringLiteral("2026-12-02"), QStringLiteral("Falsch"));
    book(m_db, gone, 3000, QStringLiteral("2026-12-03"), QStringLiteral("Bar"));
    // Another program removed the invoice row past the guards.
    mustExec(m_db, QStringLiteral("PRAGMA foreign_keys=OFF"));
    mustExec(m_db, QStringLiteral("DROP TRIGGER tl_invoice_lock_delete"));
    mustExec(m_db, QStringLiteral("DELETE FROM tl_invoices WHERE id=?"), {gone});

    TlPaymentOverviewWidget page(m_db.connectionName());
    QTableWidget *table = page.journalTable();
    // The five of addJournal() and three of the removed invoice. These are the only ones dated in
    // December, so they fill the top three rows.
    QCOMPARE(table->rowCount(), 8);
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(table->item(row, 1)->text(), QStringLiteral("Rechnung fehlt"));
        QCOMPARE(table->item(row, 2)->text(), QStringLiteral("Rechnung fehlt"));
    }
    // The two payments count, the counter-booking does not.
    QVERIFY2(page.footerLabel()->text().endsWith(
                 QStringLiteral("   |   ACHTUNG: 2 Zahlungen ohne zugehörige Rechnung!")),
             qPrintable(page.footerLabel()->text()));
    mustExec(m_db, QStringLiteral("PRAGMA foreign_keys=ON"));
}

// A long journal is read piece by piece while the user scrolls, but its footer must be right from
// the first block on.
void TestPaymentOverview::journalArrivesInBlocks()
{
    const qint64 id =
        issuedInvoice(m_db, QStringLiteral("RE-2026-0200"), QStringLiteral("Groß AG"), 10000000);
    // The recursive query writes 10001 payments of one cent, 100,01 € in all, in one statement.
    // They share one date, so the order depends on the id alone: "Nr 10001" comes first and "Nr 1"
    // last.
    mustExec(m_db,
             QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10001) "
                            "INSERT INTO tl_invoice_payments(invoice_id,payment_date,amount_cents,method,"
                            "reference) SELECT ?, '2026-01-05', 1, 'Bar', 'Nr ' || i FROM n"),
             {id});
    TlPaymentOverviewWidget page(m_db.connectionName());
    page.resize(900, 600);
    // The table needs a real size and layout here, as the next block is fetched when the last rows
    // come into view.
    page.show();
    QTableWidget *table = page.journalTable();
    QCOMPARE(table->rowCount(), kPaymentJournalBlock);
    QCOMPARE(table->item(0, 5)->text(), QStringLiteral("Nr 10001"));
    // Every booking counts in the footer, not just the rows read so far.
    QCOMPARE(firstFooterLine(page), QStringLiteral("10001 von 10001 gespeicherten Zahlungseingängen angezeigt"
                                                   "   |   Summe der Anzeige: 100,01 €"));
    // Ctrl+End brings the last rows into view, and with them the next block, until the end.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualItemRect(table->item(0, 1)).center());
    QCOMPARE(table->currentRow(), 0);
    // Starts at 0 so that the loop runs at least once. It ends when a further Ctrl+End adds no
    // row, and the count after it tells whether that really was the end.
    int before = 0;
    while (table->rowCount() != before) {
        before = table->rowCount();
        QTest::keyClick(table, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::processEvents(); // the view scrolls once its layout has run
    }
    QCOMPARE(table->rowCount(), 10001);
    QCOMPARE(table->item(10000, 5)->text(), QStringLiteral("Nr 1"));
}

// Null strings stand for no restriction. With the bookings made in journalBlocks() the four cases
// match 20, 10, 2 and 5 rows, which gives the block boundaries different lists to fall into.
void TestPaymentOverview::journalBlocks_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("method");
    QTest::newRow("everything") << QString() << QString();
    QTest::newRow("one customer") << QStringLiteral("Dach") << QString();
    QTest::newRow("counter-bookings") << QString() << QStringLiteral("Gegenbuchung");
    QTest::newRow("cash of one customer") << QStringLiteral("Lange") << QStringLiteral("Bar");
}

// Reads the journal once in one piece as the reference, then again with each block size, and
// demands the same rows in the same order. This protects the rule that a block begins strictly
// after the key of the last row read.
void TestPaymentOverview::journalBlocks()
{
    QFETCH(QString, search);
    QFETCH(QString, method);
    addJournal();
    // Bookings on few days, and a counter-booking that shares date and id with a payment: the
    // two tables count their ids apart.
    for (int i = 0; i < 12; ++i)
        book(m_db, i % 2 ? m_lange : m_dach, 100 + i, QStringLiteral("2026-12-0%1").arg(1 + i % 3),
             i % 3 ? QStringLiteral("Bar") : QStringLiteral("Karte"));
    const qint64 twin = book(m_db, m_dach, 777, QStringLiteral("2026-12-02"), QStringLiteral("Bar"));
    const qint64 reversed = book(m_db, m_lange, 333, QStringLiteral("2026-11-30"), QStringLiteral("Bar"));
    // The id is given explicitly so that it equals that of the payment above. The counter-booking
    // reverses another payment on the other invoice, so the twins share nothing but date and id.
    mustExec(m_db,
             QStringLiteral("INSERT INTO tl_payment_reversals(id,original_payment_id,invoice_id,payment_date,"
                            "amount_cents,reason) VALUES(?,?,?,'2026-12-02',333,'Zwilling')"),
             {twin, reversed, m_lange});

    PaymentJournalFilter filter;
    filter.search = search;
    filter.method = method;
    // Far above the 20 stored rows, so the whole journal fits in one block and more must be false.
    filter.limit = 1000;
    PaymentJournal whole;
    QString error;
    QVERIFY2(loadPaymentJournal(m_db, filter, &whole, &error), qPrintable(error));
    QVERIFY(!whole.more);
    QCOMPARE(whole.rows.size(), whole.matchCount);
    // Five from addJournal(), the twelve and two payments made above, and one counter-booking. The
    // count ignores search and method, so it is the same for each data row.
    QCOMPARE(whole.storedCount, qint64(5 + 14 + 1));
    qint64 sum = 0;
    QStringList keys;
    for (int i = 0; i < whole.rows.size(); ++i) {
        const PaymentJournalRow &row = whole.rows.at(i);
        sum += row.amountCents;
        keys << QStringLiteral("%1/%2/%3").arg(row.paymentDate).arg(row.bookingId).arg(row.source);
        if (i > 0) {
            const PaymentJournalKey a = whole.rows.at(i - 1).key();
            const PaymentJournalKey b = row.key();
            // The comparison is strict: date, id and source together must fall from row to row.
            // Two equal keys would make it impossible to say where the next block starts.
            QVERIFY2(std::tie(a.paymentDate, a.id, a.source) > std::tie(b.paymentDate, b.id, b.source),
                     qPrintable(keys.join(' ')));
        }
    }
    QCOMPARE(sum, whole.matchSumCents);
    // Checked only without a restriction, because the twins belong to different customers and
    // kinds and no other case lists both. The one with source 1 must stand directly before the one
    // with source 0.
    if (search.isEmpty() && method.isEmpty())
        QVERIFY(keys.indexOf(QStringLiteral("2026-12-02/%1/1").arg(twin)) + 1 ==
                keys.indexOf(QStringLiteral("2026-12-02/%1/0").arg(twin)));

    // Every block size puts the boundary somewhere else, once between the twins; first, next and
    // last blocks together are the whole journal, each row once.
    for (int size = 1; size <= whole.rows.size() + 1; ++size) {
        filter.limit = size;
        PaymentJournal first;
        QVERIFY(loadPaymentJournal(m_db, filter, &first, &error));
        // Count and sum describe all matches and must not shrink with the block size.
        QCOMPARE(first.matchCount, whole.matchCount);
        QCOMPARE(first.matchSumCents, whole.matchSumCents);
        QList<PaymentJournalRow> rows = first.rows;
        bool more = first.more;
        int blocks = 1;
        while (more) {
            QList<PaymentJournalRow> block;
            // The key of the last row marks the position, not a row number, so the next block does
            // not depend on how many rows came before.
            const PaymentJournalKey last = rows.last().key();
            QVERIFY(loadPaymentJournalBlock(m_db, filter, &last, &block, &more, &error));
            QVERIFY(block.size() <= size);
            // When more was true, another row must follow. This also keeps the loop from running
            // forever on empty blocks.
            QVERIFY(!block.isEmpty());
            rows += block;
            ++blocks;
        }
        QStringList paged;
        for (const PaymentJournalRow &row : rows)
            paged << QStringLiteral("%1/%2/%3").arg(row.paymentDate).arg(row.bookingId).arg(row.source);
        QCOMPARE(paged, keys);
        // The division rounds up: 20 rows in blocks of 3 take (20 + 2) / 3 = 7 reads. With blocks
        // of 10 it is 2, so a last block that is exactly full must not announce another one.
        QCOMPARE(blocks, qMax(1, int((whole.rows.size() + size - 1) / size)));
    }
}

// Showing the page again sets the method back to the first entry but keeps the search text, and it
// picks up what was booked while the page was hidden.
void TestPaymentOverview::showingResetsTheFilter()
{
    addJournal();
    TlPaymentOverviewWidget page(m_db.connectionName());
    page.show();
    page.methodFilter()->setCurrentText(QStringLiteral("Bar"));
    TlTest::searchFor(page.searchBox(), QStringLiteral("Dach"));
    QCOMPARE(page.journalTable()->rowCount(), 1);
    page.hide();

    book(m_db, m_dach, 700, QStringLiteral("2026-12-24"), QStringLiteral("Bar"));
    page.show();
    QCOMPARE(page.methodFilter()->currentIndex(), 0);
    QCOMPARE(page.searchBox()->text(), QStringLiteral("Dach"));
    // The three bookings of Dach and the new one. Its date is the latest, so its 7,00 € stand in
    // the first row.
    QCOMPARE(page.journalTable()->rowCount(), 4);
    QCOMPARE(page.journalTable()->item(0, 3)->text(), QStringLiteral("7,00 €"));
}

// The journal has rows but none is marked. Each button must then explain itself in its own words
// and open nothing, which the counter confirms.
void TestPaymentOverview::actionsNeedAMarkedRow()
{
    addJournal();
    TlPaymentOverviewWidget page(m_db.connectionName());
    int dialogs = 0;
    TlPrompt::setDialogHandler([&dialogs](QDialog *) {
        ++dialogs;
        return int(QDialog::Rejected);
    });
    TlTest::buttonByText(&page, QStringLiteral("Rechnung / Zahlungen öffnen"))->click();
    QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Zahlungen"),
                             QStringLiteral("Bitte zuerst eine Zahlung markieren.")));
    TlTest::buttonByText(&page, QStringLiteral("Mahnungs-PDF öffnen"))->click();
    QVERIFY(
        TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Mahnung"),
                         QStringLiteral("Bitte zuerst eine Zahlung zur betreffenden Rechnung markieren.")));
    QCOMPARE(dialogs, 0);
}

// The handler stands in for the user: it notes which dialog was opened and with what content, then
// closes it.
void TestPaymentOverview::actionsOpenTheirDialogs()
{
    addJournal();
    TlPaymentOverviewWidget page(m_db.connectionName());
    QTableWidget *table = page.journalTable();
    selectRow(table, 3); // the 400,00 € on RE-2026-0142

    QStringList seen;
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        if (auto *payments = dynamic_cast<TlPaymentManagerDialog *>(dialog)) {
            seen << QStringLiteral("payments %1").arg(payments->grossCents());
            // A booking made in the dialog shows on the page once it closed.
            book(m_db, m_lange, 100, QStringLiteral("2026-12-30"), QStringLiteral("Bar"));
        } else if (auto *openItems = dynamic_cast<OpenItemsDialog *>(dialog)) {
            seen << QStringLiteral("open items %1").arg(openItems->table()->rowCount());
        }
        // Reports Rejected even after a booking, so the page has to reload whatever result the
        // dialog returns.
        return int(QDialog::Rejected);
    });
    TlTest::buttonByText(&page, QStringLiteral("Rechnung / Zahlungen öffnen"))->click();
    QCOMPARE(seen, QStringList{QStringLiteral("payments 119000")});
    QCOMPARE(table->rowCount(), 6);
    QCOMPARE(table->item(0, 3)->text(), QStringLiteral("1,00 €"));

    selectRow(table, 1);
    // The signal is sent by hand in place of a real double click. Row 1 is now the
    // counter-booking, as the booking made in the first dialog has moved in above it.
    emit table->itemDoubleClicked(table->item(1, 1));
    QCOMPARE(seen.size(), 2);

    TlTest::buttonByText(&page, QStringLiteral("Offene Posten / Erinnerung"))->click();
    // Both invoices are still open: with 1.190,00 € gross each, the payments cover only a part.
    QCOMPARE(seen.last(), QStringLiteral("open items 2"));
}

// The button goes from the marked booking to its invoice number and from there to the stored file.
void TestPaymentOverview::storedReminder()
{
    addJournal();
    TlPaymentOverviewWidget page(m_db.connectionName());
    selectRow(page.journalTable(), 3);
    QPushButton *button = TlTest::buttonByText(&page, QStringLiteral("Mahnungs-PDF öffnen"));

    // No folder yet: reported, nothing created.
    button->click();
    QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Gespeichertes PDF")));
    QVERIFY(!QDir(remindersFolder()).exists());
    QVERIFY(TlDesktop::openedUrls().isEmpty());

    QVERIFY(QDir().mkpath(remindersFolder()));
    // Differs from the second file only in the invoice number, so opening just any reminder in the
    // folder would fail the test.
    const QString other =
        QDir(remindersFolder())
            .filePath(QStringLiteral("Zahlungserinnerung_Entwurf_RE-2026-0143_20261201.pdf"));
    const QString own = QDir(remindersFolder())
                            .filePath(QStringLiteral("Zahlungserinnerung_Entwurf_RE-2026-0142_20261201.pdf"));
    // Real PDFs: opening refuses a stored file that does not load.
    for (const QString &path : {other, own}) {
        // The painter is declared after the writer and so destroyed first, which finishes the
        // document before the writer goes. Both are gone at the end of each pass, so the files are
        // complete before the button is clicked.
        QPdfWriter writer(path);
        QPainter painter(&writer);
        painter.drawText(100, 100, path);
    }
    button->click();
    QCOMPARE(TlDesktop::openedUrls(), QList<QUrl>{QUrl::fromLocalFile(own)});
}

// Shows that the page hangs in the right row of the window and loads its data when that row is
// chosen.
void TestPaymentOverview::mainWindowRow()
{
    QSqlDatabase boot = TlTest::openBootstrappedDatabase(QStringLiteral("window.sqlite"));
    MainWindow window(boot.databaseName());
    auto *page = window.findChild<TlPaymentOverviewWidget *>(QStringLiteral("tolvanis_payment_overview"));
    QVERIFY(page);
    QVERIFY(window.pages->widget(TlRow::Payments)->isAncestorOf(page));
    QCOMPARE(window.navigation->item(TlRow::Payments)->text(), QStringLiteral("Zahlungen"));
    // List and details side by side, the actions in the panel.
    QVERIFY(page->findChild<QSplitter *>());
    QStringList actions;
    for (QAction *action : page->findChildren<QAction *>())
        actions << action->text();
    for (const char *text :
         {"Rechnung / Zahlungen öffnen", "Offene Posten / Erinnerung", "Mahnungs-PDF öffnen"})
        QVERIFY2(actions.contains(QString::fromUtf8(text)), text);

    const qint64 id = issuedInvoice(window.database, QStringLiteral("RE-2026-0300"), QStringLiteral("Kunde"));
    book(window.database, id, 1234, QStringLiteral("2026-12-01"), QStringLiteral("Bar"));
    // The booking was written past the page, which has not been visited yet and therefore still
    // lists nothing.
    QCOMPARE(page->journalTable()->rowCount(), 0);
    window.navigation->setCurrentRow(TlRow::Payments);
    QCOMPARE(page->journalTable()->rowCount(), 1);
    QCOMPARE(page->journalTable()->item(0, 3)->text(), QStringLiteral("12,34 €"));
}

// Counts the rows the database hands out during a visit, because a second or needless read would
// not show in the table.
void TestPaymentOverview::visitReloadsOnceAndOnlyAfterChanges()
{
    QSqlDatabase boot = TlTest::openBootstrappedDatabase(QStringLiteral("visits.sqlite"));
    MainWindow window(boot.databaseName());
    TlPaymentOverviewWidget *page = nullptr;
    QVERIFY(showWindow(window, &page));
    const qint64 id = issuedInvoice(window.database, QStringLiteral("RE-2026-0400"), QStringLiteral("Kunde"));
    for (int i = 0; i < 30; ++i)
        book(window.database, id, 100 + i, QStringLiteral("2026-12-01"), QStringLiteral("Bar"));
    const auto visit = [&] {
        // Leaving for another page comes before the trace starts, so only the rows read by the
        // return to the payments page are counted.
        window.navigation->setCurrentRow(TlRow::Invoices);
        QCoreApplication::processEvents();
        RowTrace trace(window.database);
        window.navigation->setCurrentRow(TlRow::Payments);
        QCoreApplication::processEvents(); // the footer's count follows the rows
        return trace.rows();
    };
    // The first visit reads the journal once: its 30 rows, not twice as many.
    const int first = visit();
    QCOMPARE(page->journalTable()->rowCount(), 30);
    // The upper limit leaves room for a few rows of small queries but not for a second pass over
    // the 30 bookings.
    QVERIFY2(first >= 30 && first < 60, qPrintable(QString::number(first)));
    QVERIFY(firstFooterLine(*page).startsWith(QStringLiteral("30 von 30 gespeicherten")));
    // Nothing changed: the visit asks whether anything did and reads no journal row.
    QVERIFY(visit() < 10);
    // A booking of this connection, and one of another: each is seen by the next visit.
    book(window.database, id, 1, QStringLiteral("2026-12-02"), QStringLiteral("Bar"));
    QVERIFY(visit() >= 31);
    QCOMPARE(page->journalTable()->rowCount(), 31);
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(boot.databaseName());
        QVERIFY(other.open());
        book(other, id, 2, QStringLiteral("2026-12-03"), QStringLiteral("Bar"));
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    QVERIFY(visit() >= 32);
    QCOMPARE(page->journalTable()->rowCount(), 32);
}

// Resetting the filter could itself start a read on top of the one for the visit; this test keeps
// the two from adding up.
void TestPaymentOverview::visitWithAFilterReadsOnce()
{
    QSqlDatabase boot = TlTest::openBootstrappedDatabase(QStringLiteral("filtered_visit.sqlite"));
    MainWindow window(boot.databaseName());
    TlPaymentOverviewWidget *page = nullptr;
    QVERIFY(showWindow(window, &page));
    const qint64 id = issuedInvoice(window.database, QStringLiteral("RE-2026-0410"), QStringLiteral("Kunde"));
    for (int i = 0; i < 30; ++i)
        book(window.database, id, 100 + i, QStringLiteral("2026-12-01"), QStringLiteral("Bar"));
    window.navigation->setCurrentRow(TlRow::Payments);
    QCoreApplication::processEvents();
    page->methodFilter()->setCurrentIndex(page->methodFilter()->findText(QStringLiteral("Bar")));
    window.navigation->setCurrentRow(TlRow::Invoices);
    // Booked while another page is open, so the return has a real change to load.
    book(window.database, id, 1, QStringLiteral("2026-12-02"), QStringLiteral("Bar"));
    // The visit resets the filter and reads the changed journal once, not first with "Bar".
    RowTrace trace(window.database);
    window.navigation->setCurrentRow(TlRow::Payments);
    QCoreApplication::processEvents();
    QCOMPARE(page->methodFilter()->currentIndex(), 0);
    QCOMPARE(page->journalTable()->rowCount(), 31);
    // All 31 bookings are paid in cash, so a first read with the old filter would return each of
    // them too, and two reads would reach 62.
    QVERIFY2(trace.rows() < 62, qPrintable(QString::number(trace.rows())));
}

// A read that failed (here: another program holds the database locked) is not taken for the
// journal: the next visit reads again.
void TestPaymentOverview::failedReadIsTriedAgainOnTheNextVisit()
{
    QSqlDatabase boot = TlTest::openBootstrappedDatabase(QStringLiteral("locked_visit.sqlite"));
    MainWindow window(boot.databaseName());
    TlPaymentOverviewWidget *page = nullptr;
    QVERIFY(showWindow(window, &page));
    const qint64 id = issuedInvoice(window.database, QStringLiteral("RE-2026-0420"), QStringLiteral("Kunde"));
    for (int i = 0; i < 3; ++i)
        book(window.database, id, 100 + i, QStringLiteral("2026-12-01"), QStringLiteral("Bar"));
    window.navigation->setCurrentRow(TlRow::Payments);
    QCoreApplication::processEvents();
    QCOMPARE(page->journalTable()->rowCount(), 3);
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        other.setDatabaseName(boot.databaseName());
        QVERIFY(other.open());
        QSqlQuery lock(other);
        // The exclusive transaction on a second connection makes the page's read fail without
        // harming the data.
        QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        QPushButton *refresh = nullptr;
        for (QPushButton *button : page->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Aktualisieren"))
                refresh = button;
        QVERIFY(refresh);
        QTest::mouseClick(refresh, Qt::LeftButton);
        QCoreApplication::processEvents();
        // A failed read leaves the table empty, and the footer must not present that as a count of
        // stored payments.
        QCOMPARE(page->journalTable()->rowCount(), 0);
        QVERIFY(!firstFooterLine(*page).contains(QStringLiteral("gespeicherten")));
        // The lock has to be released before the next visit, and the query object must be gone
        // before the connection is removed.
        QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    // Nothing was booked since the last good read, so a page that only looked for changes would
    // stay empty here.
    window.navigation->setCurrentRow(TlRow::Invoices);
    window.navigation->setCurrentRow(TlRow::Payments);
    QCoreApplication::processEvents();
    QCOMPARE(page->journalTable()->rowCount(), 3);
    QVERIFY(firstFooterLine(*page).startsWith(QStringLiteral("3 von 3 gespeicherten")));
}

TL_TEST_MAIN(TestPaymentOverview)
#include "tst_payment_overview.moc"
