/*
 * Checks how invoice drafts are saved and deleted, by running the functions on a SQLite database
 * and reading the tables back with SQL. The free functions at the top build a partner, a header
 * and lines; the save tests pass these to storeInvoiceDraft and compare the stored rows and the
 * reported failure with fixed German texts. Deletion is tested one level higher, through a page
 * widget and prompts whose answers are queued beforehand. Each test and each row of a data table
 * names its own database, so no row builds on what another has written.
 */
#include "core/prompt.h"
#include "masterdata/tax_periods.h"
#include "sales/draft_store.h"
#include "sales/ui/invoice_manager_widget.h"
#include "sales/ui/invoice_page_actions.h"
#include "tests/sales/invoice_fixture.h"

#include <QTableWidget>

using namespace InvoiceFixture;

namespace {

// Differs from the fixture's date 2026-01-02, so a test can tell whether a save has overwritten
// the invoice date.
const QDate kDay(2026, 3, 10);

// The defaults give a line that passes the checks of a regular company: 1900 basis points are 19 %
// tax. Tests then change single values.
DraftLine line(const QString &description, qint64 cents, int taxBp = 1900, double quantity = 1.0,
               const QString &unit = QStringLiteral("ST"))
{
    DraftLine l;
    l.description = description;
    l.unit = unit;
    l.quantity = quantity;
    l.unit_price_cents = cents;
    l.tax_bp = taxBp;
    l.source = QStringLiteral("frei");
    return l;
}

// With customer = false the partner becomes a supplier instead, so exactly one of the two flags is
// 1.
qint64 addCustomer(QSqlDatabase db, const QString &name, bool customer = true)
{
    mustExec(db,
             QStringLiteral("INSERT INTO business_partners(name,street,zip,city,is_customer,is_supplier) "
                            "VALUES(?,'Weg 1','34117','Kassel',?,?)"),
             {name, customer ? 1 : 0, customer ? 0 : 1});
    // last_insert_rowid() belongs to the connection, so it has to be read on db before another
    // INSERT runs there.
    return TlTest::scalar(db, QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
}

// id 0 stands for a new draft, another id for the draft to overwrite. Notes and payment terms
// carry outer blanks, which newDraftNumbering expects to be gone after the save.
DraftHeader header(qint64 partnerId, qint64 id = 0)
{
    DraftHeader h;
    h.id = id;
    h.partnerId = partnerId;
    h.invoiceDate = kDay;
    h.dueDate = kDay.addDays(14);
    h.notes = QStringLiteral("  Bemerkung  ");
    h.paymentTerms = QStringLiteral(" 14 Tage ");
    return h;
}

// The period starts in 2020 and so applies to kDay. A failing QVERIFY2 leaves only this helper,
// not the calling test, and it needs a function that returns void.
void setSmallBusiness(QSqlDatabase db)
{
    QString error;
    QVERIFY2(createTaxPeriodTable(db, &error), qPrintable(error));
    mustExec(db,
             QStringLiteral(
                 "INSERT INTO tl_company_tax_periods_v11(valid_from,tax_kind) VALUES('2020-01-01','small')"));
}

int count(QSqlDatabase db, const QString &sql)
{
    return TlTest::scalar(db, sql).toInt();
}

} // namespace

// The save core of the draft editor and the deletion of drafts.
class TestDraftStore : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function and data row, so a prompt recorded by an
    // earlier row cannot satisfy a later wasShown.
    void init() { TlTest::resetPrompts(); }
    void newDraftNumbering_data();
    void newDraftNumbering();
    void checksInOrder_data();
    void checksInOrder();
    void failedLineLeavesNothing();
    void issuedMeanwhileIsRefused();
    void existingDraftIsReplaced();
    void formerCustomerKeepsTheDraft();
    void deleteDraft_data();
    void deleteDraft();
};

void TestDraftStore::newDraftNumbering_data()
{
    QTest::addColumn<qint64>("previousId");
    QTest::addColumn<QString>("code");
    // The new id is previousId + 1, padded to six digits: 41 gives 42 and ENTW-000042. 1234566
    // gives 1234567, whose seven digits must not be cut.
    QTest::newRow("padded") << qint64(41) << "ENTW-000042";
    QTest::newRow("seven digits") << qint64(1234566) << "ENTW-1234567";
}

