#pragma once

#include "forms/form_invoice_data.h"

#include <QJsonObject>
#include <QSqlDatabase>
#include <QString>

class QPainter;
class QPdfWriter;

// The multi-page preview of a real invoice through a form template. The layout is built in; the
// template gives only a few clamped positions and font sizes. Drawn twice: a counting pass into a
// scratch file finds the page total that the footer's "Seite %1 von %2" needs.
bool renderFormPreview(QSqlDatabase db, const FormInvoiceData &data, const QJsonObject &formTemplate,
                       const QString &outputPath, QString *error);
// One complete drawing into outputPath; stores the pages drawn when pagesDrawn is given.
bool renderFormPreviewPass(QSqlDatabase db, const FormInvoiceData &data, const QJsonObject &formTemplate,
                           const QString &outputPath, QString *error, int totalPages,
                           int *pagesDrawn = nullptr);

// The form checks' font rule: a size in points as a whole-millimetre pixel size (at least 2).
int formFontPixels(double pt);

// The layout values the preview takes from a template, clamped into their ranges.
struct FormPreviewLayout
{
    double senderTop = 15;
    double senderFont = 16;
    double recipientTop = 51;
    double descriptionFont = 10;
    double footerTop = 276;
    double footerFont = 9.5;
    double labelLeft = 113;
    double labelFont = 12;
    double metaLeft = 104;
    double contentBottom = 258;
    // The rule under the address block.
    double ruleY() const;
};
FormPreviewLayout formPreviewLayout(const QJsonObject &formTemplate);

// A template element's number, the fallback when missing or not a number, then limited to at
// most high and afterwards to at least low.
double clampedTemplateNumber(const QJsonObject &element, const QString &key, double fallback, double low,
                             double high);

// Starts the painter on an A4 check PDF without margins at 150 dpi, scaled so that one drawing unit
// is one millimetre; false when the painter cannot start.
bool startFormCheckPdf(QPdfWriter &writer, QPainter &painter, const QString &title, const QString &creator);

// A new file name in the system's temporary folder: prefix, a UUID without braces, ".pdf".
QString formCheckTempPath(const QString &prefix);

// What a check renderer of the form preview page looks like.
using FormCheckRenderer = bool (*)(QSqlDatabase, const FormInvoiceData &, const QJsonObject &,
                                   const QString &, QString *);
// The common part of the page's check actions, once the invoice is marked: read the chosen template
// (warning "Vorlage"), load the invoice (warning "Rechnung"), render into a new temporary file named
// by prefix (warning failureTitle) and open it with the desktop (else information savedTitle).
void renderAndOpenFormCheck(const FormPreviewContext &page, qint64 invoiceId, const QString &prefix,
                            FormCheckRenderer render, const QString &failureTitle, const QString &savedTitle);

// The head of the check actions that need both: information "Bitte zuerst eine Rechnung markieren."
// without a marked row, warning "Bitte eine Formularvorlage auswählen." without a template, both
// under the action's title; true with the marked invoice's row id.
bool markedInvoiceWithTemplate(const FormPreviewContext &page, const QString &title, qint64 *invoiceId);

// A finished check PDF is only kept when it exists and is larger than 200 bytes; otherwise it is
// deleted and false is returned with the message.
bool keepFinishedPdf(const QString &path, QString *error, const QString &message);
