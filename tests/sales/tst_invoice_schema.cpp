/*
 * Tests the rules the database itself enforces on invoices, and the code that creates or completes
 * them. Before each run init() builds a database of fourteen invoices whose ids follow the order
 * of insertion, and the SQL in the tests names these ids as plain numbers. Statements then go
 * straight to SQLite and must be refused with a given message or accepted. Other tests run
 * ensureInvoiceSchema() on an older table, a finished schema and a closed connection, or open the
 * invoice widget to see which error box a failed step brings up.
 */
#include "core/db_util.h"
#include "core/prompt.h"
#include "sales/invoice_schema.h"
#include "sales/offer_schema.h"
#include "sales/ui/invoice_manager_widget.h"
#include "tests/sales/invoice_fixture.h"
#include "tests/support/test_env.h"

#include <QLabel>
#include <QSqlQuery>
#include <QTableWidget>

#include <algorithm>

using namespace InvoiceFixture;

// The ids 1 to 14 tie init() to the tests. A new invoice belongs at the end of init(): inserted
// earlier, it would shift the numbers used in the data rows, in allowedDraftChanges() and in
// amountViewSign().
class TestInvoiceSchema : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void forbiddenChanges_data();
    void forbiddenChanges();
    void allowedDraftChanges();
    void amountViewSign_data();
    void amountViewSign();
    void completesOlderTable();
    void repeatedRunChangesNothing();
    void failuresShowTheirBox_data();
    void failuresShowTheirBox();
    void closedConnectionShowsNothing();

private:
    // Replaced by init() before each run, so a test may change or delete rows without affecting
    // the next.
    QSqlDatabase m_db;
    // Qt Test calls init() again for each data row, not just for each function; the count gives
    // every such run a database name of its own.
    int m_round = 0;
};

