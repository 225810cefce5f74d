/*
 * Drives the offer list page and the take-over of an offer into an invoice draft through the real
 * widgets: a test clicks a button by its text, then compares table cells, recorded message boxes
 * and database rows. Boxes are read back as "kind|title|text" strings; a test can queue an answer
 * for a question or supply a handler that operates a dialog. The list, archiving, missing-mark and
 * designer tests share the database filled in initTestCase, so a change made there has to be
 * undone. Deleting and take-over build databases of their own.
 */
#include "core/prompt.h"
#include "sales/ui/invoice_manager_widget.h"
#include "sales/ui/offer_manager_widget.h"
#include "sales/ui/offer_takeover.h"
#include "tests/sales/offer_fixture.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

using namespace OfferFixture;

namespace {

// A missing button fails the test and returns before the pointer is used. That return leaves only
// this helper, so the calling test still runs its next lines.
void click(QWidget *root, const QString &text)
{
    QPushButton *button = TlTest::buttonByText(root, text);
    QVERIFY2(button, qPrintable(text));
    button->click();
}

// Reads the cells from top to bottom, so comparing the result checks the sort order as well as the
// content. Each cell of the column must hold an item.
QStringList column(QTableWidget *table, int col)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts << table->item(row, col)->text();
    return texts;
}

// Finds the row by the number in column 0 but puts the current cell in column 2, so the page has
// to derive the offer from the row. An id of 0 stands for no marked offer.
void mark(OfferManagerWidget *page, const QString &number)
{
    QTableWidget *table = page->offerTable();
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, 0)->text() == number)
            table->setCurrentCell(row, 2);
    QVERIFY(selectedOfferId(page) > 0);
}

// The table name is inserted into the SQL text because a placeholder can't stand for a table name;
// pass fixed names only.
int count(QSqlDatabase db, const QString &table)
{
    return TlTest::scalar(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
}

} // namespace

// The offer list page and the take-over of an offer on the invoice page.
class TestOfferPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test calls this before each test function and before each data row, so a test sees only
    // the boxes it caused itself.
    void init() { TlTest::resetPrompts(); }
    // Runs even when a check has ended the test early. A handler may refer to local variables of
    // the test and must not outlive them.
    void cleanup() { TlPrompt::setDialogHandler({}); }
    void listSearchAndFilter();
    void archivingSwitchesTheFilter();
    void deleting();
    void actionsWithoutAMarkedRow_data();
    void actionsWithoutAMarkedRow();
    void designerButtonRunsTheDesigner();
    void schemaFailureLeavesViewingOnly();
    void takeOverFromTheInvoicePage();

private:
    QSqlDatabase m_db;
    qint64 m_stein = 0;
};

// Sets up three offers: 000001 active with one line, 000002 archived without lines, 000003 active
// with two. The last two belong to the same customer but carry names that differ in one character,
// which the wildcard search needs. It also shows that the list takes the name from the offer, not
// from the customer record.
void TestOfferPage::initTestCase()
{
    m_db = InvoiceFixture::freshDatabase(QStringLiteral("offer_page"));
    m_stein = addCustomer(m_db, QStringLiteral("Frieda Stein"), QStringLiteral("K-1"));
    const qint64 meyer = addCustomer(m_db, QStringLiteral("Meyer_Bau"), QStringLiteral("K-2"));
    addOfferLine(m_db,
                 addOffer(m_db, QStringLiteral("ANG-2025-000001"), m_stein, QStringLiteral("Frieda Stein"),
                          QStringLiteral("2025-06-01")),
                 1, 100);
    addOffer(m_db, QStringLiteral("ANG-2025-000002"), meyer, QStringLiteral("Meyer_Bau"),
             QStringLiteral("2025-09-01"), true);
    const qint64 third = addOffer(m_db, QStringLiteral("ANG-2026-000003"), meyer, QStringLiteral("MeyerXBau"),
                                  QStringLiteral("2026-01-10"));
    addOfferLine(m_db, third, 1, 100);
    addOfferLine(m_db, third, 2, 200);
}

