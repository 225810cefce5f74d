#pragma once

// The supplier lists the DATANORM dialogs offer: suppliers by name, with their number of
// catalogue rows, or only those a catalogue holds rows of.

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

struct DnSupplierEntry
{
    int id = 0;
    QString name;
    qint64 articles = 0; // catalogue rows; listWholesalerSuppliers only
};

// Every supplier, inactive ones too unless activeOnly, by name without regard to case; false with
// the driver's text.
bool listDnSuppliers(QSqlDatabase db, bool activeOnly, QList<DnSupplierEntry> *suppliers, QString *error);

// Every supplier with its number of catalogue rows, by name; false with the driver's text.
bool listWholesalerSuppliers(QSqlDatabase db, QList<DnSupplierEntry> *suppliers, QString *error);

// The suppliers with catalogue rows, by name, those without a partner row first and named
// "Lieferant"; false with the driver's text.
bool listCatalogueSuppliers(QSqlDatabase db, QList<DnSupplierEntry> *suppliers, QString *error);
