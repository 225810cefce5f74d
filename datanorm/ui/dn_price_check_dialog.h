#pragma once

#include <QSqlDatabase>
#include <QString>

class QComboBox;
class QTextEdit;
class QWidget;

// Asks for the article number and shows its check.
void showPriceCheck(QWidget *parent, QSqlDatabase db, int supplierId, QComboBox *supplierBox);

// Writes the text box's report into the DATANORM report folder and says where.
void savePriceCheckReport(QWidget *dialog, const QString &sku, QTextEdit *text);
