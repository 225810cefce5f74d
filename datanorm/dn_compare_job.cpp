/*
 * Reads the article file and, when one is given, the discount file line by line, looks up each
 * usable record under the supplier's id and counts it as new, changed or unchanged, with a limited
 * number of samples. run() checks the versions, opens the article file and a private connection,
 * and compares articles before discounts. An error or a cancel noted in the shared result ends the
 * current pass and keeps the next one from starting. A digest is filled in only when its reader
 * came to the end without an error.
 */
#include "datanorm/dn_compare_job.h"

#include "core/db_util.h"
#include "core/file_checks.h"
#include "datanorm/dn_change_reading.h"
#include "datanorm/dn_file_reading.h"
#include "datanorm/dn_statement.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <algorithm>

namespace {

// The columns stand in the order of DnChangeArticle::values(), because stored and delivered values
// are compared by index.
const QString kArticleLookup = QStringLiteral(
    "SELECT description,unit,raw_price,price_group_raw,discount_group_raw FROM datanorm_catalog "
    "WHERE supplier_id=? AND supplier_sku=?");
const QString kDiscountLookup = QStringLiteral(
    "SELECT discount_bp,description FROM supplier_datanorm_discount_groups WHERE supplier_id=? AND "
    "discount_group=?");

// One compare from start to end. Options, cancel flag and progress callback are held by reference
// and must outlive the run. run() moves the result out, so an instance serves a single call.
class DnCompareRun
{
public:
    DnCompareRun(const DnChangeOptions &options, const std::atomic_bool &cancel,
                 const DnChangeProgress &progress)
        : m_options(options), m_cancel(cancel), m_progress(progress)
    {
    }
    DnCompareResult run();

private:
    bool running() const { return m_result.error.isEmpty() && !m_result.cancelled; }
    bool openConnection();
    void compareArticles(DnHashingFile &file);
    void compareDiscounts();

