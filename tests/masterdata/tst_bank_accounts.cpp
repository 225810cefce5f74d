/*
 * Checks the company's bank accounts from the settings page down to the table, and the lookup that
 * picks the seller's bank details. The page tests install a handler that plays the user in the
 * account dialog, call the page's methods directly, and then compare the table, the combo box, the
 * recorded prompts and the database. The lookup tests skip the page and write accounts, settings
 * keys and the company name themselves. One database connection serves the whole run, so init()
 * rebuilds the account table and clears the profile rows and settings before each test function
 * and data row.
 */
#include "core/prompt.h"
#include "core/settings.h"
#include "masterdata/bank_accounts.h"
#include "masterdata/company_schema.h"
#include "masterdata/ui/company_settings_widget.h"
#include "tests/support/test_env.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>

namespace {

// Filled by position in braces, so the order of the members matters: bank, holder, IBAN, BIC. The
// expected lists of the lookup tests use a different order.
struct AccountInput
{
    QString bank, holder, iban, bic;
};

// Finds the fields by object name, which ties these tests to the names set in the dialog.
// findChild() returns null for an unknown name, so a renamed field crashes the test here. Existing
// text is replaced, not extended.
void fill(QDialog *dialog, const AccountInput &input)
{
    dialog->findChild<QLineEdit *>(QStringLiteral("tl_bank_name"))->setText(input.bank);
    dialog->findChild<QLineEdit *>(QStringLiteral("tl_bank_holder"))->setText(input.holder);
    dialog->findChild<QLineEdit *>(QStringLiteral("tl_bank_iban"))->setText(input.iban);
    dialog->findChild<QLineEdit *>(QStringLiteral("tl_bank_bic"))->setText(input.bic);
}

// Finds the button by its visible label. click() runs the connected slots before it returns, so
// callers can read dialog->result() straight afterwards; if the input was refused, the dialog has
// not been accepted by then.
void clickSave(QDialog *dialog)
{
    for (QPushButton *button : dialog->findChildren<QPushButton *>())
        if (button->text() == QLatin1String("Speichern"))
            button->click();
}

// Answers the account dialog with the given input and "Speichern".
void answerDialogWith(const AccountInput &input)
{
    // The input is captured by value because the handler runs later, when this function has
    // already returned.
    TlPrompt::setDialogHandler([input](QDialog *dialog) {
        fill(dialog, input);
        clickSave(dialog);
        return dialog->result();
    });
}

} // namespace

class TestBankAccounts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void storedValuesAreNormalised_data();
    void storedValuesAreNormalised();
    void missingInputKeepsDialogOpen_data();
    void missingInputKeepsDialogOpen();
    void defaultFollowsFirstAccountAndDeletion();
    void editKeepsDefaultFlag();
    void vanishedAccountIsNotEdited();
    void defaultSwitchIsOneTransaction_data();
    void defaultSwitchIsOneTransaction();
    void sellerBankDetailsResolves_data();
    void sellerBankDetailsResolves();
    void sellerBankDetailsReadsOlderColumnNames();

private:
    QTableWidget *table(QWidget &page)
    {
        return page.findChild<QTableWidget *>(QStringLiteral("tl_bank_accounts_table"));
    }
    QComboBox *combo(QWidget &page)
    {
        return page.findChild<QComboBox *>(QStringLiteral("tl_default_bank_account"));
    }
    // Lists the names of all accounts flagged as default, joined by commas. Comparing with a
    // single name therefore also proves that no second account carries the flag.
    QString defaults()
    {
        QSqlQuery query(db);
        query.exec(
            QStringLiteral("SELECT bank_name FROM tl_company_bank_accounts WHERE is_default=1 ORDER BY id"));
        QStringList names;
        while (query.next())
            names << query.value(0).toString();
        return names.join(QLatin1Char(','));
    }
    // Opened once in initTestCase() and shared by all tests, so whatever a test leaves behind has
    // to be removed in init().
    QSqlDatabase db;
};

void TestBankAccounts::initTestCase()
{
    db = TlTest::openBootstrappedDatabase();
    QVERIFY(ensureCompanySchema(db, nullptr));
}

