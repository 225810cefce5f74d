#include "bench/dn_browse_bench.h"

#include "app/database_setup.h"
#include "bench/dn_import_bench.h"
#include "datanorm/dn_central_groups.h"
#include "datanorm/ui/dn_central_groups_dialog.h"
#include "datanorm/dn_import_job.h"
#include "datanorm/ui/dn_supplier_browser.h"
#include "datanorm/ui/dn_wholesaler_browser.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableWidget>

#include <atomic>
#include <functional>
#include <memory>

namespace {

bool importDelivery(const QString &folder, const QString &databaseName, int supplierId, qint64 articles,
                    const QString &prefix, QString *error)
{
    DnDeliverySpec spec;
    spec.articles = articles;
    spec.skuPrefix = prefix;
    DnDeliveryFiles files;
    if (!QDir().mkpath(folder) || !writeDnDelivery(folder, QStringLiteral("DATANORM"), spec, &files, error))
        return false;
    DnOptions options = dnPresetOptions();
    options.articleFile = files.articleFile;
    options.longTextFile = files.longTextFile;
    options.discountFile = files.discountFile;
    options.databaseName = databaseName;
    options.supplierId = supplierId;
    std::atomic_bool cancel(false);
    const DnResult result = runDnImportJob(options, true, cancel, {});
    if (!result.error.isEmpty()) {
        *error = result.error;
        return false;
    }
    QFile::remove(result.csvReportPath);
    return true;
}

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

// Count and the last page of a list, every value read, as the browsers do.
void lastPage(QSqlDatabase db, const DnPagedQuery &paged, int pageSize, QString *error)
{
    QSqlQuery count(db);
    qint64 total = 0;
    if (!runDnCount(count, paged, &total, error))
        return;
    QSqlQuery page(db);
    if (!runDnPage(page, paged, pageSize, total < 1 ? 0 : (total - 1) / pageSize * pageSize, error))
        return;
    while (page.next()) {
        for (int i = 0; i < page.record().count(); ++i)
            page.value(i).toString();
    }
}

} // namespace

bool runDnBrowseBench(qint64 articles, const QString &workFolder, QList<QPair<QString, qint64>> *figures,
                      QString *error)
{
    const QDir dir(workFolder);
    const QString path = dir.filePath(QStringLiteral("browse.sqlite"));
    QFile::remove(path);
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
        figures->append({name, timer.elapsed()});
    };
    timer.start();
    if (!importDelivery(dir.filePath(QStringLiteral("gross")), path, big, articles, QString(), error) ||
        !importDelivery(dir.filePath(QStringLiteral("klein")), path, small, 2000, QStringLiteral("K"), error))
        return false;
    figures->append({QStringLiteral("import-ms"), timer.elapsed()});
    if (!createCentralItemGroupTables(db, error))
        return false;

    // As the first opening of a browser does.
    measure(QStringLiteral("browse-index-ms"), [&] { ensureDnBrowseIndex(db); });
    QList<DnSupplierEntry> suppliers;
    measure(QStringLiteral("ws-open-ms"), [&] { listWholesalerSuppliers(db, &suppliers, error); });
    DnWholesalerBrowser wholesaler(db, suppliers);
    measure(QStringLiteral("ws-first-page-ms"),
            [&] { wholesaler.supplierBox->setCurrentIndex(wholesaler.supplierBox->findData(big)); });
    measure(QStringLiteral("ws-next-page-ms"), [&] { wholesaler.nextPage(); });
    measure(QStringLiteral("ws-last-page-ms"), [&] {
        lastPage(db, wholesalerCatalogQuery(big, QString()), DnWholesalerBrowser::kPageSize, error);
    });
    measure(QStringLiteral("ws-search-ms"), [&] {
        wholesaler.searchEdit->setText(QStringLiteral("Kugelhahn"));
        wholesaler.newSearch();
    });
    measure(QStringLiteral("ws-search-sku-ms"), [&] {
        wholesaler.searchEdit->setText(QStringLiteral("0123"));
        wholesaler.newSearch();
    });

    DnSupplierBrowser *browser = nullptr;
    std::unique_ptr<DnSupplierBrowser> owner;
    measure(QStringLiteral("sc-first-page-ms"), [&] {
        owner = std::make_unique<DnSupplierBrowser>(db, big, QStringLiteral("Großhandel"));
        browser = owner.get();
    });
    measure(QStringLiteral("sc-next-page-ms"), [&] { browser->nextPage(); });
    measure(QStringLiteral("sc-last-page-ms"),
            [&] { lastPage(db, supplierCatalogQuery(big, QString()), DnSupplierBrowser::kPageSize, error); });
    measure(QStringLiteral("sc-search-ms"), [&] {
        browser->searchEdit->setText(QStringLiteral("Kugelhahn"));
        browser->newSearch();
    });
    measure(QStringLiteral("sc-search-next-page-ms"), [&] { browser->nextPage(); });

    DnCentralGroupsDialog groups(db, 0);
    measure(QStringLiteral("cg-search-ms"), [&] {
        groups.searchEdit->setText(QStringLiteral("KUGEL"));
        groups.searchCentralGroupArticles(true);
    });
    measure(QStringLiteral("cg-next-page-ms"), [&] { groups.nextPage(); });
    return error->isEmpty();
}
