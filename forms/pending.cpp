/*
 * Answers form designer and preview actions with a notice instead of a result. The interface
 * functions pass a feature title to showPendingFeature and return, taking nothing from their
 * context but page.dialog. renderFormControlPdf gets no parent window, so it shows nothing itself
 * and reports through its message and return value.
 */
#include "forms/pending.h"

#include "core/pending_feature.h"
#include "forms/control_pdf.h"
#include "forms/form_preview_actions.h"

void runFormDesigner(QWidget *parent)
{
    showPendingFeature(parent, QStringLiteral("Formulardesigner (A4)"));
}

void writeStandardInvoiceTemplate(QWidget *parent)
{
    showPendingFeature(parent, QStringLiteral("Rechnungsvorlage"));
}

// Form preview page actions of a later version.

void openAllPositionsCheck(const FormPreviewContext &page)
{
    showPendingFeature(page.dialog, QStringLiteral("Positionspruefung"));
}

void checkTemplateAndPositions(const FormPreviewContext &page)
{
    showPendingFeature(page.dialog, QStringLiteral("Formularprobe"));
}

void showPrintRelease(const FormPreviewContext &page)
{
    showPendingFeature(page.dialog, QStringLiteral("Druckfreigabe"));
}

void checkDataFields(const FormPreviewContext &page)
{
    showPendingFeature(page.dialog, QStringLiteral("Datenfelder prüfen"));
}

void saveCheckReportFromPage(const FormPreviewContext &page)
{
    showPendingFeature(page.dialog, QStringLiteral("Prüfbericht"));
}

void saveCheckedSample(const FormPreviewContext &page)
{
    showPendingFeature(page.dialog, QStringLiteral("Muster-PDF"));
}

void saveCheckedSampleWithReport(const FormPreviewContext &page)
{
    showPendingFeature(page.dialog, QStringLiteral("Musterexport"));
}

bool renderFormControlPdf(QSqlDatabase, const FormInvoiceData &, const QJsonObject &, const QString &,
                          QString *message)
{
    // The message is optional; a caller passing null learns of the refusal from the result alone.
    if (message)
        *message = QStringLiteral("Diese Funktion ist in dieser Version noch nicht verfügbar.");
    // False tells the caller that no PDF was made; the unnamed arguments are not read.
    return false;
}
