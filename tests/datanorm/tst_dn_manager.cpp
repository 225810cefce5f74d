/*
 * Qt Test suite that drives the DATANORM catalogue dialog the way a user does, against a real
 * SQLite file. Small delivery files are written to a temporary folder and handed to the dialog as
 * queued answers to its file prompt. Preview, import, article selection or deletion then runs, and
 * the prompts shown, the label texts and the table rows are compared. The tests share one database
 * with two active suppliers, and the cleanup before each test empties the catalogue tables, so no
 * test depends on rows from another. Expected texts are compared literally, so changing a message
 * in the dialog breaks tests here.
 */
#include "bench/dn_delivery.h"
#include "core/prompt.h"
#include "core/value_helpers.h"
#include "datanorm/ui/dn_article_picker.h"
#include "datanorm/dn_catalog_delete.h"
#include "datanorm/ui/dn_catalog_manager.h"
#include "datanorm/dn_import_job.h"
#include "tests/support/test_env.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace {

// First line of the test deliveries written here. The version 5 row in chooseFiles_data uses a
// header ending in 05 instead, and there the dialog is expected to refuse the file.
const QString kHeader = QStringLiteral("V 010125 Katalog 04EUR");

// Writes the lines with CRLF endings and returns the same path, so a call can be nested where a
// file name is needed. An existing file of that name is overwritten. It stops with qFatal because
// QVERIFY contains a plain return and cannot be used in a function that returns a value.
QString writeLines(const QString &path, const QStringList &lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    for (const QString &line : lines)
        file.write(encodeDnText(line, 2) + "\r\n");
    return path;
}

QString article(const QString &sku, const QString &description, const QString &unit = QStringLiteral("Stk"),
                const QString &price = QStringLiteral("100"))
{
    // Counted from 1, the fields are: 3 article number, 5 description, 9 unit, 10 price, 11
    // discount group, 12 price group. These positions match the default mapping that
    // supplierBoxListsActiveSuppliers checks, so moving a field here breaks every preview that
    // relies on the defaults. The multi-argument arg() replaces all places in one pass, so a
    // percent sign inside a value is not expanded again.
    return QStringLiteral("A;N;%1;00;%2;Zusatz;1;0;%3;%4;RG01;PG1;").arg(sku, description, unit, price);
}

// Calls fn on the GUI thread as soon as a progress dialog below parent is on screen.
void whenProgressShown(QWidget *parent, const std::function<void(QProgressDialog *)> &fn)
{
    // It has to be armed before the call that opens the dialog, because that call does not return
    // until the job is over. The timer fires from the event loop running inside it. As a child of
    // parent, the timer also disappears with parent if no dialog ever shows up.
    auto *timer = new QTimer(parent);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, parent, [parent, timer, fn] {
        auto *dialog = parent->findChild<QProgressDialog *>();
        // The dialog may exist before it is on screen, so polling goes on until it is visible.
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped before fn runs, so that fn is called once even if it lets the event loop run
        // again. deleteLater is used because the timer is still delivering this very signal.
        timer->stop();
        timer->deleteLater();
        fn(dialog);
    });
    timer->start();
}

} // namespace

// Qt Test runs initTestCase once, then init before each test and before each data row. The private
// slots run in the order they are declared. The functions below the second private label are not
// slots, so the test runner does not call them.
class TestDnManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void supplierBoxListsActiveSuppliers();
    void chooseFiles_data();
    void chooseFiles();
    void previewStatusesAndTruncation();
    void previewAllInvalidKeepsImportOff();
    void previewShowsAtMost300Rows();
    void changedMappingResetsPreview();
    void importGateCountsOnlyArticleRecords();
    void importChecksBeforeAsking();
    void replaceAsksWithStoredCount();
    void importCancelRollsBack();
    void pickerChoiceFeedsSelectiveImport();
    void selectionRefusedWithReplace();
    void deleteRemovesOnlyThatCatalogue();
    void deleteRefusals();
    void deleteFailureKeepsRows();
    void reportFolderOpens();
    void fromItemPageButton();
    void screenshot();

private:
    // Overload with arguments, separate from the chooseFiles() slot. It is the step the tests use
    // to put a selection into a dialog.
    void chooseFiles(DnCatalogManager &manager, const QStringList &files);
    void choosePreviewed(DnCatalogManager &manager, const QStringList &files);
    void selectSupplier(DnCatalogManager &manager, int id);
    QString path(const QString &name) const { return QDir(m_dir.path()).filePath(name); }
    QString fiveArticles();
    qint64 count(const QString &sql) { return TlTest::scalar(m_db, sql).toLongLong(); }

    // Lives as long as the test object, so files written by one test are still there for later
    // ones. Tests that reuse a name such as FUENF.001 overwrite the old content.
    QTemporaryDir m_dir;
    QSqlDatabase m_db;
    // Ids of the two active suppliers, filled in by initTestCase. The placeholder entry in the
    // supplier box carries -1 instead.
    int m_north = 0;
    int m_south = 0;
};

