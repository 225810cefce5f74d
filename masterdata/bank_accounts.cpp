/*
 * Stores the company's bank accounts and works out which bank details go on an invoice. The load,
 * save and delete functions work on one table, in which one row is meant to be the default: the
 * first account saved gets the mark, a deletion passes it on, and switchDefaultBankAccount moves
 * it within a transaction. sellerBankDetails reads the same table but starts from the profile
 * settings and lets an IBAN recorded with the invoice have the last word. Failures are reported
 * through the return value, with a text in the optional error argument.
 */
#include "masterdata/bank_accounts.h"

#include "core/db_util.h"
#include "core/settings.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Comparisons between a snapshot IBAN and the stored ones drop only space characters.
QString comparableIban(const QString &iban)
{
    QString text = iban;
    text.remove(QLatin1Char(' '));
    return text.toUpper();
}

// The first column that exists decides, even when its value is empty; later names are not tried
// then. The order of the names is therefore a ranking. Without a match the result is empty, which
// takeIfSet treats as not set.
QString firstColumnValue(const QSqlRecord &record, const QStringList &names)
{
    for (const QString &name : names) {
        const int index = record.indexOf(name);
        if (index >= 0)
            return record.value(index).toString().trimmed();
    }
    return QString();
}

// Null texts would be bound as NULL and break the NOT NULL columns.
QString boundText(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// Lets a stronger source override a weaker one field by field, without its gaps wiping out what is
// already known.
void takeIfSet(QString &target, const QString &value)
{
    if (!value.isEmpty())
        target = value;
}

} // namespace

// The form in which an IBAN is stored: no white space of any kind, tabs and line breaks included,
// and upper case, so "de12 3456" becomes "DE123456".
QString normalizedIban(const QString &iban)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    QString text = iban;
    text.remove(whiteSpace);
    return text.toUpper();
}

// Sources in rising order: profile settings, then the matching or first account row, then the
// snapshot IBAN. An empty account holder is filled at the end from the company name. With a closed
// or invalid database, the settings and the snapshot alone are used.
SellerBankDetails sellerBankDetails(QSqlDatabase db, const QString &snapshotIban)
{
    SellerBankDetails details;
    TlProfileSettings settings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"));
    details.bankName = settings.value(QStringLiteral("company/bankName")).toString().trimmed();
    details.iban = settings.value(QStringLiteral("company/iban")).toString().trimmed();
    details.bic = settings.value(QStringLiteral("company/bic")).toString().trimmed();
    details.accountHolder = settings.value(QStringLiteral("company/accountHolder")).toString().trimmed();

    const bool dbOpen = db.isValid() && db.isOpen();
    const QString wanted = comparableIban(snapshotIban);
    if (dbOpen) {
        QSqlQuery query(db);
        // SELECT * on purpose: older databases named the columns differently.
        if (query.exec(
                QStringLiteral("SELECT * FROM tl_company_bank_accounts ORDER BY is_default DESC, id ASC"))) {
            SellerBankDetails chosen;
            bool found = false;
            while (query.next()) {
                const QSqlRecord record = query.record();
                SellerBankDetails row;
                row.bankName = firstColumnValue(
                    record, {QStringLiteral("bank_name"), QStringLiteral("bankname"), QStringLiteral("bank"),
                             QStringLiteral("name"), QStringLiteral("institute")});
                row.iban = firstColumnValue(record, {QStringLiteral("iban")});
                row.bic = firstColumnValue(record, {QStringLiteral("bic"), QStringLiteral("swift")});
                row.accountHolder = firstColumnValue(
                    record,
                    {QStringLiteral("account_holder"), QStringLiteral("account_name"),
                     QStringLiteral("holder"), QStringLiteral("owner"), QStringLiteral("kontoinhaber"),
                     QStringLiteral("recipient_name"), QStringLiteral("beneficiary_name")});
                // Remembers the first row as a fallback in case no row has the wanted IBAN.
                if (!found) {
                    chosen = row;
                    found = true;
                }
                // Without a snapshot IBAN the first row is the answer and reading on is pointless.
                if (wanted.isEmpty())
                    break;
                if (comparableIban(row.iban) == wanted) {
                    chosen = row;
                    break;
                }
            }
            if (found) {
                // An empty field of the row keeps the value from the settings, so an account
                // stored without a BIC still shows the one set there.
                takeIfSet(details.bankName, chosen.bankName);
                takeIfSet(details.iban, chosen.iban);
                takeIfSet(details.bic, chosen.bic);
                takeIfSet(details.accountHolder, chosen.accountHolder);
            }
        }
    }

    const QString snapshot = snapshotIban.trimmed();
    if (!snapshot.isEmpty()) {
        // Bank name, BIC and holder only belong on the invoice when they belong to its IBAN.
        if (comparableIban(details.iban) != wanted) {
            details.bankName.clear();
            details.bic.clear();
            details.accountHolder.clear();
        }
        // Taken as recorded, with its own spacing, not in the compared form.
        details.iban = snapshot;
    }

    // Must follow the clearing above: a holder dropped there is replaced here by the company name,
    // first from the profile table, then from the settings.
    if (details.accountHolder.isEmpty() && dbOpen) {
        QSqlQuery query(db);
        if (query.exec(QStringLiteral(
                "SELECT setting_value FROM tl_company_profile WHERE setting_key='company_name'")) &&
            query.next())
            details.accountHolder = query.value(0).toString().trimmed();
    }
    if (details.accountHolder.isEmpty())
        details.accountHolder = settings.value(QStringLiteral("invoice/name")).toString().trimmed();
    return details;
}

