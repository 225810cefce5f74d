#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

// The seller's bank block printed on and exported with documents.
struct SellerBankDetails
{
    QString bankName;
    QString iban;
    QString bic;
    QString accountHolder;
};

// Resolves the bank block from the settings keys, the accounts (default first), the company profile
// and "invoice/name". snapshotIban is the IBAN of an issued invoice's seller snapshot (empty for offers).
// Never fails: whatever cannot be read stays empty.
SellerBankDetails sellerBankDetails(QSqlDatabase db, const QString &snapshotIban);

// IBAN as stored: every run of white space removed, upper case.
QString normalizedIban(const QString &iban);

struct BankAccount
{
    int id = -1;
    QString bankName;
    QString accountHolder;
    QString iban;
    QString bic;
    bool isDefault = false;
};

// All accounts, default first, then oldest first: the order every reader shares.
bool loadBankAccounts(QSqlDatabase db, QList<BankAccount> *accounts, QString *error);
bool loadBankAccount(QSqlDatabase db, int id, BankAccount *account, QString *error);

// Inserts (id < 0) or updates an account with normalised values. The first account of an empty table
// becomes the default; an update never touches the flag. An empty IBAN or bank name is refused.
bool saveBankAccount(QSqlDatabase db, const BankAccount &account, int *newId, QString *error);

// Deletes an account; when no default remains, the oldest account becomes the default.
bool deleteBankAccountRow(QSqlDatabase db, int id, QString *error);

enum class DefaultSwitchResult {
    Switched,
    NotStarted, // the transaction could not begin; nothing changed
    Failed,     // rolled back; error holds the driver's text
};

// Clears every flag and sets it on the chosen account, in one transaction.
DefaultSwitchResult switchDefaultBankAccount(QSqlDatabase db, int id, QString *error);
