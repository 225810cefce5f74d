#pragma once

#include <QtGlobal>

class QTableWidget;

// Row id in the user data of the first cell of the table's current row; 0 when nothing is marked.
qint64 selectedRowId(const QTableWidget *table);
