/*
 * Drives the partner page and the item page through a series of searches and checks that reused
 * table rows show only the data of their new entry. Both tests run on one database, filled once in
 * initTestCase(), and look at texts, ids, colours and the selection after each search. The
 * searches are ordered so that a row first shows one entry, gets marked or coloured, and then
 * shows another.
 */
#include "app/main_window.h"
#include "masterdata/ui/item_manager_widget.h"
#include "masterdata/ui/partner_page.h"
#include "tests/sales/invoice_fixture.h"
#include "tests/support/test_env.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>

// The partner and item lists refill their rows in place: a kept row must not carry anything of
// the partner or item it showed before.
class TestListRefill : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void partnerRowsCarryNothingOver();
    void itemRowsCarryNothingOver();

private:
    QSqlDatabase m_db;
    // Maps each partner's name to its database id, so a row's stored id can be checked against the
    // partner it shows.
    QMap<QString, qint64> m_partners;
};

void TestListRefill::initTestCase()
{
    m_db = InvoiceFixture::freshDatabase(QStringLiteral("refill"));
    for (const char *name : {"Anna Adler", "Bernd Bauer", "Dora Dach"})
        m_partners.insert(QString::fromUtf8(name), InvoiceFixture::addPartner(m_db, QString::fromUtf8(name)));
    // Dora must be inactive, since the grey text of an inactive partner is what a reused row could
    // wrongly keep.
    InvoiceFixture::mustExec(m_db,
                             QStringLiteral("UPDATE business_partners SET active=0 WHERE name='Dora Dach'"));
    InvoiceFixture::mustExec(m_db, QStringLiteral("INSERT INTO items(sku,description) VALUES('A-1','Alpha'),"
                                                  "('B-2','Beta'),('C-3','Gamma')"));
}

void TestListRefill::partnerRowsCarryNothingOver()
{
    MainWindow window(m_db.databaseName());
    window.navigation->setCurrentRow(TlRow::Partners);
    // This filter setting has to let through active and inactive partners alike: the searches
    // below find Dora and then Anna without changing it.
    window.partnerStateFilter->setCurrentIndex(2);
    TlTest::searchFor(window.partnerSearch, QStringLiteral("Dora"));
    QTableWidget *table = window.partnerTable;
    QCOMPARE(table->rowCount(), 1);
    // Makes sure the row really is grey at first. Without that, the colour check after the second
    // search would prove nothing.
    QVERIFY(table->item(0, 2)->foreground().color() == QColor(QStringLiteral("#8893a4")));
    // Marks Dora's row so that there is a selection to lose when the row is reused.
    table->setCurrentCell(0, 2);

    // Row 0 now shows an active partner: its own id, tooltip and the normal colour, nothing marked.
    TlTest::searchFor(window.partnerSearch, QStringLiteral("Anna"));
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 2)->text(), QStringLiteral("Anna Adler"));
    QCOMPARE(table->item(0, 2)->toolTip(), QStringLiteral("Anna Adler"));
    QCOMPARE(table->item(0, 0)->data(Qt::UserRole).toLongLong(),
             m_partners.value(QStringLiteral("Anna Adler")));
    // Asks for an unset role rather than a certain colour: a row that was given black explicitly
    // would fail too.
    for (int column = 0; column < 7; ++column)
        QVERIFY(!table->item(0, column)->data(Qt::ForegroundRole).isValid());
    QCOMPARE(table->currentRow(), -1);
    QVERIFY(table->selectedItems().isEmpty());
    // The page must report no partner at all, or an action on the selection could hit one the user
    // did not pick.
    QCOMPARE(selectedPartnerId(&window), -1);
}

void TestListRefill::itemRowsCarryNothingOver()
{
    ItemManagerWidget page(m_db);
    auto *table = page.findChild<QTableWidget *>(QStringLiteral("tl_item_table"));
    auto *search = page.findChild<QLineEdit *>(QStringLiteral("tl_item_search"));
    QCOMPARE(table->rowCount(), 3);
    // Row 2 is Gamma, as the list is sorted A-1, B-2, C-3. Its id is kept for the comparisons
    // further down.
    table->selectRow(2);
    const int gammaId = page.currentItemId();
    QVERIFY(gammaId > 0);

    TlTest::searchFor(search, QStringLiteral("Beta"));
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("B-2"));
    QCOMPARE(table->item(0, 2)->text(), QStringLiteral("Beta"));
    // Gamma was marked and is no longer in the list. Beta, now in row 0, must not inherit the
    // mark.
    QCOMPARE(page.currentItemId(), -1);
    QVERIFY(table->selectedItems().isEmpty());
    table->selectRow(0);
    const int betaId = page.currentItemId();
    // A different id shows that row 0 was given Beta's id and did not keep an old one.
    QVERIFY(betaId > 0 && betaId != gammaId);

    // Beta moves from row 0 to row 1 and stays marked; row 0 now holds Alpha's own id.
    TlTest::searchFor(search, QString());
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->currentRow(), 1);
    QCOMPARE(page.currentItemId(), betaId);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("A-1"));
    // The visible text alone would not reveal a leftover: row 0 could read "A-1" and still carry
    // Beta's id, so the id is checked as well.
    QVERIFY(table->item(0, 0)->data(Qt::UserRole).toInt() != betaId);
    QCOMPARE(table->item(2, 0)->data(Qt::UserRole).toInt(), gammaId);
}

TL_TEST_MAIN(TestListRefill)
#include "tst_list_refill.moc"
