/*
 * Checks how incoming invoices and their payments are kept in step in SQLite, and how a stored
 * receipt path becomes a usable file path. Invoices and payments are written with plain SQL, then
 * the store functions run and the tables are read back as short strings that one comparison can
 * cover. Qt Test calls init() before each test function and each data row, so m_db points at a
 * newly named database whose schema has already been created once. Tests that call the schema
 * function again are therefore exercising a later program start.
 */
#include "incoming/incoming_store.h"
#include "tests/sales/invoice_fixture.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

using InvoiceFixture::exec;
using InvoiceFixture::mustExec;

namespace {

// Receipt names count as such when they have this form. The rows below show that "rechnung.pdf"
// and "scan.pdf" in the same folder are treated differently.
const QString kUuid = QStringLiteral("0f8e2a4c-1b3d-4e5f-9a6b-7c8d9e0f1a2b");

// Inserts one invoice and returns its row id. Net and VAT stay 0 whatever gross is, so a test
// depends on gross, paid and paid_date alone. The invoice date 2024-03-01 is the fallback date
// expected by the takeover rows.
qint64 addIncoming(QSqlDatabase db, qint64 gross, int paid = 0, const QString &paidDate = QStringLiteral(""))
{
    mustExec(
        db,
        QStringLiteral("INSERT INTO tl_incoming_invoices(supplier_name,invoice_number,invoice_date,due_date,"
                       "net_cents,vat_rate_bp,vat_cents,gross_cents,paid,paid_date) "
                       "VALUES('Holz Brandt','E-1','2024-03-01','2024-03-31',0,1900,0,?,?,?)"),
        {gross, paid, paidDate});
    // SQLite keeps the last row id per connection, so this must use the same connection, before
    // any further insert.
    return TlTest::scalar(db, QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
}

// Joins the payments of one invoice in insertion order, such as "2024-03-05 11900 note", with a
// bar between rows. An invoice without payments gives an empty string.
QString payments(QSqlDatabase db, qint64 id)
{
    QSqlQuery query(db);
    query.prepare(
        QStringLiteral("SELECT paid_on,amount_cents,note FROM tl_incoming_payments WHERE invoice_id=? "
                       "ORDER BY id"));
    query.addBindValue(id);
    query.exec();
    QStringList rows;
    while (query.next())
        rows << QStringLiteral("%1 %2 %3")
                    .arg(query.value(0).toString(), query.value(1).toString(), query.value(2).toString());
    return rows.join(QLatin1Char('|'));
}

// Gives flag and date with a blank between them. An empty or NULL date still leaves the blank, so
// an unpaid invoice without payments reads "0 ".
QString paidState(QSqlDatabase db, qint64 id)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT paid,paid_date FROM tl_incoming_invoices WHERE id=?"));
    query.addBindValue(id);
    query.exec();
    query.next();
    return query.value(0).toString() + QLatin1Char(' ') + query.value(1).toString();
}

} // namespace

class TestIncomingStore : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void takeOverOfPaidFlags_data();
    void takeOverOfPaidFlags();
    void paidFlagFollowsPayments();
    void tableRules();
    void schemaFailuresAreShown();
    void receiptsFolderBesideTheDatabase();
    void resolveReceiptPath_data();
    void resolveReceiptPath();

private:
    QSqlDatabase m_db;
    // Counts up across the whole run, because Qt Test uses one object for all test functions. This
    // gives each round its own file name.
    int m_round = 0;
};

void TestIncomingStore::init()
{
    TlTest::resetPrompts();
    m_db = TlTest::openBootstrappedDatabase(QStringLiteral("incoming_%1.sqlite").arg(++m_round));
    QVERIFY(createIncomingSchema(m_db));
}

// A date in ISO form is taken over as it is, while an empty one or "5.3.2024" is replaced by the
// invoice date 2024-03-01. A gross of 0 yields no payment, which fits the table's refusal of zero
// amounts in tableRules().
void TestIncomingStore::takeOverOfPaidFlags_data()
{
    QTest::addColumn<qint64>("gross");
    QTest::addColumn<QString>("paidDate");
    QTest::addColumn<QString>("expected");
    const QString note = QStringLiteral("Übernahme aus früherem Zahlungsstatus");
    QTest::newRow("with date") << qint64(11900) << "2024-03-05"
                               << "2024-03-05 11900 " + note;
    QTest::newRow("empty date") << qint64(11900) << ""
                                << "2024-03-01 11900 " + note;
    QTest::newRow("short date") << qint64(11900) << "5.3.2024"
                                << "2024-03-01 11900 " + note;
    QTest::newRow("zero gross") << qint64(0) << "2024-03-05"
                                << "";
}