// One database per test function with every kind of row the guards tell apart.
void TestInvoiceSchema::init()
{
    TlTest::resetPrompts();
    m_db = freshDatabase(QStringLiteral("schema_%1").arg(++m_round));
    const qint64 anna = addPartner(m_db, QStringLiteral("Anna Bau"));
    const qint64 bernd = addPartner(m_db, QStringLiteral("Bernd Holz"));

    const qint64 draft = addDraft(m_db, QStringLiteral("ENTW-000001"), anna); // 1
    addLine(m_db, draft, 1, 1000);
    const qint64 issued = addDraft(m_db, QStringLiteral("ENTW-000002"), anna); // 2
    addLine(m_db, issued, 1, 1000);
    // Lines have to be added before this call, as an issued invoice accepts no more.
    issue(m_db, issued, QStringLiteral("RE-2026-000001"));
    const qint64 advance = addDraft(m_db, QStringLiteral("ENTW-000003"), anna, "Abschlagsrechnung"); // 3
    addLine(m_db, advance, 1, 500);
    issue(m_db, advance, QStringLiteral("RE-2026-000002"));
    const qint64 finalDraft = addDraft(m_db, QStringLiteral("ENTW-000004"), anna, "Schlussrechnung"); // 4
    // The order matters: the guard accepts a link only if the advance is already issued and the
    // final invoice is still a draft, so invoice 3 is issued above and 4 stays a draft.
    mustExec(m_db, QStringLiteral("INSERT INTO tl_invoice_final_advances(advance_id,final_id) VALUES(?,?)"),
             {advance, finalDraft});
    const qint64 otherAdvance =
        addDraft(m_db, QStringLiteral("ENTW-000005"), bernd, "Abschlagsrechnung"); // 5
    issue(m_db, otherAdvance, QStringLiteral("RE-2026-000003"));
    addDraft(m_db, QStringLiteral("ENTW-000006"), 0, "Schlussrechnung"); // 6, no partner
    const qint64 linked = addDraft(m_db, QStringLiteral("ENTW-000007"), anna, "Abschlagsrechnung"); // 7
    issue(m_db, linked, QStringLiteral("RE-2026-000004"));
    // 8: a final draft of the single-link form naming advance 7.
    const qint64 singleLink = addDraft(m_db, QStringLiteral("ENTW-000008"), anna, "Schlussrechnung");
    // Invoice 8 claims advance 7 through its own column and not through the link table. The guard
    // and the view of used advances have to take both forms into account.
    mustExec(m_db, QStringLiteral("UPDATE tl_invoices SET advance_id=? WHERE id=?"), {linked, singleLink});
    const qint64 draftAdvance = addDraft(m_db, QStringLiteral("ENTW-000009"), anna, "Abschlagsrechnung"); // 9
    Q_UNUSED(draftAdvance);
    const qint64 freeAdvance = addDraft(m_db, QStringLiteral("ENTW-000010"), anna, "Abschlagsrechnung"); // 10
    issue(m_db, freeAdvance, QStringLiteral("RE-2026-000005"));
    const qint64 nullAdvance = addDraft(m_db, QStringLiteral("ENTW-000011"), 0, "Abschlagsrechnung"); // 11
    issue(m_db, nullAdvance, QStringLiteral("RE-2026-000006"));
    // 12: a small-business invoice, snapshot written while it was a draft.
    QString error;
    // freshDatabase() does not create the snapshot table, so without this call the four snapshot
    // rows of forbiddenChanges() would find no table.
    QVERIFY2(ensureSmallBusinessSnapshotSchema(m_db, &error), qPrintable(error));
    const qint64 small = addDraft(m_db, QStringLiteral("ENTW-000012"), anna);
    mustExec(m_db,
             QStringLiteral(
                 "INSERT INTO tl_invoice_tax_snapshots_v12(invoice_id,tax_kind,tax_notice,amount_cents) "
                 "VALUES(?,'small','Gemäß § 19 UStG',1000)"),
             {small});
    issue(m_db, small, QStringLiteral("RE-2026-000007"));
    // 13: cancellation draft of 2, 14: correction draft of 2.
    mustExec(
        m_db,
        QStringLiteral("INSERT INTO tl_invoices(draft_code,invoice_date,due_date,customer_name,cancels_id) "
                       "VALUES('ST-X','2026-01-02','2026-01-02','Anna Bau',?)"),
        {issued});
    // With this row and the one before it, invoice 2 already has a cancellation and a correction,
    // which is what makes the inserts in the last part of forbiddenChanges_data() the second of
    // their kind.
    mustExec(
        m_db,
        QStringLiteral("INSERT INTO tl_invoices(draft_code,invoice_date,due_date,customer_name,corrects_id) "
                       "VALUES('ENTW-KORR','2026-01-02','2026-01-02','Anna Bau',?)"),
        {issued});
}

