/*
 * Checks that searching the DATANORM catalogue through its search index gives the same article
 * numbers, order, pages and totals as plain LIKE statements, and that the index and the kept
 * article counts stay true to the catalogue while jobs change it. One side of the main comparison
 * drives the real browsers, dialog and article search; the other runs hand-written SQL with
 * OFFSET, and both are flattened into one string and compared. Changes to the catalogue are first
 * noted as pending rows and taken over by syncDnSearchIndex, so searches are checked before and
 * after that step. The search tests share the database filled by initTestCase, and a test that
 * alters it has to put it back; the job and picker tests open databases of their own.
 */
#include "backup/backup_writer.h"
#include "bench/dn_delivery.h"
#include "bench/dn_import_bench.h"
#include "core/db_util.h"
#include "core/prompt.h"
#include "datanorm/dn_apply_job.h"
#include "datanorm/dn_catalog_delete.h"
#include "datanorm/dn_central_groups.h"
#include "datanorm/dn_import_job.h"
#include "datanorm/dn_run_log.h"
#include "datanorm/dn_search_index.h"
#include "datanorm/dn_suppliers.h"
#include "datanorm/ui/dn_central_groups_dialog.h"
#include "datanorm/ui/dn_supplier_browser.h"
#include "datanorm/ui/dn_wholesaler_browser.h"
#include "masterdata/item_picker.h"
#include "masterdata/ui/item_picker_dialog.h"
#include "tests/datanorm/dn_test_fixture.h"
#include "tests/support/row_trace.h"
#include "tests/support/test_env.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>

#include <atomic>
#include <numeric>

// The catalogue searches find through the search index exactly what the plain statements find:
// the same rows in the same order on every page, the same totals.
namespace {

using DnTestFixture::exec;

// Inserts one catalogue row. An omitted text may arrive as NULL, and COALESCE stores it as ''
// instead: indexDifferences picks its rows with <>'', a condition that a NULL never fulfils.
void addArticle(QSqlDatabase db, int supplier, const QString &sku, const QString &description,
                const QString &matchcode = QString(), const QString &extra = QString(),
                const QString &group = QString())
{
    exec(
        db,
        QStringLiteral(
            "INSERT INTO datanorm_catalog(supplier_id,supplier_sku,description,unit,matchcode,"
            "description_extra,group_code) VALUES(?,?,?,'Stk',COALESCE(?,''),COALESCE(?,''),COALESCE(?,''))"),
        {supplier, sku, description, matchcode, extra, group});
}

// Every page of a list as "count|sku sku ...|sku ...", read with the plain statement and OFFSET.
QString plainPages(QSqlDatabase db, const QString &countSql, const QString &pageSql,
                   const QVariantList &values, int pageSize, int skuColumn, bool countsFirst = true)
{
    // The joined string makes one comparison cover everything: a missing row, a wrong order or a
    // row on the wrong page each change it. A count of 0 gives "0|", the total followed by one
    // empty page.
    QStringList pages;
    qint64 total = -1;
    // The article picker shows no total, so its caller passes countsFirst=false and an empty
    // countSql; the total then stays at -1 and the end is found by an extra row instead.
    if (countsFirst) {
        QSqlQuery count(db);
        count.prepare(countSql);
        for (const QVariant &value : values)
            count.addBindValue(value);
        if (!count.exec() || !count.next())
            qFatal("%s", qPrintable(count.lastError().text()));
        total = count.value(0).toLongLong();
        pages << QString::number(total);
    }
    for (qint64 page = 0;; ++page) {
        QSqlQuery query(db);
        query.prepare(pageSql);
        for (const QVariant &value : values)
            query.addBindValue(value);
        // Placeholders are bound by position: the filter's values, then LIMIT, then OFFSET, so
        // pageSql has to end with these two in this order. Without a count one row more than the
        // page is requested, and its arrival is the only sign that another page follows.
        query.addBindValue(countsFirst ? pageSize : pageSize + 1);
        query.addBindValue(page * pageSize);
        if (!query.exec())
            qFatal("%s", qPrintable(query.lastError().text()));
        QStringList skus;
        bool more = false;
        while (query.next()) {
            // The extra row only proves that there is more. It is not recorded here, since the
            // next page's OFFSET starts with it.
            if (skus.size() == pageSize) {
                more = true;
                break;
            }
            skus << query.value(skuColumn).toString();
        }
        pages << skus.join(QLatin1Char(' '));
        // With 651 hits and pages of 200 the loop ends after page 3, as 4 * 200 = 800 covers the
        // total. The check comes after the page is added, so even an empty result yields one page.
        if (countsFirst ? (page + 1) * pageSize >= total : !more)
            break;
    }
    return pages.join(QLatin1Char('|'));
}

// Suppliers whose kept count differs from their rows in the catalogue.
qint64 countDifferences(QSqlDatabase db)
{
    // COALESCE lets a supplier without a row in the counts table pass as 0, so it differs only if
    // the catalogue does hold articles for it.
    return TlTest::scalar(db,
                          QStringLiteral("SELECT count(*) FROM business_partners p WHERE "
                                         "COALESCE((SELECT articles FROM datanorm_supplier_counts n WHERE "
                                         "n.supplier_id=p.id),0) <> (SELECT count(*) FROM "
                                         "datanorm_catalog c WHERE c.supplier_id=p.id)"))
        .toLongLong();
}

// Joins the texts of one column from top to bottom. Each row needs an item in that column, because
// QTableWidget::item returns null for a cell that was never filled.
QString tableColumn(QTableWidget *table, int column)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts << table->item(row, column)->text();
    return texts.join(QLatin1Char(' '));
}

