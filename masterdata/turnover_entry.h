#pragma once

#include <QString>
#include <QtGlobal>

// "eInvoice/turnoverCents/<year>" in the application store.
QString turnoverSettingsKey(int year);

// Euros from an input field as whole cents, half away from zero.
qint64 eurosToCents(double euros);
