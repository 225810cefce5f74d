/*
 * Tests the import of BauFaktura addresses in three layers: the converters that turn raw field
 * text into roles, days, basis points and country codes, the preview dialog with its marks and
 * filters, and the database run behind the import button. JSON literals become address rows, which
 * go either straight to the run or into the dialog first. A fresh bootstrapped database is opened
 * before a test function or data row runs and closed after it. Prompts are scripted: an answer has
 * to be queued before the click that asks, and a dialog handler stands in for the user in modal
 * dialogs.
 */
#include "app/main_window.h"
#include "core/prompt.h"
#include "imports/baufaktura_import_run.h"
#include "imports/ui/baufaktura_import.h"
#include "masterdata/ui/partner_page.h"
#include "tests/support/test_env.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// Text that does not parse as a JSON object gives an empty object without an error, so a typo in a
// literal shows up as a row with no fields.
QJsonObject address(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// Keeps the order of the list, so a literal's position is also its row in the preview table and
// its index in the list of marks.
QJsonArray addresses(const QList<QByteArray> &objects)
{
    QJsonArray rows;
    for (const QByteArray &json : objects)
        rows.append(address(json));
    return rows;
}

// Row 0 is a customer, row 1 a supplier despite case and blanks, row 2 has no type and row 3 a
// type that matches no role. Row 4 is a customer that shares id 3 with row 2. The preview tests
// rely on these positions, and on the totals of 2 customers, 1 supplier and 2 excluded.
const QList<QByteArray> kPreviewRows = {
    R"({"IDKundenText":"1","Name1":"Adler Bau","Ort":"Berlin","Typ":"Kunde"})",
    R"({"IDKundenText":"2","Name1":"Holz Nord","Ort":"Hamburg","Typ":" SUBUNTERNEHMER "})",
    R"({"IDKundenText":"3","Name1":"Ohne Typ","Ort":"Köln"})",
    R"({"IDKundenText":"4","Name1":"Kunden GbR","Ort":"Ulm","Typ":"Kunde/Lieferant"})",
    R"({"IDKundenText":"3","Name1":"Ohne Typ Zwei","Ort":"Bonn","Typ":"privat"})",
};

// Column 0 carries the mark. The row must exist in the table, as the item pointer is not checked.
bool checkedAt(const TlBaufakturaImport &dialog, int row)
{
    return dialog.previewTable->item(row, 0)->checkState() == Qt::Checked;
}

// Tells whether the user may tick the row at all, which is separate from whether it is ticked now.
bool checkable(const TlBaufakturaImport &dialog, int row)
{
    return dialog.previewTable->item(row, 0)->flags() & Qt::ItemIsUserCheckable;
}

// Holds the last message box seen by the dialog handler; the counter lets a test prove that no box
// came up.
struct ReportBox
{
    int shown = 0;
    QString text;
    QString details;
};

// The handler keeps the bare pointer, so the struct has to live as long as dialogs can open. Other
// kinds of dialog are answered with Ok too, but leave the struct untouched.
void captureReport(ReportBox *report)
{
    TlPrompt::setDialogHandler([report](QDialog *dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
            ++report->shown;
            report->text = box->text();
            report->details = box->detailedText();
        }
        return int(QMessageBox::Ok);
    });
}

} // namespace

// Qt Test pairs a slot with the _data slot of the same name and calls init() and cleanup() around
// each data row, not just around each function.
class TestBaufakturaImport : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void roles_data();
    void roles();
    void displayName_data();
    void displayName();
    void days_data();
    void days();
    void percent_data();
    void percent();
    void country_data();
    void country();
    void layoutAtStart();
    void marksAcrossRebuilds();
    void searchFilterAndSelectAll();
    void runNumbersAndTerms();
    void runDuplicates();
    void runRollsBackOnFailure();
    void throughTheHiddenButton();

private:
    std::unique_ptr<TlBaufakturaImport> loaded(const QList<QByteArray> &rows);
    QSqlDatabase m_db;
    // Goes up with each init(), so successive rounds use bf1.sqlite, bf2.sqlite and so on and do
    // not share a file.
    int m_round = 0;
};

