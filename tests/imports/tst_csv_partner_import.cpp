/*
 * Drives the CSV partner import dialog through its own widgets and checks the preview table, the
 * status text, the prompts and the rows that reach the database. Before each test init() opens a
 * database of its own, and loadedDialog() writes a CSV fixture and loads it, so a test starts from
 * a filled preview. Prompts are answered by the test: an answer is queued before the click that
 * asks for it, the prompts shown are compared afterwards, and captureReports() takes the report
 * box. The last test runs from the button on the partner page down to the stored partners.
 */
#include "app/main_window.h"
#include "core/prompt.h"
#include "imports/ui/csv_partner_import.h"
#include "masterdata/ui/partner_page.h"
#include "tests/support/test_env.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// Returns the path even when the write failed. The warning then names the file, and the test fails
// later, where it loads the content. An existing file of the same name is replaced.
QString writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = TlTest::environmentRoot() + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qWarning("fixture not written: %s", qPrintable(path));
    // The QFile is closed when it goes out of scope, so the bytes are on disk before the caller
    // opens the path.
    return path;
}

// The encoder is looked up by name, so it works only where the Qt build knows this code page.
QByteArray windows1252(const QString &text)
{
    QStringEncoder encoder("windows-1252");
    return encoder(text);
}

// Four records for the four role cases: customer, supplier, both, and a record with only three of
// the seven fields. The header gives the column numbers the tests use, from Kundennr at 0 to Typ
// at 6. The separator and the UTF-8 bytes fit the first entries of the dialog's combo boxes, so it
// loads without further settings.
const QByteArray kSample = QStringLiteral("Kundennr;Lieferantennr;Firma;PLZ;Ort;Telefon;Typ\n"
                                          "K-1;;Adler Bau;10115;Berlin;030 1;Kunde\n"
                                          ";L-2;Holz Nord;20095;Hamburg;040 2;Lieferant\n"
                                          "K-3;L-3;Christ & Co;80331;München;089 3;Beides\n"
                                          "K-4;;Dach Kurz\n")
                               .toUtf8();

// The tick lives in the item of column 0. The row must exist, because the item pointer is not
// checked.
bool ticked(const TlCsvPartnerImport &dialog, int row)
{
    return dialog.previewTable->item(row, 0)->checkState() == Qt::Checked;
}

// Sets the state on the item itself, as a user's click would. Tests read the status text and press
// the import button right after, with no refresh call in between.
void tick(TlCsvPartnerImport &dialog, int row, bool on = true)
{
    dialog.previewTable->item(row, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// Filter and search hide rows but do not remove them, so the numbers returned are still the record
// positions in the loaded file.
QList<int> visibleRows(const TlCsvPartnerImport &dialog)
{
    QList<int> rows;
    for (int row = 0; row < dialog.previewTable->rowCount(); ++row)
        if (!dialog.previewTable->isRowHidden(row))
            rows << row;
    return rows;
}

// QSqlDatabase is a handle, so the copy passed here queries the same connection as the test.
int count(QSqlDatabase db, const QString &sql)
{
    return TlTest::scalar(db, sql).toInt();
}

// Holds what the report box last showed. The texts are overwritten by each box while shown keeps
// adding up, so a second import in one test expects 2.
struct ReportBox
{
    int shown = 0;
    QString title;
    QString text;
    QString details;
};

// Answers the report box of the import run, which comes through the prompt seam as a dialog.
void captureReports(ReportBox *report, std::function<int(QDialog *)> other = nullptr)
{
    // The handler stays installed after this function returns and keeps the raw pointer, so the
    // ReportBox must live as long as dialogs may still open. The function object in other is
    // copied.
    TlPrompt::setDialogHandler([report, other](QDialog *dialog) {
        // Message boxes are taken out first, so other gets to see only the remaining dialogs.
        if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
            ++report->shown;
            report->title = box->windowTitle();
            report->text = box->text();
            report->details = box->detailedText();
            return int(QMessageBox::Ok);
        }
        // Without a second handler, a dialog that is no message box counts as cancelled.
        return other ? other(dialog) : int(QDialog::Rejected);
    });
}

} // namespace

