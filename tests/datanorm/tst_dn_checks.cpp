/*
 * Runs the DATANORM checks against a bootstrapped SQLite database and compares their reports,
 * table cells, labels, prompts and saved files with exact expected values. Three suppliers are
 * created once: one filled by an import run plus a few hand-written rows, one without articles,
 * and one that is emptied before each test and refilled by it. Dialogs are driven through
 * TlPrompt: a test installs a handler that reads widgets and clicks buttons, or queues an answer,
 * and then looks at the recorded prompts. The two larger windows are built directly and read
 * through their member widgets. All tests share the one database, so the first two suppliers must
 * stay as the setup left them.
 */
#include "bench/dn_delivery.h"
#include "bench/dn_import_bench.h"
#include "core/prompt.h"
#include "datanorm/dn_catalog_check.h"
#include "datanorm/dn_import_job.h"
#include "datanorm/dn_price_check.h"
#include "datanorm/ui/dn_catalog_check_dialog.h"
#include "datanorm/ui/dn_check_details.h"
#include "datanorm/ui/dn_price_check_dialog.h"
#include "datanorm/ui/dn_price_discount_check.h"
#include "datanorm/ui/dn_unit_group_check.h"
#include "tests/datanorm/dn_test_fixture.h"
#include "tests/support/test_env.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>

#include <atomic>

namespace {

using DnTestFixture::exec;

using DnTestFixture::addSupplier;

// One catalogue row for addRow. Tests fill it by position in braces, so the order of the fields
// matters, and a field left out at the end keeps its default.
struct Row
{
    QString sku;
    QVariant priceCents; // invalid: NULL
    QString discountGroup;
    // An explicit QString() replaces the default with a null string, which addRow stores as ''.
    // Leaving the field out gives "Stk".
    QString unit = QStringLiteral("Stk");
    // A semicolon-separated record whose seventh field is "1" and eighth is "0". The checks that
    // read raw fields depend on these positions, so a test that needs another price basis passes
    // its own record. The article number in it is a fixed "X", whatever the sku.
    QString rawRecord = QStringLiteral("A;N;X;00;Text;;1;0;Stk;100;RG;PG;");
    QString description = QStringLiteral("Artikel");
    QString groupCode;
};

// Inserts one article with the fixed price group PG1 and source file T.001, both of which show up
// again in expected texts. The raw price is the digits of the cents, so 1999 is stored as "1999"
// and as 1999.
void addRow(QSqlDatabase db, int supplierId, const Row &r)
{
    // Qt binds a null QString as SQL NULL, and COALESCE turns it into '' for unit, discount group,
    // raw record and group code. Description has no such fallback. A missing price becomes a typed
    // NULL in price_cents beside the unreadable text "12,5x", which priceBasisSample later expects
    // in a tooltip.
    exec(db,
         QStringLiteral(
             "INSERT INTO datanorm_catalog(supplier_id,supplier_sku,description,unit,raw_price,price_cents,"
             "discount_group_raw,raw_record,group_code,price_group_raw,source_file) "
             "VALUES(?,?,?,COALESCE(?,''),?,?,COALESCE(?,''),COALESCE(?,''),COALESCE(?,''),'PG1','T.001')"),
         {supplierId, r.sku, r.description, r.unit,
          r.priceCents.isValid() ? r.priceCents.toString() : QStringLiteral("12,5x"),
          r.priceCents.isValid() ? r.priceCents : QVariant(QMetaType(QMetaType::LongLong)), r.discountGroup,
          r.rawRecord, r.groupCode});
}

// Stores a hand-kept discount in basis points, so 1000 means 10,00 %. The code is written as
// given, blanks included, because the lookups are tested with padded codes.
void addManual(QSqlDatabase db, int supplierId, const QString &code, int bp)
{
    exec(db,
         QStringLiteral(
             "INSERT INTO supplier_discount_groups(supplier_id,discount_group,discount_bp) VALUES(?,?,?)"),
         {supplierId, code, bp});
}

// Same unit as addManual, but in the table for rates from the supplier's DATANORM.RAB. With both
// rows present for one code the manual one wins.
void addRab(QSqlDatabase db, int supplierId, const QString &code, int bp)
{
    exec(db,
         QStringLiteral(
             "INSERT INTO supplier_datanorm_discount_groups(supplier_id,discount_group,discount_bp) "
             "VALUES(?,?,?)"),
         {supplierId, code, bp});
}

// Reads one row as text. A cell without an item yields an empty string, so it compares equal to a
// cell whose item is empty.
QStringList tableRow(const QTableWidget *table, int row)
{
    QStringList cells;
    for (int column = 0; column < table->columnCount(); ++column)
        cells << (table->item(row, column) ? table->item(row, column)->text() : QString());
    return cells;
}

// Reads one column from top to bottom, mostly to check order. Unlike tableRow it dereferences each
// item directly, so the column must have an item in every row.
QStringList columnTexts(const QTableWidget *table, int column)
{
    QStringList cells;
    for (int row = 0; row < table->rowCount(); ++row)
        cells << table->item(row, column)->text();
    return cells;
}

// A supplier box like the catalogue manager's, with the given supplier chosen.
void chooseSupplier(QComboBox &box, int supplierId, const QString &name)
{
    box.addItem(QStringLiteral("Bitte Lieferanten auswaehlen"), -1);
    box.addItem(name, supplierId);
    // With an id of 0 the placeholder stays current, and its data of -1 is what the checks see as
    // "no supplier chosen".
    box.setCurrentIndex(supplierId > 0 ? 1 : 0);
}

// With an empty name findChild matches on the type alone and searches the whole widget tree, so
// this suits dialogs that hold a single widget of that type. The result is null when there is
// none.
template <typename T> T *child(QWidget *root, const QString &name = QString())
{
    return root->findChild<T *>(name);
}

} // namespace

// Qt Test calls initTestCase once, and init before each test function and again before each data
// row of priceCheck. The slots run in the order of their declaration, but none relies on rows left
// by another.
class TestDnChecks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void catalogReportOfGeneratedDelivery();
    void catalogReportEmptySupplierAndGrouping();
    void catalogDialogAndButtons();

    void priceCheck_data();
    void priceCheck();
    void priceCheckReportText();
    void priceCheckDialogSavesReport();

    void unitGroupsOrderedByCount();
    void priceBasisSample();

    void checkDetailsTabs();
    void manualRateRefreshesTabs();
    void checkListExportGuardsCells();

    void checkPageRefusals();
    void checkPagePaging();
    void checkPageRatesAndFilters();

private:
    QSqlDatabase m_db;
    // Holds the generated delivery files and the exported check list. The folder is removed
    // together with the test object.
    QTemporaryDir m_dir;
    // Filled in initTestCase and only read afterwards, because the expected counts of 35 articles
    // and five .rab codes depend on its exact content.
    int m_generated = 0;
    int m_empty = 0;
    // The working supplier: init deletes its articles and both kinds of rates, so a test can use
    // the same article numbers and codes as another.
    int m_mixed = 0;
};

