#include "app/main_window.h"
#include "core/prompt.h"
#include "masterdata/ui/item_manager_widget.h"
#include "tests/sales/invoice_fixture.h"
#include "tests/support/test_env.h"

#include <QLabel>
#include <QListWidget>
#include <QTableWidget>

// The window appears before the lists of hidden pages are read: the partner and item lists fill
// when their page is first shown, the invoice list (visible at start) right away.
class TestFirstShow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void hiddenPagesFillOnFirstShow_data();
    void hiddenPagesFillOnFirstShow();
    void laterShowsDoNotReload();

private:
    QString m_path;
    QSqlDatabase m_db;
};

namespace {

QTableWidget *itemTable(MainWindow &window)
{
    auto *items = window.findChild<ItemManagerWidget *>();
    return items ? items->findChild<QTableWidget *>(QStringLiteral("tl_item_table")) : nullptr;
}

QTableWidget *invoiceTable(MainWindow &window)
{
    return window.findChild<QTableWidget *>(QStringLiteral("invoiceList"));
}

} // namespace

void TestFirstShow::initTestCase()
{
    m_db = InvoiceFixture::freshDatabase(QStringLiteral("first_show"));
    m_path = m_db.databaseName();
    InvoiceFixture::addPartner(m_db, QStringLiteral("Anna Adler"));
    InvoiceFixture::addPartner(m_db, QStringLiteral("Bernd Bauer"));
    InvoiceFixture::mustExec(m_db,
                             QStringLiteral("INSERT INTO items(sku,description) VALUES('A-1','Schraube')"));
    InvoiceFixture::addDraft(m_db, QStringLiteral("ENTW-000001"));
}

void TestFirstShow::init()
{
    TlTest::resetPrompts();
}

void TestFirstShow::hiddenPagesFillOnFirstShow_data()
{
    // On screen the page's show event fills it; off screen its row becoming current does.
    QTest::addColumn<bool>("onScreen");
    QTest::newRow("window shown") << true;
    QTest::newRow("window not shown") << false;
}

void TestFirstShow::hiddenPagesFillOnFirstShow()
{
    QFETCH(bool, onScreen);
    MainWindow window(m_path);
    if (onScreen) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    QVERIFY(window.partnerTable && itemTable(window) && invoiceTable(window));
    QCOMPARE(invoiceTable(window)->rowCount(), 1);
    QCOMPARE(window.partnerTable->rowCount(), 0);
    QCOMPARE(window.partnerCountLabel->text(), QString());
    QCOMPARE(itemTable(window)->rowCount(), 0);

    window.navigation->setCurrentRow(TlRow::Partners);
    QCOMPARE(window.partnerTable->rowCount(), 2);
    QCOMPARE(window.partnerCountLabel->text(), QStringLiteral("2 Geschäftspartner"));
    // Filled while the stacked widget switched pages with its updates off: it still draws.
    QVERIFY(window.partnerTable->updatesEnabled() && window.partnerTable->viewport()->updatesEnabled());
    QCOMPARE(itemTable(window)->rowCount(), 0);

    window.navigation->setCurrentRow(TlRow::Items);
    QCOMPARE(itemTable(window)->rowCount(), 1);
    QCOMPARE(itemTable(window)->item(0, 0)->text(), QStringLiteral("A-1"));
    QVERIFY(itemTable(window)->updatesEnabled());
    QVERIFY(TlPrompt::shown().isEmpty());
}

void TestFirstShow::laterShowsDoNotReload()
{
    MainWindow window(m_path);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.navigation->setCurrentRow(TlRow::Partners);
    window.navigation->setCurrentRow(TlRow::Items);
    InvoiceFixture::addPartner(m_db, QStringLiteral("Clara Christ"));
    InvoiceFixture::mustExec(m_db,
                             QStringLiteral("INSERT INTO items(sku,description) VALUES('B-2','Mutter')"));
    // From then on the lists reload as before: after changes and searches, not when shown.
    window.navigation->setCurrentRow(TlRow::Partners);
    window.navigation->setCurrentRow(TlRow::Items);
    QCOMPARE(window.partnerTable->rowCount(), 2);
    QCOMPARE(itemTable(window)->rowCount(), 1);
    InvoiceFixture::mustExec(m_db, QStringLiteral("DELETE FROM business_partners WHERE name='Clara Christ'"));
    InvoiceFixture::mustExec(m_db, QStringLiteral("DELETE FROM items WHERE sku='B-2'"));
}

TL_TEST_MAIN(TestFirstShow)
#include "tst_first_show.moc"