// The list is emptied before the query, so after a failure it holds no old accounts. The order is
// that of sellerBankDetails: the first entry is the account it takes when there is no snapshot
// IBAN.
bool loadBankAccounts(QSqlDatabase db, QList<BankAccount> *accounts, QString *error)
{
    accounts->clear();
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT id, bank_name, account_holder, iban, bic, is_default "
                                   "FROM tl_company_bank_accounts ORDER BY is_default DESC,id ASC"))) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    while (query.next()) {
        BankAccount account;
        account.id = query.value(0).toInt();
        account.bankName = query.value(1).toString();
        account.accountHolder = query.value(2).toString();
        account.iban = query.value(3).toString();
        account.bic = query.value(4).toString();
        account.isDefault = query.value(5).toInt() != 0;
        accounts->append(account);
    }
    return true;
}

// False has two meanings, told apart by the error text: empty when no row has this id, filled when
// the database failed. The account is written only on success.
bool loadBankAccount(QSqlDatabase db, int id, BankAccount *account, QString *error)
{
    QSqlQuery query(db);
    if (!prepareQuery(query,
                      QStringLiteral("SELECT bank_name,account_holder,iban,bic,is_default FROM "
                                     "tl_company_bank_accounts WHERE id=?"),
                      error))
        return false;
    query.addBindValue(id);
    if (!execPrepared(query, error))
        return false;
    if (!query.next()) {
        if (error)
            error->clear();
        return false;
    }
    account->id = id;
    account->bankName = query.value(0).toString();
    account->accountHolder = query.value(1).toString();
    account->iban = query.value(2).toString();
    account->bic = query.value(3).toString();
    account->isDefault = query.value(4).toInt() != 0;
    return true;
}