// Brings the shared database and the settings back to an empty state, whatever the previous test
// did or wherever it stopped.
void TestBankAccounts::init()
{
    TlTest::resetPrompts();
    // Left by the rows of defaultSwitchIsOneTransaction() that block changes of the default flag.
    QSqlQuery(db).exec(QStringLiteral("DROP TRIGGER IF EXISTS tl_test_refuse"));
    // Dropped instead of emptied, because one test replaces this table with one that has other
    // column names. The schema call below then creates the regular layout again.
    QSqlQuery(db).exec(QStringLiteral("DROP TABLE IF EXISTS tl_company_bank_accounts"));
    QSqlQuery(db).exec(QStringLiteral("DELETE FROM tl_company_profile"));
    QVERIFY(ensureCompanySchema(db, nullptr));
    // The lookup falls back on these keys, so values from an earlier row would show up in fields
    // expected to be empty.
    TlProfileSettings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis")).clear();
}

// IBAN and BIC are treated differently. An IBAN loses all white space, inner tabs included, and
// becomes upper case; a BIC is trimmed and put in upper case but keeps its inner blanks.
void TestBankAccounts::storedValuesAreNormalised_data()
{
    QTest::addColumn<QString>("iban");
    QTest::addColumn<QString>("bic");
    QTest::addColumn<QString>("storedIban");
    QTest::addColumn<QString>("storedBic");
    QTest::newRow("groups in lower case")
        << QStringLiteral(" de89 3704 0044 0532 0130 00 ") << QStringLiteral("  cobadeffxxx ")
        << QStringLiteral("DE89370400440532013000") << QStringLiteral("COBADEFFXXX");
    QTest::newRow("tabs and double blanks") << QStringLiteral("DE89\t3704  0044\n0532013000") << QString()
                                            << QStringLiteral("DE89370400440532013000") << QString();
    QTest::newRow("inner blanks of a BIC remain")
        << QStringLiteral("DE02120300000000202051") << QStringLiteral(" byla de m1 001 ")
        << QStringLiteral("DE02120300000000202051") << QStringLiteral("BYLA DE M1 001");
}

void TestBankAccounts::storedValuesAreNormalised()
{
    QFETCH(QString, iban);
    QFETCH(QString, bic);
    QFETCH(QString, storedIban);
    QFETCH(QString, storedBic);
    TlCompanySettingsWidget page(db);
    // Bank name and holder carry outer blanks in each row, so trimming is checked along with the
    // IBAN and BIC of the row.
    answerDialogWith({QStringLiteral("  Sparkasse Jena "), QStringLiteral(" Anna Kranz "), iban, bic});
    // true adds a new account; false edits the one marked in the table.
    page.editBankAccount(true);
    QSqlQuery query(db);
    QVERIFY(query.exec(
        QStringLiteral("SELECT bank_name, account_holder, iban, bic FROM tl_company_bank_accounts")));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("Sparkasse Jena"));
    QCOMPARE(query.value(1).toString(), QStringLiteral("Anna Kranz"));
    QCOMPARE(query.value(2).toString(), storedIban);
    QCOMPARE(query.value(3).toString(), storedBic);
    // The combo box must have been refilled after saving, and its label is built from the stored
    // IBAN, not from the typed one.
    QCOMPARE(combo(page)->currentText(), QStringLiteral("Sparkasse Jena – ") + storedIban);
}

// In each row one required field holds nothing but white space and the other is valid. The second
// row includes a tab, so blanks are not the only characters that count as empty.
void TestBankAccounts::missingInputKeepsDialogOpen_data()
{
    QTest::addColumn<QString>("bank");
    QTest::addColumn<QString>("iban");
    QTest::newRow("bank name of blanks")
        << QStringLiteral("   ") << QStringLiteral("de44 5001 0517 5407 3249 31");
    QTest::newRow("IBAN of blanks") << QStringLiteral("Volksbank") << QStringLiteral(" \t ");
}