// Builds the database, the three suppliers and the generated catalogue. A failed check here makes
// Qt Test skip all test functions, so they can count on a complete import.
void TestDnChecks::initTestCase()
{
    QString error;
    m_db = TlTest::openBootstrappedDatabase(QStringLiteral("checks.sqlite"), &error);
    QVERIFY2(m_db.isOpen(), qPrintable(error));
    m_generated = addSupplier(m_db, QStringLiteral("Großhandel Nord"));
    m_empty = addSupplier(m_db, QStringLiteral("Leer GmbH"));
    m_mixed = addSupplier(m_db, QStringLiteral("Mischlager"));

    // 30 articles over six codes RG01..RG06, of which the .rab file knows RG01..RG04; every third
    // article has a long text.
    DnDeliverySpec spec;
    // 30 articles spread over 4 + 2 codes give five per code, and a long text on every third
    // article gives 30 / 3 = 10. The report test counts on these numbers.
    spec.articles = 30;
    spec.longTextEvery = 3;
    spec.discountGroups = 4;
    spec.unratedGroups = 2;
    DnDeliveryFiles files;
    QVERIFY2(writeDnDelivery(m_dir.path(), QStringLiteral("CHECK"), spec, &files, &error), qPrintable(error));
    DnOptions options = dnPresetOptions();
    options.articleFile = files.articleFile;
    options.longTextFile = files.longTextFile;
    options.discountFile = files.discountFile;
    options.databaseName = m_db.databaseName();
    options.supplierId = m_generated;
    // Never set to true, so the import runs to its end.
    std::atomic_bool cancel(false);
    const DnResult result = runDnImportJob(options, true, cancel, {});
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    // An empty error text alone doesn't prove that articles arrived, so the count is checked as
    // well.
    QCOMPARE(result.importedArticles, 30);

    // What an import never stores but older catalogues hold: no price, no unit, blank or padded codes.
    addRow(m_db, m_generated, {QStringLiteral("X-NOPRICE1"), QVariant(), QStringLiteral("RG02")});
    addRow(m_db, m_generated, {QStringLiteral("X-NOPRICE2"), QVariant(), QStringLiteral("RG02")});
    // The null code, unit and record are stored as ''. This row counts toward the item groups
    // through WG1 but not toward the articles with a discount code.
    addRow(m_db, m_generated,
           {QStringLiteral("X-NOUNIT"), 100, QString(), QString(), QString(), QStringLiteral("Artikel"),
            QStringLiteral("WG1")});
    // A code made of blanks counts as no code, so of the 35 articles this one and X-NOUNIT drop
    // out and 33 remain with a code.
    addRow(m_db, m_generated, {QStringLiteral("X-BLANK"), 100, QStringLiteral("   "), QStringLiteral("  ")});
    // The code has text, so the article counts as having one, but " RG03 " does not match the rate
    // stored for "RG03" and the article ends up without a rate.
    addRow(m_db, m_generated,
           {QStringLiteral("X-PADDED"), 100, QStringLiteral(" RG03 "), QStringLiteral("Stk"),
            QStringLiteral("A;N;X;00;Text;;1;0;Stk;100;RG;PG;"), QStringLiteral("Artikel"),
            QStringLiteral("WG2")});
    // RG01 also has a rate from the .rab file. The manual entry moves its five articles from the
    // .rab count to the manual count.
    addManual(m_db, m_generated, QStringLiteral("RG01"), 1500);
    // No article uses RG99. It raises the number of .rab codes from four to five and must leave
    // the article counts alone.
    addRab(m_db, m_generated, QStringLiteral("RG99"), 700);
}

// Restores the starting point before each test or data row: no recorded prompts, no dialog handler
// and an empty working supplier.
void TestDnChecks::init()
{
    TlTest::resetPrompts();
    // The handlers capture local variables of the test by reference. One left installed would
    // write to variables that no longer exist.
    TlPrompt::setDialogHandler({});
    exec(m_db, QStringLiteral("DELETE FROM datanorm_catalog WHERE supplier_id=?"), {m_mixed});
    exec(m_db, QStringLiteral("DELETE FROM supplier_discount_groups WHERE supplier_id=?"), {m_mixed});
    exec(m_db, QStringLiteral("DELETE FROM supplier_datanorm_discount_groups WHERE supplier_id=?"),
         {m_mixed});
}

// Compares the whole report, so wording, order and line breaks are fixed as well. The three rate
// counts must add up to the articles with a code: 11 + 5 + 17 = 33.
void TestDnChecks::catalogReportOfGeneratedDelivery()
{
    QString report;
    QString error;
    QVERIFY2(dnCatalogCheckReport(m_db, m_generated, QStringLiteral("Großhandel Nord"), &report, &error),
             qPrintable(error));
    // 35 articles: 30 imported with matchcodes, 10 of them with a long text; RG05/RG06 (10) and the
    // padded RG03 find no rate; RG01 (5) is manual, RG02..RG04 (15 + 2 without price) come from
    // the .rab file, which lists five groups with the unused RG99.
    const QString expected =
        QStringLiteral("DATANORM-KATALOGPRUEFUNG (nur lesend)\n"
                       "Lieferant: Großhandel Nord\n"
                       "\n"
                       "Artikel insgesamt: 35\n"
                       "Mit Matchcode: 30\n"
                       "Mit gespeichertem Lang-/Zusatztext: 10\n"
                       "Mit Warengruppe: 2\n"
                       "Mit Rabattgruppencode: 33\n"
                       "Artikel ohne passenden Rabattsatz (trotz Gruppencode): 11\n"
                       "Artikel mit manuell gepflegtem Rabattsatz: 5\n"
                       "Artikel mit DATANORM-Rabatt (ohne manuellen Vorrang): 17\n"
                       "Rabattgruppencodes aus DATANORM.RAB: 5\n"
                       "Artikel ohne interpretierbaren Preiswert: 2\n"
                       "\n"
                       "HINWEISE\n"
                       "Die Pruefung zaehlt gespeicherte Daten, nicht saemtliche erwarteten "
                       "Saetze der Quelldateien.\n"
                       "Fehlende Langtexte sind nicht zwingend Fehler: Nicht jeder Artikel "
                       "muss einen haben.\n"
                       "Leere Warengruppen koennen aus einer noch offenen Feldzuordnung "
                       "stammen.\n"
                       "Preisbasis, Preiseinheit und weitere Konditionen sind noch nicht "
                       "abschliessend verifiziert.\n"
                       "Die Pruefung veraendert weder Artikel noch Preise.");
    QCOMPARE(report, expected);
}

// Covers three edge cases: a supplier without articles, a code with blanks around it, and the
// thousands separator in the text.
void TestDnChecks::catalogReportEmptySupplierAndGrouping()
{
    DnCatalogCounts counts;
    QString error;
    // No articles is a valid result and not an error: the call succeeds and fills the counts with
    // zeros.
    QVERIFY(readDnCatalogCounts(m_db, m_empty, &counts, &error));
    const qint64 all[] = {counts.articles,      counts.withMatchcode,    counts.withExtraText,
                          counts.withItemGroup, counts.withDiscountCode, counts.withoutRate,
                          counts.manualRate,    counts.rabRateOnly,      counts.withoutPrice,
                          counts.rabGroups};
    for (qint64 value : all)
        QCOMPARE(value, 0);
    // A padded code finds the rate row that carries the same blanks.
    addRow(m_db, m_mixed, {QStringLiteral("P1"), 100, QStringLiteral(" RG ")});
    // Codes are compared with their blanks, so " RG " in the catalogue meets " RG " in the rate
    // table. Trimming just one side would turn this article into one without a rate, like X-PADDED
    // in the generated catalogue.
    addRab(m_db, m_mixed, QStringLiteral(" RG "), 500);
    QVERIFY(readDnCatalogCounts(m_db, m_mixed, &counts, &error));
    QCOMPARE(counts.withoutRate, 0);
    QCOMPARE(counts.rabRateOnly, 1);

    // The text is built from the counts alone, so a large number can be tested without inserting
    // that many articles. 1234 must appear as 1.234.
    counts.articles = 1234;
    QVERIFY(dnCatalogCheckText(counts, QStringLiteral("X"))
                .contains(QStringLiteral("Artikel insgesamt: 1.234\n")));
}

