#include "output/pending.h"

#include "core/pending_feature.h"
#include "core/settings.h"
#include "sales/offer_manager_widget.h"

#include <QDir>

QString templatesFolderPath()
{
    return QDir(dataRootFolder()).filePath(QStringLiteral("Vorlagen"));
}

void renderOfferPdf(OfferManagerWidget *page)
{
    showPendingFeature(page, QStringLiteral("Angebot als PDF"));
}

void renderOfferWithTemplate(OfferManagerWidget *page)
{
    showPendingFeature(page, QStringLiteral("PDF mit Vorlage"));
}
