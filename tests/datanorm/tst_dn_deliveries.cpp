// Deliveries as they arrive over the years: update series with long texts, damaged files, files
// that are no files, versions and code pages the user did not say.

#include "bench/dn_delivery.h"
#include "bench/dn_import_bench.h"
#include "core/prompt.h"
#include "datanorm/dn_compare_job.h"
#include "datanorm/dn_file_reading.h"
#include "datanorm/dn_import_job.h"
#include "datanorm/ui/dn_article_picker.h"
#include "datanorm/ui/dn_catalog_manager.h"
#include "masterdata/item_picker.h"
#include "tests/support/pipe_release.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

const QString kHeader = QStringLiteral("V 010125 Katalog 04EUR");

// Ends each line with CRLF, the last one too. A test that needs an unfinished last line or raw
// bytes appends them to the result itself.
QByteArray crlfLines(const QStringList &lines, int codePage = 2)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += encodeDnText(line, codePage) + "\r\n";
    return bytes;
}

// Truncates, so data rows can reuse one file name without leftovers of a longer file. A failed or
// short write ends the program, because QVERIFY in a helper would only leave the helper and let
// the test go on. Returning the path lets calls be nested in argument lists.
QString writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The price goes in as text, so a test can also pass an unreadable one such as "12,5x". "Zusatz"
// is the sixth field counted from one; updateSeriesKeepsEachLongTextOnce relies on that position.
QString article(const QString &sku, const QString &description, const QString &price = QStringLiteral("100"))
{
    return QStringLiteral("A;N;%1;00;%2;Zusatz;1;0;Stk;%3;RG01;PG1;").arg(sku, description, price);
}

} // namespace

// The tests share one database, one supplier and one temporary folder. Catalogue and imported
// discount groups are emptied before each run, but files stay in the folder, so a name that is
// used again must be rewritten.
class TestDnDeliveries : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void updateSeriesKeepsEachLongTextOnce();
    void discountLineCap();
    void cutLastLine_data();
    void cutLastLine();
    void cutLastLineInTextAndDiscountFiles();
    void pipeRefusedAtOnce();
    void pipeRefusedWhenChosen();
    void datanorm5Header_data();
    void datanorm5Header();
    void utf8Detection_data();
    void utf8Detection();
    void utf8DeliveryReadRightByDefault();

private:
    DnOptions options(const QString &articleFile, const QString &longTextFile = QString(),
                      const QString &discountFile = QString()) const;
    DnResult run(const DnOptions &options, bool write = true);
    QString extra(const QString &sku);
    QString path(const QString &name) const { return QDir(m_dir.path()).filePath(name); }

    QTemporaryDir m_dir;
    QSqlDatabase m_db;
    int m_supplier = 0;
};

// Makes the one supplier under which every import here files its articles. Its id is read from the
// same query right after the insert.
void TestDnDeliveries::initTestCase()
{
    QString error;
    m_db = TlTest::openBootstrappedDatabase(QStringLiteral("dn.sqlite"), &error);
    QVERIFY2(m_db.isOpen(), qPrintable(error));
    QSqlQuery query(m_db);
    QVERIFY(query.exec(QStringLiteral("INSERT INTO business_partners(name,supplier_number,is_customer,"
                                      "is_supplier) VALUES('Elektro Großhandel','L-1000',0,1)")));
    m_supplier = query.lastInsertId().toInt();
}

// Qt Test calls this before each test function and before each data row. Without the two deletes,
// articles of the previous row would show up in the exact catalogue contents that cutLastLine
// compares.
void TestDnDeliveries::init()
{
    TlTest::resetPrompts();
    QSqlQuery query(m_db);
    QVERIFY(query.exec(QStringLiteral("DELETE FROM datanorm_catalog")));
    QVERIFY(query.exec(QStringLiteral("DELETE FROM supplier_datanorm_discount_groups")));
}

