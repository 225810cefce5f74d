/*
 * Tests creating and changing business partners, mostly by filling in the real editor dialog and
 * pressing its Save button, and reads the result back from the database. Much of it concerns the
 * link between a partner and its row in the older customers table, which must share its number and
 * follow its changes. Other tests cover refused input, where the dialog must stay open on the
 * right field, and failures in mid-save, which must leave no rows behind. init() opens a new
 * database file for every test row, so tests may count whole tables.
 */
#include "core/prompt.h"
#include "masterdata/ui/partner_editor.h"
#include "sales/invoice_schema.h"
#include "sales/offer_schema.h"
#include "tests/support/test_env.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTabWidget>

#include <functional>

namespace {

using Fill = std::function<void(TlBusinessPartnerDialog &)>;

// Opens the editor as editBusinessPartner does, lets the test type, and presses "Speichern".
bool saveInDialog(QSqlDatabase db, int id, const Fill &fill, TlBusinessPartnerDialog **kept = nullptr)
{
    // A negative id means a new partner: nothing is loaded and the editor starts from the defaults
    // of BusinessPartnerData. If an existing partner cannot be loaded, the function returns before
    // a dialog exists and leaves *kept as it was, so callers set their pointer to null first.
    BusinessPartnerData data;
    if (id >= 0 && !loadBusinessPartner(db, id, &data, nullptr))
        return false;
    // Lives on the heap because it may outlast this call: with kept given, the caller owns the
    // dialog and has to delete it. Callers put it in a unique_ptr for that.
    auto *dialog = new TlBusinessPartnerDialog(db, id, id < 0, data);
    fill(*dialog);
    // The dialog is not run with exec(). The click does the whole save before it returns, so the
    // result can be read on the next line.
    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
    const bool accepted = dialog->result() == QDialog::Accepted;
    if (kept)
        *kept = dialog;
    else
        delete dialog;
    return accepted;
}

// Finds the partner just created by its highest id. On an empty table MAX gives NULL, which turns
// into 0.
int lastPartnerId(QSqlDatabase db)
{
    return TlTest::scalar(db, QStringLiteral("SELECT MAX(id) FROM business_partners")).toInt();
}

QString text(QSqlDatabase db, const QString &sql)
{
    return TlTest::scalar(db, sql).toString();
}

// A table name cannot be bound as a query value, so it is appended to the statement. Callers pass
// fixed names only.
int count(QSqlDatabase db, const QString &table)
{
    return TlTest::scalar(db, QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
}

} // namespace

class TestPartnerEditor : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void createWithOnlyName();
    void numbers_data();
    void numbers();
    void rolesChangedLater();
    void checks_data();
    void checks();
    void storedValues_data();
    void storedValues();
    void salutationFailureRollsBack();
    void statementFailureRollsBack_data();
    void statementFailureRollsBack();
    void partnerEmail_data();
    void partnerEmail();
    void forbiddenCharacters_data();
    void forbiddenCharacters();
    void countryAndVatId_data();
    void countryAndVatId();

private:
    QSqlDatabase m_db;
    // Kept so that a test can close the database and open the same file again, as
    // rolesChangedLater() does.
    QString m_file;
    int m_round = 0;
};

void TestPartnerEditor::init()
{
    m_file = QStringLiteral("editor%1.sqlite").arg(++m_round);
    m_db = TlTest::openBootstrappedDatabase(m_file);
    QVERIFY(m_db.isOpen());
    TlTest::resetPrompts();
}

// The connection name is fetched while m_db still has it, and m_db is emptied before the
// connection is closed. rolesChangedLater() also calls this itself to imitate a program exit.
void TestPartnerEditor::cleanup()
{
    const QString connection = m_db.connectionName();
    m_db = QSqlDatabase();
    TlTest::closeDatabase(connection);
}