// Starts with the filter the page opens with, which hides the archived offer, and then widens and
// narrows the list. Rows are expected with the newest offer first.
void TestOfferPage::listSearchAndFilter()
{
    OfferManagerWidget page(m_db);
    QTableWidget *table = page.offerTable();
    QStringList headers;
    for (int col = 0; col < table->columnCount(); ++col)
        headers << table->horizontalHeaderItem(col)->text();
    QCOMPARE(headers,
             (QStringList{QStringLiteral("Angebotsnummer"), QStringLiteral("Datum"), QStringLiteral("Kunde"),
                          QStringLiteral("Status"), QStringLiteral("Umfang")}));
    QCOMPARE(column(table, 0),
             (QStringList{QStringLiteral("ANG-2026-000003"), QStringLiteral("ANG-2025-000001")}));
    QCOMPARE(QStringList({table->item(0, 1)->text(), table->item(0, 2)->text(), table->item(0, 3)->text(),
                          table->item(0, 4)->text()}),
             (QStringList{QStringLiteral("2026-01-10"), QStringLiteral("MeyerXBau"),
                          QStringLiteral("Entwurf"), QStringLiteral("2 Positionen")}));
    QCOMPARE(page.footerLabel()->text(), QStringLiteral("2 Angebote angezeigt (max. 1.000)"));
    // A freshly opened page has no marked offer, although its table has rows.
    QCOMPARE(selectedOfferId(&page), qint64(0));

    page.filterCombo()->setCurrentIndex(OfferFilter::All);
    QCOMPARE(column(table, 0).size(), 3);
    // Row 1 is now the archived offer 000002. Having no lines must give a count of 0, not drop the
    // offer from the list.
    QCOMPARE(table->item(1, 4)->text(), QStringLiteral("0 Positionen"));
    // The number or the name, anywhere; "_" matches any one character.
    TlTest::searchFor(page.searchField(), QStringLiteral(" 2025 "));
    // No offer number contains the blanks typed around 2025, so they must not count as part of the
    // search term.
    QCOMPARE(column(table, 0),
             (QStringList{QStringLiteral("ANG-2025-000002"), QStringLiteral("ANG-2025-000001")}));
    TlTest::searchFor(page.searchField(), QStringLiteral("stein"));
    // The lower-case term finds the capitalised name: case is ignored.
    QCOMPARE(column(table, 2), (QStringList{QStringLiteral("Frieda Stein")}));
    TlTest::searchFor(page.searchField(), QStringLiteral("Meyer_Bau"));
    // The underscore stands for the X of one name and for itself in the other, so both offers are
    // hits. Treating it literally would leave only the second.
    QCOMPARE(column(table, 2), (QStringList{QStringLiteral("MeyerXBau"), QStringLiteral("Meyer_Bau")}));
    page.filterCombo()->setCurrentIndex(OfferFilter::Archived);
    QCOMPARE(column(table, 2), (QStringList{QStringLiteral("Meyer_Bau")}));
    QCOMPARE(TlPrompt::shown().size(), 0);
}

// After archiving, the page switches to the archived offers, and after fetching an offer back, to
// the active ones, so the offer just handled stays in view. The second half restores the state the
// shared database had before.
void TestOfferPage::archivingSwitchesTheFilter()
{
    OfferManagerWidget page(m_db);
    mark(&page, QStringLiteral("ANG-2025-000001"));
    click(&page, QStringLiteral("Archivieren"));
    QCOMPARE(page.filterCombo()->currentIndex(), OfferFilter::Archived);
    QCOMPARE(column(page.offerTable(), 0),
             (QStringList{QStringLiteral("ANG-2025-000002"), QStringLiteral("ANG-2025-000001")}));
    // The offer now stands in row 1 of the archived list instead of row 1 of the active one, so it
    // is looked up again by its number.
    mark(&page, QStringLiteral("ANG-2025-000001"));
    click(&page, QStringLiteral("Aus Archiv holen"));
    QCOMPARE(page.filterCombo()->currentIndex(), OfferFilter::Active);
    QCOMPARE(column(page.offerTable(), 0),
             (QStringList{QStringLiteral("ANG-2026-000003"), QStringLiteral("ANG-2025-000001")}));
    // The inner query sorts by id before the flags are joined: 0, 1, 0 for the three offers gives
    // "010". Only the marked offer was changed, and it is active again.
    QCOMPARE(
        TlTest::scalar(m_db, QStringLiteral("SELECT group_concat(archived,'') FROM (SELECT archived FROM "
                                            "tl_offers ORDER BY id)"))
            .toString(),
        QStringLiteral("010"));
}