void TestInvoiceSchema::forbiddenChanges_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("message");
    // These texts are raised by the guards in the database and matched as part of the SQLite
    // error, so a change of wording there has to be repeated here.
    const QString locked = QStringLiteral("Ausgestellte Rechnung ist gesperrt");
    const QString lines = QStringLiteral("Rechnungspositionen sind gesperrt");
    const QString advance = QStringLiteral("Abschlag nicht verrechenbar");
    const QString links = QStringLiteral("Abschlagsverrechnung ist gesperrt");

    QTest::newRow("update issued") << "UPDATE tl_invoices SET notes='neu' WHERE id=2" << locked;
    // Even the status is locked: a cancellation is recorded as another invoice that points here
    // through cancels_id.
    QTest::newRow("issued set to Storniert")
        << "UPDATE tl_invoices SET status='Storniert' WHERE id=2" << locked;
    QTest::newRow("issued back to draft") << "UPDATE tl_invoices SET status='Entwurf' WHERE id=2" << locked;
    QTest::newRow("delete issued") << "DELETE FROM tl_invoices WHERE id=2"
                                   << "Ausgestellte Rechnung darf nicht geloescht werden";
    QTest::newRow("line insert") << "INSERT INTO tl_invoice_lines(invoice_id,position,description,quantity,"
                                    "unit_price_cents) VALUES(2,2,'x',1,100)"
                                 << lines;
    QTest::newRow("line update") << "UPDATE tl_invoice_lines SET quantity=2 WHERE invoice_id=2" << lines;
    QTest::newRow("line delete") << "DELETE FROM tl_invoice_lines WHERE invoice_id=2" << lines;
    // Moving a line touches two invoices, so the guard has to look at both the old and the new
    // invoice_id. Checking the old one alone would let this row through, checking the new one
    // alone the next. Position 9 is unused on both invoices, so no clash of positions can stand in
    // for the lock.
    QTest::newRow("draft line moved to issued")
        << "UPDATE tl_invoice_lines SET invoice_id=2, position=9 WHERE invoice_id=1" << lines;
    QTest::newRow("issued line moved to draft")
        << "UPDATE tl_invoice_lines SET invoice_id=1, position=9 WHERE invoice_id=2" << lines;

    // Advance 3 is already linked to final 4. The eight refused links from here on share one
    // message, so the row name and not the text tells the reason.
    QTest::newRow("advance deducted twice")
        << "INSERT INTO tl_invoice_final_advances(advance_id,final_id) VALUES(3,6)" << advance;
    // Advance 7 is issued and has the same partner as final 4; what stands in the way is invoice 8
    // naming it in advance_id.
    QTest::newRow("advance named by advance_id")
        << "INSERT INTO tl_invoice_final_advances(advance_id,final_id) VALUES(7,4)" << advance;
    // Invoice 2 is issued and has the right partner, but is an ordinary invoice.
    QTest::newRow("not an advance")
        << "INSERT INTO tl_invoice_final_advances(advance_id,final_id) VALUES(2,4)" << advance;
    QTest::newRow("advance still a draft")
        << "INSERT INTO tl_invoice_final_advances(advance_id,final_id) VALUES(9,4)" << advance;
    // Advance 5 belongs to Bernd Holz, final 4 to Anna Bau.
    QTest::newRow("advance of another partner")
        << "INSERT INTO tl_invoice_final_advances(advance_id,final_id) VALUES(5,4)" << advance;
    QTest::newRow("final already issued")
        << "INSERT INTO tl_invoice_final_advances(advance_id,final_id) VALUES(10,2)" << advance;
    // Two missing partners must not count as the same partner.
    QTest::newRow("both without partner")
        << "INSERT INTO tl_invoice_final_advances(advance_id,final_id) VALUES(11,6)" << advance;
    // Advance 10 is usable, as allowedDraftChanges() shows by linking it to 4, so the refusal here
    // is due to the final id 999.
    QTest::newRow("unknown final")
        << "INSERT INTO tl_invoice_final_advances(advance_id,final_id) VALUES(10,999)" << advance;
    // Without a WHERE this reaches the one link that init() made, from 3 to 4. SQLite triggers
    // fire per affected row, so with an empty table this statement and the next would succeed.
    QTest::newRow("link update") << "UPDATE tl_invoice_final_advances SET final_id=6" << links;
    QTest::newRow("link delete") << "DELETE FROM tl_invoice_final_advances" << links;

    QTest::newRow("snapshot for issued")
        << "INSERT INTO tl_invoice_tax_snapshots_v12(invoice_id,tax_kind,tax_notice,amount_cents) "
           "VALUES(2,'small','x',0)"
        << "Snapshot nur fuer Rechnungsentwurf";
    // An unknown invoice gets the same message as an issued one: the guard asks for an existing
    // draft.
    QTest::newRow("snapshot for unknown invoice")
        << "INSERT INTO tl_invoice_tax_snapshots_v12(invoice_id,tax_kind,tax_notice,amount_cents) "
           "VALUES(999,'small','x',0)"
        << "Snapshot nur fuer Rechnungsentwurf";
    // Relies on the snapshot of invoice 12. Without that row nothing would be affected and neither
    // this statement nor the delete would be refused.
    QTest::newRow("snapshot update") << "UPDATE tl_invoice_tax_snapshots_v12 SET tax_notice='anders'"
                                     << "Kleinunternehmer-Snapshot gesperrt";
    QTest::newRow("snapshot delete") << "DELETE FROM tl_invoice_tax_snapshots_v12"
                                     << "Kleinunternehmer-Snapshot darf nicht geloescht werden";

    // The draft code differs from ST-X, so cancels_id is the only unique value that collides; the
    // correction below works the same way.
    QTest::newRow("second cancellation")
        << "INSERT INTO tl_invoices(draft_code,invoice_date,due_date,customer_name,cancels_id) "
           "VALUES('ST-Y','2026-01-02','2026-01-02','x',2)"
        << "UNIQUE constraint failed: tl_invoices.cancels_id";
    QTest::newRow("second correction")
        << "INSERT INTO tl_invoices(draft_code,invoice_date,due_date,customer_name,corrects_id) "
           "VALUES('ENTW-Y','2026-01-02','2026-01-02','x',2)"
        << "UNIQUE constraint failed: tl_invoices.corrects_id";
    // Stored prices are never negative. Cancellations and deductions get their minus sign from the
    // source tag when they are read, see amountViewSign().
    QTest::newRow("negative price")
        << "INSERT INTO tl_invoice_lines(invoice_id,position,description,quantity,"
           "unit_price_cents) VALUES(1,5,'x',1,-1)"
        << "CHECK constraint failed";
    // Rates are hundredths of a percent, so 10000 is 100 % and 10001 is the first value refused.
    QTest::newRow("rate above 100 %")
        << "INSERT INTO tl_invoice_lines(invoice_id,position,description,quantity,"
           "unit_price_cents,tax_bp) VALUES(1,5,'x',1,1,10001)"
        << "CHECK constraint failed";
}

