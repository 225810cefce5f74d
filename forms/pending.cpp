#include "forms/pending.h"

#include "core/pending_feature.h"

void runFormDesigner(QWidget *parent)
{
    showPendingFeature(parent, QStringLiteral("Formulardesigner (A4)"));
}

void writeStandardInvoiceTemplate(QWidget *parent)
{
    showPendingFeature(parent, QStringLiteral("Rechnungsvorlage"));
}

void showFormPreview(QWidget *parent, QSqlDatabase)
{
    showPendingFeature(parent, QStringLiteral("Formularvorschau"));
}
