/*
 * Checks what a user reads and reaches in the invoice list: state text and colour, filters and
 * search, the details panel, buttons and menus, and how cells are painted. initTestCase() fills
 * one database and builds one page on it; the cases that use m_page share both, and init() puts
 * the search, the filter and the recorded prompts back before they run. Cases that need an empty,
 * damaged, seeded or specially styled setup build their own page on the stack. Rows are looked up
 * by customer name because a filter changes their position. A click is judged by the kind and
 * title of the prompt it leaves behind, so no dialog has to be worked through.
 */
#include "core/prompt.h"
#include "sales/invoice_demo_data.h"
#include "sales/ui/invoice_manager_widget.h"
#include "tests/sales/invoice_fixture.h"
#include "tests/support/test_env.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <memory>

using namespace InvoiceFixture;

namespace {

const QString kPending = QStringLiteral("Diese Funktion ist in dieser Version noch nicht verfügbar.");

// "kind|title" for a built routine's first prompt; a bare title for a placeholder.
bool reachedRoutine(const QString &expected)
{
    // The text is split at the first bar: "warning|Pflichtangaben" has it at index 7, so left(7)
    // gives the kind "warning" and mid(8) the title "Pflichtangaben". Without a bar the whole text
    // is the title, and an information prompt with kPending is expected.
    const qsizetype bar = expected.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return TlTest::wasShown(QStringLiteral("information"), expected, kPending);
    return TlTest::wasShown(expected.left(bar), expected.mid(bar + 1));
}

// Finds the row by comparing the whole text of column 3, not a part of it, so "Teilzahlung" does
// not hit "Teilzahlung überfällig". The index holds until the next search, filter change or
// reload; afterwards it has to be looked up again. A result of -1 means the customer is not
// listed, which the filter checks use as an answer of its own.
int rowOfCustomer(QTableWidget *table, const QString &customer)
{
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, 3) && table->item(row, 3)->text() == customer)
            return row;
    return -1;
}