// The slots run in the order declared here, each between init() and cleanup(). They share only the
// database handle and the round counter, so no test builds on rows or files left by another.
class TestCsvPartnerImport : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void layoutAtStart();
    void loadMapsAndFills();
    void failedLoadKeepsEverything();
    void separatorChangeReloads();
    void refillUnticks();
    void filterSearchAndTicks();
    void importRefusals();
    void importReportAndUntick();
    void importAbortedKeepsTicks();
    void throughThePartnerPage();

private:
    std::unique_ptr<TlCsvPartnerImport> loadedDialog(const QByteArray &bytes = kSample);

    QSqlDatabase m_db;
    // Raised by init() and used in the file names: the first test works on dialog1.sqlite, the
    // second on dialog2.sqlite and sample2.csv.
    int m_round = 0;
};

// If the check here fails, Qt Test skips the test function, so the tests can rely on an open
// database.
void TestCsvPartnerImport::init()
{
    m_db = TlTest::openBootstrappedDatabase(QStringLiteral("dialog%1.sqlite").arg(++m_round));
    QVERIFY(m_db.isOpen());
    TlTest::resetPrompts();
}

void TestCsvPartnerImport::cleanup()
{
    // The name has to be read before the handle is replaced, as an empty QSqlDatabase no longer
    // knows it. The member is emptied before closeDatabase() because Qt expects no handle in use
    // when a connection is removed.
    const QString connection = m_db.connectionName();
    m_db = QSqlDatabase();
    TlTest::closeDatabase(connection);
    TlTest::resetPrompts();
}

// Setting the path and loading are two steps, and the result of the load is not checked here: a
// failed load shows up as a prompt, and the dialog is returned either way. The file name depends
// on the round alone, so a second call in one test overwrites the first file.
std::unique_ptr<TlCsvPartnerImport> TestCsvPartnerImport::loadedDialog(const QByteArray &bytes)
{
    auto dialog = std::make_unique<TlCsvPartnerImport>(m_db);
    dialog->setFilePath(writeFile(QStringLiteral("sample%1.csv").arg(m_round), bytes));
    dialog->loadCsvPartnerPreview();
    return dialog;
}

void TestCsvPartnerImport::layoutAtStart()
{
    TlCsvPartnerImport dialog(m_db);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("CSV-Stammdatenimport | Lumetta"));
    QCOMPARE(dialog.mappingCombos.size(), 16);
    // Before a header is known, each combo has just the entry for "not mapped". Its data is -1,
    // the value comboDataAt() later gives for a field without a column.
    for (QComboBox *combo : dialog.mappingCombos) {
        QCOMPARE(combo->count(), 1);
        QCOMPARE(combo->itemText(0), QStringLiteral("Nicht zuordnen"));
        QCOMPARE(combo->itemData(0).toInt(), -1);
    }
    QCOMPARE(dialog.previewTable->columnCount(), 10);
    QCOMPARE(dialog.statusLabel->text(), QStringLiteral("Noch keine CSV-Datei geladen."));
    QVERIFY(!dialog.importButton->isEnabled());
    // Without a file, changing separator or encoding reads nothing and shows nothing.
    dialog.separatorCombo->setCurrentIndex(1);
    dialog.encodingCombo->setCurrentIndex(1);
    QVERIFY(TlPrompt::shown().isEmpty());

    // The file dialog: cancel changes nothing.
    dialog.chooseButton->click();
    // No answer was queued for the file dialog, which makes it a cancel. The prompt list was empty
    // just before, so first() is this dialog.
    QVERIFY(TlTest::wasShown(QStringLiteral("openFile"), QStringLiteral("CSV-Stammdaten auswählen")));
    QCOMPARE(TlPrompt::shown().first().options,
             QStringList{QStringLiteral("CSV- und Textdateien (*.csv *.txt);;Alle Dateien (*)")});
    QCOMPARE(dialog.filePath(), QString());
}

