/*
 * Checks how a form template and an invoice become the rows of the data field table.
 * dataFieldValues gives a map from role to text, and buildDataFieldRows takes each element's value
 * from it and adds source, position and status. Some tests feed the second step with hand-made
 * maps, others look at single values of the first, and two run both together. The last test opens
 * the dialog from the page and reads its cells. The database and its three issued invoices are set
 * up once and shared by all tests.
 */
#include "forms/data_field_check.h"
#include "forms/ui/data_field_dialog.h"
#include "masterdata/document_texts.h"
#include "masterdata/tax_status.h"
#include "tests/forms/release_check_fixture.h"

#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

using namespace ReleaseCheckFixture;

namespace {

// The fixed place of 20 and 15.5 mm is what the dialog test expects as "20.0 / 15.5" in each row.
// The text is always inserted, empty if none is given.
QJsonObject item(const QString &role, const QString &text = {})
{
    QJsonObject object = element(role, 20, 15.5, 50, 10);
    object.insert(QStringLiteral("text"), text);
    return object;
}

} // namespace

// The three ids are set in initTestCase() and differ in the tax snapshot: one with a notice, one
// with a blank, one without any. invoiceValues() picks one of them through its change column.
class TestDataFieldCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void rowsAndCounts();
    void values_data();
    void values();
    void positions();
    void invoiceValues_data();
    void invoiceValues();
    void introWithPlaceholders();
    void dialogFromThePage();

private:
    QSqlDatabase m_db;
    qint64 m_smallIssued = 0;
    qint64 m_blankSnapshot = 0;
    qint64 m_regularIssued = 0;
};

// Runs once, before the first test. The first two invoices have a tax rate of 0 and the third 19
// %, and only the third is stored without a snapshot text.
void TestDataFieldCheck::initTestCase()
{
    m_db = database(QStringLiteral("data_fields"));
    m_smallIssued =
        issuedInvoice(m_db, QStringLiteral("RE-2026-000001"), 0, QStringLiteral("Gemäß § 19 UStG"));
    m_blankSnapshot = issuedInvoice(m_db, QStringLiteral("RE-2026-000002"), 0, QStringLiteral(" "));
    m_regularIssued = issuedInvoice(m_db, QStringLiteral("RE-2026-000003"), 1900);
}

// Runs after every test function and data row. The handler set in dialogFromThePage refers to
// local variables of that test, so it must not stay installed once the test has returned.
void TestDataFieldCheck::cleanup()
{
    TlTest::resetPrompts();
    TlPrompt::setDialogHandler(nullptr);
}

// Five elements go in and four rows come out, because an element with an empty role is left out.
// The two counts split the rows by status: only the recipient is read for the layout, the other
// three count as not yet included.
void TestDataFieldCheck::rowsAndCounts()
{
    const QJsonObject template_ =
        form({item(QStringLiteral("recipient")), item(QStringLiteral("rule_thin")),
              item(QStringLiteral("frame")), item(QStringLiteral("logo")), item(QString())});
    const DataFieldRows rows = buildDataFieldRows(template_, dataFieldValues(m_db, invoice()));
    QCOMPARE(rows.rows.size(), 4);
    QStringList statuses;
    QStringList sources;
    for (const DataFieldRow &row : rows.rows) {
        statuses << row.status;
        sources << row.source;
    }
    QCOMPARE(statuses,
             (QStringList{"Wird als Layoutvorgabe gelesen", "Noch nicht in PDF-Vorschau eingebunden",
                          "Noch nicht in PDF-Vorschau eingebunden", "Noch nicht frei positionierbar"}));
    QCOMPARE(sources, (QStringList{"Empfaengeranschrift", "Duenne Trennlinie", "Rahmen", "Firmenlogo"}));
    // The lines of the address are joined with commas here, unlike the " | " used for texts with
    // several lines.
    QCOMPARE(rows.rows.at(0).value, QStringLiteral("Bäckerei Hoffmann GmbH, Marktplatz 3, 48143 Münster"));
    QCOMPARE(rows.rows.at(3).value, QStringLiteral("Bilddatei aus der Vorlagenverwaltung"));
    QCOMPARE(rows.layoutCount, 1);
    QCOMPARE(rows.otherCount, 3);
    QCOMPARE(dataFieldSummary(rows),
             QStringLiteral("1 Element(e) als Layoutvorgabe genutzt, 3 weitere Element(e) noch "
                            "nicht vollständig eingebunden. Original-PDF bleibt unverändert."));

    // An empty template is no error; it gives no rows and both counts stay 0.
    const DataFieldRows empty = buildDataFieldRows(QJsonObject(), {});
    QVERIFY(empty.rows.isEmpty());
    QCOMPARE(empty.layoutCount + empty.otherCount, 0);
}

