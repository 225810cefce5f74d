/*
 * Drives two catalogue browsers as a user would: builds the real widgets on a SQLite database,
 * sets texts, clicks buttons and compares cells, labels and recorded prompts. One database is
 * filled at the start with numbered catalogues for paging and a small mixed one for search, rates
 * and groups, and most test functions read it. Those that change its catalogue put the rows back
 * before they end, because later ones count them. Prompts are cleared before a test function
 * starts, so a comparison sees just its own. The last test runs no browser but reads the query
 * plans of the SQL behind both.
 */
#include "core/prompt.h"
#include "datanorm/dn_central_groups.h"
#include "datanorm/ui/dn_supplier_browser.h"
#include "datanorm/ui/dn_wholesaler_browser.h"
#include "tests/datanorm/dn_test_fixture.h"
#include "tests/support/test_env.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>

namespace {

// Runs the text as it stands, without bound values; callers put row ids in with arg(). From
// DnTestFixture only addSupplier is imported below, so a plain exec in this file means this one.
void exec(QSqlDatabase db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
}

using DnTestFixture::addSupplier;

// Filled by position in braces, so the order of the members matters to the lists below. Members
// left out at the end stay null strings.
struct Article
{
    QString sku;
    QString description;
    // A null variant stands for an article without a price, which must stay distinct from a price
    // of 0 cents.
    QVariant priceCents;
    QString discountGroup;
    QString rawRecord;
    QString extra;
    QString groupCode;
};

// Inserts one catalogue row. A null QString binds as SQL NULL, so the COALESCE calls turn members
// that were left out into empty strings. Unit, price group and source file are the same for all
// rows; supplierDetails expects the file name k.001.
void addArticle(QSqlDatabase db, int supplierId, const Article &a)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral(
        "INSERT INTO datanorm_catalog(supplier_id,supplier_sku,description,unit,raw_price,"
        "price_cents,discount_group_raw,raw_record,description_extra,group_code,matchcode,"
        "price_group_raw,source_file) VALUES(?,?,?,'Stk',?,?,COALESCE(?,''),COALESCE(?,''),COALESCE(?,''),"
        "COALESCE(?,''),?,'PG','k.001')"));
    query.addBindValue(supplierId);
    query.addBindValue(a.sku);
    query.addBindValue(a.description);
    // The raw price is the cents as digits, so 10000 is what the price tool tips show later.
    // Without a price it is the word leer.
    query.addBindValue(a.priceCents.isNull() ? QStringLiteral("leer") : a.priceCents.toString());
    // A null with a type, so the price column receives SQL NULL instead of 0.
    query.addBindValue(a.priceCents.isNull() ? QVariant(QMetaType(QMetaType::LongLong)) : a.priceCents);
    query.addBindValue(a.discountGroup);
    query.addBindValue(a.rawRecord);
    query.addBindValue(a.extra);
    query.addBindValue(a.groupCode);
    // The matchcode contains the article number, so a search that reads it finds the same row
    // twice over. A test that hides a number from a search has to change both columns.
    query.addBindValue(QStringLiteral("MC-") + a.sku);
    if (!query.exec())
        qFatal("%s", qPrintable(query.lastError().text()));
}

// Numbers are padded to four digits, as in B0001 to B0450, so that text order equals numeric
// order. That holds up to 9999; beyond it a fifth digit would break the order the paging tests
// rely on.
void addNumbered(QSqlDatabase db, int supplierId, int count, const QString &prefix)
{
    // One transaction around the loop; otherwise SQLite would commit after each of the several
    // hundred inserts, which is slow.
    exec(db, QStringLiteral("BEGIN"));
    for (int i = 1; i <= count; ++i)
        addArticle(
            db, supplierId,
            {prefix + QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("Artikel"), 100});
    exec(db, QStringLiteral("COMMIT"));
}

// The texts of one column from top to bottom. The column must have an item in each row, as the
// pointer is used without a check.
QStringList column(QTableWidget *table, int col)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts << table->item(row, col)->text();
    return texts;
}

// A raw record from which a purchase price may be derived: split at the semicolons it has more
// than ten fields, the seventh is 1 and the eighth is 0. The rows of netPurchase_data vary these
// three points one at a time.
const QString kConfirmed = QStringLiteral("A;N;X;00;Text;;1;0;Stk;100;RG;PG;");

} // namespace

// Qt Test runs the slots in the order declared here, with initTestCase once at the start and init
// before each test function and data row. They all work on m_db, so a row left behind by one
// reaches those below it.
class TestDnBrowsers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void wholesalerWithoutSupplier();
    void wholesalerPaging450();
    void wholesalerShrunkCatalogue();
    void wholesalerLiteralSearch_data();
    void wholesalerLiteralSearch();
    void wholesalerEmptySupplierAndCounts();
    void wholesalerRefusals();

    void netPurchase_data();
    void netPurchase();
    void supplierBrowserRefusesPlaceholder();
    void supplierBrowserCreatesSharedTables();
    void supplierPaging500();
    void supplierPagingKeepsCount();
    void supplierSearchIsUnescaped();
    void supplierPricesRatesAndGroups();
    void supplierDetails();

    void queriesUseTheSupplierIndex();