void TestDnManager::initTestCase()
{
    QString error;
    m_db = TlTest::openBootstrappedDatabase(QStringLiteral("manager.sqlite"), &error);
    QVERIFY2(m_db.isOpen(), qPrintable(error));
    QSqlQuery query(m_db);
    // Four partners to prove the supplier filter: two active suppliers, one inactive supplier and
    // one plain customer. Süd is inserted before Nord, so a list in insertion order would differ
    // from the expected order by name.
    const QStringList partners = {
        QStringLiteral("INSERT INTO business_partners(name,supplier_number,is_customer,is_supplier) "
                       "VALUES('sanitär Süd','L-2',0,1)"),
        QStringLiteral("INSERT INTO business_partners(name,supplier_number,is_customer,is_supplier) "
                       "VALUES('Elektro Nord','L-1',0,1)"),
        QStringLiteral("INSERT INTO business_partners(name,supplier_number,is_customer,is_supplier,active) "
                       "VALUES('Alt Lieferant','L-3',0,1,0)"),
        QStringLiteral("INSERT INTO business_partners(name,customer_number) VALUES('Kunde Bau','K-1')")};
    for (const QString &sql : partners)
        QVERIFY2(query.exec(sql), qPrintable(query.lastError().text()));
    // The ids are looked up by supplier number, so nothing here assumes which numbers the database
    // hands out.
    m_south =
        TlTest::scalar(m_db, QStringLiteral("SELECT id FROM business_partners WHERE supplier_number='L-2'"))
            .toInt();
    m_north =
        TlTest::scalar(m_db, QStringLiteral("SELECT id FROM business_partners WHERE supplier_number='L-1'"))
            .toInt();
    TlDesktop::setTestMode(true);
}

void TestDnManager::init()
{
    // Drops what an earlier test left behind. The handler in particular may hold references to
    // local variables of a test that has already returned.
    TlTest::resetPrompts();
    TlPrompt::setDialogHandler({});
    QSqlQuery query(m_db);
    // The trigger must go first: deleteFailureKeepsRows leaves it on datanorm_catalog, where it
    // would abort the DELETE that follows. The business partners stay, because their ids are kept
    // in m_north and m_south.
    for (const char *sql :
         {"DROP TRIGGER IF EXISTS tst_fail", "DELETE FROM datanorm_catalog",
          "DELETE FROM supplier_datanorm_discount_groups", "DELETE FROM supplier_discount_groups"})
        QVERIFY(query.exec(QString::fromLatin1(sql)));
    // Without the folder, reportFolderOpens can show that the button creates it again.
    QDir(dnReportFolder()).removeRecursively();
}

void TestDnManager::chooseFiles(DnCatalogManager &manager, const QStringList &files)
{
    // The answer has to be queued before the call, because chooseDnFiles asks for the files while
    // it runs.
    TlPrompt::queueAnswer(files);
    manager.chooseDnFiles();
}

void TestDnManager::choosePreviewed(DnCatalogManager &manager, const QStringList &files)
{
    // Brings a dialog to the state in which import and selection can start: an accepted article
    // file and a valid preview. A failing check here only returns from this helper. The calling
    // test is marked as failed but runs on.
    chooseFiles(manager, files);
    QVERIFY(!manager.articleFile().isEmpty());
    manager.analyseDnPreview();
    QVERIFY(manager.previewValid());
}

void TestDnManager::selectSupplier(DnCatalogManager &manager, int id)
{
    // findData gives -1 for an unknown id, which clears the selection. currentData is then invalid
    // and converts to 0, so the comparison below catches a supplier that is not in the box.
    manager.supplierBox->setCurrentIndex(manager.supplierBox->findData(id));
    QCOMPARE(manager.supplierBox->currentData().toInt(), id);
}

QString TestDnManager::fiveArticles()
{
    // Five usable articles plus a sixth line that also starts with A but carries L instead of N.
    // The tests expect 5 article records and 5 preview rows for this file, so that last line must
    // not be counted as an article.
    return writeLines(path(QStringLiteral("FUENF.001")),
                      {kHeader, article("1", "Rohr"), article("2", "Muffe"), article("3", "Bogen"),
                       article("4", "Schelle"), article("5", "Kappe"), QStringLiteral("A;L;6")});
}

void TestDnManager::supplierBoxListsActiveSuppliers()
{
    DnCatalogManager manager(m_db);
    QCOMPARE(manager.windowTitle(), QStringLiteral("DATANORM – Lieferantenkataloge verwalten (0.6.2)"));
    QStringList names;
    QList<int> ids;
    for (int i = 0; i < manager.supplierBox->count(); ++i) {
        names << manager.supplierBox->itemText(i);
        ids << manager.supplierBox->itemData(i).toInt();
    }
    // The inactive supplier and the customer must be missing, and the placeholder comes first.
    QCOMPARE(names, (QStringList{QStringLiteral("Bitte Lieferanten auswaehlen"),
                                 QStringLiteral("Elektro Nord"), QStringLiteral("sanitär Süd")}));
    QCOMPARE(ids, (QList<int>{-1, m_north, m_south}));
    // These defaults fit the lines built by article(): discount group in field 11, price group in
    // field 12. The other tests preview without setting a mapping and depend on them.
    QCOMPARE(manager.codePageBox->currentIndex(), 2);
    QCOMPARE(manager.priceGroupFieldSpin->value(), 12);
    QCOMPARE(manager.discountGroupFieldSpin->value(), 11);
    // Nothing has been previewed yet, so neither importing nor picking articles may be possible.
    QVERIFY(!manager.importButton->isEnabled());
    QVERIFY(!manager.selectButton->isEnabled());
    QCOMPARE(manager.importButton->objectName(), QStringLiteral("primaryButton"));

    // The options must carry the placeholder's -1 while no supplier is chosen, and the name of the
    // database file the dialog was opened with.
    const DnOptions options = manager.collectDnOptions();
    QCOMPARE(options.supplierId, -1);
    QCOMPARE(options.databaseName, m_db.databaseName());
    QCOMPARE(options.articleField, 3);
    QCOMPARE(options.unitField, 9);
}