void TestCsvPartnerImport::loadMapsAndFills()
{
    auto dialog = loadedDialog();
    QVERIFY2(TlPrompt::shown().isEmpty(), qPrintable(TlTest::shownPrompts().join(QLatin1Char('\n'))));
    QCOMPARE(dialog->records().size(), 4);
    // Seven header columns plus the "Nicht zuordnen" entry in front.
    QCOMPARE(dialog->mappingCombos.at(CsvField::Name)->count(), 8);
    // The combo data is the column number in the file, not the index in the combo: Firma is column
    // 2 and so sits at index 3. The sample has no e-mail column, which leaves that field at -1.
    QCOMPARE(dialog->comboDataAt(CsvField::CustomerNumber), 0);
    QCOMPARE(dialog->comboDataAt(CsvField::SupplierNumber), 1);
    QCOMPARE(dialog->comboDataAt(CsvField::Name), 2);
    QCOMPARE(dialog->comboDataAt(CsvField::Type), 6);
    QCOMPARE(dialog->comboDataAt(CsvField::Email), -1);

    QTableWidget *table = dialog->previewTable;
    QCOMPARE(table->rowCount(), 4);
    // Starts at 1 because column 0 holds only the tick box. Position n in the returned list is
    // therefore table column n + 1.
    const auto rowTexts = [table](int row) {
        QStringList texts;
        for (int column = 1; column < 10; ++column)
            texts << table->item(row, column)->text();
        return texts;
    };
    // The two empty texts are columns 4 and 8, for which the sample has no header.
    QCOMPARE(rowTexts(2),
             (QStringList{"K-3", "L-3", "Christ & Co", "", "80331", "München", "089 3", "", "Beides"}));
    QCOMPARE(rowTexts(1).last(), QStringLiteral("Lieferant"));
    // A record shorter than the header shows empty cells.
    QCOMPARE(rowTexts(3), (QStringList{"K-4", "", "Dach Kurz", "", "", "", "", "", "Kunde"}));
    QVERIFY(table->item(0, 0)->flags() & Qt::ItemIsUserCheckable);
    QVERIFY(!(table->item(0, 1)->flags() & Qt::ItemIsEditable));
    QCOMPARE(dialog->statusLabel->text(),
             QStringLiteral("4 Datensätze, 0 ausgewählt. Es werden nur markierte Einträge importiert."));
    QVERIFY(!dialog->importButton->isEnabled());
}

void TestCsvPartnerImport::failedLoadKeepsEverything()
{
    auto dialog = loadedDialog();
    // Mapping and tick are moved away from their state after loading, so that a failed load which
    // resets either of them is noticed. The tick has to come second, because a changed mapping
    // refills the table and clears the ticks.
    dialog->mappingCombos.at(CsvField::Phone)->setCurrentIndex(0);
    tick(*dialog, 1);

    // In Windows-1252 the ü is the single byte FC, which cannot occur in UTF-8, so reading with
    // the preset encoding must fail.
    const QString umlauts = writeFile(QStringLiteral("umlauts.csv"),
                                      windows1252(QStringLiteral("Name;Ort\nMüller;Köln\nBäcker;Jülich\n")));
    dialog->setFilePath(umlauts);
    dialog->loadCsvPartnerPreview();
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{QStringLiteral("warning|CSV|Ungültige UTF-8-Zeichen erkannt. Wähle Windows-1252 als "
                                        "Kodierung und lade die Datei erneut.")});
    // Four records and four rows are still the old file, although the path already names the new
    // one.
    QCOMPARE(dialog->records().size(), 4);
    QCOMPARE(dialog->previewTable->rowCount(), 4);
    QCOMPARE(dialog->comboDataAt(CsvField::Phone), -1);
    QVERIFY(ticked(*dialog, 1));

    // The new path stayed set: choosing the right encoding reads the new file.
    dialog->encodingCombo->setCurrentIndex(1);
    QCOMPARE(dialog->records().size(), 2);
    QCOMPARE(dialog->previewTable->item(1, 3)->text(), QStringLiteral("Bäcker"));
    QCOMPARE(dialog->previewTable->item(1, 6)->text(), QStringLiteral("Jülich"));
    // Row 1 was ticked for the old file. A load that succeeds starts without ticks.
    QVERIFY(!ticked(*dialog, 1));
}

