/*
 * Reads the id from the current row's first cell; lacking either gives 0.
 */
#include "payments/ui/selected_row.h"

#include <QTableWidget>

qint64 selectedRowId(const QTableWidget *table)
{
    if (!table)
        return 0;
    const QTableWidgetItem *item = table->item(table->currentRow(), 0);
    return item ? item->data(Qt::UserRole).toLongLong() : 0;
}