void TestDnManager::chooseFiles_data()
{
    // The files are written once, before the first row runs. The rows only carry their paths.
    const QString good = writeLines(path(QStringLiteral("datanorm.001")), {kHeader, article("1", "Rohr")});
    const QString second = writeLines(path(QStringLiteral("zwei.001")), {kHeader, article("2", "Muffe")});
    const QString texts =
        writeLines(path(QStringLiteral("datanorm.010")), {kHeader, QStringLiteral("T;N;K1;1;x;;y")});
    const QString rab =
        writeLines(path(QStringLiteral("DATANORM.RAB")), {kHeader, QStringLiteral("R;N;RG01;1;1550;A")});
    const QString version5 = writeLines(path(QStringLiteral("neu.001")),
                                        {QStringLiteral("V 010125 Katalog 05"), article("1", "Rohr")});
    const QString other = writeLines(path(QStringLiteral("liste.txt")), {QStringLiteral("x")});

    // In articleAfter and fileLabel the word "earlier" means that the state from the preceding
    // selection must still stand. chooseFiles() replaces it with the real path or label. An empty
    // prompt means that only the file dialog may appear.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("articleAfter");
    QTest::addColumn<QString>("discountAfter");
    QTest::addColumn<QString>("fileLabel");
    // File types are recognised regardless of case, so .RAB counts as the discount file. Both
    // names appear in the label with their size; files this small show as 0.0 MB.
    QTest::newRow("001 with RAB in capitals")
        << QStringList{good, rab} << QString() << good << rab
        << QStringLiteral("datanorm.001 (0.0 MB)  +  DATANORM.RAB (0.0 MB)");
    // A selection that cannot be used is refused as a whole, and the files chosen before stay in
    // place. The next two rows expect the same.
    QTest::newRow("two article files")
        << QStringList{good, second}
        << QStringLiteral("warning|Auswahl|Bitte nur eine .001-Artikeldatei auswaehlen.")
        << QStringLiteral("earlier") << QString() << QStringLiteral("earlier");
    QTest::newRow("only long texts") << QStringList{texts}
                                     << QStringLiteral(
                                            "warning|Artikeldatei fehlt|Bitte die Artikeldatei datanorm.001 "
                                            "mit auswaehlen.")
                                     << QStringLiteral("earlier") << QString() << QStringLiteral("earlier");
    QTest::newRow("other file type") << QStringList{good, other}
                                     << QStringLiteral("warning|Dateityp|Nicht unterstuetzt: liste.txt")
                                     << QStringLiteral("earlier") << QString() << QStringLiteral("earlier");
    // Unlike the refusals above, this one does not fall back to the earlier file: both paths end
    // up empty. Otherwise a user could go on and import the old file after reading a message about
    // the new one.
    QTest::newRow("version 5") << QStringList{version5}
                               << QStringLiteral(
                                      "warning|DATANORM-Version oder Datei nicht unterstuetzt|neu.001: "
                                      "DATANORM 5 erkannt. Diese Version wird noch nicht vollstaendig "
                                      "verarbeitet. Import zur Datensicherheit gesperrt.\n\nDie "
                                      "Bestandsdaten bleiben unveraendert.")
                               << QString() << QString()
                               << QStringLiteral("Auswahl zur Sicherheit abgelehnt");
}

void TestDnManager::chooseFiles()
{
    QFETCH(QStringList, files);
    QFETCH(QString, prompt);
    QFETCH(QString, articleAfter);
    QFETCH(QString, discountAfter);
    QFETCH(QString, fileLabel);

    DnCatalogManager manager(m_db);
    // A valid first selection, so that each row can tell whether the second one replaced, kept or
    // cleared it.
    const QString earlier = writeLines(path(QStringLiteral("vorher.001")), {kHeader, article("9", "Alt")});
    chooseFiles(manager, {earlier});
    QCOMPARE(manager.articleFile(), earlier);
    const QString earlierLabel = manager.fileLabel->text();
    // Forgets the first file dialog; the comparison below expects the prompts of the second
    // selection only.
    TlTest::resetPrompts();

    chooseFiles(manager, files);
    // Each prompt is listed as kind, title and text separated by bars. The file dialog has no
    // text, so its entry ends in a bar. For a refused row the joined string is the file dialog, a
    // #, then the warning.
    QCOMPARE(TlTest::shownPrompts().join(QLatin1Char('#')),
             QStringLiteral("openFiles|Zusammengehoerige DATANORM-Dateien waehlen|") +
                 (prompt.isEmpty() ? QString() : QStringLiteral("#") + prompt));
    QCOMPARE(TlPrompt::shown().first().options, QStringList{QStringLiteral("Alle Dateien (*)")});
    // The expected paths come from the data row, except that "earlier" stands for vorher.001.
    QCOMPARE(manager.articleFile(), articleAfter == QLatin1String("earlier") ? earlier : articleAfter);
    QCOMPARE(manager.discountFile(), discountAfter);
    QCOMPARE(manager.fileLabel->text(), fileLabel == QLatin1String("earlier") ? earlierLabel : fileLabel);
    if (fileLabel != QLatin1String("earlier"))
        QVERIFY(manager.versionLabel->text().startsWith(QStringLiteral("Versionspruefung:\n")));
}

