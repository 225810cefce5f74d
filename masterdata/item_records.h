#pragma once

// Own items and services (table items): list, load, save, switch active, delete.

#include "core/value_helpers.h"
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

struct ItemRecord
{
    QString sku;
    QString description;
    QString itemType = QStringLiteral("article"); // "article" or "service"
    QString groupName;
    QString unit = QStringLiteral("Stk");
    qint64 purchaseCents = 0;
    qint64 netCents = 0;
    int taxBp = 1900;
    QString supplierSku;
    QString notes;
    bool active = true;
};

struct ItemListRow
{
    int id = 0;
    ItemRecord item;
};

// Positions of the page's filter combo box.
enum class ItemFilter { ActiveAll = 0, ActiveArticles = 1, ActiveServices = 2, Inactive = 3, All = 4 };

// Sales price in cents from a purchase price in euros and a markup in percent.
qint64 salesPriceCents(double purchaseEuros, double markupPercent);
// "19.00 %" (decimal point, as the list shows it).
QString ratePercentText(int basisPoints);

// The list's SELECT for a filter; binds ":search".
QString itemListStatement(ItemFilter filter);
bool listItems(QSqlDatabase db, const QString &search, ItemFilter filter, QList<ItemListRow> *rows,
               QString *error);
// The page's list read a part at a time: the number of rows, and rows [offset, offset + limit) in
// list order. A part that follows one already read starts after the key (description, item
// number) of that part's last row instead of skipping rows.
struct ItemListKey
{
    QString description;
    QString sku;
};
// The index of the inactive items, which the list's count of the active ones reads; made when
// missing (a database that cannot take it now is counted without it).
void ensureItemListIndex(QSqlDatabase db);
bool countItemList(QSqlDatabase db, const QString &search, ItemFilter filter, qint64 *count, QString *error);
bool readItemList(QSqlDatabase db, const QString &search, ItemFilter filter, qint64 offset, int limit,
                  const ItemListKey *after, QList<ItemListRow> *rows, QString *error);
// Rows of the list in list order that end just before the key, or without one, that end
// skipFromEnd rows before the list's end: a part reached from the end, or from the part after
// it, costs what the first part does.
bool readItemListBefore(QSqlDatabase db, const QString &search, ItemFilter filter, const ItemListKey *before,
                        qint64 skipFromEnd, int limit, QList<ItemListRow> *rows, QString *error);
// The row number of an item in the list; -1 when the list does not hold it.
bool itemListPosition(QSqlDatabase db, const QString &search, ItemFilter filter, int id, qint64 *position,
                      QString *error);

// False when the statement fails or the row does not exist.
bool loadItemRecord(QSqlDatabase db, int id, ItemRecord *item, QString *error);

// "Im Feld „Bezeichnung“ steht …" for the first text of an item that holds a character no invoice
// line can carry into an e-invoice; empty when none.
QString forbiddenCharacterInItem(const ItemRecord &item);
// Checks the editor's input; on refusal gives the box title and text.
bool validateItemInput(const ItemRecord &item, QString *title, QString *text);
// Inserts (id <= 0) or updates the row id; the texts are stored trimmed. Refuses texts with control
// characters (forbiddenCharacterInItem, in *error). An update must change exactly one row: when the
// row is gone meanwhile, *vanished is set and nothing is written.
bool storeItemRecord(QSqlDatabase db, const ItemRecord &item, int id, QString *error,
                     bool *vanished = nullptr);

bool toggleItemActiveRow(QSqlDatabase db, int id, QString *error);

enum class ItemDeleteOutcome { Deleted, BeginFailed, CommitFailed, NotDeleted };
// One transaction; NotDeleted when the statement failed or removed no row (error then holds the
// statement's text, or is empty).
ItemDeleteOutcome deleteItemRow(QSqlDatabase db, int id, QString *error);
