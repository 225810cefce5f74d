/*
 * Takes a DATANORM delivery through up to four passes: articles, text links, long texts and
 * discount rates. With import off the passes only count, check and collect preview rows; with it
 * on they write to the catalogue inside one transaction on a connection of their own, next to a
 * CSV report. LineFeed prepares the lines of the first three passes on a second thread, and
 * DnImportRun takes them in order on the calling thread, where the database work is done. An error
 * or a cancel stops the passes, and endTransaction and cleanUp then take back catalogue and report
 * together.
 */
#include "datanorm/dn_import_job.h"

#include "core/csv_cell.h"
#include "core/db_util.h"
#include "core/file_write.h"
#include "core/settings.h"
#include "datanorm/dn_file_reading.h"
#include "datanorm/dn_statement.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

// One line of a pass as the reading thread prepared it. Which members are filled depends on the
// pass; the job itself handles the lines one by one and in order, as if it read them.
struct PreparedLine
{
    qint64 lineNumber = 0;
    // Bytes of the file consumed up to and including this line.
    qint64 position = 0;
    bool overlong = false;
    // Zero means a line the pass has no use for, or an overlong one that was not prepared. The
    // letters belong to the pass: 'L' is a deletion or renumbering record in the article pass but
    // a link in the link pass; 'C' is a cut last line and 'I' an invalid text record.
    char kind = 0;
    QString record;
    QStringList fields;
    DnPreviewRow row;
    QString sku;
    QString key;
    // The finished block belongs to the key before this line's key; on the end item it is the last
    // block of the file.
    bool blockDone = false;
    // The last line of the file, cut off inside its record.
    bool cut = false;
    DnLongTextBlock block;
    QString report;
    // Offsets in report at which the old price, the old discount group and the old price group are
    // put in later.
    qsizetype reportCuts[3] = {};
};

// Reads, decodes and splits the lines of one file on a thread of its own, a few batches ahead of
// the job, so that the job's thread does little but write. A batch closes at 512 lines or 1 MB
// and at most four wait, so the memory stays bounded; the reader stops when the feed goes.
class LineFeed
{
public:
    using Prepare = std::function<void(const QByteArray &line, PreparedLine *out)>;
    // Called once at the end of the file (not on a read error), for the end item.
    using Finish = std::function<void(PreparedLine *end)>;

    // The thread starts inside the constructor, so the device and whatever the callbacks capture
    // must outlive the feed, and the job has to leave the device alone until the feed is
    // destroyed.
    LineFeed(QIODevice *device, qint64 maxLineBytes, Prepare prepare, Finish finish = {})
        : m_device(device), m_maxLineBytes(maxLineBytes), m_prepare(std::move(prepare)),
          m_finish(std::move(finish)), m_thread([this] { produce(); })
    {
    }
    // The stop flag is set under the mutex, so a reader about to wait for room cannot miss it.
    // After the join no callback runs any more, also when the job leaves early with batches still
    // queued.
    ~LineFeed()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    LineFeed(const LineFeed &) = delete;
    LineFeed &operator=(const LineFeed &) = delete;

    // Next line; false at the end of the file or on a read error (then errorText() is set).
    bool next()
    {
        if (m_ended)
            return false;
        // The index starts at 0 on an empty batch, so the first call goes straight to waiting.
        // Later calls take the lock only when a batch is used up, since m_batch belongs to the job
        // alone.
        if (++m_index >= m_batch.size()) {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_batches.empty() || m_done; });
            // Queued batches go first: the end is reached only when m_done is set and the queue is
            // empty. m_end then replaces the position of the last line.
            if (m_batches.empty()) {
                m_ended = true;
                m_last = m_end;
                return false;
            }
            m_batch = std::move(m_batches.front());
            m_batches.pop_front();
            lock.unlock();
            // Wakes a reader that is waiting for one of the four places.
            m_changed.notify_all();
            m_index = 0;
        }
        m_last = m_batch[m_index].position;
        return true;
    }
    // The reference holds until the next call of next(). The job may move parts out of the line,
    // as nothing reads it a second time.
    PreparedLine &line() { return m_batch[m_index]; }
    bool atEnd() const { return m_ended && m_error.isEmpty(); }
    // The item after the last line: what the end of the file finished.
    PreparedLine &end() { return m_endItem; }
    // Empty until the end was reached, because up to then the reading thread may still write
    // m_error.
    QString errorText() const { return m_ended ? m_error : QString(); }
    // Bytes consumed by the job so far.
    qint64 position() const { return m_last; }

private:
    static constexpr size_t kBatchLines = 512;
    static constexpr qint64 kBatchBytes = 1 << 20;
    static constexpr size_t kMaxBatches = 4;

    void produce()
    {
        DnLineReader reader(m_device, m_maxLineBytes);
        std::vector<PreparedLine> batch;
        qint64 batchBytes = 0;
        // Queues the batch, waiting while four are there, and returns false when the feed is being
        // destroyed. The last call sets m_done, end position and error under the same lock as the
        // final batch, so the job cannot see the end without the lines before it.
        auto hand = [&](bool last) {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stop || m_batches.size() < kMaxBatches; });
            if (m_stop)
                return false;
            if (!batch.empty())
                m_batches.push_back(std::move(batch));
            if (last) {
                m_done = true;
                m_end = reader.position();
                m_error = reader.errorText();
            }
            lock.unlock();
            m_changed.notify_all();
            batch = std::vector<PreparedLine>();
            batch.reserve(kBatchLines);
            batchBytes = 0;
            return true;
        };
        batch.reserve(kBatchLines);
        for (;;) {
            if (!reader.next()) {
                // Has to come before hand(true): the job reads the end item without a lock once it
                // has seen the end.
                if (reader.errorText().isEmpty() && m_finish)
                    m_finish(&m_endItem);
                hand(true);
                return;
            }
            PreparedLine &line = batch.emplace_back();
            // Number and position are set before the callback runs, because the article pass reads
            // the line number there.
            line.lineNumber = reader.lineNumber();
            line.position = reader.position();
            line.overlong = reader.overlong();
            // An overlong line arrives with its text emptied, so there is nothing to prepare. It
            // still takes its place in the batch, so that the job can count or refuse it in order.
            if (!line.overlong) {
                m_prepare(reader.line(), &line);
                batchBytes += reader.line().size();
            }
            // The sizes are tested after the line was added, so the last line can take a batch
            // past 1 MB.
            if ((batch.size() >= kBatchLines || batchBytes >= kBatchBytes) && !hand(false))
                return;
        }
    }

    QIODevice *const m_device;
    const qint64 m_maxLineBytes;
    const Prepare m_prepare;
    const Finish m_finish;
    // Written by the reading thread before it hands over the end, read by the job after it.
    PreparedLine m_endItem;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<PreparedLine>> m_batches;
    bool m_stop = false;
    bool m_done = false;
    qint64 m_end = 0;
    QString m_error;

    // The job's side.
    std::vector<PreparedLine> m_batch;
    size_t m_index = 0;
    bool m_ended = false;
    qint64 m_last = 0;

    // Has to stay the last member: members are initialised in the order of their declaration, and
    // the thread uses the others as soon as it starts.
    std::thread m_thread;
};