// Searches the whole widget tree under the page and also returns hidden buttons, so callers test
// isHidden() themselves. That call reports an explicit hide and therefore works on a page that was
// not shown yet, where isVisible() would be false for its children.
QToolButton *toolButton(QWidget *page, const QString &text)
{
    for (QToolButton *button : page->findChildren<QToolButton *>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// Returns a push button that exists but is explicitly hidden. The hidden test matters because a
// visible control can carry the same text; "Angebot übernehmen", for example, is both a tool
// button and a carrier.
QPushButton *carrier(QWidget *page, const QString &text)
{
    for (QPushButton *button : page->findChildren<QPushButton *>())
        if (button->text() == text && button->isHidden())
            return button;
    return nullptr;
}

// Looks through the top level of the button's menu without opening it, so entries can be inspected
// and triggered without a popup. Null stands for three cases: no such button, a button without a
// menu, or no entry with exactly this text.
QAction *menuEntry(QWidget *page, const QString &menuButton, const QString &text)
{
    QToolButton *button = toolButton(page, menuButton);
    if (!button || !button->menu())
        return nullptr;
    for (QAction *action : button->menu()->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// An absent label yields "<missing>" rather than an empty string. Otherwise the empty-database
// case, which expects an empty amount, would also pass if the label did not exist.
QString label(QWidget *page, const char *objectName)
{
    auto *found = page->findChild<QLabel *>(QLatin1String(objectName));
    return found ? found->text() : QStringLiteral("<missing>");
}

} // namespace

// Qt Test runs the private slots in the order they are declared: initTestCase() once at the start,
// init() before each case and again before each of its data rows. A slot ending in _data supplies
// the rows for the slot of the same name, so both names have to change together.
class TestInvoiceList : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void states_data();
    void states();
    void emptyDatabase();
    void detailsFollowTheRow();
    void selectionSurvivesReload();
    void search_data();
    void search();
    void actionsReachTheirRoutine_data();
    void actionsReachTheirRoutine();
    void savePdfNeedsAMarkedRow();
    void contextMenu();
    void contextMenuByRealEvent_data();
    void contextMenuByRealEvent();
    void failedSumsKeepTheRows();
    void seededDatabase();
    void cellTextKeepsItsPlaceWhenMarked();
    void stateCellShowsItsWholeText();
    void fittedStateKeepsThePaymentState_data();
    void fittedStateKeepsThePaymentState();

private:
    QSqlDatabase m_db;
    // Declared after m_db and so destroyed before it; the page goes while the database handle it
    // was built on is still a member.
    std::unique_ptr<InvoiceManagerWidget> m_page;
    int m_round = 0;
};

void TestInvoiceList::initTestCase()
{
    // Builds the twelve invoices that the row counts in search_data() rely on. Adding or removing
    // one here changes those counts, and adding one at the end changes which invoice is row 0 in
    // contextMenu().
    m_db = freshDatabase(QStringLiteral("list"));
    const QDate today = QDate::currentDate();
    // Due dates are offsets from the current day, so "one day overdue" holds on whatever day the
    // tests run.
    const auto iso = [&](int days) { return today.addDays(days).toString(Qt::ISODate); };
    const qint64 partner = addPartner(m_db, QStringLiteral("Stammkunde"));
    int number = 0;
    // One invoice of 119,00 € per case, named by its customer.
    auto invoice = [&](const QString &customer, const QString &due, bool issued = true,
                       const QString &kind = QStringLiteral("Rechnung"), const QString &source = "frei") {
        // The draft code uses the counter before it is raised, the invoice number uses it
        // afterwards. The first call makes ENTW-000100 and stays a draft; the second makes
        // ENTW-000101 and issues it as RE-2026-000002. The else branch raises the counter too, so
        // two calls cannot produce the same code.
        const qint64 id = addDraft(m_db, QStringLiteral("ENTW-%1").arg(100 + number, 6, 10, QLatin1Char('0')),
                                   partner, kind, due, customer);
        // 10000 cents net with 19 % tax on top make 11900 cents. The payments below are chosen
        // against that sum: 5000 leaves 69,00 €, 11900 leaves nothing, and 12000 leaves -1,00 €.
        addLine(m_db, id, 1, 10000, 1.0, 1900, 0, source);
        if (issued)
            issue(m_db, id, QStringLiteral("RE-2026-%1").arg(++number, 6, 10, QLatin1Char('0')));
        else
            ++number;
        return id;
    };
    invoice(QStringLiteral("Entwurf Kunde"), iso(10), false);
    invoice(QStringLiteral("Fällig heute"), iso(0));
    invoice(QStringLiteral("Fällig gestern"), iso(-1));
    pay(m_db, invoice(QStringLiteral("Teilzahlung"), iso(5)), 5000);
    pay(m_db, invoice(QStringLiteral("Teilzahlung überfällig"), iso(-5)), 5000);
    pay(m_db, invoice(QStringLiteral("Genau bezahlt"), iso(-5)), 11900);
    pay(m_db, invoice(QStringLiteral("Überzahlt"), iso(5)), 12000);
    // The line source is what differs here: with "v59_abschlag" the same 10000 cents end up as an
    // open amount of -119,00 €.
    invoice(QStringLiteral("Negativer Betrag"), iso(-5), true, QStringLiteral("Rechnung"), "v59_abschlag");
    const qint64 cancelled = invoice(QStringLiteral("Storniert Kunde"), iso(-30));
    // The cancellation is put together by hand instead of through the lambda because it needs its
    // own line source and a link to the invoice it cancels. It does not touch the counter; its
    // fixed number 000099 lies far above the running ones, so the two ranges do not collide.
    const qint64 storno =
        addDraft(m_db, QStringLiteral("ST-RE-2026-000099"), partner, QStringLiteral("Stornorechnung"),
                 iso(-30), QStringLiteral("Storno Kunde"));
    mustExec(m_db,
             QStringLiteral("INSERT INTO tl_invoice_lines(invoice_id,position,description,quantity,"
                            "unit_price_cents,source) VALUES(?,1,'Storno: x',1,10000,'v59_storno')"),
             {storno});
    // This link makes two rows change their state: the new document shows as "Stornorechnung" and
    // the invoice it points to as "Storniert". It is written while the new document is still a
    // draft.
    mustExec(m_db, QStringLiteral("UPDATE tl_invoices SET cancels_id=? WHERE id=?"), {cancelled, storno});
    issue(m_db, storno, QStringLiteral("RE-2026-000099"));
    invoice(QStringLiteral("Abschlag Kunde"), iso(10), true, QStringLiteral("Abschlagsrechnung"));
    // The date is deliberately not in ISO form and lies in the past, so a reader that accepted it
    // would report the invoice as overdue.
    invoice(QStringLiteral("Datum unlesbar"), QStringLiteral("31.12.2020"));
    // Built last because the cases read its table without asking for a reload first.
    m_page = std::make_unique<InvoiceManagerWidget>(m_db);
}

void TestInvoiceList::init()
{
    // Prompts are recorded across cases. Without this reset, a check for exactly one prompt or for
    // none would also count those of the case before.
    TlTest::resetPrompts();
    if (m_page) {
        // Search and filter live in the shared page and would otherwise carry over. A case that
        // ended on filter 4, for example, would leave the next one with nothing but the draft in
        // the table.
        TlTest::searchFor(m_page->searchField(), QString());
        m_page->filterCombo()->setCurrentIndex(0);
    }
}

void TestInvoiceList::states_data()
{
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("open");
    QTest::addColumn<QList<int>>("filters"); // filter indexes that list the row
    // Colours follow the payment situation, not the text: "Offen" and "Teilbezahlt" share one, and
    // drafts, cancelled invoices and cancellations share the neutral one.
    const QString openColour = QStringLiteral("#784700");
    const QString overdue = QStringLiteral("#922d27");
    const QString settled = QStringLiteral("#256047");
    const QString neutral = QStringLiteral("#42566d");
    // The filter indexes used below are 0 for the full list, 1 for open, 2 for paid, 3 for overdue
    // and 4 for drafts. A draft shows a dash instead of an open amount, since nothing is owed on
    // it yet.
    QTest::newRow("draft") << "Entwurf Kunde"
                           << "Entwurf" << neutral << "—" << QList<int>{0, 4};
    // An invoice is still on time on its due day; the row after this one is a day older and marks
    // the other side of that limit.
    QTest::newRow("due today") << "Fällig heute"
                               << "Offen" << openColour << "119,00 €" << QList<int>{0, 1};
    // Overdue is a part of open, so the row is listed under both 1 and 3.
    QTest::newRow("due yesterday") << "Fällig gestern"
                                   << "Überfällig" << overdue << "119,00 €" << QList<int>{0, 1, 3};
    QTest::newRow("partly paid") << "Teilzahlung"
                                 << "Teilbezahlt" << openColour << "69,00 €" << QList<int>{0, 1};
    // Being overdue wins over being partly paid, in the text as well as in the colour, while the
    // open amount still takes the payment into account: 119,00 - 50,00 = 69,00.
    QTest::newRow("partly paid, overdue") << "Teilzahlung überfällig"
                                          << "Überfällig" << overdue << "69,00 €" << QList<int>{0, 1, 3};
    QTest::newRow("exactly paid") << "Genau bezahlt"
                                  << "Bezahlt" << settled << "0,00 €" << QList<int>{0, 2};
    // Too much money counts as paid: 11900 - 12000 = -100 cents, shown with its sign rather than
    // cut off at zero.
    QTest::newRow("overpaid") << "Überzahlt"
                              << "Bezahlt" << settled << "-1,00 €" << QList<int>{0, 2};
    // The text says "Offen", but with nothing left to collect the row appears in no filter except
    // the full list. It is also five days past its due date without being called overdue.
    QTest::newRow("negative gross") << "Negativer Betrag"
                                    << "Offen" << openColour << "-119,00 €" << QList<int>{0};
    // Due thirty days ago and without a payment, yet neither open nor overdue: the cancellation
    // brings the open amount to zero and takes the row out of the narrower filters.
    QTest::newRow("cancelled") << "Storniert Kunde"
                               << "Storniert" << neutral << "0,00 €" << QList<int>{0};
    QTest::newRow("cancellation") << "Storno Kunde"
                                  << "Stornorechnung" << neutral << "0,00 €" << QList<int>{0};
    // An advance invoice puts its kind before the payment state, divided by " · ";
    // fittedStateText() later shortens the part before that divider.
    QTest::newRow("advance") << "Abschlag Kunde"
                             << "Abschlagsrechnung · Offen" << openColour << "119,00 €" << QList<int>{0, 1};
    // An unreadable due date cannot make an invoice overdue, so it remains plainly open.
    QTest::newRow("due date not ISO") << "Datum unlesbar"
                                      << "Offen" << openColour << "119,00 €" << QList<int>{0, 1};
}

void TestInvoiceList::states()
{
    QFETCH(QString, customer);
    QFETCH(QString, state);
    QFETCH(QString, colour);
    QFETCH(QString, open);
    QFETCH(QList<int>, filters);
    QTableWidget *table = m_page->invoiceTable();
    const int row = rowOfCustomer(table, customer);
    QVERIFY(row >= 0);
    QCOMPARE(table->item(row, 4)->text(), state);
    QCOMPARE(table->item(row, 4)->foreground().color().name(), colour);
    QCOMPARE(table->item(row, 8)->text(), open);
    QCOMPARE(table->item(row, 8)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
    // Column 0 carries data besides its text: the invoice id under UserRole and, one role further,
    // whether the invoice has been issued. In this data the second flag is false for the draft
    // alone.
    const qint64 id = table->item(row, 0)->data(Qt::UserRole).toLongLong();
    QVERIFY(id > 0);
    QCOMPARE(table->item(row, 0)->data(Qt::UserRole + 1).toBool(), state != QLatin1String("Entwurf"));
    // Changing the filter rebuilds the list, so the row is searched for anew on each pass and the
    // index found above is no longer used. The check works in both directions: the row must be
    // there for a listed filter and gone for the others. The last filter stays set until the next
    // init().
    for (int filter = 0; filter < 5; ++filter) {
        m_page->filterCombo()->setCurrentIndex(filter);
        QVERIFY2((rowOfCustomer(table, customer) >= 0) == filters.contains(filter),
                 qPrintable(QStringLiteral("filter %1").arg(filter)));
    }
}

void TestInvoiceList::emptyDatabase()
{
    // A database of its own, because the shared one already has rows. It checks that the page
    // copes with having no current row from the moment it is built.
    QSqlDatabase db = freshDatabase(QStringLiteral("empty"));
    InvoiceManagerWidget page(db);
    QCOMPARE(page.invoiceTable()->rowCount(), 0);
    // The number is that of the rows shown, while the limit in brackets applies before filtering.
    QCOMPARE(page.footerLabel()->text(), QStringLiteral("0 Belege angezeigt (max. 1.000 vor Filter)"));
    QCOMPARE(label(&page, "invoiceNumber"), QStringLiteral("Keine Rechnung ausgewählt"));
    QCOMPARE(label(&page, "invoiceAmount"), QString());
    const QList<QToolButton *> panelButtons =
        page.findChild<QWidget *>(QStringLiteral("invoiceDetails"))->findChildren<QToolButton *>();
    // The count guards the loop below, which would pass without checking anything if the panel had
    // no buttons. A new panel button has to be added to this number.
    QCOMPARE(panelButtons.size(), 7);
    for (QToolButton *button : panelButtons)
        QVERIFY2(button->isHidden(), qPrintable(button->text()));
    // Menu entries stay in place and are disabled, whereas panel buttons disappear. The two kinds
    // are therefore checked differently.
    QVERIFY(!menuEntry(&page, QStringLiteral("Weitere Aktionen"), QStringLiteral("Entwurf löschen"))
                 ->isEnabled());
    QVERIFY(!menuEntry(&page, QStringLiteral("Weitere Aktionen"), QStringLiteral("Zahlungen"))->isEnabled());
    QCOMPARE(selectedInvoiceId(&page), qint64(0));
    // Building a page on an empty database must be silent; finding no invoices is not an error.
    QVERIFY(TlPrompt::shown().isEmpty());
}

void TestInvoiceList::detailsFollowTheRow()
{
    QTableWidget *table = m_page->invoiceTable();
    InvoiceManagerWidget *page = m_page.get();
    const int draft = rowOfCustomer(table, QStringLiteral("Entwurf Kunde"));
    table->setCurrentCell(draft, 1);
    // A draft is titled with its code from column 0, an issued invoice further down with its
    // number from column 1.
    QCOMPARE(label(page, "invoiceNumber"), table->item(draft, 0)->text());
    QVERIFY(label(page, "invoiceNumber").startsWith(QStringLiteral("ENTW-")));
    QCOMPARE(label(page, "invoiceAmount"), QStringLiteral("119,00 €"));
    const QDate due = QDate::currentDate().addDays(10);
    // The summary is the fifth label inside the panel and is fetched by position. A label added
    // before it shifts the index and makes the text checks below look at the wrong one. The
    // pointer is used again after the row changes, so the panel has to update this label rather
    // than replace it.
    auto *summary =
        page->findChild<QWidget *>(QStringLiteral("invoiceDetails"))->findChildren<QLabel *>().at(4);
    // The two dates are formatted differently: the document date appears as stored, the due date
    // as day, month and year.
    QCOMPARE(summary->text(),
             QStringLiteral("Entwurfssumme\nRechnungsbetrag  119,00 €\nBelegdatum  2026-01-02\n"
                            "Fällig am  %1")
                 .arg(due.toString(QStringLiteral("dd.MM.yyyy"))));
    QVERIFY(!toolButton(page, QStringLiteral("Rechnung ausstellen"))->isHidden());
    QVERIFY(!toolButton(page, QStringLiteral("Entwurf bearbeiten"))->isHidden());
    QVERIFY(toolButton(page, QStringLiteral("Zahlung buchen"))->isHidden());
    QVERIFY(toolButton(page, QStringLiteral("PDF öffnen"))->isHidden());
    QVERIFY(toolButton(page, QStringLiteral("E-Rechnung exportieren"))->isHidden());
    QVERIFY(
        menuEntry(page, QStringLiteral("Weitere Aktionen"), QStringLiteral("Entwurf löschen"))->isEnabled());
    QVERIFY(!menuEntry(page, QStringLiteral("Weitere Aktionen"), QStringLiteral("Zahlungen"))->isEnabled());

    // Same panel with an issued invoice: the draft's buttons give way to those for payment, PDF
    // and export. The large amount is now the open rest of 69,00 €, while the summary still states
    // the full 119,00 €. Column 3 is used this time because the details depend on the row, not on
    // the cell.
    const int partly = rowOfCustomer(table, QStringLiteral("Teilzahlung"));
    table->setCurrentCell(partly, 3);
    QCOMPARE(label(page, "invoiceNumber"), table->item(partly, 1)->text());
    QVERIFY(label(page, "invoiceNumber").startsWith(QStringLiteral("RE-2026-")));
    QCOMPARE(label(page, "invoiceAmount"), QStringLiteral("69,00 €"));
    QVERIFY(summary->text().startsWith(QStringLiteral("Offener Betrag\nRechnungsbetrag  119,00 €")));
    QVERIFY(toolButton(page, QStringLiteral("Rechnung ausstellen"))->isHidden());
    QVERIFY(!toolButton(page, QStringLiteral("Zahlung buchen"))->isHidden());
    QVERIFY(!toolButton(page, QStringLiteral("PDF öffnen"))->isHidden());
    QVERIFY(!toolButton(page, QStringLiteral("E-Rechnung exportieren"))->isHidden());
    QVERIFY(menuEntry(page, QStringLiteral("Weitere Aktionen"), QStringLiteral("Zahlungen"))->isEnabled());
    QVERIFY(
        !menuEntry(page, QStringLiteral("Weitere Aktionen"), QStringLiteral("Entwurf löschen"))->isEnabled());

    // Settled: nothing left to book.
    table->setCurrentCell(rowOfCustomer(table, QStringLiteral("Genau bezahlt")), 1);
    QVERIFY(toolButton(page, QStringLiteral("Zahlung buchen"))->isHidden());
    QVERIFY(!toolButton(page, QStringLiteral("PDF öffnen"))->isHidden());
    table->setCurrentCell(rowOfCustomer(table, QStringLiteral("Datum unlesbar")), 1);
    // A due date that cannot be read is shown as a dash instead of its raw text.
    QVERIFY(summary->text().endsWith(QStringLiteral("Fällig am  —")));
}

void TestInvoiceList::selectionSurvivesReload()
{
    QTableWidget *table = m_page->invoiceTable();
    const int row = rowOfCustomer(table, QStringLiteral("Fällig gestern"));
    table->setCurrentCell(row, 1);
    // The id is remembered rather than the row, since a reload or a filter may move the invoice to
    // another position.
    const qint64 marked = selectedInvoiceId(m_page.get());
    QVERIFY(marked > 0);
    reloadInvoiceList(m_page.get());
    QCOMPARE(selectedInvoiceId(m_page.get()), marked);
    m_page->filterCombo()->setCurrentIndex(3); // still overdue
    QCOMPARE(selectedInvoiceId(m_page.get()), marked);
    // The marked invoice is not a draft, so this filter drops it. The selection must then fall
    // back to row 0 and the panel must follow, or it would go on describing an invoice that is no
    // longer listed.
    m_page->filterCombo()->setCurrentIndex(4); // filtered out: the first row is marked
    QCOMPARE(table->currentRow(), 0);
    QCOMPARE(label(m_page.get(), "invoiceNumber"), table->item(0, 0)->text());
    // Newest first.
    m_page->filterCombo()->setCurrentIndex(0);
    // The ids grow in the order of insertion, so a larger id in row 0 than in row 1 means the
    // later invoice comes first.
    QVERIFY(table->item(0, 0)->data(Qt::UserRole).toLongLong() >
            table->item(1, 0)->data(Qt::UserRole).toLongLong());
}

void TestInvoiceList::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rows");
    QTest::newRow("empty") << "" << 12;
    // Wildcards are passed on as in SQL LIKE, so a single percent sign behaves like an empty
    // search.
    QTest::newRow("percent matches all") << "%" << 12;
    // Hits "Teilzahlung" and "Teilzahlung überfällig". With its leading blanks kept, the text
    // would not occur in either name.
    QTest::newRow("customer part, trimmed") << "  Teilzahlung " << 2;
    // The cancellation has this text in its number and in its code ST-RE-2026-000099, but is still
    // listed once.
    QTest::newRow("invoice number") << "RE-2026-000099" << 1;
    QTest::newRow("draft code") << "ENTW-000100" << 1;
    // The underscore stands for exactly one character: "Storno Kunde" fits, while "Storniert
    // Kunde" has four characters in that place and does not.
    QTest::newRow("underscore wildcard") << "Storn_ Kunde" << 1;
    QTest::newRow("nothing") << "kein Treffer" << 0;
}

void TestInvoiceList::search()
{
    QFETCH(QString, text);
    QFETCH(int, rows);
    TlTest::searchFor(m_page->searchField(), text);
    QCOMPARE(m_page->invoiceTable()->rowCount(), rows);
    // The footer has to count the rows left after the search, not those in the database.
    QCOMPARE(m_page->footerLabel()->text(),
             QStringLiteral("%1 Belege angezeigt (max. 1.000 vor Filter)").arg(rows));
}

void TestInvoiceList::actionsReachTheirRoutine_data()
{
    QTest::addColumn<QString>("control"); // "carrier", "tool", "menu:<button>", "push"
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    // The part before the colon picks the branch in the test; the rest is the text of the button
    // that owns the menu.
    const QString more = QStringLiteral("menu:Weitere Aktionen");
    const QString exportMenu = QStringLiteral("menu:E-Rechnung exportieren");
    QTest::newRow("new invoice") << "push"
                                 << "+ Neue Rechnung"
                                 << "dialog|Neue Rechnung (Entwurf)";
    // No offer in this database: the take-over says so instead of opening its dialog.
    QTest::newRow("from offer, top row") << "tool"
                                         << "Angebot übernehmen"
                                         << "information|Angebote";
    QTest::newRow("from offer") << "carrier"
                                << "Angebot übernehmen"
                                << "information|Angebote";
    // The fixture's draft has no address: the issue's first check answers.
    QTest::newRow("issue") << "tool"
                           << "Rechnung ausstellen"
                           << "warning|Pflichtangaben";
    QTest::newRow("book payment") << "tool"
                                  << "Zahlung buchen"
                                  << "dialog|Zahlungseingänge und offene Posten";
    QTest::newRow("payments") << "carrier"
                              << "Zahlungen"
                              << "dialog|Zahlungseingänge und offene Posten";
    QTest::newRow("edit draft") << "tool"
                                << "Entwurf bearbeiten"
                                << "dialog|Rechnungsentwurf bearbeiten";
    QTest::newRow("document") << "tool"
                              << "Beleg ansehen"
                              << "dialog|Beleg: ";
    QTest::newRow("xrechnung") << exportMenu << "XRechnung (XML) · Testexport"
                               << "warning|XRechnung: USt-IdNr. prüfen";
    QTest::newRow("xrechnung carrier") << "carrier"
                                       << "XRechnung XML erstellen (Test)"
                                       << "warning|XRechnung: USt-IdNr. prüfen";
    // Both export formats stop at the same check of the VAT ID, so the ZUGFeRD rows expect the
    // title with XRechnung in it as well.
    QTest::newRow("zugferd") << exportMenu << "ZUGFeRD (PDF) · Testexport"
                             << "warning|XRechnung: USt-IdNr. prüfen";
    QTest::newRow("zugferd carrier") << "carrier"
                                     << "ZUGFeRD PDF erstellen (Test)"
                                     << "warning|XRechnung: USt-IdNr. prüfen";
    QTest::newRow("delete draft") << more << "Entwurf löschen"
                                  << "question|Rechnungsentwurf löschen";
    QTest::newRow("payments entry") << more << "Zahlungen"
                                    << "dialog|Zahlungseingänge und offene Posten";
    // The program's own schema links invoices to final invoices, which the purge refuses to touch.
    QTest::newRow("purge") << more << "Testrechnungen bereinigen ..."
                           << "warning|Bereinigung nicht moeglich";
    QTest::newRow("purge carrier") << "carrier"
                                   << "Testrechnungen bereinigen ..."
                                   << "warning|Bereinigung nicht moeglich";
}

void TestInvoiceList::actionsReachTheirRoutine()
{
    QFETCH(QString, control);
    QFETCH(QString, text);
    QFETCH(QString, title);
    InvoiceManagerWidget *page = m_page.get();
    QTableWidget *table = page->invoiceTable();
    // An issued, open invoice makes every panel control visible except the draft ones.
    table->setCurrentCell(rowOfCustomer(table, text == QStringLiteral("Rechnung ausstellen") ||
                                                       text == QStringLiteral("Entwurf bearbeiten") ||
                                                       text == QStringLiteral("Entwurf löschen")
                                                   ? QStringLiteral("Entwurf Kunde")
                                                   : QStringLiteral("Teilzahlung")),
                          1);
    if (control == QLatin1String("carrier")) {
        QPushButton *button = carrier(page, text);
        QVERIFY(button);
        // Carriers must be direct children of the page, not of the panel or a toolbar.
        QCOMPARE(button->parentWidget(), page);
        // click() needs an enabled button but not a visible one, which is why a hidden carrier can
        // still start its routine.
        button->click();
    } else if (control == QLatin1String("tool")) {
        QToolButton *button = toolButton(page, text);
        QVERIFY(button);
        QVERIFY(!button->isHidden());
        button->click();
    } else if (control == QLatin1String("push")) {
        QPushButton *button = nullptr;
        for (QPushButton *candidate : page->findChildren<QPushButton *>())
            if (candidate->text() == text)
                button = candidate;
        QVERIFY(button && !button->isHidden());
        // The object name is checked along with the text because the page also uses
        // "primaryButton" on a hidden carrier; the name alone would not tell the two apart.
        QCOMPARE(button->objectName(), QStringLiteral("primaryButton"));
        button->click();
    } else {
        // Five characters are cut off, the length of "menu:", so "menu:Weitere Aktionen" becomes
        // "Weitere Aktionen".
        QAction *entry = menuEntry(page, control.mid(5), text);
        QVERIFY(entry);
        QVERIFY2(entry->isEnabled(),
                 qPrintable(QString::number(table->currentRow()) + label(page, "invoiceNumber")));
        entry->trigger();
    }
    QVERIFY2(reachedRoutine(title), qPrintable(TlTest::shownPrompts().join(QLatin1Char('\n'))));
    // Exactly one prompt: a control connected twice would leave two, and so would a routine that
    // carried on after its first prompt went unanswered.
    QCOMPARE(TlPrompt::shown().size(), 1);
}

void TestInvoiceList::savePdfNeedsAMarkedRow()
{
    // An empty database is the simplest way to have no marked row, since a page with rows marks
    // one by itself.
    QSqlDatabase db = freshDatabase(QStringLiteral("nopdf"));
    InvoiceManagerWidget page(db);
    QPushButton *savePdf = carrier(&page, QStringLiteral("PDF speichern"));
    QVERIFY(savePdf);
    savePdf->click();
    QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("PDF"),
                             QStringLiteral("Bitte einen Beleg markieren.")));

    // Carriers the menus find by object name.
    QCOMPARE(carrier(&page, QStringLiteral("Entwurf löschen"))->objectName(),
             QStringLiteral("lum_primary_delete_draft"));
    QCOMPARE(carrier(&page, QStringLiteral("Rechnung ausstellen"))->objectName(),
             QStringLiteral("primaryButton"));
    QCOMPARE(page.findChild<QToolButton *>(QStringLiteral("invoiceFromOffer"))->text(),
             QStringLiteral("Angebot übernehmen"));
    int carriers = 0;
    for (QPushButton *button : page.findChildren<QPushButton *>())
        carriers += button->isHidden() ? 1 : 0;
    // Counts the explicitly hidden push buttons of the whole page. Adding or removing a carrier
    // has to change this number, so one that gets lost is noticed even if no other case clicks it.
    QCOMPARE(carriers, 15);
}

