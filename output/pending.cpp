#include "output/pending.h"

#include "core/pending_feature.h"

void showDocumentBrowser(QWidget *parent, int)
{
    showPendingFeature(parent, QStringLiteral("PDF- und XML-Dateien"));
}