// Starts from the presets and fills in only files, database and supplier, so a test changes just
// the option it is about. The database is passed on by its name, not as the open connection.
DnOptions TestDnDeliveries::options(const QString &articleFile, const QString &longTextFile,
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

// Runs the job to its end within the call, with a cancel flag that stays false. With write false
// the tests use the result as a preview; several tests run both ways and expect the same messages.
DnResult TestDnDeliveries::run(const DnOptions &options, bool write)
{
    std::atomic_bool cancel(false);
    return runDnImportJob(options, write, cancel, {});
}

// Returns "<fehlt>" when there is no such article, so a missing row can be told from an article
// whose extra text is empty. The number alone is enough as key, since the catalogue here has only
// one supplier.
QString TestDnDeliveries::extra(const QString &sku)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT description_extra FROM datanorm_catalog WHERE supplier_sku=?"));
    query.addBindValue(sku);
    return query.exec() && query.next() ? query.value(0).toString() : QStringLiteral("<fehlt>");
}

// Imports four deliveries in a row and checks the stored texts after each. An article that is
// written again must not get its long text a second time, and one that is not written must keep
// the text it had.
void TestDnDeliveries::updateSeriesKeepsEachLongTextOnce()
{
    // The same long-text file comes with every delivery, as wholesalers send it.
    const QString texts = writeBytes(
        path(QStringLiteral("SERIE.010")),
        crlfLines({kHeader, QStringLiteral("A;A;1;;;;;;;;;;K1"), QStringLiteral("A;A;2;;;;;;;;;;K2"),
                   QStringLiteral("A;A;3;;;;;;;;;;K3"), QStringLiteral("A;A;4;;;;;;;;;;K4"),
                   QStringLiteral("T;N;K1;1;1;;Langtext eins"), QStringLiteral("T;N;K2;1;1;;Langtext zwei"),
                   QStringLiteral("T;N;K3;1;1;;Langtext drei"),
                   QStringLiteral("T;N;K4;1;1;;Langtext vier")}));
    // The full delivery with four valid articles; the steps below use it before and after the
    // partial one.
    const QStringList all{kHeader, article("1", "Rohr"), article("2", "Muffe"), article("3", "Bogen"),
                          article("4", "Kappe")};
    // Article 2 is missing, 3 comes as a deletion record, 4 has an unreadable price.
    const QStringList partial{kHeader, article("1", "Rohr", "150"), QStringLiteral("A;L;3;00;Bogen"),
                              article("4", "Kappe", "12,5x")};
    // The number written is expected twice: as imported articles and as long texts attached,
    // because a text is attached only along with its article.
    struct Step
    {
        QStringList articles;
        qint64 written;
    };
    // The second full delivery would show a text being appended again. The partial one writes just
    // article 1 with its new price, and the last one checks that articles 2 to 4 do not gain a
    // second copy when they return.
    const Step steps[] = {{all, 4}, {all, 4}, {partial, 1}, {all, 4}};
    // The same four texts hold after every step, also after the partial delivery: the missing
    // article, the deletion record and the unreadable price leave the stored rows as they were.
    const QString expected[] = {
        QStringLiteral("Zusatz\nLangtext eins"), QStringLiteral("Zusatz\nLangtext zwei"),
        QStringLiteral("Zusatz\nLangtext drei"), QStringLiteral("Zusatz\nLangtext vier")};
    int number = 0;
    for (const Step &step : steps) {
        DnOptions o = options(
            writeBytes(path(QStringLiteral("SERIE%1.001").arg(number++)), crlfLines(step.articles)), texts);
        // Picks the sixth field of the article record, "Zusatz", which then stands before the long
        // text in description_extra.
        o.extraTextField = 6;
        const DnResult result = run(o);
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(result.importedArticles, step.written);
        QCOMPARE(result.longTextsAttached, step.written);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(extra(QString::number(i + 1)), expected[i]);
    }

    // The item picker hands the document line exactly one copy.
    ArticleSearchResult found;
    QVERIFY(findArticles(m_db, QStringLiteral("Muffe"), ArticleSource::Catalogue, 0, &found));
    QCOMPARE(found.hits.size(), 1);
    // Short text, extra field and long text are joined by line breaks, so a doubled long text
    // would show here as a fourth line.
    QCOMPARE(found.hits.at(0).description, QStringLiteral("Muffe\nZusatz\nLangtext zwei"));
}

