/*
 * Checks how invoices are read back from the database: gross totals per invoice, header and line
 * records, and the small-business tax snapshot. Fixture calls put the rows in, the sales functions
 * read them, and the amounts are compared in whole cents. Apart from the failure and snapshot
 * tests, the tests share one database that fills up as they run, so they look for their own
 * invoice id instead of expecting a certain number of invoices. The snapshot test builds a new
 * database for each data row, because its table differs from row to row.
 */
#include "sales/invoice_records.h"
#include "sales/invoice_schema.h"
#include "tests/sales/invoice_fixture.h"
#include "tests/support/test_env.h"

using namespace InvoiceFixture;

// Qt Test calls the private slots in the order declared here, with initTestCase() once at the
// start; a slot ending in _data supplies the rows for the slot of the same name without that
// ending.
class TestInvoiceRecords : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void grossTotals_data();
    void grossTotals();
    void grossTotalsSkipInvoicesWithoutLines();
    void grossTotalsReportFailure();
    void loadDraftAndIssued();
    void loadFinalWithDeductions();
    void loadUnknownInvoice();
    void taxSnapshot_data();
    void taxSnapshot();

private:
    // Opened once in initTestCase() and kept for the whole run, so invoices of earlier tests and
    // data rows stay in it.
    QSqlDatabase m_db;
    // Id of the partner added in initTestCase(). Passing 0 in its place, as loadDraftAndIssued()
    // does, gives an invoice without a partner.
    qint64 m_partner = 0;
    // Counts up across grossTotals() and taxSnapshot() and is not reset, which keeps draft codes
    // and database names distinct for each data row.
    int m_counter = 0;
};

void TestInvoiceRecords::initTestCase()
{
    m_db = freshDatabase(QStringLiteral("records"));
    m_partner = addPartner(m_db, QStringLiteral("Emil Putz"));
}

// Lines as "price|quantity|discount|tax|source".
void TestInvoiceRecords::grossTotals_data()
{
    // Prices and totals are cents, discount and tax are hundredths of a percent: 10000 at 1900
    // gives 1900 tax and 11900 gross.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<qint64>("gross");
    QTest::newRow("100 € at 19 %") << QStringList{"10000|1|0|1900|frei"} << qint64(11900);
    // 99 cents net; 19 % of that is 18,81, rounded to 19, so 118.
    QTest::newRow("3 x 0,33 € at 19 %") << QStringList{"33|3|0|1900|frei"} << qint64(118);
    // The price is stored positive; the source tag alone turns the amount negative.
    QTest::newRow("cancellation copy") << QStringList{"33|3|0|1900|v59_storno"} << qint64(-118);
    QTest::newRow("mixed rates") << QStringList{"10000|1|0|1900|frei", "10000|1|0|700|artikelstamm",
                                                "2500|2|0|0|frei"}
                                 << qint64(11900 + 10700 + 5000);
    // VAT rounded per line (4 cents each), not on the sum (17,5 -> 18).
    QTest::newRow("per-line rounding") << QStringList{"50|1|0|700|frei", "50|1|0|700|frei", "50|1|0|700|frei",
                                                      "50|1|0|700|frei", "50|1|0|700|frei"}
                                       << qint64(270);
    // 25 x 2,3 is 57,5 exactly; binary floating point would give 57.
    QTest::newRow("exact half cent") << QStringList{"25|2.3|0|0|frei"} << qint64(58);
    // 333 less 15 % is 283,05, so 283 net; 19 % of that is 53,77, so 54 tax.
    QTest::newRow("discount") << QStringList{"333|1|1500|1900|frei"} << qint64(283 + 54);
    // A deduction takes its own tax with it: 30000 plus 5700 is 35700, subtracted from 119000.
    QTest::newRow("final with deduction")
        << QStringList{"100000|1|0|1900|frei", "30000|1|0|1900|v59_abschlag"} << qint64(119000 - 35700);
    // 7 % of 1050 is 73,5. The half cent rounds away from zero on the negative side too, to -74,
    // so a cancelled line offsets a positive one of 1124 exactly.
    QTest::newRow("cancellation of mixed rates")
        << QStringList{"10000|1|0|1900|v59_storno", "1050|1|0|700|v59_storno"} << qint64(-11900 - 1124);
    // 900000000000000 x 10 plus a single cent: the final 1 must survive in a sum of sixteen
    // digits.
    QTest::newRow("beyond double precision")
        << QStringList{"900000000000000|10|0|0|frei", "1|1|0|0|frei"} << qint64(9000000000000001LL);
}

