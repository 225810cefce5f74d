#pragma once

// The payments dialog "Zahlungseingänge und offene Posten" of one invoice and the invoice page's
// action that opens it. Booking and cancelling themselves live in invoice_payments.h.

#include <QDialog>
#include <QString>
#include <QtGlobal>

class InvoiceManagerWidget;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TlAmountSpinBox;

// Roles on every cell of the payments table.
namespace PaymentTableRole {
constexpr int Id = Qt::UserRole;       // row id in tl_invoice_payments or tl_payment_reversals
constexpr int Kind = Qt::UserRole + 1; // 0 payment, 1 counter-booking
} // namespace PaymentTableRole

class TlPaymentManagerDialog : public QDialog
{
public:
    TlPaymentManagerDialog(const QString &connectionName, qint64 invoiceId, QWidget *parent = nullptr);
    ~TlPaymentManagerDialog() override;

    // Refills header, table, enabled states and amount box from the database.
    void reloadInvoicePayments();
    // Books the amount box's amount as a payment.
    void bookPayment();
    // Cancels the payment in the marked row by a counter-booking.
    void reversePayment();

    QTableWidget *paymentsTable() const { return m_table; }
    QLabel *headerLabel() const { return m_header; }
    TlAmountSpinBox *amountBox() const { return m_amount; }
    QPushButton *bookButton() const { return m_book; }
    QPushButton *reverseButton() const { return m_reverse; }
    QDateEdit *dateBox() const { return m_date; }
    QComboBox *methodBox() const { return m_method; }
    QLineEdit *referenceBox() const { return m_reference; }
    qint64 grossCents() const { return m_grossCents; }
    qint64 paidCents() const { return m_paidCents; }

private:
    QString m_connectionName;
    qint64 m_invoiceId = 0;
    QTableWidget *m_table = nullptr;
    QLabel *m_header = nullptr;
    TlAmountSpinBox *m_amount = nullptr;
    QPushButton *m_book = nullptr;
    QPushButton *m_reverse = nullptr;
    QDateEdit *m_date = nullptr;
    QComboBox *m_method = nullptr;
    QLineEdit *m_reference = nullptr;
    qint64 m_grossCents = 0;
    qint64 m_paidCents = 0;
    QString m_numberText;
};

// The invoice page's "Zahlungen": the dialog of the marked issued invoice, then the list reloaded.
void openInvoicePayments(InvoiceManagerWidget *page);
