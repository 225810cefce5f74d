#pragma once

// What both payment dialogs (outgoing and incoming invoices) share when a payment is entered: an
// amount box that owns up to keys it dropped, and the question before an unusual payment date.

#include <QDoubleSpinBox>
#include <QString>

class QDate;
class QKeyEvent;

// A spin box silently drops what it cannot take: "1,234.50" leaves 1,23 in the field. This one
// remembers that it did, until it is filled afresh.
class TlAmountSpinBox : public QDoubleSpinBox
{
public:
    explicit TlAmountSpinBox(QWidget *parent = nullptr);

    QValidator::State validate(QString &input, int &pos) const override;

    bool droppedInput() const { return m_dropped; }
    void clearDroppedInput() { m_dropped = false; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    mutable bool m_dropped = false;
};

// False after a warning under title when the box dropped typed keys; the warning names what the
// box holds now, and a second attempt books that.
bool amountTakenWhole(TlAmountSpinBox *box, const QString &title);

// Asks before a payment dated before its invoice or after today; true to go on.
bool confirmPaymentDate(QWidget *parent, const QDate &paymentDate, const QDate &invoiceDate);
