/*
 * Builds a plain child widget of the parent passed in.
 */
#include "masterdata/item_manager_widget.h"

ItemManagerWidget::ItemManagerWidget(QSqlDatabase, QWidget *parent) : QWidget(parent) {}
