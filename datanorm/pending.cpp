/*
 * Answers two DATANORM entry points with the shared pending-feature notice; the price and discount
 * one first warns and stops if the database connection is closed.
 */
#include "datanorm/pending.h"

#include "core/pending_feature.h"
#include "core/prompt.h"

void showPriceDiscountCheck(QWidget *parent, QSqlDatabase db)
{
    if (!db.isOpen()) {
        TlPrompt::warning(parent, QStringLiteral("DATANORM"), QStringLiteral("Keine Datenbankverbindung."));
        return;
    }
    showPendingFeature(parent, QStringLiteral("DATANORM"));
}

void showCatalogCheck(QComboBox *, QWidget *parent, QSqlDatabase)
{
    showPendingFeature(parent, QStringLiteral("Katalogpruefung"));
}