// The order is binding: tryWrite binds parameters 1 to 12 by these places, and the matchcode
// follows as 13.
const QString kCatalogColumns = QStringLiteral(
    "supplier_id,supplier_sku,description,unit,raw_price,price_cents,source_file,raw_record,group_code,"
    "description_extra,price_group_raw,discount_group_raw");

// The article upsert; withMatchcode also takes the matchcode of the B record that follows the
// A record, keepExtra leaves description_extra of an existing row alone.
QString articleUpsert(bool withMatchcode, bool keepExtra)
{
    QString sql =
        QStringLiteral("INSERT INTO datanorm_catalog(") + kCatalogColumns +
        (withMatchcode ? QStringLiteral(",matchcode) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)")
                       : QStringLiteral(") VALUES (?,?,?,?,?,?,?,?,?,?,?,?)")) +
        QStringLiteral(" ON CONFLICT(supplier_id,supplier_sku) DO UPDATE SET "
                       "description=excluded.description,unit=excluded.unit,raw_price=excluded.raw_price,"
                       "price_cents=excluded.price_cents,source_file=excluded.source_file,"
                       "raw_record=excluded.raw_record,group_code=excluded.group_code,");
    // The insert part names description_extra in either case, so a new article gets its extra text
    // even with keepExtra and the parameter numbers stay the same. Only the update of an existing
    // row leaves the column out.
    if (!keepExtra)
        sql += QStringLiteral("description_extra=excluded.description_extra,");
    sql += QStringLiteral(
        "price_group_raw=excluded.price_group_raw,discount_group_raw=excluded.discount_group_raw,");
    if (withMatchcode)
        sql += QStringLiteral("matchcode=excluded.matchcode,");
    sql += QStringLiteral("imported_at=CURRENT_TIMESTAMP");
    return sql;
}

// A plain insert for a catalogue that held nothing of the supplier: it fails on an article
// number seen before in the file, which then takes the regular way.
QString articleInsert(bool withMatchcode)
{
    return QStringLiteral("INSERT INTO datanorm_catalog(") + kCatalogColumns +
           (withMatchcode ? QStringLiteral(",matchcode) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)")
                          : QStringLiteral(") VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"));
}

// prepareReportLine and writeReportLine build the rows cell by cell in this order, so a change of
// columns concerns all three places.
const QString kReportHeader = QStringLiteral(
    "Aktion;Lieferant_ID;Artikelnummer;Beschreibung;Alter_Listenpreis_EUR;Neuer_Listenpreis_EUR;"
    "Alte_Rabattgruppe;Neue_Rabattgruppe;Alte_Preisgruppe;Neue_Preisgruppe;Quelldatei;Zeile");

QString euroText(qint64 cents)
{
    if (cents < 0)
        return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
    // Written by hand: the report has a million of these, and arg() parses its pattern each time.
    char text[24];
    // Filled from the right: 123456 puts down 6, 5, the point and then 4, 3, 2, 1, which reads
    // "1234.56". The do loop writes a digit even without whole euros, so 5 becomes "0.05". A
    // qint64 needs at most 19 digits and the point, which fits into 24 places.
    int start = int(sizeof text);
    text[--start] = char('0' + cents % 10);
    text[--start] = char('0' + cents / 10 % 10);
    text[--start] = '.';
    qint64 euros = cents / 100;
    do {
        text[--start] = char('0' + euros % 10);
        euros /= 10;
    } while (euros > 0);
    return QString::fromLatin1(text + start, qsizetype(sizeof text) - start);
}

// Splits a record like splitDnRecord, but copies out only the fields a pass reads; the others
// stay null, so the record helpers see the same field count and the same values for the fields
// they look at. The line needs no trimming first: fields are read trimmed, and a semicolon is no
// white space.
class DnFieldPicker
{
public:
    explicit DnFieldPicker(std::initializer_list<int> fields)
    {
        // The table is indexed by the field number, so place 0 stays unused. Numbers below 1 are
        // fields the mapping leaves out.
        for (const int field : fields) {
            if (field < 1)
                continue;
            if (size_t(field) >= m_wanted.size())
                m_wanted.resize(size_t(field) + 1, false);
            m_wanted[size_t(field)] = true;
        }
    }
    // With fields 2, 3 and 4 wanted, "B;N;4711;ABC;x" gives five entries, of which N, 4711 and ABC
    // are filled. The count covers the whole line, because the cut-line check and the length tests
    // of the record functions depend on it.
    QStringList split(QStringView line) const
    {
        const char16_t *data = line.utf16();
        const qsizetype size = line.size();
        qsizetype count = 1;
        for (qsizetype i = 0; i < size; ++i)
            count += data[i] == u';';
        QStringList fields(count);
        qsizetype start = 0;
        size_t number = 1;
        // Ends behind the highest wanted field, so the rest of a long record is not gone through
        // again. Reaching size closes the last field, which has no semicolon after it.
        for (qsizetype i = 0; number < m_wanted.size(); ++i) {
            if (i < size && data[i] != u';')
                continue;
            if (m_wanted[number])
                fields[qsizetype(number) - 1] = QStringView(data + start, i - start).trimmed().toString();
            if (i == size)
                break;
            start = i + 1;
            ++number;
        }
        return fields;
    }

private:
    std::vector<bool> m_wanted;
};

// Compares raw bytes, so the passes over the long-text file can drop other lines before any
// decoding.
bool startsWith(const QByteArray &line, const char *prefix)
{
    return line.startsWith(prefix);
}

// One run of the job: everything lives only during the call.
class DnImportRun
{
public:
    // Keeps references to the options, the cancel flag and the callback, which must outlive the
    // run. Field 2 is picked besides the mapped ones because isDnDeleteRenumberRecord reads the
    // processing flag there.
    DnImportRun(const DnOptions &options, bool import, const std::atomic_bool &cancel,
                const DnProgressCallback &progress)
        : m_options(options), m_import(import), m_cancel(cancel), m_progress(progress),
          m_articleFields({2, options.articleField, options.descriptionField, options.unitField,
                           options.priceField, options.extraTextField, options.goodsGroupField,
                           options.priceGroupField, options.discountGroupField})
    {
    }

    DnResult run();

private:
    // The article read last and not yet written. It waits because a B record with the same number
    // may follow and supply the matchcode for the same statement. There is at most one, and
    // writePending clears it.
    struct PendingArticle
    {
        DnPreviewRow row;
        QString record;
        QString report;
        qsizetype reportCuts[3] = {};
        bool active = false;
    };

    bool openReport();
    bool openConnection();
    void articlePass(QFile &file);
    void writePending(const QString *matchcode, qint64 matchcodeLine);
    bool tryWrite(DnStatement &statement, const DnPreviewRow &row, const QString &record,
                  const QString *matchcode);
    // sqlite3_get_autocommit gives 0 while a transaction is open. If a failed statement ended it,
    // later writes would commit one by one and could no longer be rolled back, so writePending
    // stops the run in that case.
    bool transactionAlive() const { return m_sqlite && sqlite3_get_autocommit(m_sqlite) == 0; }
    void updateMatchcode(const QString &sku, const QString &matchcode, qint64 lineNumber);
    void prepareReportLine(PreparedLine *line) const;
    void writeReportLine(const QString &action, bool oldKnown, qint64 oldPrice,
                         const QString &oldDiscountGroup, const QString &oldPriceGroup);
    void longTextPasses();
    void linkPass(QFile &file, qint64 total);
    void attachDnLongText(const DnLongTextBlock &block);
    void discountPass();
    void finishReport();
    void endTransaction();
    void cleanUp();

