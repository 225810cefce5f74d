#pragma once

#include <QJsonArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The BauFaktura import run: ticked importable addresses become new partners (customers also legacy
// customers), each recorded in baufaktura_import_map, all in one transaction.

struct BaufakturaImportOutcome
{
    enum Stage {
        Done,         // committed
        BeginFailed,  // no transaction
        SchemaFailed, // the map table could not be made; rolled back
        Aborted       // reading or writing failed; rolled back
    };
    Stage stage = Done;
    int imported = 0;
    int duplicates = 0;
    int notImportable = 0;
    int incomplete = 0;
    QStringList countryNotes; // "<name>: Land '<text>' nicht erkannt, DE angenommen."
    QString error;
};

// checked[i] says whether rows[i] is ticked; roles are taken with the given type rule.
BaufakturaImportOutcome runBaufakturaImport(QSqlDatabase db, const QJsonArray &rows,
                                            const QList<bool> &checked, bool untypedAsCustomers);

// The first run of digits as days when it is at most 365, else defaultDays.
int daysFromText(const QString &text, int defaultDays);
// "2,5 %" → 250; anything unreadable or outside 0 to 100 → 0.
int percentToBasisPoints(const QString &text);
// Country names and ISO codes through the shared country table; anything else is "DE", with
// *recognised false for a non-empty text.
QString baufakturaCountryCode(const QString &text, bool *recognised = nullptr);