// Types nothing but a name and checks what the untouched fields store, so a changed default in the
// editor or in the save code shows up here.
void TestPartnerEditor::createWithOnlyName()
{
    QVERIFY(saveInDialog(m_db, -1, [](TlBusinessPartnerDialog &d) {
        // A failed QCOMPARE inside a lambda leaves only the lambda. The test is marked as failed,
        // but the dialog is still saved and the code after it still runs.
        QCOMPARE(d.windowTitle(), QStringLiteral("Geschäftspartner anlegen"));
        d.nameEdit->setText(QStringLiteral("  Max Mustermann  "));
    }));
    const int id = lastPartnerId(m_db);
    QSqlQuery q(m_db);
    QVERIFY(q.exec(
        QStringLiteral("SELECT name,customer_number,supplier_number,country,electronic_scheme,payment_days,"
                       "skonto_days,skonto_bp,discount_bp,is_customer,is_supplier,active,legacy_customer_id "
                       "FROM business_partners")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("Max Mustermann"));
    // The number is the partner's own id, padded to six digits: id 1 gives "K-000001".
    QCOMPARE(q.value(1).toString(), QStringLiteral("K-%1").arg(id, 6, 10, QLatin1Char('0')));
    // A partner who is only a customer gets no supplier number.
    QCOMPARE(q.value(2).toString(), QString());
    QCOMPARE(q.value(3).toString(), QStringLiteral("DE"));
    QCOMPARE(q.value(4).toString(), QStringLiteral("EM"));
    QCOMPARE(q.value(5).toInt(), 30);
    QCOMPARE(q.value(6).toInt() + q.value(7).toInt() + q.value(8).toInt(), 0);
    QCOMPARE(q.value(9).toInt(), 1);
    QCOMPARE(q.value(10).toInt(), 0);
    QCOMPARE(q.value(11).toInt(), 1);
    // Has to be read before the next() below, which moves the query off the row.
    const qint64 legacyId = q.value(12).toLongLong();
    QVERIFY(!q.next());

    QSqlQuery c(m_db);
    QVERIFY(c.exec(QStringLiteral("SELECT id,customer_number,name FROM customers")));
    QVERIFY(c.next());
    // Saving a customer also adds a row to the older customers table. The partner points to it
    // through legacy_customer_id, and both carry the same number.
    QCOMPARE(c.value(0).toLongLong(), legacyId);
    QCOMPARE(c.value(1).toString(), QStringLiteral("K-%1").arg(id, 6, 10, QLatin1Char('0')));
    QCOMPARE(c.value(2).toString(), QStringLiteral("Max Mustermann"));
    QVERIFY(!c.next());
}

// A new number starts from the partner's own id and moves up until it is free. The setup
// statements occupy numbers beforehand, and legacyRows is the number of customers rows expected
// after the save.
void TestPartnerEditor::numbers_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<bool>("customer");
    QTest::addColumn<bool>("supplier");
    QTest::addColumn<QString>("customerNumber");
    QTest::addColumn<QString>("supplierNumber");
    QTest::addColumn<int>("legacyRows");

    // The first arg() fills both places marked %1, the id and the name. The second then fills the
    // customer number.
    const QString importCustomer = QStringLiteral(
        "INSERT INTO business_partners (id,name,customer_number,is_customer) VALUES (%1,'Import %1','%2',1)");
    QTest::newRow("customer") << QStringList() << true << false << QStringLiteral("K-000001") << QString()
                              << 1;
    // A partner who is only a supplier gets no row in customers, hence 0.
    QTest::newRow("supplier") << QStringList() << false << true << QString() << QStringLiteral("L-000001")
                              << 0;
    QTest::newRow("both roles, same digits")
        << QStringList() << true << true << QStringLiteral("K-000001") << QStringLiteral("L-000001") << 1;
    // The import has id 1 but holds K-000002. The new partner gets id 2, finds that number taken
    // and moves on to K-000003. The import was inserted directly and has no row in customers, so
    // the count is 1.
    QTest::newRow("own number held by an import")
        << QStringList{importCustomer.arg(1).arg(QStringLiteral("K-000002"))} << true << false
        << QStringLiteral("K-000003") << QString() << 1;
    // The new partner gets id 3. K-000003 and K-000004 are both held, so one step up is not enough
    // and the search has to go on to K-000005.
    QTest::newRow("run of held numbers") << QStringList{importCustomer.arg(1).arg(QStringLiteral("K-000003")),
                                                        importCustomer.arg(2).arg(QStringLiteral("K-000004"))}
                                         << true << false << QStringLiteral("K-000005") << QString() << 1;
    // Each kind of number is searched on its own: with id 2, K-000002 is free but L-000002 is
    // held, so the digits differ for once.
    QTest::newRow("supplier number held by an import")
        << QStringList{QStringLiteral(
               "INSERT INTO business_partners (id,name,supplier_number,is_customer,is_supplier) "
               "VALUES (1,'Import','L-000002',0,1)")}
        << true << true << QStringLiteral("K-000002") << QStringLiteral("L-000003") << 1;
    // The partners table is empty, so the new id is 1, but K-000001 is taken in customers. The
    // search must look there too. The old row stays unlinked next to the new one, which makes two.
    QTest::newRow("number held by an unlinked legacy customer")
        << QStringList{QStringLiteral("INSERT INTO customers (customer_number,name) VALUES ('K-000001','')")}
        << true << false << QStringLiteral("K-000002") << QString() << 2;
}