    // Also records the cancel in the result, which makes running() false and so skips the later
    // passes. Relaxed order is enough, because no other data depends on the flag.
    bool cancelRequested()
    {
        if (m_cancel.load(std::memory_order_relaxed)) {
            m_result.cancelled = true;
            return true;
        }
        return false;
    }
    bool chosen(const QString &sku) const
    {
        return !m_options.selectiveImport || m_options.chosenSkus.contains(sku);
    }
    void report(qint64 done, qint64 total)
    {
        if (m_progress)
            m_progress(done, total);
    }
    QString driverError(const QSqlQuery &query) const { return query.lastError().text(); }
    bool running() const { return m_result.error.isEmpty() && !m_result.cancelled; }

    const DnOptions &m_options;
    const bool m_import;
    const std::atomic_bool &m_cancel;
    const DnProgressCallback &m_progress;
    DnResult m_result;
    // The fields each kind of record is read for.
    const DnFieldPicker m_articleFields;
    // A picker has to name all fields that the record functions read from its records; one left
    // out would come back empty and look like a missing value.
    const DnFieldPicker m_matchcodeFields{2, 3, 4};
    const DnFieldPicker m_linkFields{3, 13};
    const DnFieldPicker m_textFields{3, 7, 10};
    // Code pages of the three files (dnFileCodePage).
    int m_articleCodePage = DnCp850;
    int m_textCodePage = DnCp850;
    int m_discountCodePage = DnCp850;

    QString m_articleFileName;
    QString m_supplierText;
    QString m_reportPath;
    std::unique_ptr<TlStreamedFile> m_reportFile;
    bool m_reportCommitted = false;
    QTextStream m_reportStream;

    QString m_connectionName;
    QSqlDatabase m_db;
    sqlite3 *m_sqlite = nullptr;
    bool m_transactionBegun = false;
    // Nothing of the supplier was in the catalogue when the run began (or it was just deleted).
    bool m_catalogEmpty = false;
    PendingArticle m_pending;
    DnStatement m_oldValues;
    DnStatement m_upsert;
    DnStatement m_upsertWithMatchcode;
    DnStatement m_insert;
    DnStatement m_insertWithMatchcode;
    DnStatement m_matchcode;
    // Links per statement; at two values each the batch insert has 128 parameters.
    static constexpr int kLinkBatch = 64;
    DnStatement m_linkInsert;
    DnStatement m_linkBatchInsert;
    DnStatement m_linkQuery;
    DnStatement m_textUpdate;
    // Articles this run wrote: only they take long texts, on the extra text the run just wrote.
    // Any other linked article still carries the long text of an earlier delivery.
    bool m_trackWritten = false;
    DnStatement m_writtenInsert;
    // Links that were really stored, without duplicates and without links to articles this run did
    // not write.
    qint64 m_linksInserted = 0;
};

// Can be called once, because it moves m_result out. The early returns come before a connection
// exists; from then on a failure is kept in m_result.error, the remaining passes are skipped, and
// endTransaction and cleanUp are still reached.
DnResult DnImportRun::run()
{
    bool accepted = false;
    const QStringList checks =
        checkDnFileSet(m_options.articleFile, m_options.longTextFile, m_options.discountFile, accepted);
    if (!accepted) {
        m_result.error = checks.join(QLatin1Char('\n'));
        return std::move(m_result);
    }
    // Settled before the first pass, because the reading threads use these values without a lock.
    m_articleCodePage = dnFileCodePage(m_options.articleFile, m_options.codePage);
    m_textCodePage = dnFileCodePage(m_options.longTextFile, m_options.codePage);
    m_discountCodePage = dnFileCodePage(m_options.discountFile, m_options.codePage);
    QFile articleFile(m_options.articleFile);
    if (!articleFile.open(QIODevice::ReadOnly)) {
        m_result.error = articleFile.errorString();
        return std::move(m_result);
    }
    m_articleFileName = QFileInfo(m_options.articleFile).fileName();
    m_supplierText = QString::number(m_options.supplierId);
    if (m_import) {
        if (!openReport())
            return std::move(m_result);
        // The return value is not needed: a failure stands in m_result.error, which is tested
        // next, and cleanUp takes down whatever was opened.
        openConnection();
    }
    if (m_result.error.isEmpty())
        articlePass(articleFile);
    if (running())
        longTextPasses();
    if (running())
        discountPass();
    if (m_import) {
        // In replace mode the old catalogue was deleted at the start. The error makes
        // endTransaction roll that back, so a file without a usable article cannot empty the
        // catalogue.
        if (m_options.replaceCatalog && running() && m_result.importedArticles == 0)
            m_result.error = QStringLiteral(
                "Kein gueltiger Artikelsatz importiert. Der bisherige Lieferantenkatalog bleibt erhalten.");
        // The report is saved before the commit. If saving fails, the import can still be rolled
        // back; if the commit fails, cleanUp can still delete the report. The other order could
        // leave an import without its report.
        if (running())
            finishReport();
    }
    endTransaction();
    cleanUp();
    if (!running())
        m_result.importedArticles = 0;
    return std::move(m_result);
}

bool DnImportRun::openReport()
{
    const QString folder = dnReportFolder();
    if (!QDir().mkpath(folder)) {
        m_result.error = QStringLiteral("Protokollordner konnte nicht angelegt werden: ") + folder;
        return false;
    }
    // Milliseconds and eight characters of a UUID keep runs started at the same moment from
    // sharing a name.
    const QString name = QStringLiteral("DATANORM_Artikel_") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")) +
                         QLatin1Char('_') + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8) +
                         QStringLiteral(".csv");
    // A run killed before this change left its report as "….csv.partial"; one killed now leaves a
    // temporary file that the first write into the folder sweeps.
    const QStringList leftovers =
        QDir(folder).entryList({QStringLiteral("DATANORM_Artikel_*.csv.partial")}, QDir::Files);
    for (const QString &leftover : leftovers)
        QFile::remove(QDir(folder).filePath(leftover));
    m_reportPath = QDir(folder).filePath(name);
    m_reportFile = std::make_unique<TlStreamedFile>(m_reportPath);
    QString reason;
    if (!m_reportFile->open(&reason)) {
        m_result.error = QStringLiteral("CSV-Protokoll konnte nicht angelegt werden: ") + reason;
        m_reportFile.reset();
        m_reportPath.clear();
        return false;
    }
    m_reportStream.setDevice(m_reportFile.get());
    m_reportStream.setEncoding(QStringConverter::Utf8);
    m_reportStream.setGenerateByteOrderMark(false);
    m_reportStream << kReportHeader << '\n';
    return true;
}