void TestInvoiceList::contextMenu()
{
    InvoiceManagerWidget *page = m_page.get();
    QTableWidget *table = page->invoiceTable();
    table->setCurrentCell(0, 1);
    // Closes any menu that would open, so a wrong answer fails instead of hanging. The timer ends
    // with this case: it must not close the next case's menu.
    bool menuOpened = false;
    QTimer closer;
    closer.setSingleShot(true);
    connect(&closer, &QTimer::timeout, page, [&] {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            menuOpened = true;
            popup->close();
        }
    });
    closer.start(200);
    // With the twelve rows of the shared data the point is at y = 12 * 38 + 200 = 656, meant to
    // lie below the last row. A click on empty space must open nothing and leave the marked row
    // alone.
    showInvoiceActionsMenu(page, QPoint(5, table->rowCount() * 38 + 200));
    QVERIFY(!menuOpened);
    QCOMPARE(table->currentRow(), 0);

    // The menu is filled directly, without being shown, so its entries can be read and triggered
    // here without a popup waiting for input.
    QMenu menu;
    fillInvoiceActionsMenu(page, &menu);
    QStringList texts;
    for (QAction *action : menu.actions())
        texts << action->text();
    QCOMPARE(texts, (QStringList{QStringLiteral("Entwurf löschen ..."),
                                 QStringLiteral("Stornorechnung ausstellen …"),
                                 QStringLiteral("Korrekturentwurf aus Original erstellen …"),
                                 QStringLiteral("Abschlagsverlauf anzeigen …")}));
    // Row 0 is an issued, unpaid invoice: each entry answers with its own first prompt, and the
    // unanswered reason ends the cancellation.
    const QStringList titles = {
        QStringLiteral("warning|Ausgestellte Rechnung geschützt"), QStringLiteral("text|Stornorechnung"),
        QStringLiteral("warning|Korrekturentwurf"), QStringLiteral("information|Abschlagsverlauf")};
    for (int i = 0; i < titles.size(); ++i) {
        // Cleared on each pass; otherwise a prompt left by an earlier entry could satisfy the
        // check for a later one.
        TlPrompt::clearShown();
        QVERIFY(menu.actions().at(i)->isEnabled());
        menu.actions().at(i)->trigger();
        QVERIFY2(reachedRoutine(titles.at(i)), qPrintable(TlTest::shownPrompts().join(QLatin1Char('\n'))));
    }
}