void TestPartnerEditor::numbers()
{
    QFETCH(QStringList, setup);
    QFETCH(bool, customer);
    QFETCH(bool, supplier);
    QFETCH(QString, customerNumber);
    QFETCH(QString, supplierNumber);
    QFETCH(int, legacyRows);

    for (const QString &statement : setup) {
        QSqlQuery q(m_db);
        QVERIFY2(q.exec(statement), qPrintable(statement));
    }
    BusinessPartnerData d;
    d.name = QStringLiteral("Neu");
    d.isCustomer = customer;
    d.isSupplier = supplier;
    int id = -1;
    QString error;
    // Calls the save function directly, without the dialog, and passes an empty salutation so that
    // only the numbers matter.
    QVERIFY2(writeBusinessPartner(m_db, -1, d, SalutationInput(), &id, &error), qPrintable(error));

    const QString select = QStringLiteral("SELECT %1 FROM business_partners WHERE id=%2");
    QCOMPARE(text(m_db, select.arg(QStringLiteral("customer_number")).arg(id)), customerNumber);
    QCOMPARE(text(m_db, select.arg(QStringLiteral("supplier_number")).arg(id)), supplierNumber);
    QCOMPARE(count(m_db, QStringLiteral("customers")), legacyRows);
    // Follows the link from the partner to its row in customers. A right number in a row that is
    // not linked would not pass.
    if (customer)
        QCOMPARE(
            text(m_db, QStringLiteral("SELECT c.customer_number FROM customers c JOIN business_partners b ON "
                                      "b.legacy_customer_id=c.id WHERE b.id=%1")
                           .arg(id)),
            customerNumber);

    // A number is given once: later saves keep it.
    d.name = QStringLiteral("Neu umbenannt");
    QVERIFY2(writeBusinessPartner(m_db, id, d, SalutationInput(), nullptr, &error), qPrintable(error));
    QCOMPARE(text(m_db, select.arg(QStringLiteral("customer_number")).arg(id)), customerNumber);
    QCOMPARE(text(m_db, select.arg(QStringLiteral("supplier_number")).arg(id)), supplierNumber);
    // An unchanged count shows that the second save updated the linked row and did not add
    // another.
    QCOMPARE(count(m_db, QStringLiteral("customers")), legacyRows);
}