void TestBankAccounts::missingInputKeepsDialogOpen()
{
    QFETCH(QString, bank);
    QFETCH(QString, iban);
    TlCompanySettingsWidget page(db);
    // Starts as true so that the test also fails if the handler never runs.
    bool firstAccepted = true;
    QString keptHolder;
    // Plays a user who saves twice in one dialog: first with the gap, then with the field
    // completed. Capturing by reference is fine here, as the handler runs inside editBankAccount()
    // while these variables still exist.
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        fill(dialog, {bank, QStringLiteral("Jonas Weber"), iban, QStringLiteral("genodef1")});
        clickSave(dialog);
        firstAccepted = dialog->result() == QDialog::Accepted;
        // Read between the two clicks, to show that the refusal did not clear what was already
        // typed.
        keptHolder = dialog->findChild<QLineEdit *>(QStringLiteral("tl_bank_holder"))->text();
        // The user completes the missing field in the same dialog.
        if (bank.trimmed().isEmpty())
            dialog->findChild<QLineEdit *>(QStringLiteral("tl_bank_name"))
                ->setText(QStringLiteral("Volksbank"));
        else
            dialog->findChild<QLineEdit *>(QStringLiteral("tl_bank_iban"))
                ->setText(QStringLiteral("DE44500105175407324931"));
        clickSave(dialog);
        return dialog->result();
    });
    page.editBankAccount(true);
    QVERIFY(!firstAccepted);
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Bankverbindung"),
                             QStringLiteral("Bitte Banknamen und IBAN eingeben.")));
    QCOMPARE(keptHolder, QStringLiteral("Jonas Weber"));
    // Both rows end in the same record. The first stores the typed "de44 5001 0517 5407 3249 31"
    // without blanks and in capitals, the second the IBAN that was filled in later.
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT bank_name||'|'||account_holder||'|'||iban||'|'||bic "
                                               "FROM tl_company_bank_accounts"))
                 .toString(),
             QStringLiteral("Volksbank|Jonas Weber|DE44500105175407324931|GENODEF1"));
}

// Follows the default flag through three additions and three deletions. The questions are answered
// from a queue, so an answer has to be queued before each deletion that asks.
void TestBankAccounts::defaultFollowsFirstAccountAndDeletion()
{
    TlCompanySettingsWidget page(db);
    for (const QString &name :
         {QStringLiteral("Erste"), QStringLiteral("Zweite"), QStringLiteral("Dritte")}) {
        answerDialogWith({name, QString(), QStringLiteral("DE00") + name, QString()});
        page.editBankAccount(true);
    }
    // The first account became the default without being asked for, and the two added later did
    // not take the flag over.
    QCOMPARE(defaults(), QStringLiteral("Erste"));
    QCOMPARE(table(page)->item(0, 0)->text(), QStringLiteral("Ja"));
    QCOMPARE(table(page)->item(1, 0)->text(), QString());

    // Nothing marked: no question, nothing deleted.
    TlPrompt::clearShown();
    // Row and column -1 leave the table without a current cell, which stands for nothing being
    // marked.
    table(page)->setCurrentCell(-1, -1);
    page.deleteBankAccount();
    QVERIFY(TlTest::shownPrompts().isEmpty());

    // Deleting a non-default account leaves the default; deleting the default passes it to the oldest.
    table(page)->setCurrentCell(2, 1); // "Dritte"
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    page.deleteBankAccount();
    QCOMPARE(defaults(), QStringLiteral("Erste"));
    QCOMPARE(table(page)->rowCount(), 2);
    table(page)->setCurrentCell(0, 1);
    // Answering No must leave the account in place, so the same row can be deleted with the next
    // answer.
    TlPrompt::queueAnswer(int(QMessageBox::No));
    page.deleteBankAccount();
    QCOMPARE(table(page)->rowCount(), 2);
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    page.deleteBankAccount();
    // "Erste" was the default and is gone, so the flag has moved to the account that is left. Its
    // row moves up to 0 and shows "Ja".
    QCOMPARE(defaults(), QStringLiteral("Zweite"));
    QCOMPARE(table(page)->item(0, 0)->text(), QStringLiteral("Ja"));

    table(page)->setCurrentCell(0, 1);
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    page.deleteBankAccount();
    QCOMPARE(table(page)->rowCount(), 0);
    QCOMPARE(combo(page)->count(), 0);
    // Removes the record of the questions asked so far, so that the check below sees only what
    // setDefaultBankAccount() shows. With an empty combo box it must stay silent.
    TlTest::resetPrompts();
    page.setDefaultBankAccount();
    QVERIFY(TlTest::shownPrompts().isEmpty());
}

