/*
 * Fills a fresh database with a large and a small supplier, then drives the browser widgets and
 * the picker search and appends a named duration for each step. The steps build on one another:
 * the import comes first, then twenty articles are marked with a fixed word, and the indexes are
 * built after that so they cover the marked text. The measuring helpers share one timer, so their
 * calls must not be nested. The timed lambdas return nothing; what fails inside them reaches the
 * caller through the shared error string.
 */
#include "bench/dn_browse_bench.h"

#include "app/database_setup.h"
#include "bench/dn_import_bench.h"
#include "datanorm/dn_catalog_browse.h"
#include "datanorm/dn_central_groups.h"
#include "datanorm/dn_import_job.h"
#include "datanorm/dn_search_index.h"
#include "datanorm/dn_suppliers.h"
#include "datanorm/ui/dn_central_groups_dialog.h"
#include "datanorm/ui/dn_supplier_browser.h"
#include "datanorm/ui/dn_wholesaler_browser.h"
#include "masterdata/item_picker.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableWidget>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Deliveries share the base name DATANORM, so each call needs a folder of its own, or the second
// delivery would overwrite the first. The prefix goes into the article numbers and tells the
// suppliers' articles apart.
bool importDelivery(const QString &folder, const QString &databaseName, int supplierId, qint64 articles,
                    const QString &prefix, QString *error)
{
    DnDeliverySpec spec;
    spec.articles = articles;
    spec.skuPrefix = prefix;
    DnDeliveryFiles files;
    if (!QDir().mkpath(folder) || !writeDnDelivery(folder, QStringLiteral("DATANORM"), spec, &files, error))
        return false;
    return importDnFiles(files, databaseName, supplierId, false, error);
}

// Returns the id of the new row, or 0 with the message in error, so callers test for a value above
// 0.
int addSupplier(QSqlDatabase db, const QString &name, QString *error)
{
    QSqlQuery insert(db);
    insert.prepare(
        QStringLiteral("INSERT INTO business_partners(name,is_customer,is_supplier) VALUES(?,0,1)"));
    insert.addBindValue(name);
    if (!insert.exec()) {
        *error = insert.lastError().text();
        return 0;
    }
    return insert.lastInsertId().toInt();
}

// Count and the last page of a list, every value read, as the browsers reach it after a count.
void lastPage(QSqlDatabase db, const DnPagedQuery &paged, int pageSize, QString *error)
{
    qint64 total = 0;
    if (!runDnCount(db, paged, &total, error))
        return;
    DnPageKeys keys;
    keys.noteTotal(paged, total);
    QSqlQuery page(db);
    // Pages count from 0 and the division rounds down: 101 rows at 50 a page give 100 / 50 = page
    // 2, 100 rows give 99 / 50 = page 1. An empty list asks for page 0.
    if (!keys.runPage(page, paged, total < 1 ? 0 : (total - 1) / pageSize, pageSize, pageSize, error))
        return;
    const int columns = page.record().count();
    // SQLite produces rows while they are stepped through, so the cost of the page is complete
    // only once this loop has fetched them.
    while (page.next()) {
        for (int i = 0; i < columns; ++i)
            page.value(i).toString();
    }
}

// The articles a fixed search finds, the same 20 at every catalogue size.
const QString kFixedWord = QStringLiteral("Sonderposten");

// Recomputes the article numbers instead of reading them back, so spec must use the same prefix as
// this supplier's delivery. The hits are spread evenly: 1000 articles give a step of 50 and the
// indexes 0, 50 and so on up to 950.
bool markFixedArticles(QSqlDatabase db, int supplierId, qint64 articles, QString *error)
{
    DnDeliverySpec spec;
    spec.articles = articles;
    QSqlQuery mark(db);
    if (!mark.prepare(QStringLiteral("UPDATE datanorm_catalog SET description=description||' '||? WHERE "
                                     "supplier_id=? AND supplier_sku=?"))) {
        *error = mark.lastError().text();
        return false;
    }
    // After exec the positional binding starts again at the first placeholder. An UPDATE that
    // matches no row still succeeds; a wrong number shows up later, when a search does not count
    // 20 hits.
    for (qint64 i = 0; i < 20; ++i) {
        mark.addBindValue(kFixedWord);
        mark.addBindValue(supplierId);
        mark.addBindValue(dnGeneratedArticle(spec, i * (articles / 20)).sku);
        if (!mark.exec()) {
            *error = mark.lastError().text();
            return false;
        }
    }
    return true;
}

} // namespace