// Checks each row along two paths that must agree: the totals query over the whole database, and
// the sum over the line records from loadInvoice().
void TestInvoiceRecords::grossTotals()
{
    QFETCH(QStringList, lines);
    QFETCH(qint64, gross);
    const qint64 id = addDraft(m_db, QStringLiteral("ENTW-G%1").arg(++m_counter), m_partner);
    int position = 0;
    for (const QString &line : lines) {
        // Each row needs all five fields, since f is indexed without a look at its size.
        const QStringList f = line.split(QLatin1Char('|'));
        // The fixture takes tax before discount while the data string has discount first, hence
        // f[3] ahead of f[2]. Both are int, so a swap would still compile.
        addLine(m_db, id, ++position, f[0].toLongLong(), f[1].toDouble(), f[3].toInt(), f[2].toInt(), f[4]);
    }
    QMap<qint64, qint64> totals;
    QString error;
    QVERIFY2(invoiceGrossTotals(m_db, totals, &error), qPrintable(error));
    // value() yields 0 for a missing id and no row expects 0, so an invoice left out of the map
    // fails here as well.
    QCOMPARE(totals.value(id), gross);

    // The records give the same amounts line by line.
    InvoiceHeader header;
    QList<InvoiceLine> read;
    QVERIFY2(loadInvoice(m_db, id, header, read, &error), qPrintable(error));
    qint64 sum = 0;
    for (const InvoiceLine &line : read)
        sum += line.netCents() + line.vatCents();
    QCOMPARE(sum, gross);
}

void TestInvoiceRecords::grossTotalsSkipInvoicesWithoutLines()
{
    const qint64 empty = addDraft(m_db, QStringLiteral("ENTW-LEER"), m_partner);
    QMap<qint64, qint64> totals;
    QVERIFY(invoiceGrossTotals(m_db, totals));
    // An invoice without lines gets no entry at all, not an entry of 0.
    QVERIFY(!totals.contains(empty));
}

void TestInvoiceRecords::grossTotalsReportFailure()
{
    // Lacks the invoice schema, so the query fails and SQLite's message names the view it could
    // not find.
    QSqlDatabase bare = TlTest::openBootstrappedDatabase(QStringLiteral("records_bare.sqlite"));
    // A leftover entry, to show that a failed call empties the map and does not leave old totals
    // in place.
    QMap<qint64, qint64> totals{{1, 1}};
    QString error;
    QVERIFY(!invoiceGrossTotals(bare, totals, &error));
    QVERIFY(totals.isEmpty());
    QVERIFY2(error.contains(QStringLiteral("tl_invoice_amount_lines")), qPrintable(error));
}

