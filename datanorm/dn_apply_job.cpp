/*
 * Carries out one supplier's catalogue update on a database connection of its own.
 * applyDnChanges() builds a DnApplyRun for a single call of run(), which hashes the files, copies
 * the database, and then reads both files line by line inside one write transaction. The steps
 * share m_result: a step that fails puts a text in its error field, a cancel sets its cancelled
 * flag, and either one makes run() roll back. The files are hashed again while being read, so the
 * commit depends on the bytes that were actually applied.
 */
#include "datanorm/dn_apply_job.h"

#include "core/db_util.h"
#include "datanorm/dn_change_reading.h"
#include "datanorm/dn_file_reading.h"
#include "datanorm/dn_statement.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>

namespace {

const QString kArticleChanged =
    QStringLiteral("Artikeldatei seit Vorschau verändert. Bitte erneut vergleichen.");
const QString kDiscountChanged =
    QStringLiteral("Rabattdatei seit Vorschau verändert. Bitte erneut vergleichen.");
const QString kNotes = QStringLiteral("v0.9.67; A/R only; L/X excluded; prices are unverified raw values");
// Joins the values in the change log and the two file names in the run row. applyDiscounts() also
// compares old and new values in this joined form.
const QString kSeparator = QStringLiteral(" | ");

// A stored price in cents only survives while its raw text stays; without one it is NULL, not 0.
const QString kArticleUpsert = QStringLiteral(
    "INSERT INTO "
    "datanorm_catalog(supplier_id,supplier_sku,description,unit,raw_price,price_cents,source_file,"
    "raw_record,group_code,description_extra,price_group_raw,discount_group_raw) "
    "VALUES(?,?,?,?,?,NULL,?,?,'','',?,?) ON CONFLICT(supplier_id,supplier_sku) DO UPDATE SET "
    "description=excluded.description,unit=excluded.unit,raw_price=excluded.raw_price,"
    "price_cents=CASE WHEN datanorm_catalog.raw_price=excluded.raw_price THEN datanorm_catalog.price_cents "
    "ELSE NULL END,source_file=excluded.source_file,raw_record=excluded.raw_record,"
    "price_group_raw=excluded.price_group_raw,discount_group_raw=excluded.discount_group_raw,"
    "imported_at=CURRENT_TIMESTAMP");
// The column order matters: applyArticles() compares these five texts by position with
// article.values().
const QString kArticleLookup = QStringLiteral(
    "SELECT description,unit,raw_price,price_group_raw,discount_group_raw FROM datanorm_catalog "
    "WHERE supplier_id=? AND supplier_sku=?");
const QString kChangeLogInsert = QStringLiteral(
    "INSERT INTO tl_datanorm_change_log(run_id,supplier_id,supplier_sku,change_type,old_value,new_value) "
    "VALUES(?,?,?,?,?,?)");
// Rate first, then description, the order in which applyDiscounts() builds the new value it
// compares with.
const QString kDiscountLookup = QStringLiteral(
    "SELECT discount_bp,description FROM supplier_datanorm_discount_groups WHERE supplier_id=? AND "
    "discount_group=?");
const QString kDiscountUpsert = QStringLiteral(
    "INSERT INTO supplier_datanorm_discount_groups(supplier_id,discount_group,discount_bp,description,"
    "source_file) VALUES(?,?,?,?,?) ON CONFLICT(supplier_id,discount_group) DO UPDATE SET "
    "discount_bp=excluded.discount_bp,description=excluded.description,source_file=excluded.source_file");

// One object serves one update: run() moves the result out at its end. Options, hashes, cancel
// flag and progress callback are held by reference and must outlive the call.
class DnApplyRun
{
public:
    DnApplyRun(const DnChangeOptions &options, const QByteArray &articleHash, const QByteArray &discountHash,
               const std::atomic_bool &cancel, const DnChangeProgress &progress)
        : m_options(options), m_articleHash(articleHash), m_discountHash(discountHash), m_cancel(cancel),
          m_progress(progress)
    {
    }
    DnApplyResult run();

private:
    // True also after a cancel, which is no error; code that must stop for both tests
    // m_result.cancelled as well.
    bool ok() const { return m_result.error.isEmpty(); }
    bool checkFiles();
    bool openConnection();
    bool writeBackup();
    bool checkBackup();
    bool insertRunRow();
    bool prepareStatements();
    void applyArticles(DnHashingFile &file);
    void applyDiscounts();
    bool writeChange(const QString &key, const QString &type, const QString &oldValue,
                     const QString &newValue);
    void finishRunRow();