// Takes one partner through a created customer role, an added supplier role, a dropped customer
// role and a restart. The queries need no WHERE, because this is the only partner in the database.
void TestPartnerEditor::rolesChangedLater()
{
    QVERIFY(saveInDialog(m_db, -1, [](TlBusinessPartnerDialog &d) {
        d.nameEdit->setText(QStringLiteral("Hans Huber"));
        d.cityEdit->setText(QStringLiteral("Hof"));
    }));
    const int id = lastPartnerId(m_db);
    const QString digits = QStringLiteral("%1").arg(id, 6, 10, QLatin1Char('0'));

    // The supplier role added later: the customer number stays, the supplier number has the same digits.
    QVERIFY(saveInDialog(m_db, id, [](TlBusinessPartnerDialog &d) {
        QCOMPARE(d.windowTitle(), QStringLiteral("Geschäftspartner bearbeiten"));
        QVERIFY(d.customerCheck->isChecked());
        // Only the new role is ticked. Everything else is saved back as it was loaded, the
        // customer role included.
        d.supplierCheck->setChecked(true);
    }));
    QCOMPARE(text(m_db, QStringLiteral("SELECT customer_number FROM business_partners")),
             QStringLiteral("K-") + digits);
    QCOMPARE(text(m_db, QStringLiteral("SELECT supplier_number FROM business_partners")),
             QStringLiteral("L-") + digits);
    QCOMPARE(count(m_db, QStringLiteral("customers")), 1);

    // The customer role dropped: the number stays and the legacy row still follows name and address.
    QVERIFY(saveInDialog(m_db, id, [](TlBusinessPartnerDialog &d) {
        d.customerCheck->setChecked(false);
        d.nameEdit->setText(QStringLiteral("Huber Metallbau"));
        d.streetEdit->setText(QStringLiteral("Ringstraße 3"));
        d.cityEdit->setText(QStringLiteral("Bayreuth"));
    }));
    QCOMPARE(text(m_db, QStringLiteral("SELECT customer_number FROM business_partners")),
             QStringLiteral("K-") + digits);
    QCOMPARE(count(m_db, QStringLiteral("customers")), 1);
    QSqlQuery c(m_db);
    QVERIFY(c.exec(QStringLiteral("SELECT customer_number,name,street,city FROM customers")));
    QVERIFY(c.next());
    QCOMPARE(c.value(0).toString(), QStringLiteral("K-") + digits);
    QCOMPARE(c.value(1).toString(), QStringLiteral("Huber Metallbau"));
    QCOMPARE(c.value(2).toString(), QStringLiteral("Ringstraße 3"));
    QCOMPARE(c.value(3).toString(), QStringLiteral("Bayreuth"));
    // Ends the open SELECT before cleanup() closes the connection it runs on.
    c.finish();

    // A restart copies unlinked legacy customers into the partners: the mirrored one must not come back
    // twice.
    cleanup();
    // Reopens the same file. Calling init() would count m_round up and start with an empty
    // database instead. The framework's own cleanup() later closes this second connection.
    m_db = TlTest::openBootstrappedDatabase(m_file);
    QVERIFY(m_db.isOpen());
    QCOMPARE(count(m_db, QStringLiteral("business_partners")), 1);
    QCOMPARE(count(m_db, QStringLiteral("customers")), 1);
}

// An empty title marks the rows that must be saved. The others name the warning expected in its
// place.
void TestPartnerEditor::checks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("customer");
    QTest::addColumn<bool>("supplier");
    QTest::addColumn<int>("paymentDays");
    QTest::addColumn<int>("skontoDays");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");

    QTest::newRow("blank name") << QStringLiteral("   ") << true << false << 30 << 0
                                << QStringLiteral("Eingabe")
                                << QStringLiteral("Bitte Firma oder Name eintragen.");
    QTest::newRow("no role") << QStringLiteral("Anna") << false << false << 30 << 0
                             << QStringLiteral("Eingabe")
                             << QStringLiteral("Mindestens eine Rolle auswählen.");
    // 14 days of skonto against a payment term of 10 days is refused. The next row shows that the
    // limit itself is allowed, 14 against 14.
    QTest::newRow("skonto beyond payment days")
        << QStringLiteral("Anna") << true << false << 10 << 14 << QStringLiteral("Zahlungsbedingungen")
        << QStringLiteral("Die Skontofrist darf nicht länger als das Zahlungsziel sein.");
    QTest::newRow("skonto equal to payment days")
        << QStringLiteral("Anna") << true << false << 14 << 14 << QString() << QString();
    // With 0 payment days the comparison is left out, as 14 against 0 would otherwise be refused
    // like the row above. The partner is only a supplier, so one role of either kind is enough.
    QTest::newRow("payment days 0 accept any skonto")
        << QStringLiteral("Anna") << false << true << 0 << 14 << QString() << QString();
}