private:
    QSqlDatabase m_db;
    int m_big = 0;   // 450 articles
    int m_empty = 0; // none
    int m_mixed = 0; // search and price cases
    int m_page = 0;  // 501 articles
};

// Suppliers come first because the articles, rates and group assignments need their row ids. A
// failure here keeps the test functions from running.
void TestDnBrowsers::initTestCase()
{
    QString error;
    m_db = TlTest::openBootstrappedDatabase(QStringLiteral("browsers.sqlite"), &error);
    QVERIFY2(m_db.isOpen(), qPrintable(error));
    m_big = addSupplier(m_db, QStringLiteral("Großhandel Nord"));
    m_empty = addSupplier(m_db, QStringLiteral("Leer GmbH"));
    m_mixed = addSupplier(m_db, QStringLiteral("Mischlager"));
    m_page = addSupplier(m_db, QStringLiteral("Seitenhandel"));
    // 450 articles make three pages of 200, 200 and 50 in the wholesaler browser but a single page
    // of up to 500 in the supplier browser.
    addNumbered(m_db, m_big, 450, QStringLiteral("B"));
    // 501 is one more than a full page of the supplier browser, so its second page holds exactly
    // one row.
    addNumbered(m_db, m_page, 501, QStringLiteral("P"));

    // M50P and M50X, and MA_B, MAXB and MA\B, differ where LIKE has a wildcard, so a search shows
    // whether % and _ are taken literally. MSHORT has ten fields and MPE2 a 2 in the seventh, so
    // neither may yield a purchase price. The 2500 characters of M50P test the shortening in the
    // table, and mklein the order without regard to case. The group NONE has no rate in either
    // rate table.
    const QList<Article> mixed = {
        {"M50P", "Rabatt 50% sofort", 10000, "RG1", kConfirmed, QString(2500, QLatin1Char('x')), "WG-A"},
        {"M50X", "Rabatt 50x sofort", 1, "RG2", kConfirmed},
        {"MA_B", "Unterstrich", 10000, "RG3", kConfirmed},
        {"MAXB", "Ohne Unterstrich", 10000, "NONE", kConfirmed},
        {"MA\\B", "Rueckstrich", QVariant(), "RG1", kConfirmed},
        {"MSHORT", "Kurzer Satz", 10000, "RG1", "A;N;X;00;Text;;1;0;Stk;100"},
        {"MPE2", "Preiseinheit", 10000, "RG1", "A;N;X;00;Text;;2;0;Stk;100;RG;PG;"},
        {"mklein", "abc in der Mitte", 10000, "RG1", kConfirmed},
    };
    for (const Article &a : mixed)
        addArticle(m_db, m_mixed, a);
    // Rates are hundredths of a percent: 1550 is 15,50 %. These are the manual rates; RG1 also
    // gets a different one in the next table, so the displayed value tells which table won.
    exec(m_db, QStringLiteral("INSERT INTO supplier_discount_groups VALUES(%1,'RG1',1550),(%1,'RG2',3333)")
                   .arg(m_mixed));
    exec(m_db, QStringLiteral(
                   "INSERT INTO supplier_datanorm_discount_groups(supplier_id,discount_group,discount_bp) "
                   "VALUES(%1,'RG1',1000),(%1,'RG3',10000)")
                   .arg(m_mixed));
    // Must come before the two inserts below, which write to the tables it creates.
    QVERIFY(createCentralItemGroupTables(m_db, &error));
    // The group LEER has an empty name, so the browser has to fall back to its code. Groups go in
    // before the assignments that refer to them.
    exec(m_db, QStringLiteral("INSERT INTO central_item_groups VALUES('ZG','Zentral'),('LEER','')"));
    exec(m_db,
         QStringLiteral("INSERT INTO central_supplier_item_groups VALUES(%1,'M50X','ZG'),(%1,'MA_B','LEER')")
             .arg(m_mixed));
}

// Without this, prompts recorded by an earlier test function would appear in the exact comparisons
// of shownPrompts.
void TestDnBrowsers::init()
{
    TlTest::resetPrompts();
}

// ---- wholesaler browser ----

namespace {

// Reads the supplier list anew for each browser. A supplier or article that should appear in the
// box or its counts must therefore be inserted before this call.
std::unique_ptr<DnWholesalerBrowser> wholesaler(QSqlDatabase db)
{
    QList<DnSupplierEntry> suppliers;
    QString error;
    if (!listWholesalerSuppliers(db, &suppliers, &error))
        qFatal("%s", qPrintable(error));
    return std::make_unique<DnWholesalerBrowser>(db, suppliers);
}

// Changing the index is enough to run the search; the tests read total() and the table directly
// afterwards. An id missing from the box gives -1 from findData and clears the selection.
void choose(DnWholesalerBrowser &browser, int supplierId)
{
    browser.supplierBox->setCurrentIndex(browser.supplierBox->findData(supplierId));
}

} // namespace

