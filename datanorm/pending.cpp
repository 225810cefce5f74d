#include "datanorm/pending.h"

#include "core/pending_feature.h"
#include "core/prompt.h"

bool ensureDatanormRunSchema(QSqlDatabase db, QString &error)
{
    if (!db.isOpen()) {
        error = QStringLiteral("SQLite-Verbindung ist nicht offen.");
        return false;
    }
    return true;
}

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

namespace TlDnChanges0966 {
void show(QWidget *parent, QSqlDatabase)
{
    showPendingFeature(parent, QStringLiteral("DATANORM-Änderungen prüfen (nur Vorschau)"));
}
} // namespace TlDnChanges0966

namespace TlDnApply0967 {
void show(QWidget *parent, QSqlDatabase)
{
    showPendingFeature(parent, QStringLiteral("DATANORM aktualisieren (Vorschau + Übernahme)"));
}
} // namespace TlDnApply0967