// The catalogue's rows whose texts an index table lacks or holds wrongly, both ways.
qint64 indexDifferences(QSqlDatabase db)
{
    // Each pair names an index table and the statement that rebuilds from the catalogue what it
    // should hold. Where several texts share a row, char(31) stands between them: number XYZ and
    // description "abc def" must not be found by "yzab". Articles with an empty matchcode or long
    // text have no row in those tables, and the groups table holds an article only if it has a
    // goods group or a central group.
    const QString expected[][2] = {
        {QStringLiteral("datanorm_search_names"),
         QStringLiteral("SELECT id, supplier_sku||char(31)||description FROM datanorm_catalog")},
        {QStringLiteral("datanorm_search_matchcode"),
         QStringLiteral("SELECT id, matchcode FROM datanorm_catalog WHERE matchcode<>''")},
        {QStringLiteral("datanorm_search_extra"),
         QStringLiteral("SELECT id, description_extra FROM datanorm_catalog WHERE description_extra<>''")},
        {QStringLiteral("datanorm_search_groups"),
         QStringLiteral(
             "SELECT c.id, c.group_code||char(31)||COALESCE(a.group_code,'')||char(31)||"
             "COALESCE(g.name,'') FROM datanorm_catalog c LEFT JOIN central_supplier_item_groups a ON "
             "a.supplier_id=c.supplier_id AND a.supplier_sku=c.supplier_sku LEFT JOIN "
             "central_item_groups g ON g.code=a.group_code WHERE c.group_code<>'' OR a.group_code IS "
             "NOT NULL")},
    };
    qint64 differences = 0;
    for (const auto &[table, rows] : expected) {
        const QString held = QStringLiteral("SELECT rowid, t FROM ") + table;
        // EXCEPT one way counts rows that are missing or carry another text, the other way rows
        // that are left over or outdated. A single wrong text therefore counts twice; the callers
        // only ask whether the sum is 0.
        differences += TlTest::scalar(db, QStringLiteral("SELECT count(*) FROM (") + rows +
                                              QStringLiteral(" EXCEPT ") + held + QLatin1Char(')'))
                           .toLongLong() +
                       TlTest::scalar(db, QStringLiteral("SELECT count(*) FROM (") + held +
                                              QStringLiteral(" EXCEPT ") + rows + QLatin1Char(')'))
                           .toLongLong();
    }
    return differences;
}

// First line of both small article files that keptInStepByTheJobs writes.
const QString kHeader = QStringLiteral("V 010125 Katalog 04EUR");

// Writes the lines as a small import file and returns its path, so that the call can be assigned
// straight to an option. An older file of the same path is overwritten.
QString writeLines(const QString &path, const QStringList &lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    // The file is opened without QIODevice::Text, so the CR LF written here reaches the disk
    // unchanged on each platform. The last line gets its line end too.
    for (const QString &line : lines)
        file.write(encodeDnText(line, 2) + "\r\n");
    return path;
}

QString article(const QString &sku, const QString &description)
{
    // Both texts go into one arg call, which replaces the markers in a single pass; with chained
    // calls a "%2" inside the number would be replaced as well. Neither text may contain a
    // semicolon, as that separates the fields.
    return QStringLiteral("A;N;%1;00;%2;Zusatz;1;0;Stk;100;RG1;PG1;").arg(sku, description);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, initTestCase once before them and
// each _data slot ahead of the test it feeds. The two private helpers produce the same string
// format from opposite sides, the lists with the index and the plain SQL.
class TestDnSearchIndex : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void plainTexts_data();
    void plainTexts();
    void sameHitsWithAndWithoutIndex_data();
    void sameHitsWithAndWithoutIndex();
    void searchesUseTheIndex();
    void pagesMoveByKey();
    void searchPagesReadTheirRowsOnly();
    void keptInStepByTheJobs();
    void keptInStepByCentralGroups();
    void pickerOpensWithTheIndex();

private:
    QString indexedPages(const QString &list, const QString &text);
    QString plainPagesOf(const QString &list, const QString &text);

    // Filled once and used by all the search tests. Row counts such as 660 and 651 are written
    // into them, so another article here means adjusting those numbers.
    QSqlDatabase m_db;
    int m_supplier = 0; // 650 numbered articles and the special cases
    int m_other = 0;    // a second catalogue for the searches over all suppliers
    // Takes the generated delivery and the change files; the directory is removed with the test
    // object.
    QTemporaryDir m_dir;
};