void TestInvoiceList::contextMenuByRealEvent_data()
{
    QTest::addColumn<QString>("customer");
    QTest::addColumn<bool>("byKey");
    // None of these customers is in row 0, and the test does not mark their row itself, so the
    // final check on the current row shows the effect of the event.
    QTest::newRow("issued, right click") << QStringLiteral("Fällig heute") << false;
    QTest::newRow("cancelled, right click") << QStringLiteral("Storniert Kunde") << false;
    QTest::newRow("issued, menu key") << QStringLiteral("Fällig gestern") << true;
}

// The way a user opens it: a context-menu event arrives at the table's viewport.
void TestInvoiceList::contextMenuByRealEvent()
{
    QFETCH(QString, customer);
    QFETCH(bool, byKey);
    InvoiceManagerWidget *page = m_page.get();
    // The page has to be shown at a real size here: the position of a cell comes from the table's
    // layout, and a row far down must first be scrolled into view. The resulting point is relative
    // to the viewport, which is also where the event is sent.
    page->resize(1200, 700);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page));
    QTableWidget *table = page->invoiceTable();
    const int row = rowOfCustomer(table, customer);
    QVERIFY(row >= 0);
    table->scrollToItem(table->item(row, 1));
    const QPoint point = table->visualItemRect(table->item(row, 1)).center();

    QStringList entries;
    // Looks for the popup until it is there, then reads and closes it; the watchdog only ends a hang.
    QTimer watch;
    const QDeadlineTimer watchdog(60000);
    connect(&watch, &QTimer::timeout, page, [&] {
        QWidget *popup = QApplication::activePopupWidget();
        if (!popup) {
            if (watchdog.hasExpired())
                watch.stop();
            return;
        }
        watch.stop();
        // The entries are copied before the popup closes, because the menu may be gone afterwards.
        // Another kind of popup is closed too, but leaves the list empty, so the wait below fails.
        if (auto *menu = qobject_cast<QMenu *>(popup))
            for (QAction *action : menu->actions())
                entries << action->text();
        popup->close();
    });
    watch.start(50);
    // An empty search keeps the full list in the same order, so the row and the point worked out
    // above still apply.
    TlTest::searchFor(page->searchField(), QString());
    // The event carries the position twice: relative to the viewport and in screen coordinates.
    // The reason tells the menu key from the right mouse button, while the point is the same for
    // both.
    QContextMenuEvent event(byKey ? QContextMenuEvent::Keyboard : QContextMenuEvent::Mouse, point,
                            table->viewport()->mapToGlobal(point));
    QApplication::sendEvent(table->viewport(), &event);
    QTRY_VERIFY_WITH_TIMEOUT(!entries.isEmpty(), 60000);
    QCOMPARE(entries, (QStringList{QStringLiteral("Entwurf löschen ..."),
                                   QStringLiteral("Stornorechnung ausstellen …"),
                                   QStringLiteral("Korrekturentwurf aus Original erstellen …"),
                                   QStringLiteral("Abschlagsverlauf anzeigen …")}));
    QCOMPARE(table->currentRow(), row);
    // The page is shared, so it is hidden again for the cases that follow.
    page->hide();
}

