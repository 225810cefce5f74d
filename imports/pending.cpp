#include "imports/pending.h"

#include "app/main_window.h"
#include "app/pending_feature.h"

#include <QPushButton>

void connectCsvImportButton(MainWindow *window, QPushButton *button)
{
    QObject::connect(button, &QPushButton::clicked, window,
                     [window] { showPendingFeature(window, QStringLiteral("CSV-Import")); });
}

void connectExcelImportButton(MainWindow *window, QPushButton *button)
{
    QObject::connect(button, &QPushButton::clicked, window,
                     [window] { showPendingFeature(window, QStringLiteral("Excel-Import")); });
}

void connectBaufakturaImportButton(MainWindow *window, QPushButton *button)
{
    QObject::connect(button, &QPushButton::clicked, window,
                     [window] { showPendingFeature(window, QStringLiteral("BauFaktura-Import")); });
}