// A row shows the mapped value if it is more than blanks, else the element's own text, else "(kein
// aktueller Wert)". Roles are compared with upper and lower case, and an unknown role appears
// under its own name.
void TestDataFieldCheck::values_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("mapped");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("status");

    const QString notFree = QStringLiteral("Noch nicht frei positionierbar");
    QTest::newRow("capital Recipient") << "Recipient"
                                       << ""
                                       << ""
                                       << "Recipient"
                                       << "(kein aktueller Wert)" << notFree;
    QTest::newRow("custom with text") << "custom"
                                      << "Danke!"
                                      << ""
                                      << "Freier Text"
                                      << "Danke!" << notFree;
    QTest::newRow("custom blank") << "custom"
                                  << "  "
                                  << ""
                                  << "Freier Text"
                                  << "(kein aktueller Wert)" << notFree;
    QTest::newRow("value before text") << "intro"
                                       << "Vorlagetext"
                                       << "Guten Tag"
                                       << "Rechnungsvortext"
                                       << "Guten Tag" << notFree;
    // The map does have an entry here, but it holds only white space, so the element's own text is
    // shown.
    QTest::newRow("blank value, own text") << "outro"
                                           << "Vorlagetext"
                                           << " \n"
                                           << "Rechnungsnachtext"
                                           << "Vorlagetext" << notFree;
    // Each line break becomes " | ", which keeps the value on one line of the table.
    QTest::newRow("lines joined") << "intro"
                                  << ""
                                  << "Guten Tag,\nanbei\nIhre Rechnung"
                                  << "Rechnungsvortext"
                                  << "Guten Tag, | anbei | Ihre Rechnung" << notFree;
    QTest::newRow("column layout role") << "col_description"
                                        << ""
                                        << "2 Leistungsbeschreibung(en)"
                                        << "Leistungsbeschreibung"
                                        << "2 Leistungsbeschreibung(en)"
                                        << "Wird als Layoutvorgabe gelesen";
    // The prefix is enough for the status of a rule, even where the role has no label of its own.
    QTest::newRow("rule_ prefix") << "rule_dotted"
                                  << ""
                                  << ""
                                  << "rule_dotted"
                                  << "(kein aktueller Wert)"
                                  << "Noch nicht in PDF-Vorschau eingebunden";
    QTest::newRow("Frame is no frame") << "Frame"
                                       << ""
                                       << ""
                                       << "Frame"
                                       << "(kein aktueller Wert)" << notFree;
}

void TestDataFieldCheck::values()
{
    QFETCH(QString, role);
    QFETCH(QString, text);
    QFETCH(QString, mapped);
    QFETCH(QString, source);
    QFETCH(QString, value);
    QFETCH(QString, status);
    QMap<QString, QString> map;
    // An empty column means that the role is missing from the map, which is not the same case as
    // the blank value in one of the rows.
    if (!mapped.isEmpty())
        map.insert(role, mapped);
    const DataFieldRows rows = buildDataFieldRows(form({item(role, text)}), map);
    QCOMPARE(rows.rows.size(), 1);
    QCOMPARE(rows.rows.first().source, source);
    QCOMPARE(rows.rows.first().value, value);
    QCOMPARE(rows.rows.first().status, status);
}

void TestDataFieldCheck::positions()
{
    const DataFieldRows rows =
        buildDataFieldRows(form({element(QStringLiteral("logo"), 20, 15.5, 10, 10),
                                 QJsonObject{{QStringLiteral("role"), "logo"}},
                                 element(QStringLiteral("logo"), 12.25, 0.04, 10, 10)}),
                           {});
    QCOMPARE(rows.rows.at(0).position, QStringLiteral("20.0 / 15.5"));
    QCOMPARE(rows.rows.at(1).position, QStringLiteral("0.0 / 0.0"));
    QCOMPARE(rows.rows.at(2).position.split(QStringLiteral(" / ")).last(), QStringLiteral("0.0"));
}

