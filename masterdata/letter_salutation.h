#pragma once

#include <QSqlDatabase>
#include <QString>

// A partner's personal letter salutation, stored per partner in tl_briefanrede_v42.

QString letterSalutation(const QString &word, const QString &surname);

// Surname guess of the PDF road: legal-form words anywhere in the name yield none.
QString surnameFromPartnerName(const QString &name);
// Surname guess of the form road and the invoice dialog: legal-form words only as whole words.
QString guessSurnameForSalutation(const QString &name);

// The salutation line for a partner: stored values, else the surname guessed from its name.
QString partnerLetterSalutation(QSqlDatabase db, qint64 partnerId, const QString &partnerName);
// Puts the line in place of the first generic salutation that begins the text or a line.
QString replaceGenericSalutation(const QString &text, const QString &line);
// Form road: every generic salutation and the {{Briefanrede}}/{Briefanrede} placeholders become the
// personal line; without any surname the text stays as it is.
QString applyLetterSalutation(QSqlDatabase db, qint64 partnerId, const QString &customerName,
                              const QString &text);

// Reads the stored row; false when the table is missing, the read fails or there is no row.
bool readLetterSalutation(QSqlDatabase db, qint64 partnerId, QString *word, QString *surname);
// Creates the table if needed (the write paths call it right before writing).
bool ensureLetterSalutationTable(QSqlDatabase db, QString *error);

// What a save of the salutation rows writes, without widgets (also used by the demo data).
struct SalutationInput
{
    bool present = false; // false: no salutation rows, nothing to save
    QString word;
    QString surname;
    QString storedSalutation;
    QString storedSurname;
    bool rowLoaded = false;
};

// Runs inside the partner save's transaction: writes, deletes or leaves the stored row.
bool saveLetterSalutation(const SalutationInput &input, QSqlDatabase db, int partnerId, QString *error);

// The partner and the customer name of an invoice; *partnerId is 0 when it has none.
void invoiceSalutationPartner(QSqlDatabase db, qint64 invoiceId, qint64 *partnerId, QString *customerName);
// Stores a partner's salutation in its own transaction (the invoice road); false with *error set.
bool storeLetterSalutation(QSqlDatabase db, qint64 partnerId, const QString &word, const QString &surname,
                           QString *error);