// Checks the refusal without a supplier, then clicks through the buttons of the catalogue check
// and follows the dialogs they open by the order of the recorded prompts.
void TestDnChecks::catalogDialogAndButtons()
{
    QComboBox none;
    chooseSupplier(none, 0, QString());
    showCatalogCheck(&none, nullptr, m_db);
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{
                 QStringLiteral("information|Katalogpruefung|Bitte zuerst einen Lieferanten auswaehlen.")});

    TlTest::resetPrompts();
    QComboBox box;
    chooseSupplier(box, m_generated, QStringLiteral("Großhandel Nord"));
    QString report;
    // The same handler serves the main dialog and those opened from it. Dialogs with another
    // object name are rejected at once, which lets the click that opened them return and the loop
    // go on to the next button. They are still recorded.
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        if (dialog->objectName() != QLatin1String("tl_dn_catalog_check"))
            return int(QDialog::Rejected);
        // Read before any button is clicked, while the report still stands as the dialog opened
        // with it.
        report = child<QTextEdit>(dialog)->toPlainText();
        for (const QString &text : {QStringLiteral("Fehlende Rabatte und Preisstichprobe anzeigen ..."),
                                    QStringLiteral("Warengruppen und Preiseinheiten prüfen ..."),
                                    QStringLiteral("Preisbasis prüfen (Rohfelder und Stichproben) ..."),
                                    QStringLiteral("Zentrale Warengruppen verwalten ..."),
                                    QStringLiteral("Einzelartikel: Preis und Rabatt pruefen ...")})
            TlTest::buttonByText(dialog, text)->click();
        TlTest::buttonByText(dialog, QStringLiteral("Schliessen"))->click();
        return dialog->result();
    });
    showCatalogCheck(&box, nullptr, m_db);
    QVERIFY(report.startsWith(
        QStringLiteral("DATANORM-KATALOGPRUEFUNG (nur lesend)\nLieferant: Großhandel Nord")));
    // One entry for the main dialog, one for each of the four sub-dialogs and one for the number
    // prompt make six, in the order of the clicks.
    const QStringList shown = TlTest::shownPrompts();
    QCOMPARE(shown.value(0),
             QStringLiteral("dialog|DATANORM-Katalogpruefung – Großhandel Nord|tl_dn_catalog_check"));
    QCOMPARE(shown.value(1),
             QStringLiteral("dialog|DATANORM-Pruefdetails – Großhandel Nord|tl_dn_check_details"));
    QCOMPARE(shown.value(2),
             QStringLiteral(
                 "dialog|DATANORM – Einheiten- und Warengruppenprüfung – Großhandel Nord|tl_dn_unit_check"));
    QCOMPARE(shown.value(3),
             QStringLiteral("dialog|DATANORM – Preisbasis-Stichprobe – Großhandel Nord|tl_dn_price_basis"));
    // For this dialog just the kind of prompt is fixed. The joined list is printed on failure to
    // show what came instead.
    QVERIFY2(shown.value(4).startsWith(QStringLiteral("dialog|")), qPrintable(shown.join('\n')));
    // The article check asks for its number first; cancelled, nothing follows.
    QCOMPARE(shown.value(5),
             QStringLiteral("text|DATANORM-Preispruefung|Artikelnummer des ausgewaehlten Lieferanten:"));
    QCOMPARE(shown.size(), 6);
}

// An invalid QVariant stands for "not stored" in the inputs and for "null" in the results. Prices
// are in cents and rates in basis points, with model = price * (10000 - rate) / 10000 rounded to
// whole cents.
void TestDnChecks::priceCheck_data()
{
    QTest::addColumn<QVariant>("price");
    QTest::addColumn<QVariant>("manual");
    QTest::addColumn<QVariant>("rab");
    QTest::addColumn<QVariant>("effective");
    QTest::addColumn<QVariant>("model");
    const QVariant none;
    // 1999 * 0.90 = 1799.1, which rounds to 1799. The .rab rate of 20 % must have no influence.
    QTest::newRow("manual before rab")
        << QVariant(1999) << QVariant(1000) << QVariant(2000) << QVariant(1000) << QVariant(1799);
    // 1999 * 0.745 = 1489.255, which rounds to 1489.
    QTest::newRow("rab only") << QVariant(1999) << none << QVariant(2550) << QVariant(2550) << QVariant(1489);
    // 1001 * 0.5 = 500.5, and the half cent goes up to 501.
    QTest::newRow("half cent up") << QVariant(1001) << QVariant(5000) << none << QVariant(5000)
                                  << QVariant(501);
    // The same whole-cent rule as the check details: 5 cents at 90 % leave half a cent, rounded up.
    QTest::newRow("5 cents at 90 %") << QVariant(5) << none << QVariant(9000) << QVariant(9000)
                                     << QVariant(1);
    QTest::newRow("100 %") << QVariant(123456) << QVariant(10000) << none << QVariant(10000) << QVariant(0);
    // A stored rate of 0 is a real rate and gives the full price. It must not be taken for a
    // missing one, which the next row covers.
    QTest::newRow("0 %") << QVariant(4711) << none << QVariant(0) << QVariant(0) << QVariant(4711);
    QTest::newRow("no rate") << QVariant(1999) << none << none << none << none;
    QTest::newRow("no price") << none << QVariant(1000) << none << QVariant(1000) << none;
    // A negative price gives no model price, but the rate is still reported.
    QTest::newRow("negative price") << QVariant(-500) << QVariant(1000) << none << QVariant(1000) << none;
}

// Runs once for each data row, on a supplier that init has just emptied, so A1 and RG can be
// reused.
void TestDnChecks::priceCheck()
{
    QFETCH(QVariant, price);
    QFETCH(QVariant, manual);
    QFETCH(QVariant, rab);
    QFETCH(QVariant, effective);
    QFETCH(QVariant, model);
    addRow(m_db, m_mixed, {QStringLiteral("A1"), price, QStringLiteral("RG")});
    if (manual.isValid())
        addManual(m_db, m_mixed, QStringLiteral("RG"), manual.toInt());
    if (rab.isValid())
        addRab(m_db, m_mixed, QStringLiteral("RG"), rab.toInt());
    DnPriceCheck check;
    bool found = false;
    QString error;
    QVERIFY2(readDnPriceCheck(m_db, m_mixed, QStringLiteral("A1"), &check, &found, &error),
             qPrintable(error));
    QVERIFY(found);
    // The null state is compared first, because toLongLong() on a null value gives 0 and would
    // hide the difference between no result and a result of 0.
    QCOMPARE(check.effectiveBp().isNull(), !effective.isValid());
    if (effective.isValid())
        QCOMPARE(check.effectiveBp().toLongLong(), effective.toLongLong());
    QCOMPARE(check.modelCents().isNull(), !model.isValid());
    if (model.isValid())
        QCOMPARE(check.modelCents().toLongLong(), model.toLongLong());
    // Article numbers are matched with their case, so "a1" doesn't find A1. The call still
    // succeeds, and it must set found back to false, since the variable holds true from the lookup
    // before.
    QVERIFY(readDnPriceCheck(m_db, m_mixed, QStringLiteral("a1"), &check, &found, &error));
    QVERIFY(!found);
}

