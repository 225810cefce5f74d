#pragma once

#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QWidget>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QTableWidget;

// Company profile on the settings page: master data, tax identifiers, accounting defaults,
// file settings, bank accounts and the entry into the tax status periods.
class TlCompanySettingsWidget : public QWidget
{
public:
    TlCompanySettingsWidget(QSqlDatabase db, QWidget *parent = nullptr);
    ~TlCompanySettingsWidget() override;

    bool ensureCompanySchema();
    void loadCompanyProfile();
    bool saveCompanyProfile();
    void addSettingsField(QFormLayout *form, const QString &key, const QString &label,
                          const QString &placeholder);

    void reloadBankAccounts();
    int selectedBankAccountId() const;
    void editBankAccount(bool isNew);
    void deleteBankAccount();
    void setDefaultBankAccount();

    void openTaxPeriodsWindow();

private:
    QWidget *buildFieldTab(const QString &tab);
    QWidget *buildTaxTab();
    QWidget *buildBankTab();

    QSqlDatabase m_db;
    QMap<QString, QLineEdit *> fieldEdits;
    QTableWidget *bankTable = nullptr;
    QComboBox *defaultBankBox = nullptr;
    QLabel *statusLabel = nullptr;
};
