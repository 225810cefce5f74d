/*
 * Runs masterdata calls against a table that has the right name but lacks the columns their SQL
 * needs, and checks the error text that comes back. Each data row pairs a CREATE TABLE statement
 * with a callable; the test body opens a database, puts the crippled table in place, runs the
 * callable and inspects the message. All callables share one signature, so a further statement is
 * covered by adding a row.
 */
#include "masterdata/bank_accounts.h"
#include "masterdata/tax_periods.h"
#include "masterdata/tax_status.h"
#include "tests/support/test_env.h"

#include <QSqlQuery>

#include <functional>

// A statement that cannot be prepared must report the driver's reason, not a parameter mismatch.
class TestPrepareErrors : public QObject
{
    Q_OBJECT
private slots:
    void driverTextReachesTheCaller_data();
    void driverTextReachesTheCaller();
};

using Call = std::function<bool(QSqlDatabase, QString *)>;
// Lets a std::function travel through a QTest data column; addColumn and QFETCH need the metatype.
Q_DECLARE_METATYPE(Call)

void TestPrepareErrors::driverTextReachesTheCaller_data()
{
    QTest::addColumn<QString>("brokenTable");
    QTest::addColumn<Call>("call");
    const QString taxTable =
        QStringLiteral("CREATE TABLE tl_company_tax_periods_v11(id INTEGER PRIMARY KEY)");
    const QString bankTable = QStringLiteral("CREATE TABLE tl_company_bank_accounts(id INTEGER PRIMARY KEY)");
    QTest::newRow("tax kind") << taxTable << Call([](QSqlDatabase db, QString *error) {
        QString kind;
        return companyTaxKindAt(db, QDate(2026, 1, 1), &kind, error);
    });
    QTest::newRow("tax period") << taxTable << Call([](QSqlDatabase db, QString *error) {
        return addTaxPeriod(db, {QDate(2026, 1, 1), QDate(), QStringLiteral("small")}, error);
    });
    QTest::newRow("bank account read") << bankTable << Call([](QSqlDatabase db, QString *error) {
        BankAccount account;
        return loadBankAccount(db, 1, &account, error);
    });
    QTest::newRow("bank account save") << bankTable << Call([](QSqlDatabase db, QString *error) {
        BankAccount account;
        account.bankName = QStringLiteral("Sparkasse");
        account.iban = QStringLiteral("DE02120300000000202051");
        return saveBankAccount(db, account, nullptr, error);
    });
    QTest::newRow("bank account delete") << bankTable << Call([](QSqlDatabase db, QString *error) {
        // The table has no is_default column, so the repair after the delete would fail quietly;
        // the delete itself must work or report its reason.
        QSqlQuery(db).exec(QStringLiteral("DROP TABLE tl_company_bank_accounts"));
        return deleteBankAccountRow(db, 1, error);
    });
    QTest::newRow("default bank account") << bankTable << Call([](QSqlDatabase db, QString *error) {
        // Folds the enum into the bool the alias expects, so any result but Switched counts as a
        // failure.
        return switchDefaultBankAccount(db, 1, error) == DefaultSwitchResult::Switched;
    });
}

void TestPrepareErrors::driverTextReachesTheCaller()
{
    QFETCH(QString, brokenTable);
    QFETCH(Call, call);
    QSqlDatabase db = TlTest::openBootstrappedDatabase(QString::fromLatin1(QTest::currentDataTag()) +
                                                       QStringLiteral(".sqlite"));
    // CREATE TABLE without IF NOT EXISTS fails on an existing table, so an earlier one has to go
    // first.
    QSqlQuery(db).exec(QStringLiteral("DROP TABLE IF EXISTS tl_company_bank_accounts"));
    QVERIFY(QSqlQuery(db).exec(brokenTable));
    QString error;
    QVERIFY(!call(db, &error));
    // SQLite words it "no such column" for reads and "has no column named" for inserts, hence two
    // patterns.
    QVERIFY2(error.contains(QStringLiteral("no such")) || error.contains(QStringLiteral("no column")),
             qPrintable(error));
    // Qt gives this text when values are bound to a statement that was never prepared, which would
    // hide the real cause.
    QVERIFY2(!error.contains(QStringLiteral("Parameter count mismatch")), qPrintable(error));
}

TL_TEST_MAIN(TestPrepareErrors)
#include "tst_prepare_errors.moc"