// Checks the full report of an article with both rates, then the substitute texts of one with
// neither price nor rate.
void TestDnChecks::priceCheckReportText()
{
    addRow(m_db, m_mixed,
           {QStringLiteral("A/12 3"), 1999, QStringLiteral("RG"), QStringLiteral("m"),
            QStringLiteral("A;N;A/12 3;00;Rohr;;1;0;m;1999;RG;PG1;"), QStringLiteral("Kupferrohr 15 mm")});
    addManual(m_db, m_mixed, QStringLiteral("RG"), 1000);
    addRab(m_db, m_mixed, QStringLiteral("RG"), 2000);
    // Without a price and with a code that has no rate, the lines for price, both rates, effective
    // rate and net price each need their substitute text.
    addRow(m_db, m_mixed, {QStringLiteral("B2"), QVariant(), QStringLiteral("NONE")});
    QString report;
    bool found = false;
    QString error;
    QVERIFY(dnPriceCheckReport(m_db, m_mixed, QStringLiteral("Mischlager"), QStringLiteral("A/12 3"), &report,
                               &found, &error));
    QVERIFY(found);
    const QString expected =
        QStringLiteral("DATANORM-PREISPRUEFUNG (NUR LESEND)\n"
                       "Lieferant: Mischlager\n"
                       "Artikelnummer: A/12 3\n"
                       "Beschreibung: Kupferrohr 15 mm\n"
                       "Mengeneinheit: m\n"
                       "DATANORM-Preis (VORLAEUFIG): 19,99 €\n"
                       "Gespeicherter Listenpreis (VORLAEUFIG): 19,99 €\n"
                       "Preisgruppe: PG1\n"
                       "Rabattgruppe: RG\n"
                       "Manueller Rabatt: 10,00 %\n"
                       "DATANORM.RAB-Rabatt: 20,00 %\n"
                       "Bei vorhandener manueller Zuordnung hat diese Vorrang.\n"
                       "Wirksamer Rabatt (NUR MODELL): 10,00 %\n"
                       "Rechnerischer EK netto (VORLAEUFIG): 17,99 € (NICHT FREIGEGEBEN)\n"
                       "Quelldatei: T.001\n"
                       "\n"
                       "Original-DATANORM-Satz:\n"
                       "A;N;A/12 3;00;Rohr;;1;0;m;1999;RG;PG1;\n"
                       "\n"
                       "PRUEFSTATUS: NICHT FREIGEGEBEN\n"
                       "Preisfaktor, Preiseinheit, Rabattgueltigkeit und Lieferantenkonditionen sind nicht "
                       "verifiziert.\n"
                       "Keine Daten werden durch diese Pruefung veraendert.");
    QCOMPARE(report, expected);

    QVERIFY(dnPriceCheckReport(m_db, m_mixed, QStringLiteral("Mischlager"), QStringLiteral("B2"), &report,
                               &found, &error));
    const QStringList lines = report.split(QLatin1Char('\n'));
    QCOMPARE(lines.at(5), QStringLiteral("DATANORM-Preis (VORLAEUFIG): kein Preiswert"));
    QCOMPARE(lines.at(9), QStringLiteral("Manueller Rabatt: nicht hinterlegt"));
    QCOMPARE(lines.at(10), QStringLiteral("DATANORM.RAB-Rabatt: nicht hinterlegt"));
    QCOMPARE(lines.at(12), QStringLiteral("Wirksamer Rabatt (NUR MODELL): unbekannt"));
    QCOMPARE(lines.at(13),
             QStringLiteral("Rechnerischer EK netto (VORLAEUFIG): nicht berechenbar / nicht freigegeben"));
}

// Goes through the prompt for an article number twice: once with an unknown number, once with a
// known one whose report is then saved to a file.
void TestDnChecks::priceCheckDialogSavesReport()
{
    addRow(m_db, m_mixed, {QStringLiteral("A/12 3"), 1999, QStringLiteral("RG")});
    QComboBox box;
    chooseSupplier(box, m_mixed, QStringLiteral("Mischlager"));
    // Starts without old reports, so the one file found later must come from this test.
    QDir(dnReportFolder()).removeRecursively();

    TlPrompt::queueAnswer(QStringLiteral("  unbekannt "));
    showPriceCheck(nullptr, m_db, m_mixed, &box);
    QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Nicht gefunden"),
                             QStringLiteral("nicht vorhanden")));

    TlTest::resetPrompts();
    QString text;
    // Takes the text before saving, so that the file can be compared with what the dialog showed.
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        text = child<QTextEdit>(dialog)->toPlainText();
        TlTest::buttonByText(dialog, QStringLiteral("Pruefbericht speichern"))->click();
        return int(QDialog::Accepted);
    });
    // The blanks around the number must be trimmed for the article to be found. The slash and the
    // blank inside it belong to the number.
    TlPrompt::queueAnswer(QStringLiteral(" A/12 3 "));
    showPriceCheck(nullptr, m_db, m_mixed, &box);
    const QStringList shown = TlTest::shownPrompts();
    QCOMPARE(shown.value(1), QStringLiteral("dialog|DATANORM-Artikelpruefung: A/12 3|tl_dn_price_check"));
    const QStringList files = QDir(dnReportFolder()).entryList({QStringLiteral("*.txt")});
    QCOMPARE(files.size(), 1);
    // "/" and the blank become "_", so A/12 3 turns into A_12_3. Groups of 8, 6 and 3 digits
    // follow.
    QVERIFY(QRegularExpression(QStringLiteral("^DATANORM_Preispruefung_A_12_3_\\d{8}_\\d{6}_\\d{3}\\.txt$"))
                .match(files.first())
                .hasMatch());
    const QString path = QDir(dnReportFolder()).filePath(files.first());
    QCOMPARE(shown.value(2), QStringLiteral("information|Pruefbericht gespeichert|") + path);
    QFile file(path);
    // Text mode turns the platform's line ends into "\n", which is what toPlainText() returns.
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QCOMPARE(QString::fromUtf8(file.readAll()), text);
    QVERIFY(text.contains(QStringLiteral("Artikelnummer: A/12 3\n")));
}