void TestDraftStore::newDraftNumbering()
{
    QFETCH(qint64, previousId);
    QFETCH(QString, code);
    QSqlDatabase db = freshDatabase(QStringLiteral("numbering_") + QString::number(previousId));
    const qint64 partner = addCustomer(db, QStringLiteral("Bäckerei <Sommer> & Co"));
    // A row with a chosen id sets the counter, because SQLite gives the next row the largest id
    // plus one.
    mustExec(db,
             QStringLiteral("INSERT INTO tl_invoices(id,draft_code,invoice_date,due_date,customer_name) "
                            "VALUES(?,'ENTW-X','2026-01-01','2026-01-01','x')"),
             {previousId});

    // The line break inside the description must survive, while the blanks around description and
    // unit are trimmed.
    DraftLine free =
        line(QStringLiteral("  Montage\nzweite Zeile  "), 12345, 700, 2.5, QStringLiteral(" Std "));
    free.sku = QString(); // an empty item number is allowed
    free.discount_bp = 250;
    qint64 id = 0;
    QString stored;
    DraftSaveFailure failure;
    QVERIFY2(storeInvoiceDraft(db, header(partner), {free, line(QStringLiteral("Anfahrt"), 3500)}, &id,
                               &stored, &failure),
             qPrintable(failure.text));
    QCOMPARE(id, previousId + 1);
    QCOMPARE(stored, code);
    QCOMPARE(draftSavedMessage(stored),
             QStringLiteral("Rechnungsentwurf %1 wurde gespeichert. Noch keine endgueltige Rechnungsnummer "
                            "vergeben.")
                 .arg(code));
    // Joining with || yields NULL as soon as one column is NULL. The open invoice_number therefore
    // needs COALESCE, and an unexpected NULL elsewhere makes the comparison fail. The name with
    // umlaut, angle brackets and ampersand has to come back unescaped.
    QCOMPARE(
        TlTest::scalar(
            db, QStringLiteral("SELECT draft_code||'|'||status||'|'||invoice_date||'|'||due_date||'|'||"
                               "partner_id||'|'||customer_name||'|'||customer_city||'|'||notes||'|'||"
                               "payment_terms||'|'||COALESCE(invoice_number,'-') FROM tl_invoices "
                               "WHERE id=?")
                    .replace(QLatin1Char('?'), QString::number(id)))
            .toString(),
        code + QStringLiteral("|Entwurf|2026-03-10|2026-03-24|%1|Bäckerei <Sommer> & Co|Kassel|Bemerkung|14 "
                              "Tage|-")
                   .arg(partner));
    // The empty field after "1:" is the item number. If it were NULL, the text of that line would
    // be NULL and group_concat would leave the line out, so this also proves that an empty sku is
    // stored as an empty string.
    QCOMPARE(TlTest::scalar(
                 db, QStringLiteral("SELECT group_concat(position||':'||sku||':'||description||':'||unit||':'"
                                    "||quantity||':'||unit_price_cents||':'||discount_bp||':'||tax_bp||':'||"
                                    "source, '/') FROM (SELECT * FROM tl_invoice_lines WHERE invoice_id=%1 "
                                    "ORDER BY position)")
                         .arg(id))
                 .toString(),
             QStringLiteral(
                 "1::Montage\nzweite Zeile:Std:2.5:12345:250:700:frei/2::Anfahrt:ST:1.0:3500:0:1900:frei"));
    // The final code contains the id, which is known only after the insert, so a temporary code
    // may exist in between. None may be left.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM tl_invoices WHERE draft_code LIKE 'TEMP-%'")), 0);
}

