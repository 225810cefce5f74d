/*
 * Drives the offer editor, its line dialog and the article picker from the offer manager page,
 * using handlers keyed by dialog name. The handlers nest: a click inside the editor's handler
 * opens the line dialog or the picker, whose handler finishes before that click returns. They
 * write what they see into locals of the test, which are compared once the outer click on the page
 * is over. The stored offer is then read back from the database, which each test opens under its
 * own name.
 */
#include "core/prompt.h"
#include "sales/ui/offer_editor.h"
#include "sales/ui/offer_manager_widget.h"
#include "tests/sales/offer_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>

using namespace OfferFixture;

namespace {

// Yields null unless a descendant has both the name and the type. The handlers use the result
// unchecked, so object names and widget types are part of what these tests depend on.
template <typename T> T *field(QWidget *root, const char *name)
{
    return root->findChild<T *>(QLatin1String(name));
}

// A missing button is reported with its text. QVERIFY2 leaves only this helper, though, so the
// calling test or handler carries on and may report further failures that follow from the first.
void click(QWidget *root, const QString &text)
{
    QPushButton *button = TlTest::buttonByText(root, text);
    QVERIFY2(button, qPrintable(text));
    button->click();
}

// Clicks the dialog's Save button; the dialog's result tells whether it closed.
int save(QDialog *dialog)
{
    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
    return dialog->result();
}

// Selects the row by the offer id kept in the user data of column 0, then checks that the page
// itself reports that id. If the id is not listed the selection stays as it was and the comparison
// fails.
void mark(OfferManagerWidget *page, qint64 id)
{
    QTableWidget *table = page->offerTable();
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, 0)->data(Qt::UserRole).toLongLong() == id)
            table->setCurrentCell(row, 1);
    QCOMPARE(selectedOfferId(page), id);
}

// Joins the cells as displayed, for example "RO-1|Rohrschelle verzinkt|ST|1,000|12,50
// €|0,00|7,00". An item must exist in every column, empty ones included.
QString rowTexts(QTableWidget *table, int row)
{
    QStringList texts;
    for (int column = 0; column < table->columnCount(); ++column)
        texts << table->item(row, column)->text();
    return texts.join(QLatin1Char('|'));
}

// Price and tax are fixed at 1250 cents and 700 basis points, which the editor shows as 12,50 €
// and 7,00.
void addItem(QSqlDatabase db, const QString &sku, const QString &description)
{
    mustExec(db,
             QStringLiteral("INSERT INTO items(sku,description,unit,net_price_cents,tax_basis_points) "
                            "VALUES(?,?,'ST',1250,700)"),
             {sku, description});
}

// Builds a handler that searches, takes the first row and confirms. The search text is copied into
// it, as the handler runs long after this function has returned. A search without hits leaves no
// row to select.
Handler pickFirstHit(const QString &search)
{
    return [search](QDialog *dialog) {
        field<QLineEdit>(dialog, "tl_picker_search")->setText(search);
        click(dialog, QStringLiteral("Suchen"));
        field<QTableWidget>(dialog, "tl_picker_table")->setCurrentCell(0, 0);
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        return dialog->result();
    };
}

// These object names are the keys under which handlers are registered, so they must match the
// names the dialogs give themselves.
const QString kEditor = QLatin1String(OfferEditorNames::Dialog);
const QString kLine = QLatin1String(OfferEditorNames::LineDialog);

} // namespace

// The offer editor, driven as a user would.
class TestOfferEditor : public QObject
{
    Q_OBJECT
private slots:
    void init() { TlTest::resetPrompts(); }
    // The handlers refer to locals of the test that has just ended, so they must not stay
    // installed for the next one.
    void cleanup() { TlPrompt::setDialogHandler({}); }
    void newOfferWithFreeLineAndItem();
    void editingKeepsRatesAndRewritesLines();
    void formerCustomerStaysSelected();
    void ownItemRefusalKeepsTheLine();
    void validityAndCatalogueQuestion();
    void openingRefusals();
    void forbiddenCharacters();
};