bool DnImportRun::openConnection()
{
    // The name is new for each run, because addDatabase replaces a connection that already has the
    // given name.
    m_connectionName = QStringLiteral("dn_import_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(m_options.databaseName);
    if (!m_db.open()) {
        m_result.error = m_db.lastError().text();
        return false;
    }
    // The program's own settings first, then a longer wait: the worker may meet a busy window.
    QSqlQuery pragma(m_db);
    for (const QString &statement :
         connectionPragmas() + QStringList{QStringLiteral("PRAGMA busy_timeout=15000")}) {
        if (!pragma.exec(statement)) {
            m_result.error = driverError(pragma);
            return false;
        }
    }
    // DnStatement works on the raw handle of this same connection, so its writes fall into the
    // same transaction as those made through QSqlQuery.
    m_sqlite = dnSqliteHandle(m_db, &m_result.error);
    if (!m_sqlite)
        return false;
    // Everything after this, the delete of replace mode included, stays in one transaction until
    // endTransaction commits it or rolls it back.
    if (!beginWriteTransaction(m_db, &m_result.error))
        return false;
    m_transactionBegun = true;

    // Without a long-text file and without the extra-text field the run brings no extra text:
    // an update then keeps the long texts attached earlier instead of wiping them.
    const bool keepExtra = m_options.longTextFile.isEmpty() && m_options.extraTextField < 1;
    // Prepared once and bound anew for each record. writePending reads the result of the first
    // query by the column places 0 to 3, so their order matters.
    const std::pair<DnStatement *, QString> statements[] = {
        {&m_oldValues,
         QStringLiteral("SELECT description,price_cents,discount_group_raw,price_group_raw FROM "
                        "datanorm_catalog WHERE supplier_id=? AND supplier_sku=?")},
        {&m_upsert, articleUpsert(false, keepExtra)},
        {&m_upsertWithMatchcode, articleUpsert(true, keepExtra)},
        {&m_insert, articleInsert(false)},
        {&m_insertWithMatchcode, articleInsert(true)},
        {&m_matchcode,
         QStringLiteral("UPDATE datanorm_catalog SET matchcode=? WHERE supplier_id=? AND supplier_sku=?")},
    };
    for (const auto &[statement, text] : statements) {
        if (!statement->prepare(m_sqlite, text)) {
            m_result.error = statement->errorText();
            return false;
        }
    }
    m_trackWritten = !m_options.longTextFile.isEmpty();
    if (m_trackWritten) {
        QSqlQuery create(m_db);
        if (!create.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS dn_written (supplier_sku TEXT NOT "
                                        "NULL PRIMARY KEY) WITHOUT ROWID"))) {
            m_result.error = driverError(create);
            return false;
        }
        // An article that stands twice in the file is noted once, hence OR IGNORE. The temporary
        // table goes away with the connection.
        if (!m_writtenInsert.prepare(
                m_sqlite, QStringLiteral("INSERT OR IGNORE INTO dn_written(supplier_sku) VALUES(?)"))) {
            m_result.error = m_writtenInsert.errorText();
            return false;
        }
    }
    if (m_options.replaceCatalog) {
        QSqlQuery remove(m_db);
        if (!remove.prepare(QStringLiteral("DELETE FROM datanorm_catalog WHERE supplier_id=?"))) {
            m_result.error = driverError(remove);
            return false;
        }
        remove.addBindValue(m_options.supplierId);
        if (!remove.exec()) {
            m_result.error = driverError(remove);
            return false;
        }
        // After the delete the supplier has no rows left, so writePending can begin with the plain
        // insert.
        m_catalogEmpty = true;
    } else {
        QSqlQuery any(m_db);
        any.prepare(QStringLiteral("SELECT EXISTS(SELECT 1 FROM datanorm_catalog WHERE supplier_id=?)"));
        any.addBindValue(m_options.supplierId);
        if (!any.exec() || !any.next()) {
            m_result.error = driverError(any);
            return false;
        }
        // Describes the start of the run and is not changed while articles are written: a number
        // repeated in the file makes the plain insert fail and then takes the upsert.
        m_catalogEmpty = any.value(0).toInt() == 0;
    }
    return true;
}

void DnImportRun::articlePass(QFile &file)
{
    const qint64 total = file.size();
    // Without a complete record to measure by, an article needs every field the mapping reads.
    const qsizetype articleFieldsNeeded =
        std::max({m_options.articleField, m_options.descriptionField, m_options.unitField,
                  m_options.priceField, m_options.extraTextField, m_options.goodsGroupField,
                  m_options.priceGroupField, m_options.discountGroupField});
    DnCutLineCheck cutCheck; // used on the reading thread only
    // The callback runs on the reading thread and changes only out and cutCheck; the members it
    // reads stay as they are during the pass. feed is declared after cutCheck and is therefore
    // destroyed first, which joins the thread while cutCheck still exists.
    LineFeed feed(&file, kDnMaxLineBytes, [&, this](const QByteArray &line, PreparedLine *out) {
        out->record = decodeDnLine(line, m_articleCodePage).trimmed();
        if (out->record.startsWith(QLatin1String("B;"))) {
            out->kind = 'B';
            out->fields = m_matchcodeFields.split(out->record);
            out->cut = cutCheck.isCut(line, 'B', out->fields.size(), 4);
        } else if (out->record.startsWith(QLatin1String("A;"))) {
            out->fields = m_articleFields.split(out->record);
            // Records with flag L or X are counted but not carried out. They also stay out of
            // cutCheck, so their length is no measure for an article.
            out->kind = isDnDeleteRenumberRecord(out->fields) ? 'L' : 'A';
            if (out->kind == 'A') {
                out->row = readDnArticleRecord(out->fields, m_options, out->lineNumber);
                out->cut = cutCheck.isCut(line, 'A', out->fields.size(), articleFieldsNeeded);
                // Refused even when the mapped fields could be read, since the end of a cut record
                // is missing.
                if (out->cut)
                    out->row.valid = false;
            }
            if (m_import && out->row.valid)
                prepareReportLine(out);
        }
    });
    while (m_result.error.isEmpty()) {
        if (cancelRequested()) {
            // What is written here disappears again with the rollback of the cancelled run.
            writePending(nullptr, 0);
            break;
        }
        if (!feed.next()) {
            // No further record comes to push out the last article, so the end of the file writes
            // it. After a read error it stays unwritten, as the run is rolled back anyway.
            if (!feed.errorText().isEmpty())
                m_result.error = feed.errorText();
            else
                writePending(nullptr, 0);
            break;
        }
        PreparedLine &line = feed.line();
        const qint64 lineNumber = line.lineNumber;
        // Passed over without touching the pending article, like an empty line, so a B record
        // behind it can still join its A record.
        if (line.overlong) {
            ++m_result.invalidRecords;
            addDnMessage(m_result, lineNumber, QStringLiteral("Satz ueber 1 MB, ausgelassen"));
            continue;
        }
        const QString &record = line.record;
        if (record.isEmpty())
            continue;
        if (line.kind == 'B') {
            ++m_result.otherRecords;
            if (line.cut) {
                // The cut matchcode is not used, but the article in front of it is complete and
                // goes in without one.
                ++m_result.invalidRecords;
                addDnMessage(m_result, lineNumber, dnCutLastLineText());
                writePending(nullptr, 0);
                continue;
            }
            if (!m_import)
                continue;
            const QStringList &fields = line.fields;
            const QString sku = dnField(fields, 3);
            // A matchcode record that is malformed or belongs to an article not chosen still ends
            // the wait of the article before it.
            if (!isValidDnMatchcodeRecord(fields) || !chosen(sku)) {
                writePending(nullptr, 0);
                continue;
            }
            const QString matchcode = dnField(fields, 4);
            // The usual order is A then B of the same article: both go into the catalogue with
            // one statement.
            if (m_pending.active && m_pending.row.sku == sku) {
                writePending(&matchcode, lineNumber);
            } else {
                // The B record names another article, or none is waiting. A waiting one is written
                // first, which keeps the order of the file; the matchcode then goes to a row
                // already in the catalogue, from this run or an earlier one.
                writePending(nullptr, 0);
                if (m_result.error.isEmpty())
                    updateMatchcode(sku, matchcode, lineNumber);
            }
            continue;
        }
        // Any record other than B ends the wait here, so a new A record cannot overwrite an
        // article that is still unwritten.
        writePending(nullptr, 0);
        if (!m_result.error.isEmpty())
            break;
        if (line.kind == 0) {
            ++m_result.otherRecords;
            continue;
        }
        if (line.kind == 'L') {
            ++m_result.deleteRenumberRecords;
            continue;
        }
        ++m_result.articleRecords;
        DnPreviewRow row = std::move(line.row);
        // Copied before validity and choice are tested, so the preview shows refused rows too, and
        // before the row is moved into m_pending.
        if (m_result.previewRows.size() < kDnMaxPreviewRows)
            m_result.previewRows.append(row);
        if (!row.valid) {
            ++m_result.invalidRecords;
            ++m_result.invalidArticleRecords;
            addDnMessage(m_result, lineNumber,
                         line.cut
                             ? dnCutLastLineText()
                             : QStringLiteral("Artikelfelder unvollstaendig oder Preisformat nicht erkannt"));
        } else if (m_import && chosen(row.sku)) {
            m_pending.row = std::move(row);
            m_pending.record = record;
            m_pending.report = std::move(line.report);
            std::copy(std::begin(line.reportCuts), std::end(line.reportCuts), m_pending.reportCuts);
            m_pending.active = true;
        }
        if (lineNumber % 1000 == 0)
            report(line.position, total);
    }
    // At the end of the file position() covers all bytes read, so the progress arrives there even
    // when the last lines brought no report.
    report(feed.position(), total);
}