void TestBaufakturaImport::init()
{
    m_db = TlTest::openBootstrappedDatabase(QStringLiteral("bf%1.sqlite").arg(++m_round));
    QVERIFY(m_db.isOpen());
    TlTest::resetPrompts();
}

void TestBaufakturaImport::cleanup()
{
    // The name is read first because the next line replaces the handle that knows it. The handle
    // must be gone before the connection is closed, or this object would still hold a copy of it.
    const QString connection = m_db.connectionName();
    m_db = QSqlDatabase();
    TlTest::closeDatabase(connection);
    TlTest::resetPrompts();
    // Handlers set by the tests capture locals that no longer exist at this point, so none may
    // stay installed for the next round.
    TlPrompt::setDialogHandler(nullptr);
}

// Rows and path are set before the preview is built, since the preview fills the table and the
// status text from them. The status shows just the file name of the path, DBAdressen2.dat.
std::unique_ptr<TlBaufakturaImport> TestBaufakturaImport::loaded(const QList<QByteArray> &rows)
{
    auto dialog = std::make_unique<TlBaufakturaImport>(m_db);
    dialog->setRows(addresses(rows));
    dialog->setSourcePath(QStringLiteral("/daten/DBAdressen2.dat"));
    dialog->loadBaufakturaPreview();
    return dialog;
}

void TestBaufakturaImport::roles_data()
{
    // The type is a raw JSON fragment with its own quotes, so null and numbers can be passed as
    // well as strings.
    QTest::addColumn<QByteArray>("type");
    // 1 is customer, 2 supplier, 0 no role. The second role column is the result when untyped rows
    // count as customers.
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("untypedRole");
    QTest::newRow("Kunde") << QByteArray("\"Kunde\"") << 1 << 1;
    QTest::newRow("privat") << QByteArray("\"PRIVAT\"") << 1 << 1;
    QTest::newRow("Lieferant") << QByteArray("\"lieferant\"") << 2 << 2;
    QTest::newRow("Subunternehmer") << QByteArray("\"  SubUnternehmer \"") << 2 << 2;
    QTest::newRow("Subunternehmen") << QByteArray("\"Subunternehmen\"") << 2 << 2;
    // The whole word has to match: neither a longer form nor a combination of two roles is
    // accepted, and the untyped option does not change that.
    QTest::newRow("Kunden") << QByteArray("\"Kunden\"") << 0 << 0;
    QTest::newRow("Kunde/Lieferant") << QByteArray("\"Kunde/Lieferant\"") << 0 << 0;
    // Blank and null types count as untyped, so the option turns them from 0 into 1. The number 3
    // below is a type, though an unknown one, and stays 0.
    QTest::newRow("empty") << QByteArray("\" \"") << 0 << 1;
    QTest::newRow("null") << QByteArray("null") << 0 << 1;
    QTest::newRow("number") << QByteArray("3") << 0 << 0;
}

void TestBaufakturaImport::roles()
{
    QFETCH(QByteArray, type);
    QFETCH(int, role);
    QFETCH(int, untypedRole);
    const QJsonObject row = address("{\"Typ\":" + type + "}");
    QCOMPARE(baufakturaTypeToRole(row, false), role);
    QCOMPARE(baufakturaTypeToRole(row, true), untypedRole);
}

void TestBaufakturaImport::displayName_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("name");
    // The name lines are joined by one blank, and runs of blanks inside them shrink to one.
    QTest::newRow("three lines") << QByteArray(R"({"Name1":"Adler","Name2":"Bau  und","Name3":" Söhne "})")
                                 << "Adler Bau und Söhne";
    // An empty middle line leaves no double blank behind.
    QTest::newRow("gap") << QByteArray(R"({"Name1":"Adler","Name2":"","Name3":"GmbH"})") << "Adler GmbH";
    QTest::newRow("number") << QByteArray(R"({"Name1":4711})") << "4711";
    // Suchname steps in when the name lines hold nothing but blanks.
    QTest::newRow("search name") << QByteArray(R"({"Name1":" ","Suchname":" Meier "})") << "Meier";
    QTest::newRow("nothing") << QByteArray(R"({"Name2":null})") << "";
}

void TestBaufakturaImport::displayName()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, name);
    QCOMPARE(baufakturaDisplayName(address(json)), name);
}