// Creates an offer with one line typed by hand and one taken from the item master, and checks
// display, totals and stored values of both.
void TestOfferEditor::newOfferWithFreeLineAndItem()
{
    QSqlDatabase db = InvoiceFixture::freshDatabase(QStringLiteral("new_offer"));
    // Inserted before "Aaron Bau" but expected after him, which shows that the customer box sorts
    // by name and not by id.
    addCustomer(db, QStringLiteral("bert Maler"), QStringLiteral("K-2"));
    const qint64 aaron = addCustomer(db, QStringLiteral("Aaron Bau"), QStringLiteral("K-1"));
    // Stored with the customer flag off, so the expected customer list does not contain this
    // partner.
    addCustomer(db, QStringLiteral("Zulieferer"), QString(), false);
    addItem(db, QStringLiteral("RO-1"), QStringLiteral("Rohrschelle verzinkt"));
    OfferManagerWidget page(db);
    const QDate today = QDate::currentDate();

    QStringList seen;
    bool blankKeptOpen = false;
    int lineDialogs = 0;
    QMap<QString, Handler> handlers;
    handlers.insert(QStringLiteral("tl_article_picker"), pickFirstHit(QStringLiteral("rohr")));
    handlers.insert(kLine, [&](QDialog *dialog) {
        // Only the first opening, from "+ Freie Position", gets these steps. When the dialog opens
        // again it is saved as it stands.
        if (++lineDialogs == 1) {
            // Notes what an untouched line starts with: unit ST, quantity 1 and 19 %.
            seen << field<QLineEdit>(dialog, OfferEditorNames::LineUnit)->text() + QLatin1Char('|') +
                        field<QDoubleSpinBox>(dialog, OfferEditorNames::LineQuantity)->text() +
                        QLatin1Char('|') + field<QComboBox>(dialog, OfferEditorNames::LineVat)->currentText();
            // Saving without a description must warn and leave the dialog open, which is why the
            // steps below can go on in the same dialog.
            blankKeptOpen = save(dialog) != QDialog::Accepted &&
                            TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Beschreibung"),
                                             QStringLiteral("Bitte eine Beschreibung eingeben."));
            // The outer blanks are dropped when the line is taken, while the line break inside
            // stays, as the stored text further down shows.
            field<QPlainTextEdit>(dialog, OfferEditorNames::LineDescription)
                ->setPlainText(QStringLiteral("  Montage Heizkörper\nzweite Zeile "));
            auto *price = field<QDoubleSpinBox>(dialog, OfferEditorNames::LinePrice);
            // Entered as text in the German notation, not through setValue(), so that the point
            // for thousands and the decimal comma are parsed too. interpretText() then turns the
            // text into the value, here 1234.56.
            price->findChild<QLineEdit *>()->setText(QStringLiteral("1.234,56"));
            price->interpretText();
            field<QDoubleSpinBox>(dialog, OfferEditorNames::LineDiscount)->setValue(3);
            auto *vat = field<QComboBox>(dialog, OfferEditorNames::LineVat);
            // The entries carry the rate in basis points as their data, so 700 selects 7 %.
            vat->setCurrentIndex(vat->findData(700));
        }
        return save(dialog);
    });
    handlers.insert(kEditor, [&](QDialog *dialog) {
        seen << dialog->windowTitle();
        auto *customer = field<QComboBox>(dialog, OfferEditorNames::Customer);
        QStringList customers;
        for (int i = 0; i < customer->count(); ++i)
            customers << customer->itemText(i);
        seen << customers.join(QLatin1Char('/'));
        // A new offer proposes today and a validity of 30 days.
        seen << field<QDateEdit>(dialog, OfferEditorNames::OfferDate)->date().toString(Qt::ISODate) +
                    QLatin1Char('|') +
                    field<QDateEdit>(dialog, OfferEditorNames::ValidUntil)->date().toString(Qt::ISODate);
        // Returns only after the line dialog is closed, so the new row can be read from the table
        // directly afterwards.
        click(dialog, QStringLiteral("+ Freie Position"));
        click(dialog, QStringLiteral("+ Artikel übernehmen"));
        auto *table = field<QTableWidget>(dialog, OfferEditorNames::Lines);
        // The current row is expected to be 1, as the line added last becomes the selected one.
        seen << rowTexts(table, 0) << rowTexts(table, 1) << QString::number(table->currentRow());
        seen << field<QLabel>(dialog, OfferEditorNames::Totals)->text();
        field<QPlainTextEdit>(dialog, OfferEditorNames::Notes)
            ->setPlainText(QStringLiteral("  Gültig bei Auftrag. "));
        return save(dialog);
    });
    onDialogs(handlers);
    click(&page, QStringLiteral("+ Neues Angebot"));

    QVERIFY(blankKeptOpen);
    // The order follows the nesting: title, customers and dates come first, then the defaults from
    // the line dialog, because the editor's handler opens it only after noting its own start
    // values.
    QCOMPARE(
        seen,
        (QStringList{
            QStringLiteral("Neues Angebot (Entwurf)"), QStringLiteral("Aaron Bau (K-1)/bert Maler (K-2)"),
            today.toString(Qt::ISODate) + QLatin1Char('|') + today.addDays(30).toString(Qt::ISODate),
            QStringLiteral("ST|1,000 ST|19 %"),
            QStringLiteral("|Montage Heizkörper\nzweite Zeile|ST|1,000|1.234,56 €|3,00|7,00"),
            QStringLiteral("RO-1|Rohrschelle verzinkt|ST|1,000|12,50 €|0,00|7,00"), QStringLiteral("1"),
            // 1.234,56 less 3 % = 1.197,5232 -> 1.197,52, 7 % = 83,83; 12,50 at 7 % = 0,875 -> 0,88.
            QStringLiteral("Netto: 1.210,02 €     Umsatzsteuer: 84,71 €     Brutto: 1.294,73 €")}));
    const qint64 id = TlTest::scalar(db, QStringLiteral("SELECT id FROM tl_offers")).toLongLong();
    // No customer was chosen in the editor, so the offer goes to the first entry of the box,
    // "Aaron Bau". The notes are stored without their outer blanks.
    QCOMPARE(TlTest::scalar(
                 db, QStringLiteral("SELECT offer_number||'|'||partner_id||'|'||notes||'|'||status FROM "
                                    "tl_offers"))
                 .toString(),
             QStringLiteral("ANG-%1-000001|%2|Gültig bei Auftrag.|Entwurf").arg(today.year()).arg(aaron));
    // The fields of a line are position, item number, description, unit, quantity, price in cents,
    // discount and tax in basis points, and source. The free line has no item number, hence the
    // double colon; its 3 % discount is stored as 300.
    QCOMPARE(offerLines(db, id),
             QStringLiteral("1::Montage Heizkörper\nzweite Zeile:ST:1.0:123456:300:700:frei/"
                            "2:RO-1:Rohrschelle verzinkt:ST:1.0:1250:0:700:artikelstamm"));
    // The page's list shows the new offer without a reload by the test.
    QCOMPARE(rowTexts(page.offerTable(), 0), QStringLiteral("ANG-%1-000001|%2|Aaron Bau|Entwurf|2 Positionen")
                                                 .arg(today.year())
                                                 .arg(today.toString(Qt::ISODate)));
}

