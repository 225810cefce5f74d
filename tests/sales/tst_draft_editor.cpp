/*
 * Runs the draft editor and the document view against a fresh database per test and compares what
 * the widgets show with what ends up in the tables. A test stores partners, drafts and lines,
 * builds the invoice page on them, marks a row and registers a handler per dialog object name. The
 * click or call that opens a dialog then runs its handler, which reads and changes widgets and
 * returns the dialog's result. Handlers copy what they see into local variables, and the
 * comparisons follow once the dialog is done. Handlers must therefore be registered before the
 * dialog is opened.
 */
#include "core/prompt.h"
#include "masterdata/tax_periods.h"
#include "sales/ui/document_view.h"
#include "sales/ui/draft_editor.h"
#include "sales/ui/invoice_manager_widget.h"
#include "tests/sales/invoice_fixture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>

#include <functional>

using namespace InvoiceFixture;

namespace {

using Handler = std::function<int(QDialog *)>;

// Answers every dialog through the prompt seam by its object name; unknown dialogs are rejected.
void onDialogs(const QMap<QString, Handler> &handlers)
{
    // The handler map is copied into the lambda, but the handlers themselves mostly hold
    // references to a test's local variables, so they must not be called after that test has
    // returned.
    TlPrompt::setDialogHandler([handlers](QDialog *dialog) {
        const Handler handler = handlers.value(dialog->objectName());
        return handler ? handler(dialog) : int(QDialog::Rejected);
    });
}

// Searches the whole widget tree below root, not only direct children. It returns null if the name
// is missing or belongs to another widget type.
template <typename T> T *field(QWidget *root, const char *name)
{
    return root->findChild<T *>(QLatin1String(name));
}

QTableWidget *linesOf(QDialog *dialog)
{
    return field<QTableWidget>(dialog, DraftEditorNames::Lines);
}

QComboBox *vatCombo(QDialog *dialog, int row)
{
    // The rate sits in a cell widget and not in a table item, so item() would not reach it. The
    // row must exist, since callers use the result without a null check.
    return qobject_cast<QComboBox *>(linesOf(dialog)->cellWidget(row, DraftColumn::Vat));
}

QDoubleSpinBox *spin(QDialog *dialog, int row, int column)
{
    // Serves the price, quantity and discount columns, which hold spin boxes as cell widgets.
    return qobject_cast<QDoubleSpinBox *>(linesOf(dialog)->cellWidget(row, column));
}

void click(QWidget *root, const QString &text)
{
    QPushButton *button = TlTest::buttonByText(root, text);
    // A failed QVERIFY2 returns from this helper only. The missing button is recorded as a failure
    // and not clicked, while the calling test goes on.
    QVERIFY2(button, qPrintable(text));
    button->click();
}

int save(QDialog *dialog)
{
    // Presses OK like a user, so the dialog's own validation runs. If it refuses, the dialog is
    // not accepted and the returned result says so; smallBusinessForcesNewLinesOnly uses this to
    // try a save and then carry on in the same dialog.
    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    return dialog->result();
}

void mark(InvoiceManagerWidget *page, qint64 id)
{
    // The row is found by the id stored in column 0, so tests don't depend on how the list is
    // sorted.
    QTableWidget *table = page->invoiceTable();
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, 0)->data(InvoiceListRole::Id).toLongLong() == id)
            table->setCurrentCell(row, 1);
    // Checks that the page itself now reports this invoice as selected; an id that is not in the
    // list fails here and not later in a puzzling place.
    QCOMPARE(selectedInvoiceId(page), id);
}

qint64 addPartner(QSqlDatabase db, const QString &name, const QString &number, bool customer)
{
    // One flag decides both roles: false stores a supplier, who must not be offered as a customer.
    mustExec(db,
             QStringLiteral("INSERT INTO business_partners(name,customer_number,street,zip,city,is_customer,"
                            "is_supplier) VALUES(?,?,'Weg 1','34117','Kassel',?,?)"),
             {name, number, customer ? 1 : 0, customer ? 0 : 1});
    // Read right after the insert, because the value changes with the connection's next insert.
    return TlTest::scalar(db, QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
}

void addStoredLine(QSqlDatabase db, qint64 id, int position, qint64 cents, double quantity, int taxBp,
                   int discountBp, const QString &description = QStringLiteral("Leistung"))
{
    // Goes past the editor, so a test can store rates and quantities of its choice. Money is in
    // cents, rates and discounts in basis points: 1600 is 16 %, 1000 is 10 %.
    mustExec(db,
             QStringLiteral("INSERT INTO tl_invoice_lines(invoice_id,position,sku,description,unit,quantity,"
                            "unit_price_cents,discount_bp,tax_bp,source) VALUES(?,?,'A-1',?,'Std',?,?,?,?,"
                            "'artikelstamm')"),
             {id, position, description, quantity, cents, discountBp, taxBp});
}

QString lines(QSqlDatabase db)
{
    // Dumps the lines of all invoices in the database, joined by a slash, so it suits tests with a
    // single draft. The inner SELECT fixes the order before group_concat joins the rows. Without
    // lines the result is an empty string.
    return TlTest::scalar(
               db, QStringLiteral("SELECT group_concat(position||':'||sku||':'||description||':'||unit||':'"
                                  "||quantity||':'||unit_price_cents||':'||discount_bp||':'||tax_bp||':'||"
                                  "source, '/') FROM (SELECT * FROM tl_invoice_lines ORDER BY "
                                  "invoice_id,position)"))
        .toString();
}

void setSmallBusinessFrom(QSqlDatabase db, const QDate &from)
{
    QString error;
    // The table is created here because the row is inserted with plain SQL right after it.
    QVERIFY2(createTaxPeriodTable(db, &error), qPrintable(error));
    mustExec(db,
             QStringLiteral("INSERT INTO tl_company_tax_periods_v11(valid_from,tax_kind) VALUES(?,'small')"),
             {from.toString(Qt::ISODate)});
}

// Object name of the editor dialog, used as the key in the handler maps.
const QString kEditor = QStringLiteral("tl_invoice_draft_editor");

} // namespace

