/*
 * Compares the import job with plain SQLite inserts of the same generated articles, using a fresh
 * database for either way. The import run reads the delivery files, while the raw run computes the
 * articles again from the same spec and stores them through the C interface. After both, takeOver
 * brings the search index up to date and times that separately. The preset options and
 * importDnFiles also serve callers that just need a filled catalogue.
 */
#include "bench/dn_import_bench.h"

#include "app/database_setup.h"
#include "datanorm/dn_import_job.h"
#include "datanorm/dn_search_index.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <atomic>
#include <memory>

namespace {

// The caller receives the setup and must keep it alive while using its connection. The search
// index is created before any article is inserted, so its triggers see the rows that follow.
bool freshDatabase(const QString &path, std::unique_ptr<DatabaseSetup> *setup, int *supplierId,
                   QString *error)
{
    QFile::remove(path);
    *setup = std::make_unique<DatabaseSetup>();
    if (!(*setup)->openFile(path, error))
        return false;
    QSqlQuery insert(QSqlDatabase::database((*setup)->connectionName()));
    if (!insert.exec(
            QStringLiteral("INSERT INTO business_partners(name,supplier_number,is_customer,is_supplier) "
                           "VALUES('Großhandel Mustermann GmbH','L-1000',0,1)"))) {
        *error = insert.lastError().text();
        return false;
    }
    *supplierId = insert.lastInsertId().toInt();
    // The triggers of the search index note every row either way.
    return createDnSearchIndex(QSqlDatabase::database((*setup)->connectionName()), error);
}

// Carries the rows noted by the triggers into the search index. The time is set only on success.
bool takeOver(const DatabaseSetup &setup, qint64 *ms, QString *error)
{
    QElapsedTimer timer;
    timer.start();
    QSqlDatabase db = QSqlDatabase::database(setup.connectionName());
    if (!syncDnSearchIndex(db, error))
        return false;
    *ms = timer.elapsed();
    return true;
}

// Opens its own connection to a file that freshDatabase has already created; without the create
// flag a missing file is an error. One transaction and one prepared statement serve all rows, so
// there is no commit per row.
bool rawInsert(const QString &path, int supplierId, const DnDeliverySpec &spec, const QString &sourceFile,
               QString *error)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        // SQLite usually hands out a handle even when opening fails, and it has to be closed too.
        sqlite3_close(db);
        return false;
    }
    // The message is read first because the calls after it can replace it. The statement is
    // finalized before closing, since sqlite3_close refuses while one is open; a null statement is
    // ignored.
    auto fail = [&](sqlite3_stmt *stmt) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return false;
    };
    if (sqlite3_exec(db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(nullptr);
    sqlite3_stmt *stmt = nullptr;
    const char *sql =
        "INSERT INTO datanorm_catalog(supplier_id,supplier_sku,description,unit,raw_price,price_cents,"
        "source_file,raw_record,group_code,description_extra,price_group_raw,discount_group_raw,"
        "matchcode) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)";
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        return fail(stmt);
    // Captures stmt by value, so it must be defined after the prepare. The length is in bytes, 10
    // for five UTF-16 units, and SQLITE_TRANSIENT makes SQLite copy the text.
    auto bindText = [stmt](int index, const QString &text) {
        sqlite3_bind_text16(stmt, index, text.utf16(), int(text.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
    };
    const QString empty = QStringLiteral("");
    for (qint64 i = 0; i < spec.articles; ++i) {
        const DnGeneratedArticle a = dnGeneratedArticle(spec, i);
        // Articles with an unreadable price are left out: 10000 articles with every 5000th invalid
        // give 9998 rows.
        if (a.invalid)
            continue;
        const QString price = QString::number(a.priceCents);
        const QString longText = a.textKey.isEmpty() ? empty : dnGeneratedLongText(a.textKey);
        // Parameters count from 1 in the order of the column list above; a new column needs its
        // place in both.
        sqlite3_bind_int(stmt, 1, supplierId);
        bindText(2, a.sku);
        bindText(3, a.description);
        bindText(4, a.unit);
        bindText(5, price);
        sqlite3_bind_int64(stmt, 6, a.priceCents);
        bindText(7, sourceFile);
        bindText(8, a.articleRecord);
        bindText(9, empty);
        bindText(10, longText);
        bindText(11, a.priceGroup);
        bindText(12, a.discountGroup);
        bindText(13, spec.matchcodes ? a.matchcode : empty);
        if (sqlite3_step(stmt) != SQLITE_DONE)
            return fail(stmt);
        // A statement must be reset before it can be bound again. Old values survive the reset,
        // which does no harm as all 13 are set for each row.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    // The statement is already finalized, so fail gets a null pointer instead of finalizing it
    // twice.
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(nullptr);
    sqlite3_close(db);
    return true;
}

} // namespace

DnOptions dnPresetOptions()
{
    DnOptions options;
    // Positions count from 1 in the generated A record: the discount group is field 11, the price
    // group field 12 and the text key field 13.
    options.priceGroupField = 12;
    options.discountGroupField = 11;
    return options;
}

// Empty paths in files are passed on as they are. On success error is left untouched, so a caller
// may judge a whole run by it.
bool importDnFiles(const DnDeliveryFiles &files, const QString &databaseName, int supplierId, bool replace,
                   QString *error)
{
    DnOptions options = dnPresetOptions();
    options.articleFile = files.articleFile;
    options.longTextFile = files.longTextFile;
    options.discountFile = files.discountFile;
    options.databaseName = databaseName;
    options.supplierId = supplierId;
    options.replaceCatalog = replace;
    std::atomic_bool cancel(false);
    const DnResult result = runDnImportJob(options, true, cancel, {});
    // Removed before the error check, so a failed import leaves no report behind either.
    QFile::remove(result.csvReportPath);
    if (!result.error.isEmpty()) {
        *error = result.error;
        return false;
    }
    return true;
}

// Reads the peak resident memory that Linux keeps for the process. A line such as "VmHWM: 20480
// kB" gives 20480; without the file or the line the result is 0.
qint64 peakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Writing 5 makes Linux lower the recorded peak to the current usage. If the file cannot be
// opened, the peak still includes earlier work.
void resetPeakRss()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

bool runDnImportBench(qint64 articles, const QString &workFolder, DnBenchFigures *figures, QString *error)
{
    DnDeliverySpec spec;
    spec.articles = articles;
    spec.invalidEvery = 5000;
    DnDeliveryFiles files;
    if (!writeDnDelivery(workFolder, QStringLiteral("DATANORM"), spec, &files, error))
        return false;

    const QDir dir(workFolder);
    std::unique_ptr<DatabaseSetup> setup;
    int supplierId = 0;
    if (!freshDatabase(dir.filePath(QStringLiteral("import.sqlite")), &setup, &supplierId, error))
        return false;
    DnOptions options = dnPresetOptions();
    options.articleFile = files.articleFile;
    options.longTextFile = files.longTextFile;
    options.discountFile = files.discountFile;
    options.databaseName = dir.filePath(QStringLiteral("import.sqlite"));
    options.supplierId = supplierId;

    // Reset after the delivery is written and the database is set up, so that their peaks do not
    // count towards the import.
    resetPeakRss();
    std::atomic_bool cancel(false);
    QElapsedTimer timer;
    timer.start();
    figures->result = runDnImportJob(options, true, cancel, {});
    figures->dnImportMs = timer.elapsed();
    // Read before takeOver, whose memory use would otherwise be included.
    figures->peakRssKb = peakRssKb();
    if (!figures->result.error.isEmpty()) {
        *error = figures->result.error;
        return false;
    }
    QFile::remove(figures->result.csvReportPath);
    if (!takeOver(*setup, &figures->dnSearchIndexMs, error))
        return false;
    // Lets go of the first database before the raw run starts.
    setup.reset();

    std::unique_ptr<DatabaseSetup> rawSetup;
    const QString rawPath = dir.filePath(QStringLiteral("raw.sqlite"));
    // Overwrites supplierId with the id from the new database, which the raw rows must refer to.
    if (!freshDatabase(rawPath, &rawSetup, &supplierId, error))
        return false;
    timer.restart();
    if (!rawInsert(rawPath, supplierId, spec, QFileInfo(files.articleFile).fileName(), error) ||
        !takeOver(*rawSetup, &figures->rawSearchIndexMs, error))
        return false;
    // The timer runs on through takeOver, so this figure includes rawSearchIndexMs.
    figures->rawInsertMs = timer.elapsed();
    return true;
}
