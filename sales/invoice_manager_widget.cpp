/*
 * Constructs the page as a bare QWidget under the given parent.
 */
#include "sales/invoice_manager_widget.h"

InvoiceManagerWidget::InvoiceManagerWidget(QSqlDatabase, QWidget *parent) : QWidget(parent) {}
