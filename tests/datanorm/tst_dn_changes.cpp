/*
 * Checks the DATANORM update path against a SQLite database: creating the run log tables,
 * comparing article and discount files with the stored catalogue, and applying the differences.
 * The usual path is to write small files into a temporary folder, have compareDnFiles classify
 * their records without writing, and pass the SHA-256 values from that result to applyDnChanges.
 * Those hashes tie an apply to the content that was compared. The tests share one database
 * connection and one supplier row, so init() empties the catalogue, discount groups, run log and
 * backup folder before each test.
 */
#include "bench/dn_delivery.h"
#include "datanorm/dn_apply_job.h"
#include "datanorm/dn_compare_job.h"
#include "datanorm/dn_file_reading.h"
#include "datanorm/dn_run_log.h"
#include "tests/support/test_env.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>

namespace {

const QString kHeader = QStringLiteral("V 010125 Katalog 04EUR");

// Truncates the file first, so a second call with the same path replaces its content; the
// changed-file tests rely on this. Lines end in CR LF, and the path is returned so that a call can
// be nested inside options(). A file that cannot be opened ends the whole program through qFatal,
// because no later check would mean anything.
QString writeLines(const QString &path, const QStringList &lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    for (const QString &line : lines)
        file.write(encodeDnText(line, 2) + "\r\n");
    return path;
}

// Builds an article record whose defaults match the stored rows from seed(), so a test names just
// the field it wants to differ. Passing QString() as the unit gives an incomplete record. The six
// values go into a single arg() call, which replaces the markers in one pass, so a percent sign
// and digit inside a description would not be filled in again.
QString article(const QString &sku, const QString &description, const QString &unit = QStringLiteral("Stk"),
                const QString &price = QStringLiteral("100"),
                const QString &discountGroup = QStringLiteral("RG1"),
                const QString &priceGroup = QStringLiteral("PG1"))
{
    return QStringLiteral("A;N;%1;00;%2;Zusatz;1;0;%3;%4;%5;%6;")
        .arg(sku, description, unit, price, discountGroup, priceGroup);
}

// Returns an empty array when the file cannot be opened. Callers use this for the -wal file, which
// need not exist: a missing one simply adds nothing to the combined fingerprint.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// Lists the same folder that init() removes, so the number of entries is the number of backups
// made by the current test.
QStringList backups()
{
    return QDir(dnBackupFolder(QString())).entryList(QDir::Files);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration: initTestCase() once, and
// init() before each test and before each row of a data-driven test. A test can therefore start
// from empty tables and call seed() if it needs stored rows.
class TestDnChanges : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void runLogSchema();
    void runLogSchemaKeepsForeignTable();
    void compareClassifies();
    void compareSampleLimitAndTexts();
    void compareEdgeLines();
    void fileHashes();
    void datanorm5Refused();
    void applyWritesComparedChanges();
    void applyTwiceChangesNothing();
    void fileChangedBeforeApply();
    void fileChangedDuringApply();
    void cancelAndFailureRollBack_data();
    void cancelAndFailureRollBack();
    void incompleteRecordNamesLine();

private:
    // The discount file is optional; leaving it out gives an article-only run.
    DnChangeOptions options(const QString &article, const QString &discount = QString()) const;
    DnCompareResult compare(const DnChangeOptions &o);
    // Without a cancel flag from the caller the apply runs with one that stays false.
    DnApplyResult apply(const DnChangeOptions &o, const DnChangeProgress &progress = {},
                        const std::atomic_bool *cancel = nullptr);
    void seed();
    qint64 count(const QString &sql) { return TlTest::scalar(m_db, sql).toLongLong(); }
    QString path(const QString &name) const { return QDir(m_dir.path()).filePath(name); }

    // Holds the files the tests write and is removed with the test object. File names are chosen
    // per test, because init() does not clear this folder.
    QTemporaryDir m_dir;
    QSqlDatabase m_db;
    // Set once in initTestCase(). The partner row behind it is not touched by init(), so the id
    // stays valid for the whole run.
    int m_supplier = 0;
};

void TestDnChanges::initTestCase()
{
    QString error;
    m_db = TlTest::openBootstrappedDatabase(QStringLiteral("changes.sqlite"), &error);
    QVERIFY2(m_db.isOpen(), qPrintable(error));
    // The log tables are created here because init() already deletes from them before the first
    // test. The first call is therefore not the one in runLogSchema(), which checks repeated
    // calls.
    QVERIFY2(ensureDatanormRunSchema(m_db, &error), qPrintable(error));
    QSqlQuery query(m_db);
    QVERIFY(query.exec(
        QStringLiteral("INSERT INTO business_partners(name,supplier_number,is_customer,is_supplier) "
                       "VALUES('Großhandel West','L-1',0,1)")));
    m_supplier = query.lastInsertId().toInt();
}

void TestDnChanges::init()
{
    QSqlQuery query(m_db);
    // The order matters. The trigger goes first, since one left by the failing-insert row would
    // abort a later insert of X2500. The change log is emptied before the runs, because a run that
    // still has changes cannot be deleted, as runLogSchema() shows.
    for (const char *sql : {"DROP TRIGGER IF EXISTS tst_fail", "DELETE FROM tl_datanorm_change_log",
                            "DELETE FROM tl_datanorm_import_runs", "DELETE FROM datanorm_catalog",
                            "DELETE FROM supplier_datanorm_discount_groups"})
        QVERIFY2(query.exec(QString::fromLatin1(sql)), qPrintable(query.lastError().text()));
    // Backups are counted exactly in several tests, so copies from an earlier test must not
    // remain.
    QDir(dnBackupFolder(QString())).removeRecursively();
}

DnChangeOptions TestDnChanges::options(const QString &article, const QString &discount) const
{
    // Fields not set here keep the defaults of DnChangeOptions; a test that needs another value,
    // such as priceGroupField, changes the returned copy. The database is passed by name, not as a
    // connection.
    DnChangeOptions o;
    o.databaseName = m_db.databaseName();
    o.articleFile = article;
    o.discountFile = discount;
    o.supplierId = m_supplier;
    return o;
}

DnCompareResult TestDnChanges::compare(const DnChangeOptions &o)
{
    // The compare gets a cancel flag of its own. A test that starts with its cancel flag already
    // set still gets valid hashes, and only the apply sees the cancellation.
    std::atomic_bool cancel(false);
    return compareDnFiles(o, cancel, {});
}

DnApplyResult TestDnChanges::apply(const DnChangeOptions &o, const DnChangeProgress &progress,
                                   const std::atomic_bool *cancel)
{
    // Compares directly before applying, so the hashes fit the files as they are now. Tests that
    // change a file between the two steps call applyDnChanges themselves. A compare error is only
    // printed, and the apply still runs and reports its own result.
    const DnCompareResult compared = compare(o);
    if (!compared.error.isEmpty())
        qWarning("compare failed: %s", qPrintable(compared.error));
    std::atomic_bool never(false);
    return applyDnChanges(o, compared.articleSha256, compared.discountSha256, cancel ? *cancel : never,
                          progress);
}

// Four stored articles and three stored discount groups of the supplier.
void TestDnChanges::seed()
{
    QSqlQuery query(m_db);
    // source_file is not filled, so a row that later names a file must have been written by an
    // apply.
    query.prepare(QStringLiteral(
        "INSERT INTO datanorm_catalog(supplier_id,supplier_sku,description,unit,raw_price,price_cents,"
        "group_code,description_extra,matchcode,price_group_raw,discount_group_raw) "
        "VALUES(?,?,?,?,?,?,?,?,?,?,?)"));
    // price_cents differs from raw_price in S1, S3 and S4 (100 against 77, 55 and 44), so a test
    // can tell a kept price from one derived again from the raw value. The group code, long text
    // and matchcode are there to show that an update leaves them alone.
    const QStringList rows[] = {
        {"S1", "Rohr", "Stk", "100", "77", "WG1", "Langtext 1", "ROHR", "PG1", "RG1"},
        {"S2", "Muffe", "Stk", "1590", "1590", "WG2", "Langtext 2", "MUFFE", "PG1", "RG1"},
        {"S3", "Bogen", "Stk", "100", "55", "WG3", "Langtext 3", "BOGEN", "PG1", "RG1"},
        {"S4", "Kappe", "Stk", "100", "44", "", "", "", "PG1", "RG1"},
    };
    for (const QStringList &row : rows) {
        query.addBindValue(m_supplier);
        // The supplier id plus the ten values of a row fill the eleven placeholders in order, so a
        // new column has to be added in the same position in both lists.
        for (const QString &value : row)
            query.addBindValue(value);
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
    }
    // The arg() call replaces every %1, so all three groups get the same supplier.
    QVERIFY(query.exec(
        QStringLiteral(
            "INSERT INTO "
            "supplier_datanorm_discount_groups(supplier_id,discount_group,discount_bp,description) "
            "VALUES(%1,'RG1',1000,'Rohre'),(%1,'RG2',2000,'Fittings'),(%1,'RG3',3000,'Kappen')")
            .arg(m_supplier)));
}

void TestDnChanges::runLogSchema()
{
    QString error;
    // The schema already exists from initTestCase(), so both calls must succeed without creating
    // anything twice, and the second shows that the error pointer may be null.
    QVERIFY2(ensureDatanormRunSchema(m_db, &error), qPrintable(error));
    QVERIFY(ensureDatanormRunSchema(m_db, nullptr));
    // Five names are expected: the two tables and their three indexes.
    QCOMPARE(
        count(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN ('tl_datanorm_import_runs',"
                             "'tl_datanorm_change_log','tl_dn_runs_supplier_date','tl_dn_changes_run',"
                             "'tl_dn_changes_supplier_sku')")),
        5);
    // The checks hold: unknown states and change types are refused, and a run with changes stays.
    QSqlQuery query(m_db);
    QVERIFY(!query.exec(
        QStringLiteral("INSERT INTO tl_datanorm_import_runs(supplier_id,import_type) VALUES(1,'x')")));
    QVERIFY(query.exec(
        QStringLiteral("INSERT INTO tl_datanorm_import_runs(supplier_id,import_type) VALUES(1,'delta')")));
    const qint64 run = query.lastInsertId().toLongLong();
    // The insert above gave no status, so this reads the column default.
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT status FROM tl_datanorm_import_runs")).toString(),
             QStringLiteral("pending"));
    QVERIFY(!query.exec(QStringLiteral("INSERT INTO tl_datanorm_import_runs(supplier_id,import_type,status) "
                                       "VALUES(1,'delta','done')")));
    QVERIFY(!query.exec(QStringLiteral("INSERT INTO tl_datanorm_change_log(run_id,supplier_id,supplier_sku,"
                                       "change_type) VALUES(%1,1,'A','delete')")
                            .arg(run)));
    QVERIFY(query.exec(QStringLiteral("INSERT INTO tl_datanorm_change_log(run_id,supplier_id,supplier_sku,"
                                      "change_type) VALUES(%1,1,'A','new')")
                           .arg(run)));
    // The change row inserted just before refers to this run, so the delete must be refused.
    QVERIFY(!query.exec(QStringLiteral("DELETE FROM tl_datanorm_import_runs")));

