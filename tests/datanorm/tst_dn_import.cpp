#include "bench/dn_delivery.h"
#include "bench/dn_import_bench.h"
#include "datanorm/dn_file_reading.h"
#include "datanorm/dn_import_job.h"
#include "masterdata/item_picker.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

QString writeDelivery(const QString &path, const QStringList &lines, int codePage = 2)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    for (const QString &line : lines)
        file.write(encodeDnText(line, codePage) + "\r\n");
    return path;
}

QString article(const QString &sku, const QString &description, const QString &unit, const QString &price,
                const QString &discountGroup = QStringLiteral("RG01"), const QString &priceGroup = QString())
{
    return QStringLiteral("A;N;%1;00;%2;Zusatz;1;0;%3;%4;%5;%6;")
        .arg(sku, description, unit, price, discountGroup, priceGroup);
}

QStringList reportFiles()
{
    return QDir(dnReportFolder()).entryList(QDir::Files);
}

QStringList csvLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestDnImport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void previewWritesNothing();
    void sameDeliveryTwice();
    void changedPriceAndUnit();
    void duplicateArticleInOneFile();
    void replaceKeepsOldCatalogueWhenNothingValid();
    void replaceRemovesMissingArticles();
    void matchcodeOrder();
    void cancelLeavesNothing_data();
    void cancelLeavesNothing();
    void injectedFailureRollsBack_data();
    void injectedFailureRollsBack();
    void messageAndPreviewLimits();
    void lineLimit();
    void longTexts();
    void longTextsThatMatchNothing();
    void selectiveImportWithoutLongTexts();
    void updateWithoutLongTextFileKeepsTexts();
    void discountGroups();
    void pickerFindsImportedArticles();

private:
    DnOptions options(const QString &articleFile, const QString &longTextFile = QString(),
                      const QString &discountFile = QString()) const;
    DnResult import(const DnOptions &options, bool write = true);
    qint64 count(const QString &sql);
    QString path(const QString &name) const { return QDir(m_dir.path()).filePath(name); }

    QTemporaryDir m_dir;
    QSqlDatabase m_db;
    int m_supplier = 0;
    int m_otherSupplier = 0;
};

void TestDnImport::initTestCase()
{
    QString error;
    m_db = TlTest::openBootstrappedDatabase(QStringLiteral("dn.sqlite"), &error);
    QVERIFY2(m_db.isOpen(), qPrintable(error));
    QSqlQuery query(m_db);
    QVERIFY(query.exec(
        QStringLiteral("INSERT INTO business_partners(name,supplier_number,is_customer,is_supplier) "
                       "VALUES('Elektro Großhandel','L-1000',0,1)")));
    m_supplier = query.lastInsertId().toInt();
    QVERIFY(query.exec(
        QStringLiteral("INSERT INTO business_partners(name,supplier_number,is_customer,is_supplier) "
                       "VALUES('Sanitär Handel','L-1001',0,1)")));
    m_otherSupplier = query.lastInsertId().toInt();
}

void TestDnImport::init()
{
    QSqlQuery query(m_db);
    QVERIFY(query.exec(QStringLiteral("DELETE FROM datanorm_catalog")));
    QVERIFY(query.exec(QStringLiteral("DELETE FROM supplier_datanorm_discount_groups")));
    QVERIFY(query.exec(QStringLiteral("DROP TRIGGER IF EXISTS tst_fail")));
    QDir(dnReportFolder()).removeRecursively();
}

DnOptions TestDnImport::options(const QString &articleFile, const QString &longTextFile,
                                const QString &discountFile) const
{
    DnOptions o = dnPresetOptions();
    o.articleFile = articleFile;
    o.longTextFile = longTextFile;
    o.discountFile = discountFile;
    o.databaseName = m_db.databaseName();
    o.supplierId = m_supplier;
    return o;
}

DnResult TestDnImport::import(const DnOptions &options, bool write)
{
    std::atomic_bool cancel(false);
    return runDnImportJob(options, write, cancel, {});
}

qint64 TestDnImport::count(const QString &sql)
{
    return TlTest::scalar(m_db, sql).toLongLong();
}