// A discount record that is too long is skipped and reported, and reading goes on with the next
// line, both in the preview and when writing.
void TestDnDeliveries::discountLineCap()
{
    const QString file =
        writeBytes(path(QStringLiteral("RC.001")), crlfLines({kHeader, article("1", "Rohr")}));
    QByteArray rab = crlfLines({kHeader, QStringLiteral("R;N;RG01;1;1500;Rohre")});
    // Two MiB of description put this record well above the limit of 1 MB that the message names.
    rab += "R;N;RG02;1;1000;" + QByteArray(2 * 1048576, 'x') + "\r\n";
    rab += crlfLines({QStringLiteral("R;N;RG03;1;500;Kappen")});
    const QString discounts = writeBytes(path(QStringLiteral("RC.rab")), rab);

    for (const bool write : {false, true}) {
        const DnResult result = run(options(file, QString(), discounts), write);
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        // RG01 and RG03 count. The header does not, and the skipped RG02 is counted as invalid
        // instead.
        QCOMPARE(result.discountRecords, 2);
        QCOMPARE(result.invalidRecords, 1);
        QCOMPARE(result.messages, QStringList(QStringLiteral("Zeile 3: Satz ueber 1 MB, ausgelassen")));
    }
    // The longest description is "Kappen" with 6 characters. A larger number would mean that part
    // of the skipped record had been stored.
    QCOMPARE(
        TlTest::scalar(m_db, QStringLiteral("SELECT group_concat(discount_group) || '/' || "
                                            "max(length(description)) FROM (SELECT * FROM "
                                            "supplier_datanorm_discount_groups ORDER BY discount_group)"))
            .toString(),
        QStringLiteral("RG01,RG03/6"));
}

// The tail is added as raw bytes after four whole lines. The stored column lists
// "number:price:matchcode" of each article, in order of number.
void TestDnDeliveries::cutLastLine_data()
{
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("stored");

    const QString cut = QStringLiteral("Zeile 5: Letzte Zeile unvollständig – Datei abgeschnitten?");
    // The example of a file cut inside the price: 1234576 would have become 1,23 €.
    QTest::newRow("article cut in its price") << QByteArray("A;N;3;00;Bogen;Zusatz;1;0;Stk;123")
                                              << QStringList(cut) << QStringLiteral("1:100:ROHR 2:200:");
    // Only the line end is missing here; the record runs to its closing semicolon and so is taken
    // with its full price. The matchcode stays empty because no B record follows.
    QTest::newRow("complete article without line end")
        << QByteArray("A;N;3;00;Bogen;Zusatz;1;0;Stk;1234576;RG01;PG1;") << QStringList()
        << QStringLiteral("1:100:ROHR 2:200: 3:1234576:");
    QTest::newRow("complete matchcode without line end")
        << QByteArray("B;N;2;MUFFE;;;;;;;;;;;;;") << QStringList()
        << QStringLiteral("1:100:ROHR 2:200:MUFFE");
    // The cut "MUF" is not stored as a matchcode. Article 2 itself came on a whole line before, so
    // it stays with price 200 and an empty matchcode.
    QTest::newRow("matchcode cut") << QByteArray("B;N;2;MUF") << QStringList(cut)
                                   << QStringLiteral("1:100:ROHR 2:200:");
}

// Runs each tail through preview, import and compare, which must agree on whether the last record
// is usable.
void TestDnDeliveries::cutLastLine()
{
    QFETCH(QByteArray, tail);
    QFETCH(QStringList, messages);
    QFETCH(QString, stored);

    const QByteArray head =
        crlfLines({kHeader, article("1", "Rohr"), QStringLiteral("B;N;1;ROHR;;;;;;;;;;;;;"),
                   article("2", "Muffe", "200")});
    const QString file = writeBytes(path(QStringLiteral("CUT.001")), head + tail);
    const DnResult preview = run(options(file), false);
    QCOMPARE(preview.messages, messages);
    // One message goes with one invalid record; a complete tail gives none of either.
    QCOMPARE(preview.invalidRecords, qint64(messages.size()));
    // Only article records make preview rows. A cut article still gets its row, the third, but
    // marked as not valid; a matchcode record adds no row.
    if (tail.startsWith("A;")) {
        QCOMPARE(preview.previewRows.size(), 3);
        QCOMPARE(preview.previewRows.last().valid, messages.isEmpty());
    }

    const DnResult result = run(options(file));
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QCOMPARE(result.messages, messages);
    // In SQLite a NULL makes the whole joined text NULL, and group_concat leaves NULLs out. The
    // expected "2:200:" therefore also shows that a missing matchcode is stored as empty text.
    QCOMPARE(
        TlTest::scalar(m_db, QStringLiteral("SELECT group_concat(supplier_sku || ':' || price_cents || ':' "
                                            "|| matchcode, ' ') FROM (SELECT * FROM datanorm_catalog ORDER "
                                            "BY supplier_sku)"))
            .toString(),
        stored);

    // The compare of an update sees the cut record as invalid, so it cannot be applied.
    DnChangeOptions change;
    change.databaseName = m_db.databaseName();
    change.articleFile = file;
    change.supplierId = m_supplier;
    std::atomic_bool cancel(false);
    const DnCompareResult compared = compareDnFiles(change, cancel, {});
    QVERIFY2(compared.error.isEmpty(), qPrintable(compared.error));
    // Only articles are counted here, so the cut matchcode record gives 0 although it has a
    // message.
    QCOMPARE(compared.invalidArticles, qint64(tail.startsWith("A;") && !messages.isEmpty() ? 1 : 0));
}