void TestCsvPartnerImport::separatorChangeReloads()
{
    // The preset separator is the semicolon, which this text does not contain. The whole first
    // line "Firma,Ort" becomes one header that matches no field, so the name stays unmapped.
    auto dialog = loadedDialog("Firma,Ort\nAdler Bau,Berlin Mitte\n");
    QCOMPARE(dialog->header().size(), 1);
    QCOMPARE(dialog->comboDataAt(CsvField::Name), -1);
    // Index 1 is the comma. The change alone reads the file again and repeats the automatic
    // mapping, which now finds Firma at 0 and Ort at 1.
    dialog->separatorCombo->setCurrentIndex(1);
    QCOMPARE(dialog->header(), (QStringList{"Firma", "Ort"}));
    QCOMPARE(dialog->comboDataAt(CsvField::Name), 0);
    QCOMPARE(dialog->comboDataAt(CsvField::City), 1);
    QCOMPARE(dialog->previewTable->item(0, 3)->text(), QStringLiteral("Adler Bau"));
    QCOMPARE(dialog->previewTable->item(0, 6)->text(), QStringLiteral("Berlin Mitte"));
}

void TestCsvPartnerImport::refillUnticks()
{
    auto dialog = loadedDialog();
    tick(*dialog, 0);
    tick(*dialog, 3);
    QVERIFY(dialog->statusLabel->text().startsWith(QStringLiteral("4 Datensätze, 2 ausgewählt.")));
    // Index 0 is "Nicht zuordnen". Changing one mapping refills all rows, so the ticks on rows 0
    // and 3 are both gone.
    dialog->mappingCombos.at(CsvField::Phone)->setCurrentIndex(0);
    QVERIFY(!ticked(*dialog, 0) && !ticked(*dialog, 3));
    QCOMPARE(dialog->previewTable->item(0, 8)->text(), QString());

    tick(*dialog, 0);
    // Without a type column every row takes the default role, and a new default unticks too.
    dialog->mappingCombos.at(CsvField::Type)->setCurrentIndex(0);
    // Index 2 is Beides. Row 1 says Lieferant in the file, but with the type column unmapped that
    // text no longer counts, neither in the table nor in parseImportRole().
    dialog->defaultRoleCombo->setCurrentIndex(2);
    QVERIFY(!ticked(*dialog, 0));
    QCOMPARE(dialog->previewTable->item(1, 9)->text(), QStringLiteral("Beides"));
    QCOMPARE(dialog->parseImportRole(dialog->records().at(1)), int(CsvRole::Both));
}

void TestCsvPartnerImport::filterSearchAndTicks()
{
    auto dialog = loadedDialog();
    // Index 1 filters for customers and index 2 for suppliers. Row 2 is both and passes either
    // filter; row 3 has no type and passes as a customer by default.
    dialog->roleFilterCombo->setCurrentIndex(1);
    QCOMPARE(visibleRows(*dialog), (QList<int>{0, 2, 3}));
    dialog->roleFilterCombo->setCurrentIndex(2);
    QCOMPARE(visibleRows(*dialog), (QList<int>{1, 2}));
    dialog->roleFilterCombo->setCurrentIndex(0);

    // The search ignores surrounding blanks and case, and looks at more than the name: it finds
    // the city here and the phone number "040 2" next.
    dialog->searchEdit->setText(QStringLiteral("  münchen "));
    QCOMPARE(visibleRows(*dialog), (QList<int>{2}));
    dialog->searchEdit->setText(QStringLiteral("040"));
    QCOMPARE(visibleRows(*dialog), (QList<int>{1}));
    dialog->searchEdit->setText(QStringLiteral("bau"));
    QCOMPARE(visibleRows(*dialog), (QList<int>{0}));
    // Only row 0 matches "bau", so the button must leave the three hidden rows alone.
    dialog->selectVisibleButton->click();
    QVERIFY(ticked(*dialog, 0));
    QVERIFY(!ticked(*dialog, 1) && !ticked(*dialog, 2) && !ticked(*dialog, 3));

    // A ticked row hidden by the search still counts.
    dialog->searchEdit->setText(QStringLiteral("Hamburg"));
    QCOMPARE(dialog->statusLabel->text(),
             QStringLiteral("4 Datensätze, 1 ausgewählt. Es werden nur markierte Einträge importiert."));
    QVERIFY(dialog->importButton->isEnabled());
    // Only row 1 is visible now. Ticking it adds to the hidden tick of row 0, which is why both
    // are set once the search is cleared.
    dialog->selectVisibleButton->click();
    dialog->searchEdit->clear();
    QVERIFY(ticked(*dialog, 0) && ticked(*dialog, 1));
    dialog->searchEdit->setText(QStringLiteral("Adler"));
    dialog->unselectVisibleButton->click();
    dialog->searchEdit->clear();
    QVERIFY(!ticked(*dialog, 0) && ticked(*dialog, 1));
    // With the search empty all rows are visible, so this removes the last tick, and without a
    // tick there is nothing to import.
    dialog->unselectVisibleButton->click();
    QVERIFY(!dialog->importButton->isEnabled());
}

