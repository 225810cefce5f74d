#pragma once

#include <QSqlDatabase>
#include <QtGlobal>

class QWidget;

// "Abschlagsverlauf anzeigen …": which advances were settled in which final invoice, for the given
// invoice, in one information box on parent (a failed read in a warning box). Changes nothing.
void showAdvanceHistory(QWidget *parent, QSqlDatabase db, qint64 invoiceId);
