/*
 * Drives the item page, its editor dialog and the price arithmetic against a real SQLite database.
 * The tests insert rows with their own SQL, act through buttons, filter, search or direct calls,
 * and then compare the table widget, the recorded prompts and the stored rows. Dialogs do not wait
 * for a user: a handler set beforehand fills in the fields, clicks save and returns the result.
 * The items table and the prompts are emptied before each test, while the connection is shared.
 * One test uses thousands of rows, because the list fills cells only around the visible part.
 */
#include "core/prompt.h"
#include "datanorm/ui/dn_price_discount_check.h"
#include "masterdata/item_records.h"
#include "masterdata/ui/item_editor.h"
#include "masterdata/ui/item_manager_widget.h"
#include "tests/support/row_trace.h"
#include "tests/support/test_env.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>

namespace {

// Looks a child up by object name and ends the whole program if it is missing. Callers can
// therefore use the result without a null check, and the message names the widget.
template <typename T> T *field(QWidget *root, const char *name)
{
    T *widget = root->findChild<T *>(QString::fromLatin1(name));
    if (!widget)
        qFatal("missing widget %s", name);
    return widget;
}

// Goes through the real save button, so the checks of the dialog run as they do for a user. The
// dialog stays open if they refuse, and callers read result() afterwards.
void clickSave(QDialog *dialog)
{
    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
}

// Reads the first column of every row and expects each cell to exist. That holds for the short
// lists it is used on; in a long list rows away from the view have no cells.
QStringList listedSkus(ItemManagerWidget &page)
{
    auto *table = field<QTableWidget>(&page, "tl_item_table");
    QStringList skus;
    for (int row = 0; row < table->rowCount(); ++row)
        skus << table->item(row, 0)->text();
    return skus;
}

// Makes the row with this number current, as a click on its description would. False means that
// the number is not listed, for example because the filter hides it; callers wrap the call in
// QVERIFY.
bool selectSku(ItemManagerWidget &page, const QString &sku)
{
    auto *table = field<QTableWidget>(&page, "tl_item_table");
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, 0)->text() == sku) {
            table->setCurrentCell(row, 2);
            return true;
        }
    return false;
}

} // namespace

class TestItemPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void decimalInput_data();
    void decimalInput();
    void salesPrice_data();
    void salesPrice();

    void listShowsColumns();
    void filters_data();
    void filters();
    void searchTrimsAndCoversColumns();
    void selectionSurvivesReload();
    void largeListFillsWhatIsShown();

    void rowActionsNeedSelection();
    void toggleActive();
    void deleteItem_data();
    void deleteItem();
    void deleteVanishedItem();
    void datanormButtons();
    void closedConnection();

    void createThroughEditor();
    void editLoadsAndUpdates();
    void editorRefusals_data();
    void editorRefusals();
    void duplicateNumberShowsDriverText();
    void updateOfVanishedRowKeepsDialogOpen();
    void editWithoutSelection();

private:
    // The default rate of 1900 basis points is 19.00 %. Rates are stored in hundredths of a
    // percent and prices in cents, so the table holds whole numbers only.
    int addItem(const QString &sku, const QString &description,
                const QString &type = QStringLiteral("article"), int active = 1, int taxBp = 1900);
    QSqlDatabase db;
};

void TestItemPage::initTestCase()
{
    // The connection stays open for the whole run, so rows written by one test would be seen by
    // the next without the DELETE in init.
    db = TlTest::openBootstrappedDatabase(QStringLiteral("items.sqlite"));
    QVERIFY(db.isOpen());
}

void TestItemPage::init()
{
    TlTest::resetPrompts();
    QSqlQuery query(db);
    QVERIFY(query.exec(QStringLiteral("DELETE FROM items")));
}

// Adds one row and returns its id. Group, unit, prices, supplier number and note are fixed, and
// other tests rely on them: 1050 cents show as 10,50 € and 129990 cents as 1.299,90 €. A failed
// insert ends the program, since QVERIFY cannot be used in a function that returns a value.
int TestItemPage::addItem(const QString &sku, const QString &description, const QString &type, int active,
                          int taxBp)
{
    QSqlQuery query(db);
    query.prepare(
        QStringLiteral("INSERT INTO items (sku,description,item_type,active,tax_basis_points,group_name,"
                       "unit,purchase_price_cents,net_price_cents,supplier_sku,notes) "
                       "VALUES (?,?,?,?,?,'Sanitär','Stk',1050,129990,'LN-77','Notiz')"));
    query.addBindValue(sku);
    query.addBindValue(description);
    query.addBindValue(type);
    query.addBindValue(active);
    query.addBindValue(taxBp);
    if (!query.exec())
        qFatal("insert failed: %s", qPrintable(query.lastError().text()));
    return query.lastInsertId().toInt();
}