// Checks how units are grouped and counted, how articles with an item group are counted, and the
// extra line that appears when a table of manual assignments exists.
void TestDnChecks::unitGroupsOrderedByCount()
{
    // " ST " is counted with ST, which gives 4. The empty unit, the blank one and the literal
    // "(leer)" share one row of 3, and M has 2. Of the item groups, "" and " " both count as
    // missing, so just U1 and U4 are assigned: 2 of 9, with 7 missing.
    for (const auto &[sku, unit, group] :
         std::initializer_list<std::tuple<const char *, const char *, const char *>>{{"U1", "ST", "WG"},
                                                                                     {"U2", "ST", ""},
                                                                                     {"U3", "ST", " "},
                                                                                     {"U4", " ST ", "WG"},
                                                                                     {"U5", "M", ""},
                                                                                     {"U6", "M", ""},
                                                                                     {"U7", "", ""},
                                                                                     {"U8", "  ", ""},
                                                                                     {"U9", "(leer)", ""}})
        addRow(m_db, m_mixed,
               {QString::fromUtf8(sku), 100, QString(), QString::fromUtf8(unit),
                QStringLiteral("A;N;X;00;Text;;1;0;Stk;100;RG;PG;"), QStringLiteral("Artikel"),
                QString::fromUtf8(group)});
    QComboBox box;
    chooseSupplier(box, m_mixed, QStringLiteral("Mischlager"));
    QList<QStringList> rows;
    QStringList labels;
    // Appends to rows and labels on each call, so both must be cleared before the dialog is shown
    // again.
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        auto *table = child<QTableWidget>(dialog);
        for (int row = 0; row < table->rowCount(); ++row)
            rows << tableRow(table, row);
        for (QLabel *label : dialog->findChildren<QLabel *>())
            labels << label->text();
        return int(QDialog::Accepted);
    });
    showUnitGroupCheck(nullptr, &box, m_db, m_mixed, QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(rows, (QList<QStringList>{{"ST", "4", "Preisbasis noch ungeprüft"},
                                       {"(leer)", "3", "Einheit fehlt"},
                                       {"M", "2", "Preisbasis noch ungeprüft"}}));
    // Without the assignments table there are two labels. With it, a third one carries the manual
    // count.
    QCOMPARE(labels.size(), 2);
    QVERIFY(
        labels.at(1).startsWith(QStringLiteral("Warengruppen: 2 von 9 Artikeln zugeordnet. Fehlend: 7.\n")));

    // The assignments table of earlier versions adds its count.
    exec(m_db, QStringLiteral(
                   "CREATE TABLE supplier_custom_item_group_assignments(supplier_id INTEGER, supplier_sku "
                   "TEXT, group_code TEXT)"));
    exec(m_db,
         QStringLiteral("INSERT INTO supplier_custom_item_group_assignments VALUES(?,'U1','X'),(?,'U2','X')"),
         {m_mixed, m_mixed});
    rows.clear();
    labels.clear();
    showUnitGroupCheck(nullptr, &box, m_db, m_mixed, QLocale(QLocale::German, QLocale::Germany));
    // Dropped before the comparison, because a failed QCOMPARE leaves the function and the table
    // would then stay in the shared database.
    exec(m_db, QStringLiteral("DROP TABLE supplier_custom_item_group_assignments"));
    QCOMPARE(labels.value(2),
             QStringLiteral("Davon unabhängig manuell zugeordnete Warengruppen: 2 Artikel."));

    // A supplier without articles: an empty table and zeros.
    rows.clear();
    labels.clear();
    showUnitGroupCheck(nullptr, &box, m_db, m_empty, QLocale(QLocale::German, QLocale::Germany));
    QVERIFY(rows.isEmpty());
    QVERIFY(
        labels.at(1).startsWith(QStringLiteral("Warengruppen: 0 von 0 Artikeln zugeordnet. Fehlend: 0.")));
}

// Checks the selection of sample articles and how the raw fields six to nine of their records are
// displayed.
void TestDnChecks::priceBasisSample()
{
    // Seven articles in one unit exceed the limit of five, so S6 and S7 must be missing. The
    // blanks around F6 and 1 in the record must not appear in the cells.
    for (int i = 1; i <= 7; ++i)
        addRow(m_db, m_mixed,
               {QStringLiteral("S%1").arg(i), 1000 + i, QString(), QStringLiteral("Stk"),
                QStringLiteral("A;N;S%1;00;Text;F6 ; 1 ;0;Stk;1000;RG;PG;").arg(i)});
    // The record ends after its seventh field. The empty sixth field is shown as an empty cell,
    // while the eighth and ninth, which don't exist, are shown as "(fehlt)".
    addRow(m_db, m_mixed,
           {QStringLiteral("K1"), QVariant(), QString(), QStringLiteral(" M "),
            QStringLiteral("A;N;K1;00;T;;7")});
    QComboBox box;
    chooseSupplier(box, m_mixed, QStringLiteral("Mischlager"));
    QList<QStringList> rows;
    QStringList priceTips;
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        auto *table = child<QTableWidget>(dialog);
        for (int row = 0; row < table->rowCount(); ++row) {
            rows << tableRow(table, row);
            priceTips << table->item(row, 3)->toolTip();
        }
        return int(QDialog::Accepted);
    });
    showPriceBasisSample(nullptr, &box, m_db, m_mixed);
    // Units ascending ("M" before "Stk"), at most five articles each, by number.
    QCOMPARE(rows.size(), 6);
    // The two price columns fail separately: the raw text "12,5x" is "(nicht lesbar)", while the
    // NULL cents are "(unbekannt)". The unit is shown with its blanks.
    QCOMPARE(rows.at(0), (QStringList{" M ", "K1", "Artikel", "(nicht lesbar)", "(unbekannt)", "", "7",
                                      "(fehlt)", "(fehlt)", "Preisbasis nicht bestätigt"}));
    QCOMPARE(rows.at(1), (QStringList{"Stk", "S1", "Artikel", "10,01 €", "10,01 €", "F6", "1", "0", "Stk",
                                      "Preisbasis nicht bestätigt"}));
    QCOMPARE(rows.at(5).at(1), QStringLiteral("S5"));
    QCOMPARE(
        priceTips.at(0),
        QStringLiteral("Unveränderter Rohpreiswert: 12,5x\n\nOriginaler DATANORM-A-Satz:\nA;N;K1;00;T;;7"));
}