void TestPartnerEditor::checks()
{
    QFETCH(QString, name);
    QFETCH(bool, customer);
    QFETCH(bool, supplier);
    QFETCH(int, paymentDays);
    QFETCH(int, skontoDays);
    QFETCH(QString, title);
    QFETCH(QString, message);

    TlBusinessPartnerDialog *dialog = nullptr;
    const bool accepted = saveInDialog(
        m_db, -1,
        [&](TlBusinessPartnerDialog &d) {
            // The dialog has to be shown, or the check further down that it is still visible after
            // a refusal could not hold.
            d.show();
            d.nameEdit->setText(name);
            d.customerCheck->setChecked(customer);
            d.supplierCheck->setChecked(supplier);
            d.paymentDaysSpin->setValue(paymentDays);
            d.skontoDaysSpin->setValue(skontoDays);
            // Starts on the second tab with the focus in the IBAN field, so the refusal has to
            // bring back the first tab and the name field by itself.
            d.tabs->setCurrentIndex(1);
            d.ibanEdit->setFocus();
        },
        &dialog);
    // The dialog was handed over by saveInDialog() and is deleted when the test function ends,
    // also when a check returns early.
    std::unique_ptr<TlBusinessPartnerDialog> owner(dialog);
    QCOMPARE(accepted, title.isEmpty());
    QCOMPARE(count(m_db, QStringLiteral("business_partners")), title.isEmpty() ? 1 : 0);
    if (title.isEmpty())
        return;
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), title, message));
    QVERIFY(dialog->isVisible());
    // Only the blank name is tested for where the dialog leads the user. The other refusals are
    // tested for their message and for the dialog staying open.
    if (name.trimmed().isEmpty()) {
        QCOMPARE(dialog->tabs->currentIndex(), 0);
        QCOMPARE(dialog->focusWidget(), dialog->nameEdit);
    }
}

// Percentages are stored as whole basis points, hundredths of a percent: 2.35 % is 235 and 100 %
// is 10000.
void TestPartnerEditor::storedValues_data()
{
    QTest::addColumn<double>("skontoPercent");
    QTest::addColumn<double>("discountPercent");
    QTest::addColumn<int>("skontoBp");
    QTest::addColumn<int>("discountBp");

    QTest::newRow("2.35 %") << 2.35 << 0.0 << 235 << 0;
    QTest::newRow("100 %") << 0.0 << 100.0 << 0 << 10000;
    QTest::newRow("smallest step") << 0.01 << 19.99 << 1 << 1999;
    // These values have no exact binary form: 1.15 * 100 comes out just below 115 and 4.35 * 100
    // just below 435. Cutting off the decimals would store 114 and 434, so the conversion has to
    // round.
    QTest::newRow("binary fraction") << 1.15 << 4.35 << 115 << 435;
}