// Covers editing through the dialog, the attempt to edit with nothing marked, and a direct call of
// saveBankAccount() that leaves fields unset.
void TestBankAccounts::editKeepsDefaultFlag()
{
    TlCompanySettingsWidget page(db);
    answerDialogWith({QStringLiteral("Erste"), QString(), QStringLiteral("DE01"), QString()});
    page.editBankAccount(true);
    answerDialogWith({QStringLiteral("Zweite"), QString(), QStringLiteral("DE02"), QString()});
    page.editBankAccount(true);

    TlTest::resetPrompts();
    table(page)->setCurrentCell(-1, -1);
    page.editBankAccount(false);
    QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Bankverbindung"),
                             QStringLiteral("Bitte zuerst eine Bankverbindung markieren.")));

    table(page)->setCurrentCell(0, 1);
    QString shownIban;
    // Reads the IBAN before changing anything, which proves that the dialog opened with the data
    // of the marked account. Only the name is changed, so the other fields go back as they were
    // loaded.
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        shownIban = dialog->findChild<QLineEdit *>(QStringLiteral("tl_bank_iban"))->text();
        dialog->findChild<QLineEdit *>(QStringLiteral("tl_bank_name"))->setText(QStringLiteral("Erste Bank"));
        clickSave(dialog);
        return dialog->result();
    });
    page.editBankAccount(false);
    QCOMPARE(shownIban, QStringLiteral("DE01"));
    // The flag survived under the new name, and the count of 2 below shows that the row was
    // updated and not added a second time.
    QCOMPARE(defaults(), QStringLiteral("Erste Bank"));
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT COUNT(*) FROM tl_company_bank_accounts")).toInt(), 2);

    // Callers outside the dialog may leave holder and BIC null.
    BankAccount bare;
    bare.bankName = QStringLiteral("Dritte");
    bare.iban = QStringLiteral("de03");
    int id = 0;
    QString error;
    QVERIFY2(saveBankAccount(db, bare, &id, &error), qPrintable(error));
    // In SQL, joining text with NULL gives NULL. If holder or BIC were stored as NULL, the result
    // would read as an empty string; "DE03" appears only when both are stored as empty text. It
    // also shows that "de03" was put in upper case outside the dialog.
    QCOMPARE(
        TlTest::scalar(db, QStringLiteral("SELECT iban||account_holder||bic FROM tl_company_bank_accounts "
                                          "WHERE id=%1")
                               .arg(id))
            .toString(),
        QStringLiteral("DE03"));
}

// The account is deleted behind the page's back, so the table still shows a row that the database
// no longer has.
void TestBankAccounts::vanishedAccountIsNotEdited()
{
    BankAccount account;
    account.bankName = QStringLiteral("Sparkasse");
    account.iban = QStringLiteral("DE11");
    // Saved before the page is built, so that the page loads it. Passing null for the id and the
    // error text is accepted.
    QVERIFY(saveBankAccount(db, account, nullptr, nullptr));
    TlCompanySettingsWidget page(db);
    table(page)->setCurrentCell(0, 1);
    QVERIFY(QSqlQuery(db).exec(QStringLiteral("DELETE FROM tl_company_bank_accounts")));

    bool dialogShown = false;
    // If the dialog did open, this handler would save "Neu", and the count at the end would reveal
    // the new row as well.
    TlPrompt::setDialogHandler([&](QDialog *dialog) {
        dialogShown = true;
        fill(dialog, {QStringLiteral("Neu"), QString(), QStringLiteral("DE22"), QString()});
        clickSave(dialog);
        return dialog->result();
    });
    page.editBankAccount(false);
    QVERIFY(!dialogShown);
    // The list must hold exactly this one entry. Nothing follows the second bar, so the warning
    // has no message text.
    QCOMPARE(TlTest::shownPrompts(), QStringList(QStringLiteral("warning|Bankverbindung|")));
    QCOMPARE(TlTest::scalar(db, QStringLiteral("SELECT COUNT(*) FROM tl_company_bank_accounts")).toInt(), 0);
}