    // A default-constructed QSqlDatabase is not open. The error text is cleared first, so the
    // message compared below can only come from this call.
    QSqlDatabase closed;
    error.clear();
    QVERIFY(!ensureDatanormRunSchema(closed, &error));
    QCOMPARE(error, QStringLiteral("SQLite-Verbindung ist nicht offen."));
}

void TestDnChanges::runLogSchemaKeepsForeignTable()
{
    // A separate database file and connection are used, because the shared database already has
    // the real run table.
    const QString name = QStringLiteral("foreign_runs");
    {
        // The inner block destroys the database handle and the query before removeDatabase() is
        // called. Qt warns about a connection still in use if either one outlives the removal.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path(QStringLiteral("foreign.sqlite")));
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral(
            "CREATE TABLE tl_datanorm_import_runs(id INTEGER PRIMARY KEY, supplier_id INTEGER, "
            "started_at TEXT, other TEXT)")));
        QString error;
        QVERIFY2(ensureDatanormRunSchema(db, &error), qPrintable(error));
        QVERIFY(query.exec(QStringLiteral("PRAGMA table_info(tl_datanorm_import_runs)")));
        QStringList columns;
        while (query.next())
            columns << query.value(1).toString();
        QCOMPARE(columns, (QStringList{QStringLiteral("id"), QStringLiteral("supplier_id"),
                                       QStringLiteral("started_at"), QStringLiteral("other")}));
        // The existing table counts as one of the five; the change log table and three indexes
        // were added around it. This works because the table has the supplier_id and started_at
        // columns.
        QCOMPARE(
            TlTest::scalar(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name LIKE 'tl_%'"))
                .toInt(),
            5);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void TestDnChanges::compareClassifies()
{
    seed();
    // S1 matches its stored row. S2 differs only by a leading zero and still counts as changed,
    // because raw prices are compared as text. The lower-case l in the S5 line makes it an
    // ordinary article, while the upper-case L and X lines are only counted and listed for manual
    // checking. S6 has no unit and is invalid.
    const QString articleFile = writeLines(
        path(QStringLiteral("classes.001")),
        {kHeader, QStringLiteral("B;N;S1;ROHR"), article("S1", "Rohr"),
         article("S2", "Muffe", "Stk", "01590"), article("S3", "Bogen 90°"),
         article("S9", "Schelle", "Stk", "250"), QStringLiteral("A;L;S4"), QStringLiteral("A;X;S1;00;S7"),
         QStringLiteral("A;l;S5;00;Klemme;Zusatz;1;0;Stk;100;RG1;PG1;"), QString(),
         article("S6", "Ohne Einheit", QString())});
    // The rates probe the accepted range: 10000 is taken for RG4, while 10001, -1 and the decimal
    // 12,5 are refused, as is RG8, which ends after its key. RG3 keeps its rate and differs only
    // in the description, which is enough to count as changed.
    const QString discountFile =
        writeLines(path(QStringLiteral("classes.rab")),
                   {QStringLiteral("V 010125 Rabatte 04EUR"), QStringLiteral("R;A;RG1;x;1000;Rohre"),
                    QStringLiteral("R;A;RG2;x;2500;Fittings"), QStringLiteral("R;A;RG3;x;3000;Kappen neu"),
                    QStringLiteral("R;A;RG4;x;10000;Sonder"), QStringLiteral("R;A;RG5;x;10001;Zu hoch"),
                    QStringLiteral("R;A;RG6;x;-1;Negativ"), QStringLiteral("R;A;RG7;x;12,5;Komma"),
                    QStringLiteral("R;A;RG8")});
    const QString dbFile = m_db.databaseName();
    // With write-ahead logging a change can sit in the -wal file while the main file stays the
    // same, so both are hashed together.
    const QByteArray before = fileHash(dbFile) + fileHash(dbFile + QStringLiteral("-wal"));

    const DnCompareResult r = compare(options(articleFile, discountFile));
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    QVERIFY(!r.cancelled);
    // The six article records split into 2 new, 2 changed, 1 unchanged and 1 invalid. The three
    // other records are the header, the B line and the empty line; the L and X lines have their
    // own counter. The eight discount records split into 1, 2, 1 and 4.
    const QList<qint64> counters = {
        r.articleRecords,          r.newArticles,          r.changedArticles,
        r.unchangedArticles,       r.invalidArticles,      r.otherRecords,
        r.deleteRenumberRecords,   r.newDiscountGroups,    r.changedDiscountGroups,
        r.unchangedDiscountGroups, r.invalidDiscountGroups};
    QCOMPARE(counters, (QList<qint64>{6, 2, 2, 1, 1, 3, 2, 1, 2, 1, 4}));
    // Samples follow file order, articles before discount groups; unchanged and invalid records
    // leave none. For a changed article the before field holds the description from the file, and
    // the difference is in after. For a discount group both fields hold the rate, so RG3 reads
    // 3000 and 3000 although its text changed.
    QStringList samples;
    for (const DnChangeSample &s : r.samples)
        samples << QStringList{s.kind, s.key, s.before, s.after}.join(QLatin1Char('|'));
    QCOMPARE(samples, (QStringList{
                          QStringLiteral("Geändert|S2|Muffe|Preis roh: 1590 -> 01590"),
                          QStringLiteral("Geändert|S3|Bogen 90°|Text: Bogen -> Bogen 90°"),
                          QStringLiteral("Neu|S9||Schelle | Preis roh: 250"),
                          QStringLiteral("L/X: manuell prüfen|S4||A;L;S4"),
                          QStringLiteral("L/X: manuell prüfen|S1||A;X;S1;00;S7"),
                          QStringLiteral("Neu|S5||Klemme | Preis roh: 100"),
                          QStringLiteral("Rabattgruppe geändert|RG2|2000|2500"),
                          QStringLiteral("Rabattgruppe geändert|RG3|3000|3000"),
                          QStringLiteral("Rabattgruppe neu|RG4||10000 Basispunkte"),
                      }));
    QCOMPARE(r.articleSha256, dnFileSha256(articleFile, nullptr));
    QCOMPARE(r.discountSha256, dnFileSha256(discountFile, nullptr));
    // Nothing was written: the database file is byte for byte what it was.
    QCOMPARE(fileHash(dbFile) + fileHash(dbFile + QStringLiteral("-wal")), before);
    // The job opens a connection under a name with this prefix. None may be left registered after
    // it returns.
    QCOMPARE(QSqlDatabase::connectionNames().filter(QStringLiteral("tl_dn_compare_")), QStringList());

    // Without a discount file the group counters stay 0.
    const DnCompareResult alone = compare(options(articleFile));
    QCOMPARE(alone.newDiscountGroups + alone.changedDiscountGroups + alone.unchangedDiscountGroups +
                 alone.invalidDiscountGroups,
             0);
    QVERIFY(alone.discountSha256.isEmpty());
}

void TestDnChanges::compareSampleLimitAndTexts()
{
    QSqlQuery query(m_db);
    // One transaction around the 300 inserts avoids a commit for each row. It has to be committed
    // before the compare, which reads through its own connection and would not see open changes.
    QVERIFY(m_db.transaction());
    query.prepare(
        QStringLiteral("INSERT INTO datanorm_catalog(supplier_id,supplier_sku,description,unit,raw_price,"
                       "price_group_raw,discount_group_raw) VALUES(?,?,?,'Stk','100','PG1','RG1')"));
    QStringList lines{kHeader};
    for (int i = 0; i < 300; ++i) {
        // The number is padded to three digits, giving M000 to M299, so the key of a sample shows
        // directly which line it came from.
        const QString sku = QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0'));
        query.addBindValue(m_supplier);
        query.addBindValue(sku);
        query.addBindValue(QStringLiteral("Artikel"));
        QVERIFY(query.exec());
        lines << article(sku, QStringLiteral("Artikel"), QStringLiteral("Stk"), QStringLiteral("200"));
    }
    QVERIFY(m_db.commit());
    const DnCompareResult many = compare(options(writeLines(path(QStringLiteral("many.001")), lines)));
    // All 300 changes are counted although only 250 samples are kept. The last one is M249, so the
    // limit keeps the first samples and drops the later ones.
    QCOMPARE(many.changedArticles, 300);
    QCOMPARE(many.samples.size(), 250);
    QCOMPARE(many.samples.last().key, QStringLiteral("M249"));

    // An unassigned price group reads as empty, and long texts are cut to 180 characters.
    QVERIFY(query.exec(
        QStringLiteral("UPDATE datanorm_catalog SET price_group_raw='05' WHERE supplier_sku='M000'")));
    // The 300 characters alone exceed the limit, before the price text is added to the sample.
    const QString longText = QString(300, QLatin1Char('x'));
    DnChangeOptions o = options(writeLines(
        path(QStringLiteral("texts.001")),
        {kHeader, article("M000", "Artikel", "Stk", "100", "RG1", "PG9"), article("N1", longText)}));
    // With 0 no field of the record is read as the price group. PG9 in the M000 line is ignored,
    // and the stored 05 is compared with an empty value, which gives the sample text that ends
    // after the arrow.
    o.priceGroupField = 0;
    const DnCompareResult r = compare(o);
    QCOMPARE(r.samples.size(), 2);
    QCOMPARE(r.samples.at(0).after, QStringLiteral("Preisgruppe: 05 -> "));
    QCOMPARE(r.samples.at(1).after.size(), 180);
}

void TestDnChanges::compareEdgeLines()
{
    // Only a header and a B record: no article record at all.
    DnCompareResult r = compare(
        options(writeLines(path(QStringLiteral("header.001")), {kHeader, QStringLiteral("B;N;S1;ROHR")})));
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    QCOMPARE(r.articleRecords, 0);
    QCOMPARE(r.otherRecords, 2);

    // A line of 1,048,577 bytes with its line end is invalid and no article record.
    const QString file = writeLines(path(QStringLiteral("long.001")), {kHeader, article("S1", "Rohr")});
    {
        QFile append(file);
        QVERIFY(append.open(QIODevice::Append));
        QByteArray line = article("S2", "Lang").toLatin1();
        // The filler brings the line to the exact length including CR LF: the S2 record has 42
        // bytes, so 1048577 - 2 - 42 = 1048533 filler bytes are added. The total is one byte more
        // than 2^20.
        line += QByteArray(1048577 - 2 - line.size(), 'y');
        line += "\r\n";
        QCOMPARE(line.size(), 1048577);
        append.write(line);
        append.write(article("S3", "Danach").toLatin1() + "\r\n");
    }
    r = compare(options(file));
    // Only S1 and S3 count as article records, unlike the record without a unit in
    // compareClassifies(), which counts both as a record and as invalid. Both are new because
    // nothing was seeded. S3 being found shows that reading resumes cleanly after the long line.
    QCOMPARE(r.invalidArticles, 1);
    QCOMPARE(r.articleRecords, 2);
    QCOMPARE(r.newArticles, 2);
    // The hash still covers the skipped line; otherwise the apply would take an untouched file for
    // a changed one.
    QCOMPARE(r.articleSha256, dnFileSha256(file, nullptr));
}

void TestDnChanges::fileHashes()
{
    const QString empty = path(QStringLiteral("leer.001"));
    QFile file(empty);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QString error;
    // An empty file is valid input and gives the SHA-256 of zero bytes without an error. A missing
    // file gives an empty result and an error text, so the two cases can be told apart.
    QCOMPARE(dnFileSha256(empty, &error),
             QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    QVERIFY(error.isEmpty());
    QVERIFY(dnFileSha256(path(QStringLiteral("fehlt.001")), &error).isEmpty());
    QVERIFY(!error.isEmpty());
}

void TestDnChanges::datanorm5Refused()
{
    const QString file = writeLines(path(QStringLiteral("v5.001")),
                                    {QStringLiteral("V 010125 Katalog 05EUR"), article("S1", "Rohr")});
    // Starts as true, so the check below proves that checkDnFileSet() itself set it to false.
    bool accepted = true;
    const QString expected = checkDnFileSet(file, QString(), QString(), accepted).join(QLatin1Char('\n'));
    QVERIFY(!accepted);
    QVERIFY(expected.contains(QStringLiteral("DATANORM 5")));
    const DnChangeOptions o = options(file);
    QCOMPARE(compare(o).error, expected);
    std::atomic_bool cancel(false);
    // The correct hash is passed, so the refusal comes from the format check and not from a
    // changed file. It happens before the backup, which is why neither a path nor a file may exist
    // afterwards.
    const DnApplyResult r = applyDnChanges(o, dnFileSha256(file, nullptr), QByteArray(), cancel, {});
    QCOMPARE(r.error, expected);
    QVERIFY(r.backupPath.isEmpty());
    QVERIFY(backups().isEmpty());
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM datanorm_catalog")), 0);
}

void TestDnChanges::applyWritesComparedChanges()
{
    seed();
    // Longer than the 1000 characters that the change log keeps, so the S10 entry shows the cut.
    const QString longText = QString(1200, QLatin1Char('z'));
    const QString articleFile = writeLines(
        path(QStringLiteral("upd.001")),
        {kHeader, article("S1", "Rohr"), article("S2", "Muffe", "Stk", "01590"), article("S3", "Bogen 90°"),
         article("S9", "Schelle", "Stk", "250"), QStringLiteral("A;L;S4"),
         QStringLiteral("A;l;S5;00;Klemme;Zusatz;1;0;Stk;100;RG1;PG1;"), article("S10", longText)});
    const QString discountFile =
        writeLines(path(QStringLiteral("upd.rab")),
                   {QStringLiteral("V 010125 Rabatte 04EUR"), QStringLiteral("R;A;RG1;x;1000;Rohre"),
                    QStringLiteral("R;A;RG2;x;2500;Fittings"), QStringLiteral("R;A;RG4;x;500;Neu")});
    const DnChangeOptions o = options(articleFile, discountFile);
    const DnCompareResult compared = compare(o);
    QCOMPARE(compared.newArticles, 3);
    QCOMPARE(compared.changedArticles, 2);

    std::atomic_bool cancel(false);
    const DnApplyResult r = applyDnChanges(o, compared.articleSha256, compared.discountSha256, cancel, {});
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    // The apply must reach the same counts as the compare. The six records are S1, S2, S3, S9, S5
    // and S10; the L line is counted apart and changes nothing.
    QCOMPARE((QList<qint64>{r.newArticles, r.changedArticles, r.newDiscountGroups, r.changedDiscountGroups,
                            r.deleteRenumberRecords, r.articleRecords}),
             (QList<qint64>{compared.newArticles, compared.changedArticles, compared.newDiscountGroups,
                            compared.changedDiscountGroups, 1, 6}));

    // New rows and changed raw prices have no price in cents; other changes keep theirs and the
    // columns the update does not bring.
    QSqlQuery q(m_db);
    QVERIFY(q.exec(QStringLiteral("SELECT supplier_sku,description,raw_price,price_cents IS NULL,price_cents,"
                                  "group_code,description_extra,matchcode,source_file FROM datanorm_catalog "
                                  "ORDER BY supplier_sku")));
    QStringList rows;
    while (q.next()) {
        QStringList row;
        // Only the description is shortened, to twelve characters, so that S10 stays readable in
        // the expected list.
        for (int i = 0; i < 9; ++i)
            row << (i == 1 ? q.value(i).toString().left(12) : q.value(i).toString());
        rows << row.join(QLatin1Char('|'));
    }
    // S2 loses its 1590 cents because its raw price text changed, while S3 keeps 55 because only
    // its description did. S1 has no source file, since an unchanged row is not written. S4 is
    // still there despite its L line. S10 comes before S2 because the keys sort as text.
    QCOMPARE(rows, (QStringList{
                       QStringLiteral("S1|Rohr|100|0|77|WG1|Langtext 1|ROHR|"),
                       QStringLiteral("S10|zzzzzzzzzzzz|100|1|||||upd.001"),
                       QStringLiteral("S2|Muffe|01590|1||WG2|Langtext 2|MUFFE|upd.001"),
                       QStringLiteral("S3|Bogen 90°|100|0|55|WG3|Langtext 3|BOGEN|upd.001"),
                       QStringLiteral("S4|Kappe|100|0|44||||"),
                       QStringLiteral("S5|Klemme|100|1|||||upd.001"),
                       QStringLiteral("S9|Schelle|250|1|||||upd.001"),
                   }));
    QCOMPARE(TlTest::scalar(m_db,
                            QStringLiteral("SELECT raw_record FROM datanorm_catalog WHERE supplier_sku='S9'"))
                 .toString(),
             article("S9", "Schelle", "Stk", "250"));
    // RG3 is not in the discount file and keeps its stored rate: an update does not remove what it
    // leaves out. In SQLite, joining text with NULL gives NULL and group_concat skips it, so the
    // entries ending in a slash also show that source_file is empty text and not NULL.
    QCOMPARE(
        TlTest::scalar(m_db, QStringLiteral("SELECT group_concat(discount_group||'='||discount_bp||'/'||"
                                            "source_file, ',') FROM (SELECT * FROM "
                                            "supplier_datanorm_discount_groups ORDER BY discount_group)"))
            .toString(),
        QStringLiteral("RG1=1000/,RG2=2500/upd.rab,RG3=3000/,RG4=500/upd.rab"));

    // The run and exactly the compared changes in the log.
    const qint64 run = count(QStringLiteral("SELECT id FROM tl_datanorm_import_runs"));
    QVERIFY(
        q.exec(QStringLiteral("SELECT supplier_id,import_type,source_name,source_sha256,status,finished_at "
                              "IS NOT NULL,total_records,new_articles,updated_articles,discount_changes,"
                              "deactivated_articles,price_changes,notes FROM tl_datanorm_import_runs")));
    QVERIFY(q.next());
    QStringList runRow;
    for (int i = 0; i < 13; ++i)
        runRow << q.value(i).toString();
    // The stored hash is that of the article file alone, although the source name lists both
    // files. The two discount changes are RG2 and RG4, one changed and one new.
    QCOMPARE(
        runRow,
        (QStringList{QString::number(m_supplier), QStringLiteral("delta"),
                     QStringLiteral("upd.001 | upd.rab"), QString::fromLatin1(compared.articleSha256),
                     QStringLiteral("applied"), QStringLiteral("1"), QStringLiteral("6"), QStringLiteral("3"),
                     QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("0"), QStringLiteral("0"),
                     QStringLiteral("v0.9.67; A/R only; L/X excluded; prices are unverified raw values")}));
    QCOMPARE(compared.articleSha256.size(), 64);
    // The last column shows a length only above 999 characters, so it is empty except for S10,
    // whose 1200 characters were cut to 1000.
    QVERIFY(q.exec(QStringLiteral("SELECT run_id,supplier_sku,change_type,old_value,substr(new_value,1,40),"
                                  "CASE WHEN length(new_value)>999 THEN length(new_value) END FROM "
                                  "tl_datanorm_change_log ORDER BY id")));
    QStringList changes;
    while (q.next()) {
        QCOMPARE(q.value(0).toLongLong(), run);
        changes << QStringList{q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                               q.value(4).toString(), q.value(5).toString()}
                       .join(QLatin1Char('#'));
    }
    // Entries follow file order, articles before discount groups. Old and new values hold the
    // whole set of compared fields, not just the one that differs, and a new record has no old
    // value. The unchanged S1 and RG1 and the L line leave no entry.
    QCOMPARE(changes,
             (QStringList{
                 QStringLiteral("S2#update#Muffe | Stk | 1590 | PG1 | RG1#Muffe | Stk | 01590 | PG1 | RG1#"),
                 QStringLiteral("S3#update#Bogen | Stk | 100 | PG1 | RG1#Bogen 90° | Stk | 100 | PG1 | RG1#"),
                 QStringLiteral("S9#new##Schelle | Stk | 250 | PG1 | RG1#"),
                 QStringLiteral("S5#new##Klemme | Stk | 100 | PG1 | RG1#"),
                 QStringLiteral("S10#new##") + QString(40, QLatin1Char('z')) + QStringLiteral("#1000"),
                 QStringLiteral("RG2#discount#2000 | Fittings#2500 | Fittings#"),
                 QStringLiteral("RG4#discount##500 | Neu#"),
             }));

    // The safety copy holds the catalogue as it was before.
    QVERIFY(QFileInfo(r.backupPath)
                .absolutePath()
                .startsWith(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
    QVERIFY(r.backupPath.endsWith(QStringLiteral("/Tolvanis/DATANORM-Sicherungen/") +
                                  QFileInfo(r.backupPath).fileName()));
    QVERIFY(
        QFileInfo(r.backupPath).fileName().startsWith(QStringLiteral("vor_DATANORM_%1_").arg(m_supplier)));
    QVERIFY(QFileInfo(r.backupPath).size() >= 4096);
    {
        QSqlDatabase copy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("copy"));
        copy.setDatabaseName(r.backupPath);
        QVERIFY(copy.open());
        // Four articles and no run mean that the copy was made before the apply wrote its first
        // row.
        QCOMPARE(TlTest::scalar(copy, QStringLiteral("SELECT count(*) FROM datanorm_catalog")).toInt(), 4);
        QCOMPARE(TlTest::scalar(copy, QStringLiteral("SELECT count(*) FROM tl_datanorm_import_runs")).toInt(),
                 0);
        copy.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("copy"));
    QCOMPARE(QSqlDatabase::connectionNames().filter(QStringLiteral("tl_dn_apply_")), QStringList());
}

void TestDnChanges::applyTwiceChangesNothing()
{
    seed();
    const DnChangeOptions o = options(writeLines(path(QStringLiteral("twice.001")),
                                                 {kHeader, article("S1", "Rohr"), article("S8", "Neu")}));
    QVERIFY(apply(o).error.isEmpty());
    const qint64 changes = count(QStringLiteral("SELECT count(*) FROM tl_datanorm_change_log"));
    // Only S8 is new; S1 equals its stored row and is not logged.
    QCOMPARE(changes, 1);
    // apply() compares again first, so the second run works against the catalogue that the first
    // one wrote.
    const DnApplyResult again = apply(o);
    QVERIFY2(again.error.isEmpty(), qPrintable(again.error));
    QCOMPARE(again.newArticles + again.changedArticles, 0);
    QCOMPARE(again.articleRecords, 2);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM tl_datanorm_change_log")), changes);
    // A run without changes is still recorded: both runs read 2 records, the first with 1 new
    // article and the second with none.
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT group_concat(status||'/'||total_records||'/'||"
                                                 "new_articles||'/'||updated_articles, ',') FROM "
                                                 "tl_datanorm_import_runs"))
                 .toString(),
             QStringLiteral("applied/2/1/0,applied/2/0/0"));
    // Each apply makes its own backup, and two in quick succession must not share a file name.
    QCOMPARE(backups().size(), 2);
}

void TestDnChanges::fileChangedBeforeApply()
{
    seed();
    const QString articleFile =
        writeLines(path(QStringLiteral("changed.001")), {kHeader, article("S1", "Rohr", "Stk", "999")});
    const QString discountFile =
        writeLines(path(QStringLiteral("changed.rab")),
                   {QStringLiteral("V 010125 Rabatte 04EUR"), QStringLiteral("R;A;RG1;x;1;A")});
    const DnChangeOptions o = options(articleFile, discountFile);
    // This result is kept for all three attempts below, so each is measured against the files as
    // they were first compared.
    const DnCompareResult compared = compare(o);
    const QString dbFile = m_db.databaseName();
    const QByteArray before = fileHash(dbFile) + fileHash(dbFile + QStringLiteral("-wal"));
    std::atomic_bool cancel(false);

    // One changed byte in either file, and the apply stops before its backup.
    writeLines(articleFile, {kHeader, article("S1", "Rohr", "Stk", "998")});
    DnApplyResult r = applyDnChanges(o, compared.articleSha256, compared.discountSha256, cancel, {});
    QCOMPARE(r.error, QStringLiteral("Artikeldatei seit Vorschau verändert. Bitte erneut vergleichen."));
    QVERIFY(r.backupPath.isEmpty());
    // The article file is restored before the discount file is changed, so the second refusal can
    // only come from the discount file.
    writeLines(articleFile, {kHeader, article("S1", "Rohr", "Stk", "999")});
    writeLines(discountFile, {QStringLiteral("V 010125 Rabatte 04EUR"), QStringLiteral("R;A;RG1;x;2;A")});
    r = applyDnChanges(o, compared.articleSha256, compared.discountSha256, cancel, {});
    QCOMPARE(r.error, QStringLiteral("Rabattdatei seit Vorschau verändert. Bitte erneut vergleichen."));
    QVERIFY(backups().isEmpty());
    QCOMPARE(fileHash(dbFile) + fileHash(dbFile + QStringLiteral("-wal")), before);

    // Saved again with the same content: the apply goes ahead.
    writeLines(discountFile, {QStringLiteral("V 010125 Rabatte 04EUR"), QStringLiteral("R;A;RG1;x;1;A")});
    r = applyDnChanges(o, compared.articleSha256, compared.discountSha256, cancel, {});
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    // The one change is S1, whose raw price goes from 100 to 999. Writing the files again did not
    // matter, because the content is compared and not the file time.
    QCOMPARE(r.changedArticles, 1);
}

void TestDnChanges::fileChangedDuringApply()
{
    // Larger than one read of the job, so the tail is read after the change.
    QStringList lines{kHeader};
    for (int i = 0; i < 5000; ++i)
        lines << article(QStringLiteral("X%1").arg(i),
                         QStringLiteral("Artikel mit einer längeren Beschreibung %1 "
                                        "für den Lesepuffer")
                             .arg(i));
    const QString file = writeLines(path(QStringLiteral("during.001")), lines);
    const DnChangeOptions o = options(file);
    const DnCompareResult compared = compare(o);
    QCOMPARE(compared.newArticles, 5000);
    bool changed = false;
    std::atomic_bool cancel(false);
    // The progress callback serves as a hook into the running job. It appends a record on its
    // first call, and the flag stops later calls from appending again.
    const DnApplyResult r =
        applyDnChanges(o, compared.articleSha256, QByteArray(), cancel, [&](qint64, qint64) {
            if (changed)
                return;
            changed = true;
            QFile append(file);
            QVERIFY(append.open(QIODevice::Append));
            append.write(article("X9999", "Nachgeschoben").toLatin1() + "\r\n");
        });
    QVERIFY(changed);
    // The file still matched when the job began, so the change is found by a later check over what
    // was actually read. The message is the same as for a change made before the apply.
    QCOMPARE(r.error, QStringLiteral("Artikeldatei seit Vorschau verändert. Bitte erneut vergleichen."));
    QCOMPARE(r.newArticles, 0);
    // The backup remains although the run was rolled back: it was made after the first check and
    // before the change was noticed.
    QVERIFY(QFileInfo::exists(r.backupPath));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM datanorm_catalog")), 0);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM tl_datanorm_import_runs")), 0);
}