void TestPartnerEditor::storedValues()
{
    QFETCH(double, skontoPercent);
    QFETCH(double, discountPercent);
    QFETCH(int, skontoBp);
    QFETCH(int, discountBp);

    QVERIFY(saveInDialog(m_db, -1, [&](TlBusinessPartnerDialog &d) {
        d.nameEdit->setText(QStringLiteral("Wiener Bau"));
        // The country is stored trimmed and in upper case, " at " as "AT". The e-mail address two
        // lines on loses only its outer blanks.
        d.countryEdit->setText(QStringLiteral(" at "));
        d.emailEdit->setText(QStringLiteral(" office@wienerbau.at "));
        d.skontoSpin->setValue(skontoPercent);
        d.discountSpin->setValue(discountPercent);
    }));
    const int id = lastPartnerId(m_db);
    QSqlQuery q(m_db);
    QVERIFY(q.exec(QStringLiteral("SELECT country,email,skonto_bp,discount_bp FROM business_partners")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("AT"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("office@wienerbau.at"));
    QCOMPARE(q.value(2).toInt(), skontoBp);
    QCOMPARE(q.value(3).toInt(), discountBp);

    // Reopened, the editor shows the stored basis points as percent and saving unchanged keeps them.
    QVERIFY(saveInDialog(m_db, id, [&](TlBusinessPartnerDialog &d) {
        QCOMPARE(d.skontoSpin->value(), skontoBp / 100.0);
        QCOMPARE(d.discountSpin->value(), discountBp / 100.0);
    }));
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT skonto_bp FROM business_partners")).toInt(),
             skontoBp);
    QCOMPARE(TlTest::scalar(m_db, QStringLiteral("SELECT discount_bp FROM business_partners")).toInt(),
             discountBp);
}

// "Herr" without a surname is refused only while saving, not by the input checks before it. The
// partner and customer rows must then be gone again, even though the fault lies in the salutation.
void TestPartnerEditor::salutationFailureRollsBack()
{
    TlBusinessPartnerDialog *dialog = nullptr;
    QVERIFY(!saveInDialog(
        m_db, -1,
        [](TlBusinessPartnerDialog &d) {
            d.nameEdit->setText(QStringLiteral("Max Mustermann"));
            d.salutation.salutationCombo->setCurrentIndex(1); // "Herr"
        },
        &dialog));
    std::unique_ptr<TlBusinessPartnerDialog> owner(dialog);
    QVERIFY(TlTest::wasShown(QStringLiteral("critical"), QStringLiteral("Speichern fehlgeschlagen"),
                             QStringLiteral("Bitte für 'Herr' oder 'Frau' auch den Nachnamen eintragen.")));
    QCOMPARE(count(m_db, QStringLiteral("business_partners")), 0);
    QCOMPARE(count(m_db, QStringLiteral("customers")), 0);

    // The input is still there; with the surname the same dialog saves.
    dialog->salutation.surnameEdit->setText(QStringLiteral("Mustermann"));
    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(count(m_db, QStringLiteral("business_partners")), 1);
    // One row in each table shows that the first attempt left nothing behind that the second one
    // could double.
    QCOMPARE(count(m_db, QStringLiteral("customers")), 1);
    QCOMPARE(text(m_db, QStringLiteral("SELECT anrede || '|' || nachname FROM tl_briefanrede_v42")),
             QStringLiteral("Herr|Mustermann"));
}

// Each row breaks a different step of the save by changing the database first. driverText is a
// part of the database's own message that the user must get to see.
void TestPartnerEditor::statementFailureRollsBack_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("surname");
    QTest::addColumn<QString>("driverText");

    // The legacy insert is the last statement before the commit; its failure must take the partner row
    // along.
    QTest::newRow("legacy insert refused")
        << QStringLiteral("CREATE TEMP TRIGGER refuse_legacy BEFORE INSERT ON customers "
                          "BEGIN SELECT RAISE(ABORT, 'Altkunde abgelehnt'); END")
        << QString() << QStringLiteral("Altkunde abgelehnt");
    // A statement that cannot even be prepared still reports the driver's reason.
    QTest::newRow("legacy insert cannot be prepared")
        << QStringLiteral("ALTER TABLE customers RENAME COLUMN email TO mail") << QString()
        << QStringLiteral("no column named email");
    // The table has no key on partner_id, which SQLite demands for an upsert. This row needs a
    // surname, since without one there would be no salutation to write and the statement would not
    // be reached.
    QTest::newRow("salutation upsert cannot be prepared")
        << QStringLiteral("CREATE TABLE tl_briefanrede_v42 (partner_id INTEGER, anrede TEXT, nachname TEXT)")
        << QStringLiteral("Muster") << QStringLiteral("ON CONFLICT");
}

void TestPartnerEditor::statementFailureRollsBack()
{
    QFETCH(QString, setup);
    QFETCH(QString, surname);
    QFETCH(QString, driverText);

    // Must run on the same connection the dialog uses, because a TEMP trigger is not visible to
    // others.
    QSqlQuery q(m_db);
    QVERIFY2(q.exec(setup), qPrintable(setup));
    TlBusinessPartnerDialog *dialog = nullptr;
    QVERIFY(!saveInDialog(
        m_db, -1,
        [&](TlBusinessPartnerDialog &d) {
            d.nameEdit->setText(QStringLiteral("Erika Muster"));
            // A surname without a chosen word is valid input, so it does not cause the failure by
            // itself.
            d.salutation.surnameEdit->setText(surname);
        },
        &dialog));
    std::unique_ptr<TlBusinessPartnerDialog> owner(dialog);
    QVERIFY(
        TlTest::wasShown(QStringLiteral("critical"), QStringLiteral("Speichern fehlgeschlagen"), driverText));
    QCOMPARE(count(m_db, QStringLiteral("business_partners")), 0);
    QCOMPARE(count(m_db, QStringLiteral("customers")), 0);
    // After a failed save the typed text must still be in the dialog, so the user can try again.
    QCOMPARE(dialog->nameEdit->text(), QStringLiteral("Erika Muster"));
}