// Expects three things of each statement: it fails, it fails for the stated reason, and the
// invoices look the same afterwards.
void TestInvoiceSchema::forbiddenChanges()
{
    QFETCH(QString, statement);
    QFETCH(QString, message);
    // One string over all invoices serves as a fingerprint. It covers id, status and notes, not
    // lines, links or snapshots, and a NULL in one of the three would drop that invoice from the
    // string.
    const QString before = TlTest::scalar(m_db, QStringLiteral("SELECT group_concat(id||status||notes) FROM "
                                                               "tl_invoices"))
                               .toString();
    QString error;
    QVERIFY2(!exec(m_db, statement, {}, &error), "statement was accepted");
    QVERIFY2(error.contains(message), qPrintable(error));
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT group_concat(id||status||notes) FROM tl_invoices"))
                 .toString(),
             before);
}

// The guards must not reach drafts: they stay editable and deletable, lines go with them.
void TestInvoiceSchema::allowedDraftChanges()
{
    QString error;
    QVERIFY2(exec(m_db, QStringLiteral("UPDATE tl_invoices SET notes='neu' WHERE id=1"), {}, &error),
             qPrintable(error));
    QVERIFY2(
        exec(m_db, QStringLiteral("UPDATE tl_invoice_lines SET quantity=3 WHERE invoice_id=1"), {}, &error),
        qPrintable(error));
    // The counterpart of the refused links: advance 10 is issued, unused and has the partner of
    // final 4, which is still a draft. A final invoice may take more than one advance, as 4
    // already has 3.
    QVERIFY2(exec(m_db,
                  QStringLiteral("INSERT INTO tl_invoice_final_advances(advance_id,final_id) VALUES(10,4)"),
                  {}, &error),
             qPrintable(error));
    // The line of invoice 1 still exists at this point, so the count of 0 below shows that it went
    // with its invoice and that the line guard did not block this.
    QVERIFY2(exec(m_db, QStringLiteral("DELETE FROM tl_invoices WHERE id=1"), {}, &error), qPrintable(error));
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM tl_invoice_lines WHERE invoice_id=1"))
                 .toInt(),
             0);
    // An issued invoice is cancelled by another row; it keeps its own status.
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT status FROM tl_invoices WHERE id=2")).toString(),
             QStringLiteral("Ausgestellt"));
    // Two advances from the link table, 3 and the 10 added above, plus 7 named by advance_id of
    // invoice 8.
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM tl_invoice_used_advances")).toInt(),
             3);
}

