#pragma once

#include "masterdata/item_picker.h"

#include <QSqlDatabase>
#include <QString>

class QWidget;

// The modal picker. initialSearch, when given, is put into the search field and searched at once.
// True with *pick filled when the user took a hit; otherwise *pick stays as it was.
bool pickArticle(QWidget *parent, QSqlDatabase db, ArticlePick &pick,
                 const QString &initialSearch = QString());