void TestItemPage::decimalInput_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("hundredths");
    QTest::newRow("price") << 12.35 << qint64(1235);
    QTest::newRow("rate 7 %") << 7.0 << qint64(700);
    QTest::newRow("rate 19 %") << 19.0 << qint64(1900);
    QTest::newRow("zero") << 0.0 << qint64(0);
    // 0.125 is exact in binary, so this is a true half: 12.5 becomes 13, and the negative value
    // below becomes -13, not -12. 0.124 gives 12.4 and goes down to 12.
    QTest::newRow("half up") << 0.125 << qint64(13);
    QTest::newRow("half away from zero") << -0.125 << qint64(-13);
    QTest::newRow("just below half") << 0.124 << qint64(12);
    // 9999999999 does not fit into 32 bits, so the result has to stay a 64 bit number all the way.
    QTest::newRow("large price") << 99999999.99 << qint64(9999999999);
}

void TestItemPage::decimalInput()
{
    QFETCH(double, value);
    QFETCH(qint64, hundredths);
    QCOMPARE(hundredthsFromDecimal(value), hundredths);
}

void TestItemPage::salesPrice_data()
{
    QTest::addColumn<double>("purchase");
    QTest::addColumn<double>("markup");
    QTest::addColumn<qint64>("cents");
    QTest::newRow("25 %") << 10.0 << 25.0 << qint64(1250);
    // 0.99 with 33.33 % on top is 1.319967, which rounds to 132 cents.
    QTest::newRow("odd markup") << 0.99 << 33.33 << qint64(132);
    QTest::newRow("no markup copies") << 17.49 << 0.0 << qint64(1749);
    // 0.05 plus half of it is 7.5 cents, and the half goes up to 8.
    QTest::newRow("half cent rounds up") << 0.05 << 50.0 << qint64(8);
}

void TestItemPage::salesPrice()
{
    QFETCH(double, purchase);
    QFETCH(double, markup);
    QFETCH(qint64, cents);
    QCOMPARE(salesPriceCents(purchase, markup), cents);
}

void TestItemPage::listShowsColumns()
{
    // The list is ordered by description, so Eckventil is row 0 and Monteurstunde row 1. This item
    // has 700 basis points, shown as 7.00 %, to tell a real conversion from a fixed 19.00 %.
    addItem(QStringLiteral("A-1"), QStringLiteral("Eckventil"), QStringLiteral("article"), 1, 700);
    addItem(QStringLiteral("L-1"), QStringLiteral("Monteurstunde"), QStringLiteral("service"));
    ItemManagerWidget page(db);
    auto *table = field<QTableWidget>(&page, "tl_item_table");
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(field<QLabel>(&page, "tl_item_count")->text(), QStringLiteral("2 Einträge"));
    QStringList row0;
    // Compares the nine columns as one list, so a swapped or shifted column shows in the failure
    // text together with its neighbours.
    for (int column = 0; column < 9; ++column)
        row0 << table->item(0, column)->text();
    QCOMPARE(row0,
             (QStringList{QStringLiteral("A-1"), QStringLiteral("Artikel"), QStringLiteral("Eckventil"),
                          QStringLiteral("Sanitär"), QStringLiteral("Stk"), QStringLiteral("10,50 €"),
                          QStringLiteral("1.299,90 €"), QStringLiteral("7.00 %"), QStringLiteral("LN-77")}));
    QCOMPARE(table->item(1, 1)->text(), QStringLiteral("Leistung"));
    QCOMPARE(table->item(1, 7)->text(), QStringLiteral("19.00 %"));
    // The first cell also carries the database id in its user role. Ids start above 0, so a
    // missing value, which reads as 0, fails here.
    QVERIFY(table->item(0, 0)->data(Qt::UserRole).toInt() > 0);
}

void TestItemPage::filters_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<QStringList>("skus");
    // The number is the index in the filter box. The article and service filters leave out
    // inactive items, so each of them finds one of its two rows.
    QTest::newRow("active") << 0 << QStringList{QStringLiteral("A-ON"), QStringLiteral("S-ON")};
    QTest::newRow("articles") << 1 << QStringList{QStringLiteral("A-ON")};
    QTest::newRow("services") << 2 << QStringList{QStringLiteral("S-ON")};
    QTest::newRow("inactive") << 3 << QStringList{QStringLiteral("A-OFF"), QStringLiteral("S-OFF")};
    QTest::newRow("all") << 4
                         << QStringList{QStringLiteral("A-OFF"), QStringLiteral("A-ON"),
                                        QStringLiteral("S-OFF"), QStringLiteral("S-ON")};
}

void TestItemPage::filters()
{
    QFETCH(int, filter);
    QFETCH(QStringList, skus);
    // Descriptions give the list order (case-insensitive).
    addItem(QStringLiteral("A-ON"), QStringLiteral("b Artikel aktiv"));
    // Without regard to case the order is A, b, C, d, which gives A-OFF, A-ON, S-OFF, S-ON. An
    // order by character code would put the capitals first: A, C, b, d.
    addItem(QStringLiteral("A-OFF"), QStringLiteral("A Artikel inaktiv"), QStringLiteral("article"), 0);
    addItem(QStringLiteral("S-ON"), QStringLiteral("d Leistung aktiv"), QStringLiteral("service"));
    addItem(QStringLiteral("S-OFF"), QStringLiteral("C Leistung inaktiv"), QStringLiteral("service"), 0);
    ItemManagerWidget page(db);
    field<QComboBox>(&page, "tl_item_filter")->setCurrentIndex(filter);
    QCOMPARE(listedSkus(page), skus);
}