void TestDnManager::previewStatusesAndTruncation()
{
    const QString longDescription = QString(250, QLatin1Char('d'));
    // One good article with an overlong description, one article whose price is not a number, and
    // one B record that is not an article line.
    const QString file = writeLines(path(QStringLiteral("STATUS.001")),
                                    {kHeader, article("1", longDescription, "m", "1590"),
                                     article("2", "Ohne Preis", "Stk", "abc"), QStringLiteral("B;N;1;ROHR")});
    DnCatalogManager manager(m_db);
    choosePreviewed(manager, {file});
    QTableWidget *table = manager.previewTable;
    QCOMPARE(table->rowCount(), 2);
    QStringList first;
    QStringList second;
    for (int column = 0; column < 11; ++column) {
        first << table->item(0, column)->text();
        second << table->item(1, column)->text();
    }
    QCOMPARE(first, (QStringList{"2", "1", QString(220, QLatin1Char('d')), "", "", "m", formatCentsDe(1590),
                                 "1590", "PG1", "RG01", QStringLiteral("OK – Preis ungeprueft")}));
    // An unreadable price leaves a dash in the formatted column while the raw text stays visible,
    // so the user can see what was wrong in the file.
    QCOMPARE(second.at(6), QStringLiteral("–"));
    QCOMPARE(second.at(7), QStringLiteral("abc"));
    QCOMPARE(second.at(10), QStringLiteral("Ungueltig"));
    QCOMPARE(manager.lastPreview().invalidArticleRecords, 1);
    // One valid article out of two is enough to allow the import.
    QVERIFY(manager.importButton->isEnabled());
    QVERIFY(manager.selectButton->isEnabled());

    const QString summary = manager.summaryLabel->text();
    // Worked count for this file: the two A lines are the article records, one of them is invalid,
    // and the header and the B line make up the 2 other record types.
    QVERIFY2(summary.startsWith(QStringLiteral("2 A-Saetze, 1 ungueltige, 2 andere Satzarten, 0 "
                                               "Loesch-/Umnummerierungssaetze. Langtextsaetze: 0; "
                                               "Rabattgruppen: 0. Vorschau bis 300 Zeilen.\nProtokoll: ")),
             qPrintable(summary));
    // The path follows the marker on the last line of the summary. The file must hold exactly the
    // preview messages, one per line.
    const QString report = summary.section(QStringLiteral("\nProtokoll: "), 1);
    QFile reportFile(report);
    QVERIFY(reportFile.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(reportFile.readAll()), manager.lastPreview().messages.join(QLatin1Char('\n')));
    QVERIFY(QFileInfo(report).fileName().startsWith(QStringLiteral("DATANORM_")));
    // A preview only reads the file; nothing may reach the catalogue before the import.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM datanorm_catalog")), 0);
}

void TestDnManager::previewAllInvalidKeepsImportOff()
{
    // The first article has no unit and the second no numeric price, so each is invalid for a
    // different reason. The rows are still listed so the user can see why, but both buttons stay
    // off.
    const QString file =
        writeLines(path(QStringLiteral("BAD.001")),
                   {kHeader, article("1", "Rohr", "", "100"), article("2", "Muffe", "Stk", "x")});
    DnCatalogManager manager(m_db);
    choosePreviewed(manager, {file});
    QCOMPARE(manager.previewTable->rowCount(), 2);
    QVERIFY(!manager.importButton->isEnabled());
    QVERIFY(!manager.selectButton->isEnabled());
}

void TestDnManager::previewShowsAtMost300Rows()
{
    // Five articles more than the table shows. Long texts and discount groups are switched off
    // because only the number of articles matters here.
    DnDeliverySpec spec;
    spec.articles = 305;
    spec.longTextEvery = 0;
    spec.discountGroups = 0;
    DnDeliveryFiles files;
    QString error;
    QVERIFY2(writeDnDelivery(m_dir.path(), QStringLiteral("GROSS"), spec, &files, &error), qPrintable(error));
    DnCatalogManager manager(m_db);
    choosePreviewed(manager, {files.articleFile});
    // The cap applies to the rows shown, not to the analysis: the summary still counts all 305
    // articles.
    QCOMPARE(manager.previewTable->rowCount(), 300);
    QVERIFY(manager.summaryLabel->text().startsWith(QStringLiteral("305 A-Saetze, 0 ungueltige")));
}

void TestDnManager::changedMappingResetsPreview()
{
    DnCatalogManager manager(m_db);
    choosePreviewed(manager, {fiveArticles()});
    QVERIFY(manager.importButton->isEnabled());
    // The default is 9, so this is a real change. The old rows stay on screen, but they were read
    // with another mapping and may no longer lead to an import.
    manager.unitFieldSpin->setValue(8);
    QVERIFY(!manager.previewValid());
    QVERIFY(!manager.importButton->isEnabled());
    QVERIFY(!manager.selectButton->isEnabled());
    QCOMPARE(manager.previewTable->rowCount(), 5);
    // Without a valid preview the import does nothing at all.
    selectSupplier(manager, m_north);
    TlTest::resetPrompts();
    manager.importDnCatalog();
    QVERIFY(TlTest::shownPrompts().isEmpty());
}