// The invoices are added after init() has built the schema, so the second schema call finds paid
// flags without payments and has to create them.
void TestIncomingStore::takeOverOfPaidFlags()
{
    QFETCH(qint64, gross);
    QFETCH(QString, paidDate);
    QFETCH(QString, expected);
    const qint64 id = addIncoming(m_db, gross, 1, paidDate);
    // Same amount and date but not flagged as paid: a filled paid_date alone must not produce a
    // payment.
    const qint64 open = addIncoming(m_db, gross, 0, paidDate);
    QVERIFY(createIncomingSchema(m_db));
    QCOMPARE(payments(m_db, id), expected);
    QCOMPARE(payments(m_db, open), QString());
    // The next start adds nothing and leaves the flag itself alone.
    QVERIFY(createIncomingSchema(m_db));
    QCOMPARE(payments(m_db, id), expected);
    // Holds for the zero-gross row too, where the flag stays 1 although there is no payment behind
    // it.
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT paid FROM tl_incoming_invoices WHERE id=%1").arg(id))
                 .toInt(),
             1);
}

// Follows one invoice of 11900 cents through two payments and their removal. The flag is not
// changed by the inserts and deletes themselves here, so updateIncomingPaidFlag() is called after
// each change.
void TestIncomingStore::paidFlagFollowsPayments()
{
    const qint64 id = addIncoming(m_db, 11900);
    mustExec(m_db,
             QStringLiteral("INSERT INTO tl_incoming_payments(invoice_id,paid_on,amount_cents) "
                            "VALUES(?,'2024-03-20',5000)"),
             {id});
    const qint64 first = TlTest::scalar(m_db, QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
    QVERIFY(updateIncomingPaidFlag(m_db, id));
    // 5000 of 11900 is not enough for the flag, yet the date of the part payment is already
    // recorded.
    QCOMPARE(paidState(m_db, id), QStringLiteral("0 2024-03-20"));
    mustExec(m_db,
             QStringLiteral("INSERT INTO tl_incoming_payments(invoice_id,paid_on,amount_cents) "
                            "VALUES(?,'2024-03-10',6900)"),
             {id});
    const qint64 second = TlTest::scalar(m_db, QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
    QVERIFY(updateIncomingPaidFlag(m_db, id));
    // 5000 + 6900 = 11900 reaches the gross amount exactly, which counts as paid. The date is the
    // latest paid_on, 2024-03-20, and not that of the row inserted last, 2024-03-10.
    QCOMPARE(paidState(m_db, id), QStringLiteral("1 2024-03-20"));
    mustExec(m_db, QStringLiteral("DELETE FROM tl_incoming_payments WHERE id=?"), {first});
    QVERIFY(updateIncomingPaidFlag(m_db, id));
    // With 6900 left, both values are worked out afresh: the flag goes back to 0 and the date to
    // the remaining payment.
    QCOMPARE(paidState(m_db, id), QStringLiteral("0 2024-03-10"));
    mustExec(m_db, QStringLiteral("DELETE FROM tl_incoming_payments WHERE id=?"), {second});
    QVERIFY(updateIncomingPaidFlag(m_db, id));
    QCOMPARE(paidState(m_db, id), QStringLiteral("0 "));

    QString error;
    // Taking the table away forces an SQL error, to show that the failure is returned together
    // with a message.
    mustExec(m_db, QStringLiteral("ALTER TABLE tl_incoming_payments RENAME TO gone"));
    QVERIFY(!updateIncomingPaidFlag(m_db, id, &error));
    QVERIFY(!error.isEmpty());
}

void TestIncomingStore::tableRules()
{
    const qint64 id = addIncoming(m_db, 11900);
    QString error;
    QVERIFY(!exec(m_db,
                  QStringLiteral("INSERT INTO tl_incoming_payments(invoice_id,paid_on,amount_cents) "
                                 "VALUES(?,'2024-03-20',0)"),
                  {id}, &error));
    // The message must name the CHECK rule, otherwise a refusal for another reason would pass
    // unnoticed.
    QVERIFY2(error.contains(QStringLiteral("CHECK")), qPrintable(error));
    mustExec(m_db,
             QStringLiteral("INSERT INTO tl_incoming_payments(invoice_id,paid_on,amount_cents) "
                            "VALUES(?,'2024-03-20',100)"),
             {id});
    mustExec(m_db, QStringLiteral("DELETE FROM tl_incoming_invoices WHERE id=?"), {id});
    // Deleting the invoice takes its payment along. Counting the whole table is enough, since this
    // database held just that one payment.
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM tl_incoming_payments")).toInt(), 0);
    // No invoice has the id 4711, so the database itself must refuse the orphaned payment.
    QVERIFY(!exec(m_db, QStringLiteral("INSERT INTO tl_incoming_payments(invoice_id,paid_on,amount_cents) "
                                       "VALUES(4711,'2024-03-20',100)")));
}

void TestIncomingStore::schemaFailuresAreShown()
{
    // A read-only file: the first table cannot be made.
    QSqlDatabase readOnly = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("readonly"));
    // This second connection creates the file first, because SQLite cannot open a missing file in
    // read-only mode.
    QSqlDatabase fresh = TlTest::openBootstrappedDatabase(QStringLiteral("incoming_ro.sqlite"));
    readOnly.setDatabaseName(fresh.databaseName());
    // Connect options take effect when the connection is opened, so they have to be set before
    // open().
    readOnly.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    QVERIFY(readOnly.open());
    QVERIFY(!ensureIncomingSchema(nullptr, readOnly));
    QVERIFY(TlTest::wasShown(QStringLiteral("critical"), QStringLiteral("Eingangsrechnungen"),
                             QStringLiteral("Datenbanktabelle konnte nicht angelegt werden:\n")));

    // A view in place of the payments table: its index fails, later steps do not run.
    TlTest::resetPrompts();
    QSqlDatabase other = TlTest::openBootstrappedDatabase(QStringLiteral("incoming_view.sqlite"));
    mustExec(other, QStringLiteral("CREATE VIEW tl_incoming_payments AS SELECT 1 AS invoice_id"));
    QVERIFY(!ensureIncomingSchema(nullptr, other));
    const QStringList shown = TlTest::shownPrompts();
    // Exactly one prompt shows that the run stopped at the failed index and reported it once.
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().startsWith(QStringLiteral("warning|Datenbank|")), qPrintable(shown.first()));
}