// The draft editor, driven as a user would, and the document view.
class TestDraftEditor : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init and cleanup around each test function, and for data-driven tests around
    // each data row.
    void init();
    // Drops the handler, whose lambdas refer to local variables of the test that has just ended.
    void cleanup() { TlPrompt::setDialogHandler({}); }
    void storedRateSurvivesASave();
    void formerCustomerStaysSelected();
    void customerBoxReadsItsCustomersInBlocks();
    void typingFindsACustomerNotReadYet_data();
    void typingFindsACustomerNotReadYet();
    void correctionDraftConfirmation();
    void newDraftFromPickerAndFreeLine();
    void smallBusinessForcesNewLinesOnly();
    void openingRefusals();
    void rowHeights_data();
    void rowHeights();
    void documentView();
    void documentViewOfCancellation();
    void documentViewSwitchesToEditor();
    void forbiddenCharacters_data();
    void forbiddenCharacters();
};

void TestDraftEditor::init()
{
    // Clears the recorded prompts, so wasShown cannot find a message from an earlier test.
    TlTest::resetPrompts();
}

void TestDraftEditor::storedRateSurvivesASave()
{
    QSqlDatabase db = freshDatabase(QStringLiteral("stored_rate"));
    const qint64 partner = addPartner(db, QStringLiteral("Kunde"), QStringLiteral("K-1"), true);
    const qint64 id = addDraft(db, QStringLiteral("ENTW-000001"), partner);
    // The two stored lines differ in rate, quantity and discount, so a save that resets one of
    // these to a default changes the dump taken next.
    addStoredLine(db, id, 1, 48000, 1, 1600, 0);
    addStoredLine(db, id, 2, 1999, 2.5, 700, 1000);
    const QString before = lines(db);
    InvoiceManagerWidget page(db);
    mark(&page, id);
    QString totals;
    QStringList rates;
    int newLineEntries = 0;
    onDialogs({{kEditor, [&](QDialog *dialog) {
                    rates << vatCombo(dialog, 0)->currentText() << vatCombo(dialog, 1)->currentText();
                    // The tax is 76,80 on the first line plus 3,15 on the second, together 79,95;
                    // with the net of 524,98 this gives 604,93.
                    totals = field<QLabel>(dialog, DraftEditorNames::Totals)->text();
                    // Adding a line and removing it again must leave the stored two alone. The
                    // removal relies on the new line being the marked one.
                    click(dialog, QStringLiteral("+ Freie Position"));
                    newLineEntries = vatCombo(dialog, 2)->count();
                    click(dialog, QStringLiteral("Markierte Position entfernen"));
                    return save(dialog);
                }}});
    // The handler runs inside this click, so the variables it fills can be compared right after
    // it.
    click(&page, QStringLiteral("Entwurf bearbeiten"));
    QCOMPARE(rates, (QStringList{QStringLiteral("16 %"), QStringLiteral("7 %")}));
    // 480,00 at 16 %; 2.5 x 19,99 less 10 % = 44,9775 -> 44,98 at 7 % = 3,1486 -> 3,15.
    QCOMPARE(totals, QStringLiteral("Netto: 524,98 €      Umsatzsteuer: 79,95 €      Brutto: 604,93 €"));
    // A new line offers three rates. The count would rise if the 16 % stored on the first line
    // leaked into the choices of other lines.
    QCOMPARE(newLineEntries, 3);
    // Saving without a lasting change writes the same lines back, including the 16 % and the
    // fraction in the quantity.
    QCOMPARE(lines(db), before);
    QVERIFY2(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Entwurf gespeichert"),
                              QStringLiteral("Rechnungsentwurf ENTW-000001 wurde gespeichert.")),
             qPrintable(TlTest::shownPrompts().join(QLatin1Char('\n'))));
}

void TestDraftEditor::customerBoxReadsItsCustomersInBlocks()
{
    QSqlDatabase db = freshDatabase(QStringLiteral("many_customers"));
    // One transaction around the 450 inserts spares a commit for each of them.
    mustExec(db, QStringLiteral("BEGIN"));
    qint64 late = 0;
    for (int i = 0; i < 450; ++i) {
        // The number is padded to three digits so that sorting by name matches the counting order:
        // without it, "Kunde 10" would come before "Kunde 9".
        const qint64 id = addPartner(db, QStringLiteral("Kunde %1").arg(i, 3, 10, QLatin1Char('0')),
                                     QStringLiteral("K-%1").arg(i), true);
        // Customer 400 lies beyond the first block of 200, so the box has to show a customer its
        // first read does not contain.
        if (i == 400)
            late = id;
    }
    mustExec(db, QStringLiteral("COMMIT"));
    const qint64 id = addDraft(db, QStringLiteral("ENTW-000001"), late, QStringLiteral("Rechnung"),
                               "2026-02-01", QStringLiteral("Kunde 400"));
    addStoredLine(db, id, 1, 1000, 1, 1900, 0);
    InvoiceManagerWidget page(db);
    mark(&page, id);
    int opened = 0;
    QString shown;
    QStringList entries;
    onDialogs({{kEditor, [&](QDialog *dialog) {
                    auto *customer = field<QComboBox>(dialog, DraftEditorNames::Customer);
                    // One block and the draft's own customer, which the block does not reach.
                    opened = customer->count();
                    // Read before scrolling, to prove that the draft's customer is already
                    // selected while most rows are still unread.
                    shown = customer->currentText();
                    // The list is opened so that its view can be scrolled; scrolling to the end is
                    // what makes the view ask the model for more rows.
                    customer->showPopup();
                    while (customer->model()->canFetchMore({})) {
                        // Each pass moves to the current end and then lets pending events run,
                        // since the view fetches the next block from the event loop. The loop ends
                        // once the model has nothing left to read.
                        customer->view()->scrollToBottom();
                        QCoreApplication::processEvents();
                    }
                    customer->hidePopup();
                    for (int i = 0; i < customer->count(); ++i)
                        entries << customer->itemText(i);
                    return save(dialog);
                }}});
    editInvoiceDraft(&page, false);
    // 200 customers of the first block plus the draft's own make 201.
    QCOMPARE(opened, 201);
    QCOMPARE(shown, QStringLiteral("Kunde 400 (K-400)"));
    // Still 450 and not 451: when the block with customer 400 arrives, the entry added at the
    // start must not appear a second time.
    QCOMPARE(entries.size(), 450);
    QCOMPARE(entries.count(QStringLiteral("Kunde 400 (K-400)")), 1);
    // Customer 000 is at index 1, which leaves index 0 to the draft's own customer, ahead of the
    // sorted rows.
    QCOMPARE(entries.at(1), QStringLiteral("Kunde 000 (K-0)"));
    QCOMPARE(entries.last(), QStringLiteral("Kunde 449 (K-449)"));
    // Reading further blocks moves entries around in the box, yet the save must still write the
    // partner selected at the start.
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT partner_id FROM tl_invoices")).toLongLong(), late);
}