void TestItemPage::searchTrimsAndCoversColumns()
{
    addItem(QStringLiteral("RV-100"), QStringLiteral("Rohrverbinder"));
    addItem(QStringLiteral("KL-9"), QStringLiteral("Kabelkanal"));
    QSqlQuery query(db);
    // Only KL-9 gets a new group and supplier number; RV-100 keeps Sanitär and LN-77. A hit for
    // "elektro" or "4711" can therefore come only from those two columns.
    QVERIFY(query.exec(QStringLiteral("UPDATE items SET group_name='Elektro', supplier_sku='GH-4711' "
                                      "WHERE sku='KL-9'")));
    ItemManagerWidget page(db);
    auto *search = field<QLineEdit>(&page, "tl_item_search");
    // Covers three rules at once: blanks around the text are dropped, case does not matter, and
    // part of the description is enough.
    TlTest::searchFor(search, QStringLiteral("  rohr  "));
    QCOMPARE(listedSkus(page), QStringList{QStringLiteral("RV-100")});
    TlTest::searchFor(search, QStringLiteral("elektro"));
    QCOMPARE(listedSkus(page), QStringList{QStringLiteral("KL-9")});
    TlTest::searchFor(search, QStringLiteral("4711"));
    QCOMPARE(listedSkus(page), QStringList{QStringLiteral("KL-9")});
    TlTest::searchFor(search, QStringLiteral("RV-1"));
    QCOMPARE(listedSkus(page), QStringList{QStringLiteral("RV-100")});
    // An empty search removes the restriction; it does not look for empty text.
    TlTest::searchFor(search, QString());
    QCOMPARE(listedSkus(page).size(), 2);
}

void TestItemPage::selectionSurvivesReload()
{
    addItem(QStringLiteral("A"), QStringLiteral("Alpha"));
    const int id = addItem(QStringLiteral("B"), QStringLiteral("Beta"));
    ItemManagerWidget page(db);
    QVERIFY(selectSku(page, QStringLiteral("B")));
    // The new item sorts to the front and pushes Beta from row 1 to row 2. The selection has to
    // follow the id; keeping the row number would select Alpha.
    addItem(QStringLiteral("0"), QStringLiteral("Aaa vorne"));
    page.reloadItemList();
    QCOMPARE(page.currentItemId(), id);
    TlTest::searchFor(field<QLineEdit>(&page, "tl_item_search"), QStringLiteral("Alpha"));
    // Once the search hides the selected item nothing is current, and -1 says so. The selection
    // does not jump to the remaining row.
    QCOMPARE(page.currentItemId(), -1);
}