void DnImportRun::updateMatchcode(const QString &sku, const QString &matchcode, qint64 lineNumber)
{
    m_matchcode.bind(1, matchcode);
    m_matchcode.bind(2, qint64(m_options.supplierId));
    m_matchcode.bind(3, sku);
    if (!m_matchcode.exec()) {
        m_result.error = QStringLiteral("B-Satz Zeile %1: %2").arg(lineNumber).arg(m_matchcode.errorText());
        return;
    }
    // An UPDATE that finds no row succeeds with 0 changes: a B record for an article the catalogue
    // lacks is no error and is not counted.
    if (m_matchcode.changes() > 0)
        ++m_result.matchcodesUpdated;
}

// Binds one row by the places of kCatalogColumns and runs the statement. matchcode has to be given
// for the two statements with a 13th parameter and null for the others. On false the reason stays
// in the statement, because the caller may have another way to try before it becomes an error of
// the run.
bool DnImportRun::tryWrite(DnStatement &statement, const DnPreviewRow &row, const QString &record,
                           const QString *matchcode)
{
    // Fields that are off go in as empty texts, never as null (DnStatement binds null as '').
    statement.bind(1, qint64(m_options.supplierId));
    statement.bind(2, row.sku);
    statement.bind(3, row.description);
    statement.bind(4, row.unit);
    statement.bind(5, row.rawPrice);
    statement.bind(6, row.priceCents);
    statement.bind(7, m_articleFileName);
    statement.bind(8, record);
    statement.bind(9, row.goodsGroup);
    statement.bind(10, row.extraText);
    statement.bind(11, row.priceGroup);
    statement.bind(12, row.discountGroup);
    if (matchcode)
        statement.bind(13, *matchcode);
    return statement.exec();
}

// Writes the waiting article, compares it with the old row and adds its report line. The ways are
// tried in turn: the plain insert if the supplier had no rows, the upsert with matchcode, the
// upsert without it, and last the matchcode by itself. matchcode is null when no fitting B record
// followed.
void DnImportRun::writePending(const QString *matchcode, qint64 matchcodeLine)
{
    if (!m_pending.active || !m_result.error.isEmpty())
        return;
    // Cleared before the first attempt, so an early return cannot lead to a second try. The
    // contents of m_pending stay, as the code below and writeReportLine still read them.
    m_pending.active = false;
    const DnPreviewRow &row = m_pending.row;
    const qint64 lineNumber = row.lineNumber;

    bool written = false;
    bool matchcodeWritten = false;
    if (m_catalogEmpty) {
        DnStatement &insert = matchcode ? m_insertWithMatchcode : m_insert;
        written = tryWrite(insert, row, m_pending.record, matchcode);
        matchcodeWritten = written && matchcode;
        // A failed statement leaves the transaction standing, unless a trigger rolled it back.
        if (!written && !transactionAlive()) {
            m_result.error = QStringLiteral("Zeile %1: %2").arg(lineNumber).arg(insert.errorText());
            return;
        }
    }

    bool hadOld = false;
    QString oldDescription;
    qint64 oldPrice = 0;
    QString oldDiscountGroup;
    QString oldPriceGroup;
    if (!written) {
        // The old values have to be read before the upsert overwrites them. They are looked up
        // after a failed plain insert as well, because the same number may have come earlier in
        // this file. Replace mode does without them.
        if (!m_options.replaceCatalog) {
            m_oldValues.bind(1, qint64(m_options.supplierId));
            m_oldValues.bind(2, row.sku);
            if (m_oldValues.next()) {
                hadOld = true;
                oldDescription = m_oldValues.text(0);
                // A missing price is taken as 0 and so equals a new price of 0 in the comparison
                // below.
                oldPrice = m_oldValues.isNull(1) ? 0 : m_oldValues.integer(1);
                oldDiscountGroup = m_oldValues.text(2);
                oldPriceGroup = m_oldValues.text(3);
            }
            // Outcome and error text are picked up before reset() lets go of the cursor, and the
            // reset comes before the write to the same table.
            const bool failed = m_oldValues.failed();
            const QString error = m_oldValues.errorText();
            m_oldValues.reset();
            if (failed) {
                m_result.error = QStringLiteral("Protokollabfrage fehlgeschlagen: ") + error;
                return;
            }
        }
        if (matchcode) {
            matchcodeWritten = tryWrite(m_upsertWithMatchcode, row, m_pending.record, matchcode);
            written = matchcodeWritten;
            if (!written && !transactionAlive()) {
                m_result.error =
                    QStringLiteral("Zeile %1: %2").arg(lineNumber).arg(m_upsertWithMatchcode.errorText());
                return;
            }
        }
        // Written apart from the matchcode, so a failure names the record that caused it.
        if (!written && !tryWrite(m_upsert, row, m_pending.record, nullptr)) {
            m_result.error = QStringLiteral("Zeile %1: %2").arg(lineNumber).arg(m_upsert.errorText());
            return;
        }
    }
    // Counts writes, not different numbers: an article that stands twice in the file adds two.
    ++m_result.importedArticles;
    if (m_trackWritten) {
        m_writtenInsert.bind(1, row.sku);
        if (!m_writtenInsert.exec()) {
            m_result.error = m_writtenInsert.errorText();
            return;
        }
    }

    QString action;
    // Picks the action and raises one of three counters. If a number comes twice in a file for an
    // empty catalogue, the first is "Neu" and the second "Aktualisiert" or "Unveraendert", because
    // the first row is the old one by then. In replace mode both count as new.
    if (m_options.replaceCatalog) {
        action = QStringLiteral("Katalog ersetzt (Altwerte nicht ermittelt)");
        ++m_result.newArticles;
    } else if (!hadOld) {
        action = QStringLiteral("Neu");
        ++m_result.newArticles;
    } else if (oldDescription == row.description && oldPrice == row.priceCents &&
               oldDiscountGroup == row.discountGroup && oldPriceGroup == row.priceGroup) {
        // The row was written all the same, with a new import time. Unit, goods group, extra text
        // and matchcode are not compared, so a change in those alone still lands here.
        action = QStringLiteral("Unveraendert");
        ++m_result.unchangedArticles;
    } else {
        action = QStringLiteral("Aktualisiert");
        ++m_result.updatedArticles;
    }
    writeReportLine(action, hadOld && !m_options.replaceCatalog, oldPrice, oldDiscountGroup, oldPriceGroup);
    if (!m_result.error.isEmpty())
        return;

    // If the matchcode went in with the article, only the count is left to do. If that combined
    // write failed and the plain one worked, the matchcode is tried by itself, and an error then
    // names the line of the B record.
    if (matchcodeWritten)
        ++m_result.matchcodesUpdated;
    else if (matchcode)
        updateMatchcode(row.sku, *matchcode, matchcodeLine);
}