void TestDraftEditor::typingFindsACustomerNotReadYet_data()
{
    // Each row gives the typed text and the box entry expected afterwards, written as name and
    // customer number in brackets.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("selected");
    QTest::newRow("lower case") << QStringLiteral("zim") << QStringLiteral("Zimmermann Bau (K-Z)");
    // Umlauts get rows of their own because SQLite's built-in case folding covers ASCII only; "ö"
    // has to find a name starting with "Ö".
    QTest::newRow("umlaut") << QStringLiteral("ö") << QStringLiteral("Öztürk Fliesen (K-Ö)");
    QTest::newRow("umlaut in capitals") << QStringLiteral("mü") << QStringLiteral("MÜLLER HAUSTECHNIK (K-M)");
    QTest::newRow("between unread rows") << QStringLiteral("LEH") << QStringLiteral("Lehmann Dach (K-L)");
    // In an SQL LIKE pattern the underscore stands for any character, so "y_" would also match
    // "Yacht 1", which sorts before "Y_Bau". The search must take it literally.
    QTest::newRow("wildcard is a letter") << QStringLiteral("y_") << QStringLiteral("Y_Bau (K-U)");
    // Without a match the selection stays on the draft's customer.
    QTest::newRow("nobody") << QStringLiteral("xyz") << QStringLiteral("Kunde 001 (K-1)");
}

// The box has read one block of 200; typing a name further down still selects it, and the save
// keeps it.
void TestDraftEditor::typingFindsACustomerNotReadYet()
{
    QFETCH(QString, typed);
    QFETCH(QString, selected);
    // The data row's tag becomes part of the database name, with spaces replaced, so each row
    // works on its own database.
    QSqlDatabase db = freshDatabase(
        QStringLiteral("type_ahead_") +
        QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
    mustExec(db, QStringLiteral("BEGIN"));
    qint64 first = 0;
    for (int i = 0; i < 450; ++i) {
        const qint64 id = addPartner(db, QStringLiteral("Kunde %1").arg(i, 3, 10, QLatin1Char('0')),
                                     QStringLiteral("K-%1").arg(i), true);
        // The draft belongs to customer 001, which is within the first block. A result further
        // down can then only come from the typed text.
        if (i == 1)
            first = id;
    }
    // These names sort after the 450 numbered customers, so none of them is in the block read
    // first.
    addPartner(db, QStringLiteral("Zimmermann Bau"), QStringLiteral("K-Z"), true);
    addPartner(db, QStringLiteral("Lehmann Dach"), QStringLiteral("K-L"), true);
    addPartner(db, QStringLiteral("MÜLLER HAUSTECHNIK"), QStringLiteral("K-M"), true);
    addPartner(db, QStringLiteral("Öztürk Fliesen"), QStringLiteral("K-Ö"), true);
    // Decoy for the underscore case: it matches "y_" only if the underscore is treated as a
    // wildcard.
    addPartner(db, QStringLiteral("Yacht 1"), QStringLiteral("K-Y"), true);
    addPartner(db, QStringLiteral("Y_Bau"), QStringLiteral("K-U"), true);
    mustExec(db, QStringLiteral("COMMIT"));
    const qint64 id = addDraft(db, QStringLiteral("ENTW-000001"), first, QStringLiteral("Rechnung"),
                               "2026-02-01", QStringLiteral("Kunde 001"));
    addStoredLine(db, id, 1, 1000, 1, 1900, 0);
    InvoiceManagerWidget page(db);
    mark(&page, id);
    // A busy machine must not split the typed text into two searches.
    const int interval = QApplication::keyboardInputInterval();
    // Ten minutes in milliseconds. The setting is global to the application, which is why the old
    // value is kept.
    QApplication::setKeyboardInputInterval(600000);
    QString shown;
    onDialogs({{kEditor, [&](QDialog *dialog) {
                    auto *customer = field<QComboBox>(dialog, DraftEditorNames::Customer);
                    // The keys go to the closed box, where typing selects an entry directly
                    // without opening the list.
                    customer->setFocus();
                    // Key by key as a keyboard sends them; keyClicks knows ASCII only.
                    for (const QChar c : typed)
                        QTest::sendKeyEvent(QTest::Click, customer, Qt::Key(c.toUpper().unicode()),
                                            QString(c), Qt::NoModifier);
                    shown = customer->currentText();
                    return save(dialog);
                }}});
    editInvoiceDraft(&page, false);
    // Restored before the comparisons, because a failing QCOMPARE leaves the function and later
    // tests would run with the long interval.
    QApplication::setKeyboardInputInterval(interval);
    QCOMPARE(shown, selected);
    // Rebuilds the box label from the saved row: the name as copied into the invoice, the number
    // through partner_id. The comparison fails if only one of the two was updated.
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT customer_name FROM tl_invoices")).toString() +
                 QStringLiteral(" (") +
                 TlTest::scalar(db, QStringLiteral("SELECT p.customer_number FROM tl_invoices i JOIN "
                                                   "business_partners p ON p.id=i.partner_id"))
                     .toString() +
                 QLatin1Char(')'),
             selected);
}

void TestDraftEditor::formerCustomerStaysSelected()
{
    QSqlDatabase db = freshDatabase(QStringLiteral("former_customer"));
    // A real customer who is offered in the box. If the former one were missing there, this entry
    // could be selected and saved in its place.
    addPartner(db, QStringLiteral("Aaron Bau"), QStringLiteral("K-1"), true);
    // Stored as a supplier only, as if the customer flag had been removed after the draft was
    // written.
    const qint64 former = addPartner(db, QStringLiteral("Jetzt Lieferant"), QStringLiteral("K-2"), false);
    const qint64 id = addDraft(db, QStringLiteral("ENTW-000001"), former, QStringLiteral("Rechnung"),
                               "2026-02-01", QStringLiteral("Jetzt Lieferant"));
    addStoredLine(db, id, 1, 1000, 1, 1900, 0);
    InvoiceManagerWidget page(db);
    mark(&page, id);
    QString shown;
    onDialogs({{kEditor, [&](QDialog *dialog) {
                    shown = field<QComboBox>(dialog, DraftEditorNames::Customer)->currentText();
                    return save(dialog);
                }}});
    editInvoiceDraft(&page, false);
    // The suffix marks the entry in the box only; the next comparison expects the saved name
    // without it.
    QCOMPARE(shown, QStringLiteral("Jetzt Lieferant (K-2) (kein Kunde mehr)"));
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT partner_id||'|'||customer_name FROM tl_invoices"))
                 .toString(),
             QStringLiteral("%1|Jetzt Lieferant").arg(former));
    QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Entwurf gespeichert")));
}