void TestBaufakturaImport::days_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("fallback");
    QTest::addColumn<int>("days");
    QTest::newRow("empty") << "" << 30 << 30;
    QTest::newRow("14 Tage") << "14 Tage" << 30 << 14;
    // The first run of digits decides; the 20 after it is ignored.
    QTest::newRow("first run") << "netto 10, sonst 20" << 30 << 10;
    // Values above 365 are dropped for the fallback rather than capped, so 400 gives 30 while 365
    // still passes.
    QTest::newRow("400") << "400" << 30 << 30;
    QTest::newRow("365") << "365" << 30 << 365;
    // Twenty digits do not fit an integer; the fallback is 0 here, so that is the result.
    QTest::newRow("too long") << "99999999999999999999" << 0 << 0;
    // Zero is a valid number of days and must not be taken for a missing value, which would give
    // 30.
    QTest::newRow("zero") << "0" << 30 << 0;
}

void TestBaufakturaImport::days()
{
    QFETCH(QString, text);
    QFETCH(int, fallback);
    QFETCH(int, days);
    QCOMPARE(daysFromText(text, fallback), days);
}

void TestBaufakturaImport::percent_data()
{
    QTest::addColumn<QString>("text");
    // Basis points are hundredths of a percent, so 2,5 becomes 250. Input that is not a number
    // from 0 to 100 gives 0.
    QTest::addColumn<int>("points");
    QTest::newRow("2") << "2" << 200;
    QTest::newRow("2,5") << "2,5" << 250;
    QTest::newRow("3 %") << " 3 % " << 300;
    // 0,005 percent is half a basis point and rounds up to 1.
    QTest::newRow("half up") << "0,005" << 1;
    QTest::newRow("100") << "100" << 10000;
    QTest::newRow("150") << "150" << 0;
    QTest::newRow("negative") << "-2" << 0;
    QTest::newRow("text") << "viel" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestBaufakturaImport::percent()
{
    QFETCH(QString, text);
    QFETCH(int, points);
    QCOMPARE(percentToBasisPoints(text), points);
}

void TestBaufakturaImport::country_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("known");
    // An empty country counts as known and means DE, so it raises no note. Unknown text also gives
    // DE, but with the flag false.
    QTest::newRow("empty") << ""
                           << "DE" << true;
    QTest::newRow("Deutschland") << " deutschland "
                                 << "DE" << true;
    QTest::newRow("österreich") << "österreich"
                                << "AT" << true;
    QTest::newRow("at") << "at"
                        << "AT" << true;
    QTest::newRow("Schweiz") << "SCHWEIZ"
                             << "CH" << true;
    QTest::newRow("Frankreich") << "Frankreich"
                                << "FR" << true;
    // Two letters alone are not enough; the code must be a real one.
    QTest::newRow("no code") << "XY"
                             << "DE" << false;
    QTest::newRow("unknown") << "Atlantis"
                             << "DE" << false;
}

void TestBaufakturaImport::country()
{
    QFETCH(QString, text);
    QFETCH(QString, code);
    QFETCH(bool, known);
    // Starts as the opposite of the expected value, so the test fails if the function leaves the
    // flag unwritten.
    bool recognised = !known;
    QCOMPARE(baufakturaCountryCode(text, &recognised), code);
    QCOMPARE(recognised, known);
}

// Without rows nothing can be ticked, so the import button has to start disabled.
void TestBaufakturaImport::layoutAtStart()
{
    TlBaufakturaImport dialog(m_db);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Huonker BauFaktura · Adressen importieren"));
    QCOMPARE(dialog.previewTable->columnCount(), 15);
    QCOMPARE(dialog.previewTable->horizontalHeaderItem(14)->text(), QStringLiteral("Importrolle"));
    QCOMPARE(dialog.statusLabel->text(), QStringLiteral("Noch keine Daten geladen."));
    QCOMPARE(dialog.selectionLabel->text(), QStringLiteral("Für den Import ausgewählt: 0"));
    QVERIFY(!dialog.importButton->isEnabled());
    QCOMPARE(dialog.importButton->objectName(), QStringLiteral("primaryButton"));
    QVERIFY(!dialog.untypedAsCustomersBox->isChecked());
    // Toggling without rows does nothing.
    dialog.untypedAsCustomersBox->setChecked(true);
    QCOMPARE(dialog.statusLabel->text(), QStringLiteral("Noch keine Daten geladen."));
}

