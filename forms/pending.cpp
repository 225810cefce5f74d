#include "forms/pending.h"

#include "core/pending_feature.h"
#include "forms/form_preview_actions.h"

void showFormPreview(QWidget *parent, QSqlDatabase)
{
    showPendingFeature(parent, QStringLiteral("Formularvorschau"));
}

// Form preview page actions of a later version.

void openFormPreview(const FormPreviewContext &page)
{
    showPendingFeature(page.dialog, QStringLiteral("PDF-Vorschau"));
}

void openPositionSample(const FormPreviewContext &page)
{
    showPendingFeature(page.dialog, QStringLiteral("Positionsprobe"));
}