// Three different gaps, a partner without an address, an invoice without a partner and an unknown
// invoice, lead to the same empty result. The caller therefore cannot tell them apart.
void TestPartnerEditor::partnerEmail_data()
{
    QTest::addColumn<qint64>("invoiceId");
    QTest::addColumn<QString>("email");
    QTest::newRow("partner with e-mail, trimmed") << qint64(1) << QStringLiteral("rechnung@muster.de");
    QTest::newRow("partner without e-mail") << qint64(2) << QString();
    QTest::newRow("invoice without partner") << qint64(3) << QString();
    QTest::newRow("no such invoice") << qint64(99) << QString();
}

void TestPartnerEditor::partnerEmail()
{
    QFETCH(qint64, invoiceId);
    QFETCH(QString, email);
    QVERIFY(ensureOfferSchema(m_db) && ensureInvoiceSchema(m_db));
    // The partners come first because the invoices refer to them by id. The address of partner 1
    // has blanks around it, which the lookup has to remove.
    const QStringList fixture = {
        QStringLiteral(
            "INSERT INTO business_partners (id,name,email) VALUES (1,'Muster',' rechnung@muster.de ')"),
        QStringLiteral("INSERT INTO business_partners (id,name) VALUES (2,'Ohne Mail')"),
        QStringLiteral(
            "INSERT INTO tl_invoices (id,partner_id,customer_name,draft_code,invoice_date,due_date) "
            "VALUES (1,1,'Muster','ENTW-1','2026-01-05','2026-02-04'),"
            "(2,2,'Ohne Mail','ENTW-2','2026-01-05','2026-02-04'),"
            "(3,NULL,'Barverkauf','ENTW-3','2026-01-05','2026-02-04')"),
    };
    for (const QString &statement : fixture) {
        QSqlQuery q(m_db);
        QVERIFY2(q.exec(statement), qPrintable(statement));
    }
    // Takes the name of the connection, not the handle, so the lookup works on the database that
    // this test has open.
    QCOMPARE(invoicePartnerEmail(m_db.connectionName(), invoiceId), email);
}

// label is the field's caption as the message quotes it, and tab is the page that holds the field.
// Both are checked only when the save is refused.
void TestPartnerEditor::forbiddenCharacters_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("label"); // empty: saved
    QTest::addColumn<int>("tab");
    QTest::newRow("vertical tab in the city")
        << "city" << QStringLiteral("Ravens") + QChar(0x0B) + QStringLiteral("burg") << "Ort" << 0;
    QTest::newRow("form feed in the name")
        << "name" << QStringLiteral("Gasthof") + QChar(0x0C) + QStringLiteral("Prater") << "Firma / Name"
        << 0;
    QTest::newRow("U+FFFF in the street") << "street" << QStringLiteral("Prater 7") + QChar(0xFFFF)
                                          << QStringLiteral("Straße / Hausnummer") << 0;
    // The IBAN field is on the second tab, so this row covers a refusal that has to lead there.
    // The other refused rows lead to the first.
    QTest::newRow("NUL in the IBAN") << "iban"
                                     << QStringLiteral("DE02") + QChar(0x00) + QStringLiteral("1203")
                                     << "IBAN" << 1;
    // Guards against a check that is too strict: umlauts and "&" are ordinary text and must be
    // saved.
    QTest::newRow("umlauts and an ampersand") << "name" << QStringLiteral("Müller & Söhne") << "" << 0;
}

