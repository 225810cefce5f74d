#pragma once

// Choices that the draft and the offer editor offer alike: the customer list and the VAT rates.
// Both keep what a stored document already holds, so that opening and saving it changes nothing
// the user did not touch.

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

class QComboBox;

struct EditorCustomer
{
    qint64 id = 0;
    QString name;
    QString number;
    bool former = false; // the document's partner, no longer a customer
};

// The active customers sorted by name (case-insensitive, also beyond ASCII).
bool loadEditorCustomers(QSqlDatabase db, QList<EditorCustomer> *customers, QString *error = nullptr);

// When the document's partner is not among the customers any more, puts it first with
// former = true, so that saving does not move the document to another customer.
void keepFormerCustomer(QSqlDatabase db, qint64 documentPartnerId, QList<EditorCustomer> *customers);

// Entry text: "Name (Nummer)", and " (kein Kunde mehr)" for a former customer.
QString editorCustomerText(const EditorCustomer &customer);

// Fills the combo with the customers (user data: the partner id) and selects the partner, else
// the first entry.
void fillCustomerCombo(QComboBox *combo, const QList<EditorCustomer> &customers, qint64 partnerId);

// The rates 19 %, 7 % and 0 % (user data: basis points). A stored rate outside them gets an entry
// of its own when keepStoredRate is set, so that editing the line does not turn it into 19 %.
// Selects the stored rate where it is offered, else 19 %.
void fillVatRateCombo(QComboBox *combo, int storedRateBp, bool keepStoredRate);
