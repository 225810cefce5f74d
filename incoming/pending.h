#pragma once

// Placeholders for incoming-invoice functions of a later version; each is replaced where it is built.

#include <QString>

// Placeholder, owned by the incoming invoice store: the receipts folder "Eingangsbelege" beside the
// live database file, a tree of stored receipt files; it is not created. The backup copies every
// regular file below it and never changes it.
QString receiptsFolderPath(const QString &databasePath);