void TestDnManager::importGateCountsOnlyArticleRecords()
{
    // Five good articles and six broken discount lines: the delivery must still be importable.
    QStringList discountLines{kHeader, QStringLiteral("R;N;RG01;1;1550;Rohre")};
    for (int i = 0; i < 6; ++i)
        discountLines << QStringLiteral("R;N;RG%1;1;viel;kaputt").arg(i + 2);
    const QString rab = writeLines(path(QStringLiteral("DATANORM.RAB")), discountLines);
    DnCatalogManager manager(m_db);
    selectSupplier(manager, m_north);
    choosePreviewed(manager, {fiveArticles(), rab});
    // The two counters are kept apart: invalidRecords includes the discount file,
    // invalidArticleRecords does not. The button depends on the second.
    QCOMPARE(manager.lastPreview().articleRecords, 5);
    QCOMPARE(manager.lastPreview().invalidRecords, 6);
    QCOMPARE(manager.lastPreview().invalidArticleRecords, 0);
    QVERIFY(manager.importButton->isEnabled());

    TlTest::resetPrompts();
    // One answer is enough. The closing message is only information and expects none.
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    manager.importDnCatalog();
    const QStringList shown = TlTest::shownPrompts();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.at(0),
             QStringLiteral("question|Import bestaetigen|5 A-Saetze erkannt, davon 6 ungueltig. Gueltige "
                            "Saetze werden in den Lieferantenkatalog geschrieben. Vorhandene Artikel "
                            "mit gleicher Lieferantenartikelnummer werden aktualisiert, andere "
                            "Katalogartikel bleiben erhalten. Fortfahren?"));
    const QString done = shown.at(1);
    // 5 articles were written, the 6 skipped records are the broken discount lines, and 1 discount
    // group comes from RG01. Only the start is compared because the report path differs from run
    // to run.
    QVERIFY2(done.startsWith(
                 QStringLiteral("information|Import abgeschlossen|5 Artikelsaetze verarbeitet: 5 "
                                "neu/ersetzt, 0 aktualisiert, 0 unveraendert. 6 ungueltige Saetze "
                                "ausgelassen. Bestehender Katalog aktualisiert. Langtexte aktualisiert: "
                                "0; Rabattgruppen gespeichert: 1. Der eigene Artikelstamm wurde nicht "
                                "geaendert.\nArtikelbericht (CSV): ")),
             qPrintable(done));
    const QString csv = done.section(QStringLiteral("\nArtikelbericht (CSV): "), 1);
    QVERIFY(QFile::exists(csv));
    // Counted in the database as well, so the message alone cannot make the test pass.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM datanorm_catalog WHERE supplier_id=%1").arg(m_north)),
             5);
    // The preview stays: the same delivery can be imported again.
    QVERIFY(manager.previewValid());
    QVERIFY(manager.importButton->isEnabled());
}

void TestDnManager::importChecksBeforeAsking()
{
    const QString rab =
        writeLines(path(QStringLiteral("datanorm.rab")), {kHeader, QStringLiteral("R;N;RG01;1;1550;A")});
    DnCatalogManager manager(m_db);
    // The discount file is part of the selection, because the check for a missing discount group
    // mapping only matters when there is one.
    choosePreviewed(manager, {fiveArticles(), rab});

    // The supplier is checked first. The single information prompt shows that the dialog stopped
    // there without asking for confirmation.
    TlTest::resetPrompts();
    manager.importDnCatalog();
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{QStringLiteral("information|Lieferant|Bitte einen Lieferanten auswaehlen.")});

    selectSupplier(manager, m_north);
    // Changing a mapping makes the preview invalid, and import does nothing without a valid one.
    // The preview therefore has to be run again before the next check can be reached.
    manager.discountGroupFieldSpin->setValue(0);
    manager.analyseDnPreview();
    TlTest::resetPrompts();
    manager.importDnCatalog();
    QCOMPARE(TlPrompt::shown().size(), 1);
    QCOMPARE(TlPrompt::shown().first().title, QStringLiteral("Rabattgruppe fehlt"));
    QVERIFY(TlPrompt::shown().first().text.startsWith(
        QStringLiteral("Die Rabattdatei ist gewaehlt, aber die Zuordnung 'Rabattgruppe' steht auf 0.")));
    QVERIFY(TlPrompt::shown().first().text.endsWith(
        QStringLiteral("Bitte die Zuordnung festlegen, sonst ist kein Rabattabgleich moeglich.")));

    // Answering No imports nothing and leaves the dialog as it was.
    manager.discountGroupFieldSpin->setValue(11);
    manager.analyseDnPreview();
    TlTest::resetPrompts();
    // The same import as above with all conditions met, so the question appears this time and the
    // answer decides.
    TlPrompt::queueAnswer(int(QMessageBox::No));
    manager.importDnCatalog();
    QCOMPARE(TlPrompt::shown().size(), 1);
    QCOMPARE(TlPrompt::shown().first().kind, QStringLiteral("question"));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM datanorm_catalog")), 0);
    QVERIFY(manager.importButton->isEnabled());

    // Closing the question counts as No (its default).
    TlTest::resetPrompts();
    manager.importDnCatalog();
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM datanorm_catalog")), 0);
}

void TestDnManager::replaceAsksWithStoredCount()
{
    DnCatalogManager manager(m_db);
    selectSupplier(manager, m_north);
    // Set before the preview and kept for both imports below.
    manager.replaceCheck->setChecked(true);
    choosePreviewed(manager, {fiveArticles()});
    TlTest::resetPrompts();
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    manager.importDnCatalog();
    // 0 is the number of rows stored for this supplier at the time of asking, not the size of the
    // new file. The cleanup before each test guarantees the empty start.
    QVERIFY(TlPrompt::shown().first().text.startsWith(QStringLiteral(
        "VOLLSTAENDIG ERSETZEN: 0 bestehende DATANORM-Artikel von Elektro Nord werden durch die "
        "gueltigen Artikelsaetze der neuen Datei ersetzt.\nVorschau: 5 A-Saetze, davon 0 ungueltig.")));
    QVERIFY(
        TlPrompt::shown().last().text.contains(QStringLiteral("Vorheriger Katalog vollstaendig ersetzt.")));

    // Five articles are stored after the first import, so the question must now say 5. No answer
    // is queued because only its text matters.
    TlTest::resetPrompts();
    manager.importDnCatalog();
    QVERIFY(TlPrompt::shown().first().text.startsWith(QStringLiteral("VOLLSTAENDIG ERSETZEN: 5 bestehende")));
}

