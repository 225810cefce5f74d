#pragma once

// Choices that the draft and the offer editor offer alike: the customer list. It keeps the partner a
// stored document already holds, so that opening and saving it changes nothing the user did not
// touch. The combo boxes are filled in sales/ui/editor_combos.h.

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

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