// Fills all three tabs from seven articles that differ in price, code and record, and then checks
// when the button for a manual rate is enabled.
void TestDnChecks::checkDetailsTabs()
{
    addRow(m_db, m_mixed, {QStringLiteral("D1"), 1999, QStringLiteral("RG1")});
    addRow(m_db, m_mixed, {QStringLiteral("D2"), 5, QStringLiteral("RG2")});
    addRow(m_db, m_mixed,
           {QStringLiteral("D3"), 1999, QStringLiteral("RG1"), QStringLiteral("Stk"),
            QStringLiteral("A;N;X;00;Text;;1;0;Stk;100")});
    addRow(m_db, m_mixed, {QStringLiteral("D4"), QVariant(), QStringLiteral("ZZ")});
    addRow(m_db, m_mixed, {QStringLiteral("D5"), 300, QStringLiteral(" ZZ ")});
    addRow(m_db, m_mixed, {QStringLiteral("D6"), 300, QStringLiteral("   ")});
    addRow(m_db, m_mixed, {QStringLiteral("D7"), 300, QStringLiteral("ZZ")});
    addManual(m_db, m_mixed, QStringLiteral("RG1"), 3250);
    addRab(m_db, m_mixed, QStringLiteral("RG2"), 9000);

    DnCheckDetails dialog(m_db, m_mixed, QStringLiteral("Mischlager"));
    QVERIFY2(dialog.fillAll(), qPrintable(dialog.errorText()));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("DATANORM-Pruefdetails – Mischlager"));
    // D4, D5 and D7 have a code without a rate. D6 has a blank code, which counts as none, so it
    // is left out here but still appears in the sample.
    QCOMPARE(dialog.missingTable->rowCount(), 3);
    QCOMPARE(tableRow(dialog.missingTable, 0),
             (QStringList{"D5", "Artikel", " ZZ ", "PG1", "3,00 €", "Stk"}));
    QCOMPARE(tableRow(dialog.missingTable, 1), (QStringList{"D4", "Artikel", "ZZ", "PG1", "", "Stk"}));
    // Sorted by code first and then by article number. The leading blank puts " ZZ " before "ZZ",
    // so D5 comes before D4 and D7.
    QCOMPARE(columnTexts(dialog.missingTable, 0), (QStringList{"D5", "D4", "D7"}));
    QCOMPARE(tableRow(dialog.unknownTable, 0),
             (QStringList{"ZZ", "2", "Kein zugeordneter Rabatt in den vorhandenen Tabellen"}));
    // Sorted by the number of articles, highest first, so "ZZ" with two comes before " ZZ " with
    // one. The padded code stays an entry of its own.
    QCOMPARE(columnTexts(dialog.unknownTable, 0), (QStringList{"ZZ", " ZZ "}));
    QCOMPARE(dialog.sampleTable->rowCount(), 7);
    // 1999 * 0.675 = 1349.325, shown as 13,49 €.
    QCOMPARE(tableRow(dialog.sampleTable, 0), (QStringList{"D1", "19,99 €", "Stk", "RG1", "32,50 %",
                                                           "13,49 € *", "Plausibel, nicht freigegeben"}));
    QCOMPARE(tableRow(dialog.sampleTable, 1).mid(4),
             (QStringList{"90,00 %", "0,01 € *", "Plausibel, nicht freigegeben"}));
    // D3 has the price and rate of D1, but its record stops after the tenth field. That alone
    // makes the price "Nicht berechenbar" and the status "Ungeprueft".
    QCOMPARE(tableRow(dialog.sampleTable, 2).mid(4),
             (QStringList{"32,50 %", "Nicht berechenbar", "Ungeprueft"}));
    QCOMPARE(tableRow(dialog.sampleTable, 3).mid(1, 1), QStringList{QString()});
    QCOMPARE(tableRow(dialog.sampleTable, 3).mid(4),
             (QStringList{"Unbekannt", "Nicht berechenbar", "Plausibel, nicht freigegeben"}));
    // The button needs both the second tab and a selected row there. The selection made below
    // stays, yet changing to the third tab must disable the button again.
    QVERIFY(!dialog.manualRateButton->isEnabled());
    dialog.tabs->setCurrentIndex(1);
    QVERIFY(!dialog.manualRateButton->isEnabled());
    dialog.unknownTable->selectRow(0);
    QVERIFY(dialog.manualRateButton->isEnabled());
    dialog.tabs->setCurrentIndex(2);
    QVERIFY(!dialog.manualRateButton->isEnabled());
}

// Enters manual rates through the dialog and checks what reaches the database and which tabs
// change. It also covers replacing an existing rate and a code that looks like markup.
void TestDnChecks::manualRateRefreshesTabs()
{
    addRow(m_db, m_mixed, {QStringLiteral("D1"), 1999, QStringLiteral("ZZ")});
    addRow(m_db, m_mixed, {QStringLiteral("D2"), 1999, QStringLiteral("YY")});
    DnCheckDetails dialog(m_db, m_mixed, QStringLiteral("Mischlager"));
    QVERIFY(dialog.fillAll());
    dialog.tabs->setCurrentIndex(1);
    // Both codes have one article, so the tie is broken by the code and ZZ is in row 1.
    QCOMPARE(columnTexts(dialog.unknownTable, 0), (QStringList{"YY", "ZZ"}));
    dialog.unknownTable->selectRow(1);

    // A cancelled rate dialog changes nothing.
    TlPrompt::setDialogHandler([](QDialog *) { return int(QDialog::Rejected); });
    dialog.enterManualDiscountRate();
    QCOMPARE(dialog.unknownTable->rowCount(), 2);
    QVERIFY(
        TlTest::scalar(
            m_db,
            QStringLiteral("SELECT COUNT(*) FROM supplier_discount_groups WHERE supplier_id=%1").arg(m_mixed))
            .toInt() == 0);

    TlTest::resetPrompts();
    QString label;
    TlPrompt::setDialogHandler([&](QDialog *rate) {
        for (QLabel *shownLabel : rate->findChildren<QLabel *>())
            if (shownLabel->text().startsWith(QLatin1String("Rabattgruppe:")))
                label = shownLabel->text();
        child<QDoubleSpinBox>(rate)->setValue(12.25);
        QPushButton *save = child<QDialogButtonBox>(rate)->button(QDialogButtonBox::Save);
        save->click(); // not confirmed: refused, the dialog stays
        // An accepted dialog at this point would mean that the unconfirmed rate was saved. Leaving
        // here skips the second click, so the prompts would no longer match the expected list.
        if (rate->result() == QDialog::Accepted)
            return int(QDialog::Accepted);
        child<QCheckBox>(rate)->setChecked(true);
        save->click();
        return rate->result();
    });
    dialog.enterManualDiscountRate();
    QCOMPARE(label, QStringLiteral(
                        "Rabattgruppe: ZZ\nBetroffene Artikel: 1\n\nNur einen vom Lieferanten bestaetigten "
                        "Rabattsatz eingeben. Die Originaldaten aus DATANORM.RAB werden nicht geaendert. "
                        "Die Einkaufspreise bleiben vorlaeufig."));
    const QStringList shown = TlTest::shownPrompts();
    QCOMPARE(shown.value(0),
             QStringLiteral("dialog|Manuellen Rabattsatz hinterlegen – ZZ|tl_dn_manual_rate"));
    QCOMPARE(
        shown.value(1),
        QStringLiteral(
            "warning|Bestaetigung fehlt|Bitte den Rabatt erst mit den Lieferantenkonditionen abgleichen."));
    QCOMPARE(shown.value(2),
             QStringLiteral("information|Gespeichert|Der Rabatt wurde ausschliesslich fuer den "
                            "ausgewaehlten Lieferanten als manuelle Zuordnung gespeichert."));
    // 12.25 % is stored as 1225 basis points.
    QCOMPARE(TlTest::scalar(
                 m_db, QStringLiteral("SELECT discount_bp FROM supplier_discount_groups WHERE supplier_id=%1 "
                                      "AND discount_group='ZZ'")
                           .arg(m_mixed))
                 .toInt(),
             1225);
    // ZZ now has a rate, so D1 leaves the first tab and its code leaves the second, without a new
    // call of fillAll here.
    QCOMPARE(columnTexts(dialog.missingTable, 0), QStringList{"D2"});
    QCOMPARE(columnTexts(dialog.unknownTable, 0), QStringList{"YY"});
    // The refresh empties the sample instead of refilling it, although both articles still exist.
    QCOMPARE(dialog.sampleTable->rowCount(), 0);
    QVERIFY(dialog.introLabel->text().startsWith(
        QStringLiteral("Manueller Rabattsatz fuer Gruppe ZZ gespeichert.")));
    QVERIFY(!dialog.manualRateButton->isEnabled());

    // A second rate for the same code replaces the first; 100 % is 10000.
    dialog.unknownTable->setRowCount(0);
    // ZZ is no longer listed because it has a rate, so its row is put in by hand to enter a rate
    // for it again. The table takes ownership of the new item.
    dialog.unknownTable->insertRow(0);
    dialog.unknownTable->setItem(0, 0, new QTableWidgetItem(QStringLiteral("ZZ")));
    dialog.unknownTable->selectRow(0);
    TlPrompt::setDialogHandler([&](QDialog *rate) {
        child<QDoubleSpinBox>(rate)->setValue(100);
        child<QCheckBox>(rate)->setChecked(true);
        child<QDialogButtonBox>(rate)->button(QDialogButtonBox::Save)->click();
        return rate->result();
    });
    dialog.enterManualDiscountRate();
    QCOMPARE(label.contains(QStringLiteral("?")), false);
    // group_concat joins the rates of all rows of the supplier. A plain "10000" proves that the
    // row was replaced, since a second row would add a comma and another number.
    QCOMPARE(TlTest::scalar(
                 m_db, QStringLiteral("SELECT group_concat(discount_bp) FROM supplier_discount_groups WHERE "
                                      "supplier_id=%1")
                           .arg(m_mixed))
                 .toString(),
             QStringLiteral("10000"));

    // A code from the supplier's file is named as it stands, not read as markup.
    dialog.unknownTable->setRowCount(0);
    dialog.unknownTable->insertRow(0);
    dialog.unknownTable->setItem(0, 0, new QTableWidgetItem(QStringLiteral("<b>RB</b>")));
    dialog.unknownTable->selectRow(0);
    // The handler from the previous step is still installed and confirms this dialog too, again
    // with 100 %.
    dialog.enterManualDiscountRate();
    QVERIFY(dialog.introLabel->text().startsWith(
        QStringLiteral("Manueller Rabattsatz fuer Gruppe <b>RB</b> gespeichert.")));
    // With the automatic text format a QLabel could take "<b>" for markup and hide it, so the
    // format has to be fixed.
    QCOMPARE(dialog.introLabel->textFormat(), Qt::PlainText);
}

