#pragma once

#include "masterdata/letter_salutation.h"

#include <QSqlDatabase>
#include <QString>

class QComboBox;
class QDialog;
class QFormLayout;
class QLabel;
class QLineEdit;
class QWidget;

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

void addSalutationSection(SalutationSection &section, QFormLayout *form, QDialog *dialog, QSqlDatabase db,
                          int partnerId);
void updateSalutationPreview(SalutationSection &section);
SalutationInput salutationInput(const SalutationSection &section);

bool saveLetterSalutation(const SalutationSection &section, QSqlDatabase db, int partnerId, QString *error);

// The dialog "Briefanrede" for the partner of an invoice; true when it saved.
bool editInvoiceSalutation(QWidget *parent, QSqlDatabase db, qint64 invoiceId);
void updateInvoiceSalutationPreview(QComboBox *combo, QLineEdit *surnameEdit, QLabel *previewLabel);
