/*
 * Runs the CSV partner import against a fresh database per test and checks the outcome counters,
 * the report lines and the rows written. Records are built by row() in the order of kHeader,
 * runAll() maps that header and imports every record, and the tests then query business_partners
 * and the legacy customers table. A partner who is a customer has to exist in both tables and be
 * linked, which kMirroredCustomers counts. The remaining tests cover duplicates, country names, a
 * repeated import and the rollback when a write fails halfway.
 */
#include "imports/csv_partner_import_run.h"
#include "masterdata/partner_store.h"
#include "tests/support/test_env.h"

#include <QSqlError>
#include <QSqlQuery>

using Records = QList<QStringList>;

namespace {

// row() fills its cells by position, so a change of order here has to be made there as well.
const QStringList kHeader{"Kundennummer", "Lieferantennummer",
                          "Firma",        "Vorname",
                          "Nachname",     "Straße",
                          "PLZ",          "Ort",
                          "Land",         "Typ",
                          "E-Mail"};

// One record in the column order of kHeader.
QStringList row(const QString &customerNo, const QString &supplierNo, const QString &name, const QString &zip,
                const QString &type, const QString &country = QString(), const QString &first = QString(),
                const QString &last = QString())
{
    // Street, city and e-mail are the same in each record; the tests vary only numbers, names,
    // zip, type and country. The city never tells two records apart.
    return {customerNo,
            supplierNo,
            name,
            first,
            last,
            QStringLiteral("Weg 1"),
            zip,
            QStringLiteral("Ulm"),
            country,
            type,
            QStringLiteral("post@example.de")};
}

// Imports all records in one run. The mapping comes from the same header detection that a real
// file would go through, and defaultRole applies to records whose type cell says nothing.
CsvImportOutcome runAll(QSqlDatabase db, const Records &records, int defaultRole = CsvRole::Customer)
{
    CsvPartnerMapping mapping;
    mapping.columns = autoMapCsvHeader(kHeader);
    mapping.defaultRole = defaultRole;
    QList<int> rows;
    for (int i = 0; i < records.size(); ++i)
        rows << i;
    return runCsvPartnerImport(db, records, mapping, rows);
}

// Writes a partner through the normal store, not the import, to have something in the database
// beforehand. No numbers are passed in; callers read back what was stored. The id starts at -1, so
// they test for a value above 0.
int addPartner(QSqlDatabase db, const QString &name, const QString &zip, bool customer, bool supplier)
{
    BusinessPartnerData d;
    d.name = name;
    d.zip = zip;
    d.isCustomer = customer;
    d.isSupplier = supplier;
    int id = -1;
    QString error;
    if (!writeBusinessPartner(db, -1, d, SalutationInput(), &id, &error))
        qWarning("partner not written: %s", qPrintable(error));
    return id;
}

int count(QSqlDatabase db, const QString &sql)
{
    return TlTest::scalar(db, sql).toInt();
}

// Failures are logged with statement and database message, since the calling QVERIFY would only
// show that the result was false.
bool exec(QSqlDatabase db, const QString &sql)
{
    QSqlQuery query(db);
    if (query.exec(sql))
        return true;
    qWarning("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
    return false;
}

// Imported customers whose legacy row carries the same number, name and address.
const QString kMirroredCustomers = QStringLiteral(
    "SELECT COUNT(*) FROM business_partners b JOIN customers c ON c.id=b.legacy_customer_id "
    "WHERE b.is_customer=1 AND c.customer_number=b.customer_number AND c.name=b.name AND c.street=b.street "
    "AND c.zip=b.zip AND c.city=b.city AND c.email=b.email");

} // namespace

class TestCsvImportRun : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void numbersAndRowChecks();
    void duplicatesWithinTheFile();
    void duplicatesAgainstTheDatabase();
    void countries();
    void importAgainAddsNothing();
    void rolledBackOnFailure_data();
    void rolledBackOnFailure();

private:
    QSqlDatabase m_db;
    // Counts up with each init(), so every test and every data row opens its own file:
    // run1.sqlite, run2.sqlite and so on.
    int m_round = 0;
};

void TestCsvImportRun::init()
{
    m_db = TlTest::openBootstrappedDatabase(QStringLiteral("run%1.sqlite").arg(++m_round));
    QVERIFY(m_db.isOpen());
}

// The name is saved and the member handle released first, because Qt expects no QSqlDatabase
// object to refer to a connection any more when it is removed.
void TestCsvImportRun::cleanup()
{
    const QString connection = m_db.connectionName();
    m_db = QSqlDatabase();
    TlTest::closeDatabase(connection);
}