// An empty title means that the save must succeed. Some rows break several rules at once and name
// the one to be reported, which fixes the order: tax rate before dates, dates before lines, lines
// before the partner.
void TestDraftStore::checksInOrder_data()
{
    QTest::addColumn<bool>("small");
    QTest::addColumn<int>("dueOffset");
    QTest::addColumn<QList<DraftLine>>("lines");
    QTest::addColumn<bool>("customer");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    const DraftLine ok = line(QStringLiteral("Leistung"), 1000, 0);
    const DraftLine blankText = line(QStringLiteral("   "), 1000, 0);
    const DraftLine blankUnit = line(QStringLiteral("Leistung"), 1000, 0, 1.0, QStringLiteral(" "));
    const DraftLine seven = line(QStringLiteral("Leistung"), 1000, 700);
    // The small-business rule comes first, before dates and lines.
    QTest::newRow("small business, 7 %")
        << true << -1 << QList<DraftLine>{ok, blankText, seven} << true << "Kleinunternehmer-Rechnung"
        << "Position 3 enthaelt noch Umsatzsteuer. Bitte den Steuersatz auf 0 % "
           "stellen oder den Knopf 'Alle Positionen auf 0 % USt setzen' verwenden.";
    QTest::newRow("due before invoice") << false << -1 << QList<DraftLine>{} << true << "Datum"
                                        << "Das Faelligkeitsdatum liegt vor dem Rechnungsdatum.";
    QTest::newRow("no lines") << false << 0 << QList<DraftLine>{} << true << "Positionen"
                              << "Bitte mindestens eine Position eintragen.";
    QTest::newRow("blank description")
        << true << 0 << QList<DraftLine>{ok, blankText, blankUnit} << true << "Position unvollstaendig"
        << "Bitte Beschreibung und Einheit bei Position 2 ausfuellen.";
    // The partner is not a customer either, so the line check has to come before the partner
    // check.
    QTest::newRow("blank unit") << false << 0 << QList<DraftLine>{ok, blankUnit} << false
                                << "Position unvollstaendig"
                                << "Bitte Beschreibung und Einheit bei Position 2 ausfuellen.";
    QTest::newRow("not a customer") << false << 0 << QList<DraftLine>{ok} << false << "Speichern"
                                    << "Kunde nicht gefunden: ";
    // The limits that must still pass: a due date on the invoice date itself, and a small business
    // whose line carries no tax.
    QTest::newRow("due date equal, small business at 0 %") << true << 0 << QList<DraftLine>{ok} << true << ""
                                                           << "";
}

void TestDraftStore::checksInOrder()
{
    QFETCH(bool, small);
    QFETCH(int, dueOffset);
    QFETCH(QList<DraftLine>, lines);
    QFETCH(bool, customer);
    QFETCH(QString, title);
    QFETCH(QString, text);
    // The tag becomes part of the database name without its special characters: "small business, 7
    // %" gives checks_small_business_7_.
    QSqlDatabase db =
        freshDatabase(QStringLiteral("checks_") + QString::fromLatin1(QTest::currentDataTag())
                                                      .replace(QLatin1Char(' '), QLatin1Char('_'))
                                                      .remove(QLatin1Char('%'))
                                                      .remove(QLatin1Char(',')));
    if (small)
        setSmallBusiness(db);
    const qint64 partner = addCustomer(db, QStringLiteral("Kunde"), customer);
    DraftHeader h = header(partner);
    h.dueDate = h.invoiceDate.addDays(dueOffset);
    DraftSaveFailure failure;
    const bool saved = storeInvoiceDraft(db, h, lines, nullptr, nullptr, &failure);
    // A successful save leaves title and text empty, so the same comparisons serve both outcomes.
    QCOMPARE(saved, title.isEmpty());
    QCOMPARE(failure.title, title);
    QCOMPARE(failure.text, text);
    QVERIFY(!failure.critical);
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM tl_invoices")), saved ? 1 : 0);
}

void TestDraftStore::failedLineLeavesNothing()
{
    QSqlDatabase db = freshDatabase(QStringLiteral("failed_line"));
    const qint64 partner = addCustomer(db, QStringLiteral("Kunde"));
    // Tax periods that overlap make the tax status fail before anything is written.
    QString error;
    QVERIFY(createTaxPeriodTable(db, &error));
    mustExec(db,
             QStringLiteral(
                 "INSERT INTO tl_company_tax_periods_v11(valid_from,tax_kind) VALUES('2020-01-01','small')"));
    mustExec(
        db,
        QStringLiteral(
            "INSERT INTO tl_company_tax_periods_v11(valid_from,tax_kind) VALUES('2021-01-01','regular')"));
    DraftSaveFailure failure;
    QVERIFY(
        !storeInvoiceDraft(db, header(partner), {line(QStringLiteral("a"), 1)}, nullptr, nullptr, &failure));
    QCOMPARE(failure.title, QStringLiteral("Steuerstatus"));
    QVERIFY(!failure.text.isEmpty());
    // With the periods still there, the second attempt would stop at the tax status again and
    // never reach the lines.
    mustExec(db, QStringLiteral("DELETE FROM tl_company_tax_periods_v11"));

    // The second line breaks a CHECK of the table after header and code were written.
    DraftLine broken = line(QStringLiteral("Null Menge"), 100);
    broken.quantity = 0;
    QVERIFY(!storeInvoiceDraft(db, header(partner), {line(QStringLiteral("a"), 1), broken}, nullptr, nullptr,
                               &failure));
    QCOMPARE(failure.title, QStringLiteral("Speichern"));
    QVERIFY2(failure.text.startsWith(QStringLiteral("Position 2 konnte nicht gespeichert werden: ")),
             qPrintable(failure.text));
    QVERIFY(failure.text.contains(QStringLiteral("CHECK")));
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM tl_invoices")), 0);
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM tl_invoice_lines")), 0);
}