void TestItemPage::largeListFillsWhatIsShown()
{
    // 1050 items, listed by description without regard to case; even ones inactive.
    QStringList expected;
    QSqlQuery query(db);
    // One transaction around the 1050 inserts spares SQLite a commit for each row.
    QVERIFY(query.exec(QStringLiteral("BEGIN")));
    query.prepare(QStringLiteral("INSERT INTO items(sku,description,active) VALUES(?,?,?)"));
    for (int i = 0; i < 1050; ++i) {
        // Numbers run against the insert order: i = 0 gives N-1049 and i = 1049 gives N-0000. A
        // list in insert order would therefore differ from the expected one.
        const QString sku = QStringLiteral("N-%1").arg(1049 - i, 4, 10, QLatin1Char('0'));
        query.addBindValue(sku);
        // i / 2 gives two neighbours the same number, so i = 0 and i = 1 both end in 0000 and
        // differ at most in case. Their order is then decided by sku: N-1048, which is active,
        // comes before N-1049, which is not. The padding to four digits makes text order equal
        // number order.
        query.addBindValue((i % 3 ? QStringLiteral("rohr ") : QStringLiteral("Rohr ")) +
                           QStringLiteral("%1").arg(i / 2, 4, 10, QLatin1Char('0')));
        query.addBindValue(i % 2 ? 1 : 0);
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
    }
    QVERIFY(query.exec(QStringLiteral("COMMIT")));
    // The expected order is taken from the database with the same rules the list must follow,
    // description without case and then sku, and serves as the reference for all later row checks.
    QVERIFY(query.exec(QStringLiteral("SELECT sku FROM items ORDER BY description COLLATE NOCASE,sku")));
    while (query.next())
        expected << query.value(0).toString();
    query.finish();

    ItemManagerWidget page(db);
    page.resize(900, 600);
    page.show();
    // Which rows get cells depends on the visible part of the table, so the window needs its real
    // size before anything is checked.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto *table = field<QTableWidget>(&page, "tl_item_table");
    auto *filter = field<QComboBox>(&page, "tl_item_filter");
    // Index 4 shows all items. The box starts with active items only, which would be 525 of the
    // 1050.
    filter->setCurrentIndex(4);
    QCOMPARE(table->rowCount(), 1050);
    QCOMPARE(field<QLabel>(&page, "tl_item_count")->text(), QStringLiteral("1050 Einträge"));
    // Only the rows around the view have cells.
    QVERIFY(table->item(0, 0) && !table->item(600, 0) && !table->item(1049, 0));

    // The keyboard reaches the last item and the view fills on the way; every row is the list's.
    table->setFocus();
    // Starts from row 0, so the key press has to cross the whole list. The same start is used for
    // the second measurement, which makes the two comparable.
    table->setCurrentCell(0, 2);
    qint64 endSteps = 0;
    {
        // Counts the database steps for the jump to the end. The events are processed before the
        // count is read, so that filling done later from the event loop is included. The block
        // ends this trace before another one starts on the same connection.
        RowTrace trace(db);
        QTest::keyClick(table, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::processEvents();
        endSteps = trace.steps();
    }
    QCOMPARE(table->currentRow(), 1049);
    QCOMPARE(table->item(1049, 0)->text(), expected.last());
    QTest::keyClick(table, Qt::Key_PageUp);
    QVERIFY(table->currentRow() < 1049);
    // Jumps to the middle by scroll bar, without changing the current row, so the cells must be
    // filled by scrolling alone.
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum() / 2);
    // rowAt takes viewport coordinates: 0 gives the first visible row and height - 1 the last one.
    for (int row = table->rowAt(0); row <= table->rowAt(table->viewport()->height() - 1); ++row)
        QCOMPARE(table->item(row, 0)->text(), expected.at(row));
    // Whether row 300 has cells at this point is left open. If it has, they must be its own.
    QVERIFY(!table->item(300, 0) || table->item(300, 0)->text() == expected.at(300));

    // The item made current far down keeps its row across a reload that moves it.
    table->setCurrentCell(1000, 2);
    const int kept = page.currentItemId();
    QCOMPARE(table->item(1000, 0)->text(), expected.at(1000));
    // Row 1000 is an even row and thus an active item, so it survives the change to active items
    // only. It moves to row 500, and current row and id have to move with it.
    filter->setCurrentIndex(0);
    QCOMPARE(table->rowCount(), 525);
    QCOMPARE(page.currentItemId(), kept);
    QCOMPARE(table->item(table->currentRow(), 0)->text(), expected.at(1000));
    // No cell of the earlier list is left behind: every filled row is one of the new list. (Equal
    // descriptions come by number, so the active items are every other of all.)
    for (int row = 0; row < 525; ++row)
        QVERIFY(!table->item(row, 0) || table->item(row, 0)->text() == expected.at(row * 2));

    // A reload while the page is hidden: the rows in view get their cells when it shows again.
    filter->setCurrentIndex(4);
    // With no current item the reload has no row to return to, so the scroll position alone
    // decides what is in view.
    table->setCurrentItem(nullptr);
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum() / 3);
    page.hide();
    page.reloadItemList();
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // rowAt gives -1 if the viewport reaches below the last row. The loop then runs to the end of
    // the list instead of not at all.
    const int lastShown = table->rowAt(table->viewport()->height() - 1);
    // A missing cell is compared as empty text, so it fails with the row's expected number instead
    // of ending in a null access.
    for (int row = table->rowAt(0); row <= (lastShown < 0 ? table->rowCount() - 1 : lastShown); ++row)
        QCOMPARE(table->item(row, 0) ? table->item(row, 0)->text() : QString(), expected.at(row));

    // A search lists its hits from the first row.
    TlTest::searchFor(field<QLineEdit>(&page, "tl_item_search"), QStringLiteral("N-0002"));
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("N-0002"));

    // Five times as many items before them: Ctrl+End reads the last rows from the end, not past
    // all the others.
    QVERIFY(query.exec(QStringLiteral("BEGIN")));
    // Adds 5000 items whose descriptions begin with "Anfang" and so sort before all the "Rohr"
    // ones. The last row becomes 6049 but still holds the same item as before.
    QVERIFY(query.exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<5000) INSERT INTO "
        "items(sku,description,active) SELECT 'V-'||i,'Anfang '||printf('%05d',i),1 FROM n")));
    QVERIFY(query.exec(QStringLiteral("COMMIT")));
    TlTest::searchFor(field<QLineEdit>(&page, "tl_item_search"), QString());
    QCOMPARE(table->rowCount(), 6050);
    table->setCurrentCell(0, 2);
    RowTrace trace(db);
    QTest::keyClick(table, Qt::Key_End, Qt::ControlModifier);
    QCoreApplication::processEvents();
    QCOMPARE(table->item(6049, 0)->text(), expected.last());
    // The list is almost six times as long, yet the jump may cost less than one and a half times
    // the first count. Reading past all earlier rows would go beyond that limit.
    QVERIFY2(trace.steps() < endSteps * 3 / 2,
             qPrintable(QStringLiteral("%1 %2").arg(trace.steps()).arg(endSteps)));
}