void TestCsvImportRun::numbersAndRowChecks()
{
    // The number in each remark is the file line that the report uses, which is the index plus 2.
    const Records records{
        row("K-1", "", "Holz Lieferant", "1", "Lieferant"),     // 2: customer number becomes supplier number
        row("K-2", "L-2", "Nur Kunde", "2", "Kunde"),           // 3: supplier number dropped
        row("K-3", "", "Beide ohne L", "3", "Beides"),          // 4: invalid
        row("", "L-4", "Kunde ohne K", "4", "Kunde"),           // 5: invalid, nothing generated
        row("K-5", "", "", "5", "", "", " Anna ", " Berg "),    // 6: first and last name
        row("K-6", "", "", "6", ""),                            // 7: no name
        row("K-7", "L-7", "Beide", "7", "Kunde und Lieferant"), // 8: both numbers kept
        row("K-8", "", "Kurz", "8", ""),                        // 9: default role
    };
    const CsvImportOutcome outcome = runAll(m_db, records);
    QCOMPARE(outcome.stage, CsvImportOutcome::Done);
    QCOMPARE(outcome.error, QString());
    QCOMPARE(outcome.imported, 5);
    QCOMPARE(outcome.duplicates, 0);
    QCOMPARE(outcome.invalid, 3);
    QCOMPARE(outcome.supplierNumbersTakenOver, 1);
    QCOMPARE(outcome.report,
             (QStringList{"CSV-Zeile 2: Lieferantennummer aus Kundennummer übernommen (K-1).",
                          "CSV-Zeile 4: Lieferantennummer fehlt. Bitte eine Spalte zuordnen.",
                          "CSV-Zeile 5: Kundennummer fehlt.", "CSV-Zeile 7: Name / Firma fehlt."}));
    QCOMPARE(csvImportSummary(outcome),
             QStringLiteral("Übernommen: 5\nDuplikate übersprungen: 0\nUngültige Datensätze: 3\n"
                            "Lieferantennummer aus Kundennummer übernommen: 1"));

    // Ordering by id gives the order of insertion, which is the order of the file.
    QSqlQuery q(m_db);
    QVERIFY(q.exec(QStringLiteral("SELECT name,customer_number,supplier_number,is_customer,is_supplier,"
                                  "legacy_customer_id IS NOT NULL FROM business_partners ORDER BY id")));
    QStringList rows;
    while (q.next())
        rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                            q.value(3).toString(), q.value(4).toString(), q.value(5).toString()}
                    .join(QLatin1Char('|'));
    // The fields are name, customer number, supplier number, customer flag, supplier flag and
    // legacy link. "Holz Lieferant||K-1|0|1|0" is thus a supplier without customer number, whose
    // K-1 moved to the supplier side and who has no legacy row.
    QCOMPARE(rows, (QStringList{"Holz Lieferant||K-1|0|1|0", "Nur Kunde|K-2||1|0|1", "Anna Berg|K-5||1|0|1",
                                "Beide|K-7|L-7|1|1|1", "Kurz|K-8||1|0|1"}));
    // Every imported customer is mirrored into the legacy table and linked, and only those.
    QCOMPARE(count(m_db, kMirroredCustomers), 4);
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM customers")), 4);
    // Columns the import does not fill keep their defaults; empty values are texts, not NULL.
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM business_partners WHERE payment_days=30 AND "
                                        "electronic_scheme='EM' AND phone='' AND vat_id='' AND country='DE' "
                                        "AND active=1")),
             5);
}

void TestCsvImportRun::duplicatesWithinTheFile()
{
    const Records records{
        row("K-1", "", "Maler Klein", "10115", "Kunde"),
        row("K-2", "", "  maler KLEIN ", " 10115 ", "Kunde"), // same name and zip
        row("k-1", "", "Maler Groß", "10117", "Kunde"),       // same number, other case
        row("", "L-1", "Holz AG", "1", "Lieferant"),
        row("K-1", "l-1", "MALER klein", "10115", "Beides"), // all three reasons
        row("K-9", "", "Maler Klein", "20095", "Kunde"),     // same name, other zip
    };
    const CsvImportOutcome outcome = runAll(m_db, records);
    QCOMPARE(outcome.stage, CsvImportOutcome::Done);
    QCOMPARE(outcome.imported, 3);
    QCOMPARE(outcome.duplicates, 3);
    // A record that collides in several ways gives one line and counts once, with the reasons in
    // the order name, customer number, supplier number.
    QCOMPARE(outcome.report,
             (QStringList{"CSV-Zeile 3: übersprungen, Name und PLZ bereits vorhanden",
                          "CSV-Zeile 4: übersprungen, Kundennummer bereits vorhanden",
                          "CSV-Zeile 6: übersprungen, Name und PLZ bereits vorhanden; Kundennummer bereits "
                          "vorhanden; Lieferantennummer bereits vorhanden"}));
    // Every record falls into exactly one of the three counters, here 3 + 3 + 0 = 6.
    QCOMPARE(outcome.imported + outcome.duplicates + outcome.invalid, int(records.size()));
}

