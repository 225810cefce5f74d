#include "output/pending.h"

#include "core/pending_feature.h"
#include "sales/offer_manager_widget.h"

void renderOfferWithTemplate(OfferManagerWidget *page)
{
    showPendingFeature(page, QStringLiteral("PDF mit Vorlage"));
}