void TestInvoiceSchema::amountViewSign_data()
{
    // Each line is stored with a price of 1000; the second column is what the view must return.
    // Only the two tags v59_storno and v59_abschlag turn the sign.
    QTest::addColumn<QString>("source");
    QTest::addColumn<qint64>("price");
    QTest::newRow("frei") << "frei" << qint64(1000);
    QTest::newRow("artikelstamm") << "artikelstamm" << qint64(1000);
    QTest::newRow("datanorm_ungeprueft") << "datanorm_ungeprueft" << qint64(1000);
    QTest::newRow("v59_storno") << "v59_storno" << qint64(-1000);
    QTest::newRow("v59_abschlag") << "v59_abschlag" << qint64(-1000);
    // Tags are compared with case, so this one counts as an ordinary source and keeps its sign.
    QTest::newRow("tag in other case") << "V59_STORNO" << qint64(1000);
}

void TestInvoiceSchema::amountViewSign()
{
    QFETCH(QString, source);
    QFETCH(qint64, price);
    // Invoice 1 is a draft and so still takes lines; position 7 keeps this one apart from the line
    // added in init(). Tax 700 and discount 500 differ so that swapped columns would show up
    // below.
    addLine(m_db, 1, 7, 1000, 2.0, 700, 500, source);
    QSqlQuery query(m_db);
    QVERIFY(query.exec(QStringLiteral("SELECT unit_price_cents,quantity,discount_bp,tax_bp FROM "
                                      "tl_invoice_amount_lines WHERE invoice_id=1 AND position=7")));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toLongLong(), price);
    QCOMPARE(query.value(1).toDouble(), 2.0);
    QCOMPARE(query.value(2).toInt(), 500);
    QCOMPARE(query.value(3).toInt(), 700);
}