// Cuts the last line of the long-text file and of the discount file in one import. Each cut record
// is dropped whole and the rest of the delivery goes in.
void TestDnDeliveries::cutLastLineInTextAndDiscountFiles()
{
    const QString file = writeBytes(path(QStringLiteral("CT.001")),
                                    crlfLines({kHeader, article("1", "Rohr"), article("2", "Muffe")}));
    const QString texts = writeBytes(
        path(QStringLiteral("CT.010")),
        crlfLines({kHeader, QStringLiteral("A;A;1;;;;;;;;;;K1"), QStringLiteral("A;A;2;;;;;;;;;;K2"),
                   QStringLiteral("T;N;K1;1;1;;Erste Zeile;2;1;Zweite Zeile")}) +
            "T;N;K2;1;1;;Messi");
    const QString discounts =
        writeBytes(path(QStringLiteral("CT.rab")),
                   crlfLines({kHeader, QStringLiteral("R;N;RG01;1;1500;Rohre;")}) + "R;N;RG02;1;2500;Fitt");
    const DnResult result = run(options(file, texts, discounts));
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QCOMPARE(result.messages,
             (QStringList{QStringLiteral("Zeile 5: Letzte Zeile unvollständig – Datei abgeschnitten?"),
                          QStringLiteral("Zeile 3: Letzte Zeile unvollständig – Datei abgeschnitten?")}));
    // "Zusatz" is absent because the preset for the extra field is left alone here, unlike in the
    // update series.
    QCOMPARE(extra(QStringLiteral("1")), QStringLiteral("Erste Zeile\nZweite Zeile"));
    // Empty and not "<fehlt>": article 2 is imported, just without its cut text.
    QCOMPARE(extra(QStringLiteral("2")), QString());
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT group_concat(discount_group) FROM "
                                                 "supplier_datanorm_discount_groups"))
                 .toString(),
             QStringLiteral("RG01"));
}

// Opening a pipe for reading blocks until someone opens it for writing, so each way of reading a
// file has to refuse it beforehand. The results are gathered first and compared only after the
// release has reported success.
void TestDnDeliveries::pipeRefusedAtOnce()
{
    const QString fifo = path(QStringLiteral("x.001"));
    QVERIFY(TlTest::makePipe(fifo));
    const QString refusal = QStringLiteral(
        "„x.001“ ist keine gewöhnliche Datei (etwa eine Pipe oder ein Gerät) und wird nicht gelesen.");

    TlTest::PipeRelease guard(fifo);
    // Starts as true, so the file check has to clear it itself.
    bool accepted = true;
    const QStringList messages = checkDnFileSet(fifo, QString(), QString(), accepted);
    const DnResult preview = run(options(fifo), false);
    DnChangeOptions change;
    change.databaseName = m_db.databaseName();
    change.articleFile = fifo;
    change.supplierId = m_supplier;
    std::atomic_bool cancel(false);
    const DnCompareResult compared = compareDnFiles(change, cancel, {});
    QString hashError;
    const QByteArray hash = dnFileSha256(fifo, &hashError);
    const int codePage = dnFileCodePage(fifo, DnCp850);
    QVERIFY(guard.release());
    QVERIFY(!accepted);
    // The file check, the import and the compare put the file name in front of the refusal; the
    // checksum gives the bare refusal.
    QCOMPARE(messages, QStringList(QStringLiteral("x.001: ") + refusal));
    QCOMPARE(preview.error, messages.first());
    QCOMPARE(compared.error, messages.first());
    QVERIFY(hash.isEmpty());
    QCOMPARE(hashError, refusal);
    // The detection has no error to return, so a file it will not read gives back the code page
    // that was passed in.
    QCOMPARE(codePage, int(DnCp850));
    QFile::remove(fifo);
}