// Nothing is chosen, so the placeholder at index 0 is current: no search runs and both paging
// buttons stay off.
void TestDnBrowsers::wholesalerWithoutSupplier()
{
    auto browser = wholesaler(m_db);
    QCOMPARE(browser->supplierBox->itemText(0), QStringLiteral("Lieferant auswählen"));
    QCOMPARE(browser->statusLabel->text(),
             QStringLiteral("Bitte einen Lieferanten mit importiertem DATANORM-Katalog auswählen."));
    QCOMPARE(browser->table->rowCount(), 0);
    QVERIFY(!browser->previousButton->isEnabled());
    QVERIFY(!browser->nextButton->isEnabled());
}

// Walks forward through offsets 0, 200 and 400 and gathers the article numbers, to show that the
// pages neither overlap nor leave a gap.
void TestDnBrowsers::wholesalerPaging450()
{
    auto browser = wholesaler(m_db);
    choose(*browser, m_big);
    QCOMPARE(browser->total(), 450);
    QCOMPARE(browser->table->rowCount(), 200);
    QCOMPARE(browser->statusLabel->text(),
             QStringLiteral("1–200 von 450 Artikeln. Je Seite maximal 200. * Rohpreis, "
                            "keine freigegebene Kalkulation."));
    QVERIFY(!browser->previousButton->isEnabled());
    // A click on a disabled button does nothing, so the offset must still be 0.
    browser->previousButton->click();
    QCOMPARE(browser->offset(), 0);
    QCOMPARE(browser->table->item(0, 0)->text(), QStringLiteral("B0001"));

    QStringList seen = column(browser->table, 0);
    browser->nextButton->click();
    QCOMPARE(browser->offset(), 200);
    seen += column(browser->table, 0);
    browser->nextButton->click();
    QCOMPARE(browser->offset(), 400);
    seen += column(browser->table, 0);
    QCOMPARE(browser->table->rowCount(), 50);
    QVERIFY(browser->statusLabel->text().startsWith(QStringLiteral("401–450 von 450 Artikeln.")));
    QVERIFY(!browser->nextButton->isEnabled());
    QVERIFY(browser->previousButton->isEnabled());
    // Called directly because the button is disabled and would swallow a click. The method itself
    // has to stop at the last page: 400 + 200 is beyond 450.
    browser->nextPage();
    QCOMPARE(browser->offset(), 400);
    // The pages together are exactly the counted articles, each once, in order.
    QCOMPARE(seen.size(), 450);
    // The set drops duplicates; together with the list size of 450 this shows that no article came
    // twice.
    QCOMPARE(QSet<QString>(seen.begin(), seen.end()).size(), 450);
    QCOMPARE(seen.last(), QStringLiteral("B0450"));
    QCOMPARE(browser->table->item(0, 5)->toolTip(),
             QStringLiteral("Unveränderter Preiswert aus der DATANORM-Datei. "
                            "Preisbasis noch nicht abschließend geprüft."));
    QCOMPARE(browser->table->item(0, 1)->toolTip(), QStringLiteral("Artikel"));

    // A new search starts at the first page.
    browser->searchEdit->setText(QStringLiteral("B04"));
    // setText does not emit returnPressed, so the signal is sent by hand to start the search.
    emit browser->searchEdit->returnPressed();
    QCOMPARE(browser->offset(), 0);
    // B0400 to B0450 are 51 numbers.
    QCOMPARE(browser->total(), 51);
}

// Shrinks a catalogue while its last page is open. It uses a supplier of its own, so the fixed
// counts of the shared ones stay as they are.
void TestDnBrowsers::wholesalerShrunkCatalogue()
{
    const int shrinking = addSupplier(m_db, QStringLiteral("Schrumpf"));
    addNumbered(m_db, shrinking, 450, QStringLiteral("S"));
    auto browser = wholesaler(m_db);
    choose(*browser, shrinking);
    browser->nextButton->click();
    browser->nextButton->click();
    QCOMPARE(browser->offset(), 400);
    // Leaves S0001 to S0250. The offset of 400 now lies past the end.
    exec(m_db, QStringLiteral("DELETE FROM datanorm_catalog WHERE supplier_id=%1 AND supplier_sku > 'S0250'")
                   .arg(shrinking));
    browser->searchWholesalerCatalog();
    // With 250 articles the last page starts at 200 and holds 50, so the search steps back there
    // instead of showing an empty page.
    QCOMPARE(browser->offset(), 200);
    QCOMPARE(browser->table->rowCount(), 50);
    QVERIFY(browser->statusLabel->text().startsWith(QStringLiteral("201–250 von 250 Artikeln.")));
    exec(m_db, QStringLiteral("DELETE FROM datanorm_catalog WHERE supplier_id=%1").arg(shrinking));
}

// The wholesaler search treats %, _ and the backslash as plain characters. As wildcards, 50% would
// also find M50X, and a_b would also find MAXB and MA\B.
void TestDnBrowsers::wholesalerLiteralSearch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("skus");
    QTest::newRow("percent") << "50%" << QStringList{"M50P"};
    QTest::newRow("underscore") << "a_b" << QStringList{"MA_B"};
    QTest::newRow("backslash") << "\\" << QStringList{"MA\\B"};
    // Blanks around the text are ignored and case does not matter. The expected lists are in
    // sorted order, where X comes before the underscore.
    QTest::newRow("description, any case") << "  UNTERSTRICH " << QStringList{"MAXB", "MA_B"};
}