// Opens a stored offer, removes the middle of three lines and edits the first. What was not
// touched, above all the unusual tax rates, has to survive the rewrite of the lines.
void TestOfferEditor::editingKeepsRatesAndRewritesLines()
{
    QSqlDatabase db = InvoiceFixture::freshDatabase(QStringLiteral("edit_offer"));
    const qint64 partner = addCustomer(db, QStringLiteral("Frieda Stein"), QStringLiteral("K-1"));
    const qint64 id = addOffer(db, QStringLiteral("ANG-2025-000001"), partner, QStringLiteral("Frieda Stein"),
                               QStringLiteral("2025-11-03"));
    addOfferLine(db, id, 1, 48000, 1600, QStringLiteral("artikelstamm"));
    addOfferLine(db, id, 2, 1999, 700);
    // Contains a Windows line break and a 13 % rate. This line is never opened, so both must come
    // back unchanged.
    addOfferLine(db, id, 3, 500, 1300, QStringLiteral("frei"), QStringLiteral("Rohr\r\nverzinkt"));
    OfferManagerWidget page(db);
    mark(&page, id);

    QStringList seen;
    onDialogs(
        {{kLine,
          [&](QDialog *dialog) {
              auto *vat = field<QComboBox>(dialog, OfferEditorNames::LineVat);
              // The line's own 16 % must be preselected among the four entries; falling back to
              // another rate would change the price of an existing offer.
              seen << vat->currentText() + QStringLiteral(" of %1").arg(vat->count());
              field<QDoubleSpinBox>(dialog, OfferEditorNames::LineQuantity)->setValue(3);
              return save(dialog);
          }},
         {kEditor, [&](QDialog *dialog) {
              seen << dialog->windowTitle();
              seen << field<QDateEdit>(dialog, OfferEditorNames::OfferDate)->date().toString(Qt::ISODate);
              seen << field<QPlainTextEdit>(dialog, OfferEditorNames::Notes)->toPlainText();
              auto *table = field<QTableWidget>(dialog, OfferEditorNames::Lines);
              // Read before the removal, while the third line is still at index 2. The table shows
              // its text with a plain line break although \r\n is stored.
              seen << table->item(2, 1)->text() << table->item(2, 6)->text();
              // Both buttons act on the current row, so the cell is set before each click.
              // Removing row 1 moves the third line up, and row 0 keeps its place for the edit
              // that follows.
              table->setCurrentCell(1, 0);
              click(dialog, QStringLiteral("Position entfernen"));
              table->setCurrentCell(0, 0);
              click(dialog, QStringLiteral("Position bearbeiten"));
              return save(dialog);
          }}});
    click(&page, QStringLiteral("Angebot bearbeiten"));

    QCOMPARE(seen, (QStringList{QStringLiteral("Angebot bearbeiten"), QStringLiteral("2025-11-03"),
                                QStringLiteral("Hinweis"), QStringLiteral("Rohr\nverzinkt"),
                                QStringLiteral("13,00"), QStringLiteral("16 % of 4")}));
    // The stored text keeps its own line breaks; the line not opened keeps its rate as well.
    QCOMPARE(offerLines(db, id), QStringLiteral("1:A-1:Leistung:Std:3.0:48000:500:1600:artikelstamm/"
                                                "2:A-3:Rohr\r\nverzinkt:Std:2.5:500:500:1300:frei"));
    // Editing keeps the offer's number and does not draw a new one.
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT offer_number FROM tl_offers")).toString(),
             QStringLiteral("ANG-2025-000001"));
}