// Plays an editor that still holds the id of a draft which has been issued in the meantime. The
// save must stop at the header, before it replaces the lines.
void TestDraftStore::issuedMeanwhileIsRefused()
{
    QSqlDatabase db = freshDatabase(QStringLiteral("issued_meanwhile"));
    const qint64 partner = addCustomer(db, QStringLiteral("Kunde"));
    const qint64 id = addDraft(db, QStringLiteral("ENTW-000001"), partner);
    addLine(db, id, 1, 5000);
    issue(db, id, QStringLiteral("RE-2026-000001"));
    DraftSaveFailure failure;
    QVERIFY(!storeInvoiceDraft(db, header(partner, id), {line(QStringLiteral("neu"), 1)}, nullptr, nullptr,
                               &failure));
    QCOMPARE(failure.title, QStringLiteral("Speichern"));
    QCOMPARE(failure.text, QStringLiteral("Kopf konnte nicht gespeichert werden: "));
    // The description "Leistung 1" followed by the price 5000 gives this text; the new line "neu"
    // must not have got in.
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT description||unit_price_cents FROM tl_invoice_lines"))
                 .toString(),
             QStringLiteral("Leistung 15000"));
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT invoice_date FROM tl_invoices")).toString(),
             QStringLiteral("2026-01-02"));
}

void TestDraftStore::existingDraftIsReplaced()
{
    QSqlDatabase db = freshDatabase(QStringLiteral("replaced"));
    const qint64 partner = addCustomer(db, QStringLiteral("Kunde"));
    const qint64 other = addCustomer(db, QStringLiteral("Neuer Kunde"));
    mustExec(db,
             QStringLiteral(
                 "INSERT INTO tl_offers(id,offer_number,partner_id,offer_date,valid_until,customer_name) "
                 "VALUES(7,'ANG-7',?,'2026-01-01','2026-02-01','Kunde')"),
             {partner});
    // A correction draft keeps its own code.
    const qint64 id = addDraft(db, QStringLiteral("ENTW-1A2B3C4D"), partner);
    // The old updated_at is a fixed lower bound: the comparison at the end yields 1 only if the
    // save has set a newer time.
    mustExec(db,
             QStringLiteral("UPDATE tl_invoices SET source_offer_id=7,updated_at='2000-01-01' WHERE id=?"),
             {id});
    for (int position = 1; position <= 3; ++position)
        addLine(db, id, position, 1000 * position);
    QString code;
    DraftSaveFailure failure;
    // B is passed before A, so 1B,2A shows that positions follow the list and not the description.
    // Two lines replace three, so position 3 must be gone.
    QVERIFY2(storeInvoiceDraft(db, header(other, id),
                               {line(QStringLiteral("B"), 2), line(QStringLiteral("A"), 1)}, nullptr, &code,
                               &failure),
             qPrintable(failure.text));
    QCOMPARE(code, QStringLiteral("ENTW-1A2B3C4D"));
    QCOMPARE(TlTest::scalar(
                 db, QStringLiteral("SELECT group_concat(position||description,',') FROM (SELECT * FROM "
                                    "tl_invoice_lines ORDER BY position)"))
                 .toString(),
             QStringLiteral("1B,2A"));
    // After this save under another partner the link to offer 7 is NULL. COALESCE makes that
    // visible, since a bare NULL would blank the whole joined text.
    QCOMPARE(
        TlTest::scalar(db, QStringLiteral("SELECT draft_code||'|'||customer_name||'|'||partner_id||'|'||"
                                          "COALESCE(source_offer_id,'NULL')||'|'||(updated_at>'2000-01-01') "
                                          "FROM tl_invoices"))
            .toString(),
        QStringLiteral("ENTW-1A2B3C4D|Neuer Kunde|%1|NULL|1").arg(other));
}