// The report line of an article without the action and the three old values, with the places
// where they go; made on the reading thread.
void DnImportRun::prepareReportLine(PreparedLine *line) const
{
    // Supplier 7, article 4711, "Rohr", 1250 cents and group RG1 give ";7;4711;Rohr;" with the
    // first cut at 13, then ";12.50;" with the second at 20, then ";RG1;" with the third at 25,
    // provided that appendCsvCell adds the cells unquoted. Each cut lies between two semicolons,
    // in the empty cell that writeReportLine fills.
    const DnPreviewRow &row = line->row;
    QString &text = line->report;
    text.reserve(256);
    for (const QString *field : {&m_supplierText, &row.sku, &row.description}) {
        text += QLatin1Char(';');
        appendCsvCell(text, *field);
    }
    text += QLatin1Char(';');
    line->reportCuts[0] = text.size();
    text += QLatin1Char(';');
    appendCsvCell(text, euroText(row.priceCents));
    text += QLatin1Char(';');
    line->reportCuts[1] = text.size();
    text += QLatin1Char(';');
    appendCsvCell(text, row.discountGroup);
    text += QLatin1Char(';');
    line->reportCuts[2] = text.size();
    for (const QString *field : {&row.priceGroup, &m_articleFileName}) {
        text += QLatin1Char(';');
        appendCsvCell(text, *field);
    }
    text += QLatin1Char(';');
    appendCsvCell(text, QString::number(row.lineNumber));
    text += QLatin1Char('\n');
}

void DnImportRun::writeReportLine(const QString &action, bool oldKnown, qint64 oldPrice,
                                  const QString &oldDiscountGroup, const QString &oldPriceGroup)
{
    // The pieces go around the old values: action, text up to the first cut, old price, text up to
    // the second, old discount group, text up to the third, old price group, and the rest with its
    // line end. An unknown old price becomes an empty cell and not 0.00.
    const QStringView prepared = m_pending.report;
    const qsizetype *cuts = m_pending.reportCuts;
    QString line;
    line.reserve(prepared.size() + 64);
    appendCsvCell(line, action);
    line += prepared.first(cuts[0]);
    appendCsvCell(line, oldKnown ? euroText(oldPrice) : QString());
    line += prepared.sliced(cuts[0], cuts[1] - cuts[0]);
    appendCsvCell(line, oldDiscountGroup);
    line += prepared.sliced(cuts[1], cuts[2] - cuts[1]);
    appendCsvCell(line, oldPriceGroup);
    line += prepared.sliced(cuts[2]);
    m_reportStream << line;
    // The error ends the article pass and leads to a rollback, so articles are not kept with a
    // report that lacks lines.
    if (m_reportStream.status() != QTextStream::Ok)
        m_result.error = QStringLiteral("Importbericht konnte nicht geschrieben werden.");
}

// Reads the file twice, first the links between text keys and articles, then the texts. All links
// must be stored beforehand, because a text block is attached as soon as it is finished. A preview
// makes both passes as well, for counts and messages, but without tables and statements.
void DnImportRun::longTextPasses()
{
    if (m_options.longTextFile.isEmpty())
        return;
    QFile file(m_options.longTextFile);
    if (!file.open(QIODevice::ReadOnly)) {
        m_result.error = file.errorString();
        return;
    }
    if (m_import) {
        QSqlQuery create(m_db);
        if (!create.exec(
                QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS dn_text_links (text_id TEXT NOT NULL, "
                               "supplier_sku TEXT NOT NULL, PRIMARY KEY(text_id,supplier_sku)) "
                               "WITHOUT ROWID"))) {
            m_result.error = driverError(create);
            return;
        }
        // Both inserts accept links only for articles in dn_written and ignore pairs that are
        // already stored. The update puts the first text into an empty column as it is and adds
        // later ones behind a line break.
        const std::pair<DnStatement *, QString> statements[] = {
            {&m_linkInsert,
             QStringLiteral("INSERT OR IGNORE INTO dn_text_links(text_id,supplier_sku) SELECT ?1,?2 WHERE "
                            "EXISTS(SELECT 1 FROM dn_written WHERE supplier_sku=?2)")},
            {&m_linkBatchInsert,
             QStringLiteral("INSERT OR IGNORE INTO dn_text_links(text_id,supplier_sku) SELECT "
                            "v.column1,v.column2 FROM (VALUES(?,?)") +
                 QStringLiteral(",(?,?)").repeated(kLinkBatch - 1) +
                 QStringLiteral(") AS v WHERE EXISTS(SELECT 1 FROM dn_written w WHERE "
                                "w.supplier_sku=v.column2)")},
            {&m_linkQuery, QStringLiteral("SELECT supplier_sku FROM dn_text_links WHERE text_id=?")},
            {&m_textUpdate,
             QStringLiteral(
                 "UPDATE datanorm_catalog SET description_extra=CASE WHEN description_extra='' THEN ? "
                 "ELSE description_extra || char(10) || ? END WHERE supplier_id=? AND supplier_sku=?")},
        };
        for (const auto &[statement, text] : statements) {
            if (!statement->prepare(m_sqlite, text)) {
                m_result.error = statement->errorText();
                return;
            }
        }
    }

    const qint64 total = file.size();
    linkPass(file, total);
    if (!running())
        return;
    // The feed of linkPass was destroyed when it returned, so no other thread is reading the file
    // at this point.
    if (!file.seek(0)) {
        m_result.error = QStringLiteral("Langtextdatei konnte nicht erneut gelesen werden");
        return;
    }

    // Text pass: blocks of consecutive T records go to the linked articles. The blocks are put
    // together on the reading thread; the job attaches them at the line that finished them.
    auto assembler = std::make_shared<DnLongTextAssembler>();
    auto cutCheck = std::make_shared<DnCutLineCheck>();
    // Both callbacks hold the same assembler: the first gives it the records one by one, the
    // second closes the last block at the end of the file.
    LineFeed feed(
        &file, kDnMaxLineBytes,
        [this, assembler, cutCheck](const QByteArray &line, PreparedLine *out) {
            if (!startsWith(line, "T;"))
                return;
            const QStringList fields = m_textFields.split(decodeDnLine(line, m_textCodePage));
            // Cut and invalid records do not reach the assembler, so the open block keeps its text
            // and can go on with the next record of its key.
            if (cutCheck->isCut(line, 'T', fields.size(), 7)) {
                out->kind = 'C';
                return;
            }
            if (!isValidDnTextRecord(fields)) {
                out->kind = 'I';
                return;
            }
            out->kind = 'T';
            // A block finished here is the one before this record's key. It travels with this
            // line, so the job attaches the blocks in file order.
            out->blockDone = assembler->add(fields, &out->block);
        },
        [assembler](PreparedLine *end) { end->blockDone = assembler->finish(&end->block); });
    while (m_result.error.isEmpty()) {
        if (cancelRequested())
            break;
        if (!feed.next()) {
            if (!feed.errorText().isEmpty())
                m_result.error = feed.errorText();
            break;
        }
        const PreparedLine &line = feed.line();
        // In the article file such a line is skipped and counted; in the long-text file it ends
        // the run with an error, in a preview too and whatever its record type.
        if (line.overlong) {
            m_result.error = QStringLiteral("Ueberlange Langtextzeile");
            break;
        }
        if (line.kind == 'I') {
            ++m_result.invalidRecords;
            continue;
        }
        if (line.kind == 'C') {
            ++m_result.invalidRecords;
            addDnMessage(m_result, line.lineNumber, dnCutLastLineText());
            continue;
        }
        if (line.kind != 'T')
            continue;
        ++m_result.longTextRecords;
        if (line.blockDone)
            attachDnLongText(line.block);
        if (!m_result.error.isEmpty())
            break;
        if (line.lineNumber % 2000 == 0)
            report(line.position, total);
    }
    // Only after the end of the file: the last block is finished then.
    if (running() && feed.end().blockDone)
        attachDnLongText(feed.end().block);

    // Compared with the links this run actually stored: in a selective import the file's other
    // links say nothing about the chosen articles.
    if (m_import && running() && m_linksInserted > 0 && m_result.longTextRecords > 0 &&
        m_result.longTextsAttached == 0)
        m_result.error = QStringLiteral("Keine Langtexte konnten Artikeln zugeordnet werden. Import wurde "
                                        "zur Sicherheit zurueckgesetzt.");
}

