#pragma once

#include <QSqlDatabase>
#include <QWidget>

// Own items and services (the one class of the program with a meta-object of its own).
class ItemManagerWidget : public QWidget
{
    Q_OBJECT
public:
    ItemManagerWidget(QSqlDatabase db, QWidget *parent = nullptr);
};