// Exports the first tab as CSV and checks quoting, the guard for cells that a spreadsheet could
// read as a formula, and a cancelled export.
void TestDnChecks::checkListExportGuardsCells()
{
    addRow(m_db, m_mixed,
           {QStringLiteral("=HYPERLINK(\"x\")"), 100, QStringLiteral("+RG"), QStringLiteral("Stk"),
            QStringLiteral("A;N;X;00;Text;;1;0;Stk;100;RG;PG;"), QStringLiteral("Rohr; 15 \"mm\"")});
    addRow(m_db, m_mixed, {QStringLiteral("@SUM"), -250, QStringLiteral("-1+2")});
    DnCheckDetails dialog(m_db, m_mixed, QStringLiteral("Mischlager"));
    QVERIFY(dialog.fillAll());
    const QString path = QDir(m_dir.path()).filePath(QStringLiteral("liste.csv"));
    // Answers the file dialog, so the export writes to this path without a user.
    TlPrompt::queueAnswer(path);
    exportCheckListCsv(dialog.tabs, &dialog);
    QVERIFY(TlTest::wasShown(QStringLiteral("saveFile"), QStringLiteral("Pruefliste exportieren")));
    QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Export"),
                             QStringLiteral("Pruefliste wurde gespeichert.")));
    QFile file(path);
    // Opened without text mode, so the comparison also fixes "\n" as the line end on each
    // platform.
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Ordered by code: "+RG" before "-1+2"; the negative amount the program made stays a number.
    QCOMPARE(QString::fromUtf8(file.readAll()),
             QStringLiteral(
                 "\"Artikelnummer\";\"Beschreibung\";\"Rabattgruppe\";\"Preisgruppe\";"
                 "\"Listenpreis (vorl. €)\";\"Einheit\"\n"
                 "\"'=HYPERLINK(\"\"x\"\")\";\"Rohr; 15 \"\"mm\"\"\";\"'+RG\";\"PG1\";\"1,00 €\";\"Stk\"\n"
                 "\"'@SUM\";\"Artikel\";\"'-1+2\";\"PG1\";\"-2,50 €\";\"Stk\"\n"));

    // The empty third tab after a refresh writes only its title line.
    QTableWidget empty(0, 2);
    empty.setHorizontalHeaderLabels({QStringLiteral("A"), QStringLiteral("B")});
    QCOMPARE(checkListCsvText(&empty), QStringLiteral("\"A\";\"B\"\n"));

    // No answer is queued this time, which counts as cancelling. The one recorded prompt is the
    // file dialog itself, so neither a message nor an error may follow.
    TlTest::resetPrompts();
    exportCheckListCsv(dialog.tabs, &dialog); // cancelled: nothing more
    QCOMPARE(TlTest::shownPrompts().size(), 1);
}

// Checks that the page refuses to open without a connection and without the tables it needs, with
// one message in each case.
void TestDnChecks::checkPageRefusals()
{
    showPriceDiscountCheck(nullptr, QSqlDatabase());
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{QStringLiteral("warning|DATANORM|Keine Datenbankverbindung.")});

    TlTest::resetPrompts();
    {
        // The block ends the life of this handle before removeDatabase is called. Qt warns that
        // the connection is still in use when a QSqlDatabase object for it exists at that moment.
        QSqlDatabase bare = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bare"));
        bare.setDatabaseName(QStringLiteral(":memory:"));
        QVERIFY(bare.open());
        // With the catalogue table present, the message must name the next missing one,
        // supplier_discount_groups.
        exec(bare, QStringLiteral("CREATE TABLE datanorm_catalog(id INTEGER)"));
        showPriceDiscountCheck(nullptr, bare);
        bare.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bare"));
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{QStringLiteral(
                 "information|DATANORM-Preispruefung|Die Tabelle supplier_discount_groups fehlt. "
                 "Bitte zuerst die vorhandene DATANORM-Verwaltung einrichten.")});
}