void TestDnManager::importCancelRollsBack()
{
    DnCatalogManager manager(m_db);
    manager.show();
    selectSupplier(manager, m_north);
    choosePreviewed(manager, {fiveArticles()});

    // The test holds an exclusive lock, so the job cannot read its first line before the cancel.
    QSqlQuery lock(m_db);
    QVERIFY2(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")), qPrintable(lock.lastError().text()));
    bool cancelled = false;
    int ticks = 0;
    QTimer ticker;
    // The window keeps running its timers (and repainting) while the job runs.
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(1);
    // The callback cancels first and releases the lock second. In the other order the job could
    // get through the five articles before it sees the cancel.
    whenProgressShown(&manager, [&](QProgressDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("DATANORM-Import"));
        QCOMPARE(dialog->labelText(), QStringLiteral("Lieferantenkatalog wird importiert …"));
        TlTest::buttonByText(dialog, QStringLiteral("Abbrechen"))->click();
        cancelled = true;
        // Ends the exclusive transaction, so the job can go on and notice the cancel, and so the
        // count further down runs outside the transaction.
        QSqlQuery release(m_db);
        release.exec(QStringLiteral("ROLLBACK"));
    });
    TlTest::resetPrompts();
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    manager.importDnCatalog();
    ticker.stop();
    // Shows that the callback really ran. Without this check, an import that failed for another
    // reason could also leave an empty table.
    QVERIFY2(cancelled, qPrintable(TlTest::shownPrompts().join(QLatin1Char('#'))));
    QVERIFY(ticks > 0);
    QCOMPARE(
        TlTest::shownPrompts().last(),
        QStringLiteral("information|Import|Abgebrochen. Alle Aenderungen dieser Importtransaktion wurden "
                       "zurueckgenommen."));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM datanorm_catalog")), 0);
    // The progress dialog must be gone, not just hidden, or each import would leave another child
    // behind.
    QVERIFY(!manager.findChild<QProgressDialog *>());
}

void TestDnManager::pickerChoiceFeedsSelectiveImport()
{
    const QString file = fiveArticles();
    DnCatalogManager manager(m_db);
    selectSupplier(manager, m_north);
    // Nothing to pick from before a preview.
    manager.selectDnArticles();
    QVERIFY(TlTest::shownPrompts().isEmpty());
    choosePreviewed(manager, {file});

    QStringList listed;
    // Stands in for the user in the article picker. Any other dialog is rejected, so an unexpected
    // one cannot be accepted by accident.
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        auto *picker = dynamic_cast<DnArticlePicker *>(dialog);
        if (!picker)
            return int(QDialog::Rejected);
        for (int row = 0; row < picker->table->rowCount(); ++row) {
            QTableWidgetItem *item = picker->table->item(row, 0);
            // The article number is read from the item's user data in column 0. All rows are
            // recorded, but only 2 and 4 are ticked.
            listed << item->data(Qt::UserRole).toString();
            if (listed.last() == QLatin1String("2") || listed.last() == QLatin1String("4"))
                item->setCheckState(Qt::Checked);
        }
        // Clicking the real button runs the picker's own accept code; its result is then passed on
        // as if the dialog had been closed by the user.
        picker->acceptButton->click();
        return picker->result();
    });
    manager.selectDnArticles();
    QCOMPARE(listed, (QStringList{"1", "2", "3", "4", "5"}));
    QVERIFY(manager.selectiveImport());
    QCOMPARE(manager.chosenSkus(), (QSet<QString>{"2", "4"}));
    QCOMPARE(manager.summaryLabel->text(),
             QStringLiteral(
                 "Gezielte Auswahl aktiv: 2 Artikelnummern. Nur diese werden importiert. Bei Teilimport "
                 "keine vollständige Katalogersetzung und keine Rabattdatei-Änderung."));
    // The choice must also arrive in the options, since the import job works from them.
    QVERIFY(manager.collectDnOptions().selectiveImport);

    TlTest::resetPrompts();
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    manager.importDnCatalog();
    QVERIFY(TlPrompt::shown().first().text.startsWith(
        QStringLiteral("Gezielter Teilimport: 2 ausgewaehlte Artikelnummern werden uebernommen.")));
    QCOMPARE(TlPrompt::shown().last().title, QStringLiteral("Import abgeschlossen"));
    QSqlQuery skus(m_db);
    // Articles 1, 3 and 5 were valid in the file too, so their absence shows that the choice was
    // respected.
    QVERIFY(skus.exec(QStringLiteral("SELECT supplier_sku FROM datanorm_catalog ORDER BY supplier_sku")));
    QStringList stored;
    while (skus.next())
        stored << skus.value(0).toString();
    QCOMPARE(stored, (QStringList{"2", "4"}));

    // A cancelled picker leaves the choice as it was.
    TlPrompt::setDialogHandler([](QDialog *) { return int(QDialog::Rejected); });
    manager.selectDnArticles();
    QCOMPARE(manager.chosenSkus(), (QSet<QString>{"2", "4"}));

    // The article file changed after the choice: no partial import of a file nobody looked at.
    QFile touched(file);
    // Opened for reading and writing without truncation, so the content stays the same and only
    // the time changes. Sixty seconds ahead is certain to differ from the stored time even on file
    // systems with coarse time stamps.
    QVERIFY(touched.open(QIODevice::ReadWrite));
    QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    touched.close();
    TlTest::resetPrompts();
    // The refusal is the only prompt, so the check comes before the confirmation question.
    manager.importDnCatalog();
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{
                 QStringLiteral("warning|Artikelauswahl ungültig|Bitte Artikelauswahl oder Quelldatei erneut "
                                "prüfen. Teilimport darf nicht den vollständigen Katalog ersetzen.")});

    // Going back to the full import must drop the chosen numbers as well, not only the flag.
    manager.fullImportButton->click();
    QVERIFY(!manager.selectiveImport());
    QVERIFY(manager.chosenSkus().isEmpty());
    QCOMPARE(manager.summaryLabel->text(),
             QStringLiteral("Gesamtimport eingestellt. Vorschau und Importhinweise beachten."));
}

