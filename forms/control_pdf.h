#pragma once

#include "forms/form_invoice_data.h"

#include <QJsonObject>
#include <QSqlDatabase>
#include <QString>

// The combined control PDF of a template and all positions of an invoice. True when the PDF
// stands at the path with at least 200 bytes; false with one message otherwise.
bool renderFormControlPdf(QSqlDatabase db, const FormInvoiceData &data, const QJsonObject &form,
                          const QString &path, QString *message);
