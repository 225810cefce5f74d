#pragma once

// The data-field check: which template element is tied to which invoice data, and how far the PDF
// preview uses its stored position. Read-only. The dialog that shows it is in
// forms/ui/data_field_dialog.h.

#include "forms/form_invoice_data.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>

struct DataFieldRow
{
    QString source; // label of the role
    QString value;  // current value or the element's own text
    QString status;
    QString position; // "x / y" in millimetres
};

struct DataFieldRows
{
    QList<DataFieldRow> rows;
    int layoutCount = 0; // rows of a role the preview reads as layout
    int otherCount = 0;
};

// The label of a role's data source; an unknown role is its own label.
QString roleDataSource(const QString &role);
// The status text of a role.
QString dataFieldStatus(const QString &role);
// What each role would show for the invoice.
QMap<QString, QString> dataFieldValues(QSqlDatabase db, const FormInvoiceData &data);
// One row per element with a role, in array order; reads "role", "text", "x_mm" and "y_mm".
DataFieldRows buildDataFieldRows(const QJsonObject &form, const QMap<QString, QString> &values);
// The summary line under the table.
QString dataFieldSummary(const DataFieldRows &rows);