void TestCsvImportRun::duplicatesAgainstTheDatabase()
{
    const int both = addPartner(m_db, QStringLiteral("Clara Christ"), QStringLiteral("20095"), true, true);
    const int inactive = addPartner(m_db, QStringLiteral("Dora Dach"), QStringLiteral("50667"), true, false);
    QVERIFY(both > 0 && inactive > 0);
    QVERIFY(exec(m_db, QStringLiteral("UPDATE business_partners SET active=0 WHERE id=%1").arg(inactive)));
    // The numbers are read back because the store assigned them; the test does not depend on their
    // format.
    const QString customerNo =
        TlTest::scalar(m_db,
                       QStringLiteral("SELECT customer_number FROM business_partners WHERE id=%1").arg(both))
            .toString();
    const QString supplierNo =
        TlTest::scalar(m_db,
                       QStringLiteral("SELECT supplier_number FROM business_partners WHERE id=%1").arg(both))
            .toString();
    // A legacy customer that no partner is linked to still holds its unique number.
    QVERIFY(exec(m_db,
                 QStringLiteral("INSERT INTO customers (customer_number,name) VALUES ('ALT-7','Altkunde')")));
    // Counted after the set-up, so the difference at the end comes from the import alone.
    const int partnersBefore = count(m_db, QStringLiteral("SELECT COUNT(*) FROM business_partners"));

    const Records records{
        row(customerNo.toLower(), supplierNo, "clara christ", "20095", "Beides"),
        row("N-1", "", "Dora Dach", "50667", "Kunde"),
        row("alt-7", "", "Neu mit altem Legacy", "1", "Kunde"),
        row("N-2", "", "Clara Christ", "80331", "Kunde"),
    };
    const CsvImportOutcome outcome = runAll(m_db, records);
    QCOMPARE(outcome.stage, CsvImportOutcome::Done);
    QCOMPARE(outcome.error, QString());
    QCOMPARE(outcome.report,
             (QStringList{"CSV-Zeile 2: übersprungen, Name und PLZ bereits vorhanden; Kundennummer bereits "
                          "vorhanden; Lieferantennummer bereits vorhanden",
                          "CSV-Zeile 3: übersprungen, Name und PLZ bereits vorhanden",
                          "CSV-Zeile 4: übersprungen, Kundennummer bereits vorhanden"}));
    QCOMPARE(outcome.imported, 1);
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM business_partners")), partnersBefore + 1);
    QCOMPARE(
        count(m_db, QStringLiteral("SELECT COUNT(*) FROM business_partners WHERE name='Clara Christ' AND "
                                   "zip='80331' AND customer_number='N-2'")),
        1);
}

void TestCsvImportRun::countries()
{
    // Names, foreign spellings and lower-case codes are all turned into two-letter codes. An empty
    // cell means DE without a note, while the unknown XX also becomes DE but is reported.
    const Records records{
        row("K-1", "", "Paris SARL", "75001", "Kunde", "Frankreich"),
        row("K-2", "", "Garbage Ltd", "1", "Kunde", "XX"),
        row("K-3", "", "Roma Srl", "00100", "Kunde", " Italia "),
        row("K-4", "", "Leer", "2", "Kunde", ""),
        row("K-5", "", "Wien", "1010", "Kunde", "at"),
        row("", "", "Ungültig", "3", "Kunde", "Mond"), // not written, nothing to say
    };
    const CsvImportOutcome outcome = runAll(m_db, records);
    QCOMPARE(outcome.stage, CsvImportOutcome::Done);
    QCOMPARE(outcome.report, (QStringList{"CSV-Zeile 3: Land 'XX' nicht erkannt, DE angenommen.",
                                          "CSV-Zeile 7: Kundennummer fehlt."}));
    QSqlQuery q(m_db);
    QVERIFY(q.exec(QStringLiteral("SELECT country FROM business_partners ORDER BY id")));
    QStringList codes;
    while (q.next())
        codes << q.value(0).toString();
    // Five codes for six records, because the invalid one left no row.
    QCOMPARE(codes, (QStringList{"FR", "DE", "IT", "DE", "AT"}));
}