// An offer may belong to a partner who is no longer a customer. The box must still list and select
// him, otherwise saving would silently move the offer to somebody else.
void TestOfferEditor::formerCustomerStaysSelected()
{
    QSqlDatabase db = InvoiceFixture::freshDatabase(QStringLiteral("former_customer"));
    addCustomer(db, QStringLiteral("Aaron Bau"), QStringLiteral("K-1"));
    const qint64 former = addCustomer(db, QStringLiteral("Jetzt Lieferant"), QStringLiteral("K-2"), false);
    const qint64 id =
        addOffer(db, QStringLiteral("ANG-2026-000001"), former, QStringLiteral("Jetzt Lieferant"));
    addOfferLine(db, id, 1, 1000);
    OfferManagerWidget page(db);
    mark(&page, id);
    QStringList entries;
    onDialogs({{kEditor, [&](QDialog *dialog) {
                    auto *customer = field<QComboBox>(dialog, OfferEditorNames::Customer);
                    entries << customer->currentText() << QString::number(customer->count());
                    return save(dialog);
                }}});
    editOffer(&page, false);
    // Two entries: the one real customer, and the offer's own partner added with a note.
    QCOMPARE(entries,
             (QStringList{QStringLiteral("Jetzt Lieferant (K-2) (kein Kunde mehr)"), QStringLiteral("2")}));
    QCOMPARE(
        TlTest::scalar(db, QStringLiteral("SELECT partner_id||'|'||customer_name FROM tl_offers")).toString(),
        QStringLiteral("%1|Jetzt Lieferant").arg(former));
}

