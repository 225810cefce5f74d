#include "datanorm/pending.h"

#include "app/pending_feature.h"

bool ensureDatanormRunSchema(QSqlDatabase db, QString &error)
{
    if (!db.isOpen()) {
        error = QStringLiteral("SQLite-Verbindung ist nicht offen.");
        return false;
    }
    return true;
}

void showPriceDiscountCheck(QWidget *parent, QSqlDatabase)
{
    showPendingFeature(parent, QStringLiteral("DATANORM"));
}