void TestDnImport::previewWritesNothing()
{
    const QString file = writeDelivery(
        path(QStringLiteral("P.001")),
        {QStringLiteral("V 010125 Katalog 04EUR"),
         article(QStringLiteral("1"), QStringLiteral("Rohr"), "m", "100"),
         article(QStringLiteral("2"), QStringLiteral("Muffe"), "Stk", "200"), QStringLiteral("B;N;2;MUFFE"),
         article(QStringLiteral("3"), QStringLiteral("Bogen"), "Stk", "300"),
         article(QStringLiteral("4"), QStringLiteral("Schelle"), "Stk", "400"), QString(),
         article(QStringLiteral("5"), QStringLiteral("Kappe"), "Stk", "500"), QStringLiteral("A;L;6")});
    const DnResult result = import(options(file), false);
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QCOMPARE(result.articleRecords, 5);
    QCOMPARE(result.otherRecords, 2);
    QCOMPARE(result.deleteRenumberRecords, 1);
    QCOMPARE(result.previewRows.size(), 5);
    QCOMPARE(result.previewRows.at(4).lineNumber, 8);
    QVERIFY(result.previewRows.at(0).rawRecord.isEmpty());
    QCOMPARE(result.importedArticles, 0);
    QCOMPARE(result.matchcodesUpdated, 0);
    QVERIFY(result.csvReportPath.isEmpty());
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM datanorm_catalog")), 0);
    QVERIFY(reportFiles().isEmpty());
}

void TestDnImport::sameDeliveryTwice()
{
    DnDeliverySpec spec;
    spec.articles = 60;
    spec.articlesPerText = 3;
    spec.discountGroups = 5;
    DnDeliveryFiles files;
    QString error;
    QVERIFY2(writeDnDelivery(m_dir.path(), QStringLiteral("TWICE"), spec, &files, &error), qPrintable(error));
    const DnOptions o = options(files.articleFile, files.longTextFile, files.discountFile);

    const DnResult first = import(o);
    QVERIFY2(first.error.isEmpty(), qPrintable(first.error));
    QCOMPARE(first.importedArticles, 60);
    QCOMPARE(first.newArticles, 60);
    QCOMPARE(first.matchcodesUpdated, 60);
    QCOMPARE(first.longTextsAttached, 60);
    QCOMPARE(first.longTextRecords, 40);
    QCOMPARE(first.discountGroupsWritten, 5);
    QVERIFY(QFile::exists(first.csvReportPath));
    QVERIFY(first.csvReportPath.endsWith(QLatin1String(".csv")));
    QVERIFY(QFileInfo(first.csvReportPath).fileName().startsWith(QLatin1String("DATANORM_Artikel_")));
    QStringList lines = csvLines(first.csvReportPath);
    QCOMPARE(lines.size(), 61);
    QCOMPARE(lines.at(0),
             QStringLiteral("Aktion;Lieferant_ID;Artikelnummer;Beschreibung;Alter_Listenpreis_EUR;"
                            "Neuer_Listenpreis_EUR;Alte_Rabattgruppe;Neue_Rabattgruppe;Alte_Preisgruppe;"
                            "Neue_Preisgruppe;Quelldatei;Zeile"));
    const DnGeneratedArticle a0 = dnGeneratedArticle(spec, 0);
    QCOMPARE(lines.at(1), QStringLiteral("\"Neu\";\"%1\";\"%2\";\"%3\";\"\";\"%4\";\"\";\"%5\";\"\";\"%6\";"
                                         "\"TWICE.001\";\"2\"")
                              .arg(m_supplier)
                              .arg(a0.sku, a0.description,
                                   QStringLiteral("%1.%2")
                                       .arg(a0.priceCents / 100)
                                       .arg(a0.priceCents % 100, 2, 10, QLatin1Char('0')),
                                   a0.discountGroup, a0.priceGroup));

    QSqlQuery row(m_db);
    QVERIFY(
        row.exec(QStringLiteral("SELECT description,unit,price_cents,matchcode,description_extra,source_file,"
                                "discount_group_raw,price_group_raw,raw_record FROM datanorm_catalog "
                                "WHERE supplier_sku='%1'")
                     .arg(a0.sku)));
    QVERIFY(row.next());
    QCOMPARE(row.value(0).toString(), a0.description);
    QCOMPARE(row.value(1).toString(), a0.unit);
    QCOMPARE(row.value(2).toLongLong(), a0.priceCents);
    QCOMPARE(row.value(3).toString(), a0.matchcode);
    QCOMPARE(row.value(4).toString(), dnGeneratedLongText(a0.textKey));
    QCOMPARE(row.value(5).toString(), QStringLiteral("TWICE.001"));
    QCOMPARE(row.value(6).toString(), a0.discountGroup);
    QCOMPARE(row.value(7).toString(), a0.priceGroup);
    QCOMPARE(row.value(8).toString(), a0.articleRecord);
    row.finish();

    const DnResult second = import(o);
    QVERIFY2(second.error.isEmpty(), qPrintable(second.error));
    QCOMPARE(second.newArticles, 0);
    QCOMPARE(second.unchangedArticles, 60);
    QCOMPARE(second.updatedArticles, 0);
    lines = csvLines(second.csvReportPath);
    QCOMPARE(lines.size(), 61);
    for (int i = 1; i < lines.size(); ++i)
        QVERIFY2(lines.at(i).startsWith(QLatin1String("\"Unveraendert\";")), qPrintable(lines.at(i)));
    // The long text is written anew, not appended a second time.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM datanorm_catalog WHERE description_extra=''")), 0);
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT description_extra FROM datanorm_catalog WHERE "
                                                 "supplier_sku='%1'")
                                      .arg(a0.sku))
                 .toString(),
             dnGeneratedLongText(a0.textKey));
    QCOMPARE(reportFiles().size(), 2);
}