    const DnChangeOptions &m_options;
    // Hash as hexadecimal text, compared directly with DnHashingFile::hexHash() and stored as text
    // in the run row.
    const QByteArray &m_articleHash;
    const QByteArray &m_discountHash;
    const std::atomic_bool &m_cancel;
    const DnChangeProgress &m_progress;
    DnApplyResult m_result;
    int m_articleCodePage = DnCp850;
    int m_discountCodePage = DnCp850;
    QString m_connectionName;
    QSqlDatabase m_db;
    // Handle taken from m_db's driver for the DnStatement members. It is usable only while m_db is
    // open, so run() clears it before closing.
    sqlite3 *m_sqlite = nullptr;
    qint64 m_runId = 0;
    // Prepared once per run and then bound again for each record, which spares parsing the SQL for
    // every line of a large file.
    DnStatement m_articleLookup;
    DnStatement m_articleUpsert;
    DnStatement m_changeLog;
    DnStatement m_discountLookup;
    DnStatement m_discountUpsert;
};

// The two early returns come before a connection exists, so they have nothing to clean up. From
// addDatabase() on, every path runs down to the cleanup at the end.
DnApplyResult DnApplyRun::run()
{
    if (!checkFiles())
        return std::move(m_result);
    m_result.error = dnChangeVersionError(m_options);
    if (!ok())
        return std::move(m_result);
    // Decided as the compare decided, so the same bytes mean the same texts.
    m_articleCodePage = dnFileCodePage(m_options.articleFile, m_options.codePage);
    m_discountCodePage = dnFileCodePage(m_options.discountFile, m_options.codePage);
    // Qt keeps connections by name for the whole process, and adding a name again replaces the
    // earlier connection. The UUID keeps this run apart from others.
    m_connectionName = QStringLiteral("tl_dn_apply_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    bool transactionBegun = false;
    DnHashingFile articleFile(m_options.articleFile);
    // The copy has to come before the transaction, because SQLite refuses VACUUM while one is
    // open. Opening the article file here as well means an unreadable file fails before the write
    // lock is taken.
    if (openConnection() && writeBackup() && checkBackup()) {
        if (!articleFile.openReadOnly())
            m_result.error = articleFile.errorString();
    }
    // Copying a large database can take a while, so a cancel made meanwhile is honoured before
    // anything is changed.
    if (ok() && m_cancel.load())
        m_result.cancelled = true;
    if (ok() && !m_result.cancelled) {
        if (beginWriteTransaction(m_db, &m_result.error))
            transactionBegun = true;
    }
    if (transactionBegun && insertRunRow() && prepareStatements()) {
        applyArticles(articleFile);
        m_articleLookup.finalize();
        m_articleUpsert.finalize();
        if (ok() && !m_result.cancelled && !m_options.discountFile.isEmpty())
            applyDiscounts();
        m_changeLog.finalize();
        m_discountLookup.finalize();
        m_discountUpsert.finalize();
        if (ok() && !m_result.cancelled)
            finishRunRow();
    }
    // This round also serves the paths that left the block above early, for example when the third
    // statement failed to prepare after two had succeeded. Statements have to be finalized before
    // their connection closes.
    m_articleLookup.finalize();
    m_articleUpsert.finalize();
    m_changeLog.finalize();
    m_discountLookup.finalize();
    m_discountUpsert.finalize();
    // Error and cancel share the rollback, which takes back the run row, the catalogue rows and
    // the log together. A failed COMMIT can leave the transaction open, hence the explicit
    // rollback there too.
    if (transactionBegun) {
        if (!ok() || m_result.cancelled) {
            m_db.rollback();
        } else if (!m_db.commit()) {
            m_result.error = m_db.lastError().text();
            m_db.rollback();
        }
    }
    m_sqlite = nullptr;
    m_db.close();
    // removeDatabase() expects that no QSqlDatabase object still refers to the connection, so the
    // member is replaced by an empty one first.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
    // After a rollback nothing was added or changed, so these counts return to 0. This stands
    // after the commit so that a failed commit is covered too. The backup path stays, as the copy
    // remains on disk.
    if (!ok() || m_result.cancelled) {
        m_result.newArticles = 0;
        m_result.changedArticles = 0;
        m_result.newDiscountGroups = 0;
        m_result.changedDiscountGroups = 0;
    }
    return std::move(m_result);
}

// Refuses a changed file before the costly database copy. It cannot rule out a change made
// afterwards; for that, the reading loops compare the hash again at the end of each file.
bool DnApplyRun::checkFiles()
{
    QString error;
    const QByteArray article = dnFileSha256(m_options.articleFile, &error);
    // An empty hash means the file could not be read, and the reason is in error. It must be
    // tested first, or a read failure would be reported as a changed file.
    if (article.isEmpty()) {
        m_result.error = error;
        return false;
    }
    if (article != m_articleHash) {
        m_result.error = kArticleChanged;
        return false;
    }
    // Without a discount file the expected discount hash is not looked at.
    if (m_options.discountFile.isEmpty())
        return true;
    const QByteArray discount = dnFileSha256(m_options.discountFile, &error);
    if (discount.isEmpty()) {
        m_result.error = error;
        return false;
    }
    if (discount != m_discountHash) {
        m_result.error = kDiscountChanged;
        return false;
    }
    return true;
}

bool DnApplyRun::openConnection()
{
    m_db.setDatabaseName(m_options.databaseName);
    if (!m_db.open()) {
        m_result.error = m_db.lastError().text();
        return false;
    }
    QSqlQuery pragma(m_db);
    QStringList statements = connectionPragmas();
    // Other connections of the program may hold the file a while; the update waits longer for them.
    statements << QStringLiteral("PRAGMA busy_timeout=15000") << QStringLiteral("PRAGMA foreign_keys=ON");
    for (const QString &statement : statements) {
        if (!execDnStatement(pragma, statement, &m_result.error))
            return false;
    }
    m_sqlite = dnSqliteHandle(m_db, &m_result.error);
    return m_sqlite != nullptr;
}

// Leaves the path in m_result.backupPath, where checkBackup() and the success text pick it up.
bool DnApplyRun::writeBackup()
{
    const QString folder = dnBackupFolder(m_options.databaseName);
    if (!QDir().mkpath(folder)) {
        m_result.error = QStringLiteral("Sicherungsverzeichnis kann nicht erstellt werden.");
        return false;
    }
    // The time down to the millisecond keeps names apart: VACUUM INTO fails if the target already
    // exists with content.
    const QString name =
        QStringLiteral("vor_DATANORM_%1_%2.sqlite")
            .arg(QString::number(m_options.supplierId),
                 QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")));
    m_result.backupPath = QDir(folder).absoluteFilePath(name);
    // The path goes in as a bound value: a quote in the documents folder cannot change the statement.
    QSqlQuery vacuum(m_db);
    if (!vacuum.prepare(QStringLiteral("VACUUM INTO ?"))) {
        m_result.error = vacuum.lastError().text();
        return false;
    }
    vacuum.addBindValue(m_result.backupPath);
    if (!vacuum.exec()) {
        m_result.error = vacuum.lastError().text();
        return false;
    }
    vacuum.finish();
    // A successful exec() is not taken as proof: the file must exist and hold at least 4096 bytes.
    // Whether its content is intact is left to checkBackup().
    const QFileInfo copy(m_result.backupPath);
    if (!copy.exists() || copy.size() < 4096) {
        m_result.error = QStringLiteral("SQLite-Sicherung konnte nicht überprüft werden.");
        return false;
    }
    return true;
}

// Opens the copy through a second connection, read-only so that the check cannot alter it.
bool DnApplyRun::checkBackup()
{
    const QString checkName = m_connectionName + QStringLiteral("_backup_check");
    {
        // The enclosing block ends the life of check and quick before removeDatabase() is called,
        // which needs the connection to be out of use.
        QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), checkName);
        check.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        check.setDatabaseName(m_result.backupPath);
        if (!check.open()) {
            m_result.error = QStringLiteral("SQLite-Sicherung nicht lesbar: ") + check.lastError().text();
        } else {
            QSqlQuery quick(check);
            // quick_check answers with the single row "ok" for a sound database and with
            // descriptions of the problems otherwise, so the first row decides.
            if (!quick.exec(QStringLiteral("PRAGMA quick_check")) || !quick.next() ||
                quick.value(0).toString() != QLatin1String("ok"))
                m_result.error =
                    QStringLiteral("SQLite-Sicherung hat die Integritaetspruefung nicht bestanden.");
        }
        check.close();
    }
    QSqlDatabase::removeDatabase(checkName);
    return ok();
}

// The row is needed first because each change log entry carries its id. 'pending' stays inside the
// transaction: finishRunRow() turns it into 'applied' before the commit, and a rollback removes
// the row.
bool DnApplyRun::insertRunRow()
{
    QSqlQuery insert(m_db);
    if (!insert.prepare(
            QStringLiteral("INSERT INTO tl_datanorm_import_runs(supplier_id,import_type,source_name,"
                           "source_sha256,status,notes) VALUES(?, 'delta', ?, ?, 'pending', ?)"))) {
        m_result.error = insert.lastError().text();
        return false;
    }
    const QString discountName =
        m_options.discountFile.isEmpty() ? QString() : QFileInfo(m_options.discountFile).fileName();
    insert.addBindValue(m_options.supplierId);
    // With both files this reads "a.001 | b.rab"; without a discount file the text ends after the
    // separator.
    insert.addBindValue(QFileInfo(m_options.articleFile).fileName() + kSeparator + discountName);
    insert.addBindValue(QString::fromLatin1(m_articleHash));
    insert.addBindValue(kNotes);
    if (!insert.exec()) {
        m_result.error = insert.lastError().text();
        return false;
    }
    // Has to be read before the next insert on this connection, which would replace the id.
    m_runId = insert.lastInsertId().toLongLong();
    return true;
}

// SQLite resolves tables and columns while preparing, so a schema that does not fit is reported
// before the first catalogue row is written. Statements prepared before the failing one are
// finalized by run().
bool DnApplyRun::prepareStatements()
{
    const std::pair<DnStatement *, const QString *> statements[] = {
        {&m_articleLookup, &kArticleLookup},   {&m_articleUpsert, &kArticleUpsert},
        {&m_changeLog, &kChangeLogInsert},     {&m_discountLookup, &kDiscountLookup},
        {&m_discountUpsert, &kDiscountUpsert},
    };
    for (const auto &[statement, sql] : statements) {
        if (!statement->prepare(m_sqlite, *sql)) {
            m_result.error = QStringLiteral("DATANORM-Schema nicht kompatibel: ") + statement->errorText();
            return false;
        }
    }
    return true;
}

bool DnApplyRun::writeChange(const QString &key, const QString &type, const QString &oldValue,
                             const QString &newValue)
{
    // Only the logged text is cut to 1000 characters; the callers compare and store the full
    // values.
    const QString oldText = oldValue.left(1000);
    const QString newText = newValue.left(1000);
    m_changeLog.bind(1, m_runId);
    m_changeLog.bind(2, qint64(m_options.supplierId));
    m_changeLog.bind(3, key);
    m_changeLog.bind(4, type);
    m_changeLog.bind(5, oldText);
    m_changeLog.bind(6, newText);
    if (!m_changeLog.exec()) {
        m_result.error = m_changeLog.errorText();
        return false;
    }
    return true;
}

// Looks up each article, skips it if nothing differs, and otherwise writes it and logs the change.
// A SKU that occurs twice in the file finds the row written for its first line, so with differing
// values it counts once as new and once as changed.
void DnApplyRun::applyArticles(DnHashingFile &file)
{
    const qint64 total = file.size();
    const qint64 supplierId = m_options.supplierId;
    const QString sourceFile = QFileInfo(m_options.articleFile).fileName();
    const QString typeNew = QStringLiteral("new");
    const QString typeUpdate = QStringLiteral("update");
    // The highest field position set in the options, which the cut check takes as the number of
    // fields a whole record needs.
    const qsizetype fieldsNeeded =
        std::max({m_options.articleField, m_options.descriptionField, m_options.unitField,
                  m_options.priceField, m_options.discountGroupField, m_options.priceGroupField});
    DnCutLineCheck cutCheck;
    DnLineReader reader(&file);
    for (;;) {
        // Asked before every line, so a cancel takes effect after the current record at the
        // latest.
        if (m_cancel.load()) {
            m_result.cancelled = true;
            return;
        }
        if (!reader.next()) {
            // next() returns false both at the end of the file and on a read error, and only the
            // error text tells them apart. The hash covers the whole file only here, after the
            // rows were written; a mismatch relies on run() to roll them back.
            if (!reader.errorText().isEmpty()) {
                m_result.error = reader.errorText();
            } else if (file.hexHash() != m_articleHash) {
                // The file changed after the check above: what was read is not what was compared.
                m_result.error = kArticleChanged;
            }
            return;
        }
        const qint64 lineNumber = reader.lineNumber();
        if (reader.overlong()) {
            m_result.error = QStringLiteral("Überlanger Satz in Zeile %1").arg(lineNumber);
            return;
        }
        const QString line = decodeDnLine(reader.line(), m_articleCodePage).trimmed();
        if (!line.startsWith(QLatin1String("A;")))
            continue;
        const QStringList fields = splitDnRecord(line);
        // These records are counted for the summary but not applied. They are left out before
        // articleRecords is raised, so the run row's total does not include them.
        if (isDnDeleteRenumberRecord(fields)) {
            ++m_result.deleteRenumberRecords;
            continue;
        }
        const DnChangeArticle article = readDnChangeArticle(fields, m_options);
        ++m_result.articleRecords;
        // Tested before complete(), so that a record cut off at the end of the file gets the
        // message about the cut and not the general one about an incomplete article.
        if (cutCheck.isCut(reader.line(), 'A', fields.size(), fieldsNeeded)) {
            m_result.error = QStringLiteral("Zeile %1: ").arg(lineNumber) + dnCutLastLineText();
            return;
        }
        // One incomplete article ends the whole update; it is not skipped, because a partly
        // applied file would no longer match what was compared.
        if (!article.complete()) {
            m_result.error =
                QStringLiteral("Unvollständiger Artikelsatz in Zeile %1. Übernahme zurückgerollt.")
                    .arg(lineNumber);
            return;
        }
        m_articleLookup.bind(1, supplierId);
        m_articleLookup.bind(2, article.sku);
        // No row and a failed query both give false. Without the failed() test an error would pass
        // for a new article.
        const bool exists = m_articleLookup.next();
        if (m_articleLookup.failed()) {
            m_result.error = m_articleLookup.errorText();
            return;
        }
        QStringList oldValues;
        if (exists) {
            for (int i = 0; i < 5; ++i)
                oldValues << m_articleLookup.text(i);
        }
        // Ends the row just read, so the old texts are collected before it. The statement must be
        // reset before SQLite accepts new bindings for the next article.
        m_articleLookup.reset();
        const QStringList newValues = article.values();
        // An unchanged article is neither written nor logged, so its source_file and imported_at
        // still name the import that last changed it.
        if (exists && oldValues == newValues)
            continue;
        // The numbers count question marks, not columns. price_cents is a literal NULL, so
        // source_file, the seventh column, is parameter 6; after two more literals
        // price_group_raw, the eleventh, is parameter 8.
        m_articleUpsert.bind(1, supplierId);
        m_articleUpsert.bind(2, article.sku);
        m_articleUpsert.bind(3, article.description);
        m_articleUpsert.bind(4, article.unit);
        m_articleUpsert.bind(5, article.price);
        m_articleUpsert.bind(6, sourceFile);
        m_articleUpsert.bind(7, line);
        m_articleUpsert.bind(8, article.priceGroup);
        m_articleUpsert.bind(9, article.discountGroup);
        if (!m_articleUpsert.exec()) {
            m_result.error = m_articleUpsert.errorText();
            return;
        }
        if (exists)
            ++m_result.changedArticles;
        else
            ++m_result.newArticles;
        // For a new article the old values are an empty list, so old_value is logged empty.
        if (!writeChange(article.sku, exists ? typeUpdate : typeNew, oldValues.join(kSeparator),
                         newValues.join(kSeparator)))
            return;
        if (m_progress && lineNumber % 1000 == 0)
            m_progress(reader.position(), total);
    }
}

// Runs after the articles in the same transaction, so a bad discount line also takes back every
// article change. Unlike the article file, this file is opened only here, and an open failure ends
// in the same rollback.
void DnApplyRun::applyDiscounts()
{
    DnHashingFile file(m_options.discountFile);
    if (!file.openReadOnly()) {
        m_result.error = file.errorString();
        return;
    }
    const qint64 supplierId = m_options.supplierId;
    const QString sourceFile = QFileInfo(m_options.discountFile).fileName();
    const QString typeDiscount = QStringLiteral("discount");
    DnCutLineCheck cutCheck;
    DnLineReader reader(&file);
    for (;;) {
        if (m_cancel.load()) {
            m_result.cancelled = true;
            return;
        }
        if (!reader.next()) {
            if (!reader.errorText().isEmpty())
                m_result.error =
                    QStringLiteral("Rabattdatei konnte nicht gelesen werden: ") + reader.errorText();
            else if (file.hexHash() != m_discountHash)
                m_result.error = kDiscountChanged;
            return;
        }
        if (reader.overlong()) {
            m_result.error = QStringLiteral("Rabattzeile zu lang");
            return;
        }
        const QString line = decodeDnLine(reader.line(), m_discountCodePage).trimmed();
        if (!line.startsWith(QLatin1String("R;")))
            continue;
        const QStringList fields = splitDnRecord(line);
        // A discount record needs six fields. A last line cut short is reported as such before
        // readDnDiscountRecord() could reject it as invalid.
        if (cutCheck.isCut(reader.line(), 'R', fields.size(), 6)) {
            m_result.error = QStringLiteral("Zeile %1: ").arg(reader.lineNumber()) + dnCutLastLineText();
            return;
        }
        DnDiscountRecord record;
        if (!readDnDiscountRecord(fields, &record)) {
            m_result.error = QStringLiteral("Ungültiger Rabattsatz in Zeile %1").arg(reader.lineNumber());
            return;
        }
        m_discountLookup.bind(1, supplierId);
        m_discountLookup.bind(2, record.group);
        const bool exists = m_discountLookup.next();
        if (m_discountLookup.failed()) {
            m_result.error = m_discountLookup.errorText();
            return;
        }
        // Copied before reset() ends the row. A rate of 1500 with the description "Kabel" gives
        // "1500 | Kabel", the same form as newValue, so one text comparison covers both columns.
        const QString oldValue =
            exists ? QString::number(m_discountLookup.integer(0)) + kSeparator + m_discountLookup.text(1)
                   : QString();
        m_discountLookup.reset();
        const QString newValue = QString::number(record.rateBp) + kSeparator + record.description;
        if (exists && oldValue == newValue)
            continue;
        m_discountUpsert.bind(1, supplierId);
        m_discountUpsert.bind(2, record.group);
        m_discountUpsert.bind(3, qint64(record.rateBp));
        m_discountUpsert.bind(4, record.description);
        m_discountUpsert.bind(5, sourceFile);
        if (!m_discountUpsert.exec()) {
            m_result.error = m_discountUpsert.errorText();
            return;
        }
        if (exists)
            ++m_result.changedDiscountGroups;
        else
            ++m_result.newDiscountGroups;
        // New and changed groups share the type "discount"; an empty old value marks the new ones.
        if (!writeChange(record.group, typeDiscount, oldValue, newValue))
            return;
    }
}

// Runs as the last write before the commit, when the counts are final. total_records includes
// unchanged articles, and discount_changes adds both kinds: 2 new and 3 changed groups give 5.
void DnApplyRun::finishRunRow()
{
    QSqlQuery update(m_db);
    if (!update.prepare(QStringLiteral("UPDATE tl_datanorm_import_runs SET status='applied',"
                                       "finished_at=CURRENT_TIMESTAMP,total_records=?,new_articles=?,"
                                       "updated_articles=?,discount_changes=? WHERE id=?"))) {
        m_result.error = update.lastError().text();
        return;
    }
    update.addBindValue(m_result.articleRecords);
    update.addBindValue(m_result.newArticles);
    update.addBindValue(m_result.changedArticles);
    update.addBindValue(m_result.newDiscountGroups + m_result.changedDiscountGroups);
    update.addBindValue(m_runId);
    if (!update.exec())
        m_result.error = update.lastError().text();
}

} // namespace