void TestDnBrowsers::wholesalerLiteralSearch()
{
    QFETCH(QString, text);
    QFETCH(QStringList, skus);
    auto browser = wholesaler(m_db);
    choose(*browser, m_mixed);
    browser->searchEdit->setText(text);
    TlTest::buttonByText(browser.get(), QStringLiteral("Suchen"))->click();
    QStringList found = column(browser->table, 0);
    // Sorted to match the expected lists, as the order of hits is not the point here.
    found.sort();
    QCOMPARE(found, skus);
    // The count is a statement separate from the page, so both have to treat the special
    // characters alike.
    QCOMPARE(browser->total(), skus.size());
}

// A supplier without articles is still offered in the box, and choosing it gives a range of 0–0
// instead of an error.
void TestDnBrowsers::wholesalerEmptySupplierAndCounts()
{
    auto browser = wholesaler(m_db);
    QCOMPARE(browser->supplierBox->itemText(browser->supplierBox->findData(m_big)),
             QStringLiteral("Großhandel Nord (450 Artikel)"));
    choose(*browser, m_empty);
    QCOMPARE(browser->supplierBox->currentText(), QStringLiteral("Leer GmbH (0 Artikel)"));
    QVERIFY(browser->statusLabel->text().startsWith(QStringLiteral("0–0 von 0 Artikeln.")));
    QVERIFY(!browser->previousButton->isEnabled());
    QVERIFY(!browser->nextButton->isEnabled());

    // The counts are those of the opening, also after the catalogue changed.
    addArticle(m_db, m_empty, {QStringLiteral("NEU"), QStringLiteral("Neu"), 1});
    browser->searchWholesalerCatalog();
    QCOMPARE(browser->table->rowCount(), 1);
    QCOMPARE(browser->supplierBox->currentText(), QStringLiteral("Leer GmbH (0 Artikel)"));
    // Removes the new row again; supplierPaging500 later needs this supplier without articles.
    exec(m_db, QStringLiteral("DELETE FROM datanorm_catalog WHERE supplier_id=%1").arg(m_empty));
}

// An unopened database gives a warning and no dialog; an open one gives the dialog, which the
// prompt support records by its title.
void TestDnBrowsers::wholesalerRefusals()
{
    showWholesalerBrowser(nullptr, QSqlDatabase());
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{QStringLiteral("warning|Großhändlerartikel|Die Datenbank ist nicht geöffnet.")});
    // Drops the warning, so that the next comparison sees the dialog alone.
    TlTest::resetPrompts();
    showWholesalerBrowser(nullptr, m_db);
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{QStringLiteral("dialog|Großhändlerartikel | DATANORM-Katalog|")});

    // A failing count leaves an empty table and no paging. (Without a text the count reads the
    // supplier index alone.)
    auto browser = wholesaler(m_db);
    choose(*browser, m_big);
    browser->searchEdit->setText(QStringLiteral("Artikel"));
    // Takes away a column that the search with a text reads, so its SQL fails.
    exec(m_db, QStringLiteral("ALTER TABLE datanorm_catalog RENAME COLUMN description TO description_tmp"));
    browser->searchWholesalerCatalog();
    // Renamed back before anything is checked, because a failed check leaves the function at once
    // and the later tests would lack the column.
    exec(m_db, QStringLiteral("ALTER TABLE datanorm_catalog RENAME COLUMN description_tmp TO description"));
    QVERIFY2(browser->statusLabel->text().startsWith(QStringLiteral("Suche fehlgeschlagen: ")),
             qPrintable(browser->statusLabel->text()));
    // The table held 200 rows after choosing the supplier; a failed search must not leave them
    // standing.
    QCOMPARE(browser->table->rowCount(), 0);
    QVERIFY(!browser->nextButton->isEnabled());
}

// ---- supplier catalogue browser ----

void TestDnBrowsers::netPurchase_data()
{
    // Prices are in cents and rates in hundredths of a percent.
    QTest::addColumn<QVariant>("price");
    QTest::addColumn<QVariant>("rate");
    QTest::addColumn<QString>("record");
    QTest::addColumn<QVariant>("net");
    // An invalid variant, used both for a missing rate and for the expected result when no
    // purchase price can be given.
    const QVariant none;
    QTest::newRow("15,50 % of 100 €")
        << QVariant(10000) << QVariant(1550) << kConfirmed << QVariant(qint64(8450));
    // 33,33 % of 1 cent is a third of a cent; rounded to whole cents the price stays at 1.
    QTest::newRow("1 cent keeps 1 cent")
        << QVariant(1) << QVariant(3333) << kConfirmed << QVariant(qint64(1));
    // A full discount is a real result of 0 cents, not a missing one.
    QTest::newRow("100 %") << QVariant(10000) << QVariant(10000) << kConfirmed << QVariant(qint64(0));
    QTest::newRow("no rate") << QVariant(10000) << none << kConfirmed << none;
    // 10000 is the highest rate accepted; one more gives no result instead of a negative price.
    QTest::newRow("rate out of range") << QVariant(10000) << QVariant(10001) << kConfirmed << none;
    QTest::newRow("ten fields") << QVariant(10000) << QVariant(1550) << "A;N;X;00;T;;1;0;Stk;100" << none;
    QTest::newRow("price unit 2") << QVariant(10000) << QVariant(1550) << "A;N;X;00;T;; 2;0;Stk;100;R;P"
                                  << none;
    // The fields are trimmed before they are compared, and eleven of them are enough. A rate of 0
    // is a rate, so all 200 cents remain.
    QTest::newRow("blanks around 1 and 0")
        << QVariant(200) << QVariant(0) << "A;N;X;00;T;; 1 ; 0 ;Stk;1;R" << QVariant(qint64(200));
    // This variant has a type and so is valid, but it is null. Testing a price with isValid()
    // alone would take it for 0 cents.
    QTest::newRow("no price") << QVariant(QMetaType(QMetaType::LongLong)) << QVariant(1550) << kConfirmed
                              << none;
}