// Unreadable paid sums must not turn into "Offen" rows.
void TestInvoiceList::failedSumsKeepTheRows()
{
    QSqlDatabase db = freshDatabase(QStringLiteral("broken_sums"));
    // The far due date keeps the invoice from being overdue, so its state depends on the payment
    // alone.
    const qint64 id = addDraft(db, QStringLiteral("ENTW-000001"), 0, "Rechnung", "2099-01-01");
    addLine(db, id, 1, 10000);
    issue(db, id, QStringLiteral("RE-2026-000001"));
    pay(db, id, 11900);
    InvoiceManagerWidget page(db);
    QCOMPARE(page.invoiceTable()->item(0, 4)->text(), QStringLiteral("Bezahlt"));
    // Takes away a table that the paid sums are read from, while the invoice itself stays
    // readable. The page was loaded before this, so it has a correct row to keep.
    mustExec(db, QStringLiteral("DROP TABLE tl_payment_reversals"));
    // Clears what was recorded so far, so the warning checked below must come from this reload.
    TlTest::resetPrompts();
    reloadInvoiceList(&page);
    QVERIFY2(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Rechnungen laden"),
                              QStringLiteral("tl_payment_reversals")),
             qPrintable(TlTest::shownPrompts().join(QLatin1Char('\n'))));
    QCOMPARE(page.invoiceTable()->rowCount(), 1);
    // The row must still read as before the failed reload. If the missing sums were taken as zero,
    // the fully paid invoice would now appear as owing 119,00 €.
    QCOMPARE(page.invoiceTable()->item(0, 4)->text(), QStringLiteral("Bezahlt"));
}