// The change column names what invoiceValues() does to the standard draft, and an empty one leaves
// it as it is. Issued invoices are judged by their stored snapshot, drafts by their date.
void TestDataFieldCheck::invoiceValues_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("expected");

    QTest::newRow("small snapshot notice") << "issuedSmall"
                                           << "tax_notice"
                                           << "Gemäß § 19 UStG";
    // For a small business the tax row shows a note and no amount, not even 0,00 €.
    QTest::newRow("small snapshot tax") << "issuedSmall"
                                        << "sum_tax"
                                        << "Nicht ausweisen bei Kleinunternehmern";
    QTest::newRow("no snapshot") << "issuedRegular"
                                 << "tax_notice"
                                 << "Kein Kleinunternehmerstatus laut Snapshot";
    QTest::newRow("snapshot unreadable")
        << "issuedBlank"
        << "tax_notice"
        << "Steuerstatus nicht pruefbar: Unbekannter oder leerer Steuer-Snapshot.";
    QTest::newRow("draft in no period") << ""
                                        << "tax_notice"
                                        << "Kein Kleinunternehmerstatus zum Rechnungsdatum";
    // 19 % of 200.00 is 38.00, which also gives the gross amount of 238.00 further down.
    QTest::newRow("draft VAT") << ""
                               << "sum_tax"
                               << "38,00 €";
    QTest::newRow("small draft") << "smallDraft"
                                 << "tax_notice" << smallBusinessNotice();
    // The expected text ends in a blank, so only the beginning is compared and the reason that
    // follows stays open.
    QTest::newRow("draft date unusable") << "badDate"
                                         << "tax_notice"
                                         << "Steuerstatus nicht pruefbar: ";
    QTest::newRow("cancelled") << "cancelled"
                               << "tax_notice"
                               << "Steuerstatus muss vor PDF-Ausgabe geprueft werden";
    // A cancelled invoice loses its tax status but still has its amounts worked out.
    QTest::newRow("cancelled VAT") << "cancelled"
                                   << "sum_tax"
                                   << "38,00 €";
    // The name is set to blanks, which must count as missing for both roles that show the seller.
    QTest::newRow("no seller name") << "noSeller"
                                    << "company_name"
                                    << "(kein Aussteller hinterlegt)";
    QTest::newRow("no seller sender") << "noSeller"
                                      << "sender"
                                      << "(kein Aussteller hinterlegt)";
    QTest::newRow("seller") << ""
                            << "sender"
                            << "Tischlerei Brandt";
    QTest::newRow("seller address") << ""
                                    << "company_address"
                                    << "Hafenweg 7, 48155 Münster";
    QTest::newRow("meta") << ""
                          << "meta"
                          << "ENTW-000001 / 01.03.2026";
    QTest::newRow("due date") << ""
                              << "due_date"
                              << "15.03.2026";
    QTest::newRow("net") << ""
                         << "sum_net"
                         << "200,00 €";
    QTest::newRow("gross") << ""
                           << "sum_gross"
                           << "238,00 €";
    QTest::newRow("positions") << ""
                               << "positions"
                               << "1 Rechnungsposition(en)";
    QTest::newRow("page number") << ""
                                 << "page_number"
                                 << "Seite X von Y (beim PDF-Druck)";
}

void TestDataFieldCheck::invoiceValues()
{
    QFETCH(QString, change);
    QFETCH(QString, role);
    QFETCH(QString, expected);
    FormInvoiceData data = invoice();
    if (change.startsWith(QLatin1String("issued"))) {
        data.status = QStringLiteral("Ausgestellt");
        // Any change that begins with "issued" and is not one of the first two ends up with the
        // regular invoice. The id matters here, since the snapshot belongs to the stored invoice
        // and not to the data passed in.
        data.id = change == QLatin1String("issuedSmall")   ? m_smallIssued
                  : change == QLatin1String("issuedBlank") ? m_blankSnapshot
                                                           : m_regularIssued;
    } else if (change == QLatin1String("smallDraft"))
        data.invoiceDate = QStringLiteral("2030-06-01");
    else if (change == QLatin1String("badDate"))
        data.invoiceDate = QStringLiteral("kein Datum");
    else if (change == QLatin1String("cancelled"))
        data.status = QStringLiteral("Storniert");
    else if (change == QLatin1String("noSeller"))
        data.sellerName = QStringLiteral("  ");
    const QString value = dataFieldValues(m_db, data).value(role);
    // Other expected texts must not end in a blank, or they would be compared by their beginning
    // only.
    if (expected.endsWith(QLatin1Char(' ')))
        QVERIFY2(value.startsWith(expected), qPrintable(value));
    else
        QCOMPARE(value, expected);
}