void TestItemPage::rowActionsNeedSelection()
{
    addItem(QStringLiteral("A"), QStringLiteral("Alpha"));
    ItemManagerWidget page(db);
    // A new page has no current item even though a row is listed, and -1 stands for that.
    QCOMPARE(page.currentItemId(), -1);
    TlTest::buttonByText(&page, QStringLiteral("Aktiv / Inaktiv"))->click();
    TlTest::buttonByText(&page, QStringLiteral("Artikel löschen"))->click();
    QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Auswahl"),
                             QStringLiteral("Bitte zuerst einen Artikel auswählen.")));
    QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Artikel löschen"),
                             QStringLiteral("Bitte zuerst einen eigenen Artikel markieren.")));
    // Exactly two prompts means that the delete button stopped at its hint and did not ask for
    // confirmation. The count below shows that the other button changed nothing.
    QCOMPARE(TlPrompt::shown().size(), 2);
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT count(*) FROM items WHERE active=1")).toInt(), 1);
}

void TestItemPage::toggleActive()
{
    addItem(QStringLiteral("A"), QStringLiteral("Alpha"));
    ItemManagerWidget page(db);
    QVERIFY(selectSku(page, QStringLiteral("A")));
    // The active filter is on, so the item that was just switched off also has to leave the list
    // at once.
    TlTest::buttonByText(&page, QStringLiteral("Aktiv / Inaktiv"))->click();
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT active FROM items WHERE sku='A'")).toInt(), 0);
    QVERIFY(!TlTest::scalar(db, QStringLiteral("SELECT updated_at FROM items WHERE sku='A'"))
                 .toString()
                 .isEmpty());
    QVERIFY(listedSkus(page).isEmpty());

    // The enum value doubles as the index of the filter box. The item must be selected again here,
    // because it was not listed in between.
    field<QComboBox>(&page, "tl_item_filter")->setCurrentIndex(int(ItemFilter::Inactive));
    QVERIFY(selectSku(page, QStringLiteral("A")));
    page.toggleItemActive();
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT active FROM items WHERE sku='A'")).toInt(), 1);
    QVERIFY(TlPrompt::shown().isEmpty());
}

void TestItemPage::deleteItem_data()
{
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("yes") << QVariant(int(QMessageBox::Yes)) << true;
    QTest::newRow("no") << QVariant(int(QMessageBox::No)) << false;
    // An invalid QVariant stands for no prepared answer. The question then falls back to its
    // default button, which must not delete.
    QTest::newRow("default is no") << QVariant() << false;
}

void TestItemPage::deleteItem()
{
    QFETCH(QVariant, answer);
    QFETCH(bool, deleted);
    addItem(QStringLiteral("L-7"), QStringLiteral("Anfahrt"), QStringLiteral("service"));
    addItem(QStringLiteral("B"), QStringLiteral("Bleibt"));
    ItemManagerWidget page(db);
    QVERIFY(selectSku(page, QStringLiteral("L-7")));
    // Queues an answer only if the row has one; otherwise the default of the question is what is
    // tested.
    if (answer.isValid())
        TlPrompt::queueAnswer(answer);
    TlTest::buttonByText(&page, QStringLiteral("Artikel löschen"))->click();
    // The question names the kind of the item as well as its number and description, so a service
    // is announced as Leistung, not Artikel.
    QVERIFY(TlTest::wasShown(QStringLiteral("question"), QStringLiteral("Eigenen Artikel endgültig löschen"),
                             QStringLiteral("Leistung L-7\nAnfahrt\n\nWirklich dauerhaft")));
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT count(*) FROM items WHERE sku='L-7'")).toInt(),
             deleted ? 0 : 1);
    // Counts the whole table too, so a delete that also took the other item would be noticed.
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT count(*) FROM items")).toInt(), deleted ? 1 : 2);
    QCOMPARE(listedSkus(page).size(), deleted ? 1 : 2);
    // Just the question appears; neither outcome is followed by another message.
    QCOMPARE(TlPrompt::shown().size(), 1);
}

void TestItemPage::deleteVanishedItem()
{
    addItem(QStringLiteral("A"), QStringLiteral("Alpha"));
    addItem(QStringLiteral("B"), QStringLiteral("Beta"));
    ItemManagerWidget page(db);
    QVERIFY(selectSku(page, QStringLiteral("A")));
    QSqlQuery query(db);
    // Removes the row behind the page's back, so the page still lists and selects an item that no
    // longer exists.
    QVERIFY(query.exec(QStringLiteral("DELETE FROM items WHERE sku='A'")));
    // No answer is queued, and an unanswered question counts as no. The warning must therefore
    // appear without a yes, and the list must be read again so that only B remains.
    page.deleteOwnItem();
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Artikel löschen"),
                             QStringLiteral("Dieser Eintrag ist nicht mehr vorhanden.")));
    QCOMPARE(listedSkus(page), QStringList{QStringLiteral("B")});
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT count(*) FROM items")).toInt(), 1);
}

