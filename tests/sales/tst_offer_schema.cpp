/*
 * Runs ensureOfferSchema against real SQLite files and checks what it leaves behind: an older
 * offer table is upgraded without losing its row, the line table rejects bad values by itself, and
 * a failing step reports its own box title. Each case prepares a bootstrapped database, calls the
 * function and then looks at columns, catalogue entries or error texts. The data-driven tests open
 * a new file for each row, so no row sees the data of another.
 */
#include "core/db_util.h"
#include "sales/offer_schema.h"
#include "tests/sales/invoice_fixture.h"
#include "tests/support/test_env.h"

#include <QSqlQuery>

using namespace InvoiceFixture;

class TestOfferSchema : public QObject
{
    Q_OBJECT
private slots:
    void olderTableGainsTheArchiveFlag();
    void lineRules_data();
    void lineRules();
    void failuresNameTheirBox_data();
    void failuresNameTheirBox();

private:
    // Numbers the database files and is shared by both data-driven tests. In a full run lineRules
    // takes 1 to 6 and failuresNameTheirBox goes on with 7 and 8.
    int m_round = 0;
};

namespace {

// Gives a snapshot of all tables and indexes for comparing before and after. SQLite stores no SQL
// text for the indexes it creates itself for UNIQUE; without COALESCE the whole entry would become
// NULL. Sorting by name keeps the order stable.
QStringList catalogue(QSqlDatabase db)
{
    QStringList entries;
    QSqlQuery query(db);
    query.exec(
        QStringLiteral("SELECT type||' '||name||' '||COALESCE(sql,'') FROM sqlite_master ORDER BY name"));
    while (query.next())
        entries << query.value(0).toString();
    return entries;
}

} // namespace

// Starts from an offer table without the archived column and with one row in it, as an existing
// installation would have.
void TestOfferSchema::olderTableGainsTheArchiveFlag()
{
    QSqlDatabase db = TlTest::openBootstrappedDatabase(QStringLiteral("offers_older.sqlite"));
    const qint64 partner = addPartner(db, QStringLiteral("Frieda Stein"));
    mustExec(db,
             QStringLiteral("CREATE TABLE tl_offers (id INTEGER PRIMARY KEY, offer_number TEXT NOT NULL "
                            "UNIQUE, partner_id INTEGER NOT NULL, offer_date TEXT NOT NULL, valid_until "
                            "TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'Entwurf', customer_name TEXT)"));
    mustExec(
        db,
        QStringLiteral("INSERT INTO tl_offers(offer_number,partner_id,offer_date,valid_until,customer_name) "
                       "VALUES('ANG-2024-000001',?,'2024-03-01','2024-03-31','Frieda Stein')"),
        {partner});
    QString error;
    QVERIFY2(ensureOfferSchema(db, &error), qPrintable(error));
    bool ok = false;
    const QStringList columns = tableColumns(db, QStringLiteral("tl_offers"), &ok);
    QVERIFY(ok);
    // SQLite appends an added column at the end, so last place shows that the old table was
    // altered.
    QCOMPARE(columns.last(), QStringLiteral("archived"));
    // Compared as text on purpose: a NULL flag would give an empty string here, while toInt would
    // turn it into 0 and hide it.
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT archived FROM tl_offers")).toString(),
             QStringLiteral("0"));
    QVERIFY(!TlTest::scalar(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE name='tl_offers_partner'"))
                 .isNull());

    // A second start alters nothing.
    const QStringList before = catalogue(db);
    QVERIFY2(ensureOfferSchema(db, &error), qPrintable(error));
    QCOMPARE(catalogue(db), before);
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT COUNT(*) FROM tl_offers")).toInt(), 1);
}

// Each rejected row breaks a single rule and keeps the other values valid, so the message can be
// tied to that rule. Discounts are in hundredths of a percent: 10000 is 100 % and still accepted,
// 10001 is not. Position 2 is free, position 1 is taken by the line that lineRules inserts first.
void TestOfferSchema::lineRules_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<qint64>("price");
    QTest::addColumn<int>("discount");
    QTest::addColumn<int>("tax");
    QTest::addColumn<QString>("message"); // empty: accepted
    const QString check = QStringLiteral("CHECK constraint failed");
    QTest::newRow("accepted at the limits") << 2 << 0.001 << qint64(0) << 10000 << 0 << "";
    QTest::newRow("quantity 0") << 2 << 0.0 << qint64(100) << 0 << 1900 << check;
    QTest::newRow("negative price") << 2 << 1.0 << qint64(-1) << 0 << 1900 << check;
    QTest::newRow("discount above 100 %") << 2 << 1.0 << qint64(100) << 10001 << 1900 << check;
    QTest::newRow("negative rate") << 2 << 1.0 << qint64(100) << 0 << -1 << check;
    QTest::newRow("position taken")
        << 1 << 1.0 << qint64(100) << 0 << 1900
        << "UNIQUE constraint failed: tl_offer_lines.offer_id, tl_offer_lines.position";
}