void TestInvoiceSchema::completesOlderTable()
{
    QSqlDatabase db = TlTest::openBootstrappedDatabase(QStringLiteral("older.sqlite"));
    QVERIFY(ensureOfferSchema(db));
    // An earlier version: the base columns plus two later ones, one of them with another definition.
    mustExec(
        db, QStringLiteral("CREATE TABLE tl_invoices (id INTEGER PRIMARY KEY, source_offer_id INTEGER, "
                           "draft_code TEXT NOT NULL UNIQUE, invoice_number TEXT UNIQUE, "
                           "status TEXT NOT NULL DEFAULT 'Entwurf', invoice_date TEXT NOT NULL, "
                           "due_date TEXT NOT NULL, partner_id INTEGER, customer_name TEXT NOT NULL, "
                           "customer_street TEXT NOT NULL DEFAULT '', customer_zip TEXT NOT NULL DEFAULT '', "
                           "customer_city TEXT NOT NULL DEFAULT '', notes TEXT NOT NULL DEFAULT '', "
                           "payment_terms TEXT NOT NULL DEFAULT '', "
                           "created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, "
                           "updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, "
                           "seller_zip TEXT, document_kind TEXT DEFAULT 'Alt')"));
    // Inserted before the upgrade, while the table has no guards, to show what an existing issued
    // row gets in the added columns.
    mustExec(db,
             QStringLiteral("INSERT INTO tl_invoices(draft_code,status,invoice_date,due_date,customer_name) "
                            "VALUES('ENTW-000001','Ausgestellt','2024-05-01','2024-05-15','Alt')"));
    QString error;
    QVERIFY2(ensureInvoiceSchema(db, &error), qPrintable(error));

    bool ok = false;
    const QStringList columns = tableColumns(db, QStringLiteral("tl_invoices"), &ok);
    QVERIFY(ok);
    // SQLite appends added columns at the end, so the order is part of the check: the eighteen old
    // columns stay in front and twelve follow.
    const QStringList expected = {
        "id", "source_offer_id", "draft_code", "invoice_number", "status", "invoice_date", "due_date",
        "partner_id", "customer_name", "customer_street", "customer_zip", "customer_city", "notes",
        "payment_terms", "created_at", "updated_at", "seller_zip", "document_kind",
        // appended in their own order, the two present ones skipped
        "issued_at", "service_date", "seller_name", "seller_street", "seller_city", "seller_tax_id",
        "seller_vat_id", "seller_iban", "cancels_id", "advance_id", "corrects_id", "customer_country"};
    QCOMPARE(columns, expected);

    QSqlQuery row(db);
    QVERIFY(
        row.exec(QStringLiteral("SELECT issued_at, service_date, seller_name, seller_iban, document_kind, "
                                "cancels_id, seller_zip FROM tl_invoices")));
    QVERIFY(row.next());
    // Stays NULL although the row is issued: the upgrade does not make up a date of issue.
    QVERIFY(row.value(0).isNull());
    QCOMPARE(row.value(1).toString(), QString());
    // toString() gives an empty string for NULL as well, so this check is what proves a real empty
    // default.
    QVERIFY(!row.value(1).isNull());
    QCOMPARE(row.value(2).toString(), QString());
    QCOMPARE(row.value(3).toString(), QString());
    // Columns that were already there are left as they are: document_kind keeps Alt, and
    // seller_zip below stays NULL where the added seller columns read as empty text.
    QCOMPARE(row.value(4).toString(), QStringLiteral("Alt"));
    QVERIFY(row.value(5).isNull());
    QVERIFY(row.value(6).isNull());
    // The completed table is guarded like a new one.
    QVERIFY(!exec(db, QStringLiteral("DELETE FROM tl_invoices"), {}, &error));
    QVERIFY(error.contains(QStringLiteral("Ausgestellte Rechnung darf nicht geloescht werden")));
}

void TestInvoiceSchema::repeatedRunChangesNothing()
{
    // Lists each schema object with its SQL, so a dropped, added or redefined one changes the
    // result. Automatic indexes have no SQL, and without COALESCE the NULL would swallow their
    // whole entry.
    auto catalogue = [this] {
        QStringList entries;
        QSqlQuery query(m_db);
        query.exec(
            QStringLiteral("SELECT type||' '||name||' '||COALESCE(sql,'') FROM sqlite_master ORDER BY name"));
        while (query.next())
            entries << query.value(0).toString();
        return entries;
    };
    const QStringList before = catalogue();
    const int rows = TlTest::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM tl_invoices")).toInt();
    QString error;
    // init() has already built the schema, so both calls meet a complete one.
    QVERIFY2(ensureInvoiceSchema(m_db, &error), qPrintable(error));
    QVERIFY2(ensureInvoiceSchema(m_db, &error), qPrintable(error));
    QCOMPARE(catalogue(), before);
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM tl_invoices")).toInt(), rows);
    for (const char *name :
         {"tl_invoice_lock_update", "tl_invoice_lock_delete", "tl_invoice_line_lock_insert",
          "tl_invoice_line_lock_update", "tl_invoice_line_lock_delete", "tl_invoice_final_advances_insert",
          "tl_invoice_final_advances_update", "tl_invoice_final_advances_delete", "tl_invoice_used_advances",
          "tl_invoice_amount_lines", "tl_invoice_counters", "tl_invoice_advance_once",
          "tl_payments_immutable_delete", "tl_reversal_immutable_delete"}) {
        // Entries read "type name sql", so the blanks on both sides match the whole name, and a
        // longer name that merely contains it does not count.
        const QString needle = QLatin1Char(' ') + QLatin1String(name) + QLatin1Char(' ');
        QVERIFY2(
            std::any_of(before.cbegin(), before.cend(), [&](const QString &e) { return e.contains(needle); }),
            name);
    }
}