void TestInvoiceList::seededDatabase()
{
    QSqlDatabase db = freshDatabase(QStringLiteral("seeded"));
    const QDate today = QDate::currentDate();
    QString error;
    QVERIFY2(seedInvoiceDemoData(db, today, &error), qPrintable(error));
    // Joins five table counts into one text, so a single comparison covers them: 14 invoices, 23
    // lines, 5 payments, 1 reversal and 4 partners.
    const QString counts = QStringLiteral("SELECT (SELECT COUNT(*) FROM tl_invoices)||'/'||"
                                          "(SELECT COUNT(*) FROM tl_invoice_lines)||'/'||"
                                          "(SELECT COUNT(*) FROM tl_invoice_payments)||'/'||"
                                          "(SELECT COUNT(*) FROM tl_payment_reversals)||'/'||"
                                          "(SELECT COUNT(*) FROM business_partners)");
    const QString before = TlTest::scalar(db, counts).toString();
    QCOMPARE(before, QStringLiteral("14/23/5/1/4"));
    // Seeding a second time must succeed and add nothing, so the counts are compared with those
    // taken after the first run.
    QVERIFY2(seedInvoiceDemoData(db, today, &error), qPrintable(error));
    QCOMPARE(TlTest::scalar(db, counts).toString(), before);
    // At least two years (three early in a year), numbered per year without gaps.
    QVERIFY(TlTest::scalar(db, QStringLiteral("SELECT COUNT(DISTINCT substr(invoice_date,1,4)) FROM "
                                              "tl_invoices WHERE status='Ausgestellt'"))
                .toInt() >= 2);
    // Of the 14 invoices 5 are drafts without a number, which leaves 9 issued ones across the
    // yearly counters.
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT SUM(last_number) FROM tl_invoice_counters")).toInt(),
             9);
    // Counts the years whose counter does not fit their invoices. In "RE-2026-000001" the running
    // number starts at character 9, so the cast gives 1. With a counter at 3 but only the numbers
    // 1 and 3 in use, the inner count is 2 and the year is reported; the expected result is no
    // such year.
    QCOMPARE(
        TlTest::scalar(
            db, QStringLiteral("SELECT COUNT(*) FROM tl_invoice_counters c WHERE c.last_number <> "
                               "(SELECT COUNT(*) FROM tl_invoices i WHERE i.status='Ausgestellt' AND "
                               "CAST(substr(i.invoice_date,1,4) AS INTEGER)=c.year AND "
                               "CAST(substr(i.invoice_number,9) AS INTEGER) BETWEEN 1 AND c.last_number)"))
            .toInt(),
        0);

    InvoiceManagerWidget page(db);
    QStringList states;
    for (int row = 0; row < page.invoiceTable()->rowCount(); ++row)
        states << page.invoiceTable()->item(row, 4)->text();
    QCOMPARE(states, (QStringList{"Entwurf", "Entwurf", "Entwurf", "Entwurf", "Entwurf", "Offen",
                                  "Schlussrechnung · Offen", "Teilbezahlt", "Überfällig",
                                  "Abschlagsrechnung · Bezahlt", "Abschlagsrechnung · Bezahlt",
                                  "Stornorechnung", "Storniert", "Bezahlt"}));
    // Follows from the states above: filter 1 takes the two open ones, the partly paid and the
    // overdue one, filter 2 the three paid ones, filter 3 the overdue one again and filter 4 the
    // five drafts. The cancellation and the cancelled invoice appear in the full list alone.
    const QList<int> perFilter = {14, 4, 3, 1, 5};
    for (int filter = 0; filter < 5; ++filter) {
        page.filterCombo()->setCurrentIndex(filter);
        QCOMPARE(page.invoiceTable()->rowCount(), perFilter.at(filter));
    }
    QVERIFY(TlPrompt::shown().isEmpty());
}

