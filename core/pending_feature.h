#pragma once

#include <QString>

class QWidget;

// What a placeholder for a function of a later version tells the user.
void showPendingFeature(QWidget *parent, const QString &title);
