#pragma once

// The dialog of the data-field check and the page action that opens it.

#include "forms/form_invoice_data.h"

#include <QJsonObject>
#include <QSqlDatabase>

class QWidget;

// The modal dialog "Formularfelder und Rechnungsdaten pruefen".
void showDataFieldCheck(QWidget *parent, QSqlDatabase db, const FormInvoiceData &data,
                        const QJsonObject &form);

// "Datenfelder prüfen" of the form preview page.
void checkDataFields(const FormPreviewContext &page);