void TestIncomingStore::receiptsFolderBesideTheDatabase()
{
    QCOMPARE(receiptsFolder(m_db),
             QFileInfo(m_db.databaseName()).absolutePath() + QStringLiteral("/Eingangsbelege"));
    // Never opened and without a database name, so there is no folder to derive and the
    // application data location is used instead.
    QSqlDatabase unnamed = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("unnamed"));
    QCOMPARE(receiptsFolder(unnamed), QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                                          QStringLiteral("/Eingangsbelege"));
}

void TestIncomingStore::resolveReceiptPath_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("fileInCurrentFolder");
    QTest::addColumn<QString>("expected"); // "=" for the stored value, "@" for the current folder's file

    const QString upper = kUuid + QStringLiteral(".PDF");
    const QString elsewhere = QStringLiteral("/alt/Ablage/EINGANGSBELEGE/") + upper;
    // The file is absent, yet its path in the current folder is expected: a well-formed relative
    // value is resolved without looking at the disk.
    QTest::newRow("relative") << "Eingangsbelege/" + upper << false << "@";
    QTest::newRow("relative, backslash") << "Eingangsbelege\\" + upper << false << "@";
    // From here on the refused relative values have their file in place, so the empty result comes
    // from the form of the value and not from a missing file.
    QTest::newRow("relative, sub-folder") << "Eingangsbelege/2024/" + upper << true << "";
    // Relative values need the exact spelling of the folder, while the absolute path above is
    // accepted with the folder in capitals.
    QTest::newRow("relative, other capitals") << "eingangsbelege/" + upper << true << "";
    QTest::newRow("bare name") << upper << true << "";
    QTest::newRow("relative, not a receipt name")
        << QStringLiteral("Eingangsbelege/rechnung.pdf") << true << "";
    QTest::newRow("relative, other suffix") << "Eingangsbelege/" + kUuid + ".docx" << true << "";
    QTest::newRow("empty") << QString() << false << "";
    // For an absolute path the disk decides: the file in the current folder wins, and without it
    // the stored path is returned unchanged.
    QTest::newRow("moved folder, file here") << elsewhere << true << "@";
    QTest::newRow("moved folder, file missing") << elsewhere << false << "=";
    QTest::newRow("other folder") << "/alt/Ablage/Belege/" + upper << true << "=";
    QTest::newRow("other name in receipts folder")
        << QStringLiteral("/alt/Eingangsbelege/scan.pdf") << true << "=";
    QTest::newRow("windows path, file here") << "C:\\Users\\kranz\\Eingangsbelege\\" + upper << true << "@";
    QTest::newRow("windows path, file missing")
        << "C:\\Users\\kranz\\Eingangsbelege\\" + upper << false << "=";
}

void TestIncomingStore::resolveReceiptPath()
{
    QFETCH(QString, stored);
    QFETCH(bool, fileInCurrentFolder);
    QFETCH(QString, expected);
    const QString folder = receiptsFolder(m_db);
    QDir().mkpath(folder);
    // Cuts after the last separator of either kind. In "Eingangsbelege\x.PDF" the slash gives -1
    // and the backslash 14, so the name starts at 15. With no separator, -1 + 1 = 0 keeps the
    // whole value.
    const QString name =
        stored.mid(std::max(stored.lastIndexOf(QLatin1Char('/')), stored.lastIndexOf('\\')) + 1);
    const QString here = QDir(folder).filePath(name);
    // An empty name would make the path the folder itself, so no file is created or removed for
    // it.
    if (fileInCurrentFolder && !name.isEmpty()) {
        QFile file(here);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString want = expected == QStringLiteral("@")   ? here
                         : expected == QStringLiteral("=") ? stored
                                                           : expected;
    // The leading :: is needed because the test method has the same name and would hide the
    // function under test.
    QCOMPARE(::resolveReceiptPath(m_db, stored), want);
    // Several rows use the same file name, and a leftover could make a row that expects it missing
    // find it.
    if (!name.isEmpty())
        QFile::remove(here);
}

TL_TEST_MAIN(TestIncomingStore)
#include "tst_incoming_store.moc"