// Builds the shared catalogue so that each special case of the search texts has an article to hit
// or to miss. The central groups are assigned before the index is made, so its groups table
// already contains them at the first comparison.
void TestDnSearchIndex::initTestCase()
{
    QString error;
    m_db = TlTest::openBootstrappedDatabase(QStringLiteral("search_index.sqlite"), &error);
    QVERIFY2(m_db.isOpen(), qPrintable(error));
    m_supplier = DnTestFixture::addSupplier(m_db, QStringLiteral("Großhandel Süd"));
    m_other = DnTestFixture::addSupplier(m_db, QStringLiteral("Anderer Handel"));
    // One transaction around the inserts, since SQLite would otherwise commit each of the 650 rows
    // on its own.
    exec(m_db, QStringLiteral("BEGIN"));
    for (int i = 1; i <= 650; ++i) {
        // Padding to four digits makes text order equal number order: K0009 comes before K0010.
        // Every third article gets a long text and every fifth a goods group, so K0123 can be
        // found by "LT0123" and K0015 carries both.
        const QString n = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        addArticle(m_db, m_supplier, QStringLiteral("K") + n, QStringLiteral("Kugelhahn DN") + n,
                   QStringLiteral("KUGEL") + n,
                   i % 3 == 0 ? QStringLiteral("Langtext LT") + n + " rohr" : QString(),
                   i % 5 == 0 ? QStringLiteral("WG-7") : QString());
    }
    // Numbers equal but for case, in both insertion orders.
    addArticle(m_db, m_supplier, QStringLiteral("k0005"), QStringLiteral("kugelhahn klein"));
    // Here the lower-case number goes in first, while K0005 above was inserted before k0005.
    // Sorting without regard to case leaves such pairs equal, so both orders have to come out as
    // the plain statement gives them.
    addArticle(m_db, m_supplier, QStringLiteral("aa-1"), QStringLiteral("Rohrbogen"));
    addArticle(m_db, m_supplier, QStringLiteral("AA-1"), QStringLiteral("Rohrbogen groß"));
    // Text that runs across two texts when they were simply glued together.
    addArticle(m_db, m_supplier, QStringLiteral("XYZ"), QStringLiteral("abc def"), QStringLiteral("QRS"),
               QStringLiteral("tuv"));
    addArticle(m_db, m_supplier, QStringLiteral("OEL1"), QStringLiteral("Ölfilter groß"));
    // LIKE folds only ASCII letters, so "Ölfilter" must find OEL1 alone and "ölfilter" OEL2 alone.
    // An index that folded umlauts would return both.
    addArticle(m_db, m_supplier, QStringLiteral("OEL2"), QStringLiteral("ölfilter klein"));
    addArticle(m_db, m_supplier, QStringLiteral("M50P"), QStringLiteral("Rabatt 50% sofort"));
    // A pair for the LIKE wildcard: an unescaped "a_b" matches MA_B and MAXB, an escaped one only
    // MA_B.
    addArticle(m_db, m_supplier, QStringLiteral("MA_B"), QStringLiteral("Unterstrich"));
    addArticle(m_db, m_supplier, QStringLiteral("MAXB"), QStringLiteral("Ohne Unterstrich"));
    // Quotes and query words mean nothing to the search.
    addArticle(m_db, m_supplier, QStringLiteral("Z1"), QStringLiteral("Muffe ½\" Messing \"\"\" NEAR AND"));
    exec(m_db, QStringLiteral("COMMIT"));
    exec(m_db, QStringLiteral("BEGIN"));
    // These 60 articles hold "rohr" as long text only and "Kugelhahn" as description, which gives
    // the searches over all suppliers hits from two catalogues.
    for (int i = 1; i <= 60; ++i)
        addArticle(m_db, m_other, QStringLiteral("B%1").arg(i, 3, 10, QLatin1Char('0')),
                   QStringLiteral("Kugelhahn Messing"), QString(), QStringLiteral("rohr"));
    exec(m_db, QStringLiteral("COMMIT"));
    QVERIFY2(createCentralItemGroupTables(m_db, &error), qPrintable(error));
    // LEER has an empty name, so OEL1 can be found through the group's code but not through a
    // group name.
    exec(m_db, QStringLiteral("INSERT INTO central_item_groups VALUES('ZG','Zentralgruppe'),('LEER','')"));
    exec(m_db,
         QStringLiteral("INSERT INTO central_supplier_item_groups VALUES(?,'K0007','ZG'),(?,'XYZ','ZG'),"
                        "(?,'OEL1','LEER')"),
         {m_supplier, m_supplier, m_supplier});

    // Comes after all inserts. The comparisons that follow start from an index that has nothing
    // pending and agrees with the catalogue row by row.
    ensureDnBrowseIndex(m_db);
    QVERIFY(dnSearchIndexUsable(m_db));
    QCOMPARE(dnSearchPendingRows(m_db), 0);
    QCOMPARE(indexDifferences(m_db), 0);
}

void TestDnSearchIndex::init()
{
    // Runs before each test and each of its data rows, so a dialog handler set by one of them does
    // not reach the next.
    TlTest::resetPrompts();
}

void TestDnSearchIndex::plainTexts_data()
{
    // The second column says whether the text may go to the index at all; if not, the lists fall
    // back to the plain statement. A trigram index needs three characters, counted after the
    // blanks around the text are dropped.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("indexed");
    QTest::newRow("three letters") << "abc" << true;
    QTest::newRow("blanks around") << "  abc  " << true;
    QTest::newRow("two letters") << "ab" << false;
    // Three bytes, two characters: 3.40's trigram index would find nothing.
    QTest::newRow("two with umlaut") << "rö" << false;
    QTest::newRow("three with umlaut") << "röh" << true;
    // % and _ are wildcards in the LIKE of the lists that do not escape them, while the index
    // would look for the characters themselves. Such texts have to be scanned to keep the hits the
    // same.
    QTest::newRow("percent") << "50%x" << false;
    QTest::newRow("underscore") << "a_bc" << false;
    // Char 31 divides the texts inside an index row, so a search containing it could match across
    // two of them.
    QTest::newRow("separator") << QString(QStringLiteral("ab") + QChar(0x1f) + QStringLiteral("c")) << false;
    // Each of these characters takes two UTF-16 units, so QString::size() reports 4 although there
    // are only two characters. A length check on size() alone would send this text to the index.
    QTest::newRow("two characters beyond the BMP") << QStringLiteral("\U0001D11E\U0001D11E") << false;
}

void TestDnSearchIndex::plainTexts()
{
    QFETCH(QString, text);
    // QTEST compares with the "indexed" column of the current data row.
    QTEST(dnIndexedSearchText(text), "indexed");
}

// Operates one of the four lists as a user would and pages to its end. The three windows give
// their total first and then the number column of each page; the picker search has no total and
// gives pages only. Any other list name falls through to the picker branch.
QString TestDnSearchIndex::indexedPages(const QString &list, const QString &text)
{
    QStringList pages;
    if (list == QLatin1String("wholesaler")) {
        QList<DnSupplierEntry> suppliers;
        QString error;
        listWholesalerSuppliers(m_db, &suppliers, &error);
        DnWholesalerBrowser browser(m_db, suppliers);
        browser.searchEdit->setText(text);
        // The text is already in place when the supplier is chosen, and the total is read right
        // afterwards; this branch sends no returnPressed.
        browser.supplierBox->setCurrentIndex(browser.supplierBox->findData(m_supplier));
        pages << QString::number(browser.total()) << tableColumn(browser.table, 0);
        // The enabled state of the button decides how many pages are read. A button that stays
        // enabled too long or goes grey too early therefore shows up as a difference in the
        // string.
        while (browser.nextButton->isEnabled()) {
            browser.nextButton->click();
            pages << tableColumn(browser.table, 0);
        }
    } else if (list == QLatin1String("supplier")) {
        DnSupplierBrowser browser(m_db, m_supplier, QStringLiteral("Süd"));
        browser.searchEdit->setText(text);
        emit browser.searchEdit->returnPressed();
        pages << QString::number(browser.total()) << tableColumn(browser.table, 0);
        while (browser.nextButton->isEnabled()) {
            browser.nextButton->click();
            pages << tableColumn(browser.table, 0);
        }
    } else if (list == QLatin1String("groups")) {
        // The group dialog lists articles of all suppliers and has the article number in column 1,
        // not 0.
        DnCentralGroupsDialog dialog(m_db, 0);
        dialog.searchEdit->setText(text);
        emit dialog.searchEdit->returnPressed();
        pages << QString::number(dialog.total()) << tableColumn(dialog.articleTable, 1);
        while (dialog.nextButton->isEnabled()) {
            dialog.nextButton->click();
            pages << tableColumn(dialog.articleTable, 1);
        }
    } else {
        // The keys outlive the single call: each page leaves in them what the next one needs to
        // continue, so one object serves all pages of one search and they are asked for in order.
        DnPageKeys keys;
        for (int page = 0;; ++page) {
            ArticleSearchResult result;
            if (!findArticles(m_db, text, ArticleSource::Catalogue, page, &result, &keys))
                qFatal("%s", qPrintable(result.error));
            QStringList skus;
            for (const ArticlePick &hit : result.hits)
                skus << hit.sku;
            pages << skus.join(QLatin1Char(' '));
            if (!result.moreHits)
                break;
        }
    }
    return pages.join(QLatin1Char('|'));
}