// Checks page limits, buttons and labels around the page size of 200, then the search and the size
// of the window.
void TestDnChecks::checkPagePaging()
{
    // One transaction for all 201 inserts spares SQLite a commit for each row.
    exec(m_db, QStringLiteral("BEGIN"));
    for (int i = 1; i <= 201; ++i)
        addRow(m_db, m_mixed,
               {QStringLiteral("P%1").arg(i, 4, 10, QLatin1Char('0')), 100, QStringLiteral("RG")});
    exec(m_db, QStringLiteral("COMMIT"));

    DnPriceDiscountCheck page(m_db);
    QString error;
    QVERIFY(page.fillSuppliers(&error));
    // No supplier is chosen yet, so the load ends with a request to choose one and an empty page
    // label.
    page.loadPriceDiscountCheckPage();
    QCOMPARE(page.summaryLabel->text(), QStringLiteral("Bitte einen Lieferanten auswaehlen."));
    QCOMPARE(page.pageLabel->text(), QString());
    QVERIFY(!page.previousButton->isEnabled() && !page.nextButton->isEnabled());

    // Changing the supplier reloads the page by itself. No hits are shown as page 0 of 0, unlike
    // the empty label without a supplier.
    page.supplierBox->setCurrentIndex(page.supplierBox->findData(m_empty));
    QCOMPARE(page.pageLabel->text(), QStringLiteral("Seite 0 / 0   (0 Treffer)"));
    QCOMPARE(page.summaryLabel->text(),
             QStringLiteral(
                 "Treffer: 0   |   Ohne Rabattsatz: 0   |   Manuelle Rabattgruppen: 0   |   DATANORM.RAB: 0. "
                 "Keine automatische Preisfreigabe."));
    QVERIFY(!page.previousButton->isEnabled() && !page.nextButton->isEnabled());

    page.supplierBox->setCurrentIndex(page.supplierBox->findData(m_mixed));
    QCOMPARE(page.table->rowCount(), 200);
    QCOMPARE(page.pageLabel->text(), QStringLiteral("Seite 1 / 2   (201 Treffer)"));
    QVERIFY(!page.previousButton->isEnabled() && page.nextButton->isEnabled());
    page.nextButton->click();
    QCOMPARE(page.table->rowCount(), 1);
    // The numbers are padded to four digits, so text order equals numeric order and the last
    // article is alone on the second page.
    QCOMPARE(page.table->item(0, 0)->text(), QStringLiteral("P0201"));
    QCOMPARE(page.pageLabel->text(), QStringLiteral("Seite 2 / 2   (201 Treffer)"));
    QVERIFY(page.previousButton->isEnabled() && !page.nextButton->isEnabled());

    // The catalogue shrank to exactly 200 rows: the page is clamped to the last one.
    exec(m_db, QStringLiteral("DELETE FROM datanorm_catalog WHERE supplier_sku='P0201'"));
    page.loadPriceDiscountCheckPage();
    // page() counts from 0 while the label counts from 1. 200 rows fill exactly one page, so no
    // empty second page may be offered.
    QCOMPARE(page.page(), 0);
    QCOMPARE(page.table->rowCount(), 200);
    QCOMPARE(page.pageLabel->text(), QStringLiteral("Seite 1 / 1   (200 Treffer)"));
    QVERIFY(!page.nextButton->isEnabled());

    // "_" in the search is a wildcard; return goes back to the first page.
    page.searchEdit->setText(QStringLiteral("P_00_"));
    QTest::keyClick(page.searchEdit, Qt::Key_Return);
    // "P_00_" needs zeros in the third and fourth place, which P0001 to P0009 have. P0100 and
    // P0200 have a 1 or 2 in the third place and don't match.
    QCOMPARE(page.pageLabel->text(), QStringLiteral("Seite 1 / 1   (9 Treffer)"));

    page.searchEdit->clear();
    QTest::keyClick(page.searchEdit, Qt::Key_Return);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    const QImage image = page.grab().toImage();
    // grab() delivers device pixels, so this size holds at a device pixel ratio of 1.
    QCOMPARE(image.size(), QSize(1260, 750));
    // The picture is saved just when the variable names a folder. Otherwise the test writes no
    // image.
    const QString copyTo = qEnvironmentVariable("TL_SCREENSHOT_DIR");
    if (!copyTo.isEmpty())
        QVERIFY(image.save(QDir(copyTo).filePath(QStringLiteral("datanorm_price_check.png")), "PNG"));
}

// Checks which rate is shown, where it comes from and how the price basis is judged, and then the
// filter for problem articles.
void TestDnChecks::checkPageRatesAndFilters()
{
    // Fields seven and eight are " 1 " and "0". The blanks are ignored, so this counts as the
    // known basis "Feld 7=1 / 8=0".
    const QString confirmed = QStringLiteral("A;N;X;00;Text;; 1 ;0");
    addRow(m_db, m_mixed,
           {QStringLiteral("R1"), 100, QStringLiteral("BOTH"), QStringLiteral("Stk"), confirmed});
    // "01" is compared as text and not as a number, so the basis stays unconfirmed although the
    // article has a rate.
    addRow(m_db, m_mixed,
           {QStringLiteral("R2"), 100, QStringLiteral("RAB"), QStringLiteral("Stk"),
            QStringLiteral("A;N;X;00;Text;;01;0;Stk")});
    addRow(m_db, m_mixed,
           {QStringLiteral("R3"), 100, QStringLiteral("NONE"), QStringLiteral("Stk"), confirmed});
    addRow(m_db, m_mixed,
           {QStringLiteral("R4"), 100, QStringLiteral("ZERO"), QStringLiteral("Stk"), confirmed});
    // 100 % by hand against 5 % from the .rab file: the manual rate must be shown, with "Manuell"
    // as its source.
    addManual(m_db, m_mixed, QStringLiteral("BOTH"), 10000);
    addRab(m_db, m_mixed, QStringLiteral("BOTH"), 500);
    addRab(m_db, m_mixed, QStringLiteral("RAB"), 1550);
    addRab(m_db, m_mixed, QStringLiteral("ZERO"), 0);

    DnPriceDiscountCheck page(m_db);
    QString error;
    QVERIFY(page.fillSuppliers(&error));
    page.supplierBox->setCurrentIndex(page.supplierBox->findData(m_mixed));
    QCOMPARE(page.table->rowCount(), 4);
    QCOMPARE(tableRow(page.table, 0).mid(4), (QStringList{"BOTH", "100,00 %", "Manuell", "Feld 7=1 / 8=0",
                                                          "Zuordnung vorhanden (vorlaeufig)"}));
    QCOMPARE(tableRow(page.table, 1).mid(4),
             (QStringList{"RAB", "15,50 %", "DATANORM.RAB", "unbestaetigt", "Preisbasis ungeklaert"}));
    QCOMPARE(tableRow(page.table, 2).mid(4),
             (QStringList{"NONE", "nicht hinterlegt", "", "Feld 7=1 / 8=0", "Rabatt fehlt"}));
    // A stored 0 % is shown as a rate, and R4 is not counted among the articles without one.
    QCOMPARE(tableRow(page.table, 3).mid(5, 1), QStringList{"0,00 %"});
    QCOMPARE(page.table->item(0, 5)->toolTip(), QStringLiteral("100,00 %"));
    // BOTH counts as manual and not again under DATANORM.RAB, which leaves RAB and ZERO there.
    // Together with the one article without a rate this makes 1 + 2 + 1 = 4 hits.
    QCOMPARE(page.summaryLabel->text(),
             QStringLiteral(
                 "Treffer: 4   |   Ohne Rabattsatz: 1   |   Manuelle Rabattgruppen: 1   |   DATANORM.RAB: 2. "
                 "Keine automatische Preisfreigabe."));

    // Setting the box reloads the page. R2 is filtered out despite its open price basis, since the
    // filter looks for a missing rate.
    page.problemsOnlyBox->setChecked(true);
    QCOMPARE(columnTexts(page.table, 0), QStringList{"R3"});
    QVERIFY(page.summaryLabel->text().startsWith(QStringLiteral("Treffer: 1   |   Ohne Rabattsatz: 1   |")));
}

// Q_OBJECT is used in a .cpp here, so the moc output has to be included after the class
// definition.
TL_TEST_MAIN(TestDnChecks)
#include "tst_dn_checks.moc"