void TestInvoiceRecords::loadDraftAndIssued()
{
    const qint64 id = addDraft(m_db, QStringLiteral("ENTW-000777"), 0);
    mustExec(
        m_db,
        QStringLiteral("UPDATE tl_invoices SET customer_street='Hauptstr. 1',customer_zip='12345',"
                       "customer_city='Musterstadt',payment_terms='14 Tage netto',notes='Zeile 1\nZeile 2',"
                       "seller_name='Holzbau Meier',seller_iban='DE02120300000000202051' WHERE id=?"),
        {id});
    addLine(m_db, id, 1, 4200, 1.5);

    InvoiceHeader header;
    QList<InvoiceLine> lines;
    QString error;
    QVERIFY2(loadInvoice(m_db, id, header, lines, &error), qPrintable(error));
    QCOMPARE(header.id, id);
    QCOMPARE(header.number, QStringLiteral("ENTW-000777"));
    QCOMPARE(header.status, QStringLiteral("Entwurf"));
    // A missing partner reads as 0 and a missing service date as an empty string.
    QCOMPARE(header.partner_id, qint64(0));
    QCOMPARE(header.service_date, QString());
    QCOMPARE(header.customer_city, QStringLiteral("Musterstadt"));
    QCOMPARE(header.payment_terms, QStringLiteral("14 Tage netto"));
    QCOMPARE(header.notes, QStringLiteral("Zeile 1\nZeile 2"));
    QCOMPARE(header.seller_name, QStringLiteral("Holzbau Meier"));
    QCOMPARE(header.seller_iban, QStringLiteral("DE02120300000000202051"));
    QCOMPARE(header.document_kind, QStringLiteral("Rechnung"));
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].quantity, 1.5);
    QCOMPARE(lines[0].unit, QStringLiteral("ST"));

    // Has to run before issue(), because the schema refuses updates to an invoice once it is
    // issued.
    mustExec(m_db,
             QStringLiteral("UPDATE tl_invoices SET service_date='2026-01-05', partner_id=? WHERE id=?"),
             {m_partner, id});
    issue(m_db, id, QStringLiteral("RE-2026-000777"));
    InvoiceHeader issued;
    QList<InvoiceLine> issuedLines;
    QVERIFY2(loadInvoice(m_db, id, issued, issuedLines, &error), qPrintable(error));
    // The field that held the draft code before now holds the invoice number.
    QCOMPARE(issued.number, QStringLiteral("RE-2026-000777"));
    QCOMPARE(issued.status, QStringLiteral("Ausgestellt"));
    QCOMPARE(issued.service_date, QStringLiteral("2026-01-05"));
    QCOMPARE(issued.partner_id, m_partner);
}

void TestInvoiceRecords::loadFinalWithDeductions()
{
    const qint64 id =
        addDraft(m_db, QStringLiteral("ENTW-FINAL"), m_partner, QStringLiteral("Schlussrechnung"));
    // Inserted out of order: the reader sorts by position.
    addLine(m_db, id, 3, 2000, 1.0, 1900, 0, QStringLiteral("v59_abschlag"));
    addLine(m_db, id, 1, 9000);
    addLine(m_db, id, 2, 1000, 1.0, 700, 0, QStringLiteral("artikelstamm"));
    InvoiceHeader header;
    QList<InvoiceLine> lines;
    QVERIFY(loadInvoice(m_db, id, header, lines, nullptr));
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0].unit_price_cents, qint64(9000));
    QCOMPARE(lines[1].unit_price_cents, qint64(1000));
    QCOMPARE(lines[1].tax_bp, 700);
    // Stored as 2000 and read as -2000: the sign comes from the source v59_abschlag, as the table
    // accepts no negative price.
    QCOMPARE(lines[2].unit_price_cents, qint64(-2000));
    QCOMPARE(lines[2].description, QStringLiteral("Leistung 3"));
    QCOMPARE(header.document_kind, QStringLiteral("Schlussrechnung"));
}

void TestInvoiceRecords::loadUnknownInvoice()
{
    InvoiceHeader header;
    // Marker value: a failed lookup must leave the caller's header as it was, unlike a failed
    // totals call, which clears its map.
    header.customer_name = QStringLiteral("unverändert");
    QList<InvoiceLine> lines;
    QString error;
    QVERIFY(!loadInvoice(m_db, 987654, header, lines, &error));
    QCOMPARE(error, QStringLiteral("Rechnung nicht gefunden: "));
    QCOMPARE(header.customer_name, QStringLiteral("unverändert"));
    QVERIFY(lines.isEmpty());
}