// Switching the default means clearing the old flag and setting the new one. Each trigger blocks
// one of these updates and lets the other through, and in both cases "Erste" must still be the
// default afterwards.
void TestBankAccounts::defaultSwitchIsOneTransaction_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("expectedDefault");
    QTest::addColumn<QString>("warning");
    QTest::newRow("switch") << QString() << QStringLiteral("Zweite") << QString();
    // RAISE(ABORT) undoes the failing statement but leaves the transaction open. If the old flag
    // has already been cleared by then, it returns only when the whole transaction is rolled back.
    QTest::newRow("setting the flag fails")
        << QStringLiteral(
               "CREATE TRIGGER tl_test_refuse BEFORE UPDATE OF is_default ON tl_company_bank_accounts "
               "WHEN NEW.is_default=1 BEGIN SELECT RAISE(ABORT,'Flag gesperrt'); END")
        << QStringLiteral("Erste") << QStringLiteral("Flag gesperrt");
    QTest::newRow("clearing the flags fails")
        << QStringLiteral(
               "CREATE TRIGGER tl_test_refuse BEFORE UPDATE OF is_default ON tl_company_bank_accounts "
               "WHEN NEW.is_default=0 BEGIN SELECT RAISE(ABORT,'Zuruecksetzen gesperrt'); END")
        << QStringLiteral("Erste") << QStringLiteral("Zuruecksetzen gesperrt");
}

void TestBankAccounts::defaultSwitchIsOneTransaction()
{
    QFETCH(QString, trigger);
    QFETCH(QString, expectedDefault);
    QFETCH(QString, warning);
    TlCompanySettingsWidget page(db);
    for (const QString &name :
         {QStringLiteral("Erste"), QStringLiteral("Zweite"), QStringLiteral("Dritte")}) {
        // The IBAN is stored in capitals, so "DE" + "Zweite" appears as "DEZWEITE" in the labels
        // compared below.
        answerDialogWith({name, QString(), QStringLiteral("DE") + name, QString()});
        page.editBankAccount(true);
    }
    // Installed after the accounts exist, so that the trigger meets the switch and not the setup.
    if (!trigger.isEmpty())
        QVERIFY(QSqlQuery(db).exec(trigger));
    TlTest::resetPrompts();
    // Index 1 is "Zweite", the second account added. Selecting it changes nothing in the database
    // until setDefaultBankAccount() is called.
    combo(page)->setCurrentIndex(1);
    QCOMPARE(combo(page)->currentText(), QStringLiteral("Zweite – DEZWEITE"));
    page.setDefaultBankAccount();
    QCOMPARE(defaults(), expectedDefault);
    if (warning.isEmpty()) {
        QVERIFY(TlTest::shownPrompts().isEmpty());
        // After the switch the combo box still stands on the chosen account, and the table keeps
        // its order: "Zweite" stays in row 1 and is not moved to the top as the default.
        QCOMPARE(combo(page)->currentText(), QStringLiteral("Zweite – DEZWEITE"));
        QCOMPARE(table(page)->item(0, 1)->text(), QStringLiteral("Zweite"));
    } else {
        // The text raised by the trigger has to reach the user in the warning; on failure the
        // prompts that were shown are printed.
        QVERIFY2(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Standardkonto"), warning),
                 qPrintable(TlTest::shownPrompts().join('\n')));
    }
    // SQLite refuses ROLLBACK when no transaction is active, so this statement has to fail.
    QVERIFY(!QSqlQuery(db).exec(QStringLiteral("ROLLBACK"))); // nothing left open
}

