#pragma once

#include <QSqlDatabase>
#include <QString>

class QComboBox;
class QDialog;
class QFormLayout;
class QLabel;
class QLineEdit;
class QWidget;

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

// The salutation rows of the partner editor.
struct SalutationSection
{
    QComboBox *salutationCombo = nullptr;
    QLineEdit *surnameEdit = nullptr;
    QLabel *previewLabel = nullptr;
    QString storedSalutation;
    QString storedSurname;
    bool rowLoaded = false;
};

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

void addSalutationSection(SalutationSection &section, QFormLayout *form, QDialog *dialog, QSqlDatabase db,
                          int partnerId);
void updateSalutationPreview(SalutationSection &section);
SalutationInput salutationInput(const SalutationSection &section);

// Runs inside the partner save's transaction: writes, deletes or leaves the stored row.
bool saveLetterSalutation(const SalutationInput &input, QSqlDatabase db, int partnerId, QString *error);
bool saveLetterSalutation(const SalutationSection &section, QSqlDatabase db, int partnerId, QString *error);

// The dialog "Briefanrede" for the partner of an invoice; true when it saved.
bool editInvoiceSalutation(QWidget *parent, QSqlDatabase db, qint64 invoiceId);
void updateInvoiceSalutationPreview(QComboBox *combo, QLineEdit *surnameEdit, QLabel *previewLabel);
