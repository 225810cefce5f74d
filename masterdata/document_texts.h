#pragma once

#include <QMap>
#include <QString>

// Intro and outro texts of offers, invoices and reminders, stored under "DocumentTexts/" in the
// profile store. Keys: "Offer/intro", "Offer/outro", "Invoice/intro", "Invoice/outro",
// "Reminder/intro", "Reminder/outro". An unset text is empty.
QString readDocumentText(const QString &key);

// Stores one text exactly as typed and writes the store at once; false when writing failed.
bool saveDocumentTexts(const QString &key, const QString &text);

// The stored text with its {Key} placeholders filled without regard to case; placeholders the
// document does not know stay as typed.
QString documentTextWithPlaceholders(const QString &key, const QMap<QString, QString> &values);
