#pragma once

// The texts of one payment reminder, filled by the reminder action and drawn by the template
// renderer of document output. Every field is ready for display: dates as "dd.MM.yyyy" (or
// "nicht angegeben"), amounts as money texts.

#include <QString>

struct ReminderData
{
    QString invoiceNumber;   // trimmed
    QString invoiceDate;     // "dd.MM.yyyy" or "nicht angegeben"
    QString dueDate;         // the same form
    QString customerName;    // as stored
    QString customerStreet;  // as stored
    QString customerZipCity; // postcode, one blank, city; trimmed
    QString sellerBlock;     // name, street, postcode with city; line feeds between
    QString sellerTaxLines;  // "Steuernummer: …", "USt-IdNr.: …", "IBAN: …"; line feeds between
    QString grossText;
    QString paidText;
    QString openText;
};