void TestBaufakturaImport::marksAcrossRebuilds()
{
    auto dialog = loaded(kPreviewRows);
    // Compares just the first two lines of the status text. The five addresses split into 2 + 1 +
    // 2.
    QCOMPARE(
        dialog->statusLabel->text().section(QLatin1Char('\n'), 0, 1),
        QStringLiteral(
            "Quelle: DBAdressen2.dat\n5 Adressen · 2 Kunden · 1 Lieferanten · 2 zunächst ausgeschlossen"));
    QCOMPARE(dialog->previewTable->item(2, 14)->text(), QStringLiteral("Nicht importieren"));
    QVERIFY(!checkable(*dialog, 2));
    QVERIFY(!checkable(*dialog, 3));
    // Rows without a role cannot be ticked, so rows 0, 1 and 4 make up the three marks.
    dialog->setAllBaufakturaRowsChecked(true);
    QCOMPARE(dialog->countCheckedRows(), 3);
    QVERIFY(!checkedAt(*dialog, 2));
    QCOMPARE(dialog->selectionLabel->text(), QStringLiteral("Für den Import ausgewählt: 3 von 5 Adressen"));
    QVERIFY(dialog->importButton->isEnabled());

    // Untyped rows become customers; every mark stays, and row 2 takes the mark of its twin id.
    dialog->untypedAsCustomersBox->setChecked(true);
    QCOMPARE(dialog->previewTable->item(2, 14)->text(), QStringLiteral("Kunde"));
    QVERIFY(checkable(*dialog, 2));
    QVERIFY(checkedAt(*dialog, 0) && checkedAt(*dialog, 1) && checkedAt(*dialog, 2) && checkedAt(*dialog, 4));
    // Three marks from before plus row 2; row 3 has a type that is no role and stays excluded.
    QCOMPARE(dialog->countCheckedRows(), 4);
    QCOMPARE(dialog->statusLabel->text().section(QLatin1Char('\n'), 1, 1),
             QStringLiteral("5 Adressen · 3 Kunden · 1 Lieferanten · 1 zunächst ausgeschlossen"));

    // Back: exactly the untyped row loses its mark.
    dialog->untypedAsCustomersBox->setChecked(false);
    QVERIFY(!checkedAt(*dialog, 2));
    // Row 4 keeps its mark although it shares its id with row 2, so the marks left are 0, 1 and 4.
    QCOMPARE(dialog->countCheckedRows(), 3);

    // A click in the table updates the label.
    dialog->previewTable->item(0, 0)->setCheckState(Qt::Unchecked);
    QCOMPARE(dialog->selectionLabel->text(), QStringLiteral("Für den Import ausgewählt: 2 von 5 Adressen"));
    dialog->selectNoneButton->click();
    QCOMPARE(dialog->countCheckedRows(), 0);
    QVERIFY(!dialog->importButton->isEnabled());
}

void TestBaufakturaImport::searchFilterAndSelectAll()
{
    auto dialog = loaded(kPreviewRows);
    // Returns the indexes of the rows left visible by the search text and the role filter.
    const auto visible = [&dialog] {
        QList<int> rows;
        for (int row = 0; row < dialog->previewTable->rowCount(); ++row)
            if (!dialog->previewTable->isRowHidden(row))
                rows << row;
        return rows;
    };
    // The search text is trimmed and compared without regard to case, so it finds "Köln" in row 2.
    dialog->searchEdit->setText(QStringLiteral(" köln "));
    QCOMPARE(visible(), QList<int>({2}));
    // The type and role columns are searched too.
    dialog->searchEdit->setText(QStringLiteral("liefer"));
    // Row 1 matches by its role, as its type reads SUBUNTERNEHMER; row 3 matches by its type
    // "Kunde/Lieferant".
    QCOMPARE(visible(), QList<int>({1, 3}));
    dialog->searchEdit->setText(QStringLiteral("hamburg"));
    // Hidden rows are ticked too and counted.
    dialog->selectAllButton->click();
    QCOMPARE(dialog->countCheckedRows(), 3);
    QCOMPARE(dialog->selectionLabel->text(), QStringLiteral("Für den Import ausgewählt: 3 von 5 Adressen"));

    // The search has to be cleared first, or the expected rows below would be narrowed by both
    // filters.
    dialog->searchEdit->clear();
    // Index 3 shows the rows without a role, 1 the customers and 2 the suppliers.
    dialog->roleFilterCombo->setCurrentIndex(3);
    QCOMPARE(visible(), QList<int>({2, 3}));
    dialog->roleFilterCombo->setCurrentIndex(1);
    QCOMPARE(visible(), QList<int>({0, 4}));
    dialog->roleFilterCombo->setCurrentIndex(2);
    QCOMPARE(visible(), QList<int>({1}));
    // Filtering hides rows but leaves their marks alone.
    QCOMPARE(dialog->countCheckedRows(), 3);
}