// Sets out where each field comes from. Without a snapshot IBAN the default account comes first,
// then the settings keys; with one, the account that has this IBAN is used. The holder has two
// further sources, the company name in the profile and then invoice/name.
void TestBankAccounts::sellerBankDetailsResolves_data()
{
    // accounts: "bank|holder|iban|bic|default"; settings: "key=value"
    QTest::addColumn<QStringList>("accounts");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("companyName");
    // The IBAN handed to the lookup by its caller. An empty string means there is none.
    QTest::addColumn<QString>("snapshot");
    QTest::addColumn<QStringList>("expected"); // bank, iban, bic, holder

    const QStringList two = {QStringLiteral("Sparkasse|Kranz GmbH|DE11111111111111111111|SPKADE1|1"),
                             QStringLiteral("Volksbank|Anna Kranz|DE22222222222222222222|GENODE2|0")};
    QTest::newRow("nothing but invoice/name")
        << QStringList() << QStringList{QStringLiteral("invoice/name=  Kranz Holz  ")} << QString()
        << QString() << QStringList{QString(), QString(), QString(), QStringLiteral("Kranz Holz")};
    QTest::newRow("settings keys alone")
        << QStringList()
        << QStringList{QStringLiteral("company/bankName=Postbank"), QStringLiteral("company/iban= DE33 "),
                       QStringLiteral("company/bic=PBNKDEFF"), QStringLiteral("company/accountHolder=Kranz")}
        << QString() << QString()
        << QStringList{QStringLiteral("Postbank"), QStringLiteral("DE33"), QStringLiteral("PBNKDEFF"),
                       QStringLiteral("Kranz")};
    // The default account is the second row, so the flag decides and not the order. Its empty BIC
    // and holder are filled from the settings one by one, while its bank name beats "Postbank".
    QTest::newRow("default account wins field by field")
        << QStringList{QStringLiteral("Volksbank|Anna Kranz|DE22222222222222222222||0"),
                       QStringLiteral("Sparkasse||DE11111111111111111111||1")}
        << QStringList{QStringLiteral("company/bankName=Postbank"), QStringLiteral("company/bic=PBNKDEFF"),
                       QStringLiteral("company/accountHolder=Alt")}
        << QString() << QString()
        << QStringList{QStringLiteral("Sparkasse"), QStringLiteral("DE11111111111111111111"),
                       QStringLiteral("PBNKDEFF"), QStringLiteral("Alt")};
    // Blanks and case are ignored when comparing, so the second account is found although it is
    // not the default. The IBAN comes back as typed, merely trimmed, and not in its stored form.
    QTest::newRow("snapshot of the second account, typed with blanks")
        << two << QStringList() << QString() << QStringLiteral(" de22 2222 2222 2222 2222 22 ")
        << QStringList{QStringLiteral("Volksbank"), QStringLiteral("de22 2222 2222 2222 2222 22"),
                       QStringLiteral("GENODE2"), QStringLiteral("Anna Kranz")};
    // With an unknown IBAN the bank and BIC stay empty, because those of the default account would
    // belong to a different IBAN. Only the holder is filled, and the profile name goes before
    // invoice/name.
    QTest::newRow("snapshot matching nothing, holder from the profile")
        << two << QStringList{QStringLiteral("invoice/name=Letzter Name")}
        << QStringLiteral(" Kranz Holzbau ") << QStringLiteral("DE99999999999999999999")
        << QStringList{QString(), QStringLiteral("DE99999999999999999999"), QString(),
                       QStringLiteral("Kranz Holzbau")};
    QTest::newRow("snapshot matching nothing, holder from invoice/name")
        << two << QStringList{QStringLiteral("invoice/name=Letzter Name")} << QString()
        << QStringLiteral("DE99999999999999999999")
        << QStringList{QString(), QStringLiteral("DE99999999999999999999"), QString(),
                       QStringLiteral("Letzter Name")};
    // The settings count as an account too: "DE 33" matches "DE33", so the bank name from the
    // settings is kept.
    QTest::newRow("snapshot matching the settings IBAN keeps its bank")
        << QStringList()
        << QStringList{QStringLiteral("company/bankName=Postbank"), QStringLiteral("company/iban=DE33")}
        << QString() << QStringLiteral("DE 33")
        << QStringList{QStringLiteral("Postbank"), QStringLiteral("DE 33"), QString(), QString()};
    // The default account has no holder and there is no settings key for it, so the profile name
    // fills the gap.
    QTest::newRow("no snapshot: default account, holder from the profile")
        << QStringList{QStringLiteral("Sparkasse||DE11||1")} << QStringList()
        << QStringLiteral("Kranz Holzbau") << QString()
        << QStringList{QStringLiteral("Sparkasse"), QStringLiteral("DE11"), QString(),
                       QStringLiteral("Kranz Holzbau")};
}