void TestDnImport::changedPriceAndUnit()
{
    const QString header = QStringLiteral("V 010125 Katalog 04EUR");
    const QString before =
        writeDelivery(path(QStringLiteral("B.001")),
                      {header, article("10", QStringLiteral("Kugelhahn \"Premium\""), "Stk", "1590"),
                       article("11", QStringLiteral("Rohr"), "m", "250"),
                       article("12", QStringLiteral("Bogen"), "Stk", "90")});
    QVERIFY(import(options(before)).error.isEmpty());
    const QString after =
        writeDelivery(path(QStringLiteral("C.001")),
                      {header, article("10", QStringLiteral("Kugelhahn \"Premium\""), "Stk", "1720"),
                       article("11", QStringLiteral("Rohr"), "Rol", "250"),
                       article("12", QStringLiteral("Bogen"), "Stk", "90", "RG02")});
    const DnResult result = import(options(after));
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QCOMPARE(result.updatedArticles, 2);
    QCOMPARE(result.unchangedArticles, 1);
    const QStringList lines = csvLines(result.csvReportPath);
    QCOMPARE(lines.at(1),
             QStringLiteral("\"Aktualisiert\";\"%1\";\"10\";\"Kugelhahn \"\"Premium\"\"\";\"15.90\";"
                            "\"17.20\";\"RG01\";\"RG01\";\"\";\"\";\"C.001\";\"2\"")
                 .arg(m_supplier));
    QVERIFY(lines.at(2).startsWith(QLatin1String("\"Unveraendert\";")));
    QVERIFY(lines.at(3).contains(QLatin1String("\"RG01\";\"RG02\"")));
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT unit FROM datanorm_catalog WHERE supplier_sku='11'"))
                 .toString(),
             QStringLiteral("Rol"));
}

void TestDnImport::duplicateArticleInOneFile()
{
    const QString file =
        writeDelivery(path(QStringLiteral("D.001")),
                      {QStringLiteral("V 04"), article("7", QStringLiteral("Rohr"), "m", "100"),
                       QStringLiteral("B;N;7;ROHR"), article("7", QStringLiteral("Rohr"), "m", "120"),
                       QStringLiteral("B;N;7;ROHR2")});
    const DnResult result = import(options(file));
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QCOMPARE(result.importedArticles, 2);
    QCOMPARE(result.newArticles, 1);
    QCOMPARE(result.updatedArticles, 1);
    QCOMPARE(result.matchcodesUpdated, 2);
    QCOMPARE(count(QStringLiteral("SELECT price_cents FROM datanorm_catalog WHERE supplier_sku='7'")), 120);
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT matchcode FROM datanorm_catalog")).toString(),
             QStringLiteral("ROHR2"));
}

