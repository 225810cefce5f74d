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

// Customers in list order (name without regard to ASCII case, then id) after the given one, or from
// the first; at most limit of them, read through the name index so that a block costs the same
// however many customers there are. False with the driver's text.
bool loadEditorCustomerBlock(QSqlDatabase db, const EditorCustomer *after, int limit,
                             QList<EditorCustomer> *customers, QString *error = nullptr);

// The customers after the given one (or from the first) up to and including the first later one
// whose name starts with the prefix, ignoring case as the list does (the first letter's case too,
// for umlauts); empty when no later name starts so. One read however far the name lies, so that
// typing a name into a box that has read only its first block finds it.
bool loadEditorCustomersThroughPrefix(QSqlDatabase db, const EditorCustomer *after, const QString &prefix,
                                      QList<EditorCustomer> *customers, QString *error = nullptr);

// The document's partner as an entry; former when it is no customer any more. False when its row
// cannot be read.
bool loadEditorCustomer(QSqlDatabase db, qint64 partnerId, EditorCustomer *customer);

// Entry text: "Name (Nummer)", and " (kein Kunde mehr)" for a former customer.
QString editorCustomerText(const EditorCustomer &customer);