// Leftmost pixel of a cell that differs from the cell's own background, relative to the cell.
static int textInset(const QImage &image, const QRect &cell)
{
    // Four pixels are left off at the top and bottom to stay clear of grid lines and borders,
    // which would otherwise be taken for text. The background is sampled in the cell itself
    // because a marked row has a different one.
    const int y0 = cell.top() + 4, y1 = cell.bottom() - 4;
    const QRgb background = image.pixel(cell.left() + 1, y0);
    for (int x = cell.left() + 1; x < cell.right(); ++x)
        for (int y = y0; y <= y1; ++y)
            if (image.pixel(x, y) != background)
                return x - cell.left();
    return -1;
}

// The window's style sheet colours marked rows; the cell padding must hold for every row, or the
// text jumps sideways when a row is marked.
void TestInvoiceList::cellTextKeepsItsPlaceWhenMarked()
{
    // The style sheet belongs to the whole application, so the old one is kept and put back at the
    // end for the cases that follow.
    const QString appSheet = qApp->styleSheet();
    qApp->setStyleSheet(QStringLiteral("QTableWidget::item:selected { background:#2d5276; color:white; }"));
    QSqlDatabase db = freshDatabase(QStringLiteral("padding"));
    addLine(db, addDraft(db, QStringLiteral("ENTW-000001")), 1, 10000);
    addLine(db, addDraft(db, QStringLiteral("ENTW-000002")), 1, 10000);
    {
        InvoiceManagerWidget page(db);
        page.resize(900, 400);
        page.show();
        QTableWidget *table = page.invoiceTable();
        // Marks row 0 and leaves row 1 plain, which puts both looks into one image.
        table->setCurrentCell(0, 1);
        // Lets pending layout and style work finish before the grab.
        QCoreApplication::processEvents();
        const QImage image = table->viewport()->grab().toImage();
        for (int column : {1, 3}) {
            const int marked = textInset(image, table->visualRect(table->model()->index(0, column)));
            const int plain = textInset(image, table->visualRect(table->model()->index(1, column)));
            QVERIFY2(
                marked >= 8 && marked == plain,
                qPrintable(
                    QStringLiteral("column %1: marked %2, plain %3").arg(column).arg(marked).arg(plain)));
        }
    }
    qApp->setStyleSheet(appSheet);
}