// The error string must be empty on entry, because the final return value is simply whether it
// still is.
bool runDnBrowseBench(qint64 articles, const QString &workFolder, QList<QPair<QString, double>> *figures,
                      QString *error)
{
    // Below 20 articles the step articles / 20 in markFixedArticles would be 0 and all twenty
    // updates would hit the same article.
    if (articles < 20) {
        *error = QStringLiteral("Mindestens 20 Artikel");
        return false;
    }
    const QDir dir(workFolder);
    const QString path = dir.filePath(QStringLiteral("browse.sqlite"));
    QFile::remove(path);
    // Declared before db and the widgets, so it is destroyed after them.
    DatabaseSetup setup;
    if (!setup.openFile(path, error))
        return false;
    QSqlDatabase db = QSqlDatabase::database(setup.connectionName());
    const int big = addSupplier(db, QStringLiteral("Großhandel Mustermann GmbH"), error);
    const int small = big > 0 ? addSupplier(db, QStringLiteral("Kleinhandel"), error) : 0;
    if (small <= 0)
        return false;

    QElapsedTimer timer;
    const auto measure = [&](const QString &name, const std::function<void()> &work) {
        timer.restart();
        work();
        figures->append({name, timer.nsecsElapsed() / 1e6});
    };
    // A search of a few milliseconds is timed five times, the median kept: one run is mostly noise.
    const auto measureMedian = [&](const QString &name, const std::function<void()> &work) {
        std::vector<double> runs;
        for (int i = 0; i < 5; ++i) {
            timer.restart();
            work();
            runs.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::sort(runs.begin(), runs.end());
        // Index 2 is the middle of five sorted runs: 3.0, 3.1, 3.2, 3.3 and 9.4 give 3.2, and the
        // outlier has no influence.
        figures->append({name, runs.at(2)});
    };
    timer.start();
    // The import figure includes generating both deliveries. The small supplier stays at 2000
    // articles whatever size is asked for.
    if (!importDelivery(dir.filePath(QStringLiteral("gross")), path, big, articles, QString(), error) ||
        !importDelivery(dir.filePath(QStringLiteral("klein")), path, small, 2000, QStringLiteral("K"), error))
        return false;
    figures->append({QStringLiteral("import-ms"), timer.nsecsElapsed() / 1e6});
    if (!createCentralItemGroupTables(db, error) || !markFixedArticles(db, big, articles, error))
        return false;

    // As the first opening of a browser does: the sort index, and the search index over the
    // whole imported catalogue.
    measure(QStringLiteral("browse-index-ms"), [&] { ensureDnBrowseIndex(db); });
    // The lambda above reports no outcome, so the state of the index is checked here. With rows
    // still pending, the search figures would describe a partly filled index.
    if (!dnSearchIndexUsable(db) || dnSearchPendingRows(db) > 0) {
        *error = QStringLiteral("Suchverzeichnis nicht angelegt");
        return false;
    }
    QList<DnSupplierEntry> suppliers;
    measure(QStringLiteral("ws-open-ms"), [&] { listWholesalerSuppliers(db, &suppliers, error); });
    // Built between two measurements, so the next figure covers selecting the supplier but not
    // constructing the widget.
    DnWholesalerBrowser wholesaler(db, suppliers);
    measure(QStringLiteral("ws-first-page-ms"),
            [&] { wholesaler.supplierBox->setCurrentIndex(wholesaler.supplierBox->findData(big)); });
    measure(QStringLiteral("ws-next-page-ms"), [&] { wholesaler.nextPage(); });
    // Runs the query directly, so the widget's own page and search text stay as they were.
    measure(QStringLiteral("ws-last-page-ms"), [&] {
        lastPage(db, wholesalerCatalogQuery(big, QString(), true), DnWholesalerBrowser::kPageSize, error);
    });
    // One of the 16 generated item names, so 1000 of 16000 articles carry it and the hits grow
    // with the catalogue.
    measure(QStringLiteral("ws-search-ms"), [&] {
        wholesaler.searchEdit->setText(QStringLiteral("Kugelhahn"));
        wholesaler.newSearch();
    });
    // Generated numbers start at 0100000, so 0123 begins those of the indexes 23000 to 23999 and
    // also occurs inside 0100123.
    measure(QStringLiteral("ws-search-sku-ms"), [&] {
        wholesaler.searchEdit->setText(QStringLiteral("0123"));
        wholesaler.newSearch();
    });
    measureMedian(QStringLiteral("ws-search-fixed-ms"), [&] {
        wholesaler.searchEdit->setText(kFixedWord);
        wholesaler.newSearch();
    });
    // A wrong count is noted without stopping: the remaining figures are still taken, but the run
    // returns false.
    if (wholesaler.total() != 20)
        *error = QStringLiteral("ws-search-fixed: %1 Treffer statt 20").arg(wholesaler.total());

    DnSupplierBrowser *browser = nullptr;
    // The constructor itself is timed, so the browser is created inside the lambda and must be
    // owned out here to survive it for the following steps.
    std::unique_ptr<DnSupplierBrowser> owner;
    measure(QStringLiteral("sc-first-page-ms"), [&] {
        owner = std::make_unique<DnSupplierBrowser>(db, big, QStringLiteral("Großhandel"));
        browser = owner.get();
    });
    measure(QStringLiteral("sc-next-page-ms"), [&] { browser->nextPage(); });
    measure(QStringLiteral("sc-last-page-ms"), [&] {
        lastPage(db, supplierCatalogQuery(big, QString(), true), DnSupplierBrowser::kPageSize, error);
    });
    measure(QStringLiteral("sc-search-ms"), [&] {
        browser->searchEdit->setText(QStringLiteral("Kugelhahn"));
        browser->newSearch();
    });
    measure(QStringLiteral("sc-search-next-page-ms"), [&] { browser->nextPage(); });
    measureMedian(QStringLiteral("sc-search-fixed-ms"), [&] {
        browser->searchEdit->setText(kFixedWord);
        browser->newSearch();
    });
    if (browser->total() != 20)
        *error = QStringLiteral("sc-search-fixed: %1 Treffer statt 20").arg(browser->total());

    DnCentralGroupsDialog groups(db, 0);
    measure(QStringLiteral("cg-search-ms"), [&] {
        groups.searchEdit->setText(QStringLiteral("KUGEL"));
        groups.searchCentralGroupArticles(true);
    });
    measure(QStringLiteral("cg-next-page-ms"), [&] { groups.nextPage(); });

    // The document editors' picker over own items and every catalogue.
    ArticleSearchResult picked;
    // The five runs fill the same result object, so the count below holds only if a call replaces
    // the hits of the one before.
    measureMedian(QStringLiteral("picker-search-ms"),
                  [&] { findArticles(db, kFixedWord, ArticleSource::All, 0, &picked); });
    if (picked.hits.size() != 20)
        *error = QStringLiteral("picker-search: %1 Treffer statt 20").arg(picked.hits.size());
    return error->isEmpty();
}
