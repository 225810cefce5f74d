#pragma once

// The customer and VAT-rate combo boxes of the draft and the offer editor. Both keep what a stored
// document already holds, so that opening and saving it changes nothing the user did not touch.

#include "sales/editor_choices.h"

#include <QList>
#include <QtGlobal>

class QComboBox;

// Fills the combo with the customers (user data: the partner id) and selects the partner, else
// the first entry.
void fillCustomerCombo(QComboBox *combo, const QList<EditorCustomer> &customers, qint64 partnerId);

// The rates 19 %, 7 % and 0 % (user data: basis points). A stored rate outside them gets an entry
// of its own when keepStoredRate is set, so that editing the line does not turn it into 19 %.
// Selects the stored rate where it is offered, else 19 %.
void fillVatRateCombo(QComboBox *combo, int storedRateBp, bool keepStoredRate);
