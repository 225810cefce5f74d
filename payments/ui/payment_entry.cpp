/*
 * Guards the entry of a payment against an amount that lost typed characters and against an
 * unusual date. The box raises a flag while validating, and amountTakenWhole reads and clears it
 * when booking starts; the date question is asked only if paymentDateQuestion returns a text.
 */
#include "payments/ui/payment_entry.h"

#include "core/prompt.h"
#include "core/value_helpers.h"
#include "payments/invoice_payments.h"

#include <QDate>
#include <QKeyEvent>
#include <QLineEdit>

TlAmountSpinBox::TlAmountSpinBox(QWidget *parent) : QDoubleSpinBox(parent) {}

QValidator::State TlAmountSpinBox::validate(QString &input, int &pos) const
{
    // The suffix is cut from a copy, so a field holding only " €" counts as empty.
    QString number = input;
    if (!suffix().isEmpty() && number.endsWith(suffix()))
        number.chop(suffix().size());
    // An emptied field is typed afresh.
    if (number.trimmed().isEmpty())
        m_dropped = false;
    const QValidator::State state = QDoubleSpinBox::validate(input, pos);
    // Invalid input is refused by the line edit and leaves no trace in the text, so the flag is
    // the only record of it. Intermediate states do not set it.
    if (state == QValidator::Invalid)
        m_dropped = true;
    return state;
}

void TlAmountSpinBox::keyPressEvent(QKeyEvent *event)
{
    // Typing over the whole amount starts afresh too.
    if (!event->text().isEmpty() && lineEdit()->hasSelectedText() &&
        lineEdit()->selectedText().trimmed() == cleanText())
        m_dropped = false;
    // Comes last because the base class replaces the selection that the check above needs.
    QDoubleSpinBox::keyPressEvent(event);
}

bool amountTakenWhole(TlAmountSpinBox *box, const QString &title)
{
    if (!box->droppedInput())
        return true;
    box->clearDroppedInput();
    TlPrompt::warning(box->window(), title,
                      QStringLiteral("Nicht alle eingegebenen Zeichen konnten in das Betragsfeld übernommen "
                                     "werden; es enthält jetzt %1.\nBitte den Betrag prüfen (mit "
                                     "Dezimalkomma, zum Beispiel 1234,50) und erneut buchen.")
                          .arg(formatCentsDe(hundredthsFromDecimal(box->value()))));
    return false;
}

bool confirmPaymentDate(QWidget *parent, const QDate &paymentDate, const QDate &invoiceDate)
{
    const QString question = paymentDateQuestion(paymentDate, invoiceDate, QDate::currentDate());
    // No is the default button, so Enter alone does not accept the date.
    return question.isEmpty() ||
           TlPrompt::question(parent, QStringLiteral("Zahlungsdatum"), question,
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}
