#pragma once

#include "masterdata/letter_salutation.h"

#include <QDialog>
#include <QSqlDatabase>
#include <QString>

class MainWindow;
class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;

// The 21 editable columns of a business partner, as the editor loads and saves them.
struct BusinessPartnerData
{
    QString name;
    QString contactPerson;
    QString street;
    QString zip;
    QString city;
    QString country = QStringLiteral("DE");
    QString phone;
    QString email;
    QString website;
    QString vatId;
    QString taxNumber;
    QString electronicAddress;
    QString electronicScheme = QStringLiteral("EM");
    QString iban;
    QString bic;
    int paymentDays = 30;
    int skontoDays = 0;
    int skontoBp = 0;
    int discountBp = 0;
    bool isCustomer = true;
    bool isSupplier = false;
};

// Values as stored: trimmed, the country in upper case.
BusinessPartnerData normalizedPartnerData(const BusinessPartnerData &data);

enum class PartnerCheck { Ok, NameMissing, NoRole, SkontoTooLong };
// The checks of the editor, in their order.
PartnerCheck checkBusinessPartner(const BusinessPartnerData &data, QString *title = nullptr,
                                  QString *message = nullptr);

// "K-000042" / "L-000042": the prefix and the number padded to at least six digits.
QString partnerNumber(QChar prefix, qint64 number);

bool loadBusinessPartner(QSqlDatabase db, int id, BusinessPartnerData *data, QString *error);

// Writes a partner in one transaction: the row (insert when id < 0), its customer and supplier numbers,
// the legacy customers row and the letter salutation. On success *savedId is the partner's id.
// *errorTitle tells the caller which box fits: "Eingabe", "Datenbank" or "Speichern fehlgeschlagen".
bool writeBusinessPartner(QSqlDatabase db, int id, const BusinessPartnerData &data,
                          const SalutationInput &salutation, int *savedId, QString *error,
                          QString *errorTitle = nullptr);

// The e-mail of an invoice's partner, trimmed; empty when there is none.
QString invoicePartnerEmail(QSqlDatabase db, qint64 invoiceId);
QString invoicePartnerEmail(const QString &connectionName, qint64 invoiceId);

// The editor dialog; built by editBusinessPartner, run through the prompt seam.
class TlBusinessPartnerDialog : public QDialog
{
public:
    TlBusinessPartnerDialog(QSqlDatabase db, int partnerId, bool create, const BusinessPartnerData &data,
                            QWidget *parent = nullptr);

    BusinessPartnerData data() const;
    int partnerId() const { return m_partnerId; }

    QCheckBox *customerCheck = nullptr;
    QCheckBox *supplierCheck = nullptr;
    QTabWidget *tabs = nullptr;
    QLineEdit *nameEdit = nullptr;
    QLineEdit *contactEdit = nullptr;
    QLineEdit *streetEdit = nullptr;
    QLineEdit *zipEdit = nullptr;
    QLineEdit *cityEdit = nullptr;
    QLineEdit *countryEdit = nullptr;
    QLineEdit *phoneEdit = nullptr;
    QLineEdit *emailEdit = nullptr;
    QLineEdit *websiteEdit = nullptr;
    QLineEdit *vatIdEdit = nullptr;
    QLineEdit *taxNumberEdit = nullptr;
    QLineEdit *electronicAddressEdit = nullptr;
    QLineEdit *electronicSchemeEdit = nullptr;
    QLineEdit *ibanEdit = nullptr;
    QLineEdit *bicEdit = nullptr;
    QSpinBox *paymentDaysSpin = nullptr;
    QSpinBox *skontoDaysSpin = nullptr;
    QDoubleSpinBox *skontoSpin = nullptr;
    QDoubleSpinBox *discountSpin = nullptr;
    SalutationSection salutation;

private:
    friend void saveBusinessPartner(TlBusinessPartnerDialog *dialog);
    QSqlDatabase m_db;
    int m_partnerId = -1;
    bool m_create = true;
};

// Save handler of the editor: checks, writes and accepts; on any failure the dialog stays open.
void saveBusinessPartner(TlBusinessPartnerDialog *dialog);

// Opens the editor for a new partner or the one selected on the partner page.
void editBusinessPartner(MainWindow *window, bool create);