void TestDnBrowsers::netPurchase()
{
    QFETCH(QVariant, price);
    QFETCH(QVariant, rate);
    QFETCH(QString, record);
    QFETCH(QVariant, net);
    const QVariant result = dnNetPurchaseCents(price, rate, record);
    // Validity is compared first because toLongLong() of an invalid variant is 0, which would look
    // like the result of a full discount.
    QCOMPARE(result.isValid(), net.isValid());
    if (net.isValid())
        QCOMPARE(result.toLongLong(), net.toLongLong());
}

// Uses a database of its own: in m_db the central tables already exist, so it could not show that
// the refusal creates none.
void TestDnBrowsers::supplierBrowserRefusesPlaceholder()
{
    QString error;
    QSqlDatabase db = TlTest::openBootstrappedDatabase(QStringLiteral("no_supplier.sqlite"), &error);
    QComboBox box;
    box.addItem(QStringLiteral("Bitte Lieferanten auswaehlen"), -1);
    showSupplierCatalog(&box, nullptr, db);
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{QStringLiteral("information|Lieferant|Bitte einen Lieferanten auswaehlen.")});
    QVERIFY(!db.tables().contains(QStringLiteral("central_item_groups")));
    // The name is taken while the handle is still valid. The handle is then emptied before
    // closing, since Qt wants no copy of a connection in use when it is removed.
    const QString name = db.connectionName();
    db = QSqlDatabase();
    TlTest::closeDatabase(name);
}

// Opening the browser has to create the central group tables itself when no other dialog has done
// so before.
void TestDnBrowsers::supplierBrowserCreatesSharedTables()
{
    QString error;
    QSqlDatabase db = TlTest::openBootstrappedDatabase(QStringLiteral("fresh_browser.sqlite"), &error);
    const int supplier = addSupplier(db, QStringLiteral("Neu"));
    QComboBox box;
    box.addItem(QStringLiteral("Neu"), supplier);
    showSupplierCatalog(&box, nullptr, db);
    QCOMPARE(TlTest::shownPrompts(), QStringList{QStringLiteral("dialog|Lieferantenkatalog – Neu (0.5.1)|")});
    // The same shape the groups dialog makes, foreign key included.
    const QString definition =
        TlTest::scalar(
            db, QStringLiteral("SELECT sql FROM sqlite_master WHERE name='central_supplier_item_groups'"))
            .toString();
    // sqlite_master keeps the text of the CREATE statement, so the foreign key can be looked for
    // in it as a string.
    QVERIFY2(definition.contains(QStringLiteral("REFERENCES central_item_groups")), qPrintable(definition));
    QVERIFY(db.tables().contains(QStringLiteral("central_own_item_groups")));
    const QString name = db.connectionName();
    db = QSqlDatabase();
    TlTest::closeDatabase(name);
}

// The constructor already loads the first page. page() counts from 0 while the label counts from
// 1, so the second page is page 1 and reads Seite 2.
void TestDnBrowsers::supplierPaging500()
{
    DnSupplierBrowser browser(m_db, m_page, QStringLiteral("Seitenhandel"));
    QCOMPARE(browser.total(), 501);
    QCOMPARE(browser.table->rowCount(), 500);
    QCOMPARE(browser.pageLabel->text(), QStringLiteral("501 Treffer | Seite 1 von 2 | 500 je Seite"));
    browser.nextButton->click();
    QCOMPARE(browser.table->rowCount(), 1);
    QCOMPARE(browser.table->item(0, 0)->text(), QStringLiteral("P0501"));
    QCOMPARE(browser.pageLabel->text(), QStringLiteral("501 Treffer | Seite 2 von 2 | 500 je Seite"));
    QVERIFY(!browser.nextButton->isEnabled());
    // As the button is off, the method is called directly; it must stay on the last page.
    browser.nextPage();
    QCOMPARE(browser.page(), 1);

    // 500 hits are one page; an empty catalogue has none.
    browser.searchEdit->setText(QStringLiteral("P0"));
    // Hides one article from the search for P0, which leaves exactly 500 hits. The matchcode is
    // emptied too, because MC-P0501 would still match.
    exec(m_db,
         QStringLiteral(
             "UPDATE datanorm_catalog SET supplier_sku='Q0501',matchcode='' WHERE supplier_sku='P0501'"));
    browser.newSearch();
    // Put back before the checks, so a failed one does not leave the row renamed for later tests.
    exec(m_db, QStringLiteral("UPDATE datanorm_catalog SET supplier_sku='P0501',matchcode='MC-P0501' WHERE "
                              "supplier_sku='Q0501'"));
    QCOMPARE(browser.pageLabel->text(), QStringLiteral("500 Treffer | Seite 1 von 1 | 500 je Seite"));
    QVERIFY(!browser.nextButton->isEnabled());

    // Without hits both page numbers are 0, not page 1 of 1.
    DnSupplierBrowser empty(m_db, m_empty, QStringLiteral("Leer GmbH"));
    QCOMPARE(empty.pageLabel->text(), QStringLiteral("0 Treffer | Seite 0 von 0 | 500 je Seite"));
    QVERIFY(!empty.previousButton->isEnabled());
    QVERIFY(!empty.nextButton->isEnabled());

    DnSupplierBrowser big(m_db, m_big, QStringLiteral("Nord"));
    QCOMPARE(big.pageLabel->text(), QStringLiteral("450 Treffer | Seite 1 von 1 | 500 je Seite"));
}