// Link pass: which articles use which text key.
void DnImportRun::linkPass(QFile &file, qint64 total)
{
    // Links go in kLinkBatch at a time: one statement per link cost more than the insert itself.
    int batched = 0;
    DnCutLineCheck cutCheck; // used on the reading thread only
    LineFeed feed(&file, kDnMaxLineBytes, [&, this](const QByteArray &line, PreparedLine *out) {
        if (!startsWith(line, "A;A;"))
            return;
        const QStringList fields = m_linkFields.split(decodeDnLine(line, m_textCodePage));
        // 'L' is merely the slot in which cutCheck keeps the length of link records. A link
        // without article number or text key keeps kind 0 and is passed over without being
        // counted.
        if (cutCheck.isCut(line, 'L', fields.size(), 13))
            out->kind = 'C';
        else if (readDnTextLink(fields, &out->sku, &out->key))
            out->kind = 'L';
    });
    while (m_result.error.isEmpty()) {
        if (cancelRequested())
            break;
        if (!feed.next()) {
            if (!feed.errorText().isEmpty())
                m_result.error = feed.errorText();
            break;
        }
        const PreparedLine &line = feed.line();
        if (line.overlong) {
            m_result.error = QStringLiteral("Ueberlange Langtextzeile");
            break;
        }
        if (line.kind == 'C') {
            ++m_result.invalidRecords;
            addDnMessage(m_result, line.lineNumber, dnCutLastLineText());
            continue;
        }
        if (line.kind != 'L')
            continue;
        const QString &sku = line.sku;
        const QString &key = line.key;
        if (m_import && chosen(sku)) {
            // Each link fills the next two parameters: with two links waiting, the third goes to 5
            // and 6. The values wait in the statement itself until the batch is full.
            m_linkBatchInsert.bind(2 * batched + 1, key);
            m_linkBatchInsert.bind(2 * batched + 2, sku);
            if (++batched == kLinkBatch) {
                // Set back before the statement runs, so the next link starts again at parameter 1
                // and the stored pairs are not taken for leftovers below.
                batched = 0;
                if (!m_linkBatchInsert.exec()) {
                    m_result.error = m_linkBatchInsert.errorText();
                    break;
                }
                // changes() leaves out the ignored duplicates and the links without a written
                // article. longTextPasses uses the sum to judge whether some text should have
                // found its article.
                m_linksInserted += m_linkBatchInsert.changes();
            }
        }
        if (line.lineNumber % 10000 == 0)
            report(line.position, total);
    }
    // The links of the last, incomplete batch, one by one; nothing is needed of them when the
    // pass was cut short.
    if (!running() || !feed.atEnd())
        return;
    // 130 links make two full batches and leave two pairs in parameters 1 to 4, which are copied
    // out here. The batch statement cannot simply run for them, as its other places still hold
    // earlier pairs or nothing. In a preview batched is 0 and nothing happens.
    for (int i = 0; i < batched && m_result.error.isEmpty(); ++i) {
        m_linkInsert.bindCopy(1, m_linkBatchInsert, 2 * i + 1);
        m_linkInsert.bindCopy(2, m_linkBatchInsert, 2 * i + 2);
        if (!m_linkInsert.exec())
            m_result.error = m_linkInsert.errorText();
        else if (m_linkInsert.changes() > 0)
            ++m_linksInserted;
    }
}

void DnImportRun::attachDnLongText(const DnLongTextBlock &block)
{
    if (block.key.isEmpty() || block.text.isEmpty() || !m_import || !m_result.error.isEmpty())
        return;
    m_linkQuery.bind(1, block.key);
    // The article numbers are collected and the cursor is released before the updates begin, so
    // reading and writing do not overlap.
    QStringList skus;
    while (m_linkQuery.next())
        skus << m_linkQuery.text(0);
    const bool failed = m_linkQuery.failed();
    const QString error = m_linkQuery.errorText();
    m_linkQuery.reset();
    if (failed) {
        m_result.error = error;
        return;
    }
    for (const QString &sku : std::as_const(skus)) {
        m_textUpdate.bind(1, block.text);
        // The text stands twice in the statement, once for an empty and once for a filled column,
        // so parameter 2 takes over the value of parameter 1.
        m_textUpdate.bindAgain(2, 1);
        m_textUpdate.bind(3, qint64(m_options.supplierId));
        m_textUpdate.bind(4, sku);
        if (!m_textUpdate.exec()) {
            m_result.error = m_textUpdate.errorText();
            return;
        }
        // Counts pairs of text and article: one block linked to three articles adds three.
        if (m_textUpdate.changes() > 0)
            ++m_result.longTextsAttached;
    }
}