void TestItemPage::datanormButtons()
{
    ItemManagerWidget page(db);
    // Drops whatever was recorded while the page was built. Clearing before each click lets the
    // checks compare the complete list.
    TlPrompt::clearShown();
    TlTest::buttonByText(&page, QStringLiteral("DATANORM importieren …"))->click();
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{QStringLiteral("dialog|DATANORM – Lieferantenkataloge verwalten (0.6.2)|"
                                        "tl_dn_catalog_manager")});
    TlPrompt::clearShown();
    TlTest::buttonByText(&page, QStringLiteral("Großhändlerartikel anzeigen …"))->click();
    // A dialog is recorded as dialog|title|object name; this one has no object name, so the entry
    // ends with the bar.
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{QStringLiteral("dialog|Großhändlerartikel | DATANORM-Katalog|")});
    const std::pair<QString, QString> updateDialogs[] = {
        {QStringLiteral("DATANORM-Änderungen vergleichen ..."),
         QStringLiteral("dialog|DATANORM-Änderungen prüfen (nur Vorschau)|tl_dn_changes")},
        {QStringLiteral("DATANORM-Änderungen uebernehmen ..."),
         QStringLiteral("dialog|DATANORM aktualisieren (Vorschau + Übernahme)|tl_dn_apply")}};
    // Both update dialogs follow the same pattern, so a pair of button text and expected entry is
    // enough for each.
    for (const auto &[text, shown] : updateDialogs) {
        TlPrompt::clearShown();
        TlTest::buttonByText(&page, text)->click();
        QCOMPARE(TlTest::shownPrompts(), QStringList{shown});
    }
}

void TestItemPage::closedConnection()
{
    // A default constructed QSqlDatabase is an invalid connection. The braces matter: with round
    // brackets the line would declare a function instead of a page.
    ItemManagerWidget page{QSqlDatabase()};
    QCOMPARE(field<QLabel>(&page, "tl_item_count")->text(), QStringLiteral("Datenbank nicht geöffnet"));
    TlTest::buttonByText(&page, QStringLiteral("DATANORM importieren …"))->click();
    showPriceDiscountCheck(&page, QSqlDatabase());
    // The list holds only these two entries, so building the page without a database stays silent
    // and reports through the count label alone.
    QCOMPARE(TlTest::shownPrompts(),
             (QStringList{QStringLiteral("warning|DATANORM|Die Datenbank ist nicht geoeffnet."),
                          QStringLiteral("warning|DATANORM|Keine Datenbankverbindung.")}));
}

void TestItemPage::createThroughEditor()
{
    ItemManagerWidget page(db);
    QString title;
    // The handler runs during the click on the button further down and plays the user. It captures
    // by reference, so the title can be checked after the click returns.
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        // If unit or rate do not start at Stk and 19, the handler rejects without saving. No row
        // is written then, and the test fails at query.next().
        title = dialog->windowTitle();
        // Fresh fields: the create-mode starting values.
        if (field<QLineEdit>(dialog, "tl_item_unit")->text() != QLatin1String("Stk") ||
            field<QDoubleSpinBox>(dialog, "tl_item_rate")->value() != 19.0)
            return int(QDialog::Rejected);
        // The texts carry blanks at both ends on purpose; the row read back below must hold them
        // trimmed.
        field<QLineEdit>(dialog, "tl_item_sku")->setText(QStringLiteral("  SAN-01 "));
        field<QLineEdit>(dialog, "tl_item_description")->setText(QStringLiteral(" Wartung Heizung "));
        field<QComboBox>(dialog, "tl_item_type")->setCurrentIndex(1);
        field<QLineEdit>(dialog, "tl_item_group")->setText(QStringLiteral(" Heizung "));
        field<QLineEdit>(dialog, "tl_item_unit")->setText(QStringLiteral(" Std "));
        field<QDoubleSpinBox>(dialog, "tl_item_purchase")->setValue(10.0);
        field<QDoubleSpinBox>(dialog, "tl_item_markup")->setValue(25.0);
        // 10.00 with 25 % on top fills the sales price with 12.50, stored as 1250 cents. The test
        // does not type a sales price itself.
        TlTest::buttonByText(dialog, QStringLiteral("VK aus EK + Aufschlag berechnen"))->click();
        field<QDoubleSpinBox>(dialog, "tl_item_rate")->setValue(7.0);
        field<QLineEdit>(dialog, "tl_item_supplier_sku")->setText(QStringLiteral(" GH-1 "));
        field<QLineEdit>(dialog, "tl_item_notes")->setText(QStringLiteral(" jährlich "));
        clickSave(dialog);
        return dialog->result();
    });
    TlTest::buttonByText(&page, QStringLiteral("+ Neuer Artikel / Leistung"))->click();
    QCOMPARE(title, QStringLiteral("Artikel / Leistung anlegen"));

    QSqlQuery query(db);
    QVERIFY(query.exec(QStringLiteral("SELECT sku,description,item_type,group_name,unit,purchase_price_cents,"
                                      "net_price_cents,tax_basis_points,supplier_sku,notes,active,updated_at "
                                      "FROM items")));
    QVERIFY(query.next());
    QStringList values;
    for (int column = 0; column < 12; ++column)
        values << query.value(column).toString();
    // The last value is empty: updated_at is not set for a new item, only by later changes.
    QCOMPARE(values, (QStringList{QStringLiteral("SAN-01"), QStringLiteral("Wartung Heizung"),
                                  QStringLiteral("service"), QStringLiteral("Heizung"), QStringLiteral("Std"),
                                  QStringLiteral("1000"), QStringLiteral("1250"), QStringLiteral("700"),
                                  QStringLiteral("GH-1"), QStringLiteral("jährlich"), QStringLiteral("1"),
                                  QString()}));
    QCOMPARE(listedSkus(page), QStringList{QStringLiteral("SAN-01")});
    QVERIFY(TlTest::wasShown(QStringLiteral("dialog"), QStringLiteral("Artikel / Leistung anlegen")));
}