void TestDnManager::selectionRefusedWithReplace()
{
    DnCatalogManager manager(m_db);
    // The preview is valid here, so the refusal can only come from the replace option.
    manager.replaceCheck->setChecked(true);
    choosePreviewed(manager, {fiveArticles()});
    TlTest::resetPrompts();
    manager.selectDnArticles();
    QCOMPARE(
        TlTest::shownPrompts(),
        QStringList{QStringLiteral("warning|Auswahl|Bitte 'Katalog vollständig ersetzen' deaktivieren. Ein "
                                   "Teilimport darf keine anderen Artikel löschen.")});
}

void TestDnManager::deleteRemovesOnlyThatCatalogue()
{
    QSqlQuery query(m_db);
    // Both suppliers get the same article numbers and discount group, so a deletion that filters
    // by anything but the supplier would show up in the counts. In total that is 6 articles and 2
    // rows in each discount table.
    for (int supplier : {m_north, m_south}) {
        for (const char *sku : {"1", "2", "3"}) {
            query.prepare(QStringLiteral("INSERT INTO datanorm_catalog(supplier_id,supplier_sku,description) "
                                         "VALUES(?,?,'x')"));
            query.addBindValue(supplier);
            query.addBindValue(QString::fromLatin1(sku));
            QVERIFY(query.exec());
        }
        query.prepare(
            QStringLiteral("INSERT INTO supplier_discount_groups(supplier_id,discount_group,discount_bp) "
                           "VALUES(?,'RG01',1000)"));
        query.addBindValue(supplier);
        QVERIFY(query.exec());
        query.prepare(
            QStringLiteral("INSERT INTO supplier_datanorm_discount_groups(supplier_id,discount_group,"
                           "discount_bp) VALUES(?,'RG01',1550)"));
        query.addBindValue(supplier);
        QVERIFY(query.exec());
    }
    DnCatalogManager manager(m_db);
    selectSupplier(manager, m_north);
    // A preview and a selection are set up first, to see that deleting the catalogue also resets
    // them.
    choosePreviewed(manager, {fiveArticles()});
    TlPrompt::setDialogHandler([](QDialog *dialog) {
        auto *picker = dynamic_cast<DnArticlePicker *>(dialog);
        picker->markPage(true);
        picker->acceptButton->click();
        return picker->result();
    });
    manager.selectDnArticles();
    QVERIFY(manager.selectiveImport());

    // No: nothing changes.
    TlTest::resetPrompts();
    TlPrompt::queueAnswer(int(QMessageBox::No));
    manager.confirmDeleteSupplierCatalog();
    // After No, the rows, the selection and the import button must be as before.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM datanorm_catalog")), 6);
    QVERIFY(manager.selectiveImport());
    QVERIFY(manager.importButton->isEnabled());

    TlTest::resetPrompts();
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    manager.confirmDeleteSupplierCatalog();
    // The 3 in the question counts only this supplier's articles, not all 6.
    QCOMPARE(
        TlTest::shownPrompts(),
        (QStringList{QStringLiteral("warning|Katalog unwiderruflich loeschen|Lieferant: Elektro Nord\n"
                                    "Gespeicherte DATANORM-Artikel: 3\n\nNur dieser importierte "
                                    "Lieferantenkatalog wird endgueltig geloescht. Manuelle Artikel, "
                                    "Angebote, Rechnungen und andere Lieferanten bleiben unberuehrt.\n\n"
                                    "Moechtest du wirklich loeschen?"),
                     QStringLiteral("information|Katalog geloescht|Der ausgewaehlte DATANORM-Katalog wurde "
                                    "entfernt. Andere Daten blieben erhalten.")}));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM datanorm_catalog WHERE supplier_id=%1").arg(m_north)),
             0);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM datanorm_catalog WHERE supplier_id=%1").arg(m_south)),
             3);
    // The discount rows of both suppliers stay. Deleting a catalogue removes articles only.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM supplier_discount_groups")), 2);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM supplier_datanorm_discount_groups")), 2);
    QCOMPARE(manager.summaryLabel->text(),
             QStringLiteral("Lieferantenkatalog Elektro Nord mit 3 Artikeln geloescht."));
    // Preview and selection are discarded after a deletion, so a new import has to begin with a
    // new preview.
    QVERIFY(!manager.previewValid());
    QVERIFY(!manager.selectiveImport());
    QVERIFY(manager.chosenSkus().isEmpty());
    QVERIFY(!manager.importButton->isEnabled());
    QVERIFY(!manager.selectButton->isEnabled());
    // No connection of the job is left behind.
    for (const QString &name : QSqlDatabase::connectionNames())
        QVERIFY2(!name.startsWith(QStringLiteral("dn_delete_")), qPrintable(name));
}