void TestDraftEditor::correctionDraftConfirmation()
{
    QSqlDatabase db = freshDatabase(QStringLiteral("correction"));
    const qint64 partner = addPartner(db, QStringLiteral("Kunde"), QStringLiteral("K-1"), true);
    // Unlike the six digits used in the other tests, this code has letters in it. The confirmation
    // is expected to add that no final invoice number has been given yet.
    const qint64 id = addDraft(db, QStringLiteral("ENTW-1A2B3C4D"), partner);
    addStoredLine(db, id, 1, 1000, 1, 1900, 0);
    InvoiceManagerWidget page(db);
    mark(&page, id);
    // The helper has the signature of a handler, so it can be registered directly: the editor is
    // opened and saved unchanged.
    onDialogs({{kEditor, save}});
    editInvoiceDraft(&page, false);
    QVERIFY2(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Entwurf gespeichert"),
                              QStringLiteral("Rechnungsentwurf ENTW-1A2B3C4D wurde gespeichert. Noch keine "
                                             "endgueltige Rechnungsnummer vergeben.")),
             qPrintable(TlTest::shownPrompts().join(QLatin1Char('\n'))));
    // Saving keeps the draft code and does not renumber it to the six-digit form.
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT draft_code FROM tl_invoices")).toString(),
             QStringLiteral("ENTW-1A2B3C4D"));
}

void TestDraftEditor::newDraftFromPickerAndFreeLine()
{
    QSqlDatabase db = freshDatabase(QStringLiteral("new_draft"));
    // Inserted before "Aaron Bau" on purpose: the box must list by name and not by order of entry.
    // The supplier added below must not be listed at all.
    addPartner(db, QStringLiteral("bert Maler"), QStringLiteral("K-2"), true);
    const qint64 aaron = addPartner(db, QStringLiteral("Aaron Bau"), QStringLiteral("K-1"), true);
    addPartner(db, QStringLiteral("Zulieferer"), QStringLiteral(""), false);
    // The article has no unit and a rate of 7 %. The line taken from it is expected to get the
    // unit ST and to keep its own rate, not the 19 % of a new line.
    mustExec(db, QStringLiteral("INSERT INTO items(sku,description,unit,net_price_cents,tax_basis_points) "
                                "VALUES('RO-1','Rohrschelle verzinkt','',1250,700)"));
    InvoiceManagerWidget page(db);
    const QDate today = QDate::currentDate();
    QStringList customers;
    QStringList dates;
    QString firstLine;
    bool blankTextKeptOpen = false;
    QString shownText;
    // A value that is no dialog result, so a handler that never ran cannot pass for a rejected or
    // accepted editor.
    int editorResult = -1;
    QMap<QString, Handler> handlers;
    // Searches in lower case for an article stored as "Rohrschelle verzinkt", marks the first hit
    // and confirms. It runs while the editor is still open, from within that handler's click.
    handlers.insert(QStringLiteral("tl_article_picker"), [](QDialog *dialog) {
        field<QLineEdit>(dialog, "tl_picker_search")->setText(QStringLiteral("rohr"));
        click(dialog, QStringLiteral("Suchen"));
        field<QTableWidget>(dialog, "tl_picker_table")->setCurrentCell(0, 0);
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        return dialog->result();
    });
    handlers.insert(QStringLiteral("tl_long_text_editor"), [&](QDialog *dialog) {
        auto *editor = dialog->findChild<QPlainTextEdit *>();
        QPushButton *ok = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
        // A text of spaces and a tab only must be refused: OK is pressed, but the dialog may not
        // be accepted.
        editor->setPlainText(QStringLiteral("  \t "));
        ok->click();
        blankTextKeptOpen = dialog->result() != QDialog::Accepted;
        // Mixed line breaks with a leading space and a trailing break. Expected back is the
        // trimmed text with one plain newline between its two lines.
        editor->setPlainText(QStringLiteral(" Montage Heizkörper\r\nzweite Zeile\r"));
        ok->click();
        return dialog->result();
    });
    // Steps through the new draft in a fixed order: customers, dates, first line, notes, free
    // text, amounts, article, save. The later steps change the rows that the earlier ones read.
    handlers.insert(kEditor, [&](QDialog *dialog) {
        auto *customer = field<QComboBox>(dialog, DraftEditorNames::Customer);
        for (int i = 0; i < customer->count(); ++i)
            customers << customer->itemText(i);
        auto *invoiceDate = field<QDateEdit>(dialog, DraftEditorNames::InvoiceDate);
        auto *dueDate = field<QDateEdit>(dialog, DraftEditorNames::DueDate);
        // On opening, the due date is 14 days after the invoice date.
        dates << invoiceDate->date().toString(Qt::ISODate) << dueDate->date().toString(Qt::ISODate);
        // While the due date is untouched it follows the invoice date: moved by 3 days, it becomes
        // today plus 17.
        invoiceDate->setDate(today.addDays(3));
        dates << dueDate->date().toString(Qt::ISODate);
        // A due date set by hand stays put. The invoice date changes once more afterwards, and the
        // due date must remain at today plus 30.
        dueDate->setDate(today.addDays(30));
        invoiceDate->setDate(today.addDays(1));
        dates << dueDate->date().toString(Qt::ISODate);
        // A new draft opens with one line already in place: unit ST, quantity 1 and 19 %, as this
        // database has no tax period.
        const QList<DraftLine> first = collectDraftLines(linesOf(dialog));
        firstLine = QStringLiteral("%1|%2|%3|%4")
                        .arg(first.size())
                        .arg(first.value(0).unit)
                        .arg(first.value(0).quantity)
                        .arg(first.value(0).tax_bp);
        // The blanks around the text are there to be trimmed; "Tor 2" is what must be stored.
        field<QLineEdit>(dialog, DraftEditorNames::Notes)->setText(QStringLiteral("  Tor 2 "));

        // The empty first line becomes the free line.
        linesOf(dialog)->setCurrentCell(0, DraftColumn::Description);
        // Opens the long text editor for the marked line, whose handler above fills in the
        // description before this click returns.
        click(dialog, QStringLiteral("Artikeltext bearbeiten ..."));
        shownText = linesOf(dialog)->item(0, DraftColumn::Description)->text();
        QDoubleSpinBox *price = spin(dialog, 0, DraftColumn::Price);
        // Typed as a user would, in German notation. interpretText then turns the text into the
        // value, which otherwise happens only on Enter or on leaving the field; 1.234,56 is stored
        // as 123456 cents.
        price->findChild<QLineEdit *>()->setText(QStringLiteral("1.234,56"));
        price->interpretText();
        // Quantity 2 comes back from the database as "2.0", and a discount of 3 % as 300 basis
        // points.
        spin(dialog, 0, DraftColumn::Quantity)->setValue(2);
        spin(dialog, 0, DraftColumn::Discount)->setValue(3);
        // The article goes into a second line, since the first is no longer empty.
        click(dialog, QStringLiteral("+ Artikel übernehmen"));
        editorResult = save(dialog);
        return editorResult;
    });
    onDialogs(handlers);
    click(&page, QStringLiteral("+ Neue Rechnung"));

    QCOMPARE(customers, (QStringList{QStringLiteral("Aaron Bau (K-1)"), QStringLiteral("bert Maler (K-2)")}));
    QCOMPARE(dates,
             (QStringList{today.toString(Qt::ISODate), today.addDays(14).toString(Qt::ISODate),
                          today.addDays(17).toString(Qt::ISODate), today.addDays(30).toString(Qt::ISODate)}));
    QCOMPARE(firstLine, QStringLiteral("1|ST|1|1900"));
    QVERIFY(blankTextKeptOpen);
    QCOMPARE(shownText, QStringLiteral("Montage Heizkörper\nzweite Zeile"));
    QCOMPARE(editorResult, int(QDialog::Accepted));
    // The first line carries source "frei", the second "artikelstamm" with price and rate of the
    // article. Both positions are numbered from 1.
    QCOMPARE(lines(db), QStringLiteral("1::Montage Heizkörper\nzweite Zeile:ST:2.0:123456:300:1900:frei/"
                                       "2:RO-1:Rohrschelle verzinkt:ST:1.0:1250:0:700:artikelstamm"));
    // Notes and due date come from the handler, while the draft code and payment terms are the
    // defaults for the first draft in an empty database.
    QCOMPARE(TlTest::scalar(
                 db, QStringLiteral("SELECT draft_code||'|'||partner_id||'|'||invoice_date||'|'||due_date||"
                                    "'|'||notes||'|'||payment_terms FROM tl_invoices"))
                 .toString(),
             QStringLiteral("ENTW-000001|%1|%2|%3|Tor 2|Zahlbar innerhalb von 14 Tagen ohne Abzug")
                 .arg(aaron)
                 .arg(today.addDays(1).toString(Qt::ISODate), today.addDays(30).toString(Qt::ISODate)));
    // The list behind the editor shows the new draft without a reload by the test.
    QCOMPARE(page.invoiceTable()->item(0, 1)->text(), QStringLiteral("ENTW-000001"));
}

