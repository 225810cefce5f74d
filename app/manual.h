#pragma once

#include <QString>

#include <functional>

class QUrl;
class QWidget;

// Copies the embedded manual into "Hilfe/<version>" of the application-data folder and opens it
// with the desktop's PDF program. Every failure is reported in a warning box.
void openManual(QWidget *parent);

// The same for a given manual file and a given opener (tests, other builds of the manual).
void openManualFrom(QWidget *parent, const QString &manualPath,
                    const std::function<bool(const QUrl &)> &openUrl);

// Where the manual copy of the running version goes (empty when the data folder is unknown).
QString manualCopyPath();

// The short About box.
void showAboutBox(QWidget *parent);