// The same refusal reached through the button of the catalogue manager, where it has to appear as
// a warning and leave no file chosen.
void TestDnDeliveries::pipeRefusedWhenChosen()
{
    const QString fifo = path(QStringLiteral("gewaehlt.001"));
    QVERIFY(TlTest::makePipe(fifo));
    DnCatalogManager manager(m_db);
    QPushButton *choose = TlTest::buttonByText(&manager, QStringLiteral("DATANORM-Dateien auswaehlen …"));
    QVERIFY(choose);
    // Has to be queued before the click, since the click runs its handler at once and that takes
    // the answer as the chosen file.
    TlPrompt::queueAnswer(QStringList{fifo});
    TlTest::PipeRelease guard(fifo);
    QTest::mouseClick(choose, Qt::LeftButton);
    QVERIFY(guard.release());
    QVERIFY2(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("nicht unterstuetzt"),
                              QStringLiteral("gewaehlt.001: „gewaehlt.001“ ist keine gewöhnliche Datei")),
             qPrintable(TlTest::shownPrompts().join(QLatin1Char('\n'))));
    QVERIFY(manager.articleFile().isEmpty());
    QFile::remove(fifo);
}

// Two spellings of the version field: three digits, and two digits with blanks around the fields.
// Both must be read as version 5.
void TestDnDeliveries::datanorm5Header_data()
{
    QTest::addColumn<QString>("header");
    QTest::newRow("V;050") << QStringLiteral("V;050;A;20251014;EUR;Firma Artikeldaten;;;;;;;;;;");
    QTest::newRow("V;05 with blanks") << QStringLiteral("V ; 05 ;A;20251014;EUR;Firma");
}

void TestDnDeliveries::datanorm5Header()
{
    QFETCH(QString, header);
    const QString file = writeBytes(
        path(QStringLiteral("D5.001")),
        crlfLines({header, QStringLiteral("A;N;ART-1;Artikel;;PCE;1;1;10000;001;;;;;;;;;;;0;;0;;;;;;;")}));
    const DnVersionCheck check = checkDnFileVersion(file, QStringLiteral("Artikel"));
    QVERIFY(!check.accepted);
    QCOMPARE(check.version, 5);
    const QString message =
        QStringLiteral("D5.001: DATANORM 5 wird nicht unterstützt; bitte eine DATANORM-4-Lieferung wählen.");
    QCOMPARE(check.message, message);
    // The import stops with the very text of the version check, so the user reads the same
    // sentence whichever way the file is met.
    QCOMPARE(run(options(file), false).error, message);
}

// Text counts as UTF-8 when it has at least one multi-byte sequence and no malformed one. Plain
// ASCII gives false, which does no harm because its bytes mean the same in code page 850.
void TestDnDeliveries::utf8Detection_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8");
    QTest::newRow("ASCII only") << QByteArray("A;N;1;00;Rohr\r\n") << false;
    QTest::newRow("umlaut in UTF-8") << QByteArray("A;N;1;00;Pultgeh\xc3\xa4use\r\n") << true;
    QTest::newRow("umlaut in code page 850") << QByteArray("A;N;1;00;Pultgeh\x84use\r\n") << false;
    // The literal is split because the "b" after \xe1 would otherwise be read as a further hex
    // digit.
    QTest::newRow("sharp s in code page 850") << QByteArray("Fu\xe1"
                                                            "bodenheizung\r\n")
                                              << false;
    // Two bytes for a character that fits in one are not allowed in UTF-8. The proper umlaut after
    // them does not make up for it.
    QTest::newRow("overlong form") << QByteArray("\xc0\x80 \xc3\xa4") << false;
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80 \xc3\xa4") << false;
    QTest::newRow("four bytes") << QByteArray("Rohr \xf0\x9f\x94\xa7") << true;
    // The first umlaut is whole, but the last byte announces a second one that never comes, so the
    // text as a whole is refused.
    QTest::newRow("sequence cut at the end") << QByteArray("Geh\xc3\xa4use \xc3") << false;
}

