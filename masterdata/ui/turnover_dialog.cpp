/*
 * Asks for a calendar year and its total turnover, then stores the amount in cents in the profile
 * settings or removes the entry. Cancelling either prompt changes nothing.
 */
#include "masterdata/ui/turnover_dialog.h"

#include "core/prompt.h"
#include "core/settings.h"
#include "masterdata/turnover_entry.h"

void editTurnoverByYear(QWidget *parent)
{
    const QString title = QStringLiteral("Gesamtumsatz");
    bool ok = false;
    const int year = TlPrompt::getInt(parent, title, QStringLiteral("Kalenderjahr des Gesamtumsatzes"), 2026,
                                      2025, 9999, 1, &ok);
    if (!ok)
        return;
    const QString key = turnoverSettingsKey(year);
    TlProfileSettings settings;
    // A year without an entry yields −100 cents, shown as −1.00. Confirming that unchanged takes
    // the removal branch, while 0 is stored as a real turnover.
    const qint64 stored = settings.value(key, qint64(-100)).toLongLong();
    const double euros = TlPrompt::getDouble(
        parent, title,
        QStringLiteral("Gesamtumsatz nach § 27 Abs. 38 UStG in Euro. Mit −1 den Eintrag entfernen."),
        double(stored) / 100.0, -1.0, 999999999999.99, 2, &ok);
    if (!ok)
        return;
    if (euros < 0)
        settings.remove(key);
    else
        settings.setValue(key, eurosToCents(euros));
    // Writes now, so that status() covers this change.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        TlPrompt::warning(parent, title, QStringLiteral("Der Eintrag konnte nicht gespeichert werden."));
}
