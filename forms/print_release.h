#pragma once

// The print-release check: a template checked together with one invoice before a sample is
// printed, as a plain-text report. It only reads.

#include "forms/form_invoice_data.h"

#include <QByteArray>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QString>

class QWidget;

// The report with its counts. Gates test the error count, never the text: the text echoes role
// texts of imported templates.
struct FormCheckReport
{
    QString text;
    int errors = 0;
    int notes = 0;
};

// Of each element of "items" it reads "role", "x_mm", "y_mm", "width_mm" and "height_mm".
FormCheckReport checkFormTemplate(QSqlDatabase db, const FormInvoiceData &data, const QJsonObject &form);

// Everything one check run read: the report, the template as parsed and the bytes it was parsed
// from, and the invoice. The checked sample draws and certifies exactly these.
struct TemplateCheckRun
{
    FormCheckReport report;
    QJsonObject form;
    QByteArray templateBytes;
    FormInvoiceData invoice;
    QString templateName;
};

// Reads the template file and the invoice and checks them, without boxes. On failure title and
// error hold the warning's texts ("Formularvorlage" or "Rechnung").
bool checkTemplateFile(QSqlDatabase db, qint64 invoiceId, const QString &templatePath, TemplateCheckRun &run,
                       QString *title, QString *error);

// The check of the marked invoice with the chosen template. False after a refusal it has already
// shown; run is filled when true.
bool runTemplateCheck(const FormPreviewContext &page, TemplateCheckRun &run);

// Writes the report to path as UTF-8 without byte-order mark and says where; a failure is a warning
// on parent. True when written. The window asks for the path (saveCheckReport,
// forms/ui/print_release_dialog.h).
bool writeCheckReport(QWidget *parent, const QString &path, const QString &report);
