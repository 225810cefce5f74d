#include "sales/ui/editor_combos.h"

#include "sales/ui/draft_editor.h"

#include <QComboBox>
#include <QVariant>

void fillCustomerCombo(QComboBox *combo, const QList<EditorCustomer> &customers, qint64 partnerId)
{
    combo->clear();
    for (const EditorCustomer &customer : customers)
        combo->addItem(editorCustomerText(customer), QVariant::fromValue<qlonglong>(customer.id));
    const int index = combo->findData(QVariant::fromValue<qlonglong>(partnerId));
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

void fillVatRateCombo(QComboBox *combo, int storedRateBp, bool keepStoredRate)
{
    combo->clear();
    for (int rate : {1900, 700, 0})
        combo->addItem(vatRateText(rate), rate);
    if (keepStoredRate && combo->findData(storedRateBp) < 0)
        combo->addItem(vatRateText(storedRateBp), storedRateBp);
    const int index = combo->findData(storedRateBp);
    combo->setCurrentIndex(index >= 0 ? index : 0);
}
