#include "forms/pending.h"

#include "core/pending_feature.h"

void runFormDesigner(QWidget *parent)
{
    showPendingFeature(parent, QStringLiteral("Formulardesigner (A4)"));
}