void TestInvoiceSchema::failuresShowTheirBox_data()
{
    // SQL run before the widget opens; it creates a table that gets in the way of one particular
    // setup step.
    QTest::addColumn<QString>("blocker");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // A table under the name of an index makes that CREATE INDEX fail.
    QTest::newRow("table step") << "CREATE TABLE tl_invoices_customer (x)"
                                << "Rechnungsdatenbank"
                                << "Tabelle konnte nicht angelegt werden:\n";
    // Names are compared exactly, SQLite compares them without case: the ALTER meets a duplicate.
    QTest::newRow("column step") << "CREATE TABLE tl_invoices (id INTEGER PRIMARY KEY, "
                                    "source_offer_id INTEGER, partner_id INTEGER, Issued_At TEXT)"
                                 << "Rechnungsdatenbank"
                                 << "Spalte konnte nicht ergaenzt werden:\nduplicate column name";
    QTest::newRow("guard step") << "CREATE TABLE tl_invoice_cancel_once (x)"
                                << "Rechnungsdatenbank"
                                << "Schutzregel konnte nicht angelegt werden:\n";
    // The invoice steps succeed here and the payment setup fails, hence the other title. The text
    // is checked only for the blocked name.
    QTest::newRow("payment step") << "CREATE TABLE tl_payments_invoice (x)"
                                  << "Zahlungsdatenbank"
                                  << "tl_payments_invoice";
}

void TestInvoiceSchema::failuresShowTheirBox()
{
    QFETCH(QString, blocker);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QSqlDatabase db =
        TlTest::openBootstrappedDatabase(QStringLiteral("blocked_%1.sqlite").arg(QTest::currentDataTag()));
    QVERIFY(ensureOfferSchema(db));
    mustExec(db, blocker);
    // Empties the record of shown boxes, so the count below covers the widget's constructor alone.
    TlTest::resetPrompts();
    InvoiceManagerWidget page(db);
    QVERIFY2(TlTest::wasShown(QStringLiteral("critical"), title, text),
             qPrintable(TlTest::shownPrompts().join('\n')));
    // Exactly one box: a failed step must not be followed by further messages from later steps or
    // from loading the list.
    QCOMPARE(TlPrompt::shown().size(), 1);
    // The page still opens after the failure, but with no rows and no footer text.
    QCOMPARE(page.invoiceTable()->rowCount(), 0);
    QCOMPARE(page.footerLabel()->text(), QString());
}

void TestInvoiceSchema::closedConnectionShowsNothing()
{
    // Registered but not opened, so the schema call has no usable connection.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("never_opened"));
    db.setDatabaseName(QStringLiteral("/nonexistent-folder/x.sqlite"));
    QString error;
    // A preset value, to show that the title is actively cleared. The call still returns false;
    // the empty title is what sets this case apart from the failed steps above, which come with a
    // box title.
    QString title = QStringLiteral("unset");
    QVERIFY(!ensureInvoiceSchema(db, &error, &title));
    QVERIFY(title.isEmpty());
    TlTest::resetPrompts();
    {
        // Building the widget on the same connection must also pass without a box.
        InvoiceManagerWidget page(db);
        QVERIFY(TlPrompt::shown().isEmpty());
    }
}

TL_TEST_MAIN(TestInvoiceSchema)
#include "tst_invoice_schema.moc"