void TestDraftEditor::smallBusinessForcesNewLinesOnly()
{
    QSqlDatabase db = freshDatabase(QStringLiteral("small_business"));
    const QDate today = QDate::currentDate();
    // The period starts ten days ago, so today lies inside it and today minus 20 before it.
    setSmallBusinessFrom(db, today.addDays(-10));
    const qint64 partner = addPartner(db, QStringLiteral("Kunde"), QStringLiteral("K-1"), true);
    const qint64 id = addDraft(db, QStringLiteral("ENTW-000001"), partner);
    // The draft is moved to today, which puts it inside the small-business period when the editor
    // opens.
    mustExec(db, QStringLiteral("UPDATE tl_invoices SET invoice_date=?,due_date=? WHERE id=?"),
             {today.toString(Qt::ISODate), today.toString(Qt::ISODate), id});
    // One line with 19 % from before and one already at 0 %: the editor treats the two
    // differently.
    addStoredLine(db, id, 1, 1000, 1, 1900, 0);
    addStoredLine(db, id, 2, 1000, 1, 0, 0);
    InvoiceManagerWidget page(db);
    mark(&page, id);

    QStringList seen;
    // Gives the rate as shown plus "an" for a box that can be changed or "aus" for a locked one,
    // for example "0 % aus".
    auto state = [](QDialog *dialog, int row) {
        QComboBox *combo = vatCombo(dialog, row);
        return combo->currentText() + (combo->isEnabled() ? QStringLiteral(" an") : QStringLiteral(" aus"));
    };
    onDialogs({{kEditor, [&](QDialog *dialog) {
                    seen << field<QLabel>(dialog, DraftEditorNames::TaxStatus)->text();
                    click(dialog, QStringLiteral("+ Freie Position"));
                    // Inside the period the stored 19 % line keeps its rate and stays open to
                    // change, while both lines at 0 % are locked.
                    seen << state(dialog, 0) + QLatin1Char('/') + state(dialog, 1) + QLatin1Char('/') +
                                state(dialog, 2);
                    // Before the small-business period every line is free again.
                    field<QDateEdit>(dialog, DraftEditorNames::InvoiceDate)->setDate(today.addDays(-20));
                    // Leaving the period unlocks the boxes but does not bring a rate back: the new
                    // line still shows 0 %.
                    seen << state(dialog, 0) + QLatin1Char('/') + state(dialog, 1) + QLatin1Char('/') +
                                state(dialog, 2);
                    // Picks another entry while the line is unlocked. Back in the period the line
                    // must again show 0 % and be locked, so the date change has to act on existing
                    // new lines too.
                    vatCombo(dialog, 2)->setCurrentIndex(1);
                    field<QDateEdit>(dialog, DraftEditorNames::InvoiceDate)->setDate(today);
                    seen << state(dialog, 0) + QLatin1Char('/') + state(dialog, 1) + QLatin1Char('/') +
                                state(dialog, 2);
                    // Removes the line added above, which is still the marked one; the two stored
                    // lines remain.
                    click(dialog, QStringLiteral("Markierte Position entfernen"));
                    // This save is refused because position 1 still has 19 %. The result is
                    // ignored here, and the editor stays usable for the steps below.
                    save(dialog);
                    // The answer has to be queued before the click, as the question is asked and
                    // answered inside it.
                    TlPrompt::queueAnswer(int(QMessageBox::Yes));
                    click(dialog, QStringLiteral("Alle Positionen auf 0 % USt setzen"));
                    seen << state(dialog, 0) + QLatin1Char('/') + state(dialog, 1);
                    return save(dialog);
                }}});
    editInvoiceDraft(&page, false);
    QCOMPARE(seen.value(0),
             QStringLiteral("Steuerstatus zum %1: KLEINUNTERNEHMER (§ 19 UStG): Neue Positionen = 0 % "
                            "USt (gesperrt).")
                 .arg(today.toString(QStringLiteral("dd.MM.yyyy"))));
    QCOMPARE(seen.value(1), QStringLiteral("19 % an/0 % aus/0 % aus"));
    QCOMPARE(seen.value(2), QStringLiteral("19 % an/0 % an/0 % an"));
    QCOMPARE(seen.value(3), QStringLiteral("19 % an/0 % aus/0 % aus"));
    // After the confirmed change the first line is at 0 % as well and thereby locked like the
    // other.
    QCOMPARE(seen.value(4), QStringLiteral("0 % aus/0 % aus"));
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Kleinunternehmer-Rechnung"),
                             QStringLiteral("Position 1 enthaelt noch Umsatzsteuer.")));
    // The second save goes through and writes 0 for both lines.
    QCOMPARE(
        TlTest::scalar(db, QStringLiteral("SELECT group_concat(tax_bp) FROM tl_invoice_lines")).toString(),
        QStringLiteral("0,0"));

    // A new draft in the period starts with its line at 0 %, locked.
    QString fresh;
    onDialogs({{kEditor, [&](QDialog *dialog) {
                    fresh = state(dialog, 0);
                    return int(QDialog::Rejected);
                }}});
    // The flag true asks for a new draft, so the marked one plays no part. The handler rejects the
    // dialog after reading its first line.
    editInvoiceDraft(&page, true);
    QCOMPARE(fresh, QStringLiteral("0 % aus"));
}