// Asks twice for a line to be kept as an own item, first under a number already in use and then
// without a number.
void TestOfferEditor::ownItemRefusalKeepsTheLine()
{
    QSqlDatabase db = InvoiceFixture::freshDatabase(QStringLiteral("own_item"));
    addCustomer(db, QStringLiteral("Aaron Bau"), QStringLiteral("K-1"));
    addItem(db, QStringLiteral("RO-1"), QStringLiteral("Rohrschelle verzinkt"));
    OfferManagerWidget page(db);
    QStringList skus;
    onDialogs({{kLine,
                [&](QDialog *dialog) {
                    // First an item number the item master has, then none.
                    skus << (skus.isEmpty() ? QStringLiteral("RO-1") : QString());
                    field<QLineEdit>(dialog, OfferEditorNames::LineSku)->setText(skus.last());
                    field<QPlainTextEdit>(dialog, OfferEditorNames::LineDescription)
                        ->setPlainText(QStringLiteral("Schelle %1").arg(skus.size()));
                    field<QDoubleSpinBox>(dialog, OfferEditorNames::LinePrice)->setValue(4.5);
                    field<QCheckBox>(dialog, OfferEditorNames::LineOwnItem)->setChecked(true);
                    return save(dialog);
                }},
               {kEditor, [&](QDialog *dialog) {
                    click(dialog, QStringLiteral("+ Freie Position"));
                    click(dialog, QStringLiteral("+ Freie Position"));
                    return save(dialog);
                }}});
    click(&page, QStringLiteral("+ Neues Angebot"));
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Artikelnummer vorhanden")));
    const qint64 id = TlTest::scalar(db, QStringLiteral("SELECT id FROM tl_offers")).toLongLong();
    const QString stored = offerLines(db, id);
    // The taken number only costs the line its item: it stays in the offer as a free line with
    // source "frei". The second line gets a generated number beginning with EIG-, whose remainder
    // is not compared here, hence the checks of start and end.
    QVERIFY2(stored.startsWith(QStringLiteral("1:RO-1:Schelle 1:ST:1.0:450:0:1900:frei/2:EIG-")),
             qPrintable(stored));
    QVERIFY2(stored.endsWith(QStringLiteral(":Schelle 2:ST:1.0:450:0:1900:artikelstamm")),
             qPrintable(stored));
    // Just one item was added, and the existing RO-1 keeps its own description.
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT group_concat(description,'/') FROM items")).toString(),
             QStringLiteral("Rohrschelle verzinkt/Schelle 2"));
}