// The statements the lists ran before the index, as they stand.
QString TestDnSearchIndex::plainPagesOf(const QString &list, const QString &searchText)
{
    // "  DN0600 " has to find what "DN0600" finds, so the blanks are removed here before the
    // pattern is built.
    const QString text = searchText.trimmed();
    if (list == QLatin1String("wholesaler")) {
        // Only this list escapes the wildcards, and the ESCAPE clause below belongs to it. "50%"
        // looks for a real percent sign here, whereas in the other lists it matches whatever
        // contains "50".
        const QString pattern = QLatin1Char('%') + escapeLikeText(text) + QLatin1Char('%');
        const QString clause =
            QStringLiteral(" FROM datanorm_catalog WHERE supplier_id=? AND (supplier_sku LIKE ? ESCAPE "
                           "'\\' OR description LIKE ? ESCAPE '\\')");
        // The page size, here 200 and further down 500, 300 and 100, has to equal the list's own.
        // With another size the same hits would be cut at other places and the strings would
        // differ.
        return plainPages(m_db, QStringLiteral("SELECT COUNT(*)") + clause,
                          QStringLiteral("SELECT supplier_sku") + clause +
                              QStringLiteral(" ORDER BY supplier_sku COLLATE NOCASE LIMIT ? OFFSET ?"),
                          {m_supplier, pattern, pattern}, 200, 0);
    }
    const QString pattern = QLatin1Char('%') + text + QLatin1Char('%');
    if (list == QLatin1String("supplier")) {
        const QString join = QStringLiteral(
            " FROM datanorm_catalog c LEFT JOIN supplier_discount_groups g ON g.supplier_id=c.supplier_id "
            "AND "
            "g.discount_group=c.discount_group_raw LEFT JOIN supplier_datanorm_discount_groups r ON "
            "r.supplier_id=c.supplier_id AND r.discount_group=c.discount_group_raw LEFT JOIN "
            "central_supplier_item_groups ca ON ca.supplier_id=c.supplier_id AND "
            "ca.supplier_sku=c.supplier_sku "
            "LEFT JOIN central_item_groups wg ON wg.code=ca.group_code ");
        // Without a text the filter is the supplier alone, so the empty search lists the whole
        // catalogue of 660 articles on two pages.
        QString filter = QStringLiteral(" WHERE c.supplier_id=? ");
        QVariantList values{m_supplier};
        if (!text.isEmpty()) {
            filter +=
                QStringLiteral(" AND (c.supplier_sku LIKE ? OR c.description LIKE ? OR c.matchcode LIKE ? "
                               "OR c.description_extra LIKE ? OR c.group_code LIKE ? OR ca.group_code "
                               "LIKE ? OR wg.name LIKE ?) ");
            // One pattern for each of the seven LIKE conditions above; a condition added there
            // needs another value here.
            for (int i = 0; i < 7; ++i)
                values << pattern;
        }
        // The order has no second key for numbers that differ only in case, such as K0005 and
        // k0005. The comparison therefore also requires the browser to return such pairs in the
        // order this statement yields.
        return plainPages(m_db, QStringLiteral("SELECT count(*)") + join + filter,
                          QStringLiteral("SELECT c.supplier_sku") + join + filter +
                              QStringLiteral(" ORDER BY c.supplier_sku COLLATE NOCASE LIMIT ? OFFSET ?"),
                          values, 500, 0);
    }
    if (list == QLatin1String("groups")) {
        // This dialog does not search for fewer than two characters. The result is written the way
        // plainPages writes no hits: a total of 0 and one empty page.
        if (text.size() < 2)
            return QStringLiteral("0|");
        const QString from = QStringLiteral(
            " FROM datanorm_catalog c LEFT JOIN business_partners p ON p.id=c.supplier_id LEFT JOIN "
            "central_supplier_item_groups a ON a.supplier_id=c.supplier_id AND a.supplier_sku=c.supplier_sku "
            "LEFT JOIN central_item_groups g ON g.code=a.group_code WHERE 1=1 AND (c.supplier_sku LIKE ? OR "
            "c.matchcode LIKE ? OR c.description LIKE ?) ");
        return plainPages(m_db, QStringLiteral("SELECT COUNT(*) ") + from,
                          QStringLiteral("SELECT c.supplier_sku") + from +
                              QStringLiteral("ORDER BY c.supplier_id,c.supplier_sku LIMIT ? OFFSET ?"),
                          {pattern, pattern, pattern}, 300, 0);
    }
    // The picker needs two characters as well, but it has no total, so one empty page is simply an
    // empty string.
    if (text.size() < 2)
        return QString();
    // Sorted by number first and supplier second, unlike the group dialog, and without NOCASE, so
    // capitals come before small letters. The last argument turns the count off.
    return plainPages(
        m_db, QString(),
        QStringLiteral("SELECT c.supplier_sku,c.description,c.description_extra,c.unit,"
                       "COALESCE(bp.name,'') FROM datanorm_catalog c LEFT JOIN business_partners bp "
                       "ON bp.id=c.supplier_id WHERE c.supplier_sku LIKE ? OR c.description LIKE ? "
                       "OR c.matchcode LIKE ? OR c.description_extra LIKE ? ORDER BY "
                       "c.supplier_sku,c.supplier_id LIMIT ? OFFSET ?"),
        {pattern, pattern, pattern, pattern}, 100, 0, false);
}