void TestDraftEditor::openingRefusals()
{
    QSqlDatabase db = freshDatabase(QStringLiteral("refusals"));
    InvoiceManagerWidget page(db);
    // The list is empty, so no row can be marked; editing needs a marked draft.
    editInvoiceDraft(&page, false);
    QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Rechnungsentwurf"),
                             QStringLiteral("Bitte zuerst einen Entwurf markieren.")));
    // There is no partner in the database yet, and a new draft cannot start without a customer to
    // choose.
    editInvoiceDraft(&page, true);
    QVERIFY(
        TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Kundenauswahl"),
                         QStringLiteral("Bitte zuerst unter Kunden & Lieferanten einen Kunden anlegen.")));

    const qint64 id = addDraft(db, QStringLiteral("ENTW-000001"), addPartner(db, "K", "K-1", true));
    issue(db, id, QStringLiteral("RE-2026-000001"));
    // The page was built before this invoice existed, so its list has to be read again before the
    // row can be marked.
    reloadInvoiceList(&page);
    mark(&page, id);
    // Forgets the two messages above, so the count at the end covers this last attempt only.
    TlTest::resetPrompts();
    editInvoiceDraft(&page, false);
    QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Rechnung gesperrt"),
                             QStringLiteral("Nur Rechnungsentwuerfe koennen bearbeitet werden.")));
    // One message and nothing else: the refusal must not be followed by a further prompt.
    QCOMPARE(TlPrompt::shown().size(), 1);
}

void TestDraftEditor::rowHeights_data()
{
    QTest::addColumn<QString>("text");
    // A range and not a fixed height, because the text height depends on the font of the machine.
    // Where both limits are equal, the result is a bound of the function itself: 40 at the bottom,
    // 240 at the top.
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::newRow("empty") << "" << 40 << 40;
    QTest::newRow("one line") << "Rohr" << 40 << 40;
    QTest::newRow("five lines") << "a\nb\nc\nd\ne" << 60 << 120;
    // Forty lines need more than the upper limit, so the height is cut off at 240.
    QTest::newRow("many lines") << QString(QStringLiteral("Zeile\n")).repeated(40) << 240 << 240;
    // No spaces to break at, and 300 letters don't fit a width of 200 pixels. The word has to be
    // wrapped inside, which makes the row higher than a single line.
    QTest::newRow("one long word") << QString(300, QLatin1Char('x')) << 60 << 240;
}

void TestDraftEditor::rowHeights()
{
    QFETCH(QString, text);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QTableWidget table(1, 2);
    // The width is fixed because it decides where long text wraps.
    table.setColumnWidth(1, 200);
    const int height = rowHeightForText(&table, 1, text);
    QVERIFY2(height >= minimum && height <= maximum, qPrintable(QString::number(height)));
    // A copy, since replace changes the string in place. Windows line breaks must give the same
    // height as plain ones and not count twice.
    QString windows = text;
    QCOMPARE(rowHeightForText(&table, 1, windows.replace(QLatin1Char('\n'), QStringLiteral("\r\n"))), height);
    // All three kinds of line break end up as one newline each, and a break at the end of the text
    // is kept.
    QCOMPARE(normalizeLineBreaks(QStringLiteral("a\r\nb\rc\n")), QStringLiteral("a\nb\nc\n"));
}