void TestDnImport::replaceKeepsOldCatalogueWhenNothingValid()
{
    const QString good =
        writeDelivery(path(QStringLiteral("G.001")),
                      {QStringLiteral("V 04"), article("1", QStringLiteral("Rohr"), "m", "100"),
                       article("2", QStringLiteral("Muffe"), "Stk", "200")});
    const QString rab = writeDelivery(path(QStringLiteral("G.rab")),
                                      {QStringLiteral("V 04"), QStringLiteral("R;N;RG01;1;1500;Rohre")});
    QVERIFY(import(options(good, QString(), rab)).error.isEmpty());
    const QString bad =
        writeDelivery(path(QStringLiteral("BAD.001")),
                      {QStringLiteral("V 04"), article("1", QStringLiteral("Rohr"), "m", "1,00"),
                       article("3", QString(), "m", "100")});
    const QString newRab = writeDelivery(path(QStringLiteral("BAD.rab")),
                                         {QStringLiteral("V 04"), QStringLiteral("R;N;RG09;1;900;Neu")});
    DnOptions o = options(bad, QString(), newRab);
    o.replaceCatalog = true;
    const DnResult result = import(o);
    QCOMPARE(result.error,
             QStringLiteral("Kein gueltiger Artikelsatz importiert. Der bisherige Lieferantenkatalog "
                            "bleibt erhalten."));
    QCOMPARE(result.invalidRecords, 2);
    QCOMPARE(result.importedArticles, 0);
    QVERIFY(result.csvReportPath.isEmpty());
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM datanorm_catalog")), 2);
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT group_concat(discount_group) FROM "
                                                 "supplier_datanorm_discount_groups"))
                 .toString(),
             QStringLiteral("RG01"));
    QCOMPARE(reportFiles().size(), 1);
}

void TestDnImport::replaceRemovesMissingArticles()
{
    const QString first =
        writeDelivery(path(QStringLiteral("R1.001")),
                      {QStringLiteral("V 04"), article("1", QStringLiteral("Rohr"), "m", "100"),
                       article("2", QStringLiteral("Muffe"), "Stk", "200")});
    QVERIFY(import(options(first)).error.isEmpty());
    DnOptions other = options(first);
    other.supplierId = m_otherSupplier;
    QVERIFY(import(other).error.isEmpty());
    const QString second =
        writeDelivery(path(QStringLiteral("R2.001")),
                      {QStringLiteral("V 04"), article("2", QStringLiteral("Muffe"), "Stk", "210"),
                       article("3", QStringLiteral("Bogen"), "Stk", "300")});
    DnOptions o = options(second);
    o.replaceCatalog = true;
    const DnResult result = import(o);
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QCOMPARE(result.newArticles, 2);
    QVERIFY(csvLines(result.csvReportPath)
                .at(1)
                .startsWith(QLatin1String("\"Katalog ersetzt (Altwerte nicht ermittelt)\";")));
    QCOMPARE(TlTest::scalar(m_db,
                            QStringLiteral("SELECT group_concat(supplier_sku) FROM (SELECT supplier_sku FROM "
                                           "datanorm_catalog WHERE supplier_id=%1 ORDER BY supplier_sku)")
                                .arg(m_supplier))
                 .toString(),
             QStringLiteral("2,3"));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM datanorm_catalog WHERE supplier_id=%1")
                       .arg(m_otherSupplier)),
             2);
}

void TestDnImport::matchcodeOrder()
{
    const QString file = writeDelivery(path(QStringLiteral("M.001")),
                                       {QStringLiteral("V 04"), QStringLiteral("B;N;1;VORHER"),
                                        article("1", QStringLiteral("Rohr"), "m", "100"),
                                        article("2", QStringLiteral("Muffe"), "Stk", "200"), QString(),
                                        QStringLiteral("B;N;2;MUFFE"), QStringLiteral("B;N;1;NACHHER"),
                                        QStringLiteral("B;N;9;FEHLT")});
    DnOptions o = options(file);
    o.replaceCatalog = true;
    const DnResult result = import(o);
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QCOMPARE(result.matchcodesUpdated, 2);
    QCOMPARE(result.otherRecords, 5);
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT group_concat(matchcode) FROM (SELECT matchcode FROM "
                                                 "datanorm_catalog ORDER BY supplier_sku)"))
                 .toString(),
             QStringLiteral("NACHHER,MUFFE"));
}