// Placeholders are found whether they begin with a small or a capital letter. The outer blanks go,
// and the line break becomes " | ".
void TestDataFieldCheck::introWithPlaceholders()
{
    QVERIFY(saveDocumentTexts(QStringLiteral("Invoice/intro"),
                              QStringLiteral("  Rechnung {rechnungsnummer} vom {Rechnungsdatum}\nfällig am "
                                             "{Faelligkeitsdatum} für {Kundenname}  ")));
    const DataFieldRows rows =
        buildDataFieldRows(form({item(QStringLiteral("intro"))}), dataFieldValues(m_db, invoice()));
    QCOMPARE(rows.rows.first().value,
             QStringLiteral(
                 "Rechnung ENTW-000001 vom 01.03.2026 | fällig am 15.03.2026 für Bäckerei Hoffmann GmbH"));
    // cleanup() does not touch the stored texts, so the intro is emptied here.
    QVERIFY(saveDocumentTexts(QStringLiteral("Invoice/intro"), QString()));
}

void TestDataFieldCheck::dialogFromThePage()
{
    storeTemplate(QStringLiteral("Felder.json"),
                  form({item(QStringLiteral("sender")),
                        item(QStringLiteral("Recipient"), QStringLiteral("Zeile 1\nZeile 2")),
                        item(QStringLiteral("frame"))}));
    Page page(m_db);
    // The invoice and the template both have to be chosen before checkDataFields is called, as it
    // takes them from the page.
    page.mark(m_regularIssued);
    page.choose(QStringLiteral("Felder.json"));
    QString title;
    QSize size;
    QStringList headers;
    QStringList cells;
    QString summary;
    // The handler gets the dialog and copies out all that is compared later. The checks stand
    // after the call, because QCOMPARE and QVERIFY leave with a plain return, which a function
    // returning int does not allow. If the handler were not called, the title would stay empty and
    // the test would fail.
    TlPrompt::setDialogHandler([&](QDialog *dialog) -> int {
        title = dialog->windowTitle();
        size = dialog->size();
        const auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("tl_data_field_table"));
        for (int column = 0; column < table->columnCount(); ++column)
            headers << table->horizontalHeaderItem(column)->text();
        for (int row = 0; row < table->rowCount(); ++row)
            for (int column = 0; column < table->columnCount(); ++column) {
                const QTableWidgetItem *cell = table->item(row, column);
                // A tooltip that differs puts another text into the list, so the comparison of the
                // cells below fails at that place.
                cells << (cell->toolTip() == cell->text() ? cell->text() : QStringLiteral("tooltip differs"));
            }
        // A table that can be edited adds a thirteenth entry to the 3 * 4 cells and fails the same
        // comparison.
        if (table->editTriggers() != QAbstractItemView::NoEditTriggers)
            cells << QStringLiteral("editable");
        summary = dialog->findChild<QLabel *>(QStringLiteral("tl_data_field_summary"))->text();
        return int(QDialog::Accepted);
    });
    checkDataFields(page.context);
    QCOMPARE(title, QStringLiteral("Formularfelder und Rechnungsdaten pruefen"));
    QCOMPARE(size, QSize(1030, 640));
    QCOMPARE(headers, (QStringList{"Formularelement", "Datenquelle / aktueller Wert", "PDF-Vorschau V27",
                                   "Position (mm)"}));
    QCOMPARE(cells,
             (QStringList{"Absender", "Tischlerei Brandt", "Wird als Layoutvorgabe gelesen", "20.0 / 15.5",
                          "Recipient", "Zeile 1 | Zeile 2", "Noch nicht frei positionierbar", "20.0 / 15.5",
                          "Rahmen", "(kein aktueller Wert)", "Noch nicht in PDF-Vorschau eingebunden",
                          "20.0 / 15.5"}));
    // Only the sender is read for the layout. "Recipient" with a capital letter is not the known
    // role and counts with the frame among the other two.
    QVERIFY(summary.startsWith(QStringLiteral("1 Element(e) als Layoutvorgabe genutzt, 2 weitere")));
}

TL_TEST_MAIN(TestDataFieldCheck)
#include "tst_data_field_check.moc"