void TestDnChanges::cancelAndFailureRollBack_data()
{
    // Each row runs the test once with a fresh init(). The modes stop the job at different points,
    // and the test expects the same untouched database from all of them.
    QTest::addColumn<QString>("mode");
    QTest::newRow("cancel before the transaction") << QStringLiteral("early");
    QTest::newRow("cancel in the article file") << QStringLiteral("cancel");
    QTest::newRow("failing insert") << QStringLiteral("fail");
}

void TestDnChanges::cancelAndFailureRollBack()
{
    QFETCH(QString, mode);
    seed();
    // S1 has a changed description, so the rollback must undo an update as well as inserts.
    QStringList lines{kHeader, article("S1", "Rohr neu")};
    for (int i = 0; i < 3000; ++i)
        lines << article(QStringLiteral("X%1").arg(i), QStringLiteral("Artikel"));
    const DnChangeOptions o = options(writeLines(path(QStringLiteral("roll.001")), lines));
    QSqlQuery query(m_db);
    // In SQLite, RAISE(ABORT) undoes only the failing statement. The S1 update and the inserts of
    // X0 to X2499 come earlier in the file, so only a rollback by the job can remove them.
    if (mode == QLatin1String("fail"))
        QVERIFY(query.exec(
            QStringLiteral("CREATE TRIGGER tst_fail BEFORE INSERT ON datanorm_catalog WHEN "
                           "NEW.supplier_sku='X2500' BEGIN SELECT RAISE(ABORT,'Testfehler'); END")));
    // In the early mode the flag is set before the job starts.
    std::atomic_bool cancel(mode == QLatin1String("early"));
    // The callback sets the flag on its first call in the cancel mode. In the other two it stores
    // back the current value, so early stays true and fail stays false.
    const DnApplyResult r = apply(
        o, [&](qint64, qint64) { cancel.store(mode == QLatin1String("cancel") || cancel.load()); }, &cancel);
    // A database error reports the text of the trigger and does not count as cancelled; a
    // cancellation leaves the error empty.
    if (mode == QLatin1String("fail")) {
        QCOMPARE(r.error, QStringLiteral("Testfehler"));
        QVERIFY(!r.cancelled);
    } else {
        QVERIFY(r.cancelled);
        QVERIFY(r.error.isEmpty());
    }
    // The counters are back to zero after a rollback, so the result does not report changes that
    // were not kept.
    QCOMPARE(r.newArticles + r.changedArticles + r.newDiscountGroups + r.changedDiscountGroups, 0);
    // The backup is complete in all three modes, even when the flag was set from the start.
    QVERIFY(QFileInfo(r.backupPath).size() >= 4096);
    QCOMPARE(backups().size(), 1);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM datanorm_catalog")), 4);
    QCOMPARE(TlTest::scalar(
                 m_db, QStringLiteral("SELECT description FROM datanorm_catalog WHERE supplier_sku='S1'"))
                 .toString(),
             QStringLiteral("Rohr"));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM tl_datanorm_import_runs")), 0);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM tl_datanorm_change_log")), 0);
}