// Paging reads the text that stands in the field but does not count again; the count is renewed by
// a new search.
void TestDnBrowsers::supplierPagingKeepsCount()
{
    DnSupplierBrowser browser(m_db, m_page, QStringLiteral("Seitenhandel"));
    // A new text without "Suchen": the next page is one of the new text, the counts stay.
    browser.searchEdit->setText(QStringLiteral("P00"));
    // P00 matches P0001 to P0099, 99 articles that all fit on the first page. The second page is
    // therefore empty, though the old count of 501 still allows it.
    browser.nextButton->click();
    QCOMPARE(browser.page(), 1);
    QCOMPARE(browser.table->rowCount(), 0);
    QCOMPARE(browser.pageLabel->text(), QStringLiteral("501 Treffer | Seite 2 von 2 | 500 je Seite"));
    browser.previousButton->click();
    QCOMPARE(browser.table->rowCount(), 99);
    QCOMPARE(browser.total(), 501);
    // Now the new text is counted as well: 99 hits, one page.
    TlTest::buttonByText(&browser, QStringLiteral("Suchen"))->click();
    QCOMPARE(browser.total(), 99);
    QCOMPARE(browser.pageLabel->text(), QStringLiteral("99 Treffer | Seite 1 von 1 | 500 je Seite"));
}

// Unlike in the wholesaler browser, % and _ act as wildcards here, and these checks hold that
// difference fixed.
void TestDnBrowsers::supplierSearchIsUnescaped()
{
    DnSupplierBrowser browser(m_db, m_mixed, QStringLiteral("Mischlager"));
    QCOMPARE(browser.total(), 8);
    // Searches by way of Return and gives the article numbers sorted, so that the expectations do
    // not depend on the order in the table.
    const auto search = [&](const QString &text) {
        browser.searchEdit->setText(text);
        emit browser.searchEdit->returnPressed();
        QStringList skus = column(browser.table, 0);
        skus.sort();
        return skus;
    };
    // The underscore stands for any one character and so matches X and the backslash as well.
    QCOMPARE(search(QStringLiteral("a_b")), (QStringList{"MAXB", "MA\\B", "MA_B"}));
    QCOMPARE(search(QStringLiteral("50%sofort")), (QStringList{"M50P", "M50X"}));
    QCOMPARE(search(QStringLiteral("  abc ")), QStringList{"mklein"});
    // Central group name and code, and the goods group of the file, are searched as well.
    QCOMPARE(search(QStringLiteral("zentral")), QStringList{"M50X"});
    // Found through the group code, as the name is empty. MA\B carries the word leer as its raw
    // price and is not a hit, so the raw price is not searched.
    QCOMPARE(search(QStringLiteral("LEER")), QStringList{"MA_B"});
    QCOMPARE(search(QStringLiteral("WG-A")), QStringList{"M50P"});
    // Blanks alone are trimmed to an empty text, which finds all 8 articles.
    QCOMPARE(search(QStringLiteral("   ")).size(), 8);
}