    const DnChangeOptions &m_options;
    const std::atomic_bool &m_cancel;
    const DnChangeProgress &m_progress;
    DnCompareResult m_result;
    int m_articleCodePage = DnCp850;
    int m_discountCodePage = DnCp850;
    QSqlDatabase m_db;
    // Belongs to the connection in m_db and is usable only while that is open.
    sqlite3 *m_sqlite = nullptr;
};

DnCompareResult DnCompareRun::run()
{
    m_result.error = dnChangeVersionError(m_options);
    if (!m_result.error.isEmpty())
        return std::move(m_result);
    m_articleCodePage = dnFileCodePage(m_options.articleFile, m_options.codePage);
    m_discountCodePage = dnFileCodePage(m_options.discountFile, m_options.codePage);
    // Opened before the connection is registered, so a file that cannot be read ends the run with
    // nothing to clean up.
    DnHashingFile articleFile(m_options.articleFile);
    if (!articleFile.openReadOnly()) {
        m_result.error = articleFile.errorString();
        return std::move(m_result);
    }
    // addDatabase() replaces a connection of the same name, so a fresh UUID keeps concurrent runs
    // apart.
    const QString connectionName =
        QStringLiteral("tl_dn_compare_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    if (openConnection()) {
        compareArticles(articleFile);
        if (running() && !m_options.discountFile.isEmpty())
            compareDiscounts();
    }
    // removeDatabase() expects that nothing uses the connection any more. The queries and
    // statements went out of scope with their functions, and assigning an empty QSqlDatabase drops
    // the last copy held here.
    m_sqlite = nullptr;
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
    return std::move(m_result);
}

bool DnCompareRun::openConnection()
{
    m_db.setDatabaseName(m_options.databaseName);
    if (!m_db.open()) {
        m_result.error = m_db.lastError().text();
        return false;
    }
    QSqlQuery pragma(m_db);
    QStringList statements = connectionPragmas();
    // The database itself refuses every write of the compare.
    statements << QStringLiteral("PRAGMA query_only=ON");
    for (const QString &statement : statements) {
        if (!pragma.exec(statement)) {
            m_result.error = pragma.lastError().text();
            return false;
        }
    }
    m_sqlite = dnSqliteHandle(m_db, &m_result.error);
    return m_sqlite != nullptr;
}

void DnCompareRun::compareArticles(DnHashingFile &file)
{
    DnStatement lookup;
    if (!lookup.prepare(m_sqlite, kArticleLookup)) {
        m_result.error = lookup.errorText();
        return;
    }
    const qint64 total = file.size();
    const QStringList labels = dnChangeValueLabels();
    const qint64 supplierId = m_options.supplierId;
    // The highest mapped field number, which is 12 with the default options. An unassigned field
    // is 0 and never raises it.
    const qsizetype fieldsNeeded =
        std::max({m_options.articleField, m_options.descriptionField, m_options.unitField,
                  m_options.priceField, m_options.discountGroupField, m_options.priceGroupField});
    DnCutLineCheck cutCheck;
    DnLineReader reader(&file);
    for (;;) {
        if (m_cancel.load()) {
            m_result.cancelled = true;
            return;
        }
        // False means either the end or a read error. Only a clean end may publish the digest,
        // since after an error it would cover just a part of the file.
        if (!reader.next()) {
            if (!reader.errorText().isEmpty())
                m_result.error = reader.errorText();
            else
                m_result.articleSha256 = file.hexHash();
            return;
        }
        if (reader.overlong()) {
            ++m_result.invalidArticles;
            continue;
        }
        const QString line = decodeDnLine(reader.line(), m_articleCodePage).trimmed();
        if (!line.startsWith(QLatin1String("A;"))) {
            ++m_result.otherRecords;
            continue;
        }
        const QStringList fields = splitDnRecord(line);
        if (isDnDeleteRenumberRecord(fields)) {
            ++m_result.deleteRenumberRecords;
            // Field numbers count from 1, so article field 3 is index 2. A number outside the
            // record gives the sample an empty key instead of an access past the list.
            const int n = m_options.articleField;
            addDnChangeSample(m_result, QStringLiteral("L/X: manuell prüfen"),
                              n >= 1 && n <= fields.size() ? fields.at(n - 1) : QString(), QString(),
                              line.left(170));
            continue;
        }
        // Counted before the checks, so cut and incomplete records are included: of 10 records
        // with 1 cut and 2 incomplete, 7 are looked up. Overlong lines raise only the invalid
        // count, because they are skipped before their type is known.
        ++m_result.articleRecords;
        const DnChangeArticle article = readDnChangeArticle(fields, m_options);
        // Must come before complete(): a cut record can still hold the four required values and
        // would then be compared with shortened or empty groups.
        if (cutCheck.isCut(reader.line(), 'A', fields.size(), fieldsNeeded)) {
            ++m_result.invalidArticles;
            addDnChangeSample(m_result, dnCutLastLineText(), article.sku, QString(),
                              QStringLiteral("Zeile %1").arg(reader.lineNumber()));
            continue;
        }
        if (!article.complete()) {
            ++m_result.invalidArticles;
            continue;
        }
        lookup.bind(1, supplierId);
        lookup.bind(2, article.sku);
        if (!lookup.next()) {
            // No row and a failed step both end up here; without this test a database error would
            // be counted as a new article.
            if (lookup.failed()) {
                m_result.error = lookup.errorText();
                return;
            }
            ++m_result.newArticles;
            addDnChangeSample(m_result, QStringLiteral("Neu"), article.sku, QString(),
                              article.description + QStringLiteral(" | Preis roh: ") + article.price);
        } else {
            const QStringList fileValues = article.values();
            QStringList differences;
            for (int i = 0; i < 5; ++i) {
                const QString stored = lookup.text(i);
                // Texts are compared exactly, not as numbers. A stored price of 1250 against 01250
                // in the file makes the article changed, with the difference "Preis roh: 1250 ->
                // 01250".
                if (stored != fileValues.at(i))
                    differences << labels.at(i) + QStringLiteral(": ") + stored + QStringLiteral(" -> ") +
                                       fileValues.at(i);
            }
            if (differences.isEmpty()) {
                ++m_result.unchangedArticles;
            } else {
                ++m_result.changedArticles;
                // The file's description fills the "before" place, as the differences already show
                // old and new values side by side.
                addDnChangeSample(m_result, QStringLiteral("Geändert"), article.sku, article.description,
                                  differences.join(QStringLiteral("; ")));
            }
        }
        // SQLite accepts no new bindings on a stepped statement until it is reset. The skipped
        // records above leave the loop before binding, so they need no reset.
        lookup.reset();
        // The callback may be empty. Progress is the reader's position against the size of the
        // article file; the discount pass reports none.
        if (m_progress && m_result.articleRecords % 1000 == 0)
            m_progress(reader.position(), total);
    }
}

// Follows the same path as compareArticles() with its own file, digest and lookup. If it fails or
// is cancelled, the article counts and samples stay in the result.
void DnCompareRun::compareDiscounts()
{
    DnHashingFile file(m_options.discountFile);
    if (!file.openReadOnly()) {
        m_result.error = file.errorString();
        return;
    }
    DnStatement lookup;
    if (!lookup.prepare(m_sqlite, kDiscountLookup)) {
        m_result.error = lookup.errorText();
        return;
    }
    const qint64 supplierId = m_options.supplierId;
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
            else
                m_result.discountSha256 = file.hexHash();
            return;
        }
        if (reader.overlong()) {
            ++m_result.invalidDiscountGroups;
            continue;
        }
        const QString line = decodeDnLine(reader.line(), m_discountCodePage).trimmed();
        // Unlike in the article pass, lines of other types are passed over without being counted.
        if (!line.startsWith(QLatin1String("R;")))
            continue;
        const QStringList fields = splitDnRecord(line);
        if (cutCheck.isCut(reader.line(), 'R', fields.size(), 6)) {
            ++m_result.invalidDiscountGroups;
            addDnChangeSample(m_result, dnCutLastLineText(), dnField(fields, 3), QString(),
                              QStringLiteral("Zeile %1").arg(reader.lineNumber()));
            continue;
        }
        DnDiscountRecord record;
        if (!readDnDiscountRecord(fields, &record)) {
            ++m_result.invalidDiscountGroups;
            continue;
        }
        lookup.bind(1, supplierId);
        lookup.bind(2, record.group);
        if (!lookup.next()) {
            if (lookup.failed()) {
                m_result.error = lookup.errorText();
                return;
            }
            ++m_result.newDiscountGroups;
            addDnChangeSample(m_result, QStringLiteral("Rabattgruppe neu"), record.group, QString(),
                              QString::number(record.rateBp) + QStringLiteral(" Basispunkte"));
        } else {
            const qint64 storedRate = lookup.integer(0);
            // Rate and description both decide: a group still at 1500 with a reworded description
            // counts as changed, although the sample carries only the rates.
            if (storedRate == record.rateBp && lookup.text(1) == record.description) {
                ++m_result.unchangedDiscountGroups;
            } else {
                ++m_result.changedDiscountGroups;
                addDnChangeSample(m_result, QStringLiteral("Rabattgruppe geändert"), record.group,
                                  QString::number(storedRate), QString::number(record.rateBp));
            }
        }
        lookup.reset();
    }
}

} // namespace

void addDnChangeSample(DnCompareResult &result, const QString &kind, const QString &key,
                       const QString &before, const QString &after)
{
    // The callers count for themselves, so a full list costs detail but never alters the totals.
    if (result.samples.size() >= kDnMaxChangeSamples)
        return;
    result.samples.append({kind, key, before.left(180), after.left(180)});
}

DnCompareResult compareDnFiles(const DnChangeOptions &options, const std::atomic_bool &cancel,
                               const DnChangeProgress &progress)
{
    return DnCompareRun(options, cancel, progress).run();
}

QByteArray dnFileSha256(const QString &path, QString *error)
{
    if (!checkRegularFile(path, error))
        return QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return QByteArray();
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (;;) {
        const QByteArray chunk = file.read(1048576);
        // An empty chunk can be the end or a failed read. Asking error() keeps a partly read file
        // from yielding a digest that looks complete.
        if (chunk.isEmpty()) {
            if (file.error() != QFileDevice::NoError) {
                if (error)
                    *error = file.errorString();
                return QByteArray();
            }
            break;
        }
        hash.addData(chunk);
    }
    return hash.result().toHex();
}