// Crosses each search text with each list. The texts cover case, umlauts, short input, wildcards,
// quotes, words of the full-text query syntax and text that would only match across two joined
// fields.
void TestDnSearchIndex::sameHitsWithAndWithoutIndex_data()
{
    QTest::addColumn<QString>("text");
    const char *const texts[] = {
        "Kugelhahn", // several pages in every list
        "KUGELHAHN", // case folds for ASCII letters
        "kugel",     // description and matchcode
        "rohr",      // long text, description, two suppliers
        "Ölfilter",  // umlauts: LIKE folds only ASCII letters
        "ölfilter",
        "ÖLF",
        "öl", // two characters: scanned
        "k",
        "aa-1", // numbers equal but for case
        "yzab", // would run across the number and the description
        "defQRS",
        "Zentralgruppe", // central group name
        "LEER",          // central group code
        "WG-7",          // the file's goods group
        "LT0123",
        "50%",
        "a_b",
        "½\" Mes",
        "\"\"\"",
        "NEAR AND",
        "  DN0600 ",
        "Kugelhahn DN0600", // more characters than the index is asked for
        "",
        "nirgends",
    };
    // The tag starts with the list's name and a blank, and the test reads the list back from it. A
    // list name must therefore contain no blank, and the name has to stay in front.
    for (const char *text : texts)
        for (const char *list : {"wholesaler", "supplier", "groups", "picker"})
            QTest::newRow(
                qPrintable(QStringLiteral("%1 '%2'").arg(QLatin1String(list), QString::fromUtf8(text))))
                << QString::fromUtf8(text);
}

void TestDnSearchIndex::sameHitsWithAndWithoutIndex()
{
    QFETCH(QString, text);
    const QString tag = QString::fromUtf8(QTest::currentDataTag());
    // Cuts the tag at its first blank: "supplier 'rohr'" gives "supplier". The search text comes
    // from its own column, because the tag also wraps it in quotes.
    const QString list = tag.left(tag.indexOf(QLatin1Char(' ')));
    QCOMPARE(indexedPages(list, text), plainPagesOf(list, text));
}

void TestDnSearchIndex::searchesUseTheIndex()
{
    // A plain text reads its candidates from the index tables; the catalogue is reached by row id.
    const QList<DnPagedQuery> queries = {
        supplierCatalogQuery(m_supplier, QStringLiteral("Kugelhahn"), true),
        wholesalerCatalogQuery(m_supplier, QStringLiteral("Kugelhahn"), true)};
    // Asks SQLite for the plan of the count statement instead of its result. Equal hits alone
    // would not show that the index is used, since a full scan finds them too.
    for (const DnPagedQuery &paged : queries) {
        QSqlQuery plan(m_db);
        QVERIFY(plan.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + paged.countSql()));
        for (const QVariant &value : paged.values)
            plan.addBindValue(value);
        QVERIFY2(plan.exec(), qPrintable(plan.lastError().text()));
        QStringList details;
        // Column 3 of EXPLAIN QUERY PLAN is the readable detail of a step; the columns before it
        // only number the steps.
        while (plan.next())
            details << plan.value(3).toString();
        const QString all = details.join(QLatin1String(" / "));
        // The three checks match SQLite's wording and the table alias c in the statements, so
        // renaming the alias breaks them. "SCAN c" is searched as a part of the text and would
        // also match the scan of any other alias starting with c.
        QVERIFY2(all.contains(QLatin1String("SCAN datanorm_search_names VIRTUAL TABLE")), qPrintable(all));
        QVERIFY2(!all.contains(QLatin1String("SCAN c")), qPrintable(all));
        QVERIFY2(all.contains(QLatin1String("SEARCH c USING INTEGER PRIMARY KEY")), qPrintable(all));
    }
    // Without the index (or with a short text) the statements are the plain ones.
    QVERIFY(!supplierCatalogQuery(m_supplier, QStringLiteral("Kugelhahn"))
                 .from.contains(QLatin1String("search")));
    // "Ku" is too short for the index, so asking for it with true still gives the plain statement.
    QVERIFY(
        !supplierCatalogQuery(m_supplier, QStringLiteral("Ku"), true).from.contains(QLatin1String("search")));
}

// Follows the ways DnPageKeys can reach a page: from the end, as first page, by key and by OFFSET.
// Each page takes the same steps: runPage, keepRow for each row read, then endPage; skipping the
// last two would leave no key for the next page.
void TestDnSearchIndex::pagesMoveByKey()
{
    DnSupplierBrowser browser(m_db, m_supplier, QStringLiteral("Süd"));
    // 660 articles: the second page starts after the key of the first page's last row.
    QCOMPARE(browser.total(), 660);
    browser.nextButton->click();
    QCOMPARE(browser.page(), 1);
    QCOMPARE(browser.table->rowCount(), 160);

    // A list counted anew is entered at its last page from the end.
    DnPagedQuery paged = supplierCatalogQuery(m_supplier, QString(), true);
    DnPageKeys keys;
    // The total has to be known before the jump: with 660 rows and 500 to a page, page 1 is
    // recognised as the last and can be read from the end with its 160 rows.
    keys.noteTotal(paged, 660);
    QSqlQuery query(m_db);
    QString error;
    QVERIFY2(keys.runPage(query, paged, 1, 500, 500, &error), qPrintable(error));
    QCOMPARE(keys.lastAccess(), DnPageKeys::Access::FromEnd);
    QStringList skus;
    while (query.next()) {
        // Called while the query still stands on the row, as the row's values are needed for the
        // key.
        keys.keepRow(query);
        skus << query.value(0).toString();
    }
    QCOMPARE(skus.size(), 160);
    // The rows read from the end must appear in the same ascending order as those the browser
    // reached by going forward.
    QCOMPARE(skus.join(QLatin1Char(' ')), tableColumn(browser.table, 0));
    keys.endPage(1, skus.size(), 500);
    // Back to the first page, then forward again by key.
    QVERIFY(keys.runPage(query, paged, 0, 500, 500, &error));
    QCOMPARE(keys.lastAccess(), DnPageKeys::Access::First);
    while (query.next())
        keys.keepRow(query);
    keys.endPage(0, 500, 500);
    QVERIFY(keys.runPage(query, paged, 1, 500, 500, &error));
    QCOMPARE(keys.lastAccess(), DnPageKeys::Access::Keyed);
    // Other conditions forget the keys: a page of them is skipped to.
    paged = supplierCatalogQuery(m_supplier, QStringLiteral("K0"), true);
    // The keys and the total noted so far belong to the other conditions, and no total has been
    // noted for these, so neither a key nor the way from the end is available.
    QVERIFY(keys.runPage(query, paged, 1, 500, 500, &error));
    QCOMPARE(keys.lastAccess(), DnPageKeys::Access::Offset);
}