bool execDnStatement(QSqlQuery &query, const QString &sql, QString *error)
{
    const bool success = query.exec(sql);
    if (!success && error)
        *error = query.lastError().text();
    query.finish();
    return success;
}

QString dnBackupFolder(const QString &databaseName)
{
    // Falls back to the database's own folder when the system names no documents folder. Only the
    // path is built here; writeBackup() creates the folder.
    QString base = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (base.isEmpty())
        base = QFileInfo(databaseName).absolutePath();
    return QDir(base).filePath(QStringLiteral("Tolvanis/DATANORM-Sicherungen"));
}

DnApplyResult applyDnChanges(const DnChangeOptions &options, const QByteArray &expectedArticleSha256,
                             const QByteArray &expectedDiscountSha256, const std::atomic_bool &cancel,
                             const DnChangeProgress &progress)
{
    // The temporary object lives until run() has returned, so the references it holds to the
    // arguments stay valid throughout.
    return DnApplyRun(options, expectedArticleSha256, expectedDiscountSha256, cancel, progress).run();
}

bool dnCompareAllowsApply(const DnCompareResult &result)
{
    // Mirrors the apply, which stops at the first incomplete article or invalid discount record:
    // such a compare would only lead to a rollback.
    return result.articleRecords > 0 && result.invalidArticles == 0 && result.invalidDiscountGroups == 0;
}

QString dnApplySuccessText(const DnApplyResult &result)
{
    // Chained arg() calls fill the lowest marker still present, so the path goes in last; a "%1"
    // in a folder name inserted earlier would be taken for a marker.
    return QStringLiteral(
               "Übernahme erfolgreich.\nNeue Artikel: %1\nGeänderte Artikel: %2\nNeue Rabattgruppen: "
               "%3\nGeänderte Rabattgruppen: %4\nL/X nicht übernommen: %5\n\nSQLite-Sicherung: %6")
        .arg(result.newArticles)
        .arg(result.changedArticles)
        .arg(result.newDiscountGroups)
        .arg(result.changedDiscountGroups)
        .arg(result.deleteRenumberRecords)
        .arg(result.backupPath);
}