void TestDnManager::deleteRefusals()
{
    // Two refusals in a row on the same dialog: first no supplier, then a supplier with an empty
    // catalogue. Neither may reach the confirmation question.
    DnCatalogManager manager(m_db);
    manager.confirmDeleteSupplierCatalog();
    selectSupplier(manager, m_south);
    manager.confirmDeleteSupplierCatalog();
    QCOMPARE(TlTest::shownPrompts(),
             (QStringList{QStringLiteral("information|Lieferant|Bitte zuerst einen Lieferanten auswaehlen."),
                          QStringLiteral("information|Katalog loeschen|Fuer diesen Lieferanten ist kein "
                                         "DATANORM-Katalog gespeichert.")}));
    // The function itself also refuses an invalid id, without relying on the dialog's checks. It
    // reports this by returning the message text.
    QCOMPARE(deleteSupplierCatalog(&manager, m_db.databaseName(), 0),
             QStringLiteral("Kein gueltiger Lieferant ausgewaehlt."));
}

void TestDnManager::deleteFailureKeepsRows()
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral(
        "INSERT INTO datanorm_catalog(supplier_id,supplier_sku,description) VALUES(?,'1','x')"));
    query.addBindValue(m_north);
    QVERIFY(query.exec());
    // Makes SQLite abort any DELETE on the table, the simplest way to get a failure in the middle
    // of the job. The text passed to RAISE must come through to the error message.
    QVERIFY(query.exec(QStringLiteral("CREATE TRIGGER tst_fail BEFORE DELETE ON datanorm_catalog "
                                      "BEGIN SELECT RAISE(ABORT,'gesperrt'); END")));
    DnCatalogManager manager(m_db);
    selectSupplier(manager, m_north);
    // A marker text: it must still be there afterwards, because the summary may only change after
    // a successful deletion.
    manager.summaryLabel->setText(QStringLiteral("vorher"));
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    manager.confirmDeleteSupplierCatalog();
    const QList<TlPrompt::Shown> shown = TlPrompt::shown();
    QCOMPARE(shown.last().kind, QStringLiteral("critical"));
    QCOMPARE(shown.last().title, QStringLiteral("Loeschen fehlgeschlagen"));
    QVERIFY2(shown.last().text.contains(QStringLiteral("gesperrt")), qPrintable(shown.last().text));
    // The row must survive the failed deletion.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM datanorm_catalog")), 1);
    QCOMPARE(manager.summaryLabel->text(), QStringLiteral("vorher"));
}

void TestDnManager::reportFolderOpens()
{
    // The list of opened addresses is not cleared by init, so it is emptied here.
    TlDesktop::clearOpened();
    DnCatalogManager manager(m_db);
    TlTest::buttonByText(&manager, QStringLiteral("Importberichte anzeigen"))->click();
    QCOMPARE(TlDesktop::openedUrls(), QList<QUrl>{QUrl::fromLocalFile(dnReportFolder())});
    // init has removed this folder, so the click must have created it before opening it.
    QVERIFY(QDir(dnReportFolder()).exists());
    QVERIFY(TlTest::shownPrompts().isEmpty());
}

void TestDnManager::fromItemPageButton()
{
    // The three neighbour dialogs are reached with the manager's supplier box.
    DnCatalogManager manager(m_db);
    // The double ampersand is how Qt writes a literal ampersand in a button text; a single one
    // would mark a shortcut key. No supplier is chosen in this test, and each button must lead to
    // exactly one prompt.
    for (const QString &text : {QStringLiteral("Rabattgruppen && Saetze pflegen ..."),
                                QStringLiteral("Katalog anzeigen"), QStringLiteral("Katalog pruefen ...")}) {
        TlTest::resetPrompts();
        TlTest::buttonByText(&manager, text)->click();
        QCOMPARE(TlPrompt::shown().size(), 1);
    }
    // Without an open database the manager is not shown.
    TlTest::resetPrompts();
    // A default-constructed QSqlDatabase is invalid and never open, which is enough to trigger the
    // refusal.
    showCatalogManager(nullptr, QSqlDatabase());
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{QStringLiteral("warning|DATANORM|Die Datenbank ist nicht geoeffnet.")});
}

void TestDnManager::screenshot()
{
    DnCatalogManager manager(m_db);
    selectSupplier(manager, m_north);
    choosePreviewed(manager, {fiveArticles()});
    manager.show();
    QVERIFY(QTest::qWaitForWindowExposed(&manager));
    const QImage image = manager.grab().toImage();
    // The width may grow with fonts and texts, so only a minimum is checked, while the height must
    // be exact.
    QVERIFY(image.width() >= 1050);
    QCOMPARE(image.height(), 720);
    const QString file = QDir(TlTest::environmentRoot()).filePath(QStringLiteral("datanorm_manager.png"));
    QVERIFY(image.save(file, "PNG"));
    // Optional second copy for looking at the picture outside the test folder. Whether this copy
    // succeeds does not affect the result.
    const QString copyTo = qEnvironmentVariable("TL_SCREENSHOT_DIR");
    if (!copyTo.isEmpty())
        image.save(QDir(copyTo).filePath(QStringLiteral("datanorm_manager.png")), "PNG");
    // Looks at every seventh pixel in both directions, which is quick and still enough to tell a
    // drawn window from a blank one. More than 3 colours are required.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    QVERIFY(colours.size() > 3);
}

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included below it.
TL_TEST_MAIN(TestDnManager)
#include "tst_dn_manager.moc"
