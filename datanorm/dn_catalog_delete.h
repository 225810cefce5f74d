#pragma once

// Removing one supplier's imported DATANORM catalogue. Only its datanorm_catalog rows go; its
// discount groups, own items, documents and every other supplier stay.

#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

class QWidget;

// Runs the deletion on a worker thread behind a busy dialog without cancel; the error text,
// empty on success.
QString deleteSupplierCatalog(QWidget *parent, const QString &databaseName, int supplierId);

// The job body: its own connection, one transaction; error stays empty on success.
void deleteSupplierCatalogRows(const QString &databaseName, QString &error, int supplierId);

// How many catalogue articles the supplier has; false with the driver's text.
bool countSupplierCatalogArticles(QSqlDatabase db, int supplierId, qint64 *count, QString *error);