void TestInvoiceRecords::taxSnapshot_data()
{
    QTest::addColumn<QString>("table"); // "" = no table, "real" = the program's table, else a CREATE
    QTest::addColumn<QString>("kind");  // empty: no row
    QTest::addColumn<QString>("notice");
    // This is the return value, which is true also when there is no snapshot. False means a
    // snapshot that is invalid or cannot be read, not an ordinary invoice.
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("small");
    QTest::addColumn<QString>("error");
    // Puts no constraint on tax_kind, so a row can carry kinds other than small.
    const QString loose =
        QStringLiteral("CREATE TABLE tl_invoice_tax_snapshots_v12 (invoice_id INTEGER PRIMARY "
                       "KEY, tax_kind TEXT, tax_notice TEXT)");
    const QString broken = QStringLiteral("CREATE TABLE tl_invoice_tax_snapshots_v12 (invoice_id INTEGER)");
    const QString unknown = QStringLiteral("Unbekannter oder leerer Steuer-Snapshot.");
    QTest::newRow("no table") << ""
                              << ""
                              << "" << true << false << "";
    QTest::newRow("no row") << "real"
                            << ""
                            << "" << true << false << "";
    // The notice must come back with its outer blanks, although one made of blanks alone is
    // refused in the next row.
    QTest::newRow("small with notice") << "real"
                                       << "small"
                                       << " Gemäß § 19 UStG " << true << true << "";
    QTest::newRow("blank notice") << "real"
                                  << "small"
                                  << "  " << false << false << unknown;
    QTest::newRow("other kind") << loose << "regular"
                                << "Hinweis" << false << false << unknown;
    QTest::newRow("kind in other case") << loose << "Small"
                                        << "Hinweis" << false << false << unknown;
    QTest::newRow("unreadable table") << broken << ""
                                      << "" << false << false << "no such column";
}

void TestInvoiceRecords::taxSnapshot()
{
    QFETCH(QString, table);
    QFETCH(QString, kind);
    QFETCH(QString, notice);
    QFETCH(bool, result);
    QFETCH(bool, small);
    QFETCH(QString, error);

    QSqlDatabase db = freshDatabase(QStringLiteral("snapshot_%1").arg(++m_counter));
    const qint64 id = addDraft(db, QStringLiteral("ENTW-S"), 0);
    if (table == QLatin1String("real"))
        QVERIFY(ensureSmallBusinessSnapshotSchema(db));
    else if (!table.isEmpty())
        mustExec(db, table);
    // Only the real table gets amount_cents, so the column and its value 0 are added to the
    // statement together; for the other tables both placeholders become empty.
    if (!kind.isEmpty())
        mustExec(db,
                 QStringLiteral("INSERT INTO tl_invoice_tax_snapshots_v12(invoice_id,tax_kind,tax_notice%1) "
                                "VALUES(?,?,?%2)")
                     .arg(table == QLatin1String("real") ? QStringLiteral(",amount_cents") : QString(),
                          table == QLatin1String("real") ? QStringLiteral(",0") : QString()),
                 {id, kind, notice});

    // The start values are the opposite flag and stale text, so an output left unwritten fails the
    // comparisons. Failing calls are held to this too: flag false and notice empty.
    bool flag = !small;
    QString readNotice = QStringLiteral("alt");
    QString readError = QStringLiteral("alt");
    QCOMPARE(loadInvoiceTaxSnapshot(db, id, &flag, &readNotice, &readError), result);
    QCOMPARE(flag, small);
    QCOMPARE(readNotice, small ? notice : QString());
    if (error.isEmpty())
        QCOMPARE(readError, QString());
    else
        QVERIFY2(readError.contains(error), qPrintable(readError));
    // Outputs are optional.
    QCOMPARE(loadInvoiceTaxSnapshot(db, id), result);
}

// The class is declared in a .cpp file, so the moc output has to be included below for Q_OBJECT to
// link.
TL_TEST_MAIN(TestInvoiceRecords)
#include "tst_invoice_records.moc"