void TestPartnerEditor::forbiddenCharacters()
{
    QFETCH(QString, field);
    // This local hides the text() helper for the rest of the function, so the helper cannot be
    // called here.
    QFETCH(QString, text);
    QFETCH(QString, label);
    QFETCH(int, tab);
    // Points to a field inside the dialog and is valid only as long as owner keeps the dialog
    // alive.
    QLineEdit *typed = nullptr;
    TlBusinessPartnerDialog *dialog = nullptr;
    const bool accepted = saveInDialog(
        m_db, -1,
        [&](TlBusinessPartnerDialog &d) {
            d.show();
            // Gives a valid name first, so the field under test is the only fault. In the rows
            // that test the name it is overwritten below.
            d.nameEdit->setText(QStringLiteral("Gasthof Prater"));
            const QMap<QString, QLineEdit *> edits{
                {"city", d.cityEdit}, {"name", d.nameEdit}, {"street", d.streetEdit}, {"iban", d.ibanEdit}};
            typed = edits.value(field);
            typed->setText(text); // pasted, as such characters come in
            // Opens the tab that does not hold the field: tab 0 gives 1 and tab 1 gives 0. The
            // refusal then has to switch tabs, which the check at the end relies on.
            d.tabs->setCurrentIndex(1 - tab);
        },
        &dialog);
    std::unique_ptr<TlBusinessPartnerDialog> owner(dialog);
    QCOMPARE(accepted, label.isEmpty());
    QCOMPARE(count(m_db, QStringLiteral("business_partners")), label.isEmpty() ? 1 : 0);
    if (label.isEmpty())
        return;
    QVERIFY2(
        TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Unzulässiges Zeichen"),
                         QStringLiteral("Im Feld „%1“ steht ein unzulässiges Steuerzeichen. Bitte den Text "
                                        "neu eingeben.")
                             .arg(label)),
        qPrintable(TlTest::shownPrompts().join('\n')));
    QCOMPARE(dialog->tabs->currentIndex(), tab);
    QCOMPARE(dialog->focusWidget(), typed);
}

void TestPartnerEditor::countryAndVatId_data()
{
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("stored"); // null: refused
    // The field takes country names as well as codes: " Schweiz " is trimmed and stored as "CH".
    QTest::newRow("a name") << QStringLiteral(" Schweiz ") << "CH";
    QTest::newRow("UK as people write it") << "uk"
                                           << "GB";
    // An empty text is not the same as null here: the save must succeed and store an empty
    // country. A new partner whose country is left alone gets "DE", so clearing the field has to
    // win over that default.
    QTest::newRow("empty stays empty") << ""
                                       << "";
    QTest::newRow("a city") << QStringLiteral("Zürich") << QString();
    // Two letters are not enough, the code must also be a known one.
    QTest::newRow("no code") << "XY" << QString();
}

void TestPartnerEditor::countryAndVatId()
{
    QFETCH(QString, country);
    QFETCH(QString, stored);
    TlBusinessPartnerDialog *dialog = nullptr;
    const bool accepted = saveInDialog(
        m_db, -1,
        [&](TlBusinessPartnerDialog &d) {
            d.show();
            d.nameEdit->setText(QStringLiteral("Zürcher Holz AG"));
            d.countryEdit->setText(country);
            // The VAT number is stored in upper case and without spaces. The second gap is a
            // no-break space, so removing only ordinary blanks would leave it in and "CHE123456"
            // would not match.
            d.vatIdEdit->setText(QStringLiteral("che 123\u00a0456"));
            // Leaves the tab with the country field, so a refusal has to come back to it.
            d.tabs->setCurrentIndex(1);
        },
        &dialog);
    std::unique_ptr<TlBusinessPartnerDialog> owner(dialog);
    // isNull() separates the refused rows from the one that stores an empty country, where
    // isEmpty() would mix them up.
    QCOMPARE(accepted, !stored.isNull());
    if (accepted) {
        QCOMPARE(text(m_db, QStringLiteral("SELECT country||'|'||vat_id FROM business_partners")),
                 stored + QStringLiteral("|CHE123456"));
        return;
    }
    // The message quotes what the user typed, apart from outer blanks, so a mistyped country can
    // be recognised.
    QVERIFY2(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Eingabe"),
                              QStringLiteral("Im Feld „Land (ISO)“ steht „%1“.").arg(country.trimmed())),
             qPrintable(TlTest::shownPrompts().join('\n')));
    QCOMPARE(count(m_db, QStringLiteral("business_partners")), 0);
    QCOMPARE(dialog->tabs->currentIndex(), 0);
    QCOMPARE(dialog->focusWidget(), dialog->countryEdit);
}

TL_TEST_MAIN(TestPartnerEditor)
#include "tst_partner_editor.moc"
