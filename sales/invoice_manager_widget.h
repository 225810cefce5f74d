#pragma once

#include <QSqlDatabase>
#include <QWidget>

// The invoice list page; keeps only the connection's name.
class InvoiceManagerWidget : public QWidget
{
public:
    InvoiceManagerWidget(QSqlDatabase db, QWidget *parent = nullptr);
};