void TestItemPage::editLoadsAndUpdates()
{
    const int id =
        addItem(QStringLiteral("E-1"), QStringLiteral("Steckdose"), QStringLiteral("service"), 1, 700);
    ItemManagerWidget page(db);
    QVERIFY(selectSku(page, QStringLiteral("E-1")));
    QStringList seen;
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        // Collects the fields before anything is changed, in the order of the expected list below.
        // Reading them inside the handler is necessary, as the dialog belongs to the editor call.
        seen << dialog->windowTitle() << field<QLineEdit>(dialog, "tl_item_sku")->text()
             << field<QComboBox>(dialog, "tl_item_type")->currentData().toString()
             << field<QLineEdit>(dialog, "tl_item_group")->text()
             << QString::number(field<QDoubleSpinBox>(dialog, "tl_item_purchase")->value(), 'f', 2)
             << QString::number(field<QDoubleSpinBox>(dialog, "tl_item_markup")->value(), 'f', 2)
             << QString::number(field<QDoubleSpinBox>(dialog, "tl_item_sales")->value(), 'f', 2)
             << QString::number(field<QDoubleSpinBox>(dialog, "tl_item_rate")->value(), 'f', 2)
             << field<QLineEdit>(dialog, "tl_item_supplier_sku")->text()
             << field<QLineEdit>(dialog, "tl_item_notes")->text();
        // With the markup at 0 % the calculation copies the purchase price.
        TlTest::buttonByText(dialog, QStringLiteral("VK aus EK + Aufschlag berechnen"))->click();
        // The click before this line has replaced the loaded sales price of 1299.90 by the
        // purchase price of 10.50, so 1050 cents are expected in the table.
        field<QLineEdit>(dialog, "tl_item_description")->setText(QStringLiteral("Steckdose, zweifach"));
        clickSave(dialog);
        return dialog->result();
    });
    auto *table = field<QTableWidget>(&page, "tl_item_table");
    // Emits the signal directly, which opens the editor for the selected row without mouse
    // positions or double click timing.
    emit table->cellDoubleClicked(0, 2);
    QCOMPARE(seen, (QStringList{QStringLiteral("Artikel / Leistung bearbeiten"), QStringLiteral("E-1"),
                                QStringLiteral("service"), QStringLiteral("Sanitär"), QStringLiteral("10.50"),
                                QStringLiteral("0.00"), QStringLiteral("1299.90"), QStringLiteral("7.00"),
                                QStringLiteral("LN-77"), QStringLiteral("Notiz")}));
    QSqlQuery query(db);
    query.prepare(
        QStringLiteral("SELECT description,net_price_cents,tax_basis_points,item_type,updated_at,active "
                       "FROM items WHERE id=?"));
    query.addBindValue(id);
    QVERIFY(query.exec() && query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("Steckdose, zweifach"));
    QCOMPARE(query.value(1).toLongLong(), 1050);
    QCOMPARE(query.value(2).toInt(), 700);
    // Type, rate and active flag were not touched in the dialog and must come back unchanged from
    // the update.
    QCOMPARE(query.value(3).toString(), QStringLiteral("service"));
    QVERIFY(!query.value(4).toString().isEmpty());
    QCOMPARE(query.value(5).toInt(), 1);
    // The table widget shows the new description without an explicit reload by the test.
    QCOMPARE(table->item(0, 2)->text(), QStringLiteral("Steckdose, zweifach"));
}

void TestItemPage::editorRefusals_data()
{
    QTest::addColumn<QString>("sku");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    const QString mandatory = QStringLiteral("Artikelnummer und Bezeichnung sind erforderlich.");
    // The blank inputs consist of spaces, not of nothing, so the required fields have to be
    // checked after trimming. Each row leaves just one field blank, which ties the message to that
    // field.
    QTest::newRow("no number") << QStringLiteral("   ") << QStringLiteral("Rohr") << QStringLiteral("m")
                               << QStringLiteral("Pflichtfelder") << mandatory;
    QTest::newRow("no description") << QStringLiteral("R-1") << QStringLiteral(" ") << QStringLiteral("m")
                                    << QStringLiteral("Pflichtfelder") << mandatory;
    QTest::newRow("no unit") << QStringLiteral("R-1") << QStringLiteral("Rohr") << QStringLiteral("  ")
                             << QStringLiteral("Einheit") << QStringLiteral("Bitte eine Einheit eingeben.");
}

