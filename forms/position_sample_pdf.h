#pragma once

#include "forms/form_invoice_data.h"

#include <QJsonObject>
#include <QSqlDatabase>
#include <QString>

// One A4 page that draws every element of the template where the template puts it, filled with the
// invoice's data; the positions appear as a short summary. Nothing in the database changes.
bool renderPositionSample(QSqlDatabase db, const FormInvoiceData &data, const QJsonObject &formTemplate,
                          const QString &outputPath, QString *error);