void TestDnImport::cancelLeavesNothing_data()
{
    QTest::addColumn<QString>("during");
    QTest::newRow("article file") << "001";
    QTest::newRow("long-text file") << "010";
}

void TestDnImport::cancelLeavesNothing()
{
    QFETCH(QString, during);
    const QString old =
        writeDelivery(path(QStringLiteral("OLD.001")),
                      {QStringLiteral("V 04"), article("1", QStringLiteral("Alt"), "m", "100")});
    QVERIFY(import(options(old)).error.isEmpty());
    QDir(dnReportFolder()).removeRecursively();

    DnDeliverySpec spec;
    spec.articles = 25000;
    DnDeliveryFiles files;
    QString error;
    QVERIFY(writeDnDelivery(m_dir.path(), QStringLiteral("CANCEL"), spec, &files, &error));
    const qint64 stopSize =
        QFileInfo(during == QLatin1String("001") ? files.articleFile : files.longTextFile).size();
    std::atomic_bool cancel(false);
    qint64 reports = 0;
    const DnResult result = runDnImportJob(options(files.articleFile, files.longTextFile, files.discountFile),
                                           true, cancel, [&](qint64 done, qint64 total) {
                                               ++reports;
                                               if (total == stopSize && done < total)
                                                   cancel = true;
                                           });
    QVERIFY(result.cancelled);
    QVERIFY(result.error.isEmpty());
    QCOMPARE(result.importedArticles, 0);
    QVERIFY(result.csvReportPath.isEmpty());
    QVERIFY(reports > 1);
    if (during == QLatin1String("001"))
        QVERIFY(result.articleRecords < spec.articles);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM datanorm_catalog")), 1);
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT description FROM datanorm_catalog")).toString(),
             QStringLiteral("Alt"));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM supplier_datanorm_discount_groups")), 0);
    QVERIFY(reportFiles().isEmpty());
}

void TestDnImport::injectedFailureRollsBack_data()
{
    QTest::addColumn<QString>("raise");
    QTest::addColumn<bool>("replace");
    QTest::newRow("abort, fresh catalogue") << "ABORT" << false;
    QTest::newRow("abort, replace") << "ABORT" << true;
    QTest::newRow("fail") << "FAIL" << false;
    QTest::newRow("rollback") << "ROLLBACK" << false;
}

void TestDnImport::injectedFailureRollsBack()
{
    QFETCH(QString, raise);
    QFETCH(bool, replace);
    const QString old =
        writeDelivery(path(QStringLiteral("KEEP.001")),
                      {QStringLiteral("V 04"), article("X1", QStringLiteral("Alt"), "m", "100")});
    DnOptions keep = options(old);
    keep.supplierId = m_otherSupplier;
    QVERIFY(import(keep).error.isEmpty());
    if (replace)
        QVERIFY(import(options(old)).error.isEmpty());
    QDir(dnReportFolder()).removeRecursively();
    const qint64 before = count(QStringLiteral("SELECT COUNT(*) FROM datanorm_catalog"));

    DnDeliverySpec spec;
    spec.articles = 300;
    DnDeliveryFiles files;
    QString error;
    QVERIFY(writeDnDelivery(m_dir.path(), QStringLiteral("FAIL"), spec, &files, &error));
    const DnGeneratedArticle victim = dnGeneratedArticle(spec, 200);
    QSqlQuery trigger(m_db);
    QVERIFY2(
        trigger.exec(QStringLiteral("CREATE TRIGGER tst_fail BEFORE INSERT ON datanorm_catalog WHEN "
                                    "NEW.supplier_sku='%1' BEGIN SELECT RAISE(%2,'Testfehler Artikel'); END")
                         .arg(victim.sku, raise)),
        qPrintable(trigger.lastError().text()));
    DnOptions o = options(files.articleFile, files.longTextFile, files.discountFile);
    o.replaceCatalog = replace;
    const DnResult result = import(o);
    // Header line, then an A and a B record per article.
    QVERIFY2(result.error.startsWith(QStringLiteral("Zeile %1: ").arg(2 + 2 * 200)),
             qPrintable(result.error));
    QVERIFY2(result.error.contains(QLatin1String("Testfehler Artikel")), qPrintable(result.error));
    QCOMPARE(result.importedArticles, 0);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM datanorm_catalog")), before);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM supplier_datanorm_discount_groups")), 0);
    QVERIFY(reportFiles().isEmpty());
}

