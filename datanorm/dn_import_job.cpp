#include "datanorm/dn_import_job.h"

#include "core/settings.h"
#include "datanorm/dn_file_reading.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QUuid>

#include <memory>

namespace {

const QString kUpsertHead = QStringLiteral(
    "INSERT INTO "
    "datanorm_catalog(supplier_id,supplier_sku,description,unit,raw_price,price_cents,source_file,"
    "raw_record,group_code,description_extra,price_group_raw,discount_group_raw) "
    "VALUES (?,?,?,?,?,?,?,?,?,?,?,?) ON CONFLICT(supplier_id,supplier_sku) DO UPDATE SET "
    "description=excluded.description,unit=excluded.unit,raw_price=excluded.raw_price,"
    "price_cents=excluded.price_cents,source_file=excluded.source_file,raw_record=excluded.raw_record,"
    "group_code=excluded.group_code,");
const QString kUpsertExtra = QStringLiteral("description_extra=excluded.description_extra,");
const QString kUpsertTail =
    QStringLiteral("price_group_raw=excluded.price_group_raw,discount_group_raw=excluded.discount_group_raw,"
                   "imported_at=CURRENT_TIMESTAMP");

const QString kReportHeader = QStringLiteral(
    "Aktion;Lieferant_ID;Artikelnummer;Beschreibung;Alter_Listenpreis_EUR;Neuer_Listenpreis_EUR;"
    "Alte_Rabattgruppe;Neue_Rabattgruppe;Alte_Preisgruppe;Neue_Preisgruppe;Quelldatei;Zeile");

QString csvField(const QString &value)
{
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString euroText(qint64 cents)
{
    return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

bool startsWith(const QByteArray &line, const char *prefix)
{
    return line.startsWith(prefix);
}

// One run of the job: everything lives only during the call.
class DnImportRun
{
public:
    DnImportRun(const DnOptions &options, bool import, const std::atomic_bool &cancel,
                const DnProgressCallback &progress)
        : m_options(options), m_import(import), m_cancel(cancel), m_progress(progress)
    {
    }

    DnResult run();

private:
    bool openReport();
    bool openConnection();
    void articlePass(QFile &file);
    void writeArticle(const DnPreviewRow &row, const QString &record, qint64 lineNumber);
    void longTextPasses();
    void attachDnLongText(const DnLongTextBlock &block);
    void discountPass();
    void finishReport();
    void endTransaction();
    void cleanUp();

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

    QString m_articleFileName;
    QString m_reportPath;
    QString m_partialPath;
    QFile m_reportFile;
    QTextStream m_reportStream;

    QString m_connectionName;
    QSqlDatabase m_db;
    bool m_transactionBegun = false;
    std::unique_ptr<QSqlQuery> m_oldValues;
    std::unique_ptr<QSqlQuery> m_upsert;
    std::unique_ptr<QSqlQuery> m_matchcode;
    std::unique_ptr<QSqlQuery> m_linkInsert;
    std::unique_ptr<QSqlQuery> m_linkQuery;
    std::unique_ptr<QSqlQuery> m_textUpdate;
    std::unique_ptr<QSqlQuery> m_discountUpsert;
    qint64 m_linksInserted = 0;
};

DnResult DnImportRun::run()
{
    bool accepted = false;
    const QStringList checks =
        checkDnFileSet(m_options.articleFile, m_options.longTextFile, m_options.discountFile, accepted);
    if (!accepted) {
        m_result.error = checks.join(QLatin1Char('\n'));
        return std::move(m_result);
    }
    QFile articleFile(m_options.articleFile);
    if (!articleFile.open(QIODevice::ReadOnly)) {
        m_result.error = articleFile.errorString();
        return std::move(m_result);
    }
    m_articleFileName = QFileInfo(m_options.articleFile).fileName();
    if (m_import) {
        if (!openReport())
            return std::move(m_result);
        openConnection();
    }
    if (m_result.error.isEmpty())
        articlePass(articleFile);
    if (running())
        longTextPasses();
    if (running())
        discountPass();
    if (m_import) {
        if (m_options.replaceCatalog && running() && m_result.importedArticles == 0)
            m_result.error = QStringLiteral(
                "Kein gueltiger Artikelsatz importiert. Der bisherige Lieferantenkatalog bleibt erhalten.");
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
    const QString name = QStringLiteral("DATANORM_Artikel_") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")) +
                         QLatin1Char('_') + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8) +
                         QStringLiteral(".csv");
    m_reportPath = QDir(folder).filePath(name);
    m_partialPath = m_reportPath + QStringLiteral(".partial");
    m_reportFile.setFileName(m_partialPath);
    if (!m_reportFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        m_result.error =
            QStringLiteral("CSV-Protokoll konnte nicht angelegt werden: ") + m_reportFile.errorString();
        m_partialPath.clear();
        m_reportPath.clear();
        return false;
    }
    m_reportStream.setDevice(&m_reportFile);
    m_reportStream.setEncoding(QStringConverter::Utf8);
    m_reportStream.setGenerateByteOrderMark(false);
    m_reportStream << kReportHeader << '\n';
    return true;
}

bool DnImportRun::openConnection()
{
    m_connectionName = QStringLiteral("dn_import_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(m_options.databaseName);
    if (!m_db.open()) {
        m_result.error = m_db.lastError().text();
        return false;
    }
    QSqlQuery pragma(m_db);
    for (const QString &statement :
         {QStringLiteral("PRAGMA busy_timeout=15000"), QStringLiteral("PRAGMA foreign_keys=ON")}) {
        if (!pragma.exec(statement)) {
            m_result.error = driverError(pragma);
            return false;
        }
    }
    if (!m_db.transaction()) {
        m_result.error = m_db.lastError().text();
        return false;
    }
    m_transactionBegun = true;

    // Without a long-text file and without the extra-text field the run brings no extra text:
    // an update then keeps the long texts attached earlier instead of wiping them.
    const bool keepExtra = m_options.longTextFile.isEmpty() && m_options.extraTextField < 1;
    const std::pair<std::unique_ptr<QSqlQuery> *, QString> statements[] = {
        {&m_oldValues,
         QStringLiteral("SELECT description,price_cents,discount_group_raw,price_group_raw FROM "
                        "datanorm_catalog WHERE supplier_id=? AND supplier_sku=?")},
        {&m_upsert, kUpsertHead + (keepExtra ? QString() : kUpsertExtra) + kUpsertTail},
        {&m_matchcode,
         QStringLiteral("UPDATE datanorm_catalog SET matchcode=? WHERE supplier_id=? AND supplier_sku=?")},
    };
    for (const auto &[query, text] : statements) {
        *query = std::make_unique<QSqlQuery>(m_db);
        (*query)->setForwardOnly(true);
        if (!(*query)->prepare(text)) {
            m_result.error = driverError(**query);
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
    }
    return true;
}

void DnImportRun::articlePass(QFile &file)
{
    const qint64 total = file.size();
    DnLineReader reader(&file);
    while (m_result.error.isEmpty()) {
        if (cancelRequested())
            break;
        if (!reader.next()) {
            if (!reader.errorText().isEmpty())
                m_result.error = reader.errorText();
            break;
        }
        const qint64 lineNumber = reader.lineNumber();
        if (reader.overlong()) {
            ++m_result.invalidRecords;
            addDnMessage(m_result, lineNumber, QStringLiteral("Satz ueber 1 MB, ausgelassen"));
            continue;
        }
        const QString record = decodeDnLine(reader.line(), m_options.codePage).trimmed();
        if (record.isEmpty())
            continue;
        if (record.startsWith(QLatin1String("B;"))) {
            if (m_import) {
                const QStringList fields = splitDnRecord(record);
                if (isValidDnMatchcodeRecord(fields) && chosen(dnField(fields, 3))) {
                    m_matchcode->bindValue(0, dnField(fields, 4));
                    m_matchcode->bindValue(1, m_options.supplierId);
                    m_matchcode->bindValue(2, dnField(fields, 3));
                    if (!m_matchcode->exec()) {
                        m_result.error = QStringLiteral("B-Satz Zeile %1: %2")
                                             .arg(lineNumber)
                                             .arg(driverError(*m_matchcode));
                        break;
                    }
                    if (m_matchcode->numRowsAffected() > 0)
                        ++m_result.matchcodesUpdated;
                }
            }
            ++m_result.otherRecords;
            continue;
        }
        if (!record.startsWith(QLatin1String("A;"))) {
            ++m_result.otherRecords;
            continue;
        }
        const QStringList fields = splitDnRecord(record);
        if (isDnDeleteRenumberRecord(fields)) {
            ++m_result.deleteRenumberRecords;
            continue;
        }
        ++m_result.articleRecords;
        const DnPreviewRow row = readDnArticleRecord(fields, m_options, lineNumber);
        if (m_result.previewRows.size() < kDnMaxPreviewRows)
            m_result.previewRows.append(row);
        if (!row.valid) {
            ++m_result.invalidRecords;
            addDnMessage(m_result, lineNumber,
                         QStringLiteral("Artikelfelder unvollstaendig oder Preisformat nicht erkannt"));
        } else if (m_import && chosen(row.sku)) {
            writeArticle(row, record, lineNumber);
            if (!m_result.error.isEmpty())
                break;
        }
        if (lineNumber % 1000 == 0)
            report(reader.position(), total);
    }
    report(reader.position(), total);
}

void DnImportRun::writeArticle(const DnPreviewRow &row, const QString &record, qint64 lineNumber)
{
    bool hadOld = false;
    QString oldDescription;
    qint64 oldPrice = 0;
    QString oldDiscountGroup;
    QString oldPriceGroup;
    if (!m_options.replaceCatalog) {
        m_oldValues->bindValue(0, m_options.supplierId);
        m_oldValues->bindValue(1, row.sku);
        if (!m_oldValues->exec()) {
            m_result.error = QStringLiteral("Protokollabfrage fehlgeschlagen: ") + driverError(*m_oldValues);
            return;
        }
        if (m_oldValues->next()) {
            hadOld = true;
            oldDescription = m_oldValues->value(0).toString();
            oldPrice = m_oldValues->value(1).toLongLong();
            oldDiscountGroup = m_oldValues->value(2).toString();
            oldPriceGroup = m_oldValues->value(3).toString();
        }
        m_oldValues->finish();
    }

    QSqlQuery &upsert = *m_upsert;
    upsert.bindValue(0, m_options.supplierId);
    upsert.bindValue(1, row.sku);
    upsert.bindValue(2, row.description);
    upsert.bindValue(3, row.unit);
    upsert.bindValue(4, row.rawPrice);
    upsert.bindValue(5, row.priceCents);
    upsert.bindValue(6, m_articleFileName);
    upsert.bindValue(7, record);
    // Fields that are off go in as empty texts, never as null.
    upsert.bindValue(8, row.goodsGroup.isNull() ? QString(QLatin1String("")) : row.goodsGroup);
    upsert.bindValue(9, row.extraText.isNull() ? QString(QLatin1String("")) : row.extraText);
    upsert.bindValue(10, row.priceGroup.isNull() ? QString(QLatin1String("")) : row.priceGroup);
    upsert.bindValue(11, row.discountGroup.isNull() ? QString(QLatin1String("")) : row.discountGroup);
    if (!upsert.exec()) {
        m_result.error = QStringLiteral("Zeile %1: %2").arg(lineNumber).arg(driverError(upsert));
        return;
    }
    ++m_result.importedArticles;

    QString action;
    if (m_options.replaceCatalog) {
        action = QStringLiteral("Katalog ersetzt (Altwerte nicht ermittelt)");
        ++m_result.newArticles;
    } else if (!hadOld) {
        action = QStringLiteral("Neu");
        ++m_result.newArticles;
    } else if (oldDescription == row.description && oldPrice == row.priceCents &&
               oldDiscountGroup == row.discountGroup && oldPriceGroup == row.priceGroup) {
        action = QStringLiteral("Unveraendert");
        ++m_result.unchangedArticles;
    } else {
        action = QStringLiteral("Aktualisiert");
        ++m_result.updatedArticles;
    }

    const bool oldKnown = hadOld && !m_options.replaceCatalog;
    QTextStream &out = m_reportStream;
    out << csvField(action) << ';' << csvField(QString::number(m_options.supplierId)) << ';'
        << csvField(row.sku) << ';' << csvField(row.description) << ';'
        << csvField(oldKnown ? euroText(oldPrice) : QString()) << ';' << csvField(euroText(row.priceCents))
        << ';' << csvField(oldDiscountGroup) << ';' << csvField(row.discountGroup) << ';'
        << csvField(oldPriceGroup) << ';' << csvField(row.priceGroup) << ';' << csvField(m_articleFileName)
        << ';' << csvField(QString::number(lineNumber)) << '\n';
    if (out.status() != QTextStream::Ok)
        m_result.error = QStringLiteral("Importbericht konnte nicht geschrieben werden.");
}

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
        const std::pair<std::unique_ptr<QSqlQuery> *, QString> statements[] = {
            {&m_linkInsert,
             QStringLiteral("INSERT OR IGNORE INTO dn_text_links(text_id,supplier_sku) VALUES(?,?)")},
            {&m_linkQuery, QStringLiteral("SELECT supplier_sku FROM dn_text_links WHERE text_id=?")},
            {&m_textUpdate,
             QStringLiteral(
                 "UPDATE datanorm_catalog SET description_extra=CASE WHEN description_extra='' THEN ? "
                 "ELSE description_extra || char(10) || ? END WHERE supplier_id=? AND supplier_sku=?")},
        };
        for (const auto &[query, text] : statements) {
            *query = std::make_unique<QSqlQuery>(m_db);
            (*query)->setForwardOnly(true);
            if (!(*query)->prepare(text)) {
                m_result.error = driverError(**query);
                return;
            }
        }
    }

    const qint64 total = file.size();
    DnLineReader reader(&file);
    // Link pass: which articles use which text key.
    while (m_result.error.isEmpty()) {
        if (cancelRequested())
            break;
        if (!reader.next()) {
            if (!reader.errorText().isEmpty())
                m_result.error = reader.errorText();
            break;
        }
        if (reader.overlong()) {
            m_result.error = QStringLiteral("Ueberlange Langtextzeile");
            break;
        }
        if (!startsWith(reader.line(), "A;A;"))
            continue;
        QString sku;
        QString key;
        if (!readDnTextLink(splitDnRecord(decodeDnLine(reader.line(), m_options.codePage)), &sku, &key))
            continue;
        if (m_import && chosen(sku)) {
            m_linkInsert->bindValue(0, key);
            m_linkInsert->bindValue(1, sku);
            if (!m_linkInsert->exec()) {
                m_result.error = driverError(*m_linkInsert);
                break;
            }
            if (m_linkInsert->numRowsAffected() > 0)
                ++m_linksInserted;
        }
        if (reader.lineNumber() % 10000 == 0)
            report(reader.position(), total);
    }
    if (!running())
        return;
    if (!reader.rewind()) {
        m_result.error = QStringLiteral("Langtextdatei konnte nicht erneut gelesen werden");
        return;
    }

    // Text pass: blocks of consecutive T records go to the linked articles.
    DnLongTextAssembler assembler;
    DnLongTextBlock block;
    while (m_result.error.isEmpty()) {
        if (cancelRequested())
            break;
        if (!reader.next()) {
            if (!reader.errorText().isEmpty())
                m_result.error = reader.errorText();
            break;
        }
        if (reader.overlong()) {
            m_result.error = QStringLiteral("Ueberlange Langtextzeile");
            break;
        }
        if (!startsWith(reader.line(), "T;"))
            continue;
        const QStringList fields = splitDnRecord(decodeDnLine(reader.line(), m_options.codePage));
        if (!isValidDnTextRecord(fields)) {
            ++m_result.invalidRecords;
            continue;
        }
        ++m_result.longTextRecords;
        if (assembler.add(fields, &block))
            attachDnLongText(block);
        if (!m_result.error.isEmpty())
            break;
        if (reader.lineNumber() % 2000 == 0)
            report(reader.position(), total);
    }
    if (running() && assembler.finish(&block))
        attachDnLongText(block);

    // Compared with the links this run actually stored: in a selective import the file's other
    // links say nothing about the chosen articles.
    if (m_import && running() && m_linksInserted > 0 && m_result.longTextRecords > 0 &&
        m_result.longTextsAttached == 0)
        m_result.error = QStringLiteral("Keine Langtexte konnten Artikeln zugeordnet werden. Import wurde "
                                        "zur Sicherheit zurueckgesetzt.");
}

void DnImportRun::attachDnLongText(const DnLongTextBlock &block)
{
    if (block.key.isEmpty() || block.text.isEmpty() || !m_import || !m_result.error.isEmpty())
        return;
    m_linkQuery->bindValue(0, block.key);
    if (!m_linkQuery->exec()) {
        m_result.error = driverError(*m_linkQuery);
        return;
    }
    QStringList skus;
    while (m_linkQuery->next())
        skus << m_linkQuery->value(0).toString();
    m_linkQuery->finish();
    for (const QString &sku : std::as_const(skus)) {
        m_textUpdate->bindValue(0, block.text);
        m_textUpdate->bindValue(1, block.text);
        m_textUpdate->bindValue(2, m_options.supplierId);
        m_textUpdate->bindValue(3, sku);
        if (!m_textUpdate->exec()) {
            m_result.error = driverError(*m_textUpdate);
            return;
        }
        if (m_textUpdate->numRowsAffected() > 0)
            ++m_result.longTextsAttached;
    }
}

void DnImportRun::discountPass()
{
    if (m_options.discountFile.isEmpty() || m_options.selectiveImport)
        return;
    QFile file(m_options.discountFile);
    if (!file.open(QIODevice::ReadOnly)) {
        m_result.error = file.errorString();
        return;
    }
    const QString sourceFile = QFileInfo(m_options.discountFile).fileName();
    if (m_import) {
        m_discountUpsert = std::make_unique<QSqlQuery>(m_db);
        if (!m_discountUpsert->prepare(QStringLiteral(
                "INSERT INTO "
                "supplier_datanorm_discount_groups(supplier_id,discount_group,discount_bp,description,"
                "source_file) VALUES(?,?,?,?,?) ON CONFLICT(supplier_id,discount_group) DO UPDATE SET "
                "discount_bp=excluded.discount_bp,description=excluded.description,"
                "source_file=excluded.source_file"))) {
            m_result.error = driverError(*m_discountUpsert);
            return;
        }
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
    DnLineReader reader(&file, -1);
    while (m_result.error.isEmpty()) {
        if (cancelRequested())
            break;
        if (!reader.next()) {
            if (!reader.errorText().isEmpty())
                m_result.error = reader.errorText();
            break;
        }
        const QString record = decodeDnLine(reader.line(), m_options.codePage).trimmed();
        if (!record.startsWith(QLatin1String("R;")))
            continue;
        DnDiscountRecord discount;
        if (!readDnDiscountRecord(splitDnRecord(record), &discount)) {
            ++m_result.invalidRecords;
            continue;
        }
        ++m_result.discountRecords;
        if (!m_import)
            continue;
        m_discountUpsert->bindValue(0, m_options.supplierId);
        m_discountUpsert->bindValue(1, discount.group);
        m_discountUpsert->bindValue(2, discount.rateBp);
        m_discountUpsert->bindValue(3, discount.description);
        m_discountUpsert->bindValue(4, sourceFile);
        if (!m_discountUpsert->exec()) {
            m_result.error = driverError(*m_discountUpsert);
            break;
        }
        ++m_result.discountGroupsWritten;
    }
}

void DnImportRun::finishReport()
{
    m_reportStream.flush();
    bool ok = m_reportStream.status() == QTextStream::Ok && m_reportFile.flush();
    m_reportFile.close();
    ok = ok && m_reportFile.error() == QFileDevice::NoError;
    ok = ok && QFile::rename(m_partialPath, m_reportPath);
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
    for (auto *query : {&m_oldValues, &m_upsert, &m_matchcode, &m_linkInsert, &m_linkQuery, &m_textUpdate,
                        &m_discountUpsert}) {
        if (*query)
            (*query)->finish();
    }
    if (!m_transactionBegun)
        return;
    if (m_result.cancelled) {
        m_db.rollback();
    } else if (m_result.error.isEmpty()) {
        if (!m_db.commit()) {
            m_result.error = m_db.lastError().text();
            m_db.rollback();
        }
    } else {
        m_db.rollback();
    }
}

void DnImportRun::cleanUp()
{
    for (auto *query : {&m_oldValues, &m_upsert, &m_matchcode, &m_linkInsert, &m_linkQuery, &m_textUpdate,
                        &m_discountUpsert})
        query->reset();
    if (!m_connectionName.isEmpty()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
    if (m_import) {
        m_reportStream.setDevice(nullptr);
        m_reportFile.close();
        if (!running() && !m_partialPath.isEmpty()) {
            QFile::remove(m_partialPath);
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

DnResult runDnImportJob(const DnOptions &options, bool import, const std::atomic_bool &cancel,
                        const DnProgressCallback &progress)
{
    DnImportRun run(options, import, cancel, progress);
    return run.run();
}