void TestDnSearchIndex::searchPagesReadTheirRowsOnly()
{
    // 651 hits: the search keeps their ids, so a further page reads its own rows and nothing else.
    const QString text = QStringLiteral("Kugelhahn");
    QList<DnSupplierEntry> suppliers;
    QString error;
    QVERIFY(listWholesalerSuppliers(m_db, &suppliers, &error));
    DnWholesalerBrowser wholesaler(m_db, suppliers);
    wholesaler.supplierBox->setCurrentIndex(wholesaler.supplierBox->findData(m_supplier));
    wholesaler.searchEdit->setText(text);
    emit wholesaler.searchEdit->returnPressed();
    QCOMPARE(wholesaler.total(), 651);
    QStringList pages{tableColumn(wholesaler.table, 0)};
    // After the first page of 200, the remaining 451 of the 651 hits come as 200, 200 and 51. A
    // fresh RowTrace for each click keeps the rows of earlier pages out of the count, and the
    // exact comparison fails as soon as one further row is read.
    for (const int rows : {200, 200, 51}) {
        RowTrace trace(m_db);
        wholesaler.nextButton->click();
        QCOMPARE(trace.rows(), rows);
        pages << tableColumn(wholesaler.table, 0);
    }
    // A low row count proves nothing if the rows are the wrong ones, so the pages are also
    // compared with the plain statement read by OFFSET.
    const DnPagedQuery plain = wholesalerCatalogQuery(m_supplier, text, false);
    QCOMPARE(QStringLiteral("651|") + pages.join(QLatin1Char('|')),
             plainPages(m_db, plain.countSql(), plain.offsetPageSql(), plain.values, 200, 0));

    DnSupplierBrowser browser(m_db, m_supplier, QStringLiteral("Süd"));
    browser.searchEdit->setText(text);
    emit browser.searchEdit->returnPressed();
    QCOMPARE(browser.total(), 651);
    const QString first = tableColumn(browser.table, 0);
    RowTrace trace(m_db);
    browser.nextButton->click();
    // 651 hits less the 500 of the first page. The trace starts after the search, so the cost of
    // finding the hits is not part of it.
    QCOMPARE(trace.rows(), 151);
    const DnPagedQuery plainSupplier = supplierCatalogQuery(m_supplier, text, false);
    QCOMPARE(QStringLiteral("651|") + first + QLatin1Char('|') + tableColumn(browser.table, 0),
             plainPages(m_db, plainSupplier.countSql(), plainSupplier.offsetPageSql(), plainSupplier.values,
                        500, 0));
}