// Takes one offer through three attempts: refused while an invoice refers to it, declined at the
// question, then confirmed. Offer 000001 stays marked between the attempts, so mark is called only
// once.
void TestOfferPage::deleting()
{
    QSqlDatabase db = InvoiceFixture::freshDatabase(QStringLiteral("offer_delete"));
    const qint64 partner = addCustomer(db, QStringLiteral("Frieda Stein"), QStringLiteral("K-1"));
    const qint64 offer =
        addOffer(db, QStringLiteral("ANG-2026-000001"), partner, QStringLiteral("Frieda Stein"));
    addOfferLine(db, offer, 1, 100);
    addOfferLine(db, offer, 2, 100);
    const qint64 draft = InvoiceFixture::addDraft(db, QStringLiteral("ENTW-000001"), partner);
    mustExec(db, QStringLiteral("UPDATE tl_invoices SET source_offer_id=? WHERE id=?"), {offer, draft});
    OfferManagerWidget page(db);
    mark(&page, QStringLiteral("ANG-2026-000001"));
    click(&page, QStringLiteral("Angebot löschen"));
    QVERIFY(TlTest::wasShown(
        QStringLiteral("warning"), QStringLiteral("Angebot nicht löschbar"),
        QStringLiteral("Dieses Angebot ist mit einem Rechnungsbeleg verknüpft. Bitte stattdessen "
                       "archivieren.")));
    // Both lines are still there, so the refusal came before anything was removed.
    QCOMPARE(count(db, QStringLiteral("tl_offer_lines")), 2);

    // Once no invoice row names it, it can go; the question defaults to No.
    mustExec(db, QStringLiteral("UPDATE tl_invoices SET source_offer_id=NULL"));
    TlTest::resetPrompts();
    click(&page, QStringLiteral("Angebot löschen"));
    QCOMPARE(TlTest::shownPrompts(),
             (QStringList{QStringLiteral(
                 "question|Angebot endgültig löschen|Angebot ANG-2026-000001 und seine "
                 "Positionen endgültig löschen?\nDies kann nicht rückgängig gemacht werden.")}));
    // No answer was queued, so the question returned its default and the offer stayed.
    QCOMPARE(count(db, QStringLiteral("tl_offers")), 1);
    // Has to be queued before the click, because the question is asked and answered while the
    // click is being handled.
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    click(&page, QStringLiteral("Angebot löschen"));
    QCOMPARE(count(db, QStringLiteral("tl_offers")), 0);
    QCOMPARE(count(db, QStringLiteral("tl_offer_lines")), 0);
    QCOMPARE(page.offerTable()->rowCount(), 0);
}

// Four buttons share one box; the two PDF buttons use titles of their own and ask for a saved
// offer.
void TestOfferPage::actionsWithoutAMarkedRow_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    const QString marked = QStringLiteral("Bitte zuerst ein Angebot markieren.");
    // The text serves as the row name, which Qt Test takes as a plain C string, and is converted
    // from UTF-8 for the lookup because of the umlaut in the last entry.
    for (const char *button : {"Angebot bearbeiten", "Archivieren", "Aus Archiv holen", "Angebot löschen"})
        QTest::newRow(button) << QString::fromUtf8(button) << QStringLiteral("Angebot") << marked;
    QTest::newRow("Angebot als PDF") << QStringLiteral("Angebot als PDF") << QStringLiteral("Angebot als PDF")
                                     << QStringLiteral("Bitte zuerst ein gespeichertes Angebot markieren.");
    QTest::newRow("PDF mit Vorlage") << QStringLiteral("PDF mit Vorlage") << QStringLiteral("Vorlagen-PDF")
                                     << QStringLiteral("Bitte zuerst ein gespeichertes Angebot markieren.");
}

