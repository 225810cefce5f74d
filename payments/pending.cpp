#include "payments/pending.h"

#include "core/pending_feature.h"
#include "payments/tax_overview_widget.h"

void runTaxExportEntry(TlTaxOverviewWidget *page, const QString &entry)
{
    showPendingFeature(page, entry);
}
