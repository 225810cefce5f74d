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

// Every supplier with its number of catalogue rows, by name; false with the driver's text. The
// numbers come from the kept counts where they are usable, else from counting the catalogue.
bool listWholesalerSuppliers(QSqlDatabase db, QList<DnSupplierEntry> *suppliers, QString *error);

// The catalogue's rows per supplier, kept by triggers on every insert, delete and change of
// supplier (datanorm_supplier_counts): opening a browser need not count a million rows.
// Usable when the table and all its triggers are in place.
bool dnSupplierCountsUsable(QSqlDatabase db);
// Creates the table and its triggers where missing and counts the catalogue once into a new
// table; false with the driver's text.
bool ensureDnSupplierCounts(QSqlDatabase db, QString *error = nullptr);

// The suppliers with catalogue rows, by name, those without a partner row first and named
// "Lieferant"; false with the driver's text.
bool listCatalogueSuppliers(QSqlDatabase db, QList<DnSupplierEntry> *suppliers, QString *error);