// The shared database has active offers, so the page is not empty: the box must come from the
// missing mark, not from a missing offer.
void TestOfferPage::actionsWithoutAMarkedRow()
{
    QFETCH(QString, button);
    QFETCH(QString, title);
    QFETCH(QString, text);
    OfferManagerWidget page(m_db);
    click(&page, button);
    QCOMPARE(TlTest::shownPrompts(), (QStringList{QStringLiteral("information|%1|%2").arg(title, text)}));
}

// The handler stands in for the user: it receives the dialog, notes its parent and returns the
// result code of a cancelled dialog.
void TestOfferPage::designerButtonRunsTheDesigner()
{
    OfferManagerWidget page(m_db);
    // Stays null if no dialog is opened, and the last comparison then fails.
    QWidget *parent = nullptr;
    TlPrompt::setDialogHandler([&parent](QDialog *dialog) {
        parent = dialog->parentWidget();
        return int(QDialog::Rejected);
    });
    click(&page, QStringLiteral("Formulardesigner (A4)"));
    TlPrompt::setDialogHandler(nullptr);
    QCOMPARE(TlTest::shownPrompts(),
             (QStringList{QStringLiteral("dialog|DIN-A4-Formulardesigner - Leeres Blatt|")}));
    QCOMPARE(parent, &page);
}

// A connection that was never opened makes the schema setup fail. Creating and editing are then
// switched off, while archiving stays enabled, the list is empty and opening the page shows no
// box.
void TestOfferPage::schemaFailureLeavesViewingOnly()
{
    QSqlDatabase closed =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("never_opened"));
    {
        OfferManagerWidget page(closed);
        QVERIFY(!TlTest::buttonByText(&page, QStringLiteral("+ Neues Angebot"))->isEnabled());
        QVERIFY(!TlTest::buttonByText(&page, QStringLiteral("Angebot bearbeiten"))->isEnabled());
        QVERIFY(TlTest::buttonByText(&page, QStringLiteral("Archivieren"))->isEnabled());
        QCOMPARE(page.offerTable()->rowCount(), 0);
        QCOMPARE(TlPrompt::shown().size(), 0);
    }
    // The page has been destroyed with the block above, and this empties the local handle. Qt
    // warns if a connection is removed while QSqlDatabase objects still use it.
    closed = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("never_opened"));
}