// Checks what the table derives from several sources. In the order without regard to case, mklein
// follows the five numbers that begin with M5 or MA and so stands in row 5; an order by character
// code would put it last, in row 7.
void TestDnBrowsers::supplierPricesRatesAndGroups()
{
    DnSupplierBrowser browser(m_db, m_mixed, QStringLiteral("Mischlager"));
    // Rows are looked up by article number, so the checks below do not depend on the position.
    QMap<QString, int> rowOf;
    for (int row = 0; row < browser.table->rowCount(); ++row)
        rowOf.insert(browser.table->item(row, 0)->text(), row);
    // An unknown number gives row 0, the default of QMap::value, so the names used here must match
    // those in initTestCase.
    const auto text = [&](const char *sku, int col) {
        return browser.table->item(rowOf.value(sku), col)->text();
    };
    const auto tip = [&](const char *sku, int col) {
        return browser.table->item(rowOf.value(sku), col)->toolTip();
    };

    // Ordered without regard to case.
    QCOMPARE(browser.table->item(5, 0)->text(), QStringLiteral("mklein"));
    // Manual rate before the .rab rate.
    QCOMPARE(text("M50P", 9), QStringLiteral("15,50 %"));
    QCOMPARE(tip("M50P", 9), QStringLiteral("Rabattquelle: Manuell"));
    // 100,00 € less 15,50 % is 84,50 €. The .rab rate of 10 % for the same group would give 90,00
    // €.
    QCOMPARE(text("M50P", 10), QStringLiteral("84,50 € *"));
    QCOMPARE(text("M50P", 6), QStringLiteral("100,00 €"));
    QCOMPARE(tip("M50P", 6), QStringLiteral("DATANORM-Rohwert: 10000"));
    // The cell shows 200 of the 2500 characters and its tool tip 2000; the whole text is left to
    // the details dialog.
    QCOMPARE(text("M50P", 3).size(), 200);
    QCOMPARE(tip("M50P", 3).size(), 2000);
    QCOMPARE(text("M50X", 10), QStringLiteral("0,01 € *"));
    // RG3 has no manual rate, so the one from the .rab table is used. 10000 is 100 %, and the
    // purchase price below is a real 0,00 €, not a dash.
    QCOMPARE(text("MA_B", 9), QStringLiteral("100,00 %"));
    QCOMPARE(tip("MA_B", 9), QStringLiteral("Rabattquelle: DATANORM.RAB"));
    QCOMPARE(text("MA_B", 10), QStringLiteral("0,00 € *"));
    QCOMPARE(text("MAXB", 9), QStringLiteral("–"));
    QCOMPARE(tip("MAXB", 9), QStringLiteral("Kein Rabattsatz zugeordnet"));
    QCOMPARE(text("MAXB", 10), QStringLiteral("–"));
    // This article and MPE2 have both a price and the rate of RG1; it is the raw record that rules
    // out a purchase price.
    QCOMPARE(text("MSHORT", 10), QStringLiteral("–"));
    QCOMPARE(text("MPE2", 10), QStringLiteral("–"));
    // No price is no 0,00 €, and there is no purchase price to derive.
    QCOMPARE(text("MA\\B", 6), QStringLiteral("–"));
    // The rate depends on the discount group alone and is shown even where there is no price to
    // apply it to.
    QCOMPARE(text("MA\\B", 9), QStringLiteral("15,50 %"));
    QCOMPARE(text("MA\\B", 10), QStringLiteral("–"));
    // Item group: central name, else central code, else the file's goods group.
    QCOMPARE(text("M50X", 4), QStringLiteral("Zentral"));
    // Its central group has an empty name, so the code appears.
    QCOMPARE(text("MA_B", 4), QStringLiteral("LEER"));
    QCOMPARE(text("M50P", 4), QStringLiteral("WG-A"));
    QCOMPARE(text("MAXB", 4), QString());
}

// Reads the details dialog from inside a handler, because its widgets can be reached only while
// the dialog is being run.
void TestDnBrowsers::supplierDetails()
{
    DnSupplierBrowser browser(m_db, m_mixed, QStringLiteral("Mischlager"));
    TlTest::buttonByText(&browser, QStringLiteral("Artikeldetails / Langtext"))->click();
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{QStringLiteral("information|Artikeldetails|Bitte einen Artikel waehlen.")});

    // The handler writes to these three by reference, so they have to outlive the dialogs opened
    // below.
    QMap<QString, QString> rows;
    QString longText;
    QString originalTip;
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        auto *form = dialog->findChild<QFormLayout *>();
        // Emptied for each dialog, so a row missing for one article is not covered up by that of
        // the article before.
        rows.clear();
        // Pairs each label with the value beside it. Both casts expect a QLabel; another kind of
        // widget in the form would give a null pointer here.
        for (int r = 0; r < form->rowCount(); ++r) {
            auto *label = qobject_cast<QLabel *>(form->itemAt(r, QFormLayout::LabelRole)->widget());
            auto *value = qobject_cast<QLabel *>(form->itemAt(r, QFormLayout::FieldRole)->widget());
            rows.insert(label->text(), value->text());
            if (label->text() == QLatin1String("Originalpreis (EUR):"))
                originalTip = value->toolTip();
        }
        longText = dialog->findChild<QPlainTextEdit *>()->toPlainText();
        return int(QDialog::Accepted);
    });
    // Makes the article's row current, which is what the button goes by, and drops earlier prompts
    // so that the dialog's own is the only one to compare. The handler stays in place.
    const auto open = [&](const QString &sku) {
        for (int row = 0; row < browser.table->rowCount(); ++row) {
            if (browser.table->item(row, 0)->text() == sku)
                browser.table->setCurrentCell(row, 3);
        }
        TlPrompt::clearShown();
        TlTest::buttonByText(&browser, QStringLiteral("Artikeldetails / Langtext"))->click();
    };
    open(QStringLiteral("M50P"));
    QCOMPARE(rows.size(), 11);
    QCOMPARE(rows.value("Artikelnummer:"), QStringLiteral("M50P"));
    QCOMPARE(rows.value("Matchcode:"), QStringLiteral("MC-M50P"));
    QCOMPARE(rows.value("Listenpreis (vorlaeufig):"), QStringLiteral("100,00 €"));
    QCOMPARE(rows.value("Originalpreis (EUR):"), QStringLiteral("100,00 €"));
    QCOMPARE(originalTip, QStringLiteral("Unveraenderter DATANORM-Rohwert: 10000"));
    QCOMPARE(rows.value("Warengruppe:"), QStringLiteral("WG-A"));
    QCOMPARE(rows.value("Quelldatei:"), QStringLiteral("k.001"));
    // The dialog shows the long text in full, where the table cut it to 200 characters.
    QCOMPARE(longText.size(), 2500);

    open(QStringLiteral("MA\\B"));
    QCOMPARE(TlTest::shownPrompts(), QStringList{QStringLiteral("dialog|Artikel MA\\B|")});
    QCOMPARE(rows.value("Listenpreis (vorlaeufig):"), QStringLiteral("–"));
    QCOMPARE(rows.value("Originalpreis (EUR):"), QStringLiteral("–"));
    // An empty goods group is a dash here, while the table leaves its cell empty.
    QCOMPARE(rows.value("Warengruppe:"), QStringLiteral("–"));
    QCOMPARE(longText,
             QStringLiteral("Kein Langtext zugeordnet. Bitte die DATANORM .010-Verarbeitung prüfen."));

    // An article deleted meanwhile cannot be shown.
    exec(m_db, QStringLiteral("UPDATE datanorm_catalog SET supplier_sku='WEG' WHERE supplier_sku='MAXB'"));
    // The table was not reloaded and still lists MAXB, so the row can be selected. The details are
    // read from the database, where that number is gone for the moment.
    open(QStringLiteral("MAXB"));
    exec(m_db, QStringLiteral("UPDATE datanorm_catalog SET supplier_sku='MAXB' WHERE supplier_sku='WEG'"));
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{QStringLiteral("warning|Artikel|Artikel konnte nicht geladen werden.")});
}