void TestDnDeliveries::utf8Detection()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8);
    QCOMPARE(isDnUtf8Text(bytes.constData(), bytes.size()), utf8);
    const QString file = writeBytes(path(QStringLiteral("cp.001")), bytes);
    QCOMPARE(dnFileCodePage(file, DnCp850), utf8 ? int(DnUtf8) : int(DnCp850));
    // A code page the user chose stays.
    QCOMPARE(dnFileCodePage(file, DnLatin1), int(DnLatin1));

    // The same bytes with a sequence across the file's 1 MiB reading steps.
    QByteArray large(1048576 - 1, 'x');
    // The fill ends one byte before the step, so the first byte of the row closes the first step
    // and the others open the second. Rows that begin with \xc0 or \xed are split within their
    // sequence.
    large += bytes;
    QCOMPARE(dnFileCodePage(writeBytes(path(QStringLiteral("cp2.001")), large), DnCp850),
             utf8 ? int(DnUtf8) : int(DnCp850));
}

// Sends one generated UTF-8 delivery through preview, import, picker and compare without telling
// any of them its code page.
void TestDnDeliveries::utf8DeliveryReadRightByDefault()
{
    DnDeliverySpec spec;
    spec.articles = 64;
    spec.codePage = DnUtf8;
    DnDeliveryFiles files;
    QString error;
    QVERIFY2(writeDnDelivery(m_dir.path(), QStringLiteral("UTF8"), spec, &files, &error), qPrintable(error));
    const DnOptions o = options(files.articleFile, files.longTextFile, files.discountFile);
    // The options still say code page 850, so correct umlauts further down can only come from the
    // detection.
    QCOMPARE(o.codePage, int(DnCp850));

    const DnResult preview = run(o, false);
    QVERIFY2(preview.error.isEmpty(), qPrintable(preview.error));
    for (const DnPreviewRow &row : preview.previewRows)
        QCOMPARE(row.description, dnGeneratedArticle(spec, row.lineNumber / 2 - 1).description);

    const DnResult result = run(o);
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QCOMPARE(result.importedArticles, spec.articles);
    QSqlQuery query(m_db);
    QVERIFY(query.exec(
        QStringLiteral("SELECT supplier_sku,description,description_extra FROM datanorm_catalog")));
    // The loop also ends when the rows run out, so the count afterwards is what shows that 64
    // articles were really compared.
    int checked = 0;
    for (qint64 i = 0; i < spec.articles && query.next(); ++i, ++checked) {
        const QString sku = query.value(0).toString();
        // The rows come in no fixed order, so the index is taken from the number: 100000 is
        // article 0 and 100063 is article 63.
        const DnGeneratedArticle a = dnGeneratedArticle(spec, sku.toLongLong() - 100000);
        QCOMPARE(query.value(1).toString(), a.description);
        QCOMPARE(query.value(2).toString(), dnGeneratedLongText(a.textKey));
    }
    QCOMPARE(checked, int(spec.articles));
    // Makes sure the generated texts contain an umlaut at all; with plain ASCII the comparisons
    // above would pass in any code page.
    QVERIFY(
        TlTest::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM datanorm_catalog WHERE description LIKE "
                                            "'Heizkörperventil%'"))
            .toInt() > 0);

    // The single-article picker shows the same texts, so a chosen number is the imported one.
    DnArticlePicker picker(nullptr, files.articleFile, DnPickerReading{}, {});
    picker.loadDnArticlePage();
    QCOMPARE(picker.table->item(4, 2)->text(), dnGeneratedArticle(spec, 4).description);

    // The compare of the same delivery reads it alike: nothing looks changed.
    DnChangeOptions change;
    change.databaseName = m_db.databaseName();
    change.articleFile = files.articleFile;
    change.discountFile = files.discountFile;
    change.supplierId = m_supplier;
    std::atomic_bool cancel(false);
    const DnCompareResult compared = compareDnFiles(change, cancel, {});
    QVERIFY2(compared.error.isEmpty(), qPrintable(compared.error));
    // Texts read in another code page than at import would differ from the stored ones and make
    // articles look changed.
    QCOMPARE(compared.changedArticles, 0);
    QCOMPARE(compared.unchangedArticles, spec.articles);
    QCOMPARE(compared.changedDiscountGroups, 0);
}

TL_TEST_MAIN(TestDnDeliveries)
#include "tst_dn_deliveries.moc"