void TestBaufakturaImport::runNumbersAndTerms()
{
    // In order: a customer with full terms, two suppliers, a private customer, a type without a
    // role, a row without an id, a row without a name and a row that will not be marked.
    const QJsonArray rows = addresses({
        R"({"IDKundenText":"10","Name1":"Adler Bau","PLZ":"10115","Ort":"Berlin","Typ":"Kunde","Land":"Österreich",
            "Strasse":"Hauptstr. 1","EMail":"a@b.de","Telefon":"030","Mobiltelefon":"0170","IBAN":"de00 1234",
            "ZBTageOhneSkonto":"14 Tage","ZBTageMitSkonto":7,"Skonto":"2,5","Rabatt":3})",
        R"({"IDKundenText":"11","Name1":"Holz Nord","Typ":"Lieferant","KdNummer":"K-77","ZBTageOhneSkonto":"400",
            "Land":"Atlantis"})",
        R"({"IDKundenText":"12","Name1":"Stein Süd","Typ":"Subunternehmer","KdNummer":"K-78","KdNummerBLief":"L-9",
            "ZBTageOhneSkonto":8,"ZBTageMitSkonto":10,"Skonto":150})",
        R"({"IDKundenText":"13","Name1":"Dach Ost","Typ":"Privat","KdNummer":"K-13","ZBTageOhneSkonto":0,
            "ZBTageMitSkonto":10})",
        R"({"IDKundenText":"14","Name1":"Kunden GbR","Typ":"Kunden"})",
        R"({"IDKundenText":"","Name1":"Ohne Kennung","Typ":"Kunde"})",
        R"({"IDKundenText":"16","Typ":"Kunde"})",
        R"({"IDKundenText":"17","Name1":"Nicht markiert","Typ":"Kunde"})",
    });
    // The marks run parallel to the rows. Index 7 is id 17, which is left out and shows up in none
    // of the counters: 4 + 1 + 2 + 0 covers the other seven rows.
    QList<bool> checked(rows.size(), true);
    checked[7] = false;
    const BaufakturaImportOutcome outcome = runBaufakturaImport(m_db, rows, checked, false);
    QVERIFY2(outcome.stage == BaufakturaImportOutcome::Done, qPrintable(outcome.error));
    QCOMPARE(outcome.imported, 4);
    QCOMPARE(outcome.notImportable, 1);
    // Id and name are both required; the rows missing one of them are counted here and do not stop
    // the run.
    QCOMPARE(outcome.incomplete, 2);
    QCOMPARE(outcome.duplicates, 0);
    // "Österreich" is recognised and leaves no note; "Atlantis" is still imported, with DE.
    QCOMPARE(outcome.countryNotes, QStringList({"Holz Nord: Land 'Atlantis' nicht erkannt, DE angenommen."}));

    QSqlQuery query(m_db);
    // The left join keeps suppliers, which have no customers row. For them COALESCE gives "-",
    // which tells a missing row from an empty street, as with id 13.
    QVERIFY(query.exec(QStringLiteral(
        "SELECT m.source_id, p.customer_number, p.supplier_number, p.country, p.payment_days, p.skonto_days, "
        "p.skonto_bp, p.discount_bp, p.is_customer, p.is_supplier, p.phone, p.iban, "
        "COALESCE(c.customer_number, '-'), COALESCE(c.street, '-') "
        "FROM baufaktura_import_map m JOIN business_partners p ON p.id = m.partner_id "
        "LEFT JOIN customers c ON c.id = p.legacy_customer_id ORDER BY m.source_id")));
    QStringList got;
    while (query.next()) {
        QStringList values;
        // The bound must match the number of selected columns.
        for (int column = 0; column < 14; ++column)
            values << query.value(column).toString();
        got << values.join(QLatin1Char('|'));
    }
    // Id 10 has no number and gets BF-K-10. For supplier 11 KdNummer becomes the supplier number,
    // and 400 days fall back to 30. For 12 KdNummerBLief wins over KdNummer; its 10 skonto days
    // exceed the 8 payment days and become 0, as does the 150 percent. Id 13 keeps its 10 skonto
    // days, as 0 payment days set no limit.
    QCOMPARE(got, QStringList({"10|BF-K-10||AT|14|7|250|300|1|0|030|de00 1234|BF-K-10|Hauptstr. 1",
                               "11||K-77|DE|30|0|0|0|0|1|||-|-", "12||L-9|DE|8|0|0|0|0|1|||-|-",
                               "13|K-13||DE|0|10|0|0|1|0|||K-13|"}));
}

