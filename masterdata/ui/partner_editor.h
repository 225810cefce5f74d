#pragma once

#include "masterdata/partner_store.h"
#include "masterdata/ui/salutation_section.h"

#include <QDialog>
#include <QSqlDatabase>
#include <QString>

class MainWindow;
class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;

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