// Calls the take-over three times on one invoice page: without offers, with offers that have no
// lines, and with two usable offers. The first two calls must end in the same box; only the third
// opens the dialog and creates a draft.
void TestOfferPage::takeOverFromTheInvoicePage()
{
    QSqlDatabase db = InvoiceFixture::freshDatabase(QStringLiteral("offer_takeover"));
    const qint64 partner = addCustomer(db, QStringLiteral("Frieda Stein"), QStringLiteral("K-1"));
    InvoiceManagerWidget invoices(db);
    createDraftFromOffer(&invoices);
    const QString none =
        QStringLiteral("information|Angebote|Keine Angebote mit Positionen vorhanden. Bitte zuerst "
                       "ein Angebot erstellen.");
    QCOMPARE(TlTest::shownPrompts(), QStringList{none});
    const qint64 archived = addOffer(db, QStringLiteral("ANG-2026-000001"), partner,
                                     QStringLiteral("Frieda Stein"), QStringLiteral("2026-01-05"), true);
    // Never gets a line and is therefore missing from the choices expected below.
    addOffer(db, QStringLiteral("ANG-2026-000002"), partner, QStringLiteral("Ohne Positionen"));
    TlTest::resetPrompts();
    createDraftFromOffer(&invoices);
    QCOMPARE(TlTest::shownPrompts(), QStringList{none});

    // The two lines differ in price, tax and source, so the comparison of draft and offer lines at
    // the end would notice a mixed-up or lost value.
    addOfferLine(db, archived, 1, 0, 1900, QStringLiteral("datanorm_ungeprueft"));
    addOfferLine(db, archived, 2, 4500, 700, QStringLiteral("artikelstamm"));
    const qint64 newest =
        addOffer(db, QStringLiteral("ANG-2026-000003"), partner, QStringLiteral("Frieda Stein"));
    addOfferLine(db, newest, 1, 100);
    const QDate today = QDate::currentDate();
    QStringList seen;
    TlTest::resetPrompts();
    // The handler only collects what it sees, and the comparison follows after the call: on
    // failure QCOMPARE returns without a value, which a handler with an int result can't do.
    onDialogs({{QLatin1String(OfferTakeoverNames::Dialog), [&](QDialog *dialog) {
                    seen << dialog->windowTitle();
                    auto *offer = dialog->findChild<QComboBox *>(QLatin1String(OfferTakeoverNames::Offer));
                    for (int i = 0; i < offer->count(); ++i)
                        seen << offer->itemText(i);
                    auto *date =
                        dialog->findChild<QDateEdit *>(QLatin1String(OfferTakeoverNames::InvoiceDate));
                    auto *due = dialog->findChild<QDateEdit *>(QLatin1String(OfferTakeoverNames::DueDate));
                    seen << date->date().toString(Qt::ISODate) + QLatin1Char('|') +
                                due->date().toString(Qt::ISODate);
                    // The due date follows the document date until it is set by hand.
                    date->setDate(QDate(2026, 7, 1));
                    // 1 July plus 14 days gives 2026-07-15.
                    seen << due->date().toString(Qt::ISODate);
                    due->setDate(QDate(2026, 6, 30));
                    // The due date set by hand must stay at 30 June, two days before this date, so
                    // OK is refused. If it still followed, it would move to 16 July and OK would
                    // go through.
                    date->setDate(QDate(2026, 7, 2));
                    QPushButton *ok = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
                    ok->click();
                    seen << QString::number(dialog->result());
                    // The same day as the document date is the earliest due date accepted.
                    due->setDate(QDate(2026, 7, 2));
                    // Picks the archived offer, the second choice, so the draft can't pass by
                    // simply using the preselected one.
                    offer->setCurrentIndex(1);
                    ok->click();
                    return dialog->result();
                }}});
    createDraftFromOffer(&invoices);
    QCOMPARE(seen, (QStringList{QStringLiteral("Angebot als Rechnungsentwurf übernehmen"),
                                QStringLiteral("ANG-2026-000003 | Frieda Stein (1 Positionen)"),
                                QStringLiteral("ANG-2026-000001 | Frieda Stein (2 Positionen)"),
                                today.toString(Qt::ISODate) + QLatin1Char('|') +
                                    today.addDays(14).toString(Qt::ISODate),
                                QStringLiteral("2026-07-15"), QString::number(QDialog::Rejected)}));
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Faelligkeitsdatum"),
                             QStringLiteral("Das Fälligkeitsdatum darf nicht vor dem Belegdatum liegen.")));
    QVERIFY2(TlTest::wasShown(
                 QStringLiteral("information"), QStringLiteral("Entwurf gespeichert"),
                 QStringLiteral("Rechnungsentwurf ENTW-000001 wurde erstellt.\nDie Rechnungsnummer wird "
                                "erst bei der Ausstellung vergeben.")),
             qPrintable(TlTest::shownPrompts().join(QLatin1Char('\n'))));
    // In SQL, joining with NULL gives NULL, so one unset column would empty the whole text. The
    // terms still say 14 days although the due date was set to the document date.
    QCOMPARE(
        TlTest::scalar(db, QStringLiteral("SELECT draft_code||'|'||source_offer_id||'|'||invoice_date||'|'||"
                                          "due_date||'|'||payment_terms FROM tl_invoices"))
            .toString(),
        QStringLiteral("ENTW-000001|%1|2026-07-02|2026-07-02|Zahlbar innerhalb von 14 Tagen ohne Abzug")
            .arg(archived));
    // The draft is the first invoice in this database, hence id 1.
    QCOMPARE(draftLines(db, 1), offerLines(db, archived));
    QCOMPARE(invoices.invoiceTable()->rowCount(), 1);
    QCOMPARE(invoices.invoiceTable()->item(0, 0)->text(), QStringLiteral("ENTW-000001"));
    // Taking over an archived offer leaves it archived.
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT archived FROM tl_offers WHERE id=%1").arg(archived))
                 .toInt(),
             1);
}

TL_TEST_MAIN(TestOfferPage)
#include "tst_offer_page.moc"