// Saves the same open editor three times: with a validity date that is too early, with the price
// question declined, and with it accepted.
void TestOfferEditor::validityAndCatalogueQuestion()
{
    QSqlDatabase db = InvoiceFixture::freshDatabase(QStringLiteral("catalogue"));
    addCustomer(db, QStringLiteral("Aaron Bau"), QStringLiteral("K-1"));
    const qint64 supplier = addCustomer(db, QStringLiteral("Großhandel Nord"), QString(), false);
    // The 899 cents are the supplier's price. It is not taken over as a sales price, so the line
    // starts at 0,00 € and triggers the question on saving.
    mustExec(
        db,
        QStringLiteral("INSERT INTO datanorm_catalog (supplier_id,supplier_sku,description,unit,price_cents) "
                       "VALUES (?,'DN-77','Kupferrohr 15 mm','m',899)"),
        {supplier});
    OfferManagerWidget page(db);
    QList<int> results;
    // Starts at -1 so that a handler that never got as far as counting is not mistaken for the
    // expected 0 offers.
    int stored = -1;
    onDialogs({{QStringLiteral("tl_article_picker"), pickFirstHit(QStringLiteral("kupfer"))},
               {kLine, [](QDialog *dialog) { return save(dialog); }},
               {kEditor, [&](QDialog *dialog) {
                    click(dialog, QStringLiteral("+ Artikel übernehmen"));
                    auto *date = field<QDateEdit>(dialog, OfferEditorNames::OfferDate);
                    auto *valid = field<QDateEdit>(dialog, OfferEditorNames::ValidUntil);
                    // One day before the offer date is refused; the same day, set further down, is
                    // accepted.
                    valid->setDate(date->date().addDays(-1));
                    results << save(dialog);
                    valid->setDate(date->date());
                    // Queued right before the save that asks for it. The first save is stopped by
                    // the date and needs no answer.
                    TlPrompt::queueAnswer(int(QMessageBox::No));
                    results << save(dialog);
                    // Counted while the editor is still open, between No and Yes, to prove that
                    // the declined save stored nothing.
                    stored = TlTest::scalar(db, QStringLiteral("SELECT COUNT(*) FROM tl_offers")).toInt();
                    TlPrompt::queueAnswer(int(QMessageBox::Yes));
                    results << save(dialog);
                    return dialog->result();
                }}});
    click(&page, QStringLiteral("+ Neues Angebot"));
    // Rejected is simply the result of a dialog that has not been accepted yet; only the third
    // save closes the editor.
    QCOMPARE(results, (QList<int>{QDialog::Rejected, QDialog::Rejected, QDialog::Accepted}));
    QCOMPARE(stored, 0);
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Datum"),
                             QStringLiteral("Das Gültigkeitsdatum liegt vor dem Angebotsdatum.")));
    QVERIFY(TlTest::wasShown(
        QStringLiteral("question"), QStringLiteral("Ungeprüfte DATANORM-Preise"),
        QStringLiteral("Mindestens eine DATANORM-Position hat noch 0,00 € Verkaufspreis.\nDer "
                       "Lieferantenpreis ist nicht geprüft.")));
    const qint64 id = TlTest::scalar(db, QStringLiteral("SELECT id FROM tl_offers")).toLongLong();
    QCOMPARE(offerLines(db, id),
             QStringLiteral("1:DN-77:Kupferrohr 15 mm:m:1.0:0:0:1900:datanorm_ungeprueft"));
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT offer_date=valid_until FROM tl_offers")).toInt(), 1);
}

// Goes through three reasons not to open the editor: no customer, no selected offer, and an offer
// that is gone from the database.
void TestOfferEditor::openingRefusals()
{
    QSqlDatabase db = InvoiceFixture::freshDatabase(QStringLiteral("refusals"));
    // A mere supplier does not count as a customer, so a new offer is refused even though a
    // partner exists.
    const qint64 supplier = addCustomer(db, QStringLiteral("Großhandel Nord"), QString(), false);
    OfferManagerWidget page(db);
    click(&page, QStringLiteral("+ Neues Angebot"));
    QVERIFY(
        TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Kunde fehlt"),
                         QStringLiteral("Bitte zuerst unter 'Kunden & Lieferanten' einen Kunden anlegen.")));
    click(&page, QStringLiteral("Angebot bearbeiten"));
    QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Angebot"),
                             QStringLiteral("Bitte zuerst ein Angebot markieren.")));
    addOffer(db, QStringLiteral("ANG-2026-000001"), supplier, QStringLiteral("Großhandel Nord"));
    reloadOfferList(&page);
    page.offerTable()->setCurrentCell(0, 0);
    // The row is deleted behind the page's back. The list still shows and selects the offer, so
    // the failure can only appear on loading.
    mustExec(db, QStringLiteral("DELETE FROM tl_offers"));
    TlTest::resetPrompts();
    // With a customer present, the missing-customer hint can no longer be what stops the click.
    addCustomer(db, QStringLiteral("Aaron Bau"), QStringLiteral("K-1"));
    click(&page, QStringLiteral("Angebot bearbeiten"));
    QVERIFY2(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Angebot laden")),
             qPrintable(TlTest::shownPrompts().join(QLatin1Char('\n'))));
    // Dialogs are recorded as well as boxes, so a single entry also proves that the editor did not
    // open after the warning.
    QCOMPARE(TlPrompt::shown().size(), 1);
}