void TestDnImport::messageAndPreviewLimits()
{
    DnDeliverySpec spec;
    spec.articles = 1001;
    spec.invalidEvery = 1;
    spec.longTextEvery = 0;
    spec.discountGroups = 0;
    DnDeliveryFiles files;
    QString error;
    QVERIFY(writeDnDelivery(m_dir.path(), QStringLiteral("LIMITS"), spec, &files, &error));
    const DnResult result = import(options(files.articleFile), false);
    QVERIFY(result.error.isEmpty());
    QCOMPARE(result.articleRecords, 1001);
    QCOMPARE(result.invalidRecords, 1001);
    QCOMPARE(result.messages.size(), 1000);
    QCOMPARE(result.messages.last(),
             QStringLiteral("Zeile %1: Artikelfelder unvollstaendig oder Preisformat nicht erkannt")
                 .arg(2 + 2 * 999));
    QCOMPARE(result.previewRows.size(), 300);
    QVERIFY(!result.previewRows.last().valid);
    QCOMPARE(result.previewRows.last().priceCents, 0);
}

void TestDnImport::lineLimit()
{
    const QByteArray start = "A;N;LANG;00;Rohr;;1;0;m;100;RG01;;";
    QByteArray exact = start + QByteArray(int(kDnMaxLineBytes) - start.size() - 2, 'x') + "\r\n";
    QCOMPARE(qint64(exact.size()), kDnMaxLineBytes);
    QByteArray longer = start + QByteArray(int(kDnMaxLineBytes) - start.size() - 1, 'x') + "\r\n";
    const QString file = path(QStringLiteral("LONG.001"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("V 04\r\n" + exact + longer + "A;N;KURZ;00;Muffe;;1;0;Stk;200\r\n");
    out.close();
    const DnResult result = import(options(file), false);
    QVERIFY(result.error.isEmpty());
    QCOMPARE(result.articleRecords, 2);
    QCOMPARE(result.invalidRecords, 1);
    QCOMPARE(result.messages, QStringList(QStringLiteral("Zeile 3: Satz ueber 1 MB, ausgelassen")));
    QCOMPARE(result.previewRows.at(0).sku, QStringLiteral("LANG"));
    QCOMPARE(result.previewRows.at(1).lineNumber, 4);
}

void TestDnImport::longTexts()
{
    const QString file =
        writeDelivery(path(QStringLiteral("LT.001")),
                      {QStringLiteral("V 04"), article("1", QStringLiteral("Rohr"), "m", "100"),
                       article("2", QStringLiteral("Muffe"), "Stk", "200"),
                       article("3", QStringLiteral("Bogen"), "Stk", "300"),
                       article("4", QStringLiteral("Kappe"), "Stk", "400")});
    const QString text = writeDelivery(
        path(QStringLiteral("LT.010")),
        {QStringLiteral("V 04"), QStringLiteral("A;A;1;;;;;;;;;;K1"), QStringLiteral("A;A;2;;;;;;;;;;K1"),
         QStringLiteral("A;A;3;;;;;;;;;;K1"), QStringLiteral("A;A;4;;;;;;;;;;K2"),
         QStringLiteral("T;N;K1;1;1;;Geprüfte Qualität;;;für Trinkwasser"),
         QStringLiteral("T;N;K2;1;1;;Messing"), QStringLiteral("T;N;K3"),
         QStringLiteral("T;N;K1;2;1;;Zweiter Block")});
    DnOptions o = options(file, text);
    o.extraTextField = 6;
    const DnResult preview = import(o, false);
    QCOMPARE(preview.longTextRecords, 3);
    QCOMPARE(preview.invalidRecords, 1);
    QCOMPARE(preview.longTextsAttached, 0);
    const DnResult result = import(o);
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QCOMPARE(result.longTextsAttached, 3 + 1 + 3);
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT description_extra FROM datanorm_catalog WHERE "
                                                 "supplier_sku='1'"))
                 .toString(),
             QStringLiteral("Zusatz\nGeprüfte Qualität\nfür Trinkwasser\nZweiter Block"));
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT description_extra FROM datanorm_catalog WHERE "
                                                 "supplier_sku='4'"))
                 .toString(),
             QStringLiteral("Zusatz\nMessing"));

    // Without the extra-text field the long text stands alone.
    o.extraTextField = 0;
    QVERIFY(import(o).error.isEmpty());
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT description_extra FROM datanorm_catalog WHERE "
                                                 "supplier_sku='4'"))
                 .toString(),
             QStringLiteral("Messing"));
}

