#pragma once

// Placeholders for DATANORM functions of a later version; each is replaced where it is built.

#include <QSqlDatabase>
#include <QString>

class QWidget;

// Placeholder: the run log tables come with the DATANORM import; until then nothing to prepare.
bool ensureDatanormRunSchema(QSqlDatabase db, QString &error);
// Placeholder: the price and discount check dialog.
void showPriceDiscountCheck(QWidget *parent, QSqlDatabase db);