// Control characters must be caught in two places: in the line dialog when the text is entered,
// and in the editor when an older offer already contains one.
void TestOfferEditor::forbiddenCharacters()
{
    QSqlDatabase db = InvoiceFixture::freshDatabase(QStringLiteral("forbidden"));
    const qint64 partner = addCustomer(db, QStringLiteral("Frieda Stein"), QStringLiteral("K-1"));
    const QString tail =
        QStringLiteral(" steht ein unzulässiges Steuerzeichen. Bitte den Text neu eingeben.");

    // The line dialog refuses the pasted text and stays open; the corrected line is taken.
    OfferManagerWidget page(db);
    QStringList refusals;
    onDialogs({{kLine,
                [&](QDialog *dialog) {
                    auto *description = field<QPlainTextEdit>(dialog, OfferEditorNames::LineDescription);
                    // 0x0B is the vertical tab, a control character. The line feed in the
                    // corrected text is allowed.
                    description->setPlainText(QStringLiteral("Rohr") + QChar(0x0B) +
                                              QStringLiteral("verzinkt"));
                    field<QDoubleSpinBox>(dialog, OfferEditorNames::LinePrice)->setValue(4.5);
                    save(dialog);
                    // Copied at this moment, after the refused save and before the corrected one,
                    // so the list holds just the warnings of the first attempt.
                    refusals << TlTest::shownPrompts().filter(QStringLiteral("warning|"));
                    description->setPlainText(QStringLiteral("Rohr\nverzinkt"));
                    return save(dialog);
                }},
               {kEditor, [&](QDialog *dialog) {
                    click(dialog, QStringLiteral("+ Freie Position"));
                    return save(dialog);
                }}});
    click(&page, QStringLiteral("+ Neues Angebot"));
    QCOMPARE(refusals, QStringList{"warning|Unzulässiges Zeichen|Im Feld „Beschreibung“" + tail});
    const qint64 id = TlTest::scalar(db, QStringLiteral("SELECT id FROM tl_offers")).toLongLong();
    QVERIFY2(offerLines(db, id).contains(QStringLiteral("Rohr\nverzinkt")), qPrintable(offerLines(db, id)));

    // An older offer whose line holds such a character is refused naming its position.
    const qint64 older = addOffer(db, QStringLiteral("ANG-2025-000001"), partner,
                                  QStringLiteral("Frieda Stein"), QStringLiteral("2025-11-03"));
    addOfferLine(db, older, 1, 48000);
    // The fixture writes to the database directly, so the character 0x1F gets in without passing
    // the dialog's check.
    addOfferLine(db, older, 2, 1999, 700, QStringLiteral("frei"), QStringLiteral("Rohr") + QChar(0x1F));
    const QString before = offerLines(db, older);
    reloadOfferList(&page);
    mark(&page, older);
    TlTest::resetPrompts();
    // Only the editor has a handler here. The line dialog is not needed, because saving the offer
    // checks its stored lines, and the message therefore names the position.
    onDialogs({{kEditor, [&](QDialog *dialog) { return save(dialog); }}});
    click(&page, QStringLiteral("Angebot bearbeiten"));
    QCOMPARE(TlTest::shownPrompts().filter(QStringLiteral("warning|")),
             QStringList{"warning|Unzulässiges Zeichen|Position 2: Im Feld „Beschreibung“" + tail});
    // The refused save must not have rewritten any line, not even the valid first one.
    QCOMPARE(offerLines(db, older), before);
}

// The test class is declared in this source file, so the moc output has to be included below it
// for the Q_OBJECT code to be compiled.
TL_TEST_MAIN(TestOfferEditor)
#include "tst_offer_editor.moc"