void TestDnImport::longTextsThatMatchNothing()
{
    const QString file =
        writeDelivery(path(QStringLiteral("NM.001")),
                      {QStringLiteral("V 04"), article("1", QStringLiteral("Rohr"), "m", "100")});
    const QString linked = writeDelivery(path(QStringLiteral("NM.010")),
                                         {QStringLiteral("V 04"), QStringLiteral("A;A;1;;;;;;;;;;K1"),
                                          QStringLiteral("T;N;K9;1;1;;Ohne Artikel")});
    const DnResult result = import(options(file, linked));
    QCOMPARE(result.error,
             QStringLiteral("Keine Langtexte konnten Artikeln zugeordnet werden. Import wurde zur "
                            "Sicherheit zurueckgesetzt."));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM datanorm_catalog")), 0);
    QVERIFY(reportFiles().isEmpty());

    const QString unlinked = writeDelivery(
        path(QStringLiteral("NL.010")), {QStringLiteral("V 04"), QStringLiteral("T;N;K9;1;1;;Ohne Verweis")});
    const DnResult ok = import(options(file, unlinked));
    QVERIFY2(ok.error.isEmpty(), qPrintable(ok.error));
    QCOMPARE(ok.longTextsAttached, 0);
}

void TestDnImport::selectiveImportWithoutLongTexts()
{
    const QString file =
        writeDelivery(path(QStringLiteral("SEL.001")),
                      {QStringLiteral("V 04"), article("1", QStringLiteral("Rohr"), "m", "100"),
                       QStringLiteral("B;N;1;ROHR"), article("2", QStringLiteral("Muffe"), "Stk", "200"),
                       QStringLiteral("B;N;2;MUFFE")});
    const QString text = writeDelivery(path(QStringLiteral("SEL.010")),
                                       {QStringLiteral("V 04"), QStringLiteral("A;A;1;;;;;;;;;;K1"),
                                        QStringLiteral("T;N;K1;1;1;;Nur für Rohr")});
    const QString rab = writeDelivery(path(QStringLiteral("SEL.rab")),
                                      {QStringLiteral("V 04"), QStringLiteral("R;N;RG01;1;1500;Rohre")});
    DnOptions o = options(file, text, rab);
    o.selectiveImport = true;
    o.chosenSkus = {QStringLiteral("2")};
    // Article 2 has no long text while article 1 has one: that is no reason to refuse the import.
    const DnResult result = import(o);
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QCOMPARE(result.importedArticles, 1);
    QCOMPARE(result.articleRecords, 2);
    QCOMPARE(result.matchcodesUpdated, 1);
    QCOMPARE(result.longTextsAttached, 0);
    QCOMPARE(result.discountRecords, 0);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM datanorm_catalog")), 1);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM supplier_datanorm_discount_groups")), 0);

    o.chosenSkus = {QStringLiteral("1")};
    const DnResult withText = import(o);
    QVERIFY2(withText.error.isEmpty(), qPrintable(withText.error));
    QCOMPARE(withText.longTextsAttached, 1);
}

