#include "imports/pending.h"

#include "app/main_window.h"
#include "core/pending_feature.h"
#include "core/prompt.h"
#include "masterdata/partner_page.h"

#include <QPushButton>

// Each placeholder stands in for the import dialog only: what the page does around it (the reload
// afterwards, the connection check of the BauFaktura entry) is already as it will be.

void connectExcelImportButton(MainWindow *window, QPushButton *button)
{
    QObject::connect(button, &QPushButton::clicked, window, [window] {
        showPendingFeature(window, QStringLiteral("Excel-Import"));
        reloadPartnerList(window);
    });
}

void connectBaufakturaImportButton(MainWindow *window, QPushButton *button)
{
    QObject::connect(button, &QPushButton::clicked, window, [window] {
        if (!window->database.isOpen()) {
            TlPrompt::warning(window, QStringLiteral("Import"),
                              QStringLiteral("Datenbank ist nicht geöffnet."));
            return;
        }
        // Nothing was imported, so the list is not reloaded (only an accepted import reloads it).
        showPendingFeature(window, QStringLiteral("BauFaktura-Import"));
    });
}