void TestDraftEditor::documentView()
{
    QSqlDatabase db = freshDatabase(QStringLiteral("document"));
    // Markup is placed in the due date and the customer name, and in the payment terms below. The
    // header is rich text, so these values must appear as typed and not as formatting.
    const qint64 id = addDraft(db, QStringLiteral("ENTW-000001"), 0, QStringLiteral("Rechnung"),
                               "<i>2026</i>", QStringLiteral("Müller & <Söhne>"));
    mustExec(db, QStringLiteral("UPDATE tl_invoices SET payment_terms='sofort <b>netto</b>' WHERE id=?"),
             {id});
    // Windows line breaks are stored on purpose, to compare the displayed cell with the text kept
    // behind it.
    addStoredLine(db, id, 1, 1999, 2.5, 700, 1000, QStringLiteral("Zeile 1\r\nZeile 2"));
    addStoredLine(db, id, 2, 48000, 1, 1600, 0);
    // An issued invoice without lines, for the second half of the test: its totals must be zero,
    // and the edit button must be gone.
    const qint64 issued = addDraft(db, QStringLiteral("ENTW-000002"));
    issue(db, issued, QStringLiteral("RE-2026-000007"));
    InvoiceManagerWidget page(db);
    mark(&page, id);

    QString title, header, totals, state, firstRow, userData;
    bool editButton = false;
    QString fullText;
    int textDialogs = 0;
    // Starts at -1, so the comparison with 0 also proves that the double-click on column 1 was
    // reached.
    int textsAfterColumn1 = -1;
    QMap<QString, Handler> handlers;
    // Counts its calls, which shows which column opens the full text.
    handlers.insert(QStringLiteral("tl_full_item_text"), [&](QDialog *dialog) {
        ++textDialogs;
        fullText = dialog->findChild<QPlainTextEdit *>()->toPlainText();
        return int(QDialog::Rejected);
    });
    handlers.insert(QStringLiteral("tl_invoice_document"), [&](QDialog *dialog) {
        title = dialog->windowTitle();
        header = field<QLabel>(dialog, DocumentViewNames::Header)->text();
        totals = field<QLabel>(dialog, DocumentViewNames::Totals)->text();
        state = field<QLabel>(dialog, DocumentViewNames::State)->text();
        editButton = TlTest::buttonByText(dialog, QStringLiteral("Entwurf bearbeiten ...")) != nullptr;
        auto *table = field<QTableWidget>(dialog, DocumentViewNames::Lines);
        // The issued invoice has no lines, so there are no cells to read and firstRow keeps the
        // value from the draft.
        if (table->rowCount() == 0)
            return int(QDialog::Accepted);
        for (int column = 0; column < table->columnCount(); ++column)
            firstRow += table->item(0, column)->text() + QLatin1Char('|');
        userData = table->item(0, 2)->data(Qt::UserRole).toString();
        // The signal is sent directly, without mouse positions. Column 1 must not open the text
        // dialog, so the count is taken before column 2 is tried.
        emit table->cellDoubleClicked(0, 1);
        textsAfterColumn1 = textDialogs;
        emit table->cellDoubleClicked(0, 2);
        return int(QDialog::Accepted);
    });
    onDialogs(handlers);
    showInvoiceDocument(&page);
    QCOMPARE(title, QStringLiteral("Beleg: ENTW-000001"));
    // Each angle bracket and ampersand from the data is escaped, while the view's own bold tags
    // remain. The lone commas stand where the empty address fields would be.
    QCOMPARE(header, QStringLiteral("<b>ENTW-000001</b> | Status: Entwurf | Datum: 2026-01-02 | Faellig: "
                                    "&lt;i&gt;2026&lt;/i&gt;<br><b>Kunde:</b> Müller &amp; &lt;Söhne&gt;, ,  "
                                    "<br><b>Zahlungsbedingungen:</b> sofort &lt;b&gt;netto&lt;/b&gt;"));
    QCOMPARE(totals, QStringLiteral("Netto: 524,98 €     Umsatzsteuer: 79,95 €     Brutto: 604,93 €"));
    QCOMPARE(state,
             QStringLiteral("Noch nicht ausgestellt. Die endgueltige Rechnungsnummer wird erst nach deiner "
                            "Bestaetigung vergeben."));
    QCOMPARE(firstRow, QStringLiteral("1|A-1|Zeile 1\nZeile 2|Std|2,500|19,99 €|10,00 %|7,00 %|"));
    // The cell shows plain newlines, but its user data keeps the stored text with the Windows
    // breaks unchanged.
    QCOMPARE(userData, QStringLiteral("Zeile 1\r\nZeile 2"));
    QVERIFY(editButton);
    QCOMPARE(fullText, QStringLiteral("Zeile 1\nZeile 2"));
    QCOMPARE(textsAfterColumn1, 0);
    QCOMPARE(textDialogs, 1);

    // The same handlers serve again and overwrite title, header, totals and state.
    mark(&page, issued);
    showInvoiceDocument(&page);
    QCOMPARE(title, QStringLiteral("Beleg: RE-2026-000007"));
    // The header still leads with the draft code, while the window title uses the invoice number.
    QVERIFY(header.startsWith(QStringLiteral("<b>ENTW-000002</b> | Status: Ausgestellt")));
    QCOMPARE(totals, QStringLiteral("Netto: 0,00 €     Umsatzsteuer: 0,00 €     Brutto: 0,00 €"));
    QVERIFY(state.startsWith(QStringLiteral("Diese Rechnung wurde ausgestellt und ist gesperrt.")));
    QVERIFY(!editButton);

    // Takes the current cell away, so the page has no selected invoice.
    page.invoiceTable()->setCurrentCell(-1, -1);
    TlTest::resetPrompts();
    showInvoiceDocument(&page);
    QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Rechnung"),
                             QStringLiteral("Bitte einen Entwurf markieren.")));
}

void TestDraftEditor::documentViewOfCancellation()
{
    QSqlDatabase db = freshDatabase(QStringLiteral("document_storno"));
    const qint64 original = addDraft(db, QStringLiteral("ENTW-000001"));
    addLine(db, original, 1, 10000, 1, 1900);
    issue(db, original, QStringLiteral("RE-2026-000001"));
    const qint64 storno =
        addDraft(db, QStringLiteral("ST-RE-2026-000002"), 0, QStringLiteral("Stornorechnung"));
    // The amount is stored as a positive 10000 cents, like that of the original; the view has to
    // turn the sign.
    addLine(db, storno, 1, 10000, 1, 1900, 0, QStringLiteral("v59_storno"));
    // Links the cancellation to the invoice it cancels while it is still a draft.
    mustExec(db, QStringLiteral("UPDATE tl_invoices SET cancels_id=? WHERE id=?"), {original, storno});
    issue(db, storno, QStringLiteral("RE-2026-000002"));
    InvoiceManagerWidget page(db);
    mark(&page, storno);
    QString totals, price;
    onDialogs({{QStringLiteral("tl_invoice_document"), [&](QDialog *dialog) {
                    totals = field<QLabel>(dialog, DocumentViewNames::Totals)->text();
                    // Column 5 holds the unit price, as the full first row in documentView shows.
                    price = field<QTableWidget>(dialog, DocumentViewNames::Lines)->item(0, 5)->text();
                    return int(QDialog::Accepted);
                }}});
    showInvoiceDocument(&page);
    QCOMPARE(price, QStringLiteral("-100,00 €"));
    // The sign applies to all three totals: 100,00 net and 19,00 tax are shown as -119,00 gross.
    QCOMPARE(totals, QStringLiteral("Netto: -100,00 €     Umsatzsteuer: -19,00 €     Brutto: -119,00 €"));
}

