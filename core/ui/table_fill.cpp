#include "core/ui/table_fill.h"

#include <QAbstractItemModel>
#include <QTableWidget>

TlTableFill::TlTableFill(QTableWidget *table, int rowCount) : m_table(table)
{
    // Only the table's own switch counts: a parent may have updates off for a moment (a stacked
    // widget switching pages does), and restoring that state would leave the table blank for good.
    m_hadUpdates = !table->testAttribute(Qt::WA_ForceUpdatesDisabled);
    table->setUpdatesEnabled(false);
    // The view must learn of the rows themselves before the model falls silent.
    table->setRowCount(rowCount);
    m_wasBlocked = table->model()->blockSignals(true);
}

TlTableFill::~TlTableFill()
{
    finish();
}

void TlTableFill::finish()
{
    if (!m_open)
        return;
    m_open = false;
    QAbstractItemModel *model = m_table->model();
    model->blockSignals(m_wasBlocked);
    if (m_table->rowCount() > 0 && m_table->columnCount() > 0)
        emit model->dataChanged(model->index(0, 0),
                                model->index(m_table->rowCount() - 1, m_table->columnCount() - 1));
    m_table->setUpdatesEnabled(m_hadUpdates);
}

QTableWidgetItem *TlTableFill::cell(int row, int column, const QString &text)
{
    if (QTableWidgetItem *item = m_table->item(row, column)) {
        item->setText(text);
        return item;
    }
    auto *item = new QTableWidgetItem(text);
    m_table->setItem(row, column, item);
    return item;
}