// Takes a database of its own through import, update, apply, delete and backup, as these jobs
// change the catalogue the other tests count on. After each job that changes texts, check compares
// the indexed search with the plain one, syncs the index and compares again.
void TestDnSearchIndex::keptInStepByTheJobs()
{
    QString error;
    // In a folder of its own: the backup below may not lie in the folder it saves.
    QVERIFY(QDir(TlTest::environmentRoot()).mkpath(QStringLiteral("jobs")));
    QSqlDatabase db = TlTest::openBootstrappedDatabase(QStringLiteral("jobs/jobs.sqlite"), &error);
    QVERIFY2(db.isOpen(), qPrintable(error));
    QVERIFY2(ensureDatanormRunSchema(db, &error), qPrintable(error));
    const int supplier = DnTestFixture::addSupplier(db, QStringLiteral("Großhandel West"));
    // Inserted before the index exists, so that creating the index has to note this row as
    // pending: the count of 1 below is this article.
    addArticle(db, supplier, QStringLiteral("ALT"), QStringLiteral("Bestand vor dem Index"));
    QVERIFY2(createCentralItemGroupTables(db, &error), qPrintable(error));
    QVERIFY2(createDnSearchIndex(db, &error), qPrintable(error));
    QVERIFY(dnSearchIndexUsable(db));
    QCOMPARE(dnSearchPendingRows(db), 1);
    QVERIFY2(ensureDnSupplierCounts(db, &error), qPrintable(error));

    // Searched before and after the index took the changes over: both as the plain statement.
    const auto skusOf = [&](const DnPagedQuery &paged) {
        QSqlQuery query(db);
        query.prepare(paged.firstPageSql());
        for (const QVariant &value : paged.values)
            query.addBindValue(value);
        query.addBindValue(100000);
        if (!query.exec())
            qFatal("%s", qPrintable(query.lastError().text()));
        QStringList skus;
        while (query.next())
            skus << query.value(0).toString();
        return skus;
    };
    // Round 0 searches while changes are still pending, round 1 after the sync. The indexed search
    // therefore has to find rows the index has not taken over yet and must not return ones that
    // are gone. Only after both rounds are the tables themselves compared, since they may lag
    // behind before the sync.
    const auto check = [&](const char *step) {
        for (int round = 0; round < 2; ++round) {
            for (const QString &text :
                 {QStringLiteral("Kugelhahn"), QStringLiteral("Ausführung"), QStringLiteral("KUGELHAHN3"),
                  QStringLiteral("Bestand"), QStringLiteral("Neuer Text"), QStringLiteral("0100007")}) {
                const DnPagedQuery indexed = supplierCatalogQuery(supplier, text, true);
                // Makes sure the index statement really is used; otherwise the next check would
                // compare the plain statement with itself.
                QVERIFY(indexed.from.contains(QLatin1String("datanorm_search_names")));
                QVERIFY2(skusOf(indexed) == skusOf(supplierCatalogQuery(supplier, text, false)),
                         qPrintable(QStringLiteral("%1, %2: %3").arg(QLatin1String(step), text).arg(round)));
            }
            if (round == 0)
                QVERIFY2(syncDnSearchIndex(db, &error), qPrintable(error));
        }
        QCOMPARE(dnSearchPendingRows(db), 0);
        QVERIFY2(indexDifferences(db) == 0, step);
        // The supplier box's kept counts are the catalogue's.
        QVERIFY(dnSupplierCountsUsable(db));
        QVERIFY2(countDifferences(db) == 0, step);
    };

    // Import of a generated delivery with long texts and matchcodes.
    DnDeliverySpec spec;
    spec.articles = 300;
    DnDeliveryFiles files;
    QVERIFY2(writeDnDelivery(m_dir.path(), QStringLiteral("WEST"), spec, &files, &error), qPrintable(error));
    DnOptions options = dnPresetOptions();
    options.articleFile = files.articleFile;
    options.longTextFile = files.longTextFile;
    options.databaseName = db.databaseName();
    options.supplierId = supplier;
    std::atomic_bool cancel(false);
    DnResult imported = runDnImportJob(options, true, cancel, {});
    QVERIFY2(imported.error.isEmpty(), qPrintable(imported.error));
    // The 300 imported articles and ALT, which is still waiting since the index was created.
    QCOMPARE(dnSearchPendingRows(db), 301);
    check("import");

    // An import over the catalogue: new texts, new prices only (which note nothing).
    const QString update =
        writeLines(QDir(m_dir.path()).filePath(QStringLiteral("update.001")),
                   {kHeader, article(QStringLiteral("0100007"), QStringLiteral("Neuer Text")),
                    article(QStringLiteral("NEU1"), QStringLiteral("Neuer Text zwei"))});
    options.articleFile = update;
    // Otherwise the update would read the long texts of the first delivery again.
    options.longTextFile.clear();
    imported = runDnImportJob(options, true, cancel, {});
    QVERIFY2(imported.error.isEmpty(), qPrintable(imported.error));
    // One pending row for each article in the file: 0100007 with its new description and the new
    // NEU1.
    QCOMPARE(dnSearchPendingRows(db), 2);
    check("update");
    // Touches each row of the catalogue but none of the searched texts, so nothing may become
    // pending.
    exec(db, QStringLiteral("UPDATE datanorm_catalog SET price_cents=price_cents+1"));
    QCOMPARE(dnSearchPendingRows(db), 0);

    // Applying a compared change file.
    const QString changes =
        writeLines(QDir(m_dir.path()).filePath(QStringLiteral("changes.001")),
                   {kHeader, article(QStringLiteral("0100008"), QStringLiteral("Neuer Text drei")),
                    article(QStringLiteral("NEU2"), QStringLiteral("Kugelhahn neu"))});
    DnChangeOptions change;
    change.databaseName = db.databaseName();
    change.articleFile = changes;
    change.supplierId = supplier;
    // The comparison has to run first: applyDnChanges is given the two checksums it returned.
    const DnCompareResult compared = compareDnFiles(change, cancel, {});
    const DnApplyResult applied =
        applyDnChanges(change, compared.articleSha256, compared.discountSha256, cancel, {});
    QVERIFY2(applied.error.isEmpty(), qPrintable(applied.error));
    QVERIFY(dnSearchPendingRows(db) > 0);
    check("apply");

    // Deleting the supplier's catalogue and importing it again before the index took the deletion
    // over: the new rows take the deleted ids again.
    deleteSupplierCatalogRows(db.databaseName(), error, supplier);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    options.articleFile = files.articleFile;
    options.longTextFile = files.longTextFile;
    imported = runDnImportJob(options, true, cancel, {});
    QVERIFY2(imported.error.isEmpty(), qPrintable(imported.error));
    // Proves that the ids really were reused. The catalogue held more than 300 rows before and
    // holds 300 now, so the highest id lies below the mark up to which the index had taken rows
    // over. A sync that only looked for ids above that mark would miss all of the new rows.
    QVERIFY(
        TlTest::scalar(db, QStringLiteral("SELECT max(id) FROM datanorm_catalog")).toLongLong() <
        TlTest::scalar(db, QStringLiteral("SELECT taken_through FROM datanorm_search_state")).toLongLong());
    check("delete and import again");
    // A backup of this state, restored later, holds counts that match its catalogue.
    const QString location = QDir(TlTest::environmentRoot()).filePath(QStringLiteral("Sicherungen"));
    const QString backup = QDir(location).filePath(QStringLiteral("Sicherung"));
    QVERIFY(QDir().mkpath(location));
    QVERIFY2(createBackup(db.databaseName(), location, backup, QStringLiteral("counts"), QString(), &error),
             qPrintable(error));
    // Done after the backup, so the live database is empty while the backup keeps its 300
    // articles; the checks on the restored copy cannot be met by the live state.
    deleteSupplierCatalogRows(db.databaseName(), error, supplier);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    check("delete");
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT count(*) FROM datanorm_search_names")).toInt(), 0);
    {
        // The handle lives in a block of its own because removeDatabase needs all copies of the
        // connection to be gone.
        QSqlDatabase restored =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("restored"));
        restored.setDatabaseName(QDir(backup).filePath(QStringLiteral("tolvanis.sqlite")));
        QVERIFY(restored.open());
        QVERIFY(dnSupplierCountsUsable(restored));
        QCOMPARE(TlTest::scalar(restored, QStringLiteral("SELECT count(*) FROM datanorm_catalog")).toInt(),
                 300);
        QCOMPARE(countDifferences(restored), 0);
        // A backup of a version that kept no counts: the list counts the catalogue until they are made.
        exec(restored, QStringLiteral("DROP TRIGGER dn_supplier_count_delete"));
        // With the trigger dropped, this deletion no longer lowers the kept counts. They are then
        // out of date, and dnSupplierCountsUsable has to say so.
        exec(restored, QStringLiteral("DELETE FROM datanorm_catalog WHERE supplier_sku LIKE '01%'"));
        QVERIFY(!dnSupplierCountsUsable(restored));
        QList<DnSupplierEntry> suppliers;
        QVERIFY(listWholesalerSuppliers(restored, &suppliers, &error));
        const qint64 rows =
            TlTest::scalar(restored, QStringLiteral("SELECT count(*) FROM datanorm_catalog")).toLongLong();
        // The sum over all suppliers must equal the rows left, which the outdated counts could not
        // give. The start value qint64(0) also sets the type in which the sum is formed.
        QCOMPARE(
            std::accumulate(suppliers.cbegin(), suppliers.cend(), qint64(0),
                            [](qint64 sum, const DnSupplierEntry &entry) { return sum + entry.articles; }),
            rows);
        // Making the counts anew must correct the stale numbers as well as bring back what was
        // dropped.
        QVERIFY2(ensureDnSupplierCounts(restored, &error), qPrintable(error));
        QCOMPARE(countDifferences(restored), 0);
        restored.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("restored"));
    // The name is read while the handle is still valid. Then the handle is given up, so that no
    // copy of the connection is left when it is closed.
    const QString name = db.connectionName();
    db = QSqlDatabase();
    TlTest::closeDatabase(name);
}