void TestDnBrowsers::queriesUseTheSupplierIndex()
{
    // Both lists reach the supplier's rows through an index, never through the whole catalogue, and
    // take a page in article number order from the index instead of sorting for every page.
    ensureDnBrowseIndex(m_db);
    // Both lists, each without and with a search text, since the text changes the conditions and
    // could lead SQLite to another plan.
    const QList<DnPagedQuery> queries = {wholesalerCatalogQuery(m_big, QString(), true),
                                         wholesalerCatalogQuery(m_big, QStringLiteral("50%"), true),
                                         supplierCatalogQuery(m_big, QString(), true),
                                         supplierCatalogQuery(m_big, QStringLiteral("x"), true)};
    for (const DnPagedQuery &paged : queries) {
        // The first page, a page after a key and the last page all walk the index; none skips rows.
        for (const QString &sql :
             {paged.countSql(), paged.firstPageSql(), paged.keyedPageSql(), paged.lastRowsSql()}) {
            QSqlQuery plan(m_db);
            // EXPLAIN QUERY PLAN makes SQLite describe how it would run the statement without
            // running it, so the bound values do not have to fit the data.
            QVERIFY(plan.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql));
            for (const QVariant &value : paged.values)
                plan.addBindValue(value);
            // Values are bound by position: first those of the filter, then three more for the
            // page after a key, and at the end one more for all statements but the count.
            if (sql == paged.keyedPageSql()) {
                for (const QVariant &value :
                     {QVariant(QStringLiteral("B0200")), QVariant(QStringLiteral("B0200")), QVariant(200)})
                    plan.addBindValue(value);
            }
            if (sql != paged.countSql())
                plan.addBindValue(200);
            QVERIFY2(plan.exec(), qPrintable(plan.lastError().text()));
            // Column 3 of the plan holds the readable step, such as SEARCH with the index and the
            // columns it is narrowed by.
            QStringList details;
            while (plan.next())
                details << plan.value(3).toString();
            // The whole plan in one line, for the failure messages and for the checks on the plan
            // as a whole. A separate sort would show up in it as TEMP B-TREE.
            const QString all = details.join(QLatin1String(" / "));
            for (const QString &detail : details) {
                // The catalogue appears under its name or as the alias c. The blank after SEARCH c
                // keeps out other names that begin with c; SCAN c has none because the step may
                // end there.
                const bool catalogue = detail.contains(QLatin1String("datanorm_catalog")) ||
                                       detail.startsWith(QLatin1String("SCAN c")) ||
                                       detail.startsWith(QLatin1String("SEARCH c "));
                // Naming an index is not enough: a SCAN can use one too and still read it from end
                // to end. SEARCH means that just a part of it is visited.
                if (catalogue)
                    QVERIFY2(detail.startsWith(QLatin1String("SEARCH")) &&
                                 detail.contains(QLatin1String("INDEX")),
                             qPrintable(all));
            }
            // Shows that the index is narrowed by the supplier and not merely by some other
            // column.
            QVERIFY2(all.contains(QLatin1String("supplier_id=?")), qPrintable(all));
            // The last page is read backwards from the index; only its own rows are put back in order.
            if (sql != paged.lastRowsSql())
                QVERIFY2(!all.contains(QLatin1String("TEMP B-TREE")), qPrintable(all));
        }
    }
}

// The class with Q_OBJECT is declared in this .cpp and not in a header, so the output of moc has
// to be included after it.
TL_TEST_MAIN(TestDnBrowsers)
#include "tst_dn_browsers.moc"
