#pragma once

#include <QString>
#include <QtGlobal>

class QWidget;

// "eInvoice/turnoverCents/<year>" in the application store.
QString turnoverSettingsKey(int year);

// Euros from an input field as whole cents, half away from zero.
qint64 eurosToCents(double euros);

// Dialog for the yearly total turnover that decides the e-invoice transition period.
void editTurnoverByYear(QWidget *parent);