void TestCsvPartnerImport::importRefusals()
{
    auto dialog = loadedDialog();
    tick(*dialog, 0);

    // No name mapping.
    dialog->mappingCombos.at(CsvField::Name)->setCurrentIndex(0);
    // Index 3 is file column 2, Firma, as index 0 means no mapping. A first name without a last
    // name is not enough to form a name, so the import is refused.
    dialog->mappingCombos.at(CsvField::FirstName)->setCurrentIndex(3);
    // Ticked again because both mapping changes above cleared the ticks, and the button works only
    // with at least one tick.
    tick(*dialog, 0);
    dialog->importButton->click();
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{QStringLiteral("warning|Zuordnung|Bitte 'Name / Firma' oder Vorname und Nachname "
                                        "zuordnen.")});
    dialog->mappingCombos.at(CsvField::Name)->setCurrentIndex(3);

    // The question answered No.
    TlPrompt::clearShown();
    tick(*dialog, 0);
    tick(*dialog, 2);
    // Queued before the click, because the question is asked and answered while click() is still
    // running.
    TlPrompt::queueAnswer(int(QMessageBox::No));
    dialog->importButton->click();
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{QStringLiteral("question|CSV-Import bestätigen|2 markierte Adressen importieren? "
                                        "Bestehende Adressen werden nicht überschrieben.")});
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM business_partners")), 0);
    // After a No the ticks stay, so the user can start the same import again.
    QVERIFY(ticked(*dialog, 0) && ticked(*dialog, 2));

    // A closed connection: the button is off, and a run started anyway says why.
    TlPrompt::clearShown();
    m_db.close();
    // Closing the connection does not notify the dialog, so the button state has to be refreshed
    // by hand.
    dialog->updateCsvPreviewCount();
    QVERIFY(!dialog->importButton->isEnabled());
    // Called directly, since click() does nothing on a disabled button.
    dialog->importCsvPartners();
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{QStringLiteral("warning|SQLite|Keine Datenbankverbindung.")});
    // Opened again so that the test leaves the connection as init() made it.
    QVERIFY(m_db.open());
}

void TestCsvPartnerImport::importReportAndUntick()
{
    auto dialog = loadedDialog();
    ReportBox report;
    captureReports(&report);
    for (int row = 0; row < 4; ++row)
        tick(*dialog, row);
    // Answers only the confirmation question. The report box that follows goes to the handler set
    // by captureReports().
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    dialog->importButton->click();

    QCOMPARE(report.shown, 1);
    QCOMPARE(report.title, QStringLiteral("CSV-Importbericht"));
    QCOMPARE(report.text, QStringLiteral("Übernommen: 4\nDuplikate übersprungen: 0\nUngültige Datensätze: 0\n"
                                         "Lieferantennummer aus Kundennummer übernommen: 0"));
    QCOMPARE(report.details, QString());
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM business_partners")), 4);
    // Imported rows lose their tick, which also switches the import button off.
    for (int row = 0; row < 4; ++row)
        QVERIFY(!ticked(*dialog, row));
    QVERIFY(!dialog->importButton->isEnabled());
    QVERIFY(dialog->statusLabel->text().startsWith(QStringLiteral("4 Datensätze, 0 ausgewählt.")));

    // Again: every row a duplicate, the lines as detailed text.
    dialog->selectVisibleButton->click();
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    dialog->importButton->click();
    QCOMPARE(report.shown, 2);
    QVERIFY(report.text.startsWith(QStringLiteral("Übernommen: 0\nDuplikate übersprungen: 4\n")));
    // One line for each skipped row and no line break after the last, so splitting gives exactly
    // 4.
    QCOMPARE(report.details.split(QLatin1Char('\n')).size(), 4);
    QVERIFY(
        report.details.startsWith(QStringLiteral("CSV-Zeile 2: übersprungen, Name und PLZ bereits vorhanden; "
                                                 "Kundennummer bereits vorhanden")));
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM business_partners")), 4);
}

