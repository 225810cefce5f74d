#pragma once

// The payment-reminder draft drawn through a form template: one A4 page with the template's
// elements, the address block, a fixed letter text and a red draft stamp.

#include "output/template_elements.h"
#include "output/template_page.h"
#include "payments/reminder_data.h"

#include <QList>
#include <QString>

// Top of the red draft stamp, in millimetres.
inline constexpr double kReminderStampYMm = 258;

// The text a template element shows on the reminder; a null text for roles that are not drawn.
QString reminderElementText(const TemplateElement &element, const ReminderData &data);
// The PDF title of a reminder on either road: "Zahlungserinnerung <invoice number>".
QString reminderPdfTitle(const ReminderData &data);
// The fixed letter text below the address block.
QString reminderLetterText(const ReminderData &data);

// Draws one element as the reminder does: a logo as in the offer PDF, any other element in its
// own font (Arial when it names none) into a 65 mm high box.
void drawReminderElement(const TemplateCanvas &canvas, const TemplateElement &element, const QString &text);

// Writes the reminder PDF at the path; false with "PDF konnte nicht erzeugt werden." or
// "Die PDF ist leer." in error (when given).
bool drawReminderFromTemplate(const QString &path, const QList<TemplateElement> &elements,
                              const ReminderData &data, QString *error = nullptr);