void TestDraftStore::formerCustomerKeepsTheDraft()
{
    QSqlDatabase db = freshDatabase(QStringLiteral("former_customer"));
    const qint64 former = addCustomer(db, QStringLiteral("Jetzt Lieferant"), false);
    const qint64 id = addDraft(db, QStringLiteral("ENTW-000001"), former);
    DraftSaveFailure failure;
    QVERIFY2(
        storeInvoiceDraft(db, header(former, id), {line(QStringLiteral("a"), 1)}, nullptr, nullptr, &failure),
        qPrintable(failure.text));
    // Only the draft's own partner passes; a new draft for that partner does not.
    QVERIFY(
        !storeInvoiceDraft(db, header(former), {line(QStringLiteral("a"), 1)}, nullptr, nullptr, &failure));
    QCOMPARE(failure.text, QStringLiteral("Kunde nicht gefunden: "));
    const qint64 another = addCustomer(db, QStringLiteral("Auch Lieferant"), false);
    // A stored draft may not be switched to a different partner who is no customer; the refused
    // save leaves partner_id as it was.
    QVERIFY(!storeInvoiceDraft(db, header(another, id), {line(QStringLiteral("a"), 1)}, nullptr, nullptr,
                               &failure));
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT partner_id FROM tl_invoices")).toLongLong(), former);
}

void TestDraftStore::deleteDraft_data()
{
    QTest::addColumn<bool>("issued");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("remaining");
    QTest::newRow("yes") << false << int(QMessageBox::Yes) << 0;
    QTest::newRow("no") << false << int(QMessageBox::No) << 1;
    // NoButton stands for a dialog closed without a choice and must count as a no.
    QTest::newRow("closed") << false << int(QMessageBox::NoButton) << 1;
    // Yes is queued here too, so the invoice remains because of its status and not because of the
    // answer.
    QTest::newRow("issued") << true << int(QMessageBox::Yes) << 1;
}

void TestDraftStore::deleteDraft()
{
    QFETCH(bool, issued);
    QFETCH(int, answer);
    QFETCH(int, remaining);
    QSqlDatabase db = freshDatabase(QStringLiteral("delete_") + QString::fromLatin1(QTest::currentDataTag()));
    const qint64 id = addDraft(db, QStringLiteral("ENTW-000001"));
    addLine(db, id, 1, 5000);
    if (issued)
        issue(db, id, QStringLiteral("RE-2026-000001"));
    InvoiceManagerWidget page(db);
    // Drops prompts that came up while the page was built, so that the count of 1 below covers
    // just the deletion.
    TlTest::resetPrompts();
    TlPrompt::queueAnswer(answer);
    // The test marks no row. The page has to mark its only invoice by itself after loading,
    // because the deletion works on the marked row.
    deleteInvoiceDraft(&page);
    if (issued) {
        QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Ausgestellte Rechnung geschützt"),
                                 QStringLiteral("Stornierung erforderlich")));
    } else {
        QVERIFY(TlTest::wasShown(
            QStringLiteral("question"), QStringLiteral("Rechnungsentwurf löschen"),
            QStringLiteral("Entwurf ENTW-000001 samt seinen Positionen endgültig löschen?\nDies "
                           "kann nicht rückgängig gemacht werden.")));
    }
    // Exactly one prompt: no question beside the warning for an issued invoice, and no further
    // message after a deletion.
    QCOMPARE(TlPrompt::shown().size(), 1);
    // One invoice with one line exists, so the same number fits both tables and the rows on the
    // page, which must have been reloaded after a deletion.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM tl_invoices")), remaining);
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM tl_invoice_lines")), remaining);
    QCOMPARE(page.invoiceTable()->rowCount(), remaining);

    TlTest::resetPrompts();
    // Cell -1,-1 removes the current cell. The request to mark a draft must then appear whether
    // the table is empty or not.
    page.invoiceTable()->setCurrentCell(-1, -1);
    deleteInvoiceDraft(&page);
    QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Rechnungsentwurf"),
                             QStringLiteral("Bitte zuerst einen Entwurf markieren.")));
}

TL_TEST_MAIN(TestDraftStore)
#include "tst_draft_store.moc"