void TestCsvPartnerImport::importAbortedKeepsTicks()
{
    QSqlQuery trigger(m_db);
    // The trigger refuses only "Dach Kurz", the last record of the sample, so earlier rows can
    // already be inserted when the error comes. The two counts of 0 below then show that the whole
    // run is rolled back. The text given to RAISE reaches the user in the error prompt.
    QVERIFY(
        trigger.exec(QStringLiteral("CREATE TRIGGER t_fail BEFORE INSERT ON customers WHEN NEW.name='Dach "
                                    "Kurz' BEGIN SELECT RAISE(ABORT,'Festplatte voll'); END")));
    auto dialog = loadedDialog();
    ReportBox report;
    captureReports(&report);
    dialog->selectVisibleButton->click();
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    dialog->importButton->click();
    QCOMPARE(report.shown, 0);
    QVERIFY(TlTest::wasShown(QStringLiteral("critical"), QStringLiteral("CSV-Import abgebrochen"),
                             QStringLiteral("Keine Änderungen übernommen.\nFestplatte voll")));
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM business_partners")), 0);
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM customers")), 0);
    // Unlike after a finished import, all ticks stay, since nothing was taken over.
    for (int row = 0; row < 4; ++row)
        QVERIFY(ticked(*dialog, row));
}

void TestCsvPartnerImport::throughThePartnerPage()
{
    // A German export of 500 partners in Windows-1252, as other programs write it.
    QString text = QStringLiteral("Kd.-Nr.;Lieferanten-Nr.;Firma;Straße;PLZ;Ort;Land;Telefon;E-Mail;Typ\r\n");
    const QStringList countries{"Deutschland", "Österreich", "Frankreich", "", "Schweiz"};
    const QStringList types{"Kunde", "Lieferant", "Kunde und Lieferant", "Privatkunde"};
    // The remainder by 4 picks the type and the remainder by 5 the country. This gives 125
    // partners of each type and 100 of each country text, from which the counts below follow.
    for (int i = 0; i < 500; ++i) {
        const QString type = types.at(i % 4);
        // The first arg() call fills both numbers at once, then each later call fills the lowest
        // marker left, in all its places. For i = 7 the type is Privatkunde and the country
        // Frankreich: customer number K00007, no supplier number, name "Müller & Söhne 7",
        // postcode 90007.
        text += QStringLiteral(
                    "%1;%2;\"Müller & Söhne %3\";Hauptstraße %3;%4;Fürth;%5;0911 %3;m%3@example.de;%6\r\n")
                    .arg(type == QStringLiteral("Lieferant")
                             ? QString()
                             : QStringLiteral("K%1").arg(i, 5, 10, QLatin1Char('0')),
                         type.contains(QStringLiteral("Lieferant"))
                             ? QStringLiteral("L%1").arg(i, 5, 10, QLatin1Char('0'))
                             : QString())
                    .arg(i)
                    .arg(90000 + i)
                    .arg(countries.at(i % 5), type);
    }
    const QString path = writeFile(QStringLiteral("export.csv"), windows1252(text));

    // Opens the same database file as m_db, so the queries below see what the window has imported.
    MainWindow window(m_db.databaseName());
    std::unique_ptr<QWidget> page;
    // The page is built here only if the window has not made its own yet. The unique_ptr owns it
    // until setParent() hands it to the window; release() must follow, or it would be deleted
    // twice.
    if (!window.partnerTable) {
        page = std::make_unique<QWidget>();
        buildPartnerPage(&window, page.get(), new QVBoxLayout(page.get()));
        page->setParent(&window);
        page.release();
    }
    QPushButton *button = TlTest::buttonByText(&window, QStringLiteral("CSV importieren"));
    QVERIFY(button);

    ReportBox report;
    int dialogs = 0;
    // Plays the user while the import dialog is open. The import inside it opens the report box,
    // which calls this same handler again and is caught there as a message box. It stays in place
    // for the second click on the page button.
    captureReports(&report, [&](QDialog *dialog) {
        auto *import = dynamic_cast<TlCsvPartnerImport *>(dialog);
        if (!import)
            return int(QDialog::Rejected);
        ++dialogs;
        import->encodingCombo->setCurrentIndex(1);
        // Answers the file dialog opened by the next click. The encoding was chosen before, so the
        // first read already decodes the umlauts correctly.
        TlPrompt::queueAnswer(path);
        import->chooseButton->click();
        import->selectVisibleButton->click();
        TlPrompt::queueAnswer(int(QMessageBox::Yes));
        import->importButton->click();
        // The rows are stored by now. The partner count checked below shows that the page
        // refreshes its list even though the dialog ends as rejected.
        return int(QDialog::Rejected);
    });

    button->click();
    QCOMPARE(dialogs, 1);
    QCOMPARE(report.shown, 1);
    QVERIFY2(report.text.startsWith(QStringLiteral("Übernommen: 500\nDuplikate übersprungen: 0\nUngültige "
                                                   "Datensätze: 0\n")),
             qPrintable(report.text + TlTest::shownPrompts().join(QLatin1Char('\n'))));
    QCOMPARE(report.details, QString());
    // The list counts all of them and shows its first block; the rest follow as it scrolls.
    QCOMPARE(window.partnerCountLabel->text(), QStringLiteral("500 Geschäftspartner"));
    QCOMPARE(window.partnerTable->rowCount(), 200);

    // Two of the four types, Kunde and Privatkunde, are customers only: 2 times 125.
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM business_partners WHERE is_customer=1 AND "
                                        "is_supplier=0")),
             250);
    QCOMPARE(
        count(m_db, QStringLiteral("SELECT COUNT(*) FROM business_partners WHERE is_customer=0 AND "
                                   "is_supplier=1 AND customer_number='' AND supplier_number LIKE 'L%'")),
        125);
    QCOMPARE(count(m_db, QStringLiteral(
                             "SELECT COUNT(*) FROM business_partners WHERE is_customer=1 AND "
                             "is_supplier=1 AND customer_number LIKE 'K%' AND supplier_number LIKE 'L%'")),
             125);
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM business_partners WHERE country='AT'")), 100);
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM business_partners WHERE country='FR'")), 100);
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM business_partners WHERE country='CH'")), 100);
    // 100 rows name Deutschland and 100 have no country, which is stored as DE as well.
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM business_partners WHERE country='DE'")), 200);
    QCOMPARE(
        count(m_db, QStringLiteral("SELECT COUNT(*) FROM business_partners WHERE name='Müller & Söhne 7' "
                                   "AND street='Hauptstraße 7' AND city='Fürth' AND zip='90007'")),
        1);
    // Each partner with a customer role has a linked customers row with the same number: 500 less
    // the 125 that are suppliers only.
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM business_partners b JOIN customers c ON "
                                        "c.id=b.legacy_customer_id AND c.customer_number=b.customer_number")),
             375);

    // The same file again adds nothing but duplicate notes.
    button->click();
    // The handler opened a new dialog and chose the file afresh, so the duplicates are found from
    // the database and not from anything the first dialog remembered.
    QCOMPARE(report.shown, 2);
    QVERIFY(report.text.startsWith(QStringLiteral("Übernommen: 0\nDuplikate übersprungen: 500\n")));
    QCOMPARE(report.details.count(QStringLiteral(": übersprungen, ")), 500);
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM business_partners")), 500);
    // The list counts all of them and shows its first block; the rest follow as it scrolls.
    QCOMPARE(window.partnerCountLabel->text(), QStringLiteral("500 Geschäftspartner"));
    QCOMPARE(window.partnerTable->rowCount(), 200);
}

TL_TEST_MAIN(TestCsvPartnerImport)
#include "tst_csv_partner_import.moc"