// The state column is narrow; the whole text stays readable on the cell.
void TestInvoiceList::stateCellShowsItsWholeText()
{
    QTableWidget *table = m_page->invoiceTable();
    const int row = rowOfCustomer(table, QStringLiteral("Abschlag Kunde"));
    QVERIFY(row >= 0);
    // Compares the tooltip, which holds the full text even where the painted one has to be
    // shortened.
    QCOMPARE(table->item(row, 4)->toolTip(), QStringLiteral("Abschlagsrechnung · Offen"));
}

void TestInvoiceList::fittedStateKeepsThePaymentState_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("room");     // -1: exactly the text's own width
    QTest::addColumn<QString>("tail"); // empty: text comes back unchanged
    // The kind gives way and the payment state stays, as that is the part a user has to act on.
    QTest::newRow("kind shortened") << "Abschlagsrechnung · Teilbezahlt" << 110 << " · Teilbezahlt";
    QTest::newRow("final invoice") << "Schlussrechnung · Überfällig" << 100 << " · Überfällig";
    // The limit is inclusive: a text exactly as wide as the room is not shortened.
    QTest::newRow("fits exactly") << "Schlussrechnung · Offen" << -1 << "";
    // Without a " · " there is no kind to shorten, so the text comes back whole although 40 pixels
    // are too few for it.
    QTest::newRow("no kind") << "Stornorechnung" << 40 << "";
    // Here not even the payment state fits beside a shortened kind, so the full text is returned
    // and may be wider than the room.
    QTest::newRow("no room for the kind") << "Abschlagsrechnung · Teilbezahlt" << 30 << "";
}

void TestInvoiceList::fittedStateKeepsThePaymentState()
{
    QFETCH(QString, text);
    QFETCH(int, room);
    QFETCH(QString, tail);
    // Uses the table's own font, as the widths in the data are pixels and depend on it.
    const QFontMetrics metrics(m_page->invoiceTable()->font());
    if (room < 0)
        room = metrics.horizontalAdvance(text);
    const QString fitted = fittedStateText(text, metrics, room);
    if (tail.isEmpty()) {
        QCOMPARE(fitted, text);
        return;
    }
    // Three signs of a proper cut: the payment state is complete at the end, the kind still begins
    // with its first letter, and an ellipsis marks the gap. This rules out a result that drops the
    // kind altogether.
    QVERIFY2(fitted.endsWith(tail) && fitted.at(0) == text.at(0) && fitted.contains(QStringLiteral("…")),
             qPrintable(fitted));
    QVERIFY2(metrics.horizontalAdvance(fitted) <= room, qPrintable(fitted));
}

// The test class is defined in a .cpp file, so the code moc generates for it has to be included
// below, after the class; its name must follow the name of this file.
TL_TEST_MAIN(TestInvoiceList)
#include "tst_invoice_list.moc"