void TestBaufakturaImport::runDuplicates()
{
    QSqlQuery seed(m_db);
    QVERIFY(seed.exec(QStringLiteral("INSERT INTO business_partners (customer_number,name,zip) VALUES "
                                     "('k-500','Alt Bau','99999')")));
    // A legacy customer number without a partner: a clash there must not end the run.
    QVERIFY(
        seed.exec(QStringLiteral("INSERT INTO customers (customer_number,name) VALUES ('K-600','Waise')")));
    // Row 0 is new. Row 1 repeats its name and PLZ apart from case and blanks, row 2 clashes with
    // partner k-500, row 3 with customer K-600, row 4 reuses id 1 under another role, and row 5
    // reuses number K-1 in lower case.
    const QJsonArray rows = addresses({
        R"({"IDKundenText":"1","Name1":"Neu Eins","PLZ":"10115","Typ":"Kunde","KdNummer":"K-1"})",
        R"({"IDKundenText":"2","Name1":" neu  eins ","PLZ":" 10115 ","Typ":"Kunde","KdNummer":"K-2"})",
        R"({"IDKundenText":"3","Name1":"Anders","Typ":"Kunde","KdNummer":"K-500"})",
        R"({"IDKundenText":"4","Name1":"Waise Zwei","Typ":"Kunde","KdNummer":"K-600"})",
        R"({"IDKundenText":"1","Name1":"Gleiche Kennung","Typ":"Lieferant"})",
        R"({"IDKundenText":"6","Name1":"Nummer doppelt","Typ":"Kunde","KdNummer":"k-1"})",
    });
    const QList<bool> all(rows.size(), true);
    BaufakturaImportOutcome outcome = runBaufakturaImport(m_db, rows, all, false);
    QCOMPARE(outcome.stage, BaufakturaImportOutcome::Done);
    QCOMPARE(outcome.imported, 1);
    // Rows count as duplicates against the ones imported earlier in the same run too, not just
    // against the seeded data.
    QCOMPARE(outcome.duplicates, 5);

    // The same file again imports nothing.
    outcome = runBaufakturaImport(m_db, rows, all, false);
    QCOMPARE(outcome.imported, 0);
    QCOMPARE(outcome.duplicates, 6);
    // The seeded partner and "Neu Eins".
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM business_partners")).toInt(), 2);
}