// A negative id inserts, any other updates that row. IBAN and bank name are required and checked
// after trimming, so blanks alone are refused. The isDefault field of the account is ignored here;
// changing the default is left to switchDefaultBankAccount.
bool saveBankAccount(QSqlDatabase db, const BankAccount &account, int *newId, QString *error)
{
    const QString iban = normalizedIban(account.iban);
    const QString bankName = account.bankName.trimmed();
    if (iban.isEmpty() || bankName.isEmpty()) {
        if (error)
            *error = QStringLiteral("Bitte Banknamen und IBAN eingeben.");
        return false;
    }
    QSqlQuery query(db);
    // The CASE makes the very first account the default: with 0 rows in the table it yields 1,
    // otherwise 0. The update does not name is_default, so editing an account keeps its mark.
    const QString statement =
        account.id < 0
            ? QStringLiteral(
                  "INSERT INTO tl_company_bank_accounts(bank_name,account_holder,iban,bic,is_default) "
                  "VALUES(?,?,?,?,CASE WHEN (SELECT COUNT(*) FROM tl_company_bank_accounts)=0 THEN 1 ELSE 0 "
                  "END)")
            : QStringLiteral(
                  "UPDATE tl_company_bank_accounts SET bank_name=?,account_holder=?,iban=?,bic=? WHERE id=?");
    if (!prepareQuery(query, statement, error))
        return false;
    // Both statements take these four values in the same order; the update has one more
    // placeholder at its end for the id.
    query.addBindValue(bankName);
    query.addBindValue(boundText(account.accountHolder.trimmed()));
    query.addBindValue(iban);
    query.addBindValue(boundText(account.bic.trimmed().toUpper()));
    if (account.id >= 0)
        query.addBindValue(account.id);
    if (!execPrepared(query, error))
        return false;
    // An update that finds no row is no database error, so the count is what reveals that the
    // account was deleted meanwhile.
    if (account.id >= 0 && query.numRowsAffected() != 1) {
        if (error)
            *error = QStringLiteral("Die Bankverbindung ist nicht mehr vorhanden.");
        return false;
    }
    // Written only once the save has succeeded; an update hands back the id it was given.
    if (newId)
        *newId = account.id < 0 ? query.lastInsertId().toInt() : account.id;
    return true;
}

// Succeeds too when no row had this id, as the count is not checked.
bool deleteBankAccountRow(QSqlDatabase db, int id, QString *error)
{
    QSqlQuery query(db);
    if (!prepareQuery(query, QStringLiteral("DELETE FROM tl_company_bank_accounts WHERE id=?"), error))
        return false;
    query.addBindValue(id);
    if (!execPrepared(query, error))
        return false;
    // If the default was deleted, the lowest remaining id takes over: of accounts 2 (default), 3
    // and 5, deleting 2 marks 3. If another account was deleted, NOT EXISTS fails and nothing
    // changes; in an empty table MIN gives NULL, which matches no row.
    QSqlQuery repair(db);
    // Best effort: a list without a default still works, the next choice fixes it.
    repair.exec(QStringLiteral("UPDATE tl_company_bank_accounts SET is_default=1 "
                               "WHERE id=(SELECT MIN(id) FROM tl_company_bank_accounts) "
                               "AND NOT EXISTS(SELECT 1 FROM tl_company_bank_accounts WHERE is_default=1)"));
    return true;
}

// Clearing and setting belong in one transaction, because between the two statements no account is
// the default. NotStarted means that no statement was run, Failed that a later step went wrong.
DefaultSwitchResult switchDefaultBankAccount(QSqlDatabase db, int id, QString *error)
{
    TlTransaction transaction(db);
    if (!transaction.isActive()) {
        if (error)
            *error = transaction.errorText();
        return DefaultSwitchResult::NotStarted;
    }
    // Clears all rows before marking the new one; the other way round would wipe the new mark as
    // well.
    QSqlQuery clear(db);
    if (!clear.exec(QStringLiteral("UPDATE tl_company_bank_accounts SET is_default=0"))) {
        if (error)
            *error = clear.lastError().text();
        return DefaultSwitchResult::Failed;
    }
    QSqlQuery set(db);
    if (!prepareQuery(set, QStringLiteral("UPDATE tl_company_bank_accounts SET is_default=1 WHERE id=?"),
                      error))
        return DefaultSwitchResult::Failed;
    set.addBindValue(id);
    if (!execPrepared(set, error))
        return DefaultSwitchResult::Failed;
    // Without this the list would be left with no default at all.
    if (set.numRowsAffected() != 1) {
        if (error)
            *error = QStringLiteral("Die Bankverbindung ist nicht mehr vorhanden.");
        return DefaultSwitchResult::Failed;
    }
    // The switch counts as done only after the commit, so a failed commit is reported as Failed
    // although both updates went through.
    if (!transaction.commit(error))
        return DefaultSwitchResult::Failed;
    return DefaultSwitchResult::Switched;
}
