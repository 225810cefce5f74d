#pragma once

// Updating a supplier's catalogue from DATANORM files in two steps: compare, then apply what was
// compared. Any change of an input after the compare locks the apply again.

#include "datanorm/dn_apply_job.h"

#include <QDialog>
#include <QSqlDatabase>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace TlDnApply0967 {

class Dialog : public QDialog
{
public:
    Dialog(QSqlDatabase db, QWidget *parent = nullptr);
    void previewDnUpdate();
    void confirmDnUpdate();

    QComboBox *supplierBox = nullptr;
    QLineEdit *articleEdit = nullptr;
    QLineEdit *discountEdit = nullptr;
    QComboBox *codePageBox = nullptr;
    QSpinBox *articleSpin = nullptr;
    QSpinBox *descriptionSpin = nullptr;
    QSpinBox *unitSpin = nullptr;
    QSpinBox *priceSpin = nullptr;
    QSpinBox *discountGroupSpin = nullptr;
    QSpinBox *priceGroupSpin = nullptr;
    QLabel *statusLabel = nullptr;
    QTableWidget *sampleTable = nullptr;
    QPushButton *previewButton = nullptr;
    QPushButton *applyButton = nullptr;

    const DnChangeOptions &options() const { return m_options; }
    QByteArray articleHash() const { return m_articleHash; }
    QByteArray discountHash() const { return m_discountHash; }

private:
    QSqlDatabase m_db;
    DnChangeOptions m_options;
    QByteArray m_articleHash;
    QByteArray m_discountHash;
};

// Builds and runs the dialog modally; a closed connection gets a warning instead.
void show(QWidget *parent, QSqlDatabase db);

} // namespace TlDnApply0967