void TestCsvImportRun::importAgainAddsNothing()
{
    Records records;
    // The types rotate with i % 3: 17 suppliers, 17 customers and 16 partners who are both. Both
    // numbers are always given, so no record is invalid, and names, numbers and zips all differ,
    // so none is a duplicate in the first run.
    for (int i = 0; i < 50; ++i)
        records << row(QStringLiteral("K-%1").arg(i), QStringLiteral("L-%1").arg(i),
                       QStringLiteral("Partner %1").arg(i), QStringLiteral("%1").arg(10000 + i),
                       i % 3 == 0   ? QStringLiteral("Lieferant")
                       : i % 3 == 1 ? QStringLiteral("Kunde")
                                    : QStringLiteral("Beides"));
    QCOMPARE(runAll(m_db, records).imported, 50);
    // Only customers and those who are both have legacy rows, 17 + 16 = 33. The second run must
    // not add to them.
    const int legacyRows = count(m_db, QStringLiteral("SELECT COUNT(*) FROM customers"));
    const CsvImportOutcome again = runAll(m_db, records);
    QCOMPARE(again.stage, CsvImportOutcome::Done);
    QCOMPARE(again.imported, 0);
    QCOMPARE(again.duplicates, 50);
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM business_partners")), 50);
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM customers")), legacyRows);
    // Every legacy row still matches its linked partner, so the repeated run neither changed nor
    // unlinked one.
    QCOMPARE(count(m_db, kMirroredCustomers), legacyRows);
}

void TestCsvImportRun::rolledBackOnFailure_data()
{
    // Each trigger breaks a different one of the three writes for a customer: the partner row, its
    // legacy row and the link between them. In SQLite RAISE(ABORT) undoes only the failing
    // statement and leaves the transaction open, so the earlier records vanish only if the import
    // rolls back itself.
    QTest::addColumn<QString>("trigger");
    QTest::newRow("partner insert") << QStringLiteral(
        "CREATE TRIGGER t_fail BEFORE INSERT ON business_partners WHEN NEW.name='Kaputt' "
        "BEGIN SELECT RAISE(ABORT,'Zeile kaputt'); END");
    QTest::newRow("legacy insert") << QStringLiteral(
        "CREATE TRIGGER t_fail BEFORE INSERT ON customers WHEN NEW.name='Kaputt' "
        "BEGIN SELECT RAISE(ABORT,'Zeile kaputt'); END");
    QTest::newRow("link update") << QStringLiteral(
        "CREATE TRIGGER t_fail BEFORE UPDATE OF legacy_customer_id ON business_partners "
        "WHEN NEW.name='Kaputt' BEGIN SELECT RAISE(ABORT,'Zeile kaputt'); END");
}

void TestCsvImportRun::rolledBackOnFailure()
{
    QFETCH(QString, trigger);
    // A partner from before the import, with its legacy row, shows that the rollback removes the
    // import's rows and nothing older. Both counts below therefore expect 1.
    QVERIFY(addPartner(m_db, QStringLiteral("Bestand"), QString(), true, false) > 0);
    QVERIFY(exec(m_db, trigger));
    // "Kaputt" stands third, so two records have been written before the failure and one is still
    // to come.
    const Records records{row("K-1", "", "Erst", "1", "Kunde"), row("K-2", "", "Zweit", "2", "Kunde"),
                          row("K-3", "", "Kaputt", "3", "Kunde"), row("K-4", "", "Danach", "4", "Kunde")};
    const CsvImportOutcome outcome = runAll(m_db, records);
    QCOMPARE(outcome.stage, CsvImportOutcome::Aborted);
    QVERIFY2(outcome.error.contains(QStringLiteral("Zeile kaputt")), qPrintable(outcome.error));
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM business_partners")), 1);
    QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM customers")), 1);
    // The connection is usable again: no transaction was left open.
    QVERIFY(exec(m_db, QStringLiteral("DROP TRIGGER t_fail")));
    // Had "Erst" or "Zweit" survived the rollback, they would be skipped as duplicates here and
    // fewer than four would be imported.
    QCOMPARE(runAll(m_db, records).imported, 4);
}

TL_TEST_MAIN(TestCsvImportRun)
#include "tst_csv_import_run.moc"
