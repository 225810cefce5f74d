#pragma once

#include "forms/form_invoice_data.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class QComboBox;
class QTableWidget;
class QWidget;

// The widgets of the form preview page the actions read: the invoice table (its hidden first column
// holds the row id) and the template choice. An action handed the page gets what they show at the
// moment it starts.
struct FormPreviewPage
{
    QWidget *dialog = nullptr;
    QTableWidget *invoices = nullptr;
    QComboBox *templateChoice = nullptr;
    QSqlDatabase db;

    operator FormPreviewContext() const;
};

// The modal page "Rechnungsformular als Vorschau": pick a stored invoice and a form template,
// then preview, check or sample the invoice drawn through the template.
void showFormPreview(QWidget *parent, QSqlDatabase db);

// Height of the page for a number of listed invoices (the table shows 2 to 9 rows).
int formPreviewDialogHeight(int invoiceRows);
// The template to preselect among the listed names: the remembered preview template when it is
// listed, else the standard invoice template's file name when listed, else "".
QString preselectedPreviewTemplate(const QStringList &names, const QString &standardFileName,
                                   const QString &remembered);
// Key of the remembered preview template in the store "Orvalen"/"Lumetta".
QString rememberedPreviewTemplateKey();

// "Weitere Aktionen" of the page.
void rememberPreviewTemplate(const FormPreviewPage &page);
void backupFormTemplate(const FormPreviewPage &page);
// Opens the letter salutation of the marked invoice's partner.
void editPreviewSalutation(const FormPreviewPage &page);
