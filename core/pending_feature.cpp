/*
 * Shows a fixed German notice through TlPrompt, so test mode records it instead.
 */
#include "core/pending_feature.h"

#include "core/prompt.h"

void showPendingFeature(QWidget *parent, const QString &title)
{
    TlPrompt::information(parent, title,
                          QStringLiteral("Diese Funktion ist in dieser Version noch nicht verfügbar."));
}