void TestBaufakturaImport::runRollsBackOnFailure()
{
    // The trigger lets "Eins" through and aborts on "Zwei", so the failure comes after one address
    // has already been written and there is something to roll back.
    QSqlQuery trigger(m_db);
    QVERIFY(trigger.exec(
        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON business_partners "
                       "WHEN NEW.name = 'Zwei' BEGIN SELECT RAISE(ABORT, 'eingeschleuster Fehler'); END")));
    auto dialog = loaded({R"({"IDKundenText":"1","Name1":"Eins","Typ":"Kunde"})",
                          R"({"IDKundenText":"2","Name1":"Zwei","Typ":"Lieferant"})"});
    dialog->setAllBaufakturaRowsChecked(true);
    ReportBox report;
    captureReport(&report);
    // Answering No must leave the database untouched, so not even the map table may exist
    // afterwards.
    TlPrompt::queueAnswer(int(QMessageBox::No));
    dialog->importButton->click();
    QVERIFY(TlTest::wasShown(
        QStringLiteral("question"), QStringLiteral("Import bestätigen"),
        QStringLiteral("2 ausgewählte BauFaktura-Adressen importieren?\nVorhandene Datensätze "
                       "bleiben unverändert.")));
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE "
                                                 "name='baufaktura_import_map'"))
                 .toInt(),
             0);

    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    dialog->importButton->click();
    QVERIFY(TlTest::wasShown(QStringLiteral("critical"), QStringLiteral("Import abgebrochen"),
                             QStringLiteral("Keine Änderungen übernommen.\neingeschleuster Fehler")));
    // The failure goes out as a critical prompt; the closing report box must not appear.
    QCOMPARE(report.shown, 0);
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM business_partners")).toInt(), 0);
    // The customer row that belongs to "Eins" has to vanish together with its partner.
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM customers")).toInt(), 0);
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    // The dialog keeps its marks after the failure, so the import can be started again without
    // ticking anew.
    QCOMPARE(dialog->countCheckedRows(), 2);
}

void TestBaufakturaImport::throughTheHiddenButton()
{
    MainWindow window(m_db.databaseName());
    std::unique_ptr<QWidget> page;
    // The page is built here if the window has not done so yet, because the button and the table
    // live on it.
    if (!window.partnerTable) {
        page = std::make_unique<QWidget>();
        buildPartnerPage(&window, page.get(), new QVBoxLayout(page.get()));
        // The window becomes the owner through setParent(), so the unique_ptr has to let go or the
        // page would be deleted twice. As a child of the window the page is also covered by the
        // button search below.
        page->setParent(&window);
        page.release();
    }
    QPushButton *button = TlTest::buttonByText(&window, QStringLiteral("BauFaktura importieren ..."));
    QVERIFY(button);
    QVERIFY(button->isHidden());
    const int before = window.partnerTable->rowCount();

    QString report;
    QString details;
    // Runs inside button->click() and serves both dialogs of one pass: the import dialog, which it
    // operates like a user, and the report box that follows.
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
            report = box->text();
            details = box->detailedText();
            return int(QMessageBox::Ok);
        }
        auto *import = dynamic_cast<TlBaufakturaImport *>(dialog);
        if (!import)
            return int(QDialog::Rejected);
        import->setRows(addresses({R"({"IDKundenText":"1","Name1":"Adler Bau","Typ":"Kunde","Land":"Mars"})",
                                   R"({"IDKundenText":"2","Name1":"Holz Nord","Typ":"Lieferant"})"}));
        import->loadBaufakturaPreview();
        import->selectAllButton->click();
        // Must be queued before the import button is clicked, since that click asks for
        // confirmation.
        TlPrompt::queueAnswer(int(QMessageBox::Yes));
        import->importButton->click();
        return import->result();
    });
    // click() also works on a hidden button, as long as it is enabled.
    button->click();
    QCOMPARE(report,
             QStringLiteral("Neu importiert: 2\nÜbersprungene Doppelungen: 0\nNicht importierbare Auswahl: "
                            "0\nUnvollständige Einträge: 0"));
    QCOMPARE(details, QStringLiteral("Adler Bau: Land 'Mars' nicht erkannt, DE angenommen."));
    // The partner table has to be refreshed by the import itself; nothing here reloads it.
    QCOMPARE(window.partnerTable->rowCount(), before + 2);

    // With the window's connection closed, only the warning.
    TlTest::resetPrompts();
    // Counts dialogs of any kind, to show that the import dialog is not even opened.
    int dialogs = 0;
    TlPrompt::setDialogHandler([&](QDialog *) {
        ++dialogs;
        return int(QDialog::Rejected);
    });
    window.database.close();
    button->click();
    QCOMPARE(dialogs, 0);
    QCOMPARE(TlTest::shownPrompts(), QStringList({"warning|Import|Datenbank ist nicht geöffnet."}));
}

// The moc include after it is needed because the Q_OBJECT class is declared in this source file
// and not in a header.
TL_TEST_MAIN(TestBaufakturaImport)
#include "tst_baufaktura_import.moc"