void TestDraftEditor::documentViewSwitchesToEditor()
{
    QSqlDatabase db = freshDatabase(QStringLiteral("document_edit"));
    const qint64 id = addDraft(db, QStringLiteral("ENTW-000001"), addPartner(db, "Kunde", "K-1", true));
    addLine(db, id, 1, 1000);
    InvoiceManagerWidget page(db);
    mark(&page, id);
    QStringList opened;
    // Both dialogs add to the same list, so its order proves that the document came first and the
    // editor second.
    onDialogs(
        {{QStringLiteral("tl_invoice_document"),
          [&](QDialog *dialog) {
              opened << dialog->windowTitle();
              click(dialog, QStringLiteral("Entwurf bearbeiten ..."));
              return dialog->result();
          }},
         {kEditor, [&](QDialog *dialog) {
              // Reads the description from the user data, where the full text of a line is kept,
              // to show that the editor has loaded the marked invoice.
              opened << dialog->windowTitle()
                     << linesOf(dialog)->item(0, DraftColumn::Description)->data(Qt::UserRole).toString();
              return int(QDialog::Rejected);
          }}});
    click(&page, QStringLiteral("Beleg ansehen"));
    QCOMPARE(opened,
             (QStringList{QStringLiteral("Beleg: ENTW-000001"), QStringLiteral("Rechnungsentwurf bearbeiten"),
                          QStringLiteral("Leistung 1")}));
}

void TestDraftEditor::forbiddenCharacters_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message"); // empty: saved
    // Shared end of the expected warnings; the part in front names the field, and for a line its
    // position as well.
    const QString tail =
        QStringLiteral(" steht ein unzulässiges Steuerzeichen. Bitte den Text neu eingeben.");
    QTest::newRow("vertical tab in the notes")
        << "notes" << QStringLiteral("Bitte") + QChar(0x0B) + QStringLiteral("zahlen")
        << QStringLiteral("Im Feld „Bemerkung“") + tail;
    // Here the character is at the very end, where trimming might otherwise remove it without a
    // word: a form feed counts as white space.
    QTest::newRow("form feed in the terms") << "terms" << QStringLiteral("14 Tage") + QChar(0x0C)
                                            << QStringLiteral("Im Feld „Zahlungsbedingungen“") + tail;
    QTest::newRow("control character in the second line's text")
        << "description" << QStringLiteral("Dachstuhl") + QChar(0x01) + QStringLiteral("Fichte")
        << QStringLiteral("Position 2: Im Feld „Beschreibung“") + tail;
    // Not a control character but a Unicode noncharacter, which the check has to refuse as well.
    QTest::newRow("U+FFFE in the second line's unit")
        << "unit" << QStringLiteral("Stk") + QChar(0xFFFE)
        << QStringLiteral("Position 2: Im Feld „Einheit“") + tail;
    // Counterexample: newline and tab are below 0x20 too, yet they belong to ordinary text and
    // must be stored.
    QTest::newRow("line breaks and tabs are text")
        << "description" << QStringLiteral("Dachstuhl\n\tFichte, gehobelt") << QString();
}

void TestDraftEditor::forbiddenCharacters()
{
    QFETCH(QString, where);
    QFETCH(QString, text);
    QFETCH(QString, message);
    // Counts across the data rows, so they use forbidden1, forbidden2 and so on as database names.
    static int run = 0;
    QSqlDatabase db = freshDatabase(QStringLiteral("forbidden%1").arg(++run));
    const qint64 id = addDraft(db, QStringLiteral("ENTW-000001"), addPartner(db, "Kunde", "K-1", true));
    addStoredLine(db, id, 1, 48000, 1, 1900, 0);
    // The second line is the one spoiled below, so the warning has to name position 2 and not just
    // the first line.
    addStoredLine(db, id, 2, 1999, 2.5, 1900, 0);
    const QString before = lines(db);
    InvoiceManagerWidget page(db);
    mark(&page, id);
    // The description is set through the user data, because the table item holds the full text
    // there; the unit is plain item text.
    onDialogs({{kEditor, [&](QDialog *dialog) {
                    // Pasted, as such characters come in.
                    if (where == QLatin1String("notes"))
                        field<QLineEdit>(dialog, DraftEditorNames::Notes)->setText(text);
                    else if (where == QLatin1String("terms"))
                        field<QLineEdit>(dialog, DraftEditorNames::PaymentTerms)->setText(text);
                    else if (where == QLatin1String("description"))
                        linesOf(dialog)->item(1, DraftColumn::Description)->setData(Qt::UserRole, text);
                    else
                        linesOf(dialog)->item(1, DraftColumn::Unit)->setText(text);
                    return save(dialog);
                }}});
    click(&page, QStringLiteral("Entwurf bearbeiten"));
    if (message.isEmpty()) {
        QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Entwurf gespeichert")));
        // The accepted text must arrive in the table unchanged, with its newline and tab.
        QVERIFY(lines(db).contains(text));
        return;
    }
    QVERIFY2(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Unzulässiges Zeichen"), message),
             qPrintable(TlTest::shownPrompts().join('\n')));
    // A warning alone is not enough: there must be no confirmation, and the stored lines must
    // equal the dump taken before.
    QVERIFY(!TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Entwurf gespeichert")));
    QCOMPARE(lines(db), before);
}

// The moc include that follows is needed because the Q_OBJECT class is declared in this source
// file and not in a header.
TL_TEST_MAIN(TestDraftEditor)
#include "tst_draft_editor.moc"
