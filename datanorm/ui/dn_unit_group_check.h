#pragma once

// Two read-only looks at a supplier's stored catalogue before any purchase price could be trusted:
// articles per stored unit with the share that carries an item group, and per unit a few articles
// with the raw price fields of their A record.

#include <QLocale>
#include <QSqlDatabase>

class QComboBox;
class QWidget;

void showUnitGroupCheck(QWidget *parent, QComboBox *supplierBox, QSqlDatabase db, int supplierId,
                        const QLocale &locale);
void showPriceBasisSample(QWidget *parent, QComboBox *supplierBox, QSqlDatabase db, int supplierId);