void TestItemPage::editorRefusals()
{
    QFETCH(QString, sku);
    QFETCH(QString, description);
    QFETCH(QString, unit);
    QFETCH(QString, title);
    QFETCH(QString, text);
    ItemManagerWidget page(db);
    bool stayedOpen = false;
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        field<QLineEdit>(dialog, "tl_item_sku")->setText(sku);
        field<QLineEdit>(dialog, "tl_item_description")->setText(description);
        field<QLineEdit>(dialog, "tl_item_unit")->setText(unit);
        clickSave(dialog);
        // Read right after the click: a refused save must not accept the dialog. The handler then
        // returns Rejected itself, since the dialog would otherwise still wait for input.
        stayedOpen = dialog->result() != QDialog::Accepted;
        // The input stays for correction.
        stayedOpen = stayedOpen && field<QLineEdit>(dialog, "tl_item_description")->text() == description;
        return int(QDialog::Rejected);
    });
    // True opens the editor for a new item, so no selection is needed. The unit is overwritten by
    // the handler, because it starts as Stk and would hide the missing unit.
    editItem(&page, true);
    QVERIFY(stayedOpen);
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), title, text));
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT count(*) FROM items")).toInt(), 0);
}

void TestItemPage::duplicateNumberShowsDriverText()
{
    addItem(QStringLiteral("A"), QStringLiteral("Alpha"));
    addItem(QStringLiteral("B"), QStringLiteral("Beta"));
    ItemManagerWidget page(db);
    QVERIFY(selectSku(page, QStringLiteral("B")));
    // -1 is neither Accepted nor Rejected, so the later compare also fails if the handler was
    // never called.
    int result = -1;
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        // Gives item B the number of item A. The unique rule of the table refuses the update, and
        // the message must contain the text of SQLite, which names UNIQUE.
        field<QLineEdit>(dialog, "tl_item_sku")->setText(QStringLiteral("A"));
        clickSave(dialog);
        result = dialog->result();
        return int(QDialog::Rejected);
    });
    editItem(&page, false);
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(TlTest::wasShown(QStringLiteral("critical"), QStringLiteral("Speichern fehlgeschlagen"),
                             QStringLiteral("UNIQUE")));
    // B still has its own number and description, so the refused update left the row as it was.
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT description FROM items WHERE sku='B'")).toString(),
             QStringLiteral("Beta"));
}

void TestItemPage::updateOfVanishedRowKeepsDialogOpen()
{
    addItem(QStringLiteral("A"), QStringLiteral("Alpha"));
    ItemManagerWidget page(db);
    QVERIFY(selectSku(page, QStringLiteral("A")));
    int result = -1;
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        // Deletes the row after the dialog has loaded it and before the save. The UPDATE then runs
        // without an SQL error but changes no row, which must not pass as success.
        QSqlQuery query(db);
        query.exec(QStringLiteral("DELETE FROM items"));
        field<QLineEdit>(dialog, "tl_item_description")->setText(QStringLiteral("Alpha neu"));
        clickSave(dialog);
        result = dialog->result();
        return result;
    });
    editItem(&page, false);
    // Rejected here means that the save did not accept the dialog, so the typed description is not
    // lost.
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QString(),
                             QStringLiteral("Artikel nicht mehr vorhanden")));
    // The table stays empty: a failed update must not bring the item back as a new row.
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT count(*) FROM items")).toInt(), 0);
}

void TestItemPage::editWithoutSelection()
{
    addItem(QStringLiteral("A"), QStringLiteral("Alpha"));
    ItemManagerWidget page(db);
    // The list has a row but none is current, so the button gives only a hint. The check after it
    // makes sure that no dialog was recorded.
    TlTest::buttonByText(&page, QStringLiteral("Bearbeiten"))->click();
    QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Auswahl"),
                             QStringLiteral("Bitte zuerst eine Zeile auswählen.")));
    QVERIFY(!TlTest::wasShown(QStringLiteral("dialog"), QString()));

    // Selected but gone before the editor opens: no dialog.
    QVERIFY(selectSku(page, QStringLiteral("A")));
    QSqlQuery query(db);
    QVERIFY(query.exec(QStringLiteral("DELETE FROM items")));
    // The page still holds the id of the deleted row. Loading it finds nothing, and the editor
    // must stop with a warning instead of opening with empty fields.
    editItem(&page, false);
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Artikel"),
                             QStringLiteral("Artikel konnte nicht geladen werden.")));
    QVERIFY(!TlTest::wasShown(QStringLiteral("dialog"), QString()));
}

// Generates the program entry for this test class. The moc output below has to follow the class,
// since it refers to its complete definition.
TL_TEST_MAIN(TestItemPage)
#include "tst_item_page.moc"