void TestDnChanges::incompleteRecordNamesLine()
{
    seed();
    QStringList lines{kHeader, article("S1", "Rohr neu")};
    while (lines.size() < 16)
        lines << article(QStringLiteral("N%1").arg(lines.size()), QStringLiteral("Neu"));
    lines << article("E1", "Ohne Einheit", QString());
    const QString file = writeLines(path(QStringLiteral("line17.001")), lines);
    std::atomic_bool cancel(false);
    // The hash is taken directly from the file, with no compare before it. A compare would only
    // count the incomplete record as invalid, while the apply stops at it and rolls everything
    // back.
    const DnApplyResult r =
        applyDnChanges(options(file), dnFileSha256(file, nullptr), QByteArray(), cancel, {});
    QCOMPARE(r.error, QStringLiteral("Unvollständiger Artikelsatz in Zeile 17. Übernahme zurückgerollt."));
    // The 16 records are S1, the 14 N articles and the incomplete one itself. Unlike the change
    // counters, this one is not reset by the rollback.
    QCOMPARE(r.articleRecords, 16);
    QCOMPARE(r.newArticles + r.changedArticles, 0);
    QVERIFY(QFileInfo::exists(r.backupPath));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM datanorm_catalog")), 4);
}

// The test class with Q_OBJECT is defined in this .cpp and not in a header, so its moc output has
// to be included here, after the class.
TL_TEST_MAIN(TestDnChanges)
#include "tst_dn_changes.moc"