void TestBankAccounts::sellerBankDetailsResolves()
{
    QFETCH(QStringList, accounts);
    QFETCH(QStringList, settings);
    QFETCH(QString, companyName);
    QFETCH(QString, snapshot);
    QFETCH(QStringList, expected);
    // Written with SQL and not through saveBankAccount(), so that a row can leave fields empty and
    // set the flag itself. split() keeps empty parts: "Sparkasse||DE11||1" still gives five
    // values, with the flag at index 4.
    for (const QString &row : accounts) {
        const QStringList v = row.split(QLatin1Char('|'));
        QSqlQuery query(db);
        query.prepare(QStringLiteral(
            "INSERT INTO tl_company_bank_accounts(bank_name,account_holder,iban,bic,is_default) "
            "VALUES(?,?,?,?,?)"));
        for (int i = 0; i < 4; ++i)
            query.addBindValue(v.at(i));
        query.addBindValue(v.at(4).toInt());
        QVERIFY(query.exec());
    }
    {
        // The enclosing block destroys this object before the lookup below reads the keys.
        TlProfileSettings store(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"));
        // The key is the part before the first equals sign and the value all that follows, blanks
        // included, as "invoice/name=  Kranz Holz  " needs them to check trimming.
        for (const QString &entry : settings)
            store.setValue(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    }
    // Without a name no row is written, so the lookup meets a missing entry and not an empty one.
    if (!companyName.isEmpty()) {
        QSqlQuery query(db);
        query.prepare(QStringLiteral("INSERT INTO tl_company_profile VALUES('company_name',?)"));
        query.addBindValue(companyName);
        QVERIFY(query.exec());
    }
    const SellerBankDetails details = sellerBankDetails(db, snapshot);
    QCOMPARE(QStringList({details.bankName, details.iban, details.bic, details.accountHolder}), expected);
}

// The lookup must also read a table whose columns are called bank, swift and kontoinhaber. The
// replaced table is left in place, and init() drops it before another test runs.
void TestBankAccounts::sellerBankDetailsReadsOlderColumnNames()
{
    QSqlQuery(db).exec(QStringLiteral("DROP TABLE tl_company_bank_accounts"));
    QVERIFY(QSqlQuery(db).exec(QStringLiteral("CREATE TABLE tl_company_bank_accounts(id INTEGER PRIMARY KEY, "
                                              "bank TEXT, iban TEXT, swift TEXT, kontoinhaber TEXT, "
                                              "is_default INTEGER)")));
    // Blanks around bank and holder show that values are trimmed on reading, even when they were
    // stored untrimmed.
    QVERIFY(QSqlQuery(db).exec(QStringLiteral("INSERT INTO tl_company_bank_accounts VALUES(1,' "
                                              "Kreissparkasse ','DE55','KSKDE1',' Ute Kranz ',1)")));
    const SellerBankDetails details = sellerBankDetails(db, QString());
    QCOMPARE(QStringList({details.bankName, details.iban, details.bic, details.accountHolder}),
             QStringList({QStringLiteral("Kreissparkasse"), QStringLiteral("DE55"), QStringLiteral("KSKDE1"),
                          QStringLiteral("Ute Kranz")}));

    // Unreadable database: only the settings keys count.
    TlProfileSettings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"))
        .setValue(QStringLiteral("company/iban"), QStringLiteral("DE77"));
    // A default-constructed QSqlDatabase is invalid, so no query can succeed on it. The IBAN comes
    // from the settings, and the empty bank name shows that nothing was taken from the account
    // still stored in the test database.
    const SellerBankDetails offline = sellerBankDetails(QSqlDatabase(), QString());
    QCOMPARE(offline.iban, QStringLiteral("DE77"));
    QVERIFY(offline.bankName.isEmpty());
}

TL_TEST_MAIN(TestBankAccounts)
#include "tst_bank_accounts.moc"