// The database is new for each row, so the offer inserted here gets id 1, which the later
// statements use as a fixed value.
void TestOfferSchema::lineRules()
{
    QFETCH(int, position);
    QFETCH(double, quantity);
    QFETCH(qint64, price);
    QFETCH(int, discount);
    QFETCH(int, tax);
    QFETCH(QString, message);
    QSqlDatabase db =
        TlTest::openBootstrappedDatabase(QStringLiteral("offer_lines_%1.sqlite").arg(++m_round));
    QString error;
    QVERIFY2(ensureOfferSchema(db, &error), qPrintable(error));
    const qint64 partner = addPartner(db, QStringLiteral("Gustav Lehm"));
    mustExec(
        db,
        QStringLiteral("INSERT INTO tl_offers(offer_number,partner_id,offer_date,valid_until,customer_name) "
                       "VALUES('ANG-2026-000001',?,'2026-01-02','2026-02-01','Gustav Lehm')"),
        {partner});
    mustExec(db, QStringLiteral("INSERT INTO tl_offer_lines(offer_id,position,description,quantity,"
                                "unit_price_cents) VALUES(1,1,'Dach',1,100)"));
    // A rejected insert is an expected outcome here, so the result and the error text are kept for
    // the checks below.
    const bool accepted =
        exec(db,
             QStringLiteral("INSERT INTO tl_offer_lines(offer_id,position,description,quantity,"
                            "unit_price_cents,discount_bp,tax_bp) VALUES(1,?,'Zeile',?,?,?,?)"),
             {position, quantity, price, discount, tax}, &error);
    QCOMPARE(accepted, message.isEmpty());
    if (!accepted) {
        QVERIFY2(error.contains(message), qPrintable(error));
        return;
    }
    // The insert named neither unit nor source, so both values come from the defaults of the
    // table.
    QCOMPARE(
        TlTest::scalar(db, QStringLiteral("SELECT unit||'/'||source FROM tl_offer_lines WHERE position=2"))
            .toString(),
        QStringLiteral("ST/frei"));
    // Lines go with their offer.
    mustExec(db, QStringLiteral("DELETE FROM tl_offers WHERE id=1"));
    // The DELETE names only the offer table; the schema itself has to remove the lines at
    // positions 1 and 2.
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT COUNT(*) FROM tl_offer_lines")).toInt(), 0);
}

// Each blocker is a statement that occupies a name the setup needs, so that one particular step
// fails. The text is only a part of the expected error, as the rest of the wording comes from
// SQLite and the driver.
void TestOfferSchema::failuresNameTheirBox_data()
{
    QTest::addColumn<QString>("blocker");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // A table under the index's name makes the table step fail.
    QTest::newRow("table step") << "CREATE TABLE tl_offers_partner (x)"
                                << "Angebotsdatenbank"
                                << "tl_offers_partner";
    // Names are compared exactly, SQLite compares them without case: the ALTER meets a duplicate.
    QTest::newRow("archive step") << "CREATE TABLE tl_offers (id INTEGER PRIMARY KEY, partner_id INTEGER, "
                                     "Archived INTEGER)"
                                  << "Angebotsarchiv"
                                  << "duplicate column name";
}

// The blocker has to run before ensureOfferSchema, which must then return false and fill in both
// the error and the title. The title tells which step failed: "Angebotsdatenbank" for the tables,
// "Angebotsarchiv" for the archive column.
void TestOfferSchema::failuresNameTheirBox()
{
    QFETCH(QString, blocker);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QSqlDatabase db =
        TlTest::openBootstrappedDatabase(QStringLiteral("offers_blocked_%1.sqlite").arg(++m_round));
    mustExec(db, blocker);
    QString error;
    QString shownTitle;
    QVERIFY(!ensureOfferSchema(db, &error, &shownTitle));
    QCOMPARE(shownTitle, title);
    QVERIFY2(error.contains(text), qPrintable(error));
}

TL_TEST_MAIN(TestOfferSchema)
#include "tst_offer_schema.moc"