void TestDnSearchIndex::keptInStepByCentralGroups()
{
    // Renaming a group, assigning and releasing articles reach the supplier browser's search.
    const auto hits = [&](const QString &text) {
        DnSupplierBrowser browser(m_db, m_supplier, QStringLiteral("Süd"));
        browser.searchEdit->setText(text);
        emit browser.searchEdit->returnPressed();
        return tableColumn(browser.table, 0);
    };
    QCOMPARE(hits(QStringLiteral("Zentralgruppe")), QStringLiteral("K0007 XYZ"));
    exec(m_db, QStringLiteral("UPDATE central_item_groups SET name='Armaturen' WHERE code='ZG'"));
    exec(m_db, QStringLiteral("INSERT INTO central_supplier_item_groups VALUES(?,'K0100','ZG')"),
         {m_supplier});
    // The article number is enough as a condition, because only the one supplier has assigned
    // articles.
    exec(m_db, QStringLiteral("DELETE FROM central_supplier_item_groups WHERE supplier_sku='XYZ'"));
    // At least K0007 and XYZ, whose group was renamed, and the newly assigned K0100. The next two
    // searches run before the sync and must already show the new state: nothing under the old
    // name, K0007 and K0100 under the new one.
    QVERIFY(dnSearchPendingRows(m_db) >= 3);
    QCOMPARE(hits(QStringLiteral("Zentralgruppe")), QString());
    QCOMPARE(hits(QStringLiteral("Armaturen")), QStringLiteral("K0007 K0100"));
    QVERIFY(syncDnSearchIndex(m_db));
    QCOMPARE(indexDifferences(m_db), 0);
    QCOMPARE(hits(QStringLiteral("Armaturen")), QStringLiteral("K0007 K0100"));
    // Undoes the three changes and syncs, so that the shared database is again as initTestCase
    // left it.
    exec(m_db, QStringLiteral("UPDATE central_item_groups SET name='Zentralgruppe' WHERE code='ZG'"));
    exec(m_db, QStringLiteral("DELETE FROM central_supplier_item_groups WHERE supplier_sku='K0100'"));
    exec(m_db, QStringLiteral("INSERT INTO central_supplier_item_groups VALUES(?,'XYZ','ZG')"), {m_supplier});
    QVERIFY(syncDnSearchIndex(m_db));
    QCOMPARE(indexDifferences(m_db), 0);
}

void TestDnSearchIndex::pickerOpensWithTheIndex()
{
    // A database whose index is missing gets it when the picker opens; until then it is scanned.
    QString error;
    QSqlDatabase db = TlTest::openBootstrappedDatabase(QStringLiteral("picker.sqlite"), &error);
    const int supplier = DnTestFixture::addSupplier(db, QStringLiteral("Händler"));
    addArticle(db, supplier, QStringLiteral("P1"), QStringLiteral("Rohrschelle"));
    // This database never went through ensureDnBrowseIndex, so the first search below has to work
    // without the index.
    QVERIFY(!dnSearchIndexUsable(db));
    ArticleSearchResult result;
    QVERIFY(findArticles(db, QStringLiteral("schelle"), ArticleSource::Catalogue, 0, &result));
    QCOMPARE(result.hits.size(), 1);
    // Closes the picker at once as rejected, so no user is needed. pickArticle then returns false,
    // yet the index has to exist afterwards: it is made on opening and does not depend on a
    // choice.
    TlPrompt::setDialogHandler([](QDialog *) { return int(QDialog::Rejected); });
    ArticlePick pick;
    QVERIFY(!pickArticle(nullptr, db, pick));
    QVERIFY(dnSearchIndexUsable(db));
    QCOMPARE(dnSearchPendingRows(db), 0);
    // The same search finds the same single article, now with the index in place.
    QVERIFY(findArticles(db, QStringLiteral("schelle"), ArticleSource::Catalogue, 0, &result));
    QCOMPARE(result.hits.size(), 1);
    const QString name = db.connectionName();
    db = QSqlDatabase();
    TlTest::closeDatabase(name);
}

// The moc file is included after this line because the Q_OBJECT class is declared in a source file
// and not in a header.
TL_TEST_MAIN(TestDnSearchIndex)
#include "tst_dn_search_index.moc"