void DnImportRun::discountPass()
{
    // Rates belong to discount groups and not to single articles, so a selective import passes the
    // whole file over.
    if (m_options.discountFile.isEmpty() || m_options.selectiveImport)
        return;
    QFile file(m_options.discountFile);
    if (!file.open(QIODevice::ReadOnly)) {
        m_result.error = file.errorString();
        return;
    }
    const QString sourceFile = QFileInfo(m_options.discountFile).fileName();
    // Stays empty in a preview, where the loop turns to the next record before it would use the
    // statement.
    std::optional<QSqlQuery> upsert;
    if (m_import) {
        upsert.emplace(m_db);
        if (!upsert->prepare(QStringLiteral(
                "INSERT INTO "
                "supplier_datanorm_discount_groups(supplier_id,discount_group,discount_bp,description,"
                "source_file) VALUES(?,?,?,?,?) ON CONFLICT(supplier_id,discount_group) DO UPDATE SET "
                "discount_bp=excluded.discount_bp,description=excluded.description,"
                "source_file=excluded.source_file"))) {
            m_result.error = driverError(*upsert);
            return;
        }
        // Replace mode also drops the supplier's earlier rates from this table, so groups missing
        // in the new file disappear. The manual rates are kept in supplier_discount_groups and are
        // not touched.
        if (m_options.replaceCatalog) {
            QSqlQuery remove(m_db);
            remove.prepare(
                QStringLiteral("DELETE FROM supplier_datanorm_discount_groups WHERE supplier_id=?"));
            remove.addBindValue(m_options.supplierId);
            if (!remove.exec()) {
                m_result.error = driverError(remove);
                return;
            }
        }
    }
    // Capped like the other files: an endless line is counted, never held.
    DnLineReader reader(&file, kDnMaxLineBytes);
    DnCutLineCheck cutCheck;
    while (m_result.error.isEmpty()) {
        if (cancelRequested())
            break;
        if (!reader.next()) {
            if (!reader.errorText().isEmpty())
                m_result.error = reader.errorText();
            break;
        }
        if (reader.overlong()) {
            ++m_result.invalidRecords;
            addDnMessage(m_result, reader.lineNumber(), QStringLiteral("Satz ueber 1 MB, ausgelassen"));
            continue;
        }
        const QString record = decodeDnLine(reader.line(), m_discountCodePage).trimmed();
        if (!record.startsWith(QLatin1String("R;")))
            continue;
        const QStringList fields = splitDnRecord(record);
        // Gets the raw line, because the trimmed record has lost the line end the check looks for.
        // It comes before the record is read, so a cut line is not taken as a rate.
        if (cutCheck.isCut(reader.line(), 'R', fields.size(), 6)) {
            ++m_result.invalidRecords;
            addDnMessage(m_result, reader.lineNumber(), dnCutLastLineText());
            continue;
        }
        DnDiscountRecord discount;
        if (!readDnDiscountRecord(fields, &discount)) {
            ++m_result.invalidRecords;
            continue;
        }
        ++m_result.discountRecords;
        if (!m_import)
            continue;
        // A group that comes twice in the file ends up with its last rate through the conflict
        // clause, while both records count as written.
        upsert->bindValue(0, m_options.supplierId);
        upsert->bindValue(1, discount.group);
        upsert->bindValue(2, discount.rateBp);
        upsert->bindValue(3, discount.description);
        upsert->bindValue(4, sourceFile);
        if (!upsert->exec()) {
            m_result.error = driverError(*upsert);
            break;
        }
        ++m_result.discountGroupsWritten;
    }
}

void DnImportRun::finishReport()
{
    // The stream buffers, so its text has to reach the file before the status is tested and
    // commit() completes the report.
    m_reportStream.flush();
    const bool ok = m_reportStream.status() == QTextStream::Ok && m_reportFile && m_reportFile->commit();
    // Tells cleanUp that the finished report exists under its name and has to be deleted if the
    // database commit fails afterwards.
    m_reportCommitted = ok;
    if (!ok) {
        m_result.error = QStringLiteral(
            "Artikelbericht konnte nicht sicher gespeichert werden; Import wird zurueckgesetzt.");
        return;
    }
    m_result.csvReportPath = m_reportPath;
}

void DnImportRun::endTransaction()
{
    // Statements let go of their cursors first, so commit and rollback are never refused.
    for (DnStatement *statement :
         {&m_oldValues, &m_upsert, &m_upsertWithMatchcode, &m_insert, &m_insertWithMatchcode, &m_matchcode,
          &m_linkInsert, &m_linkBatchInsert, &m_linkQuery, &m_textUpdate, &m_writtenInsert})
        statement->reset();
    // Nothing to end in a preview, or when opening the connection failed before the transaction
    // began.
    if (!m_transactionBegun)
        return;
    if (m_result.cancelled) {
        m_db.rollback();
    } else if (m_result.error.isEmpty()) {
        if (!m_db.commit()) {
            // The text is taken before the rollback, which could replace the last error. The error
            // set here also makes cleanUp delete the report that was already saved.
            m_result.error = m_db.lastError().text();
            m_db.rollback();
        }
    } else {
        m_db.rollback();
    }
}

void DnImportRun::cleanUp()
{
    // The statements are finalized before the connection closes, because SQLite does not close a
    // connection fully while statements are open on it. finalize() is also called for those this
    // run did not prepare.
    for (DnStatement *statement :
         {&m_oldValues, &m_upsert, &m_upsertWithMatchcode, &m_insert, &m_insertWithMatchcode, &m_matchcode,
          &m_linkInsert, &m_linkBatchInsert, &m_linkQuery, &m_textUpdate, &m_writtenInsert})
        statement->finalize();
    m_sqlite = nullptr;
    if (!m_connectionName.isEmpty()) {
        m_db.close();
        // The member has to let go of the connection first, or removeDatabase would find it still
        // in use and Qt would warn about it.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
    if (m_import) {
        // The stream holds a plain pointer to the report file, so it is detached before the file
        // is destroyed.
        m_reportStream.setDevice(nullptr);
        // Uncommitted, it leaves nothing behind; committed, it goes when the import was rolled back.
        m_reportFile.reset();
        if (!running() && !m_reportPath.isEmpty()) {
            if (m_reportCommitted)
                QFile::remove(m_reportPath);
            m_result.csvReportPath.clear();
        }
    }
}

} // namespace

QString dnReportFolder()
{
    return QDir(dataRootFolder()).filePath(QStringLiteral("Importberichte/DATANORM"));
}

// Saves the collected messages as a UTF-8 text file and returns its path. An empty path means that
// there were no messages or that writing failed.
QString writeDnReport(const DnResult &result)
{
    if (result.messages.isEmpty())
        return QString();
    const QString folder = dnReportFolder();
    QDir().mkpath(folder);
    const QString path =
        QDir(folder).filePath(QStringLiteral("DATANORM_") +
                              QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")) +
                              QStringLiteral(".txt"));
    if (!writeFileWhole(path, result.messages.join(QLatin1Char('\n')).toUtf8()))
        return QString();
    return path;
}

// Returns only when the passes and the clean-up are done. Each call makes its own run object,
// since run() moves the result out and its state serves a single delivery.
DnResult runDnImportJob(const DnOptions &options, bool import, const std::atomic_bool &cancel,
                        const DnProgressCallback &progress)
{
    DnImportRun run(options, import, cancel, progress);
    return run.run();
}