void TestDnImport::updateWithoutLongTextFileKeepsTexts()
{
    DnDeliverySpec spec;
    spec.articles = 20;
    DnDeliveryFiles files;
    QString error;
    QVERIFY(writeDnDelivery(m_dir.path(), QStringLiteral("KEEPLT"), spec, &files, &error));
    QVERIFY(import(options(files.articleFile, files.longTextFile)).error.isEmpty());
    const QString expected = dnGeneratedLongText(dnGeneratedArticle(spec, 5).textKey);
    const QString sku = dnGeneratedArticle(spec, 5).sku;
    auto extra = [&] {
        return TlTest::scalar(m_db, QStringLiteral("SELECT description_extra FROM datanorm_catalog WHERE "
                                                   "supplier_sku='%1'")
                                        .arg(sku))
            .toString();
    };
    QCOMPARE(extra(), expected);

    const DnResult update = import(options(files.articleFile));
    QVERIFY2(update.error.isEmpty(), qPrintable(update.error));
    QCOMPARE(update.unchangedArticles, 20);
    QCOMPARE(extra(), expected);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM datanorm_catalog WHERE description_extra=''")), 0);

    // With the extra-text field on, the run's own text replaces what was there.
    DnOptions withField = options(files.articleFile);
    withField.extraTextField = 6;
    QVERIFY(import(withField).error.isEmpty());
    QCOMPARE(extra(), dnGeneratedArticle(spec, 5).shortText2);
}

void TestDnImport::discountGroups()
{
    const QString file =
        writeDelivery(path(QStringLiteral("RB.001")),
                      {QStringLiteral("V 04"), article("1", QStringLiteral("Rohr"), "m", "100")});
    const QString first = writeDelivery(path(QStringLiteral("RB1.rab")),
                                        {QStringLiteral("V 04"), QStringLiteral("R;N;RG01;1;1500;Rohre"),
                                         QStringLiteral("R;N;RG02;1;0;Ohne Rabatt")});
    QVERIFY(import(options(file, QString(), first)).error.isEmpty());
    const QString second = writeDelivery(
        path(QStringLiteral("RB2.rab")),
        {QStringLiteral("V 04"), QStringLiteral("K;N;Kopf"), QStringLiteral("R;N;RG01;1;1750;Rohre hart"),
         QStringLiteral("R;N;RG03;1;10001;zu hoch"), QStringLiteral("R;N;RG04;1;-5;negativ"),
         QStringLiteral("R;N;RG05;1;10000;voll")});
    const DnResult update = import(options(file, QString(), second));
    QVERIFY2(update.error.isEmpty(), qPrintable(update.error));
    QCOMPARE(update.discountRecords, 2);
    QCOMPARE(update.discountGroupsWritten, 2);
    QCOMPARE(update.invalidRecords, 2);
    QCOMPARE(TlTest::scalar(
                 m_db, QStringLiteral("SELECT group_concat(discount_group || '=' || discount_bp || '/' || "
                                      "source_file) FROM (SELECT * FROM supplier_datanorm_discount_groups "
                                      "ORDER BY discount_group)"))
                 .toString(),
             QStringLiteral("RG01=1750/RB2.rab,RG02=0/RB1.rab,RG05=10000/RB2.rab"));
    DnOptions replace = options(file, QString(), second);
    replace.replaceCatalog = true;
    QVERIFY(import(replace).error.isEmpty());
    QCOMPARE(
        TlTest::scalar(m_db, QStringLiteral("SELECT group_concat(discount_group) FROM (SELECT * FROM "
                                            "supplier_datanorm_discount_groups ORDER BY discount_group)"))
            .toString(),
        QStringLiteral("RG01,RG05"));
}

void TestDnImport::pickerFindsImportedArticles()
{
    DnDeliverySpec spec;
    spec.articles = 40;
    DnDeliveryFiles files;
    QString error;
    QVERIFY(writeDnDelivery(m_dir.path(), QStringLiteral("PICK"), spec, &files, &error));
    QVERIFY(import(options(files.articleFile, files.longTextFile, files.discountFile)).error.isEmpty());
    const DnGeneratedArticle a = dnGeneratedArticle(spec, 9);
    ArticleSearchResult found;
    QVERIFY(findArticles(m_db, a.sku, ArticleSource::Catalogue, 0, &found));
    QCOMPARE(found.hits.size(), 1);
    QCOMPARE(found.hits.at(0).description,
             a.description + QLatin1Char('\n') + dnGeneratedLongText(a.textKey));
    QCOMPARE(found.hits.at(0).sourceLabel, QStringLiteral("Elektro Großhandel"));
    // Umlauts of the code page 850 file arrive as such.
    QVERIFY(count(QStringLiteral(
                "SELECT COUNT(*) FROM datanorm_catalog WHERE description LIKE 'Heizkörperventil%'")) > 0);
}

TL_TEST_MAIN(TestDnImport)
#include "tst_dn_import.moc"
