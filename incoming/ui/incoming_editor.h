#pragma once

// The dialog in which one incoming invoice is recorded or changed, with the take-over of an
// XRechnung file or a ZUGFeRD PDF.

#include "incoming/incoming_save.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TlIncomingInvoicesWidget;

class TlIncomingInvoiceEditor : public QDialog
{
public:
    TlIncomingInvoiceEditor(TlIncomingInvoicesWidget *page, int invoiceId);

    // Fills the controls from the stored row; false (after the box) when it cannot be read.
    bool loadIncomingInvoice();
    void updateIncomingAmounts();
    void chooseReceiptFile();
    void takeOverZugferdPdf();
    void applyEInvoiceToForm(const IncomingEInvoiceData &data, const QString &sourcePath,
                             const QByteArray &pdfBytes);
    void saveIncomingInvoice();

    // The entry as the save takes it from the controls.
    IncomingInvoiceEntry currentEntry() const;

    TlIncomingInvoicesWidget *page;
    int invoiceId;
    QComboBox *supplierBox = nullptr;
    QLineEdit *numberEdit = nullptr;
    QDateEdit *invoiceDateEdit = nullptr;
    QDateEdit *dueDateEdit = nullptr;
    QDoubleSpinBox *netSpin = nullptr;
    QComboBox *rateBox = nullptr;
    QLabel *vatLabel = nullptr;
    QLabel *grossLabel = nullptr;
    QLineEdit *receiptPathEdit = nullptr;
    QPushButton *chooseReceiptButton = nullptr;
    QPushButton *zugferdButton = nullptr;
    QLineEdit *noteEdit = nullptr;
    QLabel *statusLabel = nullptr;
    HeldEInvoice held;
};

// The modal editor for a new invoice (id below 1) or a stored one; nothing while the page's schema
// is not ready. The page's list is reloaded after a successful save.
void editIncomingInvoice(TlIncomingInvoicesWidget *page, int invoiceId);
